// Script calls of the lightmap settings (the lightmaps, their mode, the light probe set and the
// reset) and of the realtime-GI scales they hold. Every call works on the current lightmap
// settings; without them it raises a null reference before anything changes.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"

namespace
{
// Raising does not return, so callers use the reference without a check of their own.
LightmapSettings& Current()
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (settings == nullptr)
        RaiseNullException();
    return *settings;
}

// Where a managed LightmapData keeps its three textures, in the running runtime's layout.
struct LightmapDataFields
{
    // Offsets in bytes from the start of the managed object; -1 when the class has no such field.
    int32_t color;
    int32_t directional;
    int32_t shadowMask;
};

// Finds the fields by name on each call. A name that is not found gives -1, which TextureIn reads
// as no texture and StoreTexture skips.
LightmapDataFields FieldsOf(ScriptingClassPtr klass)
{
    auto offset = [klass](const char* name) {
        ScriptingFieldPtr field = FindScriptingField(klass, name);
        return field != nullptr ? GetScriptingFieldOffset(field) : -1;
    };
    return LightmapDataFields{offset("m_Light"), offset("m_Dir"), offset("m_ShadowMask")};
}

// The offset is added to the object pointer itself. Callers must rule out -1 first, or the slot
// would lie before the object.
ScriptingObjectPtr* Slot(ScriptingObjectPtr object, int32_t offset)
{
    return reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(object) + offset);
}

// A missing field and a reference without an engine object both read as kInstanceIDNone, so an
// element may lack any of its three textures.
InstanceID TextureIn(ScriptingObjectPtr object, int32_t offset)
{
    if (offset < 0)
        return kInstanceIDNone;
    Object* texture = GetEngineObjectFromScriptingObject(*Slot(object, offset));
    return texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
}

// Without a field or a texture the slot stays as the new object was created.
void StoreTexture(ScriptingObjectPtr object, int32_t offset, InstanceID texture)
{
    if (offset >= 0 && texture != kInstanceIDNone)
        StoreScriptingReference(Slot(object, offset), GetScriptingWrapper(PPtr<Object>::FromInstanceID(texture).Get()));
}

// Builds a new array and new elements on every call, so a script's changes to them reach the
// settings only when it assigns the array back.
ScriptingArrayPtr LightmapSettings_get_lightmaps()
{
    const dynamic_array<LightmapData>& lightmaps = Current().GetLightmaps();
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(kCoreLightmapData);
    // The elements are references to objects, so the element size is that of a pointer and not of
    // the native LightmapData.
    ScriptingArrayPtr array = CreateScriptingArray(klass, int32_t(sizeof(ScriptingObjectPtr)), int32_t(lightmaps.size()));
    const LightmapDataFields fields = FieldsOf(klass);
    for (size_t i = 0; i < lightmaps.size(); ++i)
    {
        ScriptingObjectPtr element = CreateScriptingObject(klass);
        StoreTexture(element, fields.color, lightmaps[i].m_Lightmap);
        StoreTexture(element, fields.directional, lightmaps[i].m_DirLightmap);
        StoreTexture(element, fields.shadowMask, lightmaps[i].m_ShadowMask);
        SetScriptingArrayObjectElement(array, int32_t(i), element);
    }
    return array;
}

// Checks the settings, the array and then each element before it builds the native list, so a
// refused array leaves the previous lightmaps in place.
void LightmapSettings_set_lightmaps(ScriptingArrayPtr value)
{
    LightmapSettings& settings = Current();
    if (value == nullptr)
        RaiseArgumentNullException("value");
    const int32_t count = GetScriptingArrayLength(value);
    // Refused before anything is allocated: a raised exception leaves without running destructors.
    for (int32_t i = 0; i < count; ++i)
        if (GetScriptingArrayObjectElement(value, i) == nullptr)
            RaiseArgumentException("Element %d is null", i);
    const LightmapDataFields fields = FieldsOf(GetCoreScriptingClasses().Class(kCoreLightmapData));
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.reserve(size_t(count));
    // The pass above found no null element, so the textures can be read from each one directly.
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayObjectElement(value, i);
        lightmaps.push_back(LightmapData{TextureIn(element, fields.color), TextureIn(element, fields.directional), TextureIn(element, fields.shadowMask)});
    }
    // The whole list is handed over at once; an empty script array passes a count of 0.
    settings.SetLightmaps(lightmaps.data(), lightmaps.size());
}

int32_t LightmapSettings_get_lightmapsMode() { return Current().GetLightmapsMode(); }
void LightmapSettings_set_lightmapsMode(int32_t mode)
{
    // The settings decide which modes are valid; a false answer becomes the script exception.
    if (!Current().SetLightmapsMode(mode))
        RaiseArgumentException("Invalid value for lightmaps mode");
}

ScriptingObjectPtr LightmapSettings_get_lightProbes() { return GetScriptingWrapper(Current().GetLightProbes()); }
void LightmapSettings_set_lightProbes(ScriptingObjectPtr value)
{
    // Resolved first, so that missing settings raise whatever the value is.
    LightmapSettings& settings = Current();
    Object* set = GetEngineObjectFromScriptingObject(value);
    // Only the instance ID is stored, and null clears it. Whether the ID names a probe set is
    // decided when the settings resolve it.
    settings.SetLightProbes(set != nullptr ? set->GetInstanceID() : kInstanceIDNone);
}

void LightmapSettings_Reset()
{
    LightmapSettings& settings = Current();
    settings.Reset();
    // Must come after Reset so that it works on the restored values and not on the old ones.
    settings.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// The four calls below read and write the fields of the current settings directly, so a getter
// returns what was last set on those settings.
float DynamicGI_get_indirectScale() { return Current().GetGISettings().m_IndirectOutputScale; }
void DynamicGI_set_indirectScale(float value) { Current().GetGISettings().m_IndirectOutputScale = value; }
float DynamicGI_get_updateThreshold() { return Current().GetGISettings().m_TemporalCoherenceThreshold; }
void DynamicGI_set_updateThreshold(float value) { Current().GetGISettings().m_TemporalCoherenceThreshold = value; }

// The name is used twice: LIGHTMAPS_CALL(Reset) gives the script name
// "TovanEngine.LightmapSettings::Reset" and the function LightmapSettings_Reset. A new function
// must therefore be named after its script method.
#define LIGHTMAPS_CALL(name) {"TovanEngine.LightmapSettings::" #name, reinterpret_cast<const void*>(LightmapSettings_##name)}
// Pairs in the same way with the DynamicGI_ functions, under the DynamicGI script class.
#define DYNAMIC_GI_CALL(name) {"TovanEngine.DynamicGI::" #name, reinterpret_cast<const void*>(DynamicGI_##name)}
const InternalCallEntry kLightmapSettingsCalls[] = {
    LIGHTMAPS_CALL(get_lightmaps),
    LIGHTMAPS_CALL(set_lightmaps),
    LIGHTMAPS_CALL(get_lightmapsMode),
    LIGHTMAPS_CALL(set_lightmapsMode),
    LIGHTMAPS_CALL(get_lightProbes),
    LIGHTMAPS_CALL(set_lightProbes),
    LIGHTMAPS_CALL(Reset),
    DYNAMIC_GI_CALL(get_indirectScale),
    DYNAMIC_GI_CALL(set_indirectScale),
    DYNAMIC_GI_CALL(get_updateThreshold),
    DYNAMIC_GI_CALL(set_updateThreshold),
    {nullptr, nullptr},
};
#undef LIGHTMAPS_CALL
#undef DYNAMIC_GI_CALL
}

void RegisterLightmapSettingsBindings()
{
    RegisterInternalCallBlock(kLightmapSettingsCalls);
}
