#pragma once
// Lock-free allocator for small blocks. One large block is taken from the system once and cut into
// 16 KB chunks; each chunk serves one bucket size and its elements circulate through that bucket's
// free stack. When the large blocks are used up a bucket simply declines, and callers fall back to
// a heap.
//
// Each thread keeps a small cache of free elements per bucket in front of the shared stacks and
// moves elements between the two in runs, one compare-exchange per run: a compare-exchange and a
// locked counter update on every call would cost several times what the rest of an allocation
// does. Elements in a cache count as free; the statistics add up every thread's cache.
#include "Runtime/Memory/Internal/PointerList.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Memory/BaseAllocator.h"

class BucketAllocator : public BaseAllocator
{
public:
    // Chunks are this size and aligned to it, so an element's chunk header is found by masking.
    static constexpr uint32_t kChunkSize = 16384;
    // Elements start this far into their chunk; the chunk's first word holds the element size.
    static constexpr uint32_t kChunkHeaderSize = 16;

    // The memory manager builds "ALLOC_BUCKET" with 16, 8, 4,194,304 and 1. The first large block
    // is taken at once; without it every request is declined.
    BucketAllocator(const char* name, int32_t granularity, int32_t bucketCount, int32_t largeBlockSize, int32_t maxLargeBlocks);
    ~BucketAllocator() override;

    // Null when the alignment is above 16 or the size above the largest bucket.
    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override
    {
        const char* address = static_cast<const char*>(p);
        int32_t count = m_LargeBlockCount.load(std::memory_order_acquire);
        for (int32_t i = 0; i < count; ++i)
        {
            if (address >= m_LargeBlocks[i].start && address < m_LargeBlocks[i].end)
                return true;
        }
        return false;
    }
    // The element size of the block's bucket; 0 for a pointer outside the large blocks.
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocatorOverhead() const override { return 0; }

    // Returns the calling thread's cached elements to the shared stacks.
    void ThreadCleanup() override;

    int32_t GetLargestBucketSize() const { return m_LargestBucketSize; }
    int32_t GetBucketCount() const { return int32_t(m_Buckets.Size()); }
    // Which bucket serves a request of this size (0 serves 0 bytes too).
    int32_t GetBucketIndexForSize(size_t size) const { return size == 0 ? 0 : int32_t((size - 1) >> m_SizeShift); }

    struct Bucket;
    struct ThreadCache;

private:
    struct LargeBlock
    {
        char* start;
        char* end;
        char* alignedStart; // chunks are counted from here
    };

    [[nodiscard]] bool RefillBucket(Bucket& bucket);
    [[nodiscard]] bool AddLargeBlock();
    Bucket* BucketOfElement(const void* p) const;
    void* AllocateShared(Bucket& bucket);
    void ReleaseShared(Bucket& bucket, void* p);
    ThreadCache* CallingThreadCache();
    ThreadCache* BindCallingThreadCache();
    void* RefillCache(ThreadCache& cache, size_t index);
    void DrainCache(ThreadCache& cache, size_t index, int32_t keep);
    void RaisePeak(Bucket& bucket, int32_t used);
    int32_t CachedElements(size_t index) const;
    bool IsElementAddress(const void* p) const;
    // Gives a cache's elements back to the allocator it serves (when that still lives) and
    // leaves the cache unbound. Under the cache registry's lock.
    static void UnbindCache(ThreadCache& cache);
    static void ReleaseCacheAtThreadExit(void* cache);

    int32_t m_Granularity;
    int32_t m_SizeShift;
    int32_t m_LargestBucketSize;
    int32_t m_LargeBlockSize;
    LargeBlock* m_LargeBlocks;
    std::atomic<int32_t> m_LargeBlockCount{0};
    // Bits 0-7: index of the current large block; the rest: byte offset of its next free chunk.
    std::atomic<uint32_t> m_ChunkPosition{0};
    int32_t m_MaxLargeBlocks;
    PointerList<Bucket> m_Buckets;
    Mutex m_LargeBlockMutex;
};
