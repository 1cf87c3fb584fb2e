#pragma once
// An append-only byte stream that one producer thread fills while one consumer thread reads it.
// Bytes live in fixed-size blocks: the producer fills a current block, which the consumer sees
// only once it is full (or flushed); blocks wholly before the consumer's released position go
// back to a free list and are reused, so a limited buffer never holds more than its block limit.
//
// Threads: Write and Flush on the producer; Read, WaitForMoreThan and ReleaseUpTo on the
// consumer; Release and destruction from any thread. The published lock and the free lock are
// never held together, and semaphores are posted and waited on outside both.
//
// Waiting: a read of bytes not published yet waits for them, unless the data side was released
// or writing is closed (then it answers the short count); a producer that needs a block while the
// limit is reached waits for one to be freed, unless the free side was released.
#include <atomic>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class ThreadedStreamBuffer
{
public:
    static constexpr uint64_t kDefaultBlockSize = 32768;
    static constexpr uint64_t kDefaultBlockLimit = 4;

    explicit ThreadedStreamBuffer(MemLabelIdentifier label);
    ~ThreadedStreamBuffer();
    ThreadedStreamBuffer(const ThreadedStreamBuffer&) = delete;
    ThreadedStreamBuffer& operator=(const ThreadedStreamBuffer&) = delete;

    // Appends; answers the bytes taken (short only when writing is closed, or when no block could
    // be had after the free side was released).
    uint64_t Write(uint64_t size, const void* source);
    // Copies from the stream position; 0 for a position already released.
    uint64_t Read(uint64_t position, uint64_t size, void* destination);
    // Waits until more than length bytes are readable, or until no more can come (writing closed
    // or the data side released). True when more are readable.
    bool WaitForMoreThan(uint64_t length);
    // Released bytes plus the published ones.
    uint64_t Length();

    // Only before the first block exists.
    void SetBlockSize(uint64_t bytes);
    // The limit only grows.
    void RaiseBlockLimit(uint64_t count);
    void SetUnlimited(bool unlimited);
    uint64_t GetBlockSize();
    uint64_t GetBlockLimit();
    uint64_t GetBlocksAllocated();

    // Publishes the partial current block and closes writing.
    void Flush();
    bool IsWritingClosed();
    // False wakes both waiting sides for good (until re-armed); true re-arms them.
    void Release(bool rearm);
    // Frees every block that lies wholly before the position.
    void ReleaseUpTo(uint64_t position);

private:
    uint8_t* AcquireBlock();
    void Publish(uint8_t* block, uint64_t fill);
    void Wait(Semaphore& semaphore);
    void FreeBlocks(dynamic_array<uint8_t*>& blocks);

    MemLabelIdentifier m_Label;
    // Producer only.
    uint64_t m_CurrentFill = 0;
    uint8_t* m_CurrentBlock = nullptr;
    // Under m_PublishedLock.
    uint64_t m_Discarded = 0;
    uint64_t m_PublishedBytes = 0;
    dynamic_array<uint8_t*> m_Published;
    bool m_WritingClosed = false;
    Mutex m_PublishedLock;
    // Under m_FreeLock.
    dynamic_array<uint8_t*> m_Free;
    uint64_t m_BlocksAllocated = 0;
    uint64_t m_BlockSize = kDefaultBlockSize;
    uint64_t m_BlockLimit = kDefaultBlockLimit;
    bool m_Unlimited = true;
    Mutex m_FreeLock;
    std::atomic<bool> m_FreeSideReleased{false};
    std::atomic<bool> m_FreeSideClosed{false};
    Semaphore m_BlockFreed;
    std::atomic<bool> m_DataSideReleased{false};
    std::atomic<bool> m_DataSideClosed{false};
    Semaphore m_DataAvailable;
};
