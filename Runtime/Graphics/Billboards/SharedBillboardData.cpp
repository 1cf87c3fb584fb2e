/*
 * Counts the references to a billboard record, tests whether its geometry can be drawn, and gives
 * a writer a record of its own. A record starts with its creator's single reference; Retain adds
 * one and Release destroys the record with the last. MakeUniqueBillboardData reads the same count
 * to decide whether a write needs a copy first.
 */
#include "Runtime/Graphics/Billboards/SharedBillboardData.h"
#include <new>
#include "Runtime/Memory/MemoryMacros.h"

SharedBillboardData::SharedBillboardData(MemLabelIdentifier label)
    : memLabel(label)
    , refCount(1)
    , imageTexCoords(label)
    , vertices(label)
    , indices(label)
{
}

SharedBillboardData* SharedBillboardData::Create(MemLabelIdentifier label)
{
    return TOVAN_NEW_ALIGNED(SharedBillboardData, label, 16)(label);
}

SharedBillboardData* SharedBillboardData::Retain()
{
    // The caller must already hold a reference, so the count cannot reach zero meanwhile and
    // relaxed order is enough.
    refCount.fetch_add(1, std::memory_order_relaxed);
    return this;
}

void SharedBillboardData::Release()
{
    // The release orders this holder's reads before the freeing thread's destruction.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TOVAN_DELETE(this, memLabel);
}

bool SharedBillboardData::IsDrawable() const
{
    const size_t vertexCount = vertices.size();
    if (vertexCount == 0 || vertexCount > kMaxBillboardVertices || indices.empty())
        return false;
    for (uint16_t index : indices)
        if (index >= vertexCount)
            return false;
    return true;
}

SharedBillboardData& MakeUniqueBillboardData(SharedBillboardData*& record)
{
    // Pairs with the decrement in Release: once the count reads 1, the former holders' reads are
    // finished and writing in place cannot disturb them.
    if (record->refCount.load(std::memory_order_acquire) != 1)
    {
        SharedBillboardData* copy = SharedBillboardData::Create(record->memLabel);
        copy->width = record->width;
        copy->height = record->height;
        copy->bottom = record->bottom;
        copy->imageTexCoords.assign(record->imageTexCoords.begin(), record->imageTexCoords.end());
        copy->vertices.assign(record->vertices.begin(), record->vertices.end());
        copy->indices.assign(record->indices.begin(), record->indices.end());
        copy->drawable = record->drawable;
        // Dropped only after copying, because the other holders may have let go meanwhile and this
        // call would then free the source.
        record->Release();
        record = copy;
    }
    return *record;
}
