/*
 * Changes the head in retry loops: each attempt works out the new top from the head it last saw,
 * and starts over if another thread changed the head first. Nodes below the top hang on by their
 * links, so moving a whole chain takes one exchange, just like moving one node.
 */
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Memory/MemoryMacros.h"

bool AtomicStack::IsEmpty() const
{
    return __atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE) == nullptr;
}

void AtomicStack::Push(AtomicNode* node)
{
    PushAll(node, node);
}

void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicPointerTag current = AtomicLoadPointerTag(&m_Head);
    for (;;)
    {
        // Written again on each attempt, because a failed exchange means the top to link to may
        // have changed.
        AtomicStoreLink(last, current.pointer);
        if (AtomicCompareExchangePointerTag(&m_Head, current, AtomicPointerTag{first, current.tag + 1}))
            return;
    }
}

AtomicNode* AtomicStack::Pop()
{
    AtomicPointerTag current = AtomicLoadPointerTag(&m_Head);
    while (current.pointer != nullptr)
    {
        void* next = AtomicLoadLink(current.pointer);
        // Say the head is {A, 5} and other threads pop A, pop B and push A again: it is now {A,
        // 8}, so this exchange fails instead of installing B.
        if (AtomicCompareExchangePointerTag(&m_Head, current, AtomicPointerTag{next, current.tag + 1}))
            return static_cast<AtomicNode*>(current.pointer);
    }
    return nullptr;
}

AtomicNode* AtomicStack::PopRun(uint32_t maxCount, RunEndFunc runEnd, AtomicNode*& last, uint32_t& count)
{
    AtomicPointerTag current = AtomicLoadPointerTag(&m_Head);
    while (current.pointer != nullptr)
    {
        // What runEnd read belongs to the stack as long as the head has not changed since it was
        // read, which the compare-exchange checks.
        AtomicNode* top = static_cast<AtomicNode*>(current.pointer);
        uint32_t length = 1;
        AtomicNode* end = runEnd(top, maxCount, length);
        void* next = AtomicLoadLink(end);
        if (AtomicCompareExchangePointerTag(&m_Head, current, AtomicPointerTag{next, current.tag + 1}))
        {
            // Cut only after the exchange has made the run this thread's own; until then the link
            // is part of the shared stack.
            AtomicStoreLink(end, nullptr);
            last = end;
            count = length;
            return top;
        }
    }
    return nullptr;
}

AtomicNode* AtomicStack::PopAll()
{
    AtomicPointerTag current = AtomicLoadPointerTag(&m_Head);
    while (current.pointer != nullptr)
    {
        if (AtomicCompareExchangePointerTag(&m_Head, current, AtomicPointerTag{nullptr, current.tag + 1}))
            return static_cast<AtomicNode*>(current.pointer);
    }
    return nullptr;
}

AtomicStack* CreateAtomicStack()
{
    return TOVAN_NEW_ALIGNED(AtomicStack, kMemThread, 16)();
}

void DestroyAtomicStack(AtomicStack* stack)
{
    // Nodes still on the stack are not freed with it, so their owner takes them off first.
    TOVAN_DELETE(stack, kMemThread);
}
