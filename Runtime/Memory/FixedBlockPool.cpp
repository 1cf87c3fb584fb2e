#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Threads/FailureReport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

// Links are copied bytewise: a block size that is not a multiple of 8 leaves links unaligned.
static void* LoadLink(const void* block)
{
    void* next;
    memcpy(&next, block, sizeof(next));
    return next;
}

static void StoreLink(void* block, void* next) { memcpy(block, &next, sizeof(next)); }

// Created on first registration and never destroyed, so that pools destroyed at exit (in any
// order) can still leave it.
static PointerList<FixedBlockPool>* s_RegisteredPools = nullptr;

void RegisterFixedBlockPool(FixedBlockPool* pool)
{
    if (s_RegisteredPools == nullptr)
        s_RegisteredPools = TOVAN_NEW(PointerList<FixedBlockPool>, kMemPoolAlloc)(kMemPoolAlloc);
    if (s_RegisteredPools == nullptr || !s_RegisteredPools->PushBack(pool))
        LOW_LEVEL_ERROR("out of memory!");
}

static void UnregisterFixedBlockPool(FixedBlockPool* pool)
{
    if (s_RegisteredPools == nullptr)
        return;
    for (size_t i = 0; i < s_RegisteredPools->Size(); ++i)
    {
        if ((*s_RegisteredPools)[i] == pool)
        {
            s_RegisteredPools->RemoveAt(i);
            return;
        }
    }
}

FixedBlockPool::FixedBlockPool(MemLabelIdentifier label, int32_t blockSize, int32_t chunkSize, int32_t alignment)
    : m_BlockSize(blockSize < kMinBlockSize ? kMinBlockSize : blockSize)
    , m_Chunks(label)
    , m_FreeList(nullptr)
    , m_MayGrow(true)
    , m_ChunkAlignment(alignment < 16 ? 16 : alignment)
    , m_ChunkLabel(label)
{
    int64_t rounded = (int64_t(chunkSize < 1 ? 1 : chunkSize) + kChunkGranularity - 1) / kChunkGranularity * kChunkGranularity;
    if (rounded < m_BlockSize)
        rounded = (int64_t(m_BlockSize) + kChunkGranularity - 1) / kChunkGranularity * kChunkGranularity;
    m_ChunkSize = rounded > INT32_MAX - kChunkGranularity + 1 ? INT32_MAX - kChunkGranularity + 1 : int32_t(rounded);
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
}

FixedBlockPool::~FixedBlockPool()
{
    DeallocateAll();
    UnregisterFixedBlockPool(this);
}

bool FixedBlockPool::AddChunk()
{
    if (m_BlocksPerChunk == 0)
        return false;
    char* chunk = static_cast<char*>(AllocateMemory(size_t(m_ChunkSize), size_t(m_ChunkAlignment), m_ChunkLabel, kAllocateOptionNone, __FILE__, __LINE__));
    if (chunk == nullptr)
    {
        LOW_LEVEL_ERROR("out of memory!");
        return false;
    }
    // The chunk list doubles, starting at one entry.
    if (!m_Chunks.PushBack(chunk))
    {
        TOVAN_FREE(m_ChunkLabel, chunk);
        LOW_LEVEL_ERROR("out of memory!");
        return false;
    }
    // Blocks link in address order, the last one to the old head.
    char* last = chunk + size_t(m_BlocksPerChunk - 1) * size_t(m_BlockSize);
    for (char* block = chunk; block < last; block += m_BlockSize)
        StoreLink(block, block + m_BlockSize);
    StoreLink(last, m_FreeList);
    m_FreeList = chunk;
    return true;
}

void* FixedBlockPool::Allocate(size_t size)
{
    if (size > size_t(m_BlockSize))
    {
        LOW_LEVEL_ERROR("requested larger amount than block size! requested: %d, blocksize: %d", int(size > INT32_MAX ? INT32_MAX : size), m_BlockSize);
        return nullptr;
    }
    // A failed growth leaves the free list empty, which the next line answers.
    if (m_FreeList == nullptr && m_MayGrow)
        (void)AddChunk();
    if (m_FreeList == nullptr)
        return nullptr;
    void* block = m_FreeList;
    m_FreeList = LoadLink(block);
    return block;
}

void FixedBlockPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    StoreLink(block, m_FreeList);
    m_FreeList = block;
}

void FixedBlockPool::DeallocateAll()
{
    for (void* chunk : m_Chunks)
        TOVAN_FREE(m_ChunkLabel, chunk);
    m_Chunks.Release();
    m_FreeList = nullptr;
}
