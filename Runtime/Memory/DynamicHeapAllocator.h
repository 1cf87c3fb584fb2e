#pragma once
// General-purpose heap: carves blocks out of pools taken from the system, each pool managed by
// a TLSF heap, and serves requests too large for a pool straight from the system.
//
// A locked allocator holds its mutex for every operation. An unlocked one is used for
// allocation and release by the main thread only; it still takes its mutex around changes of
// its lists, so that Contains and GetPtrSize from other threads (which lock) see them whole.
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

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

    bool ShouldLockForLookup() const;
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
    mutable Mutex m_Mutex;
    bool m_Locked;
    size_t m_PoolBlockSize;
    LargeAllocation* m_LargeAllocations;
};
