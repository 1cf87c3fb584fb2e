#pragma once
// Free lists of fixed block sizes carved from 16 KiB chunks, for the many small short-lived
// objects of a world (shapes, fixtures, bodies, contacts, joints). Requests above 640 bytes pass
// straight to b2Alloc and b2Free. One allocator belongs to one world and its stepping thread.
#include <cstdint>

namespace Physics2DKit
{
constexpr int32_t b2_blockSizeCount = 14;
constexpr int32_t b2_chunkSize = 16 * 1024;
constexpr int32_t b2_maxBlockSize = 640;
constexpr int32_t b2_chunkArrayIncrement = 128;

struct b2Block;
struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
};

class b2BlockAllocator
{
public:
    b2BlockAllocator();
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    // Size 0 and negative sizes give null (a negative size would index outside the size table).
    void* Allocate(int32_t size);
    // The size must be the one given to Allocate: blocks carry no size of their own.
    void Free(void* p, int32_t size);
    // Releases every chunk and empties every free list; the chunk table keeps its size.
    void Clear();

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkSpace() const { return m_chunkSpace; }

private:
    void* AllocateFromNewChunk(int32_t index);

    b2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    b2Block* m_freeLists[b2_blockSizeCount];
};
}
