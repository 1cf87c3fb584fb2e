/*
 * Keeps script-owned compute buffers in two places that must agree: a handle table that turns a
 * script's handle back into a pointer, and a plain list searched by device buffer id. Adopting
 * enters a buffer in both, and destroying takes it out of both before deleting it.
 */
#include "Runtime/ShaderRuntime/ComputeBufferHandles.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"

namespace
{
ScriptHandleTable& Handles()
{
    static ScriptHandleTable s_Table(kMemGfxDevice);
    return s_Table;
}

// The live buffers, for the lookup by device id; few enough for a linear search.
dynamic_array<ComputeBuffer*>& LiveBuffers()
{
    static dynamic_array<ComputeBuffer*> s_Buffers(kMemGfxDevice);
    return s_Buffers;
}
}

ScriptHandle AdoptScriptComputeBuffer(ComputeBuffer* buffer)
{
    if (buffer == nullptr)
        return kNullScriptHandle;
    const ScriptHandle handle = Handles().Register(buffer);
    if (handle == kNullScriptHandle)
    {
        // Ownership passed to this function with the call, so a buffer the table cannot take is
        // deleted here rather than leaked.
        TOVAN_DELETE(buffer, kMemGfxDevice);
        return kNullScriptHandle;
    }
    LiveBuffers().push_back(buffer);
    return handle;
}

ComputeBuffer* ResolveScriptComputeBuffer(ScriptHandle handle, ScriptHandleStatus& status)
{
    return static_cast<ComputeBuffer*>(Handles().Resolve(handle, status));
}

void DestroyScriptComputeBuffer(ScriptHandle handle)
{
    ScriptHandleStatus status;
    ComputeBuffer* buffer = ResolveScriptComputeBuffer(handle, status);
    if (buffer == nullptr)
        return;
    Handles().Release(handle);
    dynamic_array<ComputeBuffer*>& live = LiveBuffers();
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (live[i] == buffer)
        {
            // The last entry fills the gap, so a removal moves one pointer and the list order may
            // change.
            live[i] = live.back();
            live.pop_back();
            break;
        }
    }
    TOVAN_DELETE(buffer, kMemGfxDevice);
}

ComputeBuffer* FindScriptComputeBufferByID(ComputeBufferID id)
{
    if (id == 0)
        return nullptr;
    for (ComputeBuffer* buffer : LiveBuffers())
        if (buffer->GetBufferID() == id)
            return buffer;
    return nullptr;
}

size_t GetScriptComputeBufferCount() { return LiveBuffers().size(); }
