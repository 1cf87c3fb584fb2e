// Script calls of CommandBuffer, a handle class: the wrapper's native-pointer field holds a
// RenderingCommandBuffer with one reference of its own. A wrapper without its buffer raises a
// NullReferenceException "GetRef". Argument checks come first and the buffer last, and every
// raise happens before anything is recorded or allocated, since raising unwinds past native
// frames.
#include <cstring>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/RandomWriteTargetIndex.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferScriptArguments.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// The managed identifier is 40 bytes; the recording needs its first three fields.
const int32_t kScriptTargetIdentifierSize = 40;
// Kind of an identifier that names a texture object by its instance id.
const int32_t kTargetByObject = 20;

// Copies only as many bytes as the native identifier has, leaving the rest of the managed one
// unread. Its fields must therefore keep the order and sizes of the leading managed fields. The
// pointer is followed without a null test.
RenderTargetIdentifier TargetOf(const void* scriptIdentifier)
{
    RenderTargetIdentifier target;
    memcpy(&target, scriptIdentifier, sizeof(target));
    return target;
}

// Gives a texture object the same form as an identifier made by a script, so both can go through
// the same recording calls. A texture with instance id 1234 becomes {20, -1, 1234}.
RenderTargetIdentifier TargetOfTexture(ScriptingObjectPtr texture)
{
    return RenderTargetIdentifier{kTargetByObject, -1, GetInstanceIDFromScriptingObject(texture)};
}

// The pointer is borrowed from the block's wrapper and no reference is taken here. The cast does
// no check, so the argument has to be a property block.
const ShaderPropertySheet* BlockSheet(ScriptingObjectPtr block)
{
    return static_cast<const ShaderPropertySheet*>(GetWrapperNativePtr(block));
}

// ---- Lifetime and state ---------------------------------------------------------------------------

void ReleaseCommandBufferRecord(void* buffer)
{
    static_cast<RenderingCommandBuffer*>(buffer)->Release();
}

// One entry for each reference a script buffer owns.
ScriptHeldRecords& HeldCommandBuffers() { return ScriptHeldRecordsOf<&ReleaseCommandBufferRecord>(); }

// The new buffer's first reference passes to the wrapper through the record, so nothing is
// released here.
void CB_InitBuffer(ScriptingObjectPtr wrapper)
{
    // Tested before the buffer is created; raising afterwards would leave a buffer that no wrapper
    // owns.
    if (wrapper == nullptr)
        RaiseNullException();
    HeldCommandBuffers().AdoptFor(wrapper, RenderingCommandBuffer::Create(kMemRenderer));
}

// The field is cleared before the reference goes, so a second release (Dispose, then the
// finalizer) finds nothing; cameras and lights that hold the buffer keep it alive. From the
// finalizer thread the reference is dropped on the main thread, where buffers are used. A
// reference the runtime's shutdown already dropped is not dropped again.
void CB_ReleaseBuffer(ScriptingObjectPtr self)
{
    // Read before the field is cleared, since the local copy is then the only way left to find the
    // record.
    RenderingCommandBuffer* buffer = static_cast<RenderingCommandBuffer*>(GetWrapperNativePtr(self));
    if (self != nullptr)
        SetScriptingObjectCachedPtr(self, nullptr);
    // The record decides whether a reference is dropped, not the pointer: Release runs here only
    // if Remove found an entry. With one reference from the script and one from a camera, the
    // count goes from 2 to 1 and the buffer lives on.
    if (!IsMainThread())
        (void)HeldCommandBuffers().RemoveAndReleaseOnMainThread(buffer);
    else if (HeldCommandBuffers().Remove(buffer))
        buffer->Release();
}

ScriptingStringPtr CB_get_name(ScriptingObjectPtr self) { return CreateScriptingString(CommandBufferReceiver(self).GetName()); }
void CB_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Resolved before the text object is made. If the receiver raised later, the unwinding would
    // skip that object's destructor.
    RenderingCommandBuffer& buffer = CommandBufferReceiver(self);
    ScriptingStringArgumentText text(name);
    buffer.SetName(text.c_str());
}
int32_t CB_get_sizeInBytes(ScriptingObjectPtr self) { return int32_t(CommandBufferReceiver(self).GetSizeInBytes()); }
void CB_Clear(ScriptingObjectPtr self) { CommandBufferReceiver(self).Clear(); }
void CB_BeginSample(ScriptingObjectPtr, ScriptingStringPtr) {}
void CB_EndSample(ScriptingObjectPtr, ScriptingStringPtr) {}

// ---- Targets --------------------------------------------------------------------------------------

void CB_SetRenderTarget_Single(ScriptingObjectPtr self, const void* target, int32_t mip, int32_t face, int32_t slice)
{
    CommandBufferReceiver(self).SetRenderTarget(TargetOf(target), mip, face, slice);
}

void CB_SetRenderTarget_ColDepth(ScriptingObjectPtr self, const void* color, const void* depth, int32_t mip, int32_t face, int32_t slice)
{
    CommandBufferReceiver(self).SetRenderTargetColorDepth(TargetOf(color), TargetOf(depth), mip, face, slice);
}

// Records up to eight colour targets with one depth target. The count is checked before the
// receiver is resolved, so a bad count on a released buffer logs the error and returns instead of
// raising.
void CB_SetRenderTarget_Multiple(ScriptingObjectPtr self, ScriptingArrayPtr colors, const void* depth)
{
    // A null array counts as length 0, so null and empty arrays are refused by the same branch.
    const int32_t length = colors != nullptr ? GetScriptingArrayLength(colors) : 0;
    // The upper bound is the size of the local array below; raising one without the other would
    // let the copy loop write past its end.
    if (length < 1 || length > 8)
    {
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderTargetIdentifier targets[8];
    // Gives every slot a defined value before the script's targets are copied in. With three
    // colours, slots 0 to 2 are overwritten and slots 3 to 7 keep object id 0.
    for (RenderTargetIdentifier& target : targets)
        target = RenderTargetIdentifier{kTargetByObject, -1, 0};
    // The stride is the managed size of 40 bytes, not the smaller native one: element 2 starts 80
    // bytes into the array data. Stepping by the native size would read from the middle of an
    // element.
    for (int32_t i = 0; i < length; ++i)
        targets[i] = TargetOf(GetScriptingArrayElementPtr(colors, i, kScriptTargetIdentifierSize));
    CommandBufferReceiver(self).SetRenderTargets(targets, length, TargetOf(depth));
}

// The script's float rectangle is converted to a pixel rectangle first, and only the converted one
// is recorded.
void CB_SetViewport(ScriptingObjectPtr self, const Rectf* rect)
{
    CommandBufferReceiver(self).SetViewport(RectToPixelRect(*rect));
}

// The flags arrive as bytes, and any value other than 0 counts as true.
void CB_ClearRenderTarget(ScriptingObjectPtr self, uint8_t clearDepth, uint8_t clearColor, const float* color, float depth)
{
    CommandBufferReceiver(self).ClearRenderTarget(clearDepth != 0, clearColor != 0, color, depth);
}

void CB_GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t depthBits, int32_t filter, int32_t format,
                       int32_t readWrite, int32_t antiAliasing, uint8_t randomWrite, int32_t memoryless)
{
    (void)CommandBufferReceiver(self).GetTemporaryRT(nameID, width, height, depthBits, filter, format, readWrite, antiAliasing, randomWrite != 0,
                                                       memoryless);
}

// The descriptor crosses as the render texture's own eleven values; its usage is taken as given.
void CB_GetTemporaryRTWithDescriptor(ScriptingObjectPtr self, int32_t nameID, const RecordedRenderTextureDesc* desc, int32_t filter)
{
    // The buffer is resolved ahead of the descriptor check here, so a call with a released buffer
    // and a null descriptor raises for the buffer.
    RenderingCommandBuffer& buffer = CommandBufferReceiver(self);
    RaiseNullReferenceIfNull(desc);
    (void)buffer.GetTemporaryRT(nameID, *desc, filter, false);
}

void CB_GetTemporaryRTArray(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t depthBits,
                            int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing, uint8_t randomWrite)
{
    (void)CommandBufferReceiver(self).GetTemporaryRTArray(nameID, width, height, slices, depthBits, filter, format, readWrite, antiAliasing,
                                                            randomWrite != 0);
}

void CB_ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID) { CommandBufferReceiver(self).ReleaseTemporaryRT(nameID); }


void CB_SetRandomWriteTarget_Texture(ScriptingObjectPtr self, int32_t index, const void* target)
{
    // A refused index raises before the receiver is resolved, so nothing has been recorded at that
    // point.
    RaiseUnlessRandomWriteIndex(index);
    CommandBufferReceiver(self).SetRandomWriteTargetTexture(index, TargetOf(target));
}

void CB_ClearRandomWriteTargets(ScriptingObjectPtr self) { CommandBufferReceiver(self).ClearRandomWriteTargets(); }

// The value is an identifier and not a texture object, so a target known only by name or kind can
// be bound as well.
void CB_SetGlobalTexture_Impl(ScriptingObjectPtr self, int32_t nameID, const void* target)
{
    CommandBufferReceiver(self).SetGlobalTexture(nameID, TargetOf(target));
}

void CB_SetShadowSamplingMode_Impl(ScriptingObjectPtr self, const void* target, int32_t mode)
{
    CommandBufferReceiver(self).SetShadowSamplingMode(TargetOf(target), mode);
}

// The material is passed on by instance id, not by pointer, so this call takes no hold on the
// material object.
void CB_Blit_Identifier(ScriptingObjectPtr self, const void* source, const void* dest, ScriptingObjectPtr material, int32_t pass, const float* scale,
                        const float* offset)
{
    CommandBufferReceiver(self).Blit(TargetOf(source), TargetOf(dest), GetInstanceIDFromScriptingObject(material), pass, scale, offset);
}

// Differs from the identifier form only in the source: the texture is wrapped as an identifier by
// instance id, and both forms then end in the same Blit call.
void CB_Blit_Texture(ScriptingObjectPtr self, ScriptingObjectPtr source, const void* dest, ScriptingObjectPtr material, int32_t pass,
                     const float* scale, const float* offset)
{
    CommandBufferReceiver(self).Blit(TargetOfTexture(source), TargetOf(dest), GetInstanceIDFromScriptingObject(material), pass, scale, offset);
}

// The size is given once, with the source, and the destination has only a position. The mode goes
// through unchanged, and none of the indices are checked here.
void CB_CopyTexture_Internal(ScriptingObjectPtr self, const void* src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
                             int32_t srcWidth, int32_t srcHeight, const void* dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY,
                             int32_t mode)
{
    CommandBufferReceiver(self).CopyTexture(TargetOf(src), srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, TargetOf(dst), dstElement, dstMip,
                                            dstX, dstY, mode);
}

// ---- Global values --------------------------------------------------------------------------------

void CB_SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value) { CommandBufferReceiver(self).SetGlobalFloat(nameID, value); }
// Also listed in the table as the colour call, so a colour is recorded as its raw floats with no
// colour space conversion at this point.
void CB_SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, const float* value) { CommandBufferReceiver(self).SetGlobalVector(nameID, value); }
void CB_SetGlobalMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value)
{
    CommandBufferReceiver(self).SetGlobalMatrix(nameID, *value);
}

// Element sizes of the float, vector and matrix arrays.
enum GlobalArrayKind { kGlobalFloats = 4, kGlobalVectors = 16, kGlobalMatrices = 64 };

// Shared end of the array and list calls. The kind serves both as the element stride and as the
// choice of recording call, so its values must stay the byte sizes. The count is in elements, not
// floats: three vectors give count 3, which covers 48 bytes or 12 floats.
void RecordGlobalArray(RenderingCommandBuffer& buffer, GlobalArrayKind kind, int32_t nameID, ScriptingArrayPtr items, int32_t count)
{
    // An empty array has no element 0 to point at, so a count of 0 passes null.
    const void* values = count > 0 ? GetScriptingArrayElementPtr(items, 0, int32_t(kind)) : nullptr;
    switch (kind)
    {
    case kGlobalFloats: buffer.SetGlobalFloatArray(nameID, static_cast<const float*>(values), count); break;
    case kGlobalVectors: buffer.SetGlobalVectorArray(nameID, static_cast<const float*>(values), count); break;
    case kGlobalMatrices: buffer.SetGlobalMatrixArray(nameID, static_cast<const Matrix4x4f*>(values), count); break;
    }
}

// Checks run in a fixed order: null array, empty array, then the buffer. An empty array given to a
// released buffer therefore raises the argument exception, not the one for the buffer.
void SetGlobalArray(ScriptingObjectPtr self, GlobalArrayKind kind, int32_t nameID, ScriptingArrayPtr values)
{
    if (values == nullptr)
        RaiseArgumentNullException("values");
    const int32_t count = GetScriptingArrayLength(values);
    // Only arrays are refused when empty; the list form lets a count of 0 through to the recording
    // with a null pointer.
    if (count == 0)
        RaiseArgumentException("Zero-sized array is not allowed.");
    RecordGlobalArray(CommandBufferReceiver(self), kind, nameID, values, count);
}

// A null list is refused like a null array rather than read through.
void SetGlobalArrayList(ScriptingObjectPtr self, GlobalArrayKind kind, int32_t nameID, ScriptingObjectPtr list)
{
    if (list == nullptr)
        RaiseArgumentNullException("values");
    // Resolved before the list is read, so a released buffer raises whatever the list contains.
    RenderingCommandBuffer& buffer = CommandBufferReceiver(self);
    ScriptingArrayPtr items;
    int32_t count;
    // A list that can't be read ends the call with nothing recorded and no exception raised here.
    // Both locals start without a value, so they may be used only after this call succeeds.
    if (!ReadScriptingList(list, items, count))
        return;
    // The list's own count must be used, not the length of the array behind it: a managed list
    // often has spare capacity, such as 3 items in an array of 4.
    RecordGlobalArray(buffer, kind, nameID, items, count);
}

// The six wrappers below differ only in the kind they pass. It must agree with the managed element
// type, since nothing further down compares the two.
void CB_SetGlobalFloatArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values) { SetGlobalArray(self, kGlobalFloats, nameID, values); }
void CB_SetGlobalVectorArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values) { SetGlobalArray(self, kGlobalVectors, nameID, values); }
void CB_SetGlobalMatrixArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values) { SetGlobalArray(self, kGlobalMatrices, nameID, values); }
void CB_SetGlobalFloatArrayList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values) { SetGlobalArrayList(self, kGlobalFloats, nameID, values); }
void CB_SetGlobalVectorArrayList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values) { SetGlobalArrayList(self, kGlobalVectors, nameID, values); }
void CB_SetGlobalMatrixArrayList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values) { SetGlobalArrayList(self, kGlobalMatrices, nameID, values); }

// Null stands for the matrix this call doesn't supply. The recording takes the projection first
// and the view second.
void CB_SetViewMatrix(ScriptingObjectPtr self, const Matrix4x4f* view) { CommandBufferReceiver(self).SetViewProjectionMatrices(nullptr, view); }
void CB_SetProjectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* proj) { CommandBufferReceiver(self).SetViewProjectionMatrices(proj, nullptr); }
// The script gives the view first while the recording wants the projection first, hence the swap
// below. Both have the same pointer type, so the compiler would accept them in the wrong order.
void CB_SetViewProjectionMatrices(ScriptingObjectPtr self, const Matrix4x4f* view, const Matrix4x4f* proj)
{
    CommandBufferReceiver(self).SetViewProjectionMatrices(proj, view);
}
void CB_SetGlobalDepthBias(ScriptingObjectPtr self, float bias, float slopeBias) { CommandBufferReceiver(self).SetGlobalDepthBias(bias, slopeBias); }

// Enabling and disabling share this path and differ only in the flag.
void SetKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword, bool enable)
{
    // Must come before the text object is made, because a raise would skip its destructor.
    RenderingCommandBuffer& buffer = CommandBufferReceiver(self);
    ScriptingStringArgumentText text(keyword);
    buffer.SetShaderKeyword(text.c_str(), enable);
}
void CB_EnableShaderKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword) { SetKeyword(self, keyword, true); }
void CB_DisableShaderKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword) { SetKeyword(self, keyword, false); }

// ---- Draws ----------------------------------------------------------------------------------------

void CB_DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material, int32_t subMesh, int32_t pass)
{
    const InstanceID rendererID = GetInstanceIDFromScriptingObject(renderer);
    // Catches only a null reference. A renderer whose wrapper still exists after its native object
    // is gone passes this test and is recorded by its id.
    if (renderer == nullptr)
        RaiseNullReferenceException("renderer is null");
    CommandBufferReceiver(self).DrawRenderer(rendererID, GetInstanceIDFromScriptingObject(material), subMesh, pass);
}

void CB_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const Matrix4x4f* matrix, ScriptingObjectPtr material, int32_t subMesh,
                 int32_t pass, ScriptingObjectPtr properties)
{
    // The mesh is tested first, so a null mesh raises its own message ahead of a released buffer.
    if (mesh == nullptr)
        RaiseNullReferenceException("mesh is null");
    // Mesh and material travel as instance ids, the matrix by reference, and the property block as
    // a pointer to its native sheet.
    CommandBufferReceiver(self).DrawMesh(GetInstanceIDFromScriptingObject(mesh), *matrix, GetInstanceIDFromScriptingObject(material), subMesh, pass,
                                         BlockSheet(properties));
}

// The count is checked against the matrices the script passed: reading past them would copy
// managed memory into the stream and onto the device.
void CB_DrawMeshInstanced(ScriptingObjectPtr self, ScriptingObjectPtr mesh, int32_t subMesh, ScriptingObjectPtr material, int32_t pass,
                          ScriptingArrayPtr matrices, int32_t count, ScriptingObjectPtr properties)
{
    // A null array counts as holding 0 matrices: a count of 0 is then accepted, while a count of 1
    // raises.
    const int32_t length = matrices != nullptr ? GetScriptingArrayLength(matrices) : 0;
    // The count may be smaller than the array but not larger: with 3 matrices, counts 0 to 3 pass
    // and 5 raises. Negative counts are caught here too, which the cap below would let through.
    if (count < 0 || count > length)
        RaiseArgumentException("The instance count %d lies outside the %d matrices given", count, length);
    // A count above the limit is cut down without an error from this function, so only the leading
    // instances are drawn. The limit applies after the range check, so an oversized count still
    // needs an array that covers it.
    const int32_t recorded = count < kMaxDrawMeshInstanceCount ? count : kMaxDrawMeshInstanceCount;
    // Depends on the array length and not on the count, so a count of 0 with a filled array still
    // passes a valid pointer. The full length goes along beside the capped count.
    const Matrix4x4f* data = length > 0 ? static_cast<const Matrix4x4f*>(GetScriptingArrayElementPtr(matrices, 0, int32_t(sizeof(Matrix4x4f)))) : nullptr;
    (void)CommandBufferReceiver(self).DrawMeshInstanced(GetInstanceIDFromScriptingObject(mesh), subMesh, GetInstanceIDFromScriptingObject(material),
                                                        pass, data, length, recorded, BlockSheet(properties));
}

// No mesh is involved, so the vertex and instance counts come straight from the script and are
// passed on without a range check here.
void CB_DrawProcedural(ScriptingObjectPtr self, const Matrix4x4f* matrix, ScriptingObjectPtr material, int32_t pass, int32_t topology,
                       int32_t vertexCount, int32_t instanceCount, ScriptingObjectPtr properties)
{
    CommandBufferReceiver(self).DrawProcedural(*matrix, GetInstanceIDFromScriptingObject(material), pass, topology, vertexCount, instanceCount,
                                               BlockSheet(properties));
}

// ---- Plug-in events -------------------------------------------------------------------------------

void CB_IssuePluginEvent(ScriptingObjectPtr self, void* callback, int32_t eventID) { (void)CommandBufferReceiver(self).IssuePluginEvent(callback, eventID); }
// The data pointer is passed on as a bare address; nothing it points to is read or copied in this
// function.
void CB_IssuePluginEventAndData(ScriptingObjectPtr self, void* callback, int32_t eventID, void* data)
{
    (void)CommandBufferReceiver(self).IssuePluginEventAndData(callback, eventID, data);
}
// Both ends are identifiers copied out of the managed structs, so the recording call gets native
// values and no pointers into script memory.
void CB_IssuePluginCustomBlit(ScriptingObjectPtr self, void* callback, uint32_t command, const void* source, const void* dest, uint32_t commandParam,
                              uint32_t commandFlags)
{
    (void)CommandBufferReceiver(self).IssuePluginCustomBlit(callback, command, TargetOf(source), TargetOf(dest), commandParam, commandFlags);
}
// The id is carried as an unsigned number with its bits unchanged: id -2 travels as 4294967294,
// and converting it back to a signed 32-bit value gives -2 again.
void CB_IssuePluginCustomTextureUpdate(ScriptingObjectPtr self, void* callback, ScriptingObjectPtr texture, uint32_t userData)
{
    (void)CommandBufferReceiver(self).IssuePluginCustomTextureUpdate(callback, uint32_t(GetInstanceIDFromScriptingObject(texture)), userData);
}

// A released buffer raises "GetRef" and executes nothing.
void Graphics_ExecuteCommandBuffer(ScriptingObjectPtr buffer) { ExecuteCommandBufferNow(CommandBufferReceiver(buffer)); }

// Adjacent string literals join at compile time, so CB_CALL("Clear", CB_Clear) yields the name
// "TovanEngine.Rendering.CommandBuffer::Clear". The name argument must be a literal for this to
// work.
#define CB_CALL(name, function) {"TovanEngine.Rendering.CommandBuffer::" name, reinterpret_cast<const void*>(function)}
// Names on the left must match the managed declarations, and the casts hide any mismatch in
// parameters from the compiler. Similar names can lead to different functions: GetTemporaryRT
// takes separate values, while INTERNAL_CALL_GetTemporaryRT takes the descriptor.
const InternalCallEntry kCommandBufferCalls[] = {
    CB_CALL("InitBuffer", CB_InitBuffer),
    CB_CALL("ReleaseBuffer", CB_ReleaseBuffer),
    CB_CALL("get_name", CB_get_name),
    CB_CALL("set_name", CB_set_name),
    CB_CALL("get_sizeInBytes", CB_get_sizeInBytes),
    CB_CALL("Clear", CB_Clear),
    CB_CALL("BeginSample", CB_BeginSample),
    CB_CALL("EndSample", CB_EndSample),
    CB_CALL("SetRenderTarget_Single", CB_SetRenderTarget_Single),
    CB_CALL("SetRenderTarget_ColDepth", CB_SetRenderTarget_ColDepth),
    CB_CALL("SetRenderTarget_Multiple", CB_SetRenderTarget_Multiple),
    CB_CALL("INTERNAL_CALL_SetViewport", CB_SetViewport),
    CB_CALL("INTERNAL_CALL_ClearRenderTarget", CB_ClearRenderTarget),
    CB_CALL("GetTemporaryRT", CB_GetTemporaryRT),
    CB_CALL("GetTemporaryRTArray", CB_GetTemporaryRTArray),
    CB_CALL("INTERNAL_CALL_GetTemporaryRT", CB_GetTemporaryRTWithDescriptor),
    CB_CALL("ReleaseTemporaryRT", CB_ReleaseTemporaryRT),
    CB_CALL("SetRandomWriteTarget_Texture", CB_SetRandomWriteTarget_Texture),
    CB_CALL("ClearRandomWriteTargets", CB_ClearRandomWriteTargets),
    CB_CALL("SetGlobalTexture_Impl", CB_SetGlobalTexture_Impl),
    CB_CALL("SetShadowSamplingMode_Impl", CB_SetShadowSamplingMode_Impl),
    CB_CALL("INTERNAL_CALL_Blit_Identifier", CB_Blit_Identifier),
    CB_CALL("INTERNAL_CALL_Blit_Texture", CB_Blit_Texture),
    CB_CALL("CopyTexture_Internal", CB_CopyTexture_Internal),
    CB_CALL("SetGlobalFloat", CB_SetGlobalFloat),
    CB_CALL("INTERNAL_CALL_SetGlobalVector", CB_SetGlobalVector),
    CB_CALL("INTERNAL_CALL_SetGlobalColor", CB_SetGlobalVector),
    CB_CALL("INTERNAL_CALL_SetGlobalMatrix", CB_SetGlobalMatrix),
    CB_CALL("SetGlobalFloatArray", CB_SetGlobalFloatArray),
    CB_CALL("SetGlobalVectorArray", CB_SetGlobalVectorArray),
    CB_CALL("SetGlobalMatrixArray", CB_SetGlobalMatrixArray),
    CB_CALL("SetGlobalFloatArrayListImpl", CB_SetGlobalFloatArrayList),
    CB_CALL("SetGlobalVectorArrayListImpl", CB_SetGlobalVectorArrayList),
    CB_CALL("SetGlobalMatrixArrayListImpl", CB_SetGlobalMatrixArrayList),
    CB_CALL("INTERNAL_CALL_SetViewMatrix", CB_SetViewMatrix),
    CB_CALL("INTERNAL_CALL_SetProjectionMatrix", CB_SetProjectionMatrix),
    CB_CALL("INTERNAL_CALL_SetViewProjectionMatrices", CB_SetViewProjectionMatrices),
    CB_CALL("SetGlobalDepthBias", CB_SetGlobalDepthBias),
    CB_CALL("EnableShaderKeyword", CB_EnableShaderKeyword),
    CB_CALL("DisableShaderKeyword", CB_DisableShaderKeyword),
    CB_CALL("Internal_DrawRenderer", CB_DrawRenderer),
    CB_CALL("INTERNAL_CALL_Internal_DrawMesh", CB_DrawMesh),
    CB_CALL("Internal_DrawMeshInstanced", CB_DrawMeshInstanced),
    CB_CALL("INTERNAL_CALL_Internal_DrawProcedural", CB_DrawProcedural),
    CB_CALL("IssuePluginEventInternal", CB_IssuePluginEvent),
    CB_CALL("IssuePluginEventAndDataInternal", CB_IssuePluginEventAndData),
    CB_CALL("IssuePluginCustomBlitInternal", CB_IssuePluginCustomBlit),
    CB_CALL("IssuePluginCustomTextureUpdateInternal", CB_IssuePluginCustomTextureUpdate),
    {nullptr, nullptr},
};
// A table of its own, written without the macro, because this call belongs to the Graphics class
// and the macro's prefix names CommandBuffer.
const InternalCallEntry kGraphicsCommandBufferCalls[] = {
    {"TovanEngine.Graphics::ExecuteCommandBuffer", reinterpret_cast<const void*>(Graphics_ExecuteCommandBuffer)},
    {nullptr, nullptr},
};
#undef CB_CALL
}

// Turns native buffers into an array of new script objects. Each entry must arrive with one
// reference for its wrapper, as CameraGetCommandBuffers and LightGetCommandBuffers supply; the
// wrappers take these over, so the caller must not release them afterwards.
ScriptingArrayPtr CreateScriptCommandBufferArray(const dynamic_array<RenderingCommandBuffer*>& buffers)
{
    ScriptingClassPtr bufferClass = GetCoreScriptingClasses().Class(kCoreCommandBuffer);
    // The elements are object references, hence the pointer size. An empty input gives an array of
    // length 0, not null.
    ScriptingArrayPtr array = CreateScriptingArray(bufferClass, int32_t(sizeof(void*)), int32_t(buffers.size()));
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        // Every entry gets a fresh wrapper, so a buffer listed twice appears as two script
        // objects, each owning one reference. Scripts can't rely on getting back the object they
        // first added.
        ScriptingObjectPtr wrapper = CreateScriptingObject(bufferClass);
        // Uses the same records as InitBuffer, so wrappers made here are released through
        // CB_ReleaseBuffer like any other.
        HeldCommandBuffers().AdoptFor(wrapper, buffers[i]);
        SetScriptingArrayObjectElement(array, int32_t(i), wrapper);
    }
    return array;
}

void RegisterCommandBufferBindings()
{
    // Arranged before the calls are registered, so the shutdown release is in place before a
    // script can create its first buffer. It covers wrappers that are neither disposed nor
    // finalized by then.
    ReleaseScriptHeldRecordsAtShutdown(HeldCommandBuffers());
    RegisterInternalCallBlock(kCommandBufferCalls);
    RegisterInternalCallBlock(kGraphicsCommandBufferCalls);
}
