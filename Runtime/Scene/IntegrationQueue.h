#pragma once
// One producer, one consumer, unbounded queue of fixed-size elements, without a lock: a chain of
// ring blocks whose counters only grow. When a write leaves the producer's block full, a new block
// of about the queue's whole capacity is linked, so the queue grows without copying. The consumer
// frees a block once it has read it all and a later block exists.
//
// Threads: Push on the producer thread; Peek, Pop, IsEmpty and FreeBlocks on the consumer thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class IntegrationQueue
{
public:
    IntegrationQueue(size_t elementSize, size_t firstBlockBytes, MemLabelIdentifier label);
    ~IntegrationQueue();
    IntegrationQueue(const IntegrationQueue&) = delete;
    IntegrationQueue& operator=(const IntegrationQueue&) = delete;

    void Push(const void* element);
    // Copies the front element; false when the queue is empty.
    bool Peek(void* element);
    // Drops the front element; the caller peeked it first.
    void Pop();
    bool IsEmpty();
    // Frees every block, leaving an empty queue with a fresh first block.
    void FreeBlocks();
    size_t GetCapacity() const { return m_Capacity.load(std::memory_order_relaxed); }

private:
    struct Block
    {
        uint8_t* memory;
        size_t size;  // a power of two
        std::atomic<uint64_t> written;
        std::atomic<uint64_t> read;
        std::atomic<Block*> next;
    };

    Block* NewBlock(size_t bytes);
    void DeleteBlock(Block* block);
    // Moves the consumer to the next block when its block is used up; false when nothing is left.
    bool AdvanceReadBlock();

    size_t m_ElementSize;
    size_t m_FirstBlockBytes;
    MemLabelIdentifier m_Label;
    Block* m_WriteBlock;  // producer's
    Block* m_ReadBlock;   // consumer's
    std::atomic<size_t> m_Capacity{0};
};
