/*
 * Hands out and takes back the memory blocks of chunked command streams. Two atomic stacks do the
 * recycling: m_FreeBlocks holds nodes whose first payload slot points to a free standard block,
 * m_SpareNodes holds nodes that carry none, and a node moves between them as blocks are reused and
 * released. The size passed to Free picks the path, so it must be the size given to Allocate.
 */
#include "Runtime/GfxDevice/Threaded/StreamBlockPool.h"
#include "Runtime/Jobs/AtomicStack.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kBlockAlignment = 16;
}

StreamBlockPool::StreamBlockPool() : m_FreeBlocks(CreateAtomicStack()), m_SpareNodes(CreateAtomicStack()) {}

StreamBlockPool::~StreamBlockPool()
{
    // The stacks own their nodes and cached blocks only through these links, so both are emptied
    // before they are destroyed.
    Trim();
    DestroyAtomicStack(m_FreeBlocks);
    DestroyAtomicStack(m_SpareNodes);
}

void* StreamBlockPool::Allocate(uint64_t size)
{
    void* block = nullptr;
    if (size == kBlockSize)
    {
        if (AtomicNode* node = m_FreeBlocks->Pop())
        {
            block = node->data[0];
            // Keeping the emptied node lets a later Free wrap a block without allocating.
            m_SpareNodes->Push(node);
        }
        else
        {
            block = TOVAN_MALLOC_ALIGNED(kMemGfxThread, kBlockSize, kBlockAlignment);
            // Counted at creation only; reuse and Free leave the number alone.
            m_CachedBlocks.fetch_add(1, std::memory_order_relaxed);
        }
    }
    else
    {
        block = TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(size), kBlockAlignment);
    }
    m_Operations.fetch_add(1, std::memory_order_relaxed);
    m_Allocations.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void StreamBlockPool::Free(void* block, uint64_t size)
{
    if (block == nullptr)
        return;
    if (size == kBlockSize)
    {
        AtomicNode* node = m_SpareNodes->Pop();
        if (node == nullptr)
            node = static_cast<AtomicNode*>(TOVAN_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), alignof(AtomicNode)));
        node->SetPayload(0, block);
        m_FreeBlocks->Push(node);
    }
    else
    {
        TOVAN_FREE(kMemTempJobAlloc, block);
    }
    m_Operations.fetch_add(1, std::memory_order_relaxed);
    m_Releases.fetch_add(1, std::memory_order_relaxed);
}

void StreamBlockPool::Trim()
{
    while (AtomicNode* node = m_FreeBlocks->Pop())
    {
        TOVAN_FREE(kMemGfxThread, node->data[0]);
        TOVAN_FREE(kMemThread, node);
        m_CachedBlocks.fetch_sub(1, std::memory_order_relaxed);
    }
    while (AtomicNode* node = m_SpareNodes->Pop())
        TOVAN_FREE(kMemThread, node);
}

StreamBlockPool& GetStreamBlockPool()
{
    static StreamBlockPool s_Pool;
    return s_Pool;
}

void* AllocateStreamBlock(uint64_t size)
{
    return GetStreamBlockPool().Allocate(size);
}

void FreeStreamBlock(void* block, uint64_t size)
{
    GetStreamBlockPool().Free(block, size);
}
