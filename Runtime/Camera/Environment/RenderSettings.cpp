// The render settings object: defaults, validation, its class set-up (the light manager and the
// environment managers live as long as the class) and the setters with their follow-ups.
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Probes/LightProbeProxyVolumeManager.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{
// Probe changes smaller than this are noise of the probe computation.
const float kAmbientProbeTolerance = 0.00001f;

// The probe context's capture installed before ours (the probe set's), run first.
bool ProbesDiffer(const SphericalHarmonicsL2& a, const SphericalHarmonicsL2& b)
{
    // Each coefficient is compared on its own and the first one beyond the tolerance decides.
    // Small differences do not add up: a probe whose coefficients have all moved by 0.000005 still
    // counts as the same.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        if (std::fabs(a.sh[i] - b.sh[i]) > kAmbientProbeTolerance)
            return true;
    return false;
}
}

// The three callbacks are static and serve the class as a whole, so what they create is shared by
// all RenderSettings objects, however many scenes are loaded.
IMPLEMENT_OBJECT_CLASS(RenderSettings, {.persistentTypeID = 104,
                                        .callbacks = {.initialize = RenderSettings::InitializeClass,
                                                      .postInitialize = RenderSettings::PostInitializeClass,
                                                      .cleanup = RenderSettings::CleanupClass}})


InstanceID FindBuiltinSpotCookieID()
{
    // Without a resource manager the answer is the "none" id, which Reset then stores as the spot
    // cookie.
    BuiltinResourceManager* resources = GetBuiltinResourceManagerPtr();
    return resources != nullptr ? resources->FindInstanceID(Texture2D::GetTypeStatic(), core::string("Soft.psd")) : kInstanceIDNone;
}

RenderSettings* GetRenderSettingsPtr()
{
    // The slot holds a plain Object, so its type is checked before the cast; an empty slot or an
    // object of another type gives null.
    Object* manager = GetManagerFromContext(kRenderSettingsSlot);
    return manager != nullptr && manager->Is<RenderSettings>() ? static_cast<RenderSettings*>(manager) : nullptr;
}

// The two parameters exist to fit the didChangeActiveScene callback. The settings are taken from
// the manager slot instead, and with none there the call does nothing.
void ApplyActiveRenderSettings(int32_t, int32_t)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyRenderSettings();
}

// These defaults are repeated in Reset, so a changed value has to be changed in both places. The
// built-in spot cookie is not looked up here; only Reset assigns it.
RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_AmbientSkyColor(0.212f, 0.227f, 0.259f, 1.0f)
    , m_AmbientEquatorColor(0.114f, 0.125f, 0.133f, 1.0f)
    , m_AmbientGroundColor(0.047f, 0.043f, 0.035f, 1.0f)
    , m_AmbientIntensity(1.0f)
    , m_AmbientMode(kAmbientModeSkybox)
    , m_SubtractiveShadowColor(0.42f, 0.478f, 0.627f, 1.0f)
    , m_HaloStrength(0.5f)
    , m_FlareStrength(1.0f)
    , m_FlareFadeSpeed(3.0f)
    , m_Fog(false)
    , m_FogMode(kFogModeExponentialSquared)
    , m_FogColor(0.5f, 0.5f, 0.5f, 1.0f)
    , m_LinearFogStart(0.0f)
    , m_LinearFogEnd(300.0f)
    , m_FogDensity(0.01f)
    , m_Reserved(0)
    , m_ReflectionIntensity(1.0f)
    , m_DefaultReflectionMode(kDefaultReflectionSkybox)
    , m_DefaultReflectionResolution(128)
    , m_ReflectionBounces(1)
    , m_IndirectSpecularColor(0.0f, 0.0f, 0.0f, 1.0f)
{
    // The probes are missing from the initialiser list, so they are cleared here before anything
    // can compare against them or read them.
    m_AmbientProbe.Clear();
    m_AmbientProbeInUse.Clear();
}

// Restores the defaults in memory only; nothing here applies them to the device, so the caller has
// to follow with ApplyRenderSettings where that matters. The skybox material, the sun, the
// generated reflection and both probes keep their values.
void RenderSettings::Reset()
{
    Super::Reset();
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogModeExponentialSquared;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    // The cookie is set by id, so resetting does not resolve the texture; GetSpotCookie does that
    // on demand.
    m_SpotCookie.SetInstanceID(FindBuiltinSpotCookieID());
    m_HaloTexture.SetInstanceID(kInstanceIDNone);
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = kDefaultReflectionSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_CustomReflection.SetInstanceID(kInstanceIDNone);
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Brings stored values into range without applying them. It also runs from the resolution and
// bounce setters, where it checks every field below and not just the one being set.
void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    // There is a lower bound only: 1 becomes 2, while large resolutions pass unchanged.
    m_DefaultReflectionResolution = std::max(m_DefaultReflectionResolution, 2);
    // An end before the start is moved just behind it, keeping the start: start 50 and end 20 give
    // an end of 50.01.
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    // A request for 0 bounces becomes 1, and one for 9 becomes 5.
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

// Applies the settings only for a default awake of the object in the manager slot. Without the
// slot check, settings of another loaded scene would overwrite the fog and ambient state of the
// active one.
void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loads are applied when their scene becomes the active one.
    if (mode == kDefaultAwakeFromLoad && GetRenderSettingsPtr() == this)
        ApplyRenderSettings();
}

// ---- class set-up ------------------------------------------------------------------------------

void RenderSettings::InitializeClass()
{
    // Data stored under the first field name is accepted for the second, so a stored
    // m_AmbientSkyboxAmount is read as m_AmbientIntensity.
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    // The managers are created before the scene callback is registered at the end, so an active
    // scene change finds them in place when it applies the settings.
    LightManager::InitializeClass();
    CreateCustomRenderTextureManager();
    ReflectionProbes::Create();
    LightProbeProxyVolumeManager::Create();
    (void)GetGlobalCallbacks().didChangeActiveScene.RegisterOnce(&ApplyActiveRenderSettings);
}

void RenderSettings::PostInitializeClass()
{
    // Textures need a device; programs without one (tools, most tests) have no built-in textures.
    if (IsGfxDevice())
        CreateBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    // The callback goes first: a scene change arriving later would apply settings through managers
    // that are being destroyed.
    GetGlobalCallbacks().didChangeActiveScene.Unregister(&ApplyActiveRenderSettings);
    LightManager::CleanupClass();
    DestroyCustomRenderTextureManager();
    LightProbeProxyVolumeManager::Destroy();
    ReflectionProbes::Destroy();
}

// ---- references -----------------------------------------------------------------------------------

Texture2D* RenderSettings::GetSpotCookie() const { return m_SpotCookie.Get(); }
// These getters resolve the stored reference and may answer null. The ID getters in the header
// return the stored id without resolving it.
Cubemap* RenderSettings::GetCustomReflection() const { return m_CustomReflection.Get(); }
Cubemap* RenderSettings::GetGeneratedSkyboxReflection() const { return m_GeneratedSkyboxReflection.Get(); }
Material* RenderSettings::GetSkyboxMaterial() const { return m_SkyboxMaterial.Get(); }

// ---- setters ------------------------------------------------------------------------------------------

void RenderSettings::SetUseFog(bool fog) { m_Fog = fog; ApplyFog(); }
void RenderSettings::SetFogMode(int32_t mode) { m_FogMode = mode; ApplyFog(); }
// The density is kept as given; the clamp to 0 to 1 happens only when CheckConsistency runs.
void RenderSettings::SetFogDensity(float density) { m_FogDensity = density; ApplyFog(); }
void RenderSettings::SetLinearFogStart(float start) { m_LinearFogStart = start; ApplyFog(); }
void RenderSettings::SetLinearFogEnd(float end) { m_LinearFogEnd = end; ApplyFog(); }
void RenderSettings::SetFogColor(const ColorRGBAf& color) { m_FogColor = color; ApplyFog(); }

// The ambient setters store first and then rebuild the probe in use, which is derived from the
// stored values.
void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& color) { m_AmbientSkyColor = color; UpdateAmbientProbe(); }
void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& color) { m_AmbientEquatorColor = color; UpdateAmbientProbe(); }
void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& color) { m_AmbientGroundColor = color; UpdateAmbientProbe(); }
void RenderSettings::SetAmbientIntensity(float intensity) { m_AmbientIntensity = intensity; UpdateAmbientProbe(); }
void RenderSettings::SetAmbientMode(int32_t mode) { m_AmbientMode = mode; UpdateAmbientProbe(); }

// Stores all three colours before a single probe update. Calling the three separate setters would
// update the probe three times, twice from a mix of old and new colours.
void RenderSettings::SetAmbientColors(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
{
    m_AmbientSkyColor = sky;
    m_AmbientEquatorColor = equator;
    m_AmbientGroundColor = ground;
    UpdateAmbientProbe();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    // The comparison is with the stored probe, not the one in use. A probe within the tolerance is
    // dropped entirely, so neither follow-up runs.
    if (!ProbesDiffer(probe, m_AmbientProbe))
        return;
    m_AmbientProbe = probe;
    UpdateIndirectSpecularColor();
    UpdateAmbientProbe();
}

// Only stores the colour; it reaches the device the next time SetupAmbient runs.
void RenderSettings::SetSubtractiveShadowColor(const ColorRGBAf& color) { m_SubtractiveShadowColor = color; }

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    // Halo strength has no bearing on flares, so only halos are refreshed; the two flare setters
    // below do the opposite.
    UpdateLightHalosAndFlares(kUpdateHalosOnly);
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    UpdateLightHalosAndFlares(kUpdateFlaresOnly);
}

void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    UpdateLightHalosAndFlares(kUpdateFlaresOnly);
}

// Only the reference is kept. GetSun resolves it when asked and falls back to the brightest
// directional light.
void RenderSettings::SetSun(Light* sun) { m_Sun = PPtr<Light>(sun); }

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = PPtr<Material>(material);
    // With a skybox present, or in custom reflection mode, the default reflection is left alone
    // and only the specular colour follows. A null material in skybox mode is the case that
    // continues below.
    if (m_SkyboxMaterial.Get() != nullptr || m_DefaultReflectionMode == kDefaultReflectionCustom)
    {
        UpdateIndirectSpecularColor();
        return;
    }
    // Without a skybox the reflection generated from the old one would be stale.
    ClearGeneratedSkyboxReflection();
    // The old reflection must be cleared before this call, or the default reflection would be set
    // up from it again.
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    // An exact comparison: setting the same intensity again costs neither of the two updates.
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::SetDefaultReflectionMode(int32_t mode) { m_DefaultReflectionMode = mode; UpdateDefaultReflection(); }
void RenderSettings::SetCustomReflection(Cubemap* cubemap) { m_CustomReflection = PPtr<Cubemap>(cubemap); UpdateDefaultReflection(); }

// Takes the cubemap made from the skybox and hands the default reflection on at once, so the
// caller needs no further call.
void RenderSettings::SetGeneratedSkyboxReflection(Cubemap* cubemap)
{
    m_GeneratedSkyboxReflection = PPtr<Cubemap>(cubemap);
    UpdateDefaultReflection();
}

// Drops the reference but does not destroy the cubemap. It has no follow-up of its own, so callers
// run UpdateDefaultReflection afterwards, as SetSkyboxMaterial does.
void RenderSettings::ClearGeneratedSkyboxReflection()
{
    if (m_GeneratedSkyboxReflection.Get() != nullptr)
        m_GeneratedSkyboxReflection.SetInstanceID(kInstanceIDNone);
}

void RenderSettings::SetDefaultReflectionResolution(int32_t resolution)
{
    m_DefaultReflectionResolution = resolution;
    // Raises a resolution below 2 to 2. As the check covers the whole object, a fog density of 3
    // set earlier also becomes 1 here.
    CheckConsistency();
}

void RenderSettings::SetReflectionBounces(int32_t bounces)
{
    m_ReflectionBounces = bounces;
    CheckConsistency();
}

// The result grows from 0 at no distance towards 1. Density 0.01 at distance 100 gives x = 1 and a
// factor of 1 - 1/e, about 0.63; at distance 50 it is about 0.22.
float RenderSettings::CalculateFogFactor(float density, float distance)
{
    const float x = density * distance;
    return 1.0f - std::exp(-(x * x));
}

float RenderSettings::CalculateFogFactor(float distance) const
{
    // The density is used even in linear mode, where the start and end distances play no part in
    // this result.
    return m_Fog ? CalculateFogFactor(m_FogDensity, distance) : 0.0f;
}
