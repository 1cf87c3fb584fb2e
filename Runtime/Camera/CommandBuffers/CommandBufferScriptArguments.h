#pragma once
// The command buffer behind a script's CommandBuffer, as the receiver of its own calls or as the
// argument of another object's call.
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

// New script buffers, one for each of `buffers`, each owning one reference already taken for it.
ScriptingArrayPtr CreateScriptCommandBufferArray(const dynamic_array<RenderingCommandBuffer*>& buffers);

// Raises what a call on a released or missing wrapper raises.
inline RenderingCommandBuffer& CommandBufferReceiver(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    void* buffer = ResolveHandleReceiver(self, pending);
    RaisePending(pending);
    return *static_cast<RenderingCommandBuffer*>(buffer);
}

// A null or released buffer handed to a camera or light raises NullReferenceException "GetRef".
inline RenderingCommandBuffer& CommandBufferArgument(ScriptingObjectPtr buffer)
{
    void* native = buffer != nullptr ? GetScriptingObjectCachedPtr(buffer) : nullptr;
    if (native == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<RenderingCommandBuffer*>(native);
}
