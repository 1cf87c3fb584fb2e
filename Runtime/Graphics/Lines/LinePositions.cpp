/*
 * Keeps a line's points under a reference count and gives a writer its own copy while others share
 * them. Unlike the settings, this copy can fail, so callers must check the result.
 */
#include "Runtime/Graphics/Lines/LinePositions.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

LinePositions::LinePositions(MemLabelIdentifier label)
    : memLabel(label)
    , refCount(1)
    , points(label)
{
}

LinePositions* LinePositions::Create(MemLabelIdentifier label)
{
    return TOVAN_NEW_ALIGNED(LinePositions, label, 16)(label);
}

LinePositions* LinePositions::Retain()
{
    refCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void LinePositions::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, memLabel);
}

bool MakeUniqueLinePositions(LinePositions*& block)
{
    if (block->refCount.load(std::memory_order_acquire) == 1)
        return true;
    LinePositions* copy = LinePositions::Create(block->memLabel);
    if (!copy->points.reserve(block->points.size(), kAllocateOptionReturnNullIfOutOfMemory))
    {
        copy->Release();
        return false;
    }
    copy->points.assign(block->points.begin(), block->points.end());
    // Dropped only once the copy is complete, so the failure path above leaves the holder's block
    // untouched.
    block->Release();
    block = copy;
    return true;
}
