// Script entries of procedural materials and textures. Each resolves its receiver first (a null
// or destroyed one raises NullReferenceException); the calls that change a material run the
// frozen check before they convert or change anything: a frozen material raises
// InvalidOperationException naming the material and the call.
#include "Modules/Substance/Scripting/ProceduralBindings.h"
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Assets/SubstanceEngineHandle.h"
#include "Modules/Substance/Cache/ProceduralOutputCache.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/Scripting/ProceduralPresets.h"
#include "Modules/Substance/Scripting/ProceduralPropertyAccess.h"
#include "Modules/Substance/Scripting/VisibleIf.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
// Turns a script object into the engine object behind it. The type test matters as much as the
// null test: a wrapper around some other engine type raises the same exception, and without it the
// static_cast below would reinterpret an unrelated object.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    Object* object = self ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<T>())
        RaiseNullReferenceException("%s", "");
    // This dereference relies on the raise above not returning, since object may be null on that
    // path.
    return static_cast<T&>(*object);
}

// Receiver step for the calls that change a material. The operation text goes into the exception
// message as given, with "()" added after it, so passing "cacheSize" yields "cacheSize()". Getters
// use Self instead and keep answering on a frozen material.
ProceduralMaterial& Unfrozen(ScriptingObjectPtr self, const char* operation)
{
    ProceduralMaterial& material = Self<ProceduralMaterial>(self);
    if (material.IsFrozen())
        RaiseInvalidOperationException("ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
                                       material.GetName(), operation);
    return material;
}

// Converts an instance id to a script object. Zero means no object and skips the lookup; an id
// that no longer resolves also gives null, so callers can pass stored ids without checking them.
ScriptingObjectPtr WrapId(int32_t instanceId)
{
    Object* object = instanceId != 0 ? DereferenceInstanceID(instanceId) : nullptr;
    return object != nullptr ? GetScriptingWrapper(object) : nullptr;
}

// Returns a pointer into the material's own input array, or null for an unknown name, so it must
// not be kept across anything that changes that array. The temporary UTF-8 string lives until the
// end of the full expression, which covers the c_str() use.
const SubstanceInput* FindInput(const ProceduralMaterial& material, ScriptingStringPtr name)
{
    return FindSubstanceInput(material.GetData().m_Inputs, ScriptingStringToUtf8(name).c_str());
}

// Shared path of the float, boolean, colour and vector setters. The caller must supply count
// readable floats, and count must fit ProceduralValue::components; the callers here pass 1 or 4.
void SetComponents(ScriptingObjectPtr self, const char* operation, ScriptingStringPtr name, const float* components, int count)
{
    // Kept as a separate statement so that a frozen material raises before the name is converted.
    ProceduralMaterial& material = Unfrozen(self, operation);
    ProceduralValue value;
    for (int i = 0; i < count; ++i)
        value.components[i] = components[i];
    SetProceduralInput(material, ScriptingStringToUtf8(name).c_str(), value);
}

// ---- Static ----
bool ProceduralMaterial_get_isSupported() { return true; }
// With no substance system the getter answers 1 and the setter drops its value, so a script can
// use the property at any time without an exception.
int32_t ProceduralMaterial_get_substanceProcessorUsage()
{
    SubstanceSystem* system = GetSubstanceSystem();
    return system != nullptr ? system->GetProcessorUsage() : 1;
}
void ProceduralMaterial_set_substanceProcessorUsage(int32_t usage)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(usage);
}
// Does nothing when there is no substance system, as there is then no queue to stop.
void ProceduralMaterial_StopRebuilds()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->StopRebuilds();
}

// ---- Material state ----
bool ProceduralMaterial_get_isProcessing(ScriptingObjectPtr self) { return Self<ProceduralMaterial>(self).GetPendingRebuildCount() != 0; }
bool ProceduralMaterial_get_isCachedDataAvailable(ScriptingObjectPtr self) { return IsCachedDataAvailable(Self<ProceduralMaterial>(self).GetData()); }
// The answer is derived from the animated flag and the loading behaviour; it is not a stored
// boolean, so writing false and reading back can still give true on an animated material.
bool ProceduralMaterial_get_isLoadTimeGenerated(ScriptingObjectPtr self) { return IsLoadTimeGenerated(Self<ProceduralMaterial>(self)); }
// The third text argument of the exception is the property name, since scripts see a property here
// and not a method.
void ProceduralMaterial_set_isLoadTimeGenerated(ScriptingObjectPtr self, bool value) { SetLoadTimeGenerated(Unfrozen(self, "isLoadTimeGenerated"), value); }
int32_t ProceduralMaterial_get_loadingBehavior(ScriptingObjectPtr self) { return Self<ProceduralMaterial>(self).GetData().m_LoadingBehavior; }
bool ProceduralMaterial_get_isReadable(ScriptingObjectPtr self) { return (Self<ProceduralMaterial>(self).GetData().m_Flags & kMaterialReadable) != 0; }
// Changes one bit of the flag word and leaves the others as they are. No rebuild is requested
// here.
void ProceduralMaterial_set_isReadable(ScriptingObjectPtr self, bool value)
{
    // The reference points into the material's data, so the assignment below writes straight to
    // the material.
    uint32_t& flags = Unfrozen(self, "isReadable").GetDataForWriting().m_Flags;
    flags = value ? (flags | kMaterialReadable) : (flags & ~kMaterialReadable);
}
bool ProceduralMaterial_get_isFrozen(ScriptingObjectPtr self) { return Self<ProceduralMaterial>(self).IsFrozen(); }
// Uses Self and not Unfrozen, because freezing twice is allowed: the called function returns at
// once when the material is already frozen.
void ProceduralMaterial_FreezeAndReleaseSourceData(ScriptingObjectPtr self) { FreezeAndReleaseSourceData(Self<ProceduralMaterial>(self)); }
int32_t ProceduralMaterial_get_animationUpdateRate(ScriptingObjectPtr self) { return Self<ProceduralMaterial>(self).GetAnimationUpdateRate(); }
void ProceduralMaterial_set_animationUpdateRate(ScriptingObjectPtr self, int32_t rate) { Unfrozen(self, "animationUpdateRate").SetAnimationUpdateRate(rate); }
// The value lives in the engine handle and not in the material, so 4 is reported while no handle
// exists.
int32_t ProceduralMaterial_get_cacheSize(ScriptingObjectPtr self)
{
    const SubstanceEngineHandle* handle = Self<ProceduralMaterial>(self).GetData().engineHandle;
    return handle != nullptr ? handle->generatingCacheStep : 4;
}
// The frozen check runs first, even when there is no handle. Without a handle the size is not
// stored anywhere, so a later read still gives 4.
void ProceduralMaterial_set_cacheSize(ScriptingObjectPtr self, int32_t size)
{
    if (SubstanceEngineHandle* handle = Unfrozen(self, "cacheSize").GetData().engineHandle)
        handle->SetCacheSize(size);
}
void ProceduralMaterial_ClearCache(ScriptingObjectPtr self) { ClearProceduralCache(Unfrozen(self, "ClearCache")); }
// RequestRebuild ignores a frozen material silently, so it is the Unfrozen check that lets the
// script learn of the refusal.
void ProceduralMaterial_RebuildTextures(ScriptingObjectPtr self) { RequestRebuild(Unfrozen(self, "RebuildTextures")); }
// Blocks the calling script until the system has finished with this material, whereas
// RebuildTextures returns once the request is made.
void ProceduralMaterial_RebuildTexturesImmediately(ScriptingObjectPtr self) { RebuildTexturesImmediately(Unfrozen(self, "RebuildTexturesImmediately")); }
ScriptingStringPtr ProceduralMaterial_get_preset(ScriptingObjectPtr self)
{
    return CreateScriptingStringFromEngineString(GetProceduralPreset(Self<ProceduralMaterial>(self)));
}
// The message names the call "SetPreset", although the entry is registered as set_preset.
void ProceduralMaterial_set_preset(ScriptingObjectPtr self, ScriptingStringPtr preset)
{
    // The receiver is resolved in its own statement because C++ leaves the order of argument
    // evaluation open: with both in one call, the preset text could be converted before the frozen
    // check. The other setters with a named material variable depend on the same order.
    ProceduralMaterial& material = Unfrozen(self, "SetPreset");
    SetProceduralPreset(material, ScriptingStringToUtf8(preset));
}
// An unknown name gives null and not an exception.
ScriptingObjectPtr ProceduralMaterial_GetGeneratedTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    ProceduralTexture* texture = GetGeneratedTexture(Self<ProceduralMaterial>(self), ScriptingStringToUtf8(name).c_str());
    return texture != nullptr ? GetScriptingWrapper(texture) : nullptr;
}
// Builds one slot per output, in output order. A texture that cannot be resolved leaves null in
// its slot instead of shortening the array: with three outputs whose second id is 0, the result
// has length 3 and element 1 is null.
ScriptingArrayPtr ProceduralMaterial_GetGeneratedTextures(ScriptingObjectPtr self)
{
    const ProceduralMaterial& material = Self<ProceduralMaterial>(self);
    const dynamic_array<ProceduralOutputInfo>& outputs = material.GetData().outputs;
    ScriptingArrayPtr array = CreateScriptingArray(GetScriptingClassForType(ProceduralTexture::GetTypeStatic()), sizeof(void*), int32_t(outputs.size()));
    for (size_t i = 0; i < outputs.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), WrapId(outputs[i].textureInstanceId));
    return array;
}

// The description record's fields, found by name in the running assembly.
struct DescriptionFields
{
    // Byte offsets from the start of the managed object, or -1 for a field the class does not
    // have. GetProceduralPropertyDescriptions fills them by position, so this order and the order
    // of its initialiser must change together.
    int32_t name, label, group, type, hasRange, minimum, maximum, step, enumOptions, componentLabels;
};

// A missing field is reported as -1 and not raised, which lets the two store helpers skip it and
// the rest of the record still be filled.
int32_t FieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = FindScriptingField(klass, name);
    return field != nullptr ? GetScriptingFieldOffset(field) : -1;
}

// Copies strings that may sit inside larger records. The stride is in bytes: element i is read at
// texts + i * stride, so for plain strings it is sizeof(core::string), and for strings held in
// records it is the size of the record. With a count of 0, texts is not read and may be null; the
// result is an empty array, not null.
ScriptingArrayPtr NewStringArray(const core::string* texts, size_t count, size_t stride)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), sizeof(void*), int32_t(count));
    for (size_t i = 0; i < count; ++i)
        SetScriptingArrayStringElement(array, int32_t(i),
                                       CreateScriptingStringFromEngineString(*reinterpret_cast<const core::string*>(reinterpret_cast<const uint8_t*>(texts) + i * stride)));
    return array;
}

// T must have exactly the size of the managed field, because sizeof(T) bytes are copied with no
// check against the field's type. Callers therefore name T explicitly and do not let it follow
// from the argument.
template<class T> void StoreValue(ScriptingObjectPtr object, int32_t offset, T value)
{
    if (offset >= 0)
        memcpy(reinterpret_cast<uint8_t*>(object) + offset, &value, sizeof(T));
}

// References go through the runtime's store function and not through memcpy, so the runtime can
// take note of the write. As in StoreValue, a negative offset skips the field.
template<class Reference> void StoreReference(ScriptingObjectPtr object, int32_t offset, Reference value)
{
    if (offset >= 0)
        StoreScriptingReference(reinterpret_cast<uint8_t*>(object) + offset, reinterpret_cast<ScriptingObjectPtr>(value));
}

// Makes one managed record per input, in the order of the material's input array. It reads only,
// so it also works on a frozen material.
ScriptingArrayPtr ProceduralMaterial_GetProceduralPropertyDescriptions(ScriptingObjectPtr self)
{
    const dynamic_array<SubstanceInput>& inputs = Self<ProceduralMaterial>(self).GetData().m_Inputs;
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(kCoreProceduralPropertyDescription);
    // The offsets are looked up once per call, ahead of the loop, so the searches by name do not
    // grow with the number of inputs.
    const DescriptionFields f{FieldOffset(klass, "name"), FieldOffset(klass, "label"), FieldOffset(klass, "group"), FieldOffset(klass, "type"),
                              FieldOffset(klass, "hasRange"), FieldOffset(klass, "minimum"), FieldOffset(klass, "maximum"), FieldOffset(klass, "step"),
                              FieldOffset(klass, "enumOptions"), FieldOffset(klass, "componentLabels")};
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(void*), int32_t(inputs.size()));
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const SubstanceInput& input = inputs[i];
        ScriptingObjectPtr description = CreateScriptingObject(klass);
        StoreReference(description, f.name, CreateScriptingStringFromEngineString(input.name));
        StoreReference(description, f.label, CreateScriptingStringFromEngineString(input.label));
        StoreReference(description, f.group, CreateScriptingStringFromEngineString(input.group));
        StoreValue<int32_t>(description, f.type, input.type);
        // Written as a single byte holding 0 or 1, the layout of a managed bool field.
        StoreValue<uint8_t>(description, f.hasRange, (input.flags & kInputClamped) != 0 ? 1 : 0);
        StoreValue<float>(description, f.minimum, input.minimum);
        StoreValue<float>(description, f.maximum, input.maximum);
        StoreValue<float>(description, f.step, input.step);
        // The pointer starts at the text member of the first item, and a stride of one whole item
        // moves it to the same member of the next. The empty case is split off because element 0
        // must not be touched in an empty array.
        StoreReference(description, f.enumOptions,
                       NewStringArray(input.enumValues.empty() ? nullptr : &input.enumValues[0].text, input.enumValues.size(), sizeof(SubstanceEnumItem)));
        StoreReference(description, f.componentLabels, NewStringArray(input.componentLabels.data(), input.componentLabels.size(), sizeof(core::string)));
        // The record is placed in the array after its fields are filled; an input without enum
        // items or component labels still carries empty arrays there.
        SetScriptingArrayObjectElement(array, int32_t(i), description);
    }
    return array;
}

// ---- Inputs ----
bool ProceduralMaterial_HasProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name) { return FindInput(Self<ProceduralMaterial>(self), name) != nullptr; }
bool ProceduralMaterial_IsProceduralPropertyVisible(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return IsProceduralPropertyVisible(Self<ProceduralMaterial>(self), ScriptingStringToUtf8(name).c_str());
}
// Only flips the cached bit of the named input; no rebuild or cache clearing follows from it. An
// unknown name is ignored.
void ProceduralMaterial_CacheProceduralProperty(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    ProceduralMaterial& material = Unfrozen(self, "CacheProceduralProperty");
    if (SubstanceInput* input = FindSubstanceInput(material.GetDataForWriting().m_Inputs, ScriptingStringToUtf8(name).c_str()))
        input->flags = value ? (input->flags | kInputCached) : (input->flags & ~kInputCached);
}
// False covers both an unknown name and an input that is not cached; HasProceduralProperty tells
// the two apart.
bool ProceduralMaterial_IsProceduralPropertyCached(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const SubstanceInput* input = FindInput(Self<ProceduralMaterial>(self), name);
    return input != nullptr && (input->flags & kInputCached) != 0;
}
// The value getters resolve through Self, so they still answer after the material has been frozen.
float ProceduralMaterial_GetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return GetProceduralFloat(Self<ProceduralMaterial>(self), ScriptingStringToUtf8(name).c_str());
}
// The by-value parameter serves as an array of one float, valid for the length of the call.
void ProceduralMaterial_SetProceduralFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value) { SetComponents(self, "SetProceduralFloat", name, &value, 1); }
bool ProceduralMaterial_GetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return GetProceduralBoolean(Self<ProceduralMaterial>(self), ScriptingStringToUtf8(name).c_str());
}
// Booleans travel as a float in the first component, 1.0 for true and 0.0 for false, so they share
// the path of the float setter.
void ProceduralMaterial_SetProceduralBoolean(ScriptingObjectPtr self, ScriptingStringPtr name, bool value)
{
    const float component = value ? 1.0f : 0.0f;
    SetComponents(self, "SetProceduralBoolean", name, &component, 1);
}
int32_t ProceduralMaterial_GetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return GetProceduralEnum(Self<ProceduralMaterial>(self), ScriptingStringToUtf8(name).c_str());
}
// Takes an index and has its own setter, so it does not pass through SetComponents and must make
// the frozen check itself.
void ProceduralMaterial_SetProceduralEnum(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t index)
{
    ProceduralMaterial& material = Unfrozen(self, "SetProceduralEnum");
    SetProceduralEnum(material, ScriptingStringToUtf8(name).c_str(), index);
}
// Writes into storage that the caller provides. The call table registers this function for the
// vector getter too, since both only copy out raw components.
void ProceduralMaterial_CUSTOM_INTERNAL_CALL_GetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name, float* out)
{
    GetProceduralVector(Self<ProceduralMaterial>(self), ScriptingStringToUtf8(name).c_str(), out);
}
void ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralColor(ScriptingObjectPtr self, ScriptingStringPtr name, const float* colour)
{
    SetComponents(self, "SetProceduralColor", name, colour, 4);
}
// Sends four floats whatever the width of the input, so vector must point at four readable values.
// It differs from the colour setter only in the name shown by the exception, which is why the
// setters are not shared as the getters are.
void ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralVector(ScriptingObjectPtr self, ScriptingStringPtr name, const float* vector)
{
    SetComponents(self, "SetProceduralVector", name, vector, 4);
}
// The texture reference is read only when internalType is 5, the same test that freezing applies
// before it sets these references to 0. A frozen material, an unknown name and an input of another
// type therefore all give null.
ScriptingObjectPtr ProceduralMaterial_GetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const SubstanceInput* input = FindInput(Self<ProceduralMaterial>(self), name);
    return input != nullptr && input->internalType == 5 ? WrapId(input->value.texture.GetInstanceID()) : nullptr;
}
void ProceduralMaterial_SetProceduralTexture(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    ProceduralMaterial& material = Unfrozen(self, "SetProceduralTexture");
    // A null or destroyed texture argument is not an error, unlike a null receiver: it becomes
    // instance id 0, which stands for no texture.
    Object* object = texture ? GetEngineObjectFromScriptingObject(texture) : nullptr;
    SetProceduralTextureInput(material, ScriptingStringToUtf8(name).c_str(), object != nullptr ? object->GetInstanceID() : 0);
}
// An unknown name gives an empty string and not null.
ScriptingStringPtr ProceduralMaterial_GetProceduralString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const SubstanceInput* input = FindInput(Self<ProceduralMaterial>(self), name);
    return CreateScriptingStringFromEngineString(input != nullptr ? input->value.stringvalue : core::string());
}
void ProceduralMaterial_SetProceduralString(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingStringPtr text)
{
    ProceduralMaterial& material = Unfrozen(self, "SetProceduralString");
    // Only the text is filled in here, whereas SetComponents fills only the numbers.
    ProceduralValue value;
    value.text = ScriptingStringToUtf8(text);
    SetProceduralInput(material, ScriptingStringToUtf8(name).c_str(), value);
}

// ---- ProceduralTexture ----
bool ProceduralTexture_HasBeenGenerated(ScriptingObjectPtr self) { return Self<ProceduralTexture>(self).HasBeenGenerated(); }
int32_t ProceduralTexture_GetProceduralOutputType(ScriptingObjectPtr self) { return Self<ProceduralTexture>(self).GetProceduralOutputType(); }
bool ProceduralTexture_get_hasAlpha(ScriptingObjectPtr self) { return Self<ProceduralTexture>(self).HasAlpha(); }
// Returns the pixels as one flat Color32 array. The size comes from the texture through
// GetPixels32Size; the four integer arguments play no part. A size of 256 by 128 gives 32768
// elements.
ScriptingArrayPtr ProceduralTexture_GetPixels32(ScriptingObjectPtr self, int32_t, int32_t, int32_t, int32_t)
{
    const ProceduralTexture& texture = Self<ProceduralTexture>(self);
    int32_t width = 1, height = 1;
    texture.GetPixels32Size(width, height);
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreColor32), sizeof(ColorRGBA32), width * height);
    // The pixels are written straight into the managed array's storage, so its length must be
    // width * height for the same two values that are passed here.
    texture.GetPixels32(static_cast<ColorRGBA32*>(GetScriptingArrayElementPtr(array, 0, sizeof(ColorRGBA32))), width, height);
    return array;
}
// The owner is held as an instance id, so a texture whose material is gone gives null.
ScriptingObjectPtr ProceduralTexture_GetProceduralMaterial(ScriptingObjectPtr self) { return WrapId(Self<ProceduralTexture>(self).GetOwnerMaterialReference()); }
int32_t ProceduralTexture_get_format(ScriptingObjectPtr self) { return Self<ProceduralTexture>(self).GetFormat(); }

// The cast drops the function's signature, so the compiler cannot compare its parameters with the
// script declaration. Whoever changes a parameter list here has to change the managed side to
// match.
#define MATERIAL_CALL(name, function) {"TovanEngine.ProceduralMaterial::" name, reinterpret_cast<const void*>(function)}
#define TEXTURE_CALL(name, function) {"TovanEngine.ProceduralTexture::" name, reinterpret_cast<const void*>(function)}
// Maps full script names to functions. The pair of null pointers at the end marks where the table
// stops, because GetProceduralInternalCalls hands it out as a bare pointer without a length; new
// entries belong before it.
const InternalCallEntry kProceduralCalls[] = {
    MATERIAL_CALL("get_isSupported", ProceduralMaterial_get_isSupported),
    MATERIAL_CALL("get_substanceProcessorUsage", ProceduralMaterial_get_substanceProcessorUsage),
    MATERIAL_CALL("set_substanceProcessorUsage", ProceduralMaterial_set_substanceProcessorUsage),
    MATERIAL_CALL("StopRebuilds", ProceduralMaterial_StopRebuilds),
    MATERIAL_CALL("get_isProcessing", ProceduralMaterial_get_isProcessing),
    MATERIAL_CALL("get_isCachedDataAvailable", ProceduralMaterial_get_isCachedDataAvailable),
    MATERIAL_CALL("get_isLoadTimeGenerated", ProceduralMaterial_get_isLoadTimeGenerated),
    MATERIAL_CALL("set_isLoadTimeGenerated", ProceduralMaterial_set_isLoadTimeGenerated),
    MATERIAL_CALL("get_loadingBehavior", ProceduralMaterial_get_loadingBehavior),
    MATERIAL_CALL("get_isReadable", ProceduralMaterial_get_isReadable),
    MATERIAL_CALL("set_isReadable", ProceduralMaterial_set_isReadable),
    MATERIAL_CALL("get_isFrozen", ProceduralMaterial_get_isFrozen),
    MATERIAL_CALL("FreezeAndReleaseSourceData", ProceduralMaterial_FreezeAndReleaseSourceData),
    MATERIAL_CALL("get_animationUpdateRate", ProceduralMaterial_get_animationUpdateRate),
    MATERIAL_CALL("set_animationUpdateRate", ProceduralMaterial_set_animationUpdateRate),
    MATERIAL_CALL("get_cacheSize", ProceduralMaterial_get_cacheSize),
    MATERIAL_CALL("set_cacheSize", ProceduralMaterial_set_cacheSize),
    MATERIAL_CALL("ClearCache", ProceduralMaterial_ClearCache),
    MATERIAL_CALL("RebuildTextures", ProceduralMaterial_RebuildTextures),
    MATERIAL_CALL("RebuildTexturesImmediately", ProceduralMaterial_RebuildTexturesImmediately),
    MATERIAL_CALL("get_preset", ProceduralMaterial_get_preset),
    MATERIAL_CALL("set_preset", ProceduralMaterial_set_preset),
    MATERIAL_CALL("GetGeneratedTexture", ProceduralMaterial_GetGeneratedTexture),
    MATERIAL_CALL("GetGeneratedTextures", ProceduralMaterial_GetGeneratedTextures),
    MATERIAL_CALL("GetProceduralPropertyDescriptions", ProceduralMaterial_GetProceduralPropertyDescriptions),
    MATERIAL_CALL("HasProceduralProperty", ProceduralMaterial_HasProceduralProperty),
    MATERIAL_CALL("IsProceduralPropertyVisible", ProceduralMaterial_IsProceduralPropertyVisible),
    MATERIAL_CALL("CacheProceduralProperty", ProceduralMaterial_CacheProceduralProperty),
    MATERIAL_CALL("IsProceduralPropertyCached", ProceduralMaterial_IsProceduralPropertyCached),
    MATERIAL_CALL("GetProceduralFloat", ProceduralMaterial_GetProceduralFloat),
    MATERIAL_CALL("SetProceduralFloat", ProceduralMaterial_SetProceduralFloat),
    MATERIAL_CALL("GetProceduralBoolean", ProceduralMaterial_GetProceduralBoolean),
    MATERIAL_CALL("SetProceduralBoolean", ProceduralMaterial_SetProceduralBoolean),
    MATERIAL_CALL("GetProceduralEnum", ProceduralMaterial_GetProceduralEnum),
    MATERIAL_CALL("SetProceduralEnum", ProceduralMaterial_SetProceduralEnum),
    MATERIAL_CALL("INTERNAL_CALL_GetProceduralColor", ProceduralMaterial_CUSTOM_INTERNAL_CALL_GetProceduralColor),
    MATERIAL_CALL("INTERNAL_CALL_SetProceduralColor", ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralColor),
    MATERIAL_CALL("INTERNAL_CALL_GetProceduralVector", ProceduralMaterial_CUSTOM_INTERNAL_CALL_GetProceduralColor),
    MATERIAL_CALL("INTERNAL_CALL_SetProceduralVector", ProceduralMaterial_CUSTOM_INTERNAL_CALL_SetProceduralVector),
    MATERIAL_CALL("GetProceduralTexture", ProceduralMaterial_GetProceduralTexture),
    MATERIAL_CALL("SetProceduralTexture", ProceduralMaterial_SetProceduralTexture),
    MATERIAL_CALL("GetProceduralString", ProceduralMaterial_GetProceduralString),
    MATERIAL_CALL("SetProceduralString", ProceduralMaterial_SetProceduralString),
    TEXTURE_CALL("HasBeenGenerated", ProceduralTexture_HasBeenGenerated),
    TEXTURE_CALL("GetProceduralOutputType", ProceduralTexture_GetProceduralOutputType),
    TEXTURE_CALL("get_hasAlpha", ProceduralTexture_get_hasAlpha),
    TEXTURE_CALL("GetPixels32", ProceduralTexture_GetPixels32),
    TEXTURE_CALL("GetProceduralMaterial", ProceduralTexture_GetProceduralMaterial),
    TEXTURE_CALL("get_format", ProceduralTexture_get_format),
    {nullptr, nullptr},
};
} // namespace

// The table is a constant with static lifetime, so the registered pointers stay valid until the
// program ends.
void RegisterProceduralBindings() { RegisterInternalCallBlock(kProceduralCalls); }
const InternalCallEntry* GetProceduralInternalCalls() { return kProceduralCalls; }
