/*
 * Keeps one fixed-block pool that allocation and release both reach through
 * GetDetailPatchRenderPool, so a block returns to the pool it came from.
 */
#include "Modules/Terrain/Details/DetailPatchRenderPool.h"
#include "Runtime/Memory/FixedBlockPool.h"

namespace
{
const int32_t kChunkBytes = 32768;
const int32_t kAlignment = 16;
}

FixedBlockPool& GetDetailPatchRenderPool()
{
    // The initializer runs once, so registration happens once too, before any block is handed out.
    static FixedBlockPool* s_Pool = [] {
        FixedBlockPool* pool = TOVAN_NEW(FixedBlockPool, kMemPoolAlloc)(kMemPoolAlloc, kDetailPatchRenderBlockSize, kChunkBytes, kAlignment);
        RegisterFixedBlockPool(pool);
        return pool;
    }();
    return *s_Pool;
}

void* AllocateDetailPatchRenderBlock()
{
    return GetDetailPatchRenderPool().AllocateBlock();
}

void FreeDetailPatchRenderBlock(void* block)
{
    GetDetailPatchRenderPool().Deallocate(block);
}
