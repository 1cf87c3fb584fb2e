/*
 * Gives counted references back and destroys an object once its last one is gone.
 * MeshRenderingData::Release hands each pointer to one of the two free release functions, which
 * lower the count atomically, run the matching hook from one shared table and then free the memory
 * under the object's own label. Only the mesh buffer slot starts with a function; the other two
 * start null, so hooks are tested before they are called.
 */
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Meshes hand out no counted GPU buffers yet: their slots hold no-op functions until they are.
constexpr MeshRenderingReleaseHooks MakeNullMeshRenderingReleaseHooks()
{
    MeshRenderingReleaseHooks hooks{};
    hooks.destroyMeshBuffers = NULL_HOOK(MeshRenderingReleaseHooks, destroyMeshBuffers);
    return hooks;
}
constexpr MeshRenderingReleaseHooks kNullMeshRenderingReleaseHooks = MakeNullMeshRenderingReleaseHooks();
MeshRenderingReleaseHooks s_MeshRenderingReleaseHooks = kNullMeshRenderingReleaseHooks;
const HookSlotName kMeshRenderingReleaseHooksSlots[] = {
    HOOK_SLOT(MeshRenderingReleaseHooks, destroySharedMeshData),
    HOOK_SLOT(MeshRenderingReleaseHooks, destroyMeshBuffers),
    HOOK_SLOT(MeshRenderingReleaseHooks, deleteDeviceBuffer),
};
RegisterHookTable s_MeshRenderingReleaseHooksRegistration("MeshRenderingReleaseHooks", s_MeshRenderingReleaseHooks, kMeshRenderingReleaseHooksSlots, &kNullMeshRenderingReleaseHooks);

// True for the caller that dropped the last reference. Acquire-release so that every write the
// other holders made happens before the destruction.
bool DropReferences(CountedRenderResource& resource, int32_t count)
{
    // fetch_sub returns the count from before the subtraction, so equality means this call reached
    // 0. With 3 references, a drop of 2 reads 3 and gives false; the next drop of 1 reads 1 and
    // gives true.
    return resource.refCount.fetch_sub(count, std::memory_order_acq_rel) == count;
}
}

void ReleaseGfxBufferHolder(CountedGfxBufferHolder* holder, int32_t count)
{
    if (holder == nullptr || !DropReferences(*holder, count))
        return;
    // The hook receives the device buffer rather than the holder; the holder itself is freed below
    // whether or not a buffer was deleted.
    if (holder->buffer != nullptr && s_MeshRenderingReleaseHooks.deleteDeviceBuffer != nullptr)
        s_MeshRenderingReleaseHooks.deleteDeviceBuffer(*holder->buffer);
    TOVAN_FREE(holder->label, holder);
}

void ReleaseCountedRenderResource(CountedRenderResource* resource, void (*destroy)(CountedRenderResource&), int32_t count)
{
    if (resource == nullptr || !DropReferences(*resource, count))
        return;
    if (destroy != nullptr)
        destroy(*resource);
    TOVAN_FREE(resource->label, resource);
}

MeshRenderingReleaseHooks& GetMeshRenderingReleaseHooks()
{
    return s_MeshRenderingReleaseHooks;
}

void MeshRenderingData::Release(int32_t count)
{
    const MeshRenderingReleaseHooks& hooks = s_MeshRenderingReleaseHooks;
    // Optional members need no test here, because the release functions return at once on null.
    ReleaseCountedRenderResource(sharedMeshData, hooks.destroySharedMeshData, count);
    ReleaseCountedRenderResource(additionalSharedMeshData, hooks.destroySharedMeshData, count);
    ReleaseCountedRenderResource(gpuBuffers, hooks.destroyMeshBuffers, count);
    ReleaseCountedRenderResource(additionalGpuBuffers, hooks.destroyMeshBuffers, count);
    ReleaseGfxBufferHolder(firstExtraBuffer, count);
    ReleaseGfxBufferHolder(secondExtraBuffer, count);
}
