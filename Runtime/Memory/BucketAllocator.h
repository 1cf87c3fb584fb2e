#pragma once
// Lock-free allocator for small blocks. One large block is taken from the system once and cut into
// 16 KB chunks; each chunk serves one bucket size and its elements circulate through that bucket's
// free stack. When the large blocks are used up a bucket simply declines, and callers fall back to
// a heap.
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
    bool Contains(const void* p) const override;
    // The element size of the block's bucket; 0 for a pointer outside the large blocks.
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocatorOverhead() const override { return 0; }

    int32_t GetLargestBucketSize() const { return m_LargestBucketSize; }
    int32_t GetBucketCount() const { return int32_t(m_Buckets.Size()); }
    // Which bucket serves a request of this size (0 serves 0 bytes too).
    int32_t GetBucketIndexForSize(size_t size) const { return size == 0 ? 0 : int32_t((size - 1) >> m_SizeShift); }

    struct Bucket;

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
