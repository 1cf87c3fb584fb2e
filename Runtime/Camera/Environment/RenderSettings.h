#pragma once
// The scene's lighting environment, one level manager per loaded scene: fog, ambient light (three
// colours, an intensity, a mode and a stored ambient probe), the subtractive shadow colour, halo
// and flare settings, the skybox material, the default reflection and the sun. Only the manager in
// context slot 25 (GetRenderSettings) is applied: in full when the active scene changes or the
// script resets it, piecewise by its setters. Applying writes the device's built-in vectors, the
// fog keywords and the global textures, recomputes the ambient probe in use and the indirect
// specular colour, and hands the default reflection to the reflection probes manager.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Cubemap;
class Light;
class Material;
class Texture2D;

enum FogMode : int32_t
{
    kFogModeNone = 0,
    kFogModeLinear = 1,
    kFogModeExponential = 2,
    kFogModeExponentialSquared = 3,
};

// Stored values; every mode not listed behaves as a gradient of the three colours.
enum AmbientMode : int32_t
{
    kAmbientModeSkybox = 0,
    kAmbientModeTrilight = 1,
    kAmbientModeFlat = 3,
    kAmbientModeCustom = 4,
};

enum DefaultReflectionMode : int32_t
{
    kDefaultReflectionSkybox = 0,
    kDefaultReflectionCustom = 1,
};

// Which light effects UpdateLightHalosAndFlares refreshes.
enum LightEffectUpdate : int32_t
{
    kUpdateHalosAndFlares = 0,
    kUpdateHalosOnly = 1,
    kUpdateFlaresOnly = 2,
};

class RenderSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager)
public:
    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // ---- applying ----
    void ApplyRenderSettings();
    void ApplyFog();
    void UpdateAmbientProbe();
    // Writes the ambient colours, the indirect specular colour and the shadow colour to the
    // calling thread's device.
    void SetupAmbient() const;
    void UpdateIndirectSpecularColor();
    void UpdateDefaultReflection();
    // In skybox mode, projects the skybox onto a probe and keeps it (ApplySkyboxProbe); otherwise
    // the ambient probe follows the colours.
    void UpdateEnvironmentFromSkybox();
    // A projected sky probe: stored unless it lies within a small tolerance of the stored one, so
    // that an unchanged sky keeps the stored probe and what was derived from it.
    void ApplySkyboxProbe(const SphericalHarmonicsL2& probe);
    void ApplyHaloTexture();
    void UpdateLightHalosAndFlares(int32_t which);

    // ---- queries ----
    // The sun when it resolves, else the brightest directional light; null when neither.
    Light* GetSun() const;
    Texture2D* GetSpotCookie() const;
    Cubemap* GetCustomReflection() const;
    Cubemap* GetGeneratedSkyboxReflection() const;
    Material* GetSkyboxMaterial() const;
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    ColorRGBAf GetHalfAmbientSkyColor() const;
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetAmbientProbeInUse() const { return m_AmbientProbeInUse; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    const ColorRGBAf& GetSubtractiveShadowColor() const { return m_SubtractiveShadowColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    int32_t GetAmbientMode() const { return m_AmbientMode; }
    bool GetUseFog() const { return m_Fog; }
    int32_t GetFogMode() const { return m_FogMode; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int32_t GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }
    InstanceID GetSkyboxMaterialID() const { return m_SkyboxMaterial.GetInstanceID(); }
    InstanceID GetSunID() const { return m_Sun.GetInstanceID(); }
    InstanceID GetSpotCookieID() const { return m_SpotCookie.GetInstanceID(); }
    InstanceID GetHaloTextureID() const { return m_HaloTexture.GetInstanceID(); }
    InstanceID GetCustomReflectionID() const { return m_CustomReflection.GetInstanceID(); }
    InstanceID GetGeneratedSkyboxReflectionID() const { return m_GeneratedSkyboxReflection.GetInstanceID(); }

    // 0 with fog off; else 1 − e^(−(density·distance)²), whatever the fog mode.
    float CalculateFogFactor(float distance) const;
    static float CalculateFogFactor(float density, float distance);

    // ---- setters (each with its follow-up) ----
    void SetUseFog(bool fog);
    void SetFogMode(int32_t mode);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    void SetFogColor(const ColorRGBAf& color);
    void SetAmbientSkyColor(const ColorRGBAf& color);
    void SetAmbientEquatorColor(const ColorRGBAf& color);
    void SetAmbientGroundColor(const ColorRGBAf& color);
    void SetAmbientColors(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground);
    void SetAmbientIntensity(float intensity);
    void SetAmbientMode(int32_t mode);
    // Stored only when some coefficient differs by more than 0.00001.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    void SetSubtractiveShadowColor(const ColorRGBAf& color);
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);
    void SetSun(Light* sun);
    void SetSkyboxMaterial(Material* material);
    void SetReflectionIntensity(float intensity);
    void SetDefaultReflectionMode(int32_t mode);
    void SetDefaultReflectionResolution(int32_t resolution);
    void SetReflectionBounces(int32_t bounces);
    void SetCustomReflection(Cubemap* cubemap);
    void SetGeneratedSkyboxReflection(Cubemap* cubemap);
    void ClearGeneratedSkyboxReflection();

    // The stored sun without resolving it (for tests of references that are not loaded).
    void SetSunID(InstanceID id) { m_Sun.SetInstanceID(id); }

private:
    template<class TransferFunction> void TransferConversions(TransferFunction& transfer);

    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    SphericalHarmonicsL2 m_AmbientProbe;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    SphericalHarmonicsL2 m_AmbientProbeInUse;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    // Kept for the stored layout of older tools; never read.
    [[maybe_unused]] int32_t m_Reserved;
    PPtr<Material> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<Light> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
};

// The active settings (manager context slot 25), or null.
RenderSettings* GetRenderSettingsPtr();
// Applies the active settings; the arguments (previous and new scene) are not used.
void ApplyActiveRenderSettings(int32_t previousScene, int32_t newScene);

// The built-in "Soft.psd" texture's id, the default spot cookie; 0 when there is none.
InstanceID FindBuiltinSpotCookieID();

// The active colour space's conversion of a colour: r, g, b through GammaToLinear in linear
// space, alpha unchanged; the colour as stored otherwise.
ColorRGBAf ConvertColorForActiveColorSpace(const ColorRGBAf& color);
