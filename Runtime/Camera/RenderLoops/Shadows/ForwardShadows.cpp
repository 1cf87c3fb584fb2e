/*
 * Walks the main shadow light and then the others, reusing a light's record from the camera's
 * cache or rendering its map, and points the light's entry at the record the cache holds. A
 * rendered record goes through StoreShadowRecord, which either hands its texture to the cache or
 * returns it to the pool. Shadow keywords are cleared on both sides of the walk, and the camera's
 * device state is set up again once a record was rendered.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadows.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include <cstring>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadowMask.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace
{
bool TierUsesCascades()
{
    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    return graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
}

// Renders the light's map (and mask) into a record; false when the light gets none this frame.
bool RenderLightShadows(ForwardPrepareJob& job, CullResults& results, const ActiveLight& light, const ForwardShadowedLight& entry, ShaderPassContext& context,
                        CachedShadowRecord& record)
{
    // The collection reads the receiver bounds on a worker: they live until the job is released.
    const MinMaxAABB receivers(entry.receiverMin, entry.receiverMax);
    ShadowMapJob* shadowJob = PrepareShadowMapJob(results, light, &receivers);
    if (shadowJob == nullptr)
        return false;
    SharedLightData& lightData = *light.light;
    SetLightShadowKeywords(context, lightData.m_Type, lightData.m_Shadows.m_Type, shadowJob->shadowProjection, false, true);
    RenderTexture* map = RenderShadowMap(*shadowJob, context, 0);
    // Zeroes the members not assigned below, such as textureID, along with any padding, since the
    // record is later copied whole.
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.shadowMap = map;
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
    {
        record.worldToShadow[k] = shadowJob->worldToShadow[k];
        record.splitSpheres[k] = shadowJob->splitSpheres[k];
    }
    record.splitSquaredRadii = Vector4f(shadowJob->splitSpheres[0].w, shadowJob->splitSpheres[1].w, shadowJob->splitSpheres[2].w, shadowJob->splitSpheres[3].w);
    record.cascadeCount = shadowJob->splits.count;

    Camera* camera = job.GetLoop().GetCamera();
    if (map != nullptr && lightData.m_Type == kLightDirectional && DirectionalShadowsUseMask(camera))
    {
        // Written before the mask draw because the device's tables are shared and may still hold
        // another light's cascades.
        BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        builtins.GetMatrix(kBuiltinMatWorldToShadow0) = shadowJob->worldToShadow[0];
        SetCascadeShaderParams(builtins, shadowJob->worldToShadow, shadowJob->splits.count, shadowJob->splits.distances, shadowJob->splitSpheres, context);
        SetShadowStrengthAndFade(builtins, lightData.m_Shadows.m_Strength, MakeShadowReceiverSettings(job));
        // The mask gives the map back and takes its place in the record: the map is released
        // once, here, and the mask once, by the cache.
        record.shadowMap = RenderScreenSpaceShadowMask(*camera, lightData, map, lightData.m_Shadows.m_Type, shadowJob->shadowProjection, context, 0);
    }
    // Released only here because the mask set-up above still reads the job's matrices, splits and
    // projection.
    ShadowMapJob::Release(shadowJob);
    // A mask that could not be made counts as no shadows; its source map has already been given
    // back, so the caller has nothing to release.
    return record.shadowMap != nullptr;
}
}

bool DirectionalShadowsUseMask(const Camera* camera)
{
    return camera != nullptr && !camera->GetStereoEnabled() && TierUsesCascades();
}

void StoreShadowRecord(ShadowCache* cache, const CachedShadowRecord& record, InstanceID light)
{
    // Once stored, the texture belongs to the cache and the caller must not release it.
    if (cache == nullptr || cache->Insert(record, light) == ShadowCacheInsertResult::kNotStored)
        GiveShadowTextureBack(record.shadowMap);
}

void PrepareForwardShadows(ForwardPrepareJob& job, CullResults& results)
{
    ShaderPassContext* context = GetDefaultPassContextPtr();
    if (context == nullptr)
        return;
    ForwardRenderLoop& loop = job.GetLoop();
    ShadowCache* cache = static_cast<ShadowCache*>(loop.GetShadowMapCache());
    ClearShadowKeywords(*context);
    bool rendered = false;
    auto prepare = [&](ForwardShadowedLight& entry) {
        const ActiveLight* light = job.GetLight(entry.lightIndex);
        if (light == nullptr || light->light == nullptr)
            return;
        const InstanceID id = light->light->m_OwnerInstanceID;
        // A hit skips rendering and leaves the rendered flag untouched, so a walk served wholly
        // from the cache also skips the camera set-up at the end.
        if (cache != nullptr)
            if (const CachedShadowRecord* cached = cache->Find(id))
            {
                entry.cacheEntry = const_cast<CachedShadowRecord*>(cached);
                return;
            }
        CachedShadowRecord record;
        // A light without a map leaves cacheEntry as it was and stores nothing, so a later call
        // tries it again.
        if (!RenderLightShadows(job, results, *light, entry, *context, record))
            return;
        rendered = true;
        StoreShadowRecord(cache, record, id);
        // Looked up again because the local record ends with this call; without a cache the
        // texture has already been given back, so the entry gets null.
        entry.cacheEntry = cache != nullptr ? const_cast<CachedShadowRecord*>(cache->Find(id)) : nullptr;
    };
    prepare(job.GetMainShadowLight());
    for (ForwardShadowedLight& entry : job.GetOtherShadowLights())
        prepare(entry);
    // A rendered light leaves its keywords on the context; without this the last one's would carry
    // over into later drawing.
    ClearShadowKeywords(*context);
    // Shadow maps changed the target, viewport and matrices: the camera's drawing sets them again.
    if (rendered && loop.GetCamera() != nullptr)
    {
        SetupCameraRenderDefault(*loop.GetCamera(), *context, kCameraRenderSetupViewport);
        SetCameraMatricesOnDevice(*loop.GetCamera(), true);
    }
}
