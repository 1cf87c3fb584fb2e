/*
 * Hands out and takes back the memory of hierarchy blocks, from a pool for small capacities under
 * a known label and from the label's allocator otherwise. Allocation and release ask the same
 * IsPooled test, so a block must come back with the capacity and label it was made with, or it
 * would go to the wrong owner.
 */
#include "Runtime/Objects/Transform/Internal/TransformBlockPool.h"
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kBlockAlignment = 16;
// About a hundred lone roots per chunk.
const int32_t kPoolChunkBytes = 32768;

#if TOVAN_SYSTEM_ALLOCATOR
bool IsPooled(uint32_t, MemLabelIdentifier) { return false; }
#else
bool IsPooled(uint32_t capacity, MemLabelIdentifier label)
{
    return capacity >= 1 && capacity <= kPooledTransformBlockCapacity && label >= 0 && label < kMemLabelCount;
}
#endif

// Made on first use and never destroyed: a block may be given back during the process's exit.
FixedBlockPool*& PoolSlot(uint32_t capacity, MemLabelIdentifier label)
{
    static FixedBlockPool* s_Pools[kMemLabelCount][kPooledTransformBlockCapacity] = {};
    return s_Pools[label][capacity - 1];
}

FixedBlockPool& PoolFor(uint32_t capacity, size_t bytes, MemLabelIdentifier label)
{
    FixedBlockPool*& pool = PoolSlot(capacity, label);
    // The first request fixes the pool's block size, so later requests for this label and capacity
    // have to pass the same byte count.
    if (pool == nullptr)
        pool = TOVAN_NEW(FixedBlockPool, label)(label, int32_t(bytes), kPoolChunkBytes, int32_t(kBlockAlignment));
    return *pool;
}
}

void* AllocateTransformBlock(uint32_t capacity, size_t bytes, MemLabelIdentifier label)
{
    if (!IsPooled(capacity, label))
        return TOVAN_MALLOC_ALIGNED(label, bytes, kBlockAlignment);
    return PoolFor(capacity, bytes, label).Allocate(bytes);
}

void FreeTransformBlock(void* block, uint32_t capacity, MemLabelIdentifier label)
{
    if (!IsPooled(capacity, label))
    {
        TOVAN_FREE(label, block);
        return;
    }
    PoolSlot(capacity, label)->Deallocate(block);
}
