// Script calls of Material: creation, property values by id, keywords, passes, tags, the render
// queue and flags, and SetPass for immediate drawing. Each call raises before it converts a string
// or touches the material, so a raise never leaves a converted argument behind.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Graphics/Texture/Texture.h"

namespace
{
// Turns a script wrapper into a native reference that callers can use without a check of their
// own. The raise unwinds out of the binding, so the dereference is reached only with an object
// present.
template<class T>
T& RequiredObject(ScriptingObjectPtr wrapper)
{
    T* object = EngineObjectAs<T>(wrapper);
    if (object == nullptr)
        RaiseNullException();
    return *object;
}

// Because this returns a reference or raises, it can be chained inside one expression, as the
// short getters and setters below do.
Material& Self(ScriptingObjectPtr self) { return RequiredObject<Material>(self); }

// Stored floats read as integers toward zero; NaN and values outside the int range would be
// undefined to convert and read 0.
int32_t FloatToScriptInt(float value)
{
    // The test is written as a negated "inside the range" so that NaN, which fails every
    // comparison, also takes the zero branch. The upper bound is strict because 2147483648.0f is
    // the first float too large for the type, while the float just below it, 2147483520, still
    // converts.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // The cast drops the fraction: 2.9 reads 2 and -2.9 reads -2.
    return int32_t(value);
}

// Common last step of the three creation calls. The native material already exists when this runs,
// since it is built as the argument.
void BindNewMaterial(ScriptingObjectPtr wrapper, Material* material)
{
    if (wrapper != nullptr)
        CreateScriptingWrapperLocked(wrapper, material);
}

// ---- Creation ----------------------------------------------------------------------------------

void Material_Internal_CreateWithString(ScriptingObjectPtr wrapper, ScriptingStringPtr)
{
    // The error is logged but the call goes on, so the script's object still gets a native
    // material, one that uses the error shader. The string parameter has no name because its text
    // is not read.
    ErrorString("Trying to create a material from string - this is no longer supported.");
    BindNewMaterial(wrapper, Material::CreateMaterial(GetErrorShader(), 0));
}

void Material_Internal_CreateWithShader(ScriptingObjectPtr wrapper, ScriptingObjectPtr shader)
{
    // The shader is resolved before CreateMaterial runs, so a missing shader raises with no native
    // material created.
    Shader& source = RequiredObject<Shader>(shader);
    BindNewMaterial(wrapper, Material::CreateMaterial(&source, 0));
}

void Material_Internal_CreateWithMaterial(ScriptingObjectPtr wrapper, ScriptingObjectPtr material)
{
    // The source is required for the same reason as the shader above: a raise here comes before
    // there is a copy to own.
    Material& source = RequiredObject<Material>(material);
    BindNewMaterial(wrapper, Material::CreateMaterialCopy(source, 0));
}

// ---- Shader and plain properties ---------------------------------------------------------------

ScriptingObjectPtr Material_get_shader(ScriptingObjectPtr self)
{
    Shader* shader = Self(self).GetShader();
    // A material without a shader gives the script null and not an exception; only a missing
    // receiver raises.
    return shader != nullptr ? GetScriptingWrapper(shader) : nullptr;
}

void Material_set_shader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    Material& material = Self(self);
    // The shader is optional here, unlike in the creation call: a null result of the cast is
    // handed on to SetShader and does not raise.
    material.SetShader(EngineObjectAs<Shader>(shader));
}

void Material_SetFloatImpl(ScriptingObjectPtr self, int32_t name, float value) { Self(self).SetFloat(FastPropertyName(name), value); }
// Integers share float storage, so SetFloat and SetInt on the same id write the same value. Whole
// numbers are exact up to 16777216; 16777217 is rounded to 16777216 by the cast and reads back as
// that.
void Material_SetIntImpl(ScriptingObjectPtr self, int32_t name, int32_t value) { Self(self).SetFloat(FastPropertyName(name), float(value)); }
float Material_GetFloatImpl(ScriptingObjectPtr self, int32_t name) { return Self(self).GetFloat(FastPropertyName(name)); }
// Reads the same float that GetFloatImpl returns, so a property set to 2.7 as a float reads 2
// here.
int32_t Material_GetIntImpl(ScriptingObjectPtr self, int32_t name) { return FloatToScriptInt(Self(self).GetFloat(FastPropertyName(name))); }
// Booleans cross the script boundary as one byte, so results are turned into exactly 1 or 0.
uint8_t Material_HasProperty(ScriptingObjectPtr self, int32_t name) { return Self(self).HasProperty(FastPropertyName(name)) ? 1 : 0; }

// Colours are stored exactly like vectors: no colour-space conversion on the way in.
void Material_SetVectorImpl(ScriptingObjectPtr self, int32_t name, const Vector4f* value)
{
    Material& material = Self(self);
    // The value arrives by pointer and must be checked before it is dereferenced. The receiver was
    // resolved first, so when both are missing the exception is the receiver's.
    RaiseNullReferenceIfNull(value);
    material.SetVector(FastPropertyName(name), *value);
}

// Serves the script's colour and vector getters alike, as both names are registered to it. The
// four floats go back through `out`, which is checked before the material is read.
void Material_GetColorImpl(ScriptingObjectPtr self, int32_t name, Vector4f* out)
{
    Material& material = Self(self);
    RaiseNullReferenceIfNull(out);
    *out = material.GetColor(FastPropertyName(name));
}

void Material_SetMatrixImpl(ScriptingObjectPtr self, int32_t name, const Matrix4x4f* value)
{
    Material& material = Self(self);
    // Checked here because the next line binds the matrix by dereferencing the pointer.
    RaiseNullReferenceIfNull(value);
    material.SetMatrix(FastPropertyName(name), *value);
}

void Material_GetMatrixImpl(ScriptingObjectPtr self, int32_t name, Matrix4x4f* out)
{
    Material& material = Self(self);
    RaiseNullReferenceIfNull(out);
    // The matrix is written straight into the caller's storage, so `out` has to be known good
    // before this call.
    material.GetMatrix(FastPropertyName(name), *out);
}

void Material_SetTextureImpl(ScriptingObjectPtr self, int32_t name, ScriptingObjectPtr texture)
{
    Material& material = Self(self);
    // A null texture is a valid argument: it goes to SetTexture as null and does not raise.
    material.SetTexture(FastPropertyName(name), EngineObjectAs<Texture>(texture));
}

ScriptingObjectPtr Material_GetTextureImpl(ScriptingObjectPtr self, int32_t name)
{
    Texture* texture = Self(self).GetTexture(FastPropertyName(name));
    // An empty texture slot reads as null in the script; a wrapper is requested only for a real
    // texture.
    return texture != nullptr ? GetScriptingWrapper(texture) : nullptr;
}

// ---- Texture scale and offset ------------------------------------------------------------------

void Material_GetTextureScaleAndOffsetImpl(ScriptingObjectPtr self, int32_t name, Vector4f* out)
{
    Material& material = Self(self);
    // The result is one vector with the scale in x and y and the offset in z and w, the layout
    // that SetScaleOrOffset takes apart.
    RaiseNullReferenceIfNull(out);
    *out = material.GetTextureScaleAndOffset(FastPropertyName(name));
}

// `scale` and `offset` are two floats each; the one not given keeps its current value.
void SetScaleOrOffset(Material& material, int32_t name, const float* scale, const float* offset)
{
    // The material takes scale and offset together, so changing one means reading both first. With
    // (2, 2, 0.5, 0) stored and an offset of {0.25, 0.75} given, the call below writes scale {2,
    // 2} and offset {0.25, 0.75}.
    const Vector4f current = material.GetTextureScaleAndOffset(FastPropertyName(name));
    const float currentScale[2] = {current.x, current.y};
    const float currentOffset[2] = {current.z, current.w};
    // A null pointer is the signal to keep the current half. The local arrays are still alive
    // here, so pointing at them is valid for the length of the call.
    material.SetTextureScaleAndOffset(FastPropertyName(name), scale != nullptr ? scale : currentScale, offset != nullptr ? offset : currentOffset);
}

void Material_SetTextureOffsetImpl(ScriptingObjectPtr self, int32_t name, const float* offset)
{
    Material& material = Self(self);
    // This check must stay ahead of the helper, where a null offset would mean "keep the current
    // one" and the script's mistake would pass unnoticed.
    RaiseNullReferenceIfNull(offset);
    SetScaleOrOffset(material, name, nullptr, offset);
}

void Material_SetTextureScaleImpl(ScriptingObjectPtr self, int32_t name, const float* scale)
{
    Material& material = Self(self);
    // As with the offset, a null scale has to raise here because the helper would take it as a
    // request to keep the old scale.
    RaiseNullReferenceIfNull(scale);
    SetScaleOrOffset(material, name, scale, nullptr);
}

// ---- Render queue, flags and copies ------------------------------------------------------------

int32_t Material_get_renderQueue(ScriptingObjectPtr self) { return Self(self).GetActualRenderQueue(); }
// The setter writes the custom queue while the getter above asks for the actual one, so the pair
// is not a plain read and write of one field.
void Material_set_renderQueue(ScriptingObjectPtr self, int32_t queue) { Self(self).SetCustomRenderQueue(queue); }
uint32_t Material_get_globalIlluminationFlags(ScriptingObjectPtr self) { return Self(self).GetLightmapFlags(); }
void Material_set_globalIlluminationFlags(ScriptingObjectPtr self, uint32_t flags) { Self(self).SetLightmapFlags(flags); }
uint8_t Material_get_enableInstancing(ScriptingObjectPtr self) { return Self(self).GetEnableInstancingVariants() ? 1 : 0; }
// Any non-zero byte from the script counts as true.
void Material_set_enableInstancing(ScriptingObjectPtr self, uint8_t enable) { Self(self).SetEnableInstancingVariants(enable != 0); }
uint8_t Material_get_doubleSidedGI(ScriptingObjectPtr self) { return Self(self).GetDoubleSidedGI() ? 1 : 0; }
void Material_set_doubleSidedGI(ScriptingObjectPtr self, uint8_t doubleSided) { Self(self).SetDoubleSidedGI(doubleSided != 0); }

// A missing source is only logged, and then the receiver is not even looked at.
void Material_CopyPropertiesFromMaterial(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Material* source = EngineObjectAs<Material>(other);
    if (source == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    Self(self).CopyPropertiesFromMaterial(*source);
}

void Material_Lerp(ScriptingObjectPtr self, ScriptingObjectPtr start, ScriptingObjectPtr end, float t)
{
    // All three materials are resolved before anything is built or unshared, so a missing one
    // raises with the receiver unchanged.
    Material& from = RequiredObject<Material>(start);
    Material& to = RequiredObject<Material>(end);
    Material& material = Self(self);
    // Each material is built before its shared data is fetched below.
    from.EnsureBuilt();
    to.EnsureBuilt();
    material.EnsureBuilt();
    // Unsharing comes before the data pointer is taken. In the other order the pointer could still
    // name data that other materials share, and the blend would be written into them too.
    material.UnshareMaterialData();
    SharedMaterialData* data = material.GetSharedMaterialData();
    // If one of the three has no data even after being built, the call ends quietly and no
    // property is blended.
    if (data == nullptr || from.GetSharedMaterialData() == nullptr || to.GetSharedMaterialData() == nullptr)
        return;
    // Cached pass states are dropped because the properties they were made from are about to
    // change.
    data->ClearCachedPassStates();
    // NaN clamps to the start like any t below 0.
    const float clamped = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
    // The sources' data is fetched only now, after the unsharing, so a receiver that is also the
    // start or the end is read from its current data. A t of 1.5 arrives here as 1, and -0.2 as 0.
    data->m_Properties.LerpProperties(from.GetSharedMaterialData()->m_Properties, to.GetSharedMaterialData()->m_Properties, clamped);
}

// ---- Keywords, passes and tags -----------------------------------------------------------------

uint8_t Material_IsKeywordEnabled(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Material& material = Self(self);
    // The converted text is a named local so that the pointer from c_str stays valid until the
    // material has answered. The other calls that take a name follow the same pattern.
    ScriptingStringArgumentText keyword(name);
    return material.IsKeywordEnabled(keyword.c_str()) ? 1 : 0;
}

void Material_EnableKeyword(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Material& material = Self(self);
    ScriptingStringArgumentText keyword(name);
    material.EnableKeyword(keyword.c_str());
}

ScriptingArrayPtr Material_get_shaderKeywords(ScriptingObjectPtr self)
{
    Material& material = Self(self);
    dynamic_array<core::string, 16> names(kMemTempAlloc);
    material.GetShaderKeywords(names);
    // The elements are string references, hence the pointer-sized element. With no keywords set
    // the script gets an array of length zero, not null.
    ScriptingArrayPtr result = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), int32_t(sizeof(void*)), int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayStringElement(result, int32_t(i), CreateScriptingString(names[i].c_str()));
    return result;
}

// The receiver is resolved first: raising later would unwind past the names already converted.
void Material_set_shaderKeywords(ScriptingObjectPtr self, ScriptingArrayPtr names)
{
    Material& material = Self(self);
    // A null array counts as zero names, so the material is then given an empty keyword list.
    const int32_t count = names != nullptr ? GetScriptingArrayLength(names) : 0;
    dynamic_array<core::string, 16> keywords(kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        // The element pointer addresses the slot in the array, not the string, so one dereference
        // is needed to get the reference.
        ScriptingStringPtr name = *static_cast<ScriptingStringPtr*>(GetScriptingArrayElementPtr(names, i, int32_t(sizeof(void*))));
        // Null entries are skipped without an error: {"A", null, "B"} yields the two keywords A
        // and B.
        if (name == nullptr)
            continue;
        ScriptingStringArgumentText text(name);
        // The text is copied into an owned string because the converted argument ends with this
        // loop pass.
        keywords.push_back(core::string(text.c_str()));
    }
    // The names go over in one call after the loop, so the material is not modified while they are
    // still being converted.
    material.SetShaderKeywords(keywords);
}

void Material_DisableKeyword(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Material& material = Self(self);
    ScriptingStringArgumentText keyword(name);
    material.DisableKeyword(keyword.c_str());
}

int32_t Material_get_passCount(ScriptingObjectPtr self) { return Self(self).GetPassCount(); }

ScriptingStringPtr Material_GetPassName(ScriptingObjectPtr self, int32_t pass)
{
    const core::string name = Self(self).GetPassName(pass);
    return CreateScriptingStringFromEngineString(name);
}

int32_t Material_FindPass(ScriptingObjectPtr self, ScriptingStringPtr passName)
{
    Material& material = Self(self);
    ScriptingStringArgumentText name(passName);
    return material.FindPass(name.c_str());
}

uint8_t Material_GetShaderPassEnabled(ScriptingObjectPtr self, ScriptingStringPtr passName)
{
    Material& material = Self(self);
    ScriptingStringArgumentText name(passName);
    return material.GetShaderPassEnabled(name.c_str()) ? 1 : 0;
}

void Material_SetShaderPassEnabled(ScriptingObjectPtr self, ScriptingStringPtr passName, uint8_t enabled)
{
    Material& material = Self(self);
    ScriptingStringArgumentText name(passName);
    // The byte is compared with 0 here, so the material receives a proper bool.
    material.SetShaderPassEnabled(name.c_str(), enabled != 0);
}

void Material_SetOverrideTag(ScriptingObjectPtr self, ScriptingStringPtr tag, ScriptingStringPtr value)
{
    Material& material = Self(self);
    // Both conversions stay alive until the end of the function, so the two pointers are valid
    // together in the call below.
    ScriptingStringArgumentText tagText(tag);
    ScriptingStringArgumentText valueText(value);
    material.SetOverrideTag(tagText.c_str(), valueText.c_str());
}

ScriptingStringPtr Material_GetTag(ScriptingObjectPtr self, ScriptingStringPtr tag, uint8_t searchFallbacks, ScriptingStringPtr defaultValue)
{
    Material& material = Self(self);
    // The answer is declared outside the inner block and owns its characters. It therefore
    // outlives both converted arguments, even when it holds the default text, and they are
    // released before the result string is created.
    core::string answer;
    {
        ScriptingStringArgumentText tagText(tag);
        ScriptingStringArgumentText defaultText(defaultValue);
        answer = material.GetTag(tagText.c_str(), searchFallbacks != 0, defaultText.c_str());
    }
    return CreateScriptingStringFromEngineString(answer);
}

// Applies one pass for the immediate draws that follow. A refused index leaves the last record
// as it was; one that reaches the pass records the shader and the pass result.
uint8_t Material_SetPass(ScriptingObjectPtr self, int32_t pass)
{
    Material& material = Self(self);
    const int32_t passCount = material.GetPassCount();
    // With three passes the indices 0 to 2 are accepted; -1 and 3 are logged and return 0 before
    // the record is touched.
    if (pass < 0 || pass >= passCount)
    {
        ErrorStringObjectFormat(material.GetInstanceID(), "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass,
                                material.GetName(), passCount);
        return 0;
    }
    // This record is shared state: DrawScriptMeshNow reads it later to decide whether it may draw
    // and with what.
    LastSetPassRecord& last = GetLastSetPassRecord();
    // The shader is kept as an instance id, not a pointer, so a later draw can look it up and
    // notice that it is gone. It is stored before the pass is applied, so a failed pass is
    // recorded too.
    last.shader = material.GetShaderInstanceID();
    // Despite the field's name, this stores what SetPass returned and not the `pass` argument.
    // Later draws use it as the vertex channel set, so it must not be replaced by the index.
    last.passIndex = material.SetPass(pass, GetDefaultPassContext(), 0, true);
    return last.passIndex != -1 ? 1 : 0;
}

// The cast drops each function's type, so the compiler cannot notice a parameter list that differs
// from the script declaration; the two must be changed together.
#define MATERIAL_CALL(name, function) {"TovanEngine.Material::" name, reinterpret_cast<const void*>(function)}
// Colour and vector names point at the same functions, so a change to one of those functions
// affects both script calls. New entries belong above the null pair that closes the table.
const InternalCallEntry kMaterialCalls[] = {
    MATERIAL_CALL("Internal_CreateWithString", Material_Internal_CreateWithString),
    MATERIAL_CALL("Internal_CreateWithShader", Material_Internal_CreateWithShader),
    MATERIAL_CALL("Internal_CreateWithMaterial", Material_Internal_CreateWithMaterial),
    MATERIAL_CALL("get_shader", Material_get_shader),
    MATERIAL_CALL("set_shader", Material_set_shader),
    MATERIAL_CALL("SetFloatImpl", Material_SetFloatImpl),
    MATERIAL_CALL("SetIntImpl", Material_SetIntImpl),
    MATERIAL_CALL("INTERNAL_CALL_SetColorImpl", Material_SetVectorImpl),
    MATERIAL_CALL("INTERNAL_CALL_SetVectorImpl", Material_SetVectorImpl),
    MATERIAL_CALL("INTERNAL_CALL_SetMatrixImpl", Material_SetMatrixImpl),
    MATERIAL_CALL("SetTextureImpl", Material_SetTextureImpl),
    MATERIAL_CALL("GetFloatImpl", Material_GetFloatImpl),
    MATERIAL_CALL("GetIntImpl", Material_GetIntImpl),
    MATERIAL_CALL("INTERNAL_CALL_GetColorImpl", Material_GetColorImpl),
    MATERIAL_CALL("INTERNAL_CALL_GetVectorImpl", Material_GetColorImpl),
    MATERIAL_CALL("INTERNAL_CALL_GetMatrixImpl", Material_GetMatrixImpl),
    MATERIAL_CALL("GetTextureImpl", Material_GetTextureImpl),
    MATERIAL_CALL("HasProperty", Material_HasProperty),
    MATERIAL_CALL("INTERNAL_CALL_GetTextureScaleAndOffsetImpl", Material_GetTextureScaleAndOffsetImpl),
    MATERIAL_CALL("INTERNAL_CALL_SetTextureOffsetImpl", Material_SetTextureOffsetImpl),
    MATERIAL_CALL("INTERNAL_CALL_SetTextureScaleImpl", Material_SetTextureScaleImpl),
    MATERIAL_CALL("get_renderQueue", Material_get_renderQueue),
    MATERIAL_CALL("set_renderQueue", Material_set_renderQueue),
    MATERIAL_CALL("get_globalIlluminationFlags", Material_get_globalIlluminationFlags),
    MATERIAL_CALL("set_globalIlluminationFlags", Material_set_globalIlluminationFlags),
    MATERIAL_CALL("get_enableInstancing", Material_get_enableInstancing),
    MATERIAL_CALL("set_enableInstancing", Material_set_enableInstancing),
    MATERIAL_CALL("get_doubleSidedGI", Material_get_doubleSidedGI),
    MATERIAL_CALL("set_doubleSidedGI", Material_set_doubleSidedGI),
    MATERIAL_CALL("CopyPropertiesFromMaterial", Material_CopyPropertiesFromMaterial),
    MATERIAL_CALL("Lerp", Material_Lerp),
    MATERIAL_CALL("IsKeywordEnabled", Material_IsKeywordEnabled),
    MATERIAL_CALL("get_shaderKeywords", Material_get_shaderKeywords),
    MATERIAL_CALL("set_shaderKeywords", Material_set_shaderKeywords),
    MATERIAL_CALL("EnableKeyword", Material_EnableKeyword),
    MATERIAL_CALL("DisableKeyword", Material_DisableKeyword),
    MATERIAL_CALL("get_passCount", Material_get_passCount),
    MATERIAL_CALL("GetPassName", Material_GetPassName),
    MATERIAL_CALL("FindPass", Material_FindPass),
    MATERIAL_CALL("GetShaderPassEnabled", Material_GetShaderPassEnabled),
    MATERIAL_CALL("SetShaderPassEnabled", Material_SetShaderPassEnabled),
    MATERIAL_CALL("SetOverrideTag", Material_SetOverrideTag),
    MATERIAL_CALL("GetTag", Material_GetTag),
    MATERIAL_CALL("SetPass", Material_SetPass),
    {nullptr, nullptr},
};
#undef MATERIAL_CALL
}

// The one function here with external linkage; the calls above are reached by scripts through the
// table it registers.
void RegisterMaterialBindings()
{
    RegisterInternalCallBlock(kMaterialCalls);
}
