// How the render settings reach rendering: the device's built-in fog and ambient vectors, the fog
// keywords and global light textures of the default pass context, the ambient probe in use, the
// indirect specular colour, the default reflection and the lights' halos and flares.
#include <atomic>
#include <cmath>
#include "Runtime/Camera/Environment/Internal/BuiltinVectorByName.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Environment/SkyboxAmbientProbe.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
// density / √ln 2 and density / ln 2: the exponential fog terms shaders evaluate with exp2.
const float kFogExpSquaredFactor = 1.2011224f;
// At density 0.01 the plain exponential term is 0.01 * 1.442695 = 0.01442695; at distance 100,
// exp2(-1.442695) is about 0.368, the same as exp(-1).
const float kFogExpFactor = 1.442695f;

Vector4f AsVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }

// A built-in vector found by its shader name at its first write. The built-in names' slots are
// fixed for the process, and the ambient vectors are written every frame: searching the name
// table each time cost more than the writes.
struct BuiltinVectorSlot
{
    const char* name;
    std::atomic<int> index{-1};
};

// The slot is filled by the first write that finds the name. Relaxed order is enough, since the
// index is the only data passed between threads, and two threads that race here look up the same
// name and store the same number. A name that isn't found leaves -1 behind, so the next write
// searches again.
void WriteBuiltinVector(BuiltinVectorSlot& slot, const Vector4f& value)
{
    if (!IsGfxDevice())
        return;
    int index = slot.index.load(std::memory_order_relaxed);
    if (index < 0)
    {
        if (!FindBuiltinVector(slot.name, &index))
            return;
        slot.index.store(index, std::memory_order_relaxed);
    }
    SetBuiltinVector(GetGfxDevice().GetBuiltinParamValues(), index, value);
}

BuiltinVectorSlot s_FogStart{"tovan_FogStart"};
BuiltinVectorSlot s_FogEnd{"tovan_FogEnd"};
BuiltinVectorSlot s_FogDensity{"tovan_FogDensity"};
BuiltinVectorSlot s_FogParams{"tovan_FogParams"};
BuiltinVectorSlot s_FogColor{"tovan_FogColor"};
BuiltinVectorSlot s_HalfAmbientSky{"glstate_lightmodel_ambient"};
BuiltinVectorSlot s_AmbientSky{"tovan_AmbientSky"};
BuiltinVectorSlot s_AmbientEquator{"tovan_AmbientEquator"};
BuiltinVectorSlot s_AmbientGround{"tovan_AmbientGround"};
BuiltinVectorSlot s_IndirectSpecular{"tovan_IndirectSpecColor"};
BuiltinVectorSlot s_ShadowColor{"tovan_ShadowColor"};

ShaderPropertySheet* GlobalProperties()
{
    ShaderPassContext* context = GetDefaultPassContextPtr();
    return context != nullptr ? context->properties : nullptr;
}

void SetGlobalVector(ShaderPropertySheet& sheet, const char* name, const Vector4f& value)
{
    sheet.SetVector(FastPropertyName::FromName(name), &value, 0);
}

ColorRGBAf GammaToLinearRGB(const ColorRGBAf& c)
{
    return ColorRGBAf(GammaToLinearValue(c.r), GammaToLinearValue(c.g), GammaToLinearValue(c.b), c.a);
}

// Components can come out negative and are not clamped: UpdateAmbientProbe needs that to darken a
// direction when the sky or ground is dimmer than the equator.
ColorRGBAf Difference(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
}

void SetFogKeywords(int32_t mode)
{
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (context == nullptr)
        return;
    ShaderKeywordSet& keywords = context->keywords;
    // Clearing all three first keeps at most one fog keyword on, whatever was set before.
    // kFogModeNone or an unknown mode matches no branch below and leaves them all off.
    keywords.Disable(kKeywordFogLinear);
    keywords.Disable(kKeywordFogExp);
    keywords.Disable(kKeywordFogExp2);
    if (mode == kFogModeLinear)
        keywords.Enable(kKeywordFogLinear);
    else if (mode == kFogModeExponential)
        keywords.Enable(kKeywordFogExp);
    else if (mode == kFogModeExponentialSquared)
        keywords.Enable(kKeywordFogExp2);
}

// The global values the deferred and forward light passes start from.
void SetDefaultLightGlobals()
{
    ShaderPropertySheet* sheet = GlobalProperties();
    if (sheet == nullptr)
        return;
    sheet->SetTextureByName(FastPropertyName::FromName("_LightTextureB0"), GetBuiltinAttenuationTexture());
    sheet->SetTextureByName(FastPropertyName::FromName("_LightTexture0"), GetBuiltinWhiteTexture());
    sheet->SetTextureByName(FastPropertyName::FromName("_ShadowMapTexture"), GetBuiltinWhiteTexture());
    sheet->SetFloat(FastPropertyName::FromName("_LightAsQuad"), 0.0f, 0);
    SetGlobalVector(*sheet, "_LightPos", Vector4f(0, 0, 0, 1));
    SetGlobalVector(*sheet, "_LightDir", Vector4f(0, 0, 1, 0));
    SetGlobalVector(*sheet, "_LightColor", Vector4f(0, 0, 0, 0));
    SetGlobalVector(*sheet, "tovan_Lightmap_HDR", Vector4f(0, 0, 0, 0));
    SetGlobalVector(*sheet, "tovan_DynamicLightmap_HDR", Vector4f(0, 0, 0, 0));
}
}

void SetBuiltinVectorByName(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (FindBuiltinVector(name, &index))
        SetBuiltinVector(device.GetBuiltinParamValues(), index, value);
}

ColorRGBAf ConvertColorForActiveColorSpace(const ColorRGBAf& color)
{
    return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearRGB(color) : color;
}

void RenderSettings::ApplyFog()
{
    int32_t mode = kFogModeNone;
    // With fog off these values are still written, so that nothing of an earlier setting stays on
    // the device: zero density, zero terms and a far range.
    float start = 10000.0f, end = 20000.0f, density = 0.0f;
    Vector4f params(0, 0, 0, 0);
    if (m_Fog && m_FogMode != kFogModeNone)
    {
        mode = m_FogMode;
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        const float range = end - start;
        // A zero-length linear range would divide by zero: the linear terms stay 0.
        if (mode == kFogModeLinear && std::fabs(range) > 0.0001f)
        {
            // A shader can get the linear factor as distance * z + w, which is (end - distance) /
            // (end - start). For start 100 and end 300, z is -0.005 and w is 1.5: distance 100
            // gives 1, 200 gives 0.5 and 300 gives 0.
            params.z = -1.0f / range;
            params.w = end / range;
        }
        params.x = kFogExpSquaredFactor * density;
        params.y = kFogExpFactor * density;
    }
    WriteBuiltinVector(s_FogStart, Vector4f(start, start, start, start));
    WriteBuiltinVector(s_FogEnd, Vector4f(end, end, end, end));
    WriteBuiltinVector(s_FogDensity, Vector4f(density, density, density, density));
    WriteBuiltinVector(s_FogParams, params);
    WriteBuiltinVector(s_FogColor, AsVector(ConvertColorForActiveColorSpace(m_FogColor)));
    SetFogKeywords(mode);
}

// Rebuilds m_AmbientProbeInUse from the settings and leaves m_AmbientProbe alone, so repeated
// calls don't pile up the intensity.
void RenderSettings::UpdateAmbientProbe()
{
    // Skybox mode with no material matches neither early return and falls through to the colour
    // path, where it is treated as flat ambient of the sky colour.
    const bool skyboxResolves = GetSkyboxMaterial() != nullptr;
    if (m_AmbientMode == kAmbientModeSkybox && skyboxResolves)
    {
        m_AmbientProbeInUse.Clear();
        m_AmbientProbeInUse.AddWeighted(m_AmbientProbe, GammaToLinearValue(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientModeCustom)
    {
        // A custom probe is taken as given: the ambient intensity isn't applied.
        m_AmbientProbeInUse = m_AmbientProbe;
        return;
    }
    // The probe is built from linear values in both colour spaces, so this doesn't go through
    // ConvertColorForActiveColorSpace as SetupAmbient does.
    ColorRGBAf sky = GammaToLinearRGB(m_AmbientSkyColor);
    ColorRGBAf equator = GammaToLinearRGB(m_AmbientEquatorColor);
    ColorRGBAf ground = GammaToLinearRGB(m_AmbientGroundColor);
    if (m_AmbientMode == kAmbientModeFlat || m_AmbientMode == kAmbientModeSkybox)
        equator = ground = sky;
    m_AmbientProbeInUse.Clear();
    // The equator colour is the base from all directions; the lights from above and below add only
    // what differs from it. With sky 0.8, equator 0.5 and ground 0.1 in one linear channel, they
    // add 0.3 and -0.4. In flat mode both differences are 0.
    m_AmbientProbeInUse.AddAmbientLight(equator);
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0, 1, 0), Difference(sky, equator));
    m_AmbientProbeInUse.AddDirectionalLight(Vector3f(0, -1, 0), Difference(ground, equator));
}

// Halving comes after the colour space conversion. In linear space a component of 1 gives 0.5,
// while halving first would give about 0.21.
ColorRGBAf RenderSettings::GetHalfAmbientSkyColor() const
{
    const ColorRGBAf sky = ConvertColorForActiveColorSpace(m_AmbientSkyColor);
    return ColorRGBAf(sky.r * 0.5f, sky.g * 0.5f, sky.b * 0.5f, sky.a * 0.5f);
}

void RenderSettings::SetupAmbient() const
{
    WriteBuiltinVector(s_HalfAmbientSky, AsVector(GetHalfAmbientSkyColor()));
    WriteBuiltinVector(s_AmbientSky, AsVector(ConvertColorForActiveColorSpace(m_AmbientSkyColor)));
    WriteBuiltinVector(s_AmbientEquator, AsVector(ConvertColorForActiveColorSpace(m_AmbientEquatorColor)));
    WriteBuiltinVector(s_AmbientGround, AsVector(ConvertColorForActiveColorSpace(m_AmbientGroundColor)));
    // Not converted here: UpdateIndirectSpecularColor already stores it for the active colour
    // space, and converting it again in linear space would darken it.
    WriteBuiltinVector(s_IndirectSpecular, AsVector(m_IndirectSpecularColor));
    WriteBuiltinVector(s_ShadowColor, AsVector(ConvertColorForActiveColorSpace(m_SubtractiveShadowColor)));
}

void RenderSettings::UpdateIndirectSpecularColor()
{
    if (GetSkyboxMaterial() == nullptr)
    {
        m_IndirectSpecularColor = ColorRGBAf(0, 0, 0, 1);
        return;
    }
    const float i = m_ReflectionIntensity;
    // The probe holds nine coefficients per channel, so 0, 9 and 18 are the first terms of red,
    // green and blue. They come from the stored m_AmbientProbe, so the ambient intensity has no
    // effect here; the reflection intensity scales the colour and is also kept in alpha.
    ColorRGBAf c(m_AmbientProbe.sh[0] * i, m_AmbientProbe.sh[9] * i, m_AmbientProbe.sh[18] * i, i);
    if (GetActiveColorSpace() == kGammaColorSpace)
        c = ColorRGBAf(LinearToGammaValue(c.r), LinearToGammaValue(c.g), LinearToGammaValue(c.b), c.a);
    m_IndirectSpecularColor = c;
}

void RenderSettings::UpdateDefaultReflection()
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    if (probes == nullptr)
        return;
    // Any mode other than skybox picks the custom cubemap, even when that reference is empty. Only
    // the instance ID is passed on; the cubemap isn't resolved here.
    const InstanceID cubemap = m_DefaultReflectionMode != kDefaultReflectionSkybox ? m_CustomReflection.GetInstanceID()
                                                                                   : m_GeneratedSkyboxReflection.GetInstanceID();
    probes->SetDefaultReflection(cubemap, m_ReflectionIntensity);
}

void RenderSettings::ApplyHaloTexture()
{
    ShaderPropertySheet* sheet = GlobalProperties();
    if (sheet == nullptr)
        return;
    Texture2D* halo = m_HaloTexture.Get();
    sheet->SetTextureByName(FastPropertyName::FromName("_HaloFalloff"), halo != nullptr ? halo : GetBuiltinHaloTexture());
}

void RenderSettings::UpdateLightHalosAndFlares(int32_t which)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr || which < kUpdateHalosAndFlares || which > kUpdateFlaresOnly)
        return;
    for (Light* light = manager->GetFirstLight(); light != nullptr; light = manager->GetNextLight(*light))
    {
        if (which != kUpdateFlaresOnly)
            light->SetupHalo();
        if (which != kUpdateHalosOnly)
            light->SetupFlare();
    }
}

void RenderSettings::ApplyRenderSettings()
{
    SetDefaultLightGlobals();
    // The reference itself is replaced, not just the texture in use, so the built-in cookie is
    // also what Transfer writes afterwards.
    if (m_SpotCookie.Get() == nullptr)
        m_SpotCookie.SetInstanceID(FindBuiltinSpotCookieID());
    UpdateAmbientProbe();
    ApplyFog();
    ApplyHaloTexture();
    UpdateLightHalosAndFlares(kUpdateHalosAndFlares);
    UpdateDefaultReflection();
    UpdateIndirectSpecularColor();
}

void RenderSettings::UpdateEnvironmentFromSkybox()
{
    Material* skybox = GetSkyboxMaterial();
    if (m_AmbientMode != kAmbientModeSkybox || skybox == nullptr)
    {
        UpdateAmbientProbe();
        return;
    }
    SphericalHarmonicsL2 probe;
    probe.Clear();
    // When the computation fails, the probe stored earlier stays in place instead of being
    // replaced by zeros.
    if (ComputeSkyboxAmbientProbe(skybox, probe))
        ApplySkyboxProbe(probe);
}

void RenderSettings::ApplySkyboxProbe(const SphericalHarmonicsL2& probe)
{
    const float kProbeTolerance = 0.00001f;
    bool changed = false;
    // Stops at the first coefficient that moved by more than the tolerance. A step of 0.000005
    // counts as no change and skips SetAmbientProbe; 0.00002 goes through.
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount && !changed; ++i)
        changed = std::fabs(probe.sh[i] - m_AmbientProbe.sh[i]) > kProbeTolerance;
    if (changed)
        SetAmbientProbe(probe);
}

Light* RenderSettings::GetSun() const
{
    // An assigned sun wins even over a brighter directional light; the search runs only when the
    // reference resolves to nothing.
    if (Light* sun = m_Sun.Get())
        return sun;
    return FindBrightestDirectionalLight(false);
}
