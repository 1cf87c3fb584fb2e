// Script calls of Light: its colour, intensity, range and shadows, cookie and flare, baking state,
// falloff tables, command buffers at its render events and the list of lights by type and layer.
// Setters give the light its own copy of shared light data before they write. Argument checks run
// before the light is resolved, and every raise comes before anything native is allocated.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/CommandBuffers/CameraCommandBuffers.h"
#include "Runtime/Camera/CommandBuffers/CommandBufferScriptArguments.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Gives null for a null script reference, for a wrapper with no native object and for an object
// that is not a Light. It never raises itself, so code that only wants the light for a message can
// call it before the null check proper.
Light* LightOrNull(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetEngineObjectFromScriptingObject(self) : nullptr;
    return object != nullptr && object->Is<Light>() ? static_cast<Light*>(object) : nullptr;
}

// Turns each case in which LightOrNull gives null into a script null exception. The dereference at
// the end relies on the raise not returning.
Light& LightReceiver(ScriptingObjectPtr self)
{
    Light* light = LightOrNull(self);
    if (light == nullptr)
        RaiseNullException();
    return *light;
}

// For reading only: the block may be shared, so a write through this reference would show on the
// other lights that use it. Setters take WritableData instead.
SharedLightData& Data(ScriptingObjectPtr self) { return LightReceiver(self).GetLightData(); }

// The light's own copy of its data, for writing.
SharedLightData& WritableData(ScriptingObjectPtr self)
{
    Light& light = LightReceiver(self);
    // Must come before the data is fetched: a reference taken earlier could still name the shared
    // block.
    light.EnsureUniqueLightData();
    return light.GetLightData();
}

// Makes a getter and setter pair for a field that is stored exactly as the script gives it, with
// no range check. Settings that need a check, or that go through one of Light's own setters, are
// written out below. The cast in the getter converts the stored type to the script's.
#define LIGHT_FIELD(name, type, field)                                                  \
    type Light_get_##name(ScriptingObjectPtr self) { return type(Data(self).field); } \
    void Light_set_##name(ScriptingObjectPtr self, type value) { WritableData(self).field = value; }
LIGHT_FIELD(cullingMask, int32_t, m_CullingMask)
LIGHT_FIELD(bounceIntensity, float, m_BounceIntensity)
LIGHT_FIELD(colorTemperature, float, m_ColorTemperature)
LIGHT_FIELD(shadowBias, float, m_Shadows.m_Bias)
LIGHT_FIELD(shadowNormalBias, float, m_Shadows.m_NormalBias)
LIGHT_FIELD(shadowNearPlane, float, m_Shadows.m_NearPlane)
LIGHT_FIELD(shadowCustomResolution, int32_t, m_Shadows.m_CustomResolution)
#undef LIGHT_FIELD

int32_t Light_get_renderMode(ScriptingObjectPtr self) { return Data(self).m_RenderMode; }
int32_t Light_get_shadows(ScriptingObjectPtr self) { return Data(self).m_Shadows.m_Type; }
int32_t Light_get_shadowResolution(ScriptingObjectPtr self) { return Data(self).m_Shadows.m_Resolution; }
float Light_get_shadowStrength(ScriptingObjectPtr self) { return Data(self).m_Shadows.m_Strength; }
float Light_get_spotAngle(ScriptingObjectPtr self) { return Data(self).m_SpotAngle; }
float Light_get_cookieSize(ScriptingObjectPtr self) { return Data(self).m_CookieSize; }
int32_t Light_get_type(ScriptingObjectPtr self) { return Data(self).m_Type; }
float Light_get_intensity(ScriptingObjectPtr self) { return Data(self).m_Intensity; }

void Light_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    const SharedLightData& data = Data(self);
    // The light is resolved first, so a null light raises before a null out pointer is looked at.
    RaiseNullReferenceIfNull(out);
    *out = data.m_Color;
}

void Light_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    Light& light = LightReceiver(self);
    RaiseNullReferenceIfNull(color);
    // Reached only when both the light and the pointer have passed, so a raise leaves the colour
    // as it was.
    light.SetColor(*color);
}

// Soft shadows have no settings of their own in this player.
float Light_get_shadowSoftness(ScriptingObjectPtr) { return 4.0f; }
// The value is dropped: after a script sets 8, the getter still answers 4.
void Light_set_shadowSoftness(ScriptingObjectPtr, float) {}
float Light_get_shadowSoftnessFade(ScriptingObjectPtr) { return 1.0f; }
void Light_set_shadowSoftnessFade(ScriptingObjectPtr, float) {}

// A static property with no light behind it: it reads the current quality level's settings.
int32_t Light_get_pixelLightCount() { return GetQualitySettings().GetCurrent().pixelLightCount; }
void Light_set_pixelLightCount(int32_t count) { GetQualitySettings().SetPixelLightCount(count); }

void Light_set_renderMode(ScriptingObjectPtr self, int32_t mode)
{
    // 0, 1 and 2 pass; -1 and 3 raise and leave the light's data alone.
    if (mode < 0 || mode > 2)
        RaiseArgumentException("Invalid value for renderMode");
    WritableData(self).m_RenderMode = mode;
}

void Light_set_shadows(ScriptingObjectPtr self, int32_t shadows)
{
    if (shadows < 0 || shadows > 2)
        RaiseArgumentException("Invalid value for shadows");
    // Goes through the light's SetShadows rather than straight into the field, unlike renderMode
    // above.
    LightReceiver(self).SetShadows(shadows);
}

void Light_set_shadowResolution(ScriptingObjectPtr self, int32_t resolution)
{
    // Unlike the two checks above, -1 is a legal value here, so the accepted range is -1 to 3.
    if (resolution < -1 || resolution > 3)
        RaiseArgumentException("Invalid value for shadowResolution");
    WritableData(self).m_Shadows.m_Resolution = resolution;
}

void Light_set_shadowStrength(ScriptingObjectPtr self, float strength)
{
    // NaN needs its own test because it fails both of clamp's comparisons and would come out
    // unchanged; it becomes 1. Otherwise 1.5 becomes 1 and -0.2 becomes 0.
    const float clamped = std::isnan(strength) ? 1.0f : std::clamp(strength, 0.0f, 1.0f);
    if (clamped != strength || std::isnan(strength))
    {
        // A null light must not raise yet: the warning is logged first, without an object, and
        // WritableData below then raises.
        const Light* light = LightOrNull(self);
        // Large enough for the longest finite value: the lowest float prints as 47 characters,
        // which with the 43 of fixed text and the terminator makes 91.
        char message[96];
        snprintf(message, sizeof(message), "Shadow strength %f was clamped to 0..1 range.", double(strength));
        WarningStringObject(message, light != nullptr ? light->GetInstanceID() : kInstanceIDNone);
    }
    WritableData(self).m_Shadows.m_Strength = clamped;
}

void Light_set_type(ScriptingObjectPtr self, int32_t type) { LightReceiver(self).SetType(type); }
void Light_set_intensity(ScriptingObjectPtr self, float intensity) { LightReceiver(self).SetIntensity(intensity); }

// An area light's range is the one it last computed from its size and intensity.
float Light_get_range(ScriptingObjectPtr self)
{
    const SharedLightData& data = Data(self);
    return data.m_Type == kLightArea ? data.m_AreaRange : data.m_Range;
}

// The order of the arguments matters for NaN: max returns its first argument when the comparison
// fails, so NaN becomes 0, as does -5. With the arguments swapped, NaN would reach SetRange.
void Light_set_range(ScriptingObjectPtr self, float range) { LightReceiver(self).SetRange(std::max(0.0f, range)); }
void Light_set_spotAngle(ScriptingObjectPtr self, float angle) { LightReceiver(self).SetSpotAngle(angle); }
void Light_set_cookieSize(ScriptingObjectPtr self, float size) { LightReceiver(self).SetCookieSize(size); }

ScriptingObjectPtr Light_get_cookie(ScriptingObjectPtr self)
{
    // The data holds the cookie as an instance ID, and the none ID answers null without a lookup.
    const InstanceID cookie = Data(self).m_Cookie;
    return cookie != kInstanceIDNone ? InstanceIDToScriptingObject(cookie) : nullptr;
}

void Light_set_cookie(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    Light& light = LightReceiver(self);
    Object* object = texture != nullptr ? GetEngineObjectFromScriptingObject(texture) : nullptr;
    // A null reference, a wrapper with no native object and an object that is not a Texture all
    // pass null to SetCookie; none of them raises.
    light.SetCookie(object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr);
}

ScriptingObjectPtr Light_get_flare(ScriptingObjectPtr self)
{
    const InstanceID flare = LightReceiver(self).GetFlare();
    return flare != kInstanceIDNone ? InstanceIDToScriptingObject(flare) : nullptr;
}

void Light_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare) { LightReceiver(self).SetFlare(GetInstanceIDFromScriptingObject(flare)); }

// Any bit set in the mask counts as lightmapped. The call table also uses this getter for isBaked.
uint8_t Light_get_alreadyLightmapped(ScriptingObjectPtr self) { return Data(self).m_BakingOutput.lightmappingMask != 0 ? 1 : 0; }
void Light_set_alreadyLightmapped(ScriptingObjectPtr self, uint8_t value) { LightReceiver(self).SetAlreadyLightmapped(value != 0); }

// An empty table would take the realtime GI runtime's default table; this player has no such
// runtime, so the light keeps the table it has.
void Light_SetFalloffTable(ScriptingObjectPtr self, ScriptingArrayPtr input)
{
    if (input == nullptr)
        RaiseArgumentException("input array is null");
    const int32_t count = GetScriptingArrayLength(input);
    // An empty array has no element 0 to point at, so the pointer stays null; the loop below then
    // runs zero times and never reads it.
    const float* values = count > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(input, 0, int32_t(sizeof(float)))) : nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // too; testing for below 0 or above 1 would let it through.
        if (!(values[i] >= 0.0f && values[i] <= 1.0f))
            RaiseArgumentException("Falloff table index %d is outside of range 0.0 to 1.0", i);
    }
    // Values are checked before the length, so a table of five entries with a bad one reports that
    // entry's index, not the size. The size is spelled out in the message and has to change along
    // with kLightFalloffSampleCount.
    if (count != 0 && count != kLightFalloffSampleCount)
        RaiseArgumentException("Array size mismatch, table size should be 13.");
    // Runs for an empty table as well, so a null light still raises; the light also gets its own
    // copy of the data then, with the table unchanged.
    SharedLightData& data = WritableData(self);
    if (count != 0)
        (void)data.SetFalloffTable(values, size_t(count));
}

void Light_SetAllLightsFalloffToTovanLegacy() { SetAllLightsFalloffToLegacy(); }
void Light_SetAllLightsFalloffToInverseSquared() { SetAllLightsFalloffToInverseSquared(); }

// An event outside the light's lists would read and write past them: refused before anything
// changes.
Light& LightForEvent(ScriptingObjectPtr self, int32_t event)
{
    Light& light = LightReceiver(self);
    // Valid events run from 0 to kLightEventCount - 1. Callers use the returned light only after
    // this check, so the event they pass on is in range.
    if (event < 0 || event >= kLightEventCount)
        RaiseArgumentException("Light event %d is outside the light's %d events", event, kLightEventCount);
    return light;
}

void Light_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer, int32_t shadowPassMask)
{
    // The buffer is resolved before the light and the event, so a call with several bad arguments
    // reports the buffer first. The light's list is touched only once all three have passed.
    RenderingCommandBuffer& native = CommandBufferArgument(buffer);
    LightForEvent(self, event).AddCommandBuffer(event, &native, shadowPassMask);
}

void Light_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& native = CommandBufferArgument(buffer);
    LightForEvent(self, event).RemoveCommandBuffer(event, &native);
}

void Light_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event) { LightForEvent(self, event).RemoveCommandBuffers(event); }
void Light_RemoveAllCommandBuffers(ScriptingObjectPtr self) { LightReceiver(self).RemoveAllCommandBuffers(); }
int32_t Light_get_commandBufferCount(ScriptingObjectPtr self) { return LightGetCommandBufferCount(LightReceiver(self)); }

// Each element is a new script buffer that owns the reference taken for it.
ScriptingArrayPtr Light_GetCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    Light& light = LightForEvent(self, event);
    dynamic_array<RenderingCommandBuffer*> buffers(kMemTempAlloc);
    LightGetCommandBuffers(light, event, buffers);
    return CreateScriptCommandBufferArray(buffers);
}

ScriptingArrayPtr Light_GetLights(int32_t type, int32_t layer)
{
    LightManager* manager = GetLightManager();
    // Without a light manager the list is empty, so the script gets an array of length 0 rather
    // than null.
    dynamic_array<Light*> lights = manager != nullptr ? manager->GetLights(type, layer) : dynamic_array<Light*>(kMemTempAlloc);
    ScriptingArrayPtr array = CreateScriptingArray(FindEngineScriptingClass("Light"), int32_t(sizeof(void*)), int32_t(lights.size()));
    // Element i wraps light i, so the script array keeps the manager's order.
    for (size_t i = 0; i < lights.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), GetScriptingWrapper(lights[i]));
    return array;
}

// Builds the script name and the function from one token: GetLights gives
// "TovanEngine.Light::GetLights" and Light_GetLights. The cast discards the signature, so the
// compiler cannot notice when a function's parameters stop matching the script's declaration;
// change both together.
#define LIGHT_CALL(name) {"TovanEngine.Light::" #name, reinterpret_cast<const void*>(Light_##name)}
// Needs both a getter and a setter of that name. A read-only property such as commandBufferCount
// is entered with LIGHT_CALL(get_...) instead.
#define LIGHT_PROPERTY(name) LIGHT_CALL(get_##name), LIGHT_CALL(set_##name)
// The pair of nulls closes the table, so new entries go above it. isBaked is written out by hand
// because its script name differs from that of the function it shares with alreadyLightmapped.
const InternalCallEntry kLightCalls[] = {
    LIGHT_CALL(AddCommandBuffer),
    LIGHT_PROPERTY(alreadyLightmapped),
    LIGHT_PROPERTY(bounceIntensity),
    LIGHT_PROPERTY(colorTemperature),
    LIGHT_CALL(get_commandBufferCount),
    LIGHT_PROPERTY(cookie),
    LIGHT_PROPERTY(cookieSize),
    LIGHT_PROPERTY(cullingMask),
    LIGHT_PROPERTY(flare),
    LIGHT_PROPERTY(intensity),
    {"TovanEngine.Light::get_isBaked", reinterpret_cast<const void*>(Light_get_alreadyLightmapped)},
    LIGHT_PROPERTY(pixelLightCount),
    LIGHT_PROPERTY(range),
    LIGHT_PROPERTY(renderMode),
    LIGHT_PROPERTY(shadowBias),
    LIGHT_PROPERTY(shadowCustomResolution),
    LIGHT_PROPERTY(shadowNearPlane),
    LIGHT_PROPERTY(shadowNormalBias),
    LIGHT_PROPERTY(shadowResolution),
    LIGHT_PROPERTY(shadows),
    LIGHT_PROPERTY(shadowSoftness),
    LIGHT_PROPERTY(shadowSoftnessFade),
    LIGHT_PROPERTY(shadowStrength),
    LIGHT_PROPERTY(spotAngle),
    LIGHT_PROPERTY(type),
    LIGHT_CALL(GetCommandBuffers),
    LIGHT_CALL(GetLights),
    LIGHT_CALL(INTERNAL_get_color),
    LIGHT_CALL(INTERNAL_set_color),
    LIGHT_CALL(RemoveAllCommandBuffers),
    LIGHT_CALL(RemoveCommandBuffer),
    LIGHT_CALL(RemoveCommandBuffers),
    LIGHT_CALL(SetAllLightsFalloffToInverseSquared),
    LIGHT_CALL(SetAllLightsFalloffToTovanLegacy),
    LIGHT_CALL(SetFalloffTable),
    {nullptr, nullptr},
};
#undef LIGHT_PROPERTY
#undef LIGHT_CALL
}

void RegisterLightBindings()
{
    // The table has static storage, so its entries stay valid after this call returns.
    RegisterInternalCallBlock(kLightCalls);
}
