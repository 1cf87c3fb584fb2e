#pragma once
// A pool of equal-sized blocks carved from larger chunks, with a free list threaded through the
// free blocks. Not synchronised: a pool belongs to one thread at a time. Memory goes back to the
// label only in DeallocateAll (or when the pool is destroyed).
#include "Runtime/Memory/Internal/PointerList.h"
#include "Runtime/Memory/MemoryLabels.h"

class FixedBlockPool
{
public:
    static constexpr int32_t kMinBlockSize = 8; // a free block holds the free-list link
    static constexpr int32_t kChunkGranularity = 4096;

    // No chunk is allocated until the first request. blockSize is raised to at least 8 and
    // chunkSize rounded up to a multiple of 4,096.
    FixedBlockPool(MemLabelIdentifier label, int32_t blockSize, int32_t chunkSize, int32_t alignment);
    ~FixedBlockPool();
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    // Null (logged) when size exceeds the block size or no chunk can be had.
    void* Allocate(size_t size);
    void* AllocateBlock() { return Allocate(size_t(m_BlockSize)); }
    // Null does nothing.
    void Deallocate(void* block);
    void DeallocateAll();

    int32_t GetBlockSize() const { return m_BlockSize; }
    int32_t GetChunkSize() const { return m_ChunkSize; }
    int32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.Size(); }

private:
    [[nodiscard]] bool AddChunk();

    int32_t m_BlockSize;
    int32_t m_ChunkSize;
    int32_t m_BlocksPerChunk;
    PointerList<void> m_Chunks;
    void* m_FreeList;
    bool m_MayGrow;
    int32_t m_ChunkAlignment;
    MemLabelIdentifier m_ChunkLabel;
};

// Appends the pool to the process-wide list of pools (kept under "PoolAlloc"). A pool leaves the
// list when it is destroyed.
void RegisterFixedBlockPool(FixedBlockPool* pool);
