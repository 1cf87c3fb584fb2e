/*
 * Connects script compute buffers to command buffers and indirect draws through hooks, and
 * registers the compute shader and compute buffer bindings as one block. Installing adds the block
 * and then sets both hooks; removing undoes this in reverse order, naming the same registration
 * function that was added.
 */
#include "Runtime/Graphics/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferHooks.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderers.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Shaders/Runtime/ComputeBuffer.h"
#include "Runtime/Shaders/Runtime/ComputeBufferHandles.h"

// Writes both outputs on each path: a handle that doesn't resolve gives ID 0, a null buffer and
// false. The detailed handle status isn't passed on.
bool ResolveComputeBufferForCommands(uint64_t handle, ComputeBufferID& id, GfxBuffer*& buffer)
{
    ScriptHandleStatus status;
    const ComputeBuffer* record = ResolveScriptComputeBuffer(ScriptHandle(handle), status);
    id = record != nullptr ? record->GetBufferID() : 0;
    buffer = record != nullptr ? record->GetGpuBuffer() : nullptr;
    return record != nullptr;
}

// Returns null for an ID without a record.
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
}
}

void InstallComputeScriptingWiring()
{
    AddBindingBlockRegistration(&RegisterComputeScriptingBlocks);
    InstallHook(GetCommandBufferHooks().resolveComputeBuffer, &ResolveComputeBufferForCommands);
    SetResolveComputeBufferHook(&ResolveComputeBufferForIndirectDraws);
}

void RemoveComputeScriptingWiring()
{
    SetResolveComputeBufferHook(nullptr);
    ClearHook(GetCommandBufferHooks().resolveComputeBuffer);
    RemoveBindingBlockRegistration(&RegisterComputeScriptingBlocks);
}
