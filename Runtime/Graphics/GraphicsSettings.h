#pragma once
// The project-wide graphics settings, one of the global managers of "globalgamemanagers"
// (manager slot 6): per built-in effect whether it is on and which shader it uses, the always
// included and preloaded shaders, the default sprite material, the render pipeline asset, the
// per-tier settings, the built-in shader define sets per shader platform, the default
// transparency sorting and the two light flags. Nothing here renders. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class Shader;

// A reference to an object of a class this library cannot see, stored under that class's
// reference type name.
template<const char* TypeName>
struct ForeignObjectReference
{
    InstanceID id = kInstanceIDNone;
};
inline constexpr char kMaterialReferenceTypeName[] = "PPtr<Material>";
inline constexpr char kVariantCollectionReferenceTypeName[] = "PPtr<ShaderVariantCollection>";
inline constexpr char kMonoBehaviourReferenceTypeName[] = "PPtr<MonoBehaviour>";

enum BuiltinShaderKind : int32_t
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderKindCount = 8,
};

struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    // 0 disables the effect; any other value enables it.
    int32_t m_Mode = 1;

    // Makes the material in the slot one that draws with this shader: created when the slot is
    // empty, switched when it uses another shader. A shader with too few passes in its active
    // sub-shader is reported and leaves the slot alone.
    void ValidateCustomShader(Material*& material, int32_t requiredPassCount) const;
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
};

// One bit per built-in shader define (0..31), per tier.
struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    uint32_t defines[3] = {};
};

// What the settings need of the camera library above them.
struct GraphicsSettingsHooks
{
    // The managed render pipeline clean-up; unset while no scripting runtime runs.
    void (*cleanupRenderPipeline)() = nullptr;
    // Recomputes every live light after the light flags changed.
    void (*refreshAllLights)() = nullptr;
};
GraphicsSettingsHooks& GetGraphicsSettingsHooks();

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager)
public:
    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    void SmartReset() override;

    // A kind outside 0..7 answers the deferred record.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t kind);

    dynamic_array<PPtr<Shader>>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    dynamic_array<ForeignObjectReference<kVariantCollectionReferenceTypeName>>& GetPreloadedShaders() { return m_PreloadedShaders; }
    void WarmUpPreloadedShaders();

    InstanceID GetSpritesDefaultMaterial() const;
    void SetSpritesDefaultMaterialID(InstanceID material) { m_SpritesDefaultMaterial.id = material; }
    InstanceID GetCustomRenderPipeline() const { return m_CustomRenderPipeline.id; }
    void SetCustomRenderPipeline(InstanceID pipeline);

    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int32_t mode) { m_TransparencySortMode = mode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySortAxis(const Vector3f& axis) { m_TransparencySortAxis = axis; }

    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // Store the flag; a change makes every light recompute its derived data.
    void SetLightsUseLinearIntensity(bool value);
    void SetLightsUseColorTemperature(bool value);

    // Tier 0..2 (tier 1..3).
    TierGraphicsSettings& GetTierSettings(int32_t tier) { return m_TierSettings[ClampTier(tier)]; }
    // The settings of the active tier of the graphics capabilities, clamped into 0..2.
    TierGraphicsSettings& GetActiveTierSettings();
    dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler() { return m_ShaderDefinesPerShaderCompiler; }
    const PlatformShaderDefines& GetCurrentShaderDefines() const { return m_CurrentShaderDefines; }
    // Copies the first define set of the real device's shader compiler platform.
    void SelectPlatformShaderDefines();
    void SelectPlatformShaderDefinesForRenderer(int32_t renderer);
    // False for a tier outside 0..2 or a define outside 0..31.
    bool HasShaderDefine(int32_t tier, int32_t define) const;

private:
    static int32_t ClampTier(int32_t tier) { return tier < 0 ? 0 : tier > 2 ? 2 : tier; }

    // Memory order; the stored order and the kind numbers differ.
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<ForeignObjectReference<kVariantCollectionReferenceTypeName>> m_PreloadedShaders;
    ForeignObjectReference<kMaterialReferenceTypeName> m_SpritesDefaultMaterial;
    ForeignObjectReference<kMonoBehaviourReferenceTypeName> m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[3];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentShaderDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
};

// The loaded manager; before it is loaded, an error and a stand-in holding the defaults.
GraphicsSettings& GetGraphicsSettings();
// The loaded manager or null.
GraphicsSettings* GetGraphicsSettingsPtr();
// Graphics start-up's part for the settings, called by the engine's graphics initialisation: the
// preloaded-shader warm-up before the first scene and the define set of the created device. Each
// does nothing before the manager is loaded.
void WarmUpSettingsShaders();
void SelectSettingsShaderDefines(int32_t renderer);
// The loaded settings' transparency sort mode and axis; without settings both are left as given.
void GetTransparencySortDefaults(int32_t& mode, Vector3f& axis);
// The rendering path of the active tier; forward (1) before the settings are loaded.
int32_t GetActiveTierRenderingPath();
