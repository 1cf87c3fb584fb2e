/*
 * Joins the compute script bindings to the engine: installing adds one callback that registers the
 * four binding blocks, and two lookups turn a buffer's device id back into its GPU buffer, or null
 * once it is gone.
 */
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"

// Command buffers record a buffer by its device id, which is never given out twice: an id whose
// buffer was released finds nothing.
bool ResolveComputeBufferForCommands(uint32_t recorded, ComputeBufferID& id, GfxBuffer*& buffer)
{
    const ComputeBuffer* record = FindScriptComputeBufferByID(ComputeBufferID(recorded));
    // Both outputs are written on failure too, as 0 and null, so no stale value survives in the
    // caller.
    id = record != nullptr ? record->GetBufferID() : 0;
    buffer = record != nullptr ? record->GetGpuBuffer() : nullptr;
    return record != nullptr;
}

GfxBuffer* ResolveComputeBufferForIndirectDraws(ComputeBufferID id)
{
    const ComputeBuffer* record = FindScriptComputeBufferByID(id);
    return record != nullptr ? record->GetGpuBuffer() : nullptr;
}

namespace
{
void RegisterComputeScriptingBlocks()
{
    RegisterComputeShaderBindings();
    RegisterComputeBufferBindings();
    RegisterCommandBufferComputeBindings();
    RegisterGraphicsComputeBindings();
}
}

void InstallComputeScriptingWiring()
{
    AddBindingBlockRegistration(&RegisterComputeScriptingBlocks);
}

void RemoveComputeScriptingWiring()
{
    // Must name the same function that was added, since the pointer is what identifies the
    // registration.
    RemoveBindingBlockRegistration(&RegisterComputeScriptingBlocks);
}
