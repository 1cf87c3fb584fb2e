/*
 * Passes plain pointers between threads through two atomic queues: items holds the nodes that
 * carry a payload, spare the empty ones, and a node moves from one to the other and back. A new
 * node is made only when spare runs dry, so the queue grows to its peak load and keeps that size.
 */
#include "Modules/VIVERE/TransportTypes.h"
#include "Runtime/Jobs/AtomicQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
AtomicNode* NewQueueNode()
{
    AtomicNode* node = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(kMemVivere, sizeof(AtomicNode), 16));
    node->next = nullptr;
    node->data[0] = node->data[1] = node->data[2] = nullptr;
    return node;
}

void FreeNodes(AtomicQueue* queue)
{
    if (queue == nullptr)
        return;
    while (AtomicNode* node = queue->Dequeue())
        TOVAN_FREE(kMemVivere, node);
    DestroyAtomicQueue(queue, kMemVivere);
}
}

void CreatePayloadQueue(PayloadQueue& queue, uint32_t preparedNodes)
{
    queue.items = CreateAtomicQueue(kMemVivere);
    queue.spare = CreateAtomicQueue(kMemVivere);
    queue.count.store(0, std::memory_order_relaxed);
    queue.nodes.store(int32_t(preparedNodes), std::memory_order_relaxed);
    for (uint32_t i = 0; i < preparedNodes; ++i)
        queue.spare->Enqueue(NewQueueNode());
}

// Frees nodes only. Payloads still queued are not released, so their owner has to take them out
// first.
void DestroyPayloadQueue(PayloadQueue& queue)
{
    FreeNodes(queue.items);
    FreeNodes(queue.spare);
    queue.items = queue.spare = nullptr;
}

void PostPayload(PayloadQueue& queue, void* payload)
{
    AtomicNode* node = queue.spare->Dequeue();
    if (node == nullptr)
    {
        node = NewQueueNode();
        queue.nodes.fetch_add(1, std::memory_order_relaxed);
    }
    node->SetPayload(0, payload);
    // Raised before the node is visible, so a thread that takes the payload at once cannot bring
    // the count below zero.
    queue.count.fetch_add(1, std::memory_order_relaxed);
    queue.items->Enqueue(node);
}

void* TakePayload(PayloadQueue& queue)
{
    AtomicNode* node = queue.items->Dequeue();
    if (node == nullptr)
        return nullptr;
    void* payload = node->data[0];
    node->SetPayload(0, nullptr);
    queue.spare->Enqueue(node);
    queue.count.fetch_sub(1, std::memory_order_relaxed);
    return payload;
}
