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
// An allocation asked while the lock is held is handed to the holder in the same way, which
// serves it before it unlocks while the heap's lists are still in its cache; the asking thread
// waits for the answer. Every queued block is released, and every handed request served, before
// the call of its holder (or of the thread that queued it) returns.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/Internal/HeapLock.h"
#include <atomic>

class TlsfHeap;

class DynamicHeapAllocator final : public BaseAllocator
{
public:
    // poolBlockSize: size of a new pool and the threshold for large allocations.
    // smallSizeSplit: requests whose rounded size is below it use pools of their own (0: none).
    DynamicHeapAllocator(size_t poolBlockSize, size_t smallSizeSplit, bool locked, const char* name);
    ~DynamicHeapAllocator() override;
    DynamicHeapAllocator(const DynamicHeapAllocator&) = delete;
    DynamicHeapAllocator& operator=(const DynamicHeapAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Runs the TLSF consistency check of every pool and counts its used blocks; true when
    // nothing is inconsistent.
    bool CheckIntegrity() override;

    // The block statistics are kept beside the lock (see HotLine); the reserved bytes and the
    // overhead stay in the base fields.
    size_t GetAllocatedMemorySize() const override { return m_Hot->allocatedBytes.load(std::memory_order_relaxed); }
    size_t GetPeakAllocatedMemorySize() const override { return m_Hot->peakAllocatedBytes.load(std::memory_order_relaxed); }
    int32_t GetNumberOfAllocations() const override { return m_Hot->allocations.load(std::memory_order_relaxed); }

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
    struct AllocationRequest;

    bool ShouldLockForLookup() const;
    // The lock is held: releases the queued blocks, unlocks, and takes the lock back for blocks
    // queued meanwhile by threads that found it held.
    void Unlock() const;
    void ReleaseQueuedBlocks() const;
    // Under the lock: serves the allocations handed over by threads that found it held. The
    // state words of answered threads that went to sleep are added to wakes (up to
    // kMaxDeferredWakes; beyond that they are woken at once), for a wake after the unlock.
    static const int kMaxDeferredWakes = 8;
    void ServeRequests(uint32_t** wakes, int& wakeCount);
    // The lock was held: hands the request to the holder and waits for its answer.
    void* AllocateThroughHolder(Pool* list, size_t size, size_t rounded, size_t alignment);
    // Under the lock (when locked): a block of the list's pools, null when none can serve it.
    void* AllocateFromPools(Pool* list, size_t size, size_t rounded, size_t alignment);
    void QueueRelease(void* p);
    // Whether p lies in the first pool of a list, read without the lock.
    bool InFirstPool(const void* p) const;
    // Under the lock (when locked): releases a block of the given pool.
    void ReleasePoolBlock(Pool* pool, TlsfHeap* heap, void* p);
    // The statistics of blocks, written under the lock or by the one thread of an unlocked
    // allocator.
    void CountAllocation(size_t size);
    void CountRelease(size_t size);
    void CountResize(size_t oldSize, size_t newSize);
    // The pool that holds p, and its heap when heap is given; null when no pool does.
    Pool* FindPool(const void* p, TlsfHeap** heap = nullptr) const;
    void MirrorFirstPool(Pool* list);
    // Before a change of the list's first pool: its live count goes back into its record.
    void StoreFirstPoolCount(Pool* list);
    static int ListIndex(const Pool* list, const Pool* smallPools) { return list == smallPools ? 0 : 1; }
    // The live count of a pool: the hot line holds the first pools' counts.
    int32_t& LiveBlocks(Pool* pool);
    LargeAllocation* FindLarge(const void* p) const;
    // The index of every pool's memory by address, changed under the same guard as the lists.
    bool AddToPoolIndex(Pool* pool);
    void RemoveFromPoolIndex(const Pool* pool);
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
    // Every pool's memory in address order, so that the pool of a released block is found in
    // logarithmic time: a heap of hundreds of pools (the geometry of a large scene) would
    // otherwise walk them all for each release.
    struct PoolRange
    {
        const char* begin;
        const char* end;
        Pool* pool;
    };
    PoolRange* m_PoolIndex = nullptr;
    size_t m_PoolIndexCount = 0;
    size_t m_PoolIndexCapacity = 0;
    // What every operation reads and writes besides the pool itself, in one cache line that the
    // lock brings along: the next thread to take a locked allocator's lock waits for one line of
    // the previous holder's instead of one for the lock, one for the statistics and one for the
    // first pool's record. Threads that find the lock held and hand their work over touch only
    // this line and their own records.
    struct alignas(64) HotLine
    {
        HeapLock lock;
        std::atomic<int32_t> allocations{0};
        // Blocks released while the lock was held, linked through their first words.
        std::atomic<void*> queued{nullptr};
        // Allocations handed over while the lock was held, linked through their records.
        std::atomic<AllocationRequest*> requests{nullptr};
        std::atomic<size_t> allocatedBytes{0};
        std::atomic<size_t> peakAllocatedBytes{0};
        // Per list (small, main), the first pool's live count; its record's count is stale
        // while it is first.
        int32_t firstPoolLiveBlocks[2] = {0, 0};
        // Per list, the first pool's memory with the number of halvings of its size in the low
        // four bits (the memory is 16-aligned); 0 while the list is empty or the size cannot be
        // told so. Written under the lock, read without it.
        std::atomic<uintptr_t> firstPoolRanges[2] = {0, 0};
    };
    static_assert(sizeof(HotLine) == 64, "the hot fields fill one cache line");
    // The allocator is placed on 16-byte boundaries: the line is carved out of this storage.
    alignas(16) char m_HotStorage[sizeof(HotLine) + 48];
    HotLine* m_Hot;
};
