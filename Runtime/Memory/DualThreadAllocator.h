#pragma once
// An allocator family: small blocks from the shared bucket allocator, everything else from an
// unlocked heap on the main thread and a locked heap on every other thread. Other threads never
// touch a main-thread block: they queue it, and the main thread releases it at its next
// allocation from the family or at the next frame maintenance.
#include <atomic>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/DynamicHeapAllocator.h"

class DualThreadAllocator : public BaseAllocator
{
public:
    // Requests up to this size with an alignment up to 16 go to the bucket allocator first.
    static const size_t kBucketMaxSize = 128;
    static const size_t kBucketMaxAlignment = 16;

    // bucketAllocator may be null. The members live as long as this allocator.
    DualThreadAllocator(const char* name, BaseAllocator* bucketAllocator, DynamicHeapAllocator* mainMember, DynamicHeapAllocator* threadMember);
    ~DualThreadAllocator() override {}

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    // The same without the bucket allocator, for a caller that knows it has declined the request
    // or does not own the block.
    void* AllocateFromHeaps(size_t size, size_t alignment);
    bool TryDeallocateFromHeaps(void* p);
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocatorOverhead() const override;
    int32_t GetNumberOfAllocations() const override;

    // On the main thread: releases queued blocks and destroys the queue.
    void ThreadCleanup() override;
    // Releases queued blocks; with cleanup also destroys the queue.
    void FrameMaintenance(bool cleanup) override;

    DynamicHeapAllocator* GetMainAllocator() const { return m_MainAllocator; }
    DynamicHeapAllocator* GetThreadAllocator() const { return m_ThreadAllocator; }
    BaseAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    // Number of blocks queued by other threads and not yet released.
    size_t GetDelayedFreeCount() const;

private:
    struct DelayedFreeList;

    BaseAllocator* CurrentAllocator() const;
    BaseAllocator* OtherAllocator() const;
    bool UsesBucket(size_t size, size_t alignment) const;
    void ProcessDelayedFrees();
    void QueueDelayedFree(void* p);
    void DestroyDelayedFreeList();

    BaseAllocator* m_BucketAllocator;
    // Typed members: the calls on the hot paths are direct, so a thread reaches the locked heap
    // without reading its object header, which the thread holding the lock is writing.
    DynamicHeapAllocator* m_MainAllocator;
    DynamicHeapAllocator* m_ThreadAllocator;
    std::atomic<DelayedFreeList*> m_DelayedFrees;
};
