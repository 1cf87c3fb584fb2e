/*
 * Does the part of a cull's light work that must run before any job and leaves the rest to one.
 * Directional lights are settled first and take the first shadow-caster entries; spot and point
 * lights get theirs later, from that job, after the visibility tests. Both steps append to the
 * same caster array, so its room is reserved up front for both.
 */
#include "Runtime/Camera/Lighting/LightCullingSetup.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCasterCulling.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/VisibleLights.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
const int32_t kLightCullingStageFence = 2;

bool QualityAllowsShadows()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().shadows != 0;
}

}

void ScheduleLightCulling(CullResults& cull, const ScriptableCullingParameters&)
{
    ActiveLights& block = cull.activeLights;
    LightManager* manager = GetLightManager();
    const bool anyLights = manager != nullptr && manager->GetLightCount() != 0;
    // Callbacks alone keep the cull going, since they can add lights of their own. This exit
    // leaves the stage fence untouched.
    if ((!anyLights && !GetGlobalCallbacks().cullCustomObjects.HasCallbacks()) || cull.shadowCullingInput == nullptr || manager == nullptr)
    {
        block.hasMainLight = false;
        block.hasDirShadowLights = false;
        return;
    }
    const bool shadows = QualityAllowsShadows();
    const ShadowCullingInput& input = *cull.shadowCullingInput;
    LightCullingContext* context = CreateLightCullingContext(cull, cull.cullingParameters, input);
    context->localLightShadows = shadows;
    dynamic_array<Light*> directional(kMemTempAlloc);
    GatherLightsForCulling(directional, *context);
    UseOcclusionForLights(cull.GetOcclusionQueryResult(), *context);
    // An upper bound taken before visibility is known: 2 directional and 5 local lights give 7,
    // with an index map of 0 to 6. Lights added by callbacks are counted only in the caster
    // reservation.
    const size_t total = directional.size() + size_t(context->lightCount);
    block.lights.reserve(total);
    cull.lightIndexMap.resize_uninitialized(total);
    for (size_t i = 0; i < total; ++i)
        cull.lightIndexMap[i] = int32_t(i);
    AddDirectionalLights(directional, block);
    SetupLightCullingView(input, *context);
    InvokeAdditionalLightCallbacks(*context, cull);
    // Caster jobs write into the entries: every light's room is taken before the first runs.
    ReserveShadowCasterEntries(cull, total + context->additionalLights.size());
    // The block holds just the directional lights at this point.
    const int32_t firstEntry = CreateShadowCasterEntries(cull, 0, block.lights.size());
    JobFence culled;
    // The empty dependency makes this thread help with the tests and finish the lists before
    // returning.
    ScheduleLightCullingJobs(culled, JobFence(), *context);
    ScheduleShadowCasterCulling(int32_t(cull.shadowCasters.size()) - firstEntry, shadows, cull);
    // The job frees the context.
    ScheduleVisibleLightsJob(cull.stageFences[kLightCullingStageFence], culled, context, shadows);
}

void ScheduleLocalLightShadowCasters(CullResults& cull)
{
    // Starts past the directional records, which already have entries: with 2 of them among 6
    // records, indices 2 to 5 are covered.
    const int32_t first = CreateShadowCasterEntries(cull, cull.activeLights.numDirLights, cull.activeLights.lights.size());
    ScheduleLocalLightShadowCasterCulling(first, int32_t(cull.shadowCasters.size()), cull);
}
