// Script calls of MaterialPropertyBlock, a handle class: the wrapper's native-pointer field holds
// the block's own property sheet. A wrapper without its sheet raises a NullReferenceException
// "GetRef" before anything changes; every check runs before anything is allocated, since raising
// unwinds past native frames.
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/ThreadId.h"

// Gives scripts access to native shader property sheets, each reached through the pointer its
// script wrapper holds. InitBlock allocates a sheet and lets the shared set of held sheets adopt
// it for the wrapper; the setters and getters then look the sheet up again on each call, and
// DestroyBlock detaches it and gives up the reference. That same set is handed to the runtime at
// registration, so sheets still held at shutdown are released there. The lookup here does not test
// its result, so code that calls it directly has to handle null itself, while the block's own
// accessors go through a variant that raises.
ShaderPropertySheet* GetPropertyBlockSheet(ScriptingObjectPtr block)
{
    return static_cast<ShaderPropertySheet*>(GetWrapperNativePtr(block));
}

namespace
{
// The failure is first recorded in a pending exception and raised by the next call, so the
// dereference is reached only with a resolved sheet. Callers can therefore use the reference
// without a null test.
ShaderPropertySheet& BlockSheet(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    void* sheet = ResolveHandleReceiver(self, pending);
    RaisePending(pending);
    return *static_cast<ShaderPropertySheet*>(sheet);
}

// Takes an untyped pointer because it serves as the release callback of the held set. It drops one
// reference rather than deleting, so a sheet referenced elsewhere outlives its wrapper.
void ReleaseBlockSheet(void* sheet)
{
    static_cast<ShaderPropertySheet*>(sheet)->Release();
}

// The set is selected by the release function given as template argument. InitBlock, DestroyBlock
// and the shutdown hook must all go through this accessor, or a sheet would be added to one set
// and looked for in another.
ScriptHeldRecords& HeldBlockSheets() { return ScriptHeldRecordsOf<&ReleaseBlockSheet>(); }

void MPB_InitBlock(ScriptingObjectPtr self)
{
    // Tested before the allocation below, because a raise after it would leave the new sheet
    // without an owner.
    if (self == nullptr)
        RaiseNullException();
    HeldBlockSheets().AdoptFor(self, TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader));
}

// Called by Dispose and by the finalizer, in either order or both. The field is cleared before the
// reference is dropped, so the second call finds nothing and a later call raises "GetRef" instead
// of reaching freed memory. From the finalizer thread the sheet goes on the main thread. A sheet
// the runtime's shutdown already released is left alone.
void MPB_DestroyBlock(ScriptingObjectPtr self)
{
    // Uses the lookup that does not raise: a block that was already disposed is an ordinary case
    // here and ends at the null test.
    ShaderPropertySheet* sheet = GetPropertyBlockSheet(self);
    if (sheet == nullptr)
        return;
    SetScriptingObjectCachedPtr(self, nullptr);
    if (!IsMainThread())
        (void)HeldBlockSheets().RemoveAndReleaseOnMainThread(sheet);
    else if (HeldBlockSheets().Remove(sheet))
        sheet->Release();
}

uint8_t MPB_get_isEmpty(ScriptingObjectPtr self) { return BlockSheet(self).GetPropertyCount() == 0 ? 1 : 0; }
// An emptied block keeps its sheet, so it can be filled again without another InitBlock.
void MPB_Clear(ScriptingObjectPtr self) { BlockSheet(self).Clear(true); }

// Scripts pass the property as an integer id, which is wrapped directly into a FastPropertyName;
// no string is looked up on this path.
void MPB_SetFloatImpl(ScriptingObjectPtr self, int32_t name, float value)
{
    BlockSheet(self).SetFloat(FastPropertyName(name), value, kShaderPropFlagNone);
}

// The vector arrives by pointer and is tested after the receiver, so a block without its sheet
// reports "GetRef" even when the value is null too.
void MPB_SetVectorImpl(ScriptingObjectPtr self, int32_t name, const Vector4f* value)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    RaiseNullReferenceIfNull(value);
    sheet.SetVector(FastPropertyName(name), value, kShaderPropFlagNone);
}

// Stored as a vector like the call above, but with the gamma flag, which is the only thing that
// marks the value as a colour.
void MPB_SetColorImpl(ScriptingObjectPtr self, int32_t name, const Vector4f* value)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    RaiseNullReferenceIfNull(value);
    sheet.SetVector(FastPropertyName(name), value, kShaderPropFlagGamma);
}

void MPB_SetMatrixImpl(ScriptingObjectPtr self, int32_t name, const Matrix4x4f* value)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    RaiseNullReferenceIfNull(value);
    sheet.SetMatrix(FastPropertyName(name), value, kShaderPropFlagNone);
}

void MPB_SetTextureImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr texture)
{
    ShaderPropertySheet& sheet = BlockSheet(self);
    Object* object = GetEngineObjectFromScriptingObject(texture);
    // Null, or an object that is not a texture, becomes a null texture. The sheet is still called
    // with it, so such an assignment is passed on instead of being skipped.
    const Texture* native = object != nullptr && object->Is<Texture>() ? static_cast<const Texture*>(object) : nullptr;
    sheet.SetTextureByName(FastPropertyName(name), native);
}

// Find answers a negative index when there is no match, and the script then reads 0 instead of
// getting an exception.
float MPB_GetFloatImpl(ScriptingObjectPtr self, int32_t name)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    const int32_t index = sheet.Find(FastPropertyName(name), kShaderPropFloat);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

void MPB_GetVectorImpl(ScriptingObjectPtr self, int32_t name, Vector4f* out)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    RaiseNullReferenceIfNull(out);
    const int32_t index = sheet.Find(FastPropertyName(name), kShaderPropVector);
    *out = index >= 0 ? sheet.GetVectorAt(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

// A missing matrix reads as identity, unlike the float and vector getters, which fall back to
// zeros.
void MPB_GetMatrixImpl(ScriptingObjectPtr self, int32_t name, Matrix4x4f* out)
{
    const ShaderPropertySheet& sheet = BlockSheet(self);
    RaiseNullReferenceIfNull(out);
    const int32_t index = sheet.Find(FastPropertyName(name), kShaderPropMatrix);
    if (index < 0)
    {
        out->SetIdentity();
        return;
    }
    // The descriptor holds the place of the matrix as a byte offset into the sheet's value data,
    // so the matrix is copied out from there as raw bytes.
    const uint32_t offset = ShaderPropertySheet::GetOffset(sheet.GetDescriptor(index));
    memcpy(out, sheet.GetValueData() + offset, sizeof(Matrix4x4f));
}

#define MPB_CALL(name, function) {"TovanEngine.MaterialPropertyBlock::" name, reinterpret_cast<const void*>(function)}
// The cast to an untyped pointer removes all signature checking, so each function must match its
// script declaration by hand. Names with INTERNAL_CALL_ belong to functions that take a vector or
// matrix by pointer. The null pair ends the table and must stay last.
const InternalCallEntry kMaterialPropertyBlockCalls[] = {
    MPB_CALL("InitBlock", MPB_InitBlock),
    MPB_CALL("ExtractArrayFromList", ExtractArrayFromScriptingList),
    MPB_CALL("DestroyBlock", MPB_DestroyBlock),
    MPB_CALL("get_isEmpty", MPB_get_isEmpty),
    MPB_CALL("Clear", MPB_Clear),
    MPB_CALL("SetFloatImpl", MPB_SetFloatImpl),
    MPB_CALL("INTERNAL_CALL_SetVectorImpl", MPB_SetVectorImpl),
    MPB_CALL("INTERNAL_CALL_SetColorImpl", MPB_SetColorImpl),
    MPB_CALL("INTERNAL_CALL_SetMatrixImpl", MPB_SetMatrixImpl),
    MPB_CALL("SetTextureImpl", MPB_SetTextureImpl),
    MPB_CALL("GetFloatImpl", MPB_GetFloatImpl),
    MPB_CALL("INTERNAL_CALL_GetVectorImpl", MPB_GetVectorImpl),
    MPB_CALL("INTERNAL_CALL_GetMatrixImpl", MPB_GetMatrixImpl),
    {nullptr, nullptr},
};
#undef MPB_CALL
}

void RegisterMaterialPropertyBlockBindings()
{
    RegisterInternalCallBlock(kMaterialPropertyBlockCalls);
    // Passing the held set here covers blocks whose wrappers were never disposed or finalized
    // before the runtime goes down.
    ReleaseScriptHeldRecordsAtShutdown(HeldBlockSheets());
}
