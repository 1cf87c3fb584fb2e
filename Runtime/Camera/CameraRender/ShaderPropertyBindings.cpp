// Script calls that read and write shader values: Shader's globals (the global sheet of the
// default pass context, and the main thread device's built-in vector and matrix tables) and the
// property arrays of MaterialPropertyBlock (the block's own sheet) and of Material (written
// through the material, read from its built sheet).
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CameraRender/ShaderGlobalValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
// Looked up afresh on each call, so no reference is kept between script calls. The default pass
// context must already point at a sheet when a script gets here.
ShaderPropertySheet& GlobalSheet() { return *GetDefaultPassContext().properties; }
// Pairs the sheet with the device's tables for one call. It holds two references and no data, so a
// write through the temporary lands in the real stores.
ShaderGlobals Globals() { return ShaderGlobals{GlobalSheet(), GetGfxDevice().GetBuiltinParamValues()}; }

// Floats go straight to the sheet: ShaderGlobals has built-in tables for vectors and matrices
// only.
void Shader_SetGlobalFloatImpl(int32_t name, float value) { GlobalSheet().SetFloat(FastPropertyName(name), value, kShaderPropFlagNone); }
// Integers are stored as floats, so beyond 2^24 not each one survives: 16777217 reads back as
// 16777216.
void Shader_SetGlobalIntImpl(int32_t name, int32_t value) { GlobalSheet().SetFloat(FastPropertyName(name), float(value), kShaderPropFlagNone); }
float Shader_GetGlobalFloatImpl(int32_t name) { return GetSheetFloat(GlobalSheet(), name); }
// Truncation toward zero of a value that may be out of int range or NaN would be undefined.
int32_t Shader_GetGlobalIntImpl(int32_t name)
{
    const float value = GetSheetFloat(GlobalSheet(), name);
    // The test is written as a negated "in range" because comparisons with NaN are false, which
    // sends NaN to the 0 answer too. So 2.9 gives 2, -2.9 gives -2, and 3e9 gives 0.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    return int32_t(value);
}

// Registered for colours as well as vectors: a colour's four floats are stored as they arrive. The
// value comes by pointer, so null has to be ruled out before it is read.
void Shader_SetGlobalVectorImpl(int32_t name, const Vector4f* value)
{
    RaiseNullReferenceIfNull(value);
    Globals().SetVector(name, *value);
}

void Shader_SetGlobalMatrixImpl(int32_t name, const Matrix4x4f* value)
{
    RaiseNullReferenceIfNull(value);
    Globals().SetMatrix(name, *value);
}

// Also serves the colour getter. The result is written through the script's pointer, and an absent
// name still writes a value, the zero vector.
void Shader_GetGlobalVectorImpl(int32_t name, Vector4f* out)
{
    RaiseNullReferenceIfNull(out);
    *out = Globals().GetVector(name);
}

void Shader_GetGlobalMatrixImpl(int32_t name, Matrix4x4f* out)
{
    RaiseNullReferenceIfNull(out);
    *out = Globals().GetMatrix(name);
}

void Shader_SetGlobalTextureImpl(int32_t name, ScriptingObjectPtr texture)
{
    Object* object = texture != nullptr ? GetEngineObjectFromScriptingObject(texture) : nullptr;
    // A null reference, a managed object with no engine object and an object that is not a texture
    // all become a null texture. The sheet is still called with it, so such a set is passed on and
    // not skipped.
    const Texture* native = object != nullptr && object->Is<Texture>() ? static_cast<const Texture*>(object) : nullptr;
    GlobalSheet().SetTextureByName(FastPropertyName(name), native);
}

// The texture a sheet holds under the name, by its graphics id; none, 0 or an id no texture has
// any more gives null.
ScriptingObjectPtr TextureOfSheet(const ShaderPropertySheet& sheet, int32_t name)
{
    const int32_t property = sheet.Find(FastPropertyName(name), kShaderPropTexture);
    if (property < 0)
        return nullptr;
    // The sheet keeps a texture as an integer id inside its value bytes, not as a pointer. The id
    // is looked up at each read, which is how a texture that has since gone away is noticed.
    const int32_t textureId = *reinterpret_cast<const int32_t*>(sheet.GetValueData() + ShaderPropertySheet::GetOffset(sheet.GetDescriptor(property)));
    Texture* texture = textureId != 0 ? Texture::FindTextureByID(textureId) : nullptr;
    return texture != nullptr ? GetScriptingWrapper(texture) : nullptr;
}

ScriptingObjectPtr Shader_GetGlobalTextureImpl(int32_t name) { return TextureOfSheet(GlobalSheet(), name); }

// The script's count is checked against its array: a larger one would read past managed memory.
const void* CheckedArrayValues(ScriptingArrayPtr values, int32_t count, int32_t elementSize)
{
    RaiseNullReferenceIfNull(values);
    const int32_t length = GetScriptingArrayLength(values);
    // A count below the length is allowed and means the first elements: with an array of 8, a
    // count of 3 uses elements 0 to 2, while 9 or -1 raises.
    if (count < 0 || count > length)
        RaiseArgumentException("count (%d) must be between 0 and the array's length (%d)", count, length);
    // A count of 0 gives null without asking for element 0, which an empty array does not have.
    // Callers must test the count before they use the pointer.
    return count > 0 ? GetScriptingArrayElementPtr(values, 0, elementSize) : nullptr;
}

// One plain function is made for each kind, because a table entry needs an address and the script
// passes no kind. The check runs before the count test, so a null array raises even with a count
// of 0; a valid array with a count of 0 leaves the sheet as it was.
template<ShaderPropertyKind kind>
void Shader_SetGlobalArrayImpl(int32_t name, ScriptingArrayPtr values, int32_t count)
{
    const void* data = CheckedArrayValues(values, count, SheetArrayElementSize(kind));
    if (count > 0)
        GlobalSheet().SetArrayProperty(FastPropertyName(name), kind, data, count);
}

// Vector arrays are handed out as Vector4 or, for the colour getters, as Color: the same four
// floats, copied as stored with no colour-space conversion.
ScriptingClassPtr ElementClass(ShaderPropertyKind kind, bool asColors = false)
{
    // Any kind other than float and vector ends at the matrix class, so a new kind needs its own
    // branch here. The asColors flag matters for vectors alone.
    if (kind == kShaderPropFloat)
        return GetCommonScriptingClasses().Class(kCommonSingle);
    if (kind == kShaderPropVector)
        return FindEngineScriptingClass(asColors ? "Color" : "Vector4");
    return FindEngineScriptingClass("Matrix4x4");
}

ScriptingArrayPtr NewArrayOf(const ShaderPropertySheet& sheet, int32_t name, ShaderPropertyKind kind, bool asColors = false)
{
    const SheetArrayView view = GetSheetArray(sheet, name, kind);
    // A missing array and an empty one both reach the script as null, not as an array of length 0.
    if (view.count == 0)
        return nullptr;
    const int32_t elementSize = SheetArrayElementSize(kind);
    ScriptingArrayPtr array = CreateScriptingArray(ElementClass(kind, asColors), elementSize, view.count);
    // The same element size creates the array, finds its start and sets the copy length, so the
    // three agree: three vectors of four floats are 48 bytes. Widening before the multiplication
    // keeps a large count from overflowing 32 bits.
    memcpy(GetScriptingArrayElementPtr(array, 0, elementSize), view.data, size_t(view.count) * size_t(elementSize));
    return array;
}

// Unlike NewArrayOf, this has no early return for a missing array: the list is passed on with a
// count of 0. A null list raises before the sheet is searched.
void FillListOf(const ShaderPropertySheet& sheet, int32_t name, ShaderPropertyKind kind, ScriptingObjectPtr list, bool asColors = false)
{
    RaiseNullReferenceIfNull(list);
    const SheetArrayView view = GetSheetArray(sheet, name, kind);
    FillScriptingList(list, ElementClass(kind, asColors), SheetArrayElementSize(kind), view.data, view.count);
}

template<ShaderPropertyKind kind>
ScriptingArrayPtr Shader_GetGlobalArrayImpl(int32_t name) { return NewArrayOf(GlobalSheet(), name, kind); }

template<ShaderPropertyKind kind>
void Shader_GetGlobalArrayImplList(int32_t name, ScriptingObjectPtr list) { FillListOf(GlobalSheet(), name, kind, list); }

// A block wrapper without its sheet raises before anything changes.
ShaderPropertySheet& BlockSheet(ScriptingObjectPtr self)
{
    // Resolving the handle records a failure in pending instead of raising it. RaisePending
    // therefore has to come before the dereference, as the pointer may be used only when nothing
    // is pending.
    PendingScriptingException pending;
    void* sheet = ResolveHandleReceiver(self, pending);
    RaisePending(pending);
    // The handle carries no type that is checked here; the cast holds only for
    // MaterialPropertyBlock receivers, so calls of other classes must not use this function.
    return *static_cast<ShaderPropertySheet*>(sheet);
}

ScriptingObjectPtr MPB_GetTextureImpl(ScriptingObjectPtr self, int32_t name) { return TextureOfSheet(BlockSheet(self), name); }

template<ShaderPropertyKind kind>
void MPB_SetArrayImpl(ScriptingObjectPtr self, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    // The receiver is resolved before the array is checked, so when both are bad the script sees
    // the receiver's exception.
    ShaderPropertySheet& sheet = BlockSheet(self);
    const void* data = CheckedArrayValues(values, count, SheetArrayElementSize(kind));
    if (count > 0)
        sheet.SetArrayProperty(FastPropertyName(name), kind, data, count);
}

template<ShaderPropertyKind kind>
ScriptingArrayPtr MPB_GetArrayImpl(ScriptingObjectPtr self, int32_t name) { return NewArrayOf(BlockSheet(self), name, kind); }

template<ShaderPropertyKind kind>
void MPB_GetArrayImplList(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr list) { FillListOf(BlockSheet(self), name, kind, list); }

// Same rule as for other engine objects: null, no engine object or the wrong type raises, and the
// callers then use the reference unchecked.
Material& MaterialReceiver(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<Material>())
        RaiseNullException();
    return *static_cast<Material*>(object);
}

template<ShaderPropertyKind kind>
void Material_SetArrayImpl(ScriptingObjectPtr self, int32_t name, ScriptingArrayPtr values, int32_t count)
{
    // Writes go through the material's own setters, unlike the global and block versions, which
    // write to a sheet directly. Reads come from the built sheet instead, through MaterialSheet.
    Material& material = MaterialReceiver(self);
    const void* data = CheckedArrayValues(values, count, SheetArrayElementSize(kind));
    if (count <= 0)
        return;
    // An ordinary if on a template constant: all three branches are compiled for each kind, which
    // works because data is an untyped pointer. The pointer type in the branch taken must match
    // the element size used in the check above; any kind but float and vector is treated as a
    // matrix.
    if (kind == kShaderPropFloat)
        material.SetFloatArray(FastPropertyName(name), static_cast<const float*>(data), count);
    else if (kind == kShaderPropVector)
        material.SetVectorArray(FastPropertyName(name), static_cast<const Vector4f*>(data), count);
    else
        material.SetMatrixArray(FastPropertyName(name), static_cast<const Matrix4x4f*>(data), count);
}

// The material's built sheet: the shader's properties with the saved values applied; null while
// the material has no runtime data.
const ShaderPropertySheet* MaterialSheet(Material& material)
{
    // Must come before the data is fetched, so that the sheet read is the built one. The returned
    // pointer refers to the material's own data, so callers use it at once and do not keep it.
    material.EnsureBuilt();
    const SharedMaterialData* data = material.GetSharedMaterialData();
    return data != nullptr ? &data->m_Properties : nullptr;
}

// The asColors flag changes only the class of the managed elements; the sheet is searched for the
// vector kind either way. A material without runtime data answers null, the same as a missing
// array.
template<ShaderPropertyKind kind, bool asColors = false>
ScriptingArrayPtr Material_GetArrayImpl(ScriptingObjectPtr self, int32_t name)
{
    const ShaderPropertySheet* sheet = MaterialSheet(MaterialReceiver(self));
    return sheet != nullptr ? NewArrayOf(*sheet, name, kind, asColors) : nullptr;
}

template<ShaderPropertyKind kind, bool asColors = false>
void Material_GetArrayImplList(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr list)
{
    const ShaderPropertySheet* sheet = MaterialSheet(MaterialReceiver(self));
    // FillListOf needs a sheet to search, so without one the list is filled directly with zero
    // elements, using the same class and element size as the normal path.
    if (sheet != nullptr)
        FillListOf(*sheet, name, kind, list, asColors);
    else
        (void)FillScriptingList(list, ElementClass(kind, asColors), SheetArrayElementSize(kind), nullptr, 0);
}

#define SHADER_CALL(name, function) {"TovanEngine.Shader::" name, reinterpret_cast<const void*>(function)}
// The names must match the managed declarations exactly. The colour entries point at the vector
// functions, so a change to one of those functions changes both calls.
const InternalCallEntry kShaderGlobalCalls[] = {
    SHADER_CALL("SetGlobalFloatImpl", Shader_SetGlobalFloatImpl),
    SHADER_CALL("SetGlobalIntImpl", Shader_SetGlobalIntImpl),
    SHADER_CALL("GetGlobalFloatImpl", Shader_GetGlobalFloatImpl),
    SHADER_CALL("GetGlobalIntImpl", Shader_GetGlobalIntImpl),
    SHADER_CALL("INTERNAL_CALL_SetGlobalVectorImpl", Shader_SetGlobalVectorImpl),
    SHADER_CALL("INTERNAL_CALL_SetGlobalColorImpl", Shader_SetGlobalVectorImpl),
    SHADER_CALL("INTERNAL_CALL_SetGlobalMatrixImpl", Shader_SetGlobalMatrixImpl),
    SHADER_CALL("INTERNAL_CALL_GetGlobalVectorImpl", Shader_GetGlobalVectorImpl),
    SHADER_CALL("INTERNAL_CALL_GetGlobalColorImpl", Shader_GetGlobalVectorImpl),
    SHADER_CALL("INTERNAL_CALL_GetGlobalMatrixImpl", Shader_GetGlobalMatrixImpl),
    SHADER_CALL("SetGlobalTextureImpl", Shader_SetGlobalTextureImpl),
    SHADER_CALL("GetGlobalTextureImpl", Shader_GetGlobalTextureImpl),
    SHADER_CALL("ExtractArrayFromList", ExtractArrayFromScriptingList),
    SHADER_CALL("SetGlobalFloatArrayImpl", Shader_SetGlobalArrayImpl<kShaderPropFloat>),
    SHADER_CALL("SetGlobalVectorArrayImpl", Shader_SetGlobalArrayImpl<kShaderPropVector>),
    SHADER_CALL("SetGlobalMatrixArrayImpl", Shader_SetGlobalArrayImpl<kShaderPropMatrix>),
    SHADER_CALL("GetGlobalFloatArrayImpl", Shader_GetGlobalArrayImpl<kShaderPropFloat>),
    SHADER_CALL("GetGlobalVectorArrayImpl", Shader_GetGlobalArrayImpl<kShaderPropVector>),
    SHADER_CALL("GetGlobalMatrixArrayImpl", Shader_GetGlobalArrayImpl<kShaderPropMatrix>),
    SHADER_CALL("GetGlobalFloatArrayImplList", Shader_GetGlobalArrayImplList<kShaderPropFloat>),
    SHADER_CALL("GetGlobalVectorArrayImplList", Shader_GetGlobalArrayImplList<kShaderPropVector>),
    SHADER_CALL("GetGlobalMatrixArrayImplList", Shader_GetGlobalArrayImplList<kShaderPropMatrix>),
    {nullptr, nullptr},
};

#define MPB_CALL(name, function) {"TovanEngine.MaterialPropertyBlock::" name, reinterpret_cast<const void*>(function)}
// The block's array calls reuse the helpers behind the global ones; the sheet they are given is
// the difference.
const InternalCallEntry kPropertyBlockArrayCalls[] = {
    MPB_CALL("GetTextureImpl", MPB_GetTextureImpl),
    MPB_CALL("SetFloatArrayImpl", MPB_SetArrayImpl<kShaderPropFloat>),
    MPB_CALL("SetVectorArrayImpl", MPB_SetArrayImpl<kShaderPropVector>),
    MPB_CALL("SetMatrixArrayImpl", MPB_SetArrayImpl<kShaderPropMatrix>),
    MPB_CALL("GetFloatArrayImpl", MPB_GetArrayImpl<kShaderPropFloat>),
    MPB_CALL("GetVectorArrayImpl", MPB_GetArrayImpl<kShaderPropVector>),
    MPB_CALL("GetMatrixArrayImpl", MPB_GetArrayImpl<kShaderPropMatrix>),
    MPB_CALL("GetFloatArrayImplList", MPB_GetArrayImplList<kShaderPropFloat>),
    MPB_CALL("GetVectorArrayImplList", MPB_GetArrayImplList<kShaderPropVector>),
    MPB_CALL("GetMatrixArrayImplList", MPB_GetArrayImplList<kShaderPropMatrix>),
    {nullptr, nullptr},
};
#undef MPB_CALL

// The extra parentheses around some functions in the table are needed: the preprocessor would take
// the comma in <kShaderPropVector, true> as the start of a third macro argument.
#define MATERIAL_CALL(name, function) {"TovanEngine.Material::" name, reinterpret_cast<const void*>(function)}
// SetColorArrayImpl can share the vector setter because the bytes are the same. The colour getters
// need their own version with true, since the array or list they fill has Color elements.
const InternalCallEntry kMaterialArrayCalls[] = {
    MATERIAL_CALL("ExtractArrayFromList", ExtractArrayFromScriptingList),
    MATERIAL_CALL("SetFloatArrayImpl", Material_SetArrayImpl<kShaderPropFloat>),
    MATERIAL_CALL("SetVectorArrayImpl", Material_SetArrayImpl<kShaderPropVector>),
    MATERIAL_CALL("SetColorArrayImpl", Material_SetArrayImpl<kShaderPropVector>),
    MATERIAL_CALL("SetMatrixArrayImpl", Material_SetArrayImpl<kShaderPropMatrix>),
    MATERIAL_CALL("GetFloatArrayImpl", (Material_GetArrayImpl<kShaderPropFloat>)),
    MATERIAL_CALL("GetVectorArrayImpl", (Material_GetArrayImpl<kShaderPropVector>)),
    MATERIAL_CALL("GetColorArrayImpl", (Material_GetArrayImpl<kShaderPropVector, true>)),
    MATERIAL_CALL("GetMatrixArrayImpl", (Material_GetArrayImpl<kShaderPropMatrix>)),
    MATERIAL_CALL("GetFloatArrayImplList", (Material_GetArrayImplList<kShaderPropFloat>)),
    MATERIAL_CALL("GetVectorArrayImplList", (Material_GetArrayImplList<kShaderPropVector>)),
    MATERIAL_CALL("GetColorArrayImplList", (Material_GetArrayImplList<kShaderPropVector, true>)),
    MATERIAL_CALL("GetMatrixArrayImplList", (Material_GetArrayImplList<kShaderPropMatrix>)),
    {nullptr, nullptr},
};
#undef MATERIAL_CALL
}

void RegisterShaderPropertyBindings()
{
    // Each table ends with its own null pair and is registered separately, so a call must be added
    // to the table whose macro supplies its class name.
    RegisterInternalCallBlock(kShaderGlobalCalls);
    RegisterInternalCallBlock(kPropertyBlockArrayCalls);
    RegisterInternalCallBlock(kMaterialArrayCalls);
}
