// The command-buffer script calls that name compute shaders and compute buffers. Buffers are
// recorded by their device id (0 for a buffer without one), which execution checks against the
// live script buffers. Argument checks come first and the command buffer last, and every raise
// happens before anything is recorded, since raising unwinds past native frames.
#include <cstring>
#include "Runtime/Camera/CameraRender/RandomWriteTargetIndex.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferScriptArguments.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingPropertyNames.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"

namespace
{
// Gives the instance ID that commands record in place of a pointer. A wrapper with no native
// object raises first, so such a shader never gets an ID into the command buffer.
int32_t ComputeShaderIdOrRaise(ScriptingObjectPtr shader)
{
    if (GetWrapperNativePtr(shader) == nullptr)
        RaiseNullReferenceException("computeShader is null");
    return GetInstanceIDFromScriptingObject(shader);
}

// The recorded form of a buffer the call cannot do without.
uint32_t RequiredBufferId(ScriptingObjectPtr buffer)
{
    const ComputeBuffer* record = GetManagedComputeBuffer(buffer);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return uint32_t(record->GetBufferID());
}

// Unlike RequiredBufferId, takes a missing buffer as a valid argument and records it as 0 instead
// of raising.
uint32_t OptionalBufferId(ScriptingObjectPtr buffer)
{
    const ComputeBuffer* record = GetManagedComputeBuffer(buffer);
    return record != nullptr ? uint32_t(record->GetBufferID()) : 0;
}

// Rejects negative indices only; the shader's kernel count is not consulted here.
void CheckKernel(int32_t kernel)
{
    if (kernel < 0)
        RaiseArgumentException("kernelIndex is negative");
}

// Common path of the float, int, vector and array setters: the values travel as raw bytes with a
// byte count, so the recording call is told no element type. The shader is checked before the
// command buffer is resolved.
void SetValues(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, const void* values, int32_t byteCount)
{
    const int32_t id = ComputeShaderIdOrRaise(shader);
    CommandBufferReceiver(self).SetComputeValueParam(id, PropertyIdFromManagedString(name), values, byteCount);
}

void CBC_SetComputeFloatParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, float value)
{
    SetValues(self, shader, name, &value, sizeof(value));
}

void CBC_SetComputeIntParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, int32_t value)
{
    SetValues(self, shader, name, &value, sizeof(value));
}

void CBC_SetComputeVectorParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, const Vector4f* value)
{
    // The vector arrives by address, so it is checked before SetValues hands the address on with a
    // size to read.
    RaiseNullReferenceIfNull(value);
    SetValues(self, shader, name, value, sizeof(Vector4f));
}

// Floats and ints alike: 4 bytes per element from element 0; a null array records no bytes.
void CBC_SetComputeValues(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    const int32_t length = values != nullptr ? GetScriptingArrayLength(values) : 0;
    // 0x1FFFFFFF is 536870911, and four times that is 2147483644, which still fits an int32_t. One
    // element more would make 2147483648 and overflow length * 4 below.
    if (length > 0x1FFFFFFF)
        RaiseArgumentException("Too many values (%d)", length);
    // An empty array has no element 0 to point at, so it goes on as a null pointer with 0 bytes,
    // just like a null array.
    SetValues(self, shader, name, length > 0 ? GetScriptingArrayElementPtr(values, 0, 4) : nullptr, length * 4);
}

void CBC_SetComputeTextureParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernel, ScriptingStringPtr name, const void* target)
{
    const int32_t id = ComputeShaderIdOrRaise(shader);
    RaiseNullReferenceIfNull(target);
    RenderTargetIdentifier identifier;
    // The target is an untyped address. Copying its bytes into a local avoids any assumption about
    // its alignment, but the caller must supply at least sizeof(RenderTargetIdentifier) bytes.
    memcpy(&identifier, target, sizeof(identifier));
    CommandBufferReceiver(self).SetComputeTextureParam(id, kernel, PropertyIdFromManagedString(name), identifier);
}

void CBC_SetComputeBufferParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernel, ScriptingStringPtr name, ScriptingObjectPtr buffer)
{
    const int32_t id = ComputeShaderIdOrRaise(shader);
    const uint32_t recorded = RequiredBufferId(buffer);
    CommandBufferReceiver(self).SetComputeBufferParam(id, kernel, PropertyIdFromManagedString(name), recorded);
}

void CBC_DispatchCompute(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    const int32_t id = ComputeShaderIdOrRaise(shader);
    CheckKernel(kernel);
    CommandBufferReceiver(self).DispatchCompute(id, kernel, uint32_t(x), uint32_t(y), uint32_t(z));
}

// The group counts come from the arguments buffer at the given offset instead of from the call, so
// a missing buffer raises here.
void CBC_DispatchComputeIndirect(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernel, ScriptingObjectPtr arguments, uint32_t offset)
{
    const int32_t id = ComputeShaderIdOrRaise(shader);
    CheckKernel(kernel);
    const uint32_t recorded = RequiredBufferId(arguments);
    CommandBufferReceiver(self).DispatchComputeIndirect(id, kernel, recorded, offset);
}

void CBC_DrawProceduralIndirect(ScriptingObjectPtr self, const Matrix4x4f* matrix, ScriptingObjectPtr material, int32_t pass, int32_t topology,
                                ScriptingObjectPtr arguments, int32_t offset, ScriptingObjectPtr properties)
{
    RaiseNullReferenceIfNull(matrix);
    const uint32_t recorded = RequiredBufferId(arguments);
    CommandBufferReceiver(self).DrawProceduralIndirect(*matrix, GetInstanceIDFromScriptingObject(material), pass, topology, recorded, uint32_t(offset),
                                          GetPropertyBlockSheet(properties));
}

// Mesh and material are recorded by instance ID and get no check here; only a missing arguments
// buffer raises before the command buffer is resolved.
void CBC_DrawMeshInstancedIndirect(ScriptingObjectPtr self, ScriptingObjectPtr mesh, int32_t subMesh, ScriptingObjectPtr material, int32_t pass,
                                   ScriptingObjectPtr arguments, int32_t offset, ScriptingObjectPtr properties)
{
    const uint32_t recorded = RequiredBufferId(arguments);
    CommandBufferReceiver(self).DrawMeshInstancedIndirect(GetInstanceIDFromScriptingObject(mesh), subMesh, GetInstanceIDFromScriptingObject(material), pass,
                                             recorded, uint32_t(offset), GetPropertyBlockSheet(properties));
}

void CBC_SetRandomWriteTarget_Buffer(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr buffer, uint8_t preserveCounter)
{
    RaiseUnlessRandomWriteIndex(index);
    const ComputeBuffer* record = GetManagedComputeBuffer(buffer);
    // The lookup is written out here because a missing buffer raises an argument-null exception
    // naming uav, where RequiredBufferId would raise a null reference.
    if (record == nullptr)
        RaiseArgumentNullException("uav");
    CommandBufferReceiver(self).SetRandomWriteTargetBuffer(index, uint32_t(record->GetBufferID()), preserveCounter != 0);
}

// Either side may be missing: it is recorded as 0 rather than refused when the script makes the
// call.
void CBC_CopyCounterValue(ScriptingObjectPtr self, ScriptingObjectPtr source, ScriptingObjectPtr destination, uint32_t offset)
{
    CommandBufferReceiver(self).CopyCounterValue(OptionalBufferId(source), OptionalBufferId(destination), offset);
}

void CBC_SetGlobalBuffer(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr buffer)
{
    CommandBufferReceiver(self).SetGlobalBuffer(name, OptionalBufferId(buffer));
}

// Joins the class prefix to the method name as adjacent string literals and casts the function to
// an untyped pointer. The cast drops the signature, so the compiler cannot catch a function whose
// parameters differ from the script's declaration.
#define CBC_CALL(name, function) {"TovanEngine.Rendering.CommandBuffer::" name, reinterpret_cast<const void*>(function)}
// Floats and ints share one function, since both are 4 bytes per element. The null pair closes the
// table, so new entries go before it.
const InternalCallEntry kCommandBufferComputeCalls[] = {
    CBC_CALL("SetComputeFloatParam", CBC_SetComputeFloatParam),
    CBC_CALL("SetComputeIntParam", CBC_SetComputeIntParam),
    CBC_CALL("INTERNAL_CALL_SetComputeVectorParam", CBC_SetComputeVectorParam),
    CBC_CALL("Internal_SetComputeFloats", CBC_SetComputeValues),
    CBC_CALL("Internal_SetComputeInts", CBC_SetComputeValues),
    CBC_CALL("Internal_SetComputeTextureParam", CBC_SetComputeTextureParam),
    CBC_CALL("SetComputeBufferParam", CBC_SetComputeBufferParam),
    CBC_CALL("Internal_DispatchCompute", CBC_DispatchCompute),
    CBC_CALL("Internal_DispatchComputeIndirect", CBC_DispatchComputeIndirect),
    CBC_CALL("INTERNAL_CALL_Internal_DrawProceduralIndirect", CBC_DrawProceduralIndirect),
    CBC_CALL("Internal_DrawMeshInstancedIndirect", CBC_DrawMeshInstancedIndirect),
    CBC_CALL("SetRandomWriteTarget_Buffer", CBC_SetRandomWriteTarget_Buffer),
    CBC_CALL("CopyCounterValue", CBC_CopyCounterValue),
    CBC_CALL("SetGlobalBuffer", CBC_SetGlobalBuffer),
    {nullptr, nullptr},
};
#undef CBC_CALL
}

// The table is local to this file, so this call is its way to the runtime;
// RegisterComputeScriptingBlocks makes it together with the other compute blocks.
void RegisterCommandBufferComputeBindings()
{
    RegisterInternalCallBlock(kCommandBufferComputeCalls);
}
