#include "Runtime/Settings/QualitySettings.h"
#include <type_traits>
#include "Platform/Linux/PlayerPrefs.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VRDeviceInterface.h"
#include "Runtime/Objects/ManagerDefaults.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(QualitySettings, {.persistentTypeID = 47})

namespace
{
const char kQualityPreferenceKey[] = "TovanGraphicsQuality";
const TransferMetaFlags kShadowCascade4SplitFlag = TransferMetaFlags(0x200000);
const char* const kDefaultLevelNames[QualitySettings::kDefaultLevelCount] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
// The names the six fixed levels were stored under before the list existed.
const char* const kOldLevelFieldNames[QualitySettings::kDefaultLevelCount] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
const int32_t kDefaultHighLevel = 3;

constexpr QualitySettingsHooks MakeNullQualitySettingsHooks()
{
    QualitySettingsHooks hooks{};
    hooks.setLODLimits = NULL_HOOK(QualitySettingsHooks, setLODLimits);
    return hooks;
}
constexpr QualitySettingsHooks kNullQualitySettingsHooks = MakeNullQualitySettingsHooks();
QualitySettingsHooks s_Hooks = kNullQualitySettingsHooks;
const HookSlotName kQualitySettingsHooksSlots[] = {
    HOOK_SLOT(QualitySettingsHooks, setAnisotropicFiltering),
    HOOK_SLOT(QualitySettingsHooks, setMasterTextureLimit),
    HOOK_SLOT(QualitySettingsHooks, setLODLimits),
};
RegisterHookTable s_QualitySettingsHooksRegistration("QualitySettingsHooks", s_Hooks, kQualitySettingsHooksSlots, &kNullQualitySettingsHooks);

template<class T>
T Clamp(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}

// 1, 2 or 4 (3 becomes 2).
int32_t ClampToOneTwoFour(int32_t value)
{
    if (value < 1)
        return 1;
    if (value > 4)
        return 4;
    return value == 3 ? 2 : value;
}

int32_t ClampAntiAliasing(int32_t samples)
{
    if (samples < 2)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// Written so that a value that is not a number ends up at a bound too.
float ClampFraction(float value)
{
    return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

float ClampDPIFactor(float value)
{
    return value >= 0.1f ? (value <= 10.0f ? value : 10.0f) : 0.1f;
}

void RequestCurrentResolutionAgain()
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestCurrentResolution();
    // A loaded VR device makes its eye textures again for the new samples or sync.
    if (VRDeviceInterface* vr = GetVRDeviceInterface())
        vr->SetEyeTexturesDirty();
}
}

void SetQualitySettingsHooks(const QualitySettingsHooks& hooks)
{
    InstallOrClearHooks(s_Hooks, hooks);
}

QualitySettingsHooks& GetQualitySettingsHooks()
{
    return s_Hooks;
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER_WITH_FLAGS(name, kAlignBytesFlag);
    TRANSFER(pixelLightCount);
    TRANSFER(shadows);
    TRANSFER(shadowResolution);
    TRANSFER(shadowProjection);
    TRANSFER(shadowCascades);
    TRANSFER(shadowDistance);
    TRANSFER(shadowNearPlaneOffset);
    TRANSFER(shadowCascade2Split);
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kShadowCascade4SplitFlag);
    TRANSFER(shadowmaskMode);
    TRANSFER(blendWeights);
    TRANSFER(textureQuality);
    TRANSFER(anisotropicTextures);
    TRANSFER(antiAliasing);
    TRANSFER(softParticles);
    transfer.Transfer(softVegetation, "softVegetation", kHideInEditorMask);
    TRANSFER(realtimeReflectionProbes);
    TRANSFER_WITH_FLAGS(billboardsFaceCameraPosition, kAlignBytesFlag);
    bool oldSync = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        oldSync = transfer.IsVersionSmallerOrEqual(1);
    if (oldSync)
    {
        // The first form had only an on/off switch for vertical sync.
        bool syncToVBL = false;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
    else
        TRANSFER(vSyncCount);
    TRANSFER(lodBias);
    TRANSFER(maximumLODLevel);
    TRANSFER(particleRaycastBudget);
    TRANSFER(asyncUploadTimeSlice);
    TRANSFER(asyncUploadBufferSize);
    TRANSFER(resolutionScalingFixedDPIFactor);
}

QualitySettings& GetQualitySettings()
{
    return ManagerOrDefaults(static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettingsSlot)), "The quality settings were asked for before they were loaded; their defaults are used.");
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerFromContext(kQualitySettingsSlot));
}

QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_QualitySettings(label) {}

QualitySettings::~QualitySettings() = default;

QualitySetting QualitySettings::GetDefaultLevel(int32_t index)
{
    struct Row
    {
        int32_t pixelLightCount, shadows, shadowResolution, shadowCascades;
        float shadowDistance;
        int32_t shadowmaskMode, blendWeights, textureQuality, anisotropicTextures, antiAliasing;
        bool softParticles, softVegetation, realtimeReflectionProbes, billboardsFaceCameraPosition;
        int32_t vSyncCount;
        float lodBias;
        int32_t particleRaycastBudget;
    };
    static const Row kRows[kDefaultLevelCount] = {
        {0, 0, 0, 1, 15.0f, 0, 1, 1, 0, 0, false, false, false, false, 0, 0.3f, 4},
        {0, 0, 0, 1, 20.0f, 0, 2, 0, 0, 0, false, false, false, false, 0, 0.4f, 16},
        {1, 1, 0, 1, 20.0f, 0, 2, 0, 1, 0, false, false, false, false, 1, 0.7f, 64},
        {2, 2, 1, 2, 40.0f, 1, 2, 0, 1, 0, false, true, true, true, 1, 1.0f, 256},
        {3, 2, 2, 2, 70.0f, 1, 4, 0, 2, 2, true, true, true, true, 1, 1.5f, 1024},
        {4, 2, 2, 4, 150.0f, 1, 4, 0, 2, 2, true, true, true, true, 1, 2.0f, 4096},
    };
    index = Clamp<int32_t>(index, 0, kDefaultLevelCount - 1);
    const Row& row = kRows[index];
    QualitySetting level;
    level.name = kDefaultLevelNames[index];
    level.pixelLightCount = row.pixelLightCount;
    level.shadows = row.shadows;
    level.shadowResolution = row.shadowResolution;
    level.shadowCascades = row.shadowCascades;
    level.shadowDistance = row.shadowDistance;
    level.shadowmaskMode = row.shadowmaskMode;
    level.blendWeights = row.blendWeights;
    level.textureQuality = row.textureQuality;
    level.anisotropicTextures = row.anisotropicTextures;
    level.antiAliasing = row.antiAliasing;
    level.softParticles = row.softParticles;
    level.softVegetation = row.softVegetation;
    level.realtimeReflectionProbes = row.realtimeReflectionProbes;
    level.billboardsFaceCameraPosition = row.billboardsFaceCameraPosition;
    level.vSyncCount = row.vSyncCount;
    level.lodBias = row.lodBias;
    level.particleRaycastBudget = row.particleRaycastBudget;
    return level;
}

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings.clear();
    for (int32_t i = 0; i < kDefaultLevelCount; ++i)
        m_QualitySettings.push_back(GetDefaultLevel(i));
    m_CurrentQuality = kDefaultLevelCount - 1;
}

void QualitySettings::ClampCurrentIndex()
{
    m_CurrentQuality = Clamp<int32_t>(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(GetDefaultLevel(kDefaultHighLevel));
    for (QualitySetting& level : m_QualitySettings)
    {
        level.pixelLightCount = level.pixelLightCount < 0 ? 0 : level.pixelLightCount;
        level.shadows = Clamp(level.shadows, 0, 2);
        level.shadowResolution = Clamp(level.shadowResolution, 0, 3);
        level.shadowProjection = Clamp(level.shadowProjection, 0, 1);
        level.shadowCascades = ClampToOneTwoFour(level.shadowCascades);
        level.antiAliasing = ClampAntiAliasing(level.antiAliasing);
        // Written so that a stored value that is not a number ends up at the bound too.
        level.shadowDistance = level.shadowDistance >= 0.0f ? level.shadowDistance : 0.0f;
        level.shadowNearPlaneOffset = level.shadowNearPlaneOffset >= 0.0f ? level.shadowNearPlaneOffset : 0.0f;
        level.blendWeights = ClampToOneTwoFour(level.blendWeights);
        level.textureQuality = Clamp(level.textureQuality, 0, 10);
        level.anisotropicTextures = Clamp(level.anisotropicTextures, 0, 2);
        level.lodBias = level.lodBias > 0.01f ? level.lodBias : 0.01f;
        level.vSyncCount = Clamp(level.vSyncCount, 0, 2);
        level.maximumLODLevel = Clamp(level.maximumLODLevel, 0, 7);
        // Budgets and buffer sizes from a file size work and allocations in other modules; they
        // get the script setters' limits, and fractions that are not numbers their bounds.
        level.particleRaycastBudget = level.particleRaycastBudget < 0 ? 0 : level.particleRaycastBudget;
        level.asyncUploadTimeSlice = Clamp(level.asyncUploadTimeSlice, 1, 33);
        level.asyncUploadBufferSize = Clamp(level.asyncUploadBufferSize, 2, 512);
        level.shadowCascade2Split = ClampFraction(level.shadowCascade2Split);
        level.shadowCascade4Split = Vector3f(ClampFraction(level.shadowCascade4Split.x), ClampFraction(level.shadowCascade4Split.y),
                                             ClampFraction(level.shadowCascade4Split.z));
        level.resolutionScalingFixedDPIFactor = ClampDPIFactor(level.resolutionScalingFixedDPIFactor);
    }
    ClampCurrentIndex();
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A stored list without levels cannot be used, and every reader of the current level
    // expects one: it gets the high level, as the consistency check gives it.
    if (m_QualitySettings.empty())
        CheckConsistency();
    m_CurrentQuality = PlayerPrefs::GetInt(core::string(kQualityPreferenceKey), m_CurrentQuality);
    ClampCurrentIndex();
    ApplySettings(-1, false);
}

void QualitySettings::SetQualityLevel(int32_t level, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    int32_t previous = m_CurrentQuality;
    m_CurrentQuality = Clamp<int32_t>(level, 0, GetLevelCount() - 1);
    PlayerPrefs::SetInt(core::string(kQualityPreferenceKey), m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int32_t previousLevel, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    if (s_Hooks.setAnisotropicFiltering != nullptr)
        s_Hooks.setAnisotropicFiltering(level.anisotropicTextures);
    if (s_Hooks.setMasterTextureLimit != nullptr)
        s_Hooks.setMasterTextureLimit(level.textureQuality);
    int32_t maximumLOD = level.maximumLODLevel > m_StrippedMaximumLODLevel ? level.maximumLODLevel : m_StrippedMaximumLODLevel;
    s_Hooks.setLODLimits(level.lodBias, maximumLOD);
    if (!applyExpensiveChanges)
        return;
    // Only a known previous level can be compared; anything else counts as a change.
    if (previousLevel >= 0 && previousLevel < GetLevelCount())
    {
        const QualitySetting& previous = m_QualitySettings[size_t(previousLevel)];
        if (previous.antiAliasing == level.antiAliasing && previous.vSyncCount == level.vSyncCount)
            return;
    }
    RequestCurrentResolutionAgain();
}

dynamic_array<core::string> QualitySettings::GetQualityNames() const
{
    dynamic_array<core::string> names;
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::ReapplyAfterChange()
{
    CheckConsistency();
    ApplySettings(-1, false);
}

void QualitySettings::SetPixelLightCount(int32_t count) { Current().pixelLightCount = count; }
void QualitySettings::SetShadows(int32_t shadows) { Current().shadows = Clamp(shadows, 0, 2); }
void QualitySettings::SetShadowResolution(int32_t resolution) { Current().shadowResolution = Clamp(resolution, 0, 3); }
void QualitySettings::SetShadowProjection(int32_t projection) { Current().shadowProjection = Clamp(projection, 0, 1); }
void QualitySettings::SetShadowCascades(int32_t cascades) { Current().shadowCascades = ClampToOneTwoFour(cascades); }
void QualitySettings::SetShadowDistance(float distance) { Current().shadowDistance = distance >= 0.0f ? distance : 0.0f; }
void QualitySettings::SetShadowNearPlaneOffset(float offset) { Current().shadowNearPlaneOffset = offset >= 0.0f ? offset : 0.0f; }
void QualitySettings::SetShadowCascade2Split(float split) { Current().shadowCascade2Split = ClampFraction(split); }

void QualitySettings::SetShadowCascade4Split(Vector3f& splits)
{
    splits = Vector3f(ClampFraction(splits.x), ClampFraction(splits.y), ClampFraction(splits.z));
    Current().shadowCascade4Split = splits;
}

void QualitySettings::SetShadowmaskMode(int32_t mode) { Current().shadowmaskMode = Clamp(mode, 0, 1); }
void QualitySettings::SetSoftParticles(bool enabled) { Current().softParticles = enabled; }
void QualitySettings::SetSoftVegetation(bool enabled) { Current().softVegetation = enabled; }
void QualitySettings::SetRealtimeReflectionProbes(bool enabled) { Current().realtimeReflectionProbes = enabled; }
void QualitySettings::SetBillboardsFaceCameraPosition(bool enabled) { Current().billboardsFaceCameraPosition = enabled; }
void QualitySettings::SetAsyncUploadTimeSlice(int32_t milliseconds) { Current().asyncUploadTimeSlice = Clamp(milliseconds, 1, 33); }
void QualitySettings::SetAsyncUploadBufferSize(int32_t megabytes) { Current().asyncUploadBufferSize = Clamp(megabytes, 2, 512); }

void QualitySettings::SetResolutionScalingFixedDPIFactor(float factor)
{
    Current().resolutionScalingFixedDPIFactor = ClampDPIFactor(factor);
}

void QualitySettings::SetAntiAliasing(int32_t samples)
{
    if (Current().antiAliasing == samples)
        return;
    Current().antiAliasing = samples;
    CheckConsistency();
}

void QualitySettings::SetVSyncCount(int32_t count)
{
    if (Current().vSyncCount == count)
        return;
    Current().vSyncCount = count;
    CheckConsistency();
    RequestCurrentResolutionAgain();
}

void QualitySettings::SetAnisotropicFiltering(int32_t mode)
{
    if (Current().anisotropicTextures == mode)
        return;
    Current().anisotropicTextures = mode;
    ReapplyAfterChange();
}

void QualitySettings::SetLODBias(float bias)
{
    if (Current().lodBias == bias)
        return;
    Current().lodBias = bias;
    ReapplyAfterChange();
}

void QualitySettings::SetMaximumLODLevel(int32_t level)
{
    if (Current().maximumLODLevel == level)
        return;
    Current().maximumLODLevel = level;
    ReapplyAfterChange();
}

void QualitySettings::SetParticleRaycastBudget(int32_t budget)
{
    if (Current().particleRaycastBudget == budget)
        return;
    Current().particleRaycastBudget = budget;
    ReapplyAfterChange();
}

void QualitySettings::SetBlendWeights(int32_t weights)
{
    if (Current().blendWeights == weights)
        return;
    Current().blendWeights = weights;
    ReapplyAfterChange();
}

void QualitySettings::SetMasterTextureLimit(int32_t limit)
{
    if (Current().textureQuality == limit)
        return;
    Current().textureQuality = limit;
    ReapplyAfterChange();
}

// Forms before the current one: the first ones kept six fixed levels as fields of their own, and
// the default levels per target platform.
template<class TransferFunction>
void QualitySettings::TransferOldForm(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        bool noShadowProjection = transfer.IsVersionSmallerOrEqual(2);
        m_QualitySettings.clear();
        for (int32_t i = 0; i < kDefaultLevelCount; ++i)
        {
            QualitySetting& level = m_QualitySettings.emplace_back();
            level = GetDefaultLevel(i);
            transfer.Transfer(level, kOldLevelFieldNames[i]);
            if (noShadowProjection)
                level.shadowProjection = 0;
        }
    }
    else
    {
        TRANSFER(m_CurrentQuality);
        TRANSFER(m_QualitySettings);
    }

    int32_t standalone = kDefaultHighLevel;
    int32_t mobile = 2;
    int32_t editor = 0;
    transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
    transfer.Transfer(mobile, "m_DefaultMobileQuality");
    transfer.Transfer(editor, "m_EditorQuality");
    m_CurrentQuality = standalone;
    if (m_QualitySettings.size() == size_t(kDefaultLevelCount))
        for (int32_t i = 0; i < kDefaultLevelCount; ++i)
            m_QualitySettings[size_t(i)].name = kDefaultLevelNames[i];
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    bool oldForm = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        oldForm = transfer.IsVersionSmallerOrEqual(4);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (oldForm)
            TransferOldForm(transfer);
    if (!oldForm)
    {
        TRANSFER(m_CurrentQuality);
        TRANSFER(m_QualitySettings);
    }
    TRANSFER(m_StrippedMaximumLODLevel);
}

IMPLEMENT_TRANSFERS(QualitySettings)
