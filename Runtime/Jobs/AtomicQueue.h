#pragma once
// Lock-free first-in first-out queue of AtomicNodes for any number of producers and consumers.
// It always holds one dummy node; the nodes after it carry the queued payloads.
//
// Node identity changes on the way through: Dequeue hands back the former dummy carrying the
// dequeued payload and keeps the dequeued node as the new dummy. Users therefore find their data
// through the payload words, and every node they enqueue must be allocated like the dummy (the
// queue's label, alignment 16): whichever node they get back they may free, and
// DestroyAtomicQueue frees whichever node is the dummy then.
#include <cstdint>
#include "Runtime/Jobs/AtomicNode.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Memory/MemoryLabels.h"

class alignas(64) AtomicQueue
{
public:
    // Appends node; returns the previous tail.
    AtomicNode* Enqueue(AtomicNode* node);
    // Appends a chain first..last already linked through next, in one step.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    // The former dummy carrying the oldest payload, or null when the queue is empty.
    AtomicNode* Dequeue();
    bool IsEmpty() const;

private:
    friend AtomicQueue* CreateAtomicQueue(MemLabelIdentifier label);
    friend void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label);
    AtomicQueue() = default;

    // Consumers change the head and producers the tail: apart, they do not contend for one line.
    alignas(64) AtomicPointerTag m_Head;   // the dummy node and the change tag
    alignas(64) AtomicNode* m_Tail;
    MemLabelIdentifier m_Label;
};

// Allocates the queue (cache-line aligned) and its dummy node (alignment 16) with label.
AtomicQueue* CreateAtomicQueue(MemLabelIdentifier label);
// Frees the dummy with the queue's label, then the queue with the given label. The queue must be empty.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelIdentifier label);
