// Script entries of the active render settings and of the environment update. Every entry works
// on the settings in manager context slot 25; with no active settings it raises a null
// reference, before anything is changed.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
// The render settings entries reach their object through here. The dereference relies on
// RaiseNullException not returning, so the entries need no check of their own.
RenderSettings& Active()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        RaiseNullException();
    return *settings;
}

ScriptingObjectPtr RS_GetRenderSettings() { return GetScriptingWrapper(&Active()); }
void RS_Reset()
{
    RenderSettings& settings = Active();
    settings.Reset();
    // AwakeFromLoad has to come second, since run first it would work on the values Reset is about
    // to replace.
    settings.AwakeFromLoad(kDefaultAwakeFromLoad);
}

// Flags cross to script code as one byte: the getter gives exactly 0 or 1, and the setter takes
// any non-zero value as true.
uint8_t RS_get_fog() { return Active().GetUseFog() ? 1 : 0; }
void RS_set_fog(uint8_t value) { Active().SetUseFog(value != 0); }
int32_t RS_get_fogMode() { return Active().GetFogMode(); }
// The number is passed on unchecked here; ApplyFog turns on no fog keyword for a mode it doesn't
// know.
void RS_set_fogMode(int32_t value) { Active().SetFogMode(value); }
float RS_get_fogDensity() { return Active().GetFogDensity(); }
void RS_set_fogDensity(float value) { Active().SetFogDensity(value); }
float RS_get_fogStartDistance() { return Active().GetLinearFogStart(); }
// Start and end are set one at a time, so a script moving both passes through a mixed range.
// ApplyFog copes with an equal pair by leaving the linear terms at 0.
void RS_set_fogStartDistance(float value) { Active().SetLinearFogStart(value); }
float RS_get_fogEndDistance() { return Active().GetLinearFogEnd(); }
void RS_set_fogEndDistance(float value) { Active().SetLinearFogEnd(value); }
// Structs cross by pointer instead of by value. The result is written only once Active() has
// returned, so it stays untouched when there are no settings; the pointer itself isn't checked.
void RS_INTERNAL_get_fogColor(ColorRGBAf* out) { *out = Active().GetFogColor(); }
void RS_INTERNAL_set_fogColor(const ColorRGBAf* value) { Active().SetFogColor(*value); }

void RS_INTERNAL_get_ambientSkyColor(ColorRGBAf* out) { *out = Active().GetAmbientSkyColor(); }
void RS_INTERNAL_set_ambientSkyColor(const ColorRGBAf* value) { Active().SetAmbientSkyColor(*value); }
void RS_INTERNAL_get_ambientEquatorColor(ColorRGBAf* out) { *out = Active().GetAmbientEquatorColor(); }
void RS_INTERNAL_set_ambientEquatorColor(const ColorRGBAf* value) { Active().SetAmbientEquatorColor(*value); }
void RS_INTERNAL_get_ambientGroundColor(ColorRGBAf* out) { *out = Active().GetAmbientGroundColor(); }
void RS_INTERNAL_set_ambientGroundColor(const ColorRGBAf* value) { Active().SetAmbientGroundColor(*value); }
float RS_get_ambientIntensity() { return Active().GetAmbientIntensity(); }
// UpdateAmbientProbe uses the intensity only in skybox mode with a material; flat, trilight and
// custom ambient ignore it.
void RS_set_ambientIntensity(float value) { Active().SetAmbientIntensity(value); }
int32_t RS_get_ambientMode() { return Active().GetAmbientMode(); }
void RS_set_ambientMode(int32_t value) { Active().SetAmbientMode(value); }
void RS_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* out) { *out = Active().GetAmbientProbe(); }
// In skybox mode a probe set here can be overwritten by DynamicGI_UpdateEnvironment, which stores
// the skybox's own probe through the same setter. Custom mode uses the probe unscaled.
void RS_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value) { Active().SetAmbientProbe(*value); }
void RS_INTERNAL_get_subtractiveShadowColor(ColorRGBAf* out) { *out = Active().GetSubtractiveShadowColor(); }
void RS_INTERNAL_set_subtractiveShadowColor(const ColorRGBAf* value) { Active().SetSubtractiveShadowColor(*value); }

float RS_get_haloStrength() { return Active().GetHaloStrength(); }
void RS_set_haloStrength(float value) { Active().SetHaloStrength(value); }
float RS_get_flareStrength() { return Active().GetFlareStrength(); }
void RS_set_flareStrength(float value) { Active().SetFlareStrength(value); }
float RS_get_flareFadeSpeed() { return Active().GetFlareFadeSpeed(); }
void RS_set_flareFadeSpeed(float value) { Active().SetFlareFadeSpeed(value); }

ScriptingObjectPtr RS_get_skybox() { return GetScriptingWrapper(Active().GetSkyboxMaterial()); }
void RS_set_skybox(ScriptingObjectPtr value)
{
    // Active() runs first on its own line, so missing settings raise before the script object is
    // looked at. The sun and custom reflection setters keep the same order.
    RenderSettings& settings = Active();
    settings.SetSkyboxMaterial(EngineObjectAs<Material>(value));
}
// Can return a light no script ever assigned: with no sun set, GetSun falls back to the brightest
// directional light. Reading the value and writing it back can therefore pin that light as the
// sun.
ScriptingObjectPtr RS_get_sun() { return GetScriptingWrapper(Active().GetSun()); }
void RS_set_sun(ScriptingObjectPtr value)
{
    RenderSettings& settings = Active();
    settings.SetSun(EngineObjectAs<Light>(value));
}
ScriptingObjectPtr RS_get_customReflection() { return GetScriptingWrapper(Active().GetCustomReflection()); }
void RS_set_customReflection(ScriptingObjectPtr value)
{
    RenderSettings& settings = Active();
    settings.SetCustomReflection(EngineObjectAs<Cubemap>(value));
}
int32_t RS_get_defaultReflectionMode() { return Active().GetDefaultReflectionMode(); }
void RS_set_defaultReflectionMode(int32_t value) { Active().SetDefaultReflectionMode(value); }
int32_t RS_get_defaultReflectionResolution() { return Active().GetDefaultReflectionResolution(); }
void RS_set_defaultReflectionResolution(int32_t value) { Active().SetDefaultReflectionResolution(value); }
int32_t RS_get_reflectionBounces() { return Active().GetReflectionBounces(); }
void RS_set_reflectionBounces(int32_t value) { Active().SetReflectionBounces(value); }
float RS_get_reflectionIntensity() { return Active().GetReflectionIntensity(); }
void RS_set_reflectionIntensity(float value) { Active().SetReflectionIntensity(value); }

// The ambient probe is refreshed first, so the settings are up to date when the realtime GI is
// told to invalidate its environment. With no active settings, Active() raises and the GI isn't
// touched.
void DynamicGI_UpdateEnvironment()
{
    Active().UpdateEnvironmentFromSkybox();
    GetRealtimeGI().InvalidateEnvironment();
}

// One name gives both halves: RS_ENTRY(get_fog) pairs the string
// TovanEngine.RenderSettings::get_fog with RS_get_fog, so the function name after RS_ must match
// the script name exactly. The cast drops the signature, so the compiler can't catch a mismatch
// with the script declaration.
#define RS_ENTRY(name) {"TovanEngine.RenderSettings::" #name, reinterpret_cast<const void*>(RS_##name)}
// The null pair ends the table; new entries belong above it.
const InternalCallEntry kRenderSettingsCalls[] = {
    RS_ENTRY(GetRenderSettings),
    RS_ENTRY(Reset),
    RS_ENTRY(get_fog), RS_ENTRY(set_fog),
    RS_ENTRY(get_fogMode), RS_ENTRY(set_fogMode),
    RS_ENTRY(get_fogDensity), RS_ENTRY(set_fogDensity),
    RS_ENTRY(get_fogStartDistance), RS_ENTRY(set_fogStartDistance),
    RS_ENTRY(get_fogEndDistance), RS_ENTRY(set_fogEndDistance),
    RS_ENTRY(INTERNAL_get_fogColor), RS_ENTRY(INTERNAL_set_fogColor),
    // The old single ambient colour is the sky colour.
    {"TovanEngine.RenderSettings::INTERNAL_get_ambientLight", reinterpret_cast<const void*>(RS_INTERNAL_get_ambientSkyColor)},
    {"TovanEngine.RenderSettings::INTERNAL_set_ambientLight", reinterpret_cast<const void*>(RS_INTERNAL_set_ambientSkyColor)},
    RS_ENTRY(INTERNAL_get_ambientSkyColor), RS_ENTRY(INTERNAL_set_ambientSkyColor),
    RS_ENTRY(INTERNAL_get_ambientEquatorColor), RS_ENTRY(INTERNAL_set_ambientEquatorColor),
    RS_ENTRY(INTERNAL_get_ambientGroundColor), RS_ENTRY(INTERNAL_set_ambientGroundColor),
    RS_ENTRY(get_ambientIntensity), RS_ENTRY(set_ambientIntensity),
    RS_ENTRY(get_ambientMode), RS_ENTRY(set_ambientMode),
    RS_ENTRY(INTERNAL_get_ambientProbe), RS_ENTRY(INTERNAL_set_ambientProbe),
    RS_ENTRY(INTERNAL_get_subtractiveShadowColor), RS_ENTRY(INTERNAL_set_subtractiveShadowColor),
    RS_ENTRY(get_haloStrength), RS_ENTRY(set_haloStrength),
    RS_ENTRY(get_flareStrength), RS_ENTRY(set_flareStrength),
    RS_ENTRY(get_flareFadeSpeed), RS_ENTRY(set_flareFadeSpeed),
    RS_ENTRY(get_skybox), RS_ENTRY(set_skybox),
    RS_ENTRY(get_sun), RS_ENTRY(set_sun),
    RS_ENTRY(get_customReflection), RS_ENTRY(set_customReflection),
    RS_ENTRY(get_defaultReflectionMode), RS_ENTRY(set_defaultReflectionMode),
    RS_ENTRY(get_defaultReflectionResolution), RS_ENTRY(set_defaultReflectionResolution),
    RS_ENTRY(get_reflectionBounces), RS_ENTRY(set_reflectionBounces),
    RS_ENTRY(get_reflectionIntensity), RS_ENTRY(set_reflectionIntensity),
    {"TovanEngine.DynamicGI::UpdateEnvironment", reinterpret_cast<const void*>(DynamicGI_UpdateEnvironment)},
    {nullptr, nullptr},
};
#undef RS_ENTRY

}

void RegisterRenderSettingsBindings()
{
    RegisterInternalCallBlock(kRenderSettingsCalls);
}
