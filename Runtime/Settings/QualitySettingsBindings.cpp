// Every per-level getter reads, and every setter writes, the current level only; the settings
// manager clamps and applies.
#include "Runtime/Settings/QualitySettingsBindings.h"
#include <algorithm>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
QualitySettings& Quality() { return GetQualitySettings(); }
const QualitySetting& Level() { return GetQualitySettings().GetCurrent(); }

#define QUALITY_VALUE(name, type, field, setter)                      \
    type QS_get_##name() { return type(Level().field); }              \
    void QS_set_##name(type value) { Quality().setter(value); }
QUALITY_VALUE(pixelLightCount, int32_t, pixelLightCount, SetPixelLightCount)
QUALITY_VALUE(shadows, int32_t, shadows, SetShadows)
QUALITY_VALUE(shadowResolution, int32_t, shadowResolution, SetShadowResolution)
QUALITY_VALUE(shadowProjection, int32_t, shadowProjection, SetShadowProjection)
QUALITY_VALUE(shadowCascades, int32_t, shadowCascades, SetShadowCascades)
QUALITY_VALUE(shadowDistance, float, shadowDistance, SetShadowDistance)
QUALITY_VALUE(shadowNearPlaneOffset, float, shadowNearPlaneOffset, SetShadowNearPlaneOffset)
QUALITY_VALUE(shadowCascade2Split, float, shadowCascade2Split, SetShadowCascade2Split)
QUALITY_VALUE(shadowmaskMode, int32_t, shadowmaskMode, SetShadowmaskMode)
QUALITY_VALUE(blendWeights, int32_t, blendWeights, SetBlendWeights)
QUALITY_VALUE(masterTextureLimit, int32_t, textureQuality, SetMasterTextureLimit)
QUALITY_VALUE(anisotropicFiltering, int32_t, anisotropicTextures, SetAnisotropicFiltering)
QUALITY_VALUE(antiAliasing, int32_t, antiAliasing, SetAntiAliasing)
QUALITY_VALUE(vSyncCount, int32_t, vSyncCount, SetVSyncCount)
QUALITY_VALUE(lodBias, float, lodBias, SetLODBias)
QUALITY_VALUE(maximumLODLevel, int32_t, maximumLODLevel, SetMaximumLODLevel)
QUALITY_VALUE(particleRaycastBudget, int32_t, particleRaycastBudget, SetParticleRaycastBudget)
QUALITY_VALUE(asyncUploadTimeSlice, int32_t, asyncUploadTimeSlice, SetAsyncUploadTimeSlice)
QUALITY_VALUE(asyncUploadBufferSize, int32_t, asyncUploadBufferSize, SetAsyncUploadBufferSize)
QUALITY_VALUE(resolutionScalingFixedDPIFactor, float, resolutionScalingFixedDPIFactor, SetResolutionScalingFixedDPIFactor)
#undef QUALITY_VALUE

#define QUALITY_FLAG(name, field, setter)                          \
    uint8_t QS_get_##name() { return Level().field ? 1 : 0; }      \
    void QS_set_##name(uint8_t value) { Quality().setter(value != 0); }
QUALITY_FLAG(softParticles, softParticles, SetSoftParticles)
QUALITY_FLAG(softVegetation, softVegetation, SetSoftVegetation)
QUALITY_FLAG(realtimeReflectionProbes, realtimeReflectionProbes, SetRealtimeReflectionProbes)
QUALITY_FLAG(billboardsFaceCameraPosition, billboardsFaceCameraPosition, SetBillboardsFaceCameraPosition)
#undef QUALITY_FLAG

void QS_INTERNAL_get_shadowCascade4Split(Vector3f* out) { *out = Level().shadowCascade4Split; }
void QS_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    Vector3f splits = *value;
    Quality().SetShadowCascade4Split(splits);
}

int32_t QS_GetQualityLevel() { return Quality().GetQualityLevel(); }
void QS_SetQualityLevel(int32_t index, uint8_t applyExpensiveChanges) { Quality().SetQualityLevel(index, applyExpensiveChanges != 0); }
void QS_IncreaseLevel(uint8_t applyExpensiveChanges) { Quality().SetQualityLevel(Quality().GetQualityLevel() + 1, applyExpensiveChanges != 0); }
void QS_DecreaseLevel(uint8_t applyExpensiveChanges) { Quality().SetQualityLevel(Quality().GetQualityLevel() - 1, applyExpensiveChanges != 0); }

ScriptingArrayPtr QS_get_names()
{
    const dynamic_array<core::string> names = Quality().GetQualityNames();
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), int32_t(sizeof(void*)), int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayStringElement(array, int32_t(i), CreateScriptingString(names[i].c_str()));
    return array;
}

int32_t QS_get_activeColorSpace() { return GetPlayerSettings().GetColorSpace(); }
int32_t QS_get_maxQueuedFrames() { return GetGfxDevice().GetMaxQueuedFrames(); }
void QS_set_maxQueuedFrames(int32_t frames) { GetGfxDevice().SetMaxQueuedFrames(std::clamp(frames, -1, 10)); }

#define QS_CALL(name) {"TovanEngine.QualitySettings::" #name, reinterpret_cast<const void*>(QS_##name)}
#define QS_PROPERTY(name) QS_CALL(get_##name), QS_CALL(set_##name)
const InternalCallEntry kQualitySettingsCalls[] = {
    QS_CALL(GetQualityLevel),
    QS_CALL(SetQualityLevel),
    QS_CALL(get_names),
    QS_CALL(IncreaseLevel),
    QS_CALL(DecreaseLevel),
    QS_PROPERTY(pixelLightCount),
    QS_PROPERTY(shadows),
    QS_PROPERTY(shadowProjection),
    QS_PROPERTY(shadowCascades),
    QS_PROPERTY(shadowDistance),
    QS_PROPERTY(shadowResolution),
    QS_PROPERTY(shadowmaskMode),
    QS_PROPERTY(shadowNearPlaneOffset),
    QS_PROPERTY(shadowCascade2Split),
    QS_CALL(INTERNAL_get_shadowCascade4Split),
    QS_CALL(INTERNAL_set_shadowCascade4Split),
    QS_PROPERTY(masterTextureLimit),
    QS_PROPERTY(anisotropicFiltering),
    QS_PROPERTY(lodBias),
    QS_PROPERTY(maximumLODLevel),
    QS_PROPERTY(particleRaycastBudget),
    QS_PROPERTY(softParticles),
    QS_PROPERTY(softVegetation),
    QS_PROPERTY(realtimeReflectionProbes),
    QS_PROPERTY(billboardsFaceCameraPosition),
    QS_PROPERTY(maxQueuedFrames),
    QS_PROPERTY(vSyncCount),
    QS_PROPERTY(antiAliasing),
    QS_PROPERTY(asyncUploadTimeSlice),
    QS_PROPERTY(asyncUploadBufferSize),
    QS_PROPERTY(resolutionScalingFixedDPIFactor),
    QS_CALL(get_activeColorSpace),
    {"TovanEngine.QualitySettings::get_desiredColorSpace", reinterpret_cast<const void*>(QS_get_activeColorSpace)},
    QS_PROPERTY(blendWeights),
    {nullptr, nullptr},
};
#undef QS_PROPERTY
#undef QS_CALL
}

void RegisterQualitySettingsBindings()
{
    RegisterInternalCallBlock(kQualitySettingsCalls);
}
