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

class BucketAllocator final : public BaseAllocator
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
    bool Contains(const void* p) const override { return ChunkEntry(p) >= 0; }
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

    // A thread caches elements of the first buckets only (all of them with the manager's 8 sizes).
    static constexpr int32_t kMaxCachedBuckets = 8;
    // Elements moved between a cache and the shared stack at once.
    static constexpr int32_t kCacheRun = 32;
    // A cache that grows past this gives a run back, so a thread that frees what others
    // allocated does not hoard elements.
    static constexpr int32_t kCacheCapacity = 2 * kCacheRun;

    struct Bucket;
    // One per thread, constant-initialised so that the hot path reaches it without a guard check.
    struct ThreadCache
    {
        void* heads[kMaxCachedBuckets];
        // The allocator whose elements this cache holds; cleared by that allocator's destructor
        // (under the registry lock), so a cache never hands out elements of an allocator that is
        // gone.
        std::atomic<BucketAllocator*> owner;
        // Written by the owning thread only; the statistics of other threads read them.
        std::atomic<int32_t> counts[kMaxCachedBuckets];
        // The fewest elements each list held since the thread last moved elements to or from the
        // shared stack. The bucket's in-use count only changes at such moves, so its peak is
        // raised then (and on reading) from this mark instead of on every allocation: the fast
        // path touches no memory shared with other threads.
        std::atomic<int32_t> lowWater[kMaxCachedBuckets];
        // The allocator the owning thread bound the cache to; differs from owner once that died.
        BucketAllocator* boundTo;
        ThreadCache* previous;
        ThreadCache* next;
        bool registered;
        // Set once the thread's exit released the cache: from then on the thread goes uncached.
        bool exiting;
    };

    // The common path of Allocate for a request of 1 to 128 bytes aligned to at most 16: an
    // element of the calling thread's own list. Null when that list is empty or the thread's
    // cache serves no allocator yet: Allocate then does the rest.
    void* AllocateFromThreadCache(size_t size);
    // The common path of TryDeallocate: an element goes onto the calling thread's own list. False
    // when p is no element, its bucket is not cached, or the thread's cache serves no allocator
    // yet: TryDeallocate then does the rest.
    bool ReleaseToThreadCache(void* p);

private:
    struct LargeBlock
    {
        char* start;
        char* end;
        char* alignedStart; // chunks are counted from here
        // Per chunk, 1 + the index of the bucket it was handed to; 0 while it was not handed out.
        // The chunk header holds the element size too, but every chunk header sits at the same
        // offset modulo 16 KB, so the headers of the chunks in use compete for one cache set:
        // reading this small table instead keeps a release to a cache hit.
        uint16_t* chunkBuckets;
    };

    static constexpr uint32_t kChunkShift = 14;
    static_assert((1u << kChunkShift) == kChunkSize, "chunks are found by shifting");

    // -1 for a pointer outside the large blocks; else the chunk's table entry (0: a pointer into
    // memory no bucket was given, so no element).
    int32_t ChunkEntry(const void* p) const
    {
        const char* address = static_cast<const char*>(p);
        int32_t count = m_LargeBlockCount.load(std::memory_order_acquire);
        for (int32_t i = 0; i < count; ++i)
        {
            const LargeBlock& block = m_LargeBlocks[i];
            if (address >= block.start && address < block.end)
            {
                if (address < block.alignedStart)
                    return 0;
                size_t chunk = size_t(address - block.alignedStart) >> kChunkShift;
                return __atomic_load_n(&block.chunkBuckets[chunk], __ATOMIC_RELAXED);
            }
        }
        return -1;
    }

    [[nodiscard]] bool RefillBucket(Bucket& bucket);
    [[nodiscard]] bool AddLargeBlock();
    void ReleaseElement(void* p, size_t index);
    void FoldPeak(ThreadCache& cache, size_t index);
    void* AllocateShared(Bucket& bucket);
    void ReleaseShared(Bucket& bucket, void* p);
    ThreadCache* CallingThreadCache();
    ThreadCache* BindCallingThreadCache();
    void* RefillCache(ThreadCache& cache, size_t index);
    void DrainCache(ThreadCache& cache, size_t index, int32_t keep);
    void DrainOverfullCache(size_t index);
    void RaisePeak(Bucket& bucket, int32_t used);
    int32_t CachedElements(size_t index) const;
    int32_t LowWaterElements(size_t index) const;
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
    // Room for every chunk of every large block, m_ChunksPerLargeBlock entries per block.
    uint16_t* m_ChunkBuckets;
    size_t m_ChunksPerLargeBlock;
    std::atomic<int32_t> m_LargeBlockCount{0};
    // Bits 0-7: index of the current large block; the rest: byte offset of its next free chunk.
    std::atomic<uint32_t> m_ChunkPosition{0};
    int32_t m_MaxLargeBlocks;
    PointerList<Bucket> m_Buckets;
    Mutex m_LargeBlockMutex;
};

extern constinit thread_local BucketAllocator::ThreadCache t_BucketCache;

inline void* BucketAllocator::AllocateFromThreadCache(size_t size)
{
    const size_t index = (size - 1) >> m_SizeShift;
    ThreadCache& cache = t_BucketCache;
    if (index >= size_t(kMaxCachedBuckets) || cache.owner.load(std::memory_order_relaxed) != this)
        return nullptr;
    void* element = cache.heads[index];
    if (element == nullptr)
        return nullptr;
    cache.heads[index] = __atomic_load_n(static_cast<void**>(element), __ATOMIC_RELAXED);
    int32_t count = cache.counts[index].load(std::memory_order_relaxed) - 1;
    cache.counts[index].store(count, std::memory_order_relaxed);
    if (count < cache.lowWater[index].load(std::memory_order_relaxed))
        cache.lowWater[index].store(count, std::memory_order_relaxed);
    return element;
}

inline bool BucketAllocator::ReleaseToThreadCache(void* p)
{
    const int32_t entry = ChunkEntry(p);
    const size_t index = size_t(entry - 1);
    ThreadCache& cache = t_BucketCache;
    // entry 0 (no element) and -1 (not ours) wrap around to huge indices.
    if (index >= size_t(kMaxCachedBuckets) || cache.owner.load(std::memory_order_relaxed) != this)
        return false;
    __atomic_store_n(static_cast<void**>(p), cache.heads[index], __ATOMIC_RELAXED);
    cache.heads[index] = p;
    int32_t count = cache.counts[index].load(std::memory_order_relaxed) + 1;
    cache.counts[index].store(count, std::memory_order_relaxed);
    if (count > kCacheCapacity) [[unlikely]]
        DrainOverfullCache(index);
    return true;
}
