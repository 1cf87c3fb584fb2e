/*
 * Manages the lifetime of a trail's shared slot array by atomic reference counting with copy on
 * write.
 */
#include "Runtime/Graphics/Lines/TrailPointBuffer.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

TrailPointBuffer::TrailPointBuffer(MemLabelIdentifier label)
    : memLabel(label)
    , refCount(1)
    , slots(label)
{
}

TrailPointBuffer* TrailPointBuffer::Create(MemLabelIdentifier label)
{
    return TOVAN_NEW_ALIGNED(TrailPointBuffer, label, 16)(label);
}

TrailPointBuffer* TrailPointBuffer::Retain()
{
    // Relaxed is enough because the caller already holds a reference, which keeps the block alive.
    refCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void TrailPointBuffer::Release()
{
    // The release orders this holder's reads before the freeing thread's destruction.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, memLabel);
}

TrailPointBuffer& MakeUniqueTrailPoints(TrailPointBuffer*& block)
{
    if (block->refCount.load(std::memory_order_acquire) != 1)
    {
        TrailPointBuffer* copy = TrailPointBuffer::Create(block->memLabel);
        copy->slots.assign(block->slots.begin(), block->slots.end());
        // Dropped only after copying, because the other holders may have released meanwhile and
        // this may free the old block.
        block->Release();
        block = copy;
    }
    return *block;
}
