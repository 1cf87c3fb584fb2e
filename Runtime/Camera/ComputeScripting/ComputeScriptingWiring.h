#pragma once
// The script calls of compute shaders and compute buffers, and what the camera library asks of the
// script-owned compute buffers: command buffers and indirect draws find them by device id.
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class ComputeBuffer;
class GfxBuffer;

void InstallComputeScriptingWiring();
void RemoveComputeScriptingWiring();

void RegisterComputeShaderBindings();
void RegisterComputeBufferBindings();
void RegisterCommandBufferComputeBindings();
void RegisterGraphicsComputeBindings();

// The handle a managed compute buffer keeps in its native-pointer field (0 when it has none).
ScriptHandle GetManagedComputeBufferHandle(ScriptingObjectPtr buffer);
// The buffer behind a managed compute buffer; null for a null object, a disposed one or a handle
// no longer live.
ComputeBuffer* GetManagedComputeBuffer(ScriptingObjectPtr buffer);

// The live script buffer with the recorded device id; none once it is released.
bool ResolveComputeBufferForCommands(uint32_t recorded, ComputeBufferID& id, GfxBuffer*& buffer);
GfxBuffer* ResolveComputeBufferForIndirectDraws(ComputeBufferID id);
