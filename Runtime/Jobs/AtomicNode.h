#pragma once
// The node that AtomicQueue carries and AtomicStack links: a next pointer and three payload words.
// The payload travels through the queue by value; see AtomicQueue::Dequeue.

struct alignas(16) AtomicNode
{
    AtomicNode* next;
    void* data[3];

    // A consumer holding a stale view of a queue may still read a recycled node's payload (its
    // dequeue then fails and retries). Writes to the payload of a node that has been through a
    // queue go through here so that this read is not a data race.
    void SetPayload(int index, void* value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
};
static_assert(sizeof(AtomicNode) == 32, "next pointer and three payload words");
