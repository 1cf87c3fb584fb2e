/*
 * Maps a request size to a size class through one shared table, then pops a block from that
 * class's free list. When the list is empty, a new chunk is carved into linked blocks: the first
 * goes to the caller and the rest become the list. Freed blocks go back on their list, not to the
 * heap; chunk memory is released by Clear or the destructor, which invalidates blocks still in
 * use.
 */
#include "External/Physics2DKit/BlockAllocator.h"

#include <cstring>

#include "External/Physics2DKit/Common.h"

namespace Physics2DKit
{
// The link occupies the first bytes of a free block, so the lists need no memory of their own.
struct b2Block
{
    b2Block* next;
};

namespace
{
constexpr int32_t kBlockSizes[b2_blockSizeCount] = {16, 32, 64, 96, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640};

// Size class of every request from 1 to 640 bytes, filled by the first allocator constructed.
uint8_t s_sizeClassOfRequest[b2_maxBlockSize + 1];
bool s_sizeClassesFilled = false;

void FillSizeClasses()
{
    int32_t j = 0;
    s_sizeClassOfRequest[0] = 0;
    for (int32_t size = 1; size <= b2_maxBlockSize; ++size)
    {
        // One step of j per size is enough because the block sizes rise strictly: 16 gives class
        // 0, 17 class 1, 33 class 2. The last block size equals b2_maxBlockSize, which keeps j
        // inside the table.
        if (size > kBlockSizes[j])
            ++j;
        s_sizeClassOfRequest[size] = uint8_t(j);
    }
    s_sizeClassesFilled = true;
}

b2Block* CarveChunk(b2Chunk* chunk, int32_t blockSize)
{
    char* memory = static_cast<char*>(b2Alloc(b2_chunkSize));
    // The division may leave a tail unused: 640-byte blocks give 16384 / 640 = 25 blocks and 384
    // spare bytes.
    const int32_t blockCount = b2_chunkSize / blockSize;
    for (int32_t i = 0; i < blockCount - 1; ++i)
        reinterpret_cast<b2Block*>(memory + blockSize * i)->next = reinterpret_cast<b2Block*>(memory + blockSize * (i + 1));
    reinterpret_cast<b2Block*>(memory + blockSize * (blockCount - 1))->next = nullptr;
    chunk->blockSize = blockSize;
    chunk->blocks = reinterpret_cast<b2Block*>(memory);
    return chunk->blocks;
}
}

b2BlockAllocator::b2BlockAllocator() : m_chunkCount(0), m_chunkSpace(b2_chunkArrayIncrement)
{
    m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * int32_t(sizeof(b2Chunk))));
    memset(m_chunks, 0, size_t(m_chunkSpace) * sizeof(b2Chunk));
    memset(m_freeLists, 0, sizeof(m_freeLists));
    if (!s_sizeClassesFilled)
        FillSizeClasses();
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    b2Free(m_chunks);
}

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size);
    const int32_t index = s_sizeClassOfRequest[size];
    if (b2Block* block = m_freeLists[index])
    {
        m_freeLists[index] = block->next;
        return block;
    }
    return AllocateFromNewChunk(index);
}

// Kept out of line so that the free-list path above stays a handful of instructions without
// saving registers it does not use.
__attribute__((noinline)) void* b2BlockAllocator::AllocateFromNewChunk(int32_t index)
{
    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * int32_t(sizeof(b2Chunk))));
        // The free lists point into the chunks, not into this table, so moving the table leaves
        // them valid.
        memcpy(m_chunks, oldChunks, size_t(m_chunkCount) * sizeof(b2Chunk));
        memset(m_chunks + m_chunkCount, 0, size_t(b2_chunkArrayIncrement) * sizeof(b2Chunk));
        b2Free(oldChunks);
    }
    b2Block* first = CarveChunk(m_chunks + m_chunkCount, kBlockSizes[index]);
    // Allocate comes here only when the list is empty, so overwriting its head loses no blocks.
    m_freeLists[index] = first->next;
    ++m_chunkCount;
    return first;
}

void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size <= 0 || p == nullptr)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p);
        return;
    }
    const int32_t index = s_sizeClassOfRequest[size];
    b2Block* block = static_cast<b2Block*>(p);
    // The link overwrites the start of the object, so its destructor must have run before this
    // call.
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}

void b2BlockAllocator::Clear()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        b2Free(m_chunks[i].blocks);
    m_chunkCount = 0;
    memset(m_chunks, 0, size_t(m_chunkSpace) * sizeof(b2Chunk));
    memset(m_freeLists, 0, sizeof(m_freeLists));
}
}
