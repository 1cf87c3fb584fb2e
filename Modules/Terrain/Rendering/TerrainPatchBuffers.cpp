/*
 * Creates and releases reference-counted records that own a device buffer, freeing buffer and
 * record with the last reference.
 */
#include "Modules/Terrain/Rendering/TerrainPatchBuffers.h"
#include <new>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Memory/MemoryMacros.h"

GpuBufferRef* GpuBufferRef::Create(GfxBuffer* buffer, MemLabelIdentifier label)
{
    GpuBufferRef* record = static_cast<GpuBufferRef*>(TOVAN_MALLOC(label, sizeof(GpuBufferRef)));
    record->label = label;
    new (&record->referenceCount) std::atomic<int32_t>(1);
    record->buffer = buffer;
    return record;
}

void GpuBufferRef::Release()
{
    if (referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (buffer != nullptr)
        GetGfxDevice().DeleteGpuBuffer(buffer);
    // Copied out first, because the label lives in the memory being freed.
    const MemLabelIdentifier ownLabel = label;
    referenceCount.~atomic();
    TOVAN_FREE(ownLabel, this);
}
