#pragma once
// The game's graphics quality levels and the current one. Rendering code reads the current level
// directly; applying a level pushes texture filtering and resolution and the LOD limits into
// their modules, and has the window set up again when anti-aliasing or vertical sync change.
// The chosen level is remembered in the player prefs across runs.
// Threads: main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Transfer/SerializeMacros.h"

struct QualitySetting
{
    QualitySetting() : name("Very Low") {}

    core::string name;
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 4;
    float resolutionScalingFixedDPIFactor = 1.0f;

    DECLARE_SERIALIZE_NO_PPTR(QualitySetting)
};

// What applying a level pushes into modules that live above this one. The textures' two slots are
// the renderer library's (null in a process without it); the level-of-detail slot holds a null
// object until its library is wired. A loaded VR device is told through its module interface.
struct QualitySettingsHooks
{
    void (*setAnisotropicFiltering)(int32_t mode);
    // Re-uploads the loaded textures when the limit changes.
    void (*setMasterTextureLimit)(int32_t limit);
    // Answers false when there is no LOD group manager (the null object).
    bool (*setLODLimits)(float lodBias, int32_t maximumLODLevel);
};
// Installs the non-null slots of hooks; an all-null record puts back the defaults.
void SetQualitySettingsHooks(const QualitySettingsHooks& hooks);
QualitySettingsHooks& GetQualitySettingsHooks();

class QualitySettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(QualitySettings, GlobalGameManager)
public:
    enum { kDefaultLevelCount = 6 };

    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QualitySettings() override;

    // Six default levels, "Ultra" current.
    void Reset() override;
    void CheckConsistency() override;
    // The level remembered in the player prefs wins over the stored one.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Clamped into the level list; remembered in the player prefs, then applied.
    void SetQualityLevel(int32_t level, bool applyExpensiveChanges);
    void ApplySettings(int32_t previousLevel, bool applyExpensiveChanges);

    int32_t GetQualityLevel() const { return m_CurrentQuality; }
    int32_t GetLevelCount() const { return int32_t(m_QualitySettings.size()); }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    const QualitySetting& GetLevel(int32_t index) const { return m_QualitySettings[size_t(index)]; }
    dynamic_array<QualitySetting>& GetLevelsForEditing() { return m_QualitySettings; }
    void SetCurrentIndexForEditing(int32_t index) { m_CurrentQuality = index; }
    dynamic_array<core::string> GetQualityNames() const;
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }

    // Setters of the current level's fields, with the clamps of the script properties.
    void SetPixelLightCount(int32_t count);
    void SetShadows(int32_t shadows);
    void SetShadowResolution(int32_t resolution);
    void SetShadowProjection(int32_t projection);
    void SetShadowCascades(int32_t cascades);
    void SetShadowDistance(float distance);
    void SetShadowNearPlaneOffset(float offset);
    void SetShadowCascade2Split(float split);
    // The clamped splits are written back to the caller.
    void SetShadowCascade4Split(Vector3f& splits);
    void SetShadowmaskMode(int32_t mode);
    void SetSoftParticles(bool enabled);
    void SetSoftVegetation(bool enabled);
    void SetRealtimeReflectionProbes(bool enabled);
    void SetBillboardsFaceCameraPosition(bool enabled);
    void SetAsyncUploadTimeSlice(int32_t milliseconds);
    void SetAsyncUploadBufferSize(int32_t megabytes);
    void SetResolutionScalingFixedDPIFactor(float factor);
    void SetAntiAliasing(int32_t samples);
    void SetVSyncCount(int32_t count);
    void SetAnisotropicFiltering(int32_t mode);
    void SetLODBias(float bias);
    void SetMaximumLODLevel(int32_t level);
    void SetParticleRaycastBudget(int32_t budget);
    void SetBlendWeights(int32_t weights);
    void SetMasterTextureLimit(int32_t limit);

    // The levels Reset builds, "Very Low" to "Ultra".
    static QualitySetting GetDefaultLevel(int32_t index);

private:
    template<class TransferFunction> void TransferOldForm(TransferFunction& transfer);
    QualitySetting& Current() { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    void ClampCurrentIndex();
    // The setters that change what other modules were given.
    void ReapplyAfterChange();

    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();
