/*
 * Drops the references that a mesh's rendering data holds; whoever drops the last one to an object
 * runs the matching hook, if set, and then frees the memory.
 */
#include "Runtime/GfxDevice/MeshRenderingData.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
MeshRenderingReleaseHooks s_MeshRenderingReleaseHooks = {};

// True for the caller that dropped the last reference. Acquire-release so that every write the
// other holders made happens before the destruction.
bool DropReference(CountedRenderResource& resource)
{
    // fetch_sub returns the count before the subtraction: with two holders the first gets 2 and
    // the second gets 1, so only the second destroys.
    return resource.refCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

void ReleaseCounted(CountedRenderResource* resource, void (*destroy)(CountedRenderResource&))
{
    if (resource == nullptr || !DropReference(*resource))
        return;
    // The hook needs the object intact, so it runs before the free.
    if (destroy != nullptr)
        destroy(*resource);
    TOVAN_FREE(resource->label, resource);
}

void ReleaseBufferHolder(CountedGfxBufferHolder* holder)
{
    if (holder == nullptr || !DropReference(*holder))
        return;
    if (holder->buffer != nullptr && s_MeshRenderingReleaseHooks.deleteDeviceBuffer != nullptr)
        s_MeshRenderingReleaseHooks.deleteDeviceBuffer(*holder->buffer);
    TOVAN_FREE(holder->label, holder);
}
}

MeshRenderingReleaseHooks& GetMeshRenderingReleaseHooks()
{
    return s_MeshRenderingReleaseHooks;
}

// Null members are skipped. The pointers keep their values, so a second call would drop each
// reference again.
void MeshRenderingData::Release()
{
    const MeshRenderingReleaseHooks& hooks = s_MeshRenderingReleaseHooks;
    ReleaseCounted(sharedMeshData, hooks.destroySharedMeshData);
    ReleaseCounted(additionalSharedMeshData, hooks.destroySharedMeshData);
    ReleaseCounted(gpuBuffers, hooks.destroyMeshBuffers);
    ReleaseCounted(additionalGpuBuffers, hooks.destroyMeshBuffers);
    ReleaseBufferHolder(firstExtraBuffer);
    ReleaseBufferHolder(secondExtraBuffer);
}
