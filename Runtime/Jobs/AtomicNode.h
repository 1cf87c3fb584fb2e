#pragma once
// The node that AtomicQueue carries and AtomicStack links: a next pointer and three payload words.
// The payload travels through the queue by value; see AtomicQueue::Dequeue.

struct alignas(16) AtomicNode
{
    AtomicNode* next;
    void* data[3];
};
static_assert(sizeof(AtomicNode) == 32, "next pointer and three payload words");
