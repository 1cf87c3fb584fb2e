#pragma once
// The compute buffers that scripts own, by the handle their managed object keeps. A script hands
// the handle back on each call and command buffers record it; a handle whose buffer was released,
// or one made up, resolves to nothing instead of to freed memory. The live buffers can also be
// found by their device buffer id, which is what indirect draws keep.
// Threads: the main thread only (scripts, command-buffer execution, rendering).
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class ComputeBuffer;
class GfxBuffer;

// Takes ownership of the buffer; null (nothing registered) for a null buffer or a full table.
ScriptHandle AdoptScriptComputeBuffer(ComputeBuffer* buffer);
// The buffer of a live handle, or null with the reason.
ComputeBuffer* ResolveScriptComputeBuffer(ScriptHandle handle, ScriptHandleStatus& status);
// Releases the GPU buffer and deletes the record; a stale, forged or null handle does nothing.
void DestroyScriptComputeBuffer(ScriptHandle handle);

// The live script buffer with that device id (null for id 0 or none).
ComputeBuffer* FindScriptComputeBufferByID(ComputeBufferID id);
size_t GetScriptComputeBufferCount();
