/*
 * Moves nodes from producers to consumers by changing the two ends separately: an append swaps the
 * tail and then links the old tail to the new node, while a removal advances the head by
 * compare-exchange. Creation points both ends at one dummy, so an append has a node to link from
 * even when the queue is empty.
 */
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

AtomicNode* AtomicQueue::Enqueue(AtomicNode* node)
{
    AtomicStoreLink(node, nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, node, __ATOMIC_ACQ_REL);
    // Until this store the node is invisible to consumers: they stop at the previous tail.
    AtomicStoreLink(previous, node);
    return previous;
}

void AtomicQueue::EnqueueAll(AtomicNode* first, AtomicNode* last)
{
    // Ends the chain before it is published; a leftover link here would lead consumers past the
    // last node.
    AtomicStoreLink(last, nullptr);
    AtomicNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    AtomicStoreLink(previous, first);
}

AtomicNode* AtomicQueue::Dequeue()
{
    AtomicPointerTag current = AtomicLoadPointerTag(&m_Head);
    for (;;)
    {
        AtomicNode* dummy = static_cast<AtomicNode*>(current.pointer);
        AtomicNode* next = static_cast<AtomicNode*>(AtomicLoadLink(dummy));
        if (next == nullptr)
            return nullptr;
        // Copy the payload before the node can become someone else's dummy and be overwritten.
        void* payload[3];
        for (int i = 0; i < 3; ++i)
            payload[i] = __atomic_load_n(&next->data[i], __ATOMIC_RELAXED);
        // With D -> A -> B, the head moves to A and D is returned carrying A's payload. The loop
        // does not reload the head itself, so it relies on a failed exchange to refresh current.
        if (AtomicCompareExchangePointerTag(&m_Head, current, AtomicPointerTag{next, current.tag + 1}))
        {
            for (int i = 0; i < 3; ++i)
                __atomic_store_n(&dummy->data[i], payload[i], __ATOMIC_RELAXED);
            return dummy;
        }
    }
}

bool AtomicQueue::IsEmpty() const
{
    const AtomicNode* dummy = static_cast<const AtomicNode*>(__atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE));
    // An append that has swapped the tail but not yet linked its node still counts as empty.
    return AtomicLoadLink(dummy) == nullptr;
}

AtomicQueue* CreateAtomicQueue(MemLabelIdentifier label)
{
    void* memory = TOVAN_MALLOC_ALIGNED(label, sizeof(AtomicQueue), alignof(AtomicQueue));
    AtomicQueue* queue = new (memory) AtomicQueue();
    AtomicNode* dummy = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(label, sizeof(AtomicNode), 16));
    dummy->next = nullptr;
    dummy->data[0] = dummy->data[1] = dummy->data[2] = nullptr;
    queue->m_Head = AtomicPointerTag{dummy, 0};
    queue->m_Tail = dummy;
    queue->m_Label = label;
    return queue;
}

void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label)
{
    if (queue == nullptr)
        return;
    Assert(queue->IsEmpty());
    // In an empty queue both ends are the same node, so freeing the tail frees the dummy.
    TOVAN_FREE(queue->m_Label, queue->m_Tail);
    queue->~AtomicQueue();
    TOVAN_FREE(label, queue);
}
