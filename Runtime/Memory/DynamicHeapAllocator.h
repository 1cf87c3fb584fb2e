#pragma once
// General-purpose heap: carves blocks out of pools taken from the system, each pool managed by
// a TLSF heap, and serves requests too large for a pool straight from the system.
//
// A locked allocator holds its lock for every operation. An unlocked one is used for
// allocation and release by the main thread only; it still takes its lock around changes of
// its lists, so that Contains and GetPtrSize from other threads (which lock) see them whole.
//
// A locked allocator's release of a block of a first pool, asked while another thread holds
// the lock, does not wait: the block is queued, and the holder releases it before it unlocks.
// Every queued block is released before the call of its holder (or of the thread that queued
// it) returns.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/Internal/HeapLock.h"

class TlsfHeap;

class DynamicHeapAllocator final : public BaseAllocator
{
public:
    // poolBlockSize: size of a new pool and the threshold for large allocations.
    // smallSizeSplit: requests whose rounded size is below it use pools of their own (0: none).
    DynamicHeapAllocator(size_t poolBlockSize, size_t smallSizeSplit, bool locked, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Runs the TLSF consistency check of every pool and counts its used blocks; true when
    // nothing is inconsistent.
    bool CheckIntegrity() override;

    size_t GetPoolBlockSize() const { return m_PoolBlockSize; }
    // Number of pools currently held (small and main lists).
    int GetPoolCount() const;

private:
    struct Pool
    {
        Pool* prev;
        Pool* next;
        TlsfHeap* heap;
        void* memory;
        int32_t size;
        int32_t liveBlocks;
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* raw;
        void* user;
        size_t rawSize;  // size + alignment + 7
        size_t size;     // requested size
    };

    class Guard;

    bool ShouldLockForLookup() const;
    // The lock is held: releases the queued blocks, unlocks, and takes the lock back for blocks
    // queued meanwhile by threads that found it held.
    void Unlock() const;
    void ReleaseQueuedBlocks() const;
    void QueueRelease(void* p);
    // Whether p lies in the first pool of a list, read without the lock.
    bool InFirstPool(const void* p) const;
    // Under the lock (when locked): releases a block of the given pool.
    void ReleasePoolBlock(Pool* pool, TlsfHeap* heap, void* p);
    // The pool that holds p, and its heap when heap is given; null when no pool does.
    Pool* FindPool(const void* p, TlsfHeap** heap = nullptr) const;
    void MirrorFirstPool(Pool* list);
    LargeAllocation* FindLarge(const void* p) const;
    Pool* CreatePool(Pool* list, size_t size);
    void DestroyPool(Pool* pool);
    void MoveToFront(Pool* list, Pool* pool);
    void* AllocateFromOtherPools(Pool* list, size_t size, size_t rounded, size_t alignment);
    void* AllocateLarge(size_t size, size_t alignment);
    void ReleaseAll();

    size_t m_SmallSizeSplit;
    // Heads of two circular doubly linked pool lists; each head copies its first pool's heap,
    // memory and size.
    Pool m_SmallPools;
    Pool m_MainPools;
    bool m_Locked;
    size_t m_PoolBlockSize;
    LargeAllocation* m_LargeAllocations;
    // Per list, the first pool's memory with the number of halvings of its size in the low four
    // bits (the memory is 16-aligned); 0 while the list is empty or the size cannot be told so.
    // Written under the lock, read without it.
    std::atomic<uintptr_t> m_FirstPoolRanges[2] = {0, 0};
    // The lock and the queue of blocks released while it was held, in one aligned pair so that
    // they always share a cache line: a thread that queues a block touches only that line, and
    // the holder finds the queue in the line it took with the lock.
    struct alignas(16) LockAndQueue
    {
        HeapLock lock;
        std::atomic<void*> queued{nullptr};
    };
    mutable LockAndQueue m_Lock;
};
