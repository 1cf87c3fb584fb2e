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
        if (AtomicCompareExchangePointerTag(&m_Head, current, AtomicPointerTag{next, current.tag + 1}))
            return static_cast<AtomicNode*>(current.pointer);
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
    TOVAN_DELETE(stack, kMemThread);
}
