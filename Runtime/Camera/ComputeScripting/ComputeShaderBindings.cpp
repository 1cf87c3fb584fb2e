// Script calls of ComputeShader. The shader is an engine object (a missing one raises a
// NullReferenceException with an empty message); buffers arrive as managed compute buffers and
// are resolved through their handle ("GetRef" when missing). The shader logs its own errors; the
// calls that promise a result raise an engine exception when there is none.
#include "Runtime/Camera/ComputeScripting/ComputeScriptingWiring.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingPropertyNames.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// ResolveReceiver reports a missing shader through the pending exception, so RaisePending has to
// run before the pointer is used. Callers get a reference and need no null check of their own.
ComputeShader& ShaderOrRaise(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    void* shader = ResolveReceiver(self, pending);
    RaisePending(pending);
    return *static_cast<ComputeShader*>(shader);
}

// Turns every case in which GetManagedComputeBuffer finds nothing into one exception, so SetBuffer
// and DispatchIndirect can use the result directly.
ComputeBuffer& BufferArgumentOrRaise(ScriptingObjectPtr buffer)
{
    ComputeBuffer* record = GetManagedComputeBuffer(buffer);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return *record;
}

int32_t CS_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ComputeShader& shader = ShaderOrRaise(self);
    // Kernels are looked up by property id, so the managed string is converted first. A negative
    // index stands for an unknown kernel and never reaches the script.
    const int32_t kernel = shader.FindKernel(FastPropertyName(PropertyIdFromManagedString(name)));
    if (kernel < 0)
        RaiseTovanException("FindKernel failed");
    return kernel;
}

uint8_t CS_HasKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The same lookup as FindKernel, but an unknown kernel is an ordinary answer here and raises
    // nothing.
    return ShaderOrRaise(self).HasKernel(FastPropertyName(PropertyIdFromManagedString(name))) ? 1 : 0;
}

void CS_GetKernelThreadGroupSizes(ScriptingObjectPtr self, int32_t kernel, uint32_t* x, uint32_t* y, uint32_t* z)
{
    ComputeShader& shader = ShaderOrRaise(self);
    // The three outputs are pointers from the caller and are checked before the first write. A
    // missing shader is reported ahead of them.
    RaiseNullReferenceIfNull(x);
    RaiseNullReferenceIfNull(y);
    RaiseNullReferenceIfNull(z);
    *x = *y = *z = 0;
    // The query writes straight into the caller's variables, so they are zeroed again on failure:
    // whatever it left there, the script sees 0, 0, 0 beside the exception.
    if (!shader.GetKernelThreadGroupSizes(kernel, *x, *y, *z))
    {
        *x = *y = *z = 0;
        RaiseTovanException("Invalid kernel index passed.");
    }
}

void CS_SetFloat(ScriptingObjectPtr self, int32_t name, float value)
{
    // The shader receives raw bytes and their size. SetInt takes the same path with its own four
    // bytes, and no type goes along to tell the two apart.
    ShaderOrRaise(self).SetValueParam(FastPropertyName(name), sizeof(value), &value);
}

void CS_SetInt(ScriptingObjectPtr self, int32_t name, int32_t value)
{
    ShaderOrRaise(self).SetValueParam(FastPropertyName(name), sizeof(value), &value);
}

void CS_SetVector(ScriptingObjectPtr self, int32_t name, const Vector4f* value)
{
    ComputeShader& shader = ShaderOrRaise(self);
    // The vector comes by address, unlike the float and int values, so it needs a null check
    // before the shader reads it.
    RaiseNullReferenceIfNull(value);
    shader.SetValueParam(FastPropertyName(name), sizeof(Vector4f), value);
}

// Floats and ints alike: 4 bytes per element from element 0.
void CS_SetValues(ScriptingObjectPtr self, int32_t name, ScriptingArrayPtr values)
{
    ComputeShader& shader = ShaderOrRaise(self);
    if (values == nullptr)
        RaiseArgumentNullException("values");
    const int32_t length = GetScriptingArrayLength(values);
    // The limit keeps the byte size within int32: 0x1FFFFFFF is 536870911 elements, or 2147483644
    // bytes, while one more would make 2147483648 and overflow.
    if (length > 0x1FFFFFFF)
        RaiseArgumentException("Too many values (%d)", length);
    // An empty array has no element 0 to point at, so it is passed as size 0 with a null pointer.
    shader.SetValueParam(FastPropertyName(name), length * 4, length > 0 ? GetScriptingArrayElementPtr(values, 0, 4) : nullptr);
}

void CS_SetBuffer(ScriptingObjectPtr self, int32_t kernel, int32_t name, ScriptingObjectPtr buffer)
{
    // The buffer is checked before the receiver.
    ComputeBuffer& record = BufferArgumentOrRaise(buffer);
    // The shader is given the device id, not the ComputeBuffer itself; DispatchIndirect passes the
    // object instead.
    ShaderOrRaise(self).SetBufferParam(kernel, FastPropertyName(name), record.GetBufferID());
}

void CS_SetTexture(ScriptingObjectPtr self, int32_t kernel, int32_t name, ScriptingObjectPtr texture)
{
    ComputeShader& shader = ShaderOrRaise(self);
    PendingScriptingException pending;
    // The texture is resolved in the same way as a receiver, so a missing one raises before its id
    // and dimension are read.
    Texture* native = static_cast<Texture*>(ResolveReceiver(texture, pending));
    RaisePending(pending);
    if (!shader.SetTextureParam(kernel, FastPropertyName(name), native->GetTextureID(), native->GetDimension()))
        RaiseTovanException("SetTexture failed");
}

// The global texture's id from the global shader properties, bound as a 2D texture.
void CS_SetTextureFromGlobal(ScriptingObjectPtr self, int32_t kernel, int32_t name, int32_t globalName)
{
    const ShaderPassContext* context = GetDefaultPassContextPtr();
    const ShaderPropertySheet* globals = context != nullptr ? context->properties : nullptr;
    // No context, no property sheet and no texture of that name all end as -1, so the one check
    // below covers them. This happens before the shader is resolved.
    const int32_t index = globals != nullptr ? globals->Find(FastPropertyName(globalName), kShaderPropTexture) : -1;
    if (index < 0)
        RaiseTovanException("SetTexture failed");
    // The index names a descriptor, not the texture: the descriptor yields an offset, and the
    // entry at that offset holds the texture id.
    const TexturePropertyEntry* entry = globals->GetTextureEntryAt(int32_t(ShaderPropertySheet::GetOffset(globals->GetDescriptor(index))));
    if (!ShaderOrRaise(self).SetTextureParam(kernel, FastPropertyName(name), entry->textureId, kTexDim2D))
        RaiseTovanException("SetTexture failed");
}

void CS_Dispatch(ScriptingObjectPtr self, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    // The counts are thread groups, not threads: 1, 1, 1 on a kernel with 64 threads a group runs
    // 64 threads.
    ShaderOrRaise(self).DispatchComputeShader(kernel, x, y, z);
}

void CS_DispatchIndirect(ScriptingObjectPtr self, int32_t kernel, ScriptingObjectPtr arguments, uint32_t offset)
{
    // As in SetBuffer, the buffer is checked first, so its exception wins when both objects are
    // missing.
    ComputeBuffer& record = BufferArgumentOrRaise(arguments);
    ShaderOrRaise(self).DispatchComputeShaderIndirect(kernel, &record, offset);
}

// The cast drops the function's type, so the compiler can't compare a signature with the managed
// declaration; a change to either side has to be made in both.
#define CS_CALL(name, function) {"TovanEngine.ComputeShader::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kComputeShaderCalls[] = {
    CS_CALL("FindKernel", CS_FindKernel),
    CS_CALL("HasKernel", CS_HasKernel),
    CS_CALL("GetKernelThreadGroupSizes", CS_GetKernelThreadGroupSizes),
    CS_CALL("SetFloat", CS_SetFloat),
    CS_CALL("SetInt", CS_SetInt),
    CS_CALL("INTERNAL_CALL_SetVector", CS_SetVector),
    CS_CALL("Internal_SetFloats", CS_SetValues),
    CS_CALL("Internal_SetInts", CS_SetValues),
    CS_CALL("SetBuffer", CS_SetBuffer),
    CS_CALL("SetTexture", CS_SetTexture),
    CS_CALL("SetTextureFromGlobal", CS_SetTextureFromGlobal),
    CS_CALL("Dispatch", CS_Dispatch),
    CS_CALL("Internal_DispatchIndirect", CS_DispatchIndirect),
    {nullptr, nullptr},
};
#undef CS_CALL
}

void RegisterComputeShaderBindings()
{
    // Only the table is passed, without a count, so the null entry at its end must stay last.
    RegisterInternalCallBlock(kComputeShaderCalls);
}
