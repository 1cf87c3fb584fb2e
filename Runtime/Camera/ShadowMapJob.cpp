/*
 * Builds the shadow map record of one light from the camera's cull results. PrepareShadowMapJob
 * rejects hopeless cases first, waits for the light's caster culling, lets callbacks see the
 * visible casters, and then fills a new record with settings, cascade splits, map layout and
 * render nodes. Scheduling the caster collection is the last step, because from then on a job
 * works on the record. Ownership is by reference count: the record is born with one reference,
 * which goes to the caller, and its destructor waits for the collection before it lets the light
 * go.
 */
#include "Runtime/Camera/ShadowMapJob.h"
#include <algorithm>
#include <limits>
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const MemLabelIdentifier kShadowMapJobLabel = kMemTempJobAlloc;
const int32_t kHighestShadowResolution = 3;

void ZeroMatrices(Matrix4x4f* matrices, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        matrices[i].SetZero();
}

// The label is copied out first because it is stored inside the object that is being deleted.
void DestroyJob(ShadowMapJob* job)
{
    const MemLabelIdentifier label = job->memLabel;
    TOVAN_DELETE(job, label);
}

// The light's screen footprint; in stereo the larger of the two eyes' sides.
void LightRectSize(const ActiveLight& light, float& width, float& height)
{
    width = light.screenRect[0].width;
    height = light.screenRect[0].height;
    // Width and height are compared separately, so they may come from different eyes: 0.2 x 0.5
    // and 0.3 x 0.4 give 0.3 x 0.5.
    if (light.isStereo)
    {
        width = std::max(width, light.screenRect[1].width);
        height = std::max(height, light.screenRect[1].height);
    }
}

// Applies pending renderer changes to the scene; does nothing when either manager is missing.
void UpdateChangedRenderers()
{
    RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
    RendererScene* scene = GetRendererScenePtr();
    if (updates != nullptr && scene != nullptr)
        updates->UpdateAll(*scene);
}
}

ShadowMapJob::ShadowMapJob(MemLabelIdentifier label, SharedLightData& lightData)
    : memLabel(label),
      refCount(1),
      light(&lightData),
      casterParts(label),
      casterItems(label),
      nodeQueue(label)
{
    // Paired with the Release in the destructor, so the light data stays alive as long as the
    // record.
    light->AddRef();
    const float infinity = std::numeric_limits<float>::infinity();
    // An inverted box, min at +infinity and max at -infinity, is the empty start value: the first
    // point merged in by min and max replaces both corners.
    casterMin = Vector3f(infinity, infinity, infinity);
    casterMax = -casterMin;
    stableFitProjection.SetZero();
    stableFitCameraToWorld.SetZero();
    ZeroMatrices(worldToShadow, kMaxShadowCascades);
    ZeroMatrices(cubeFaceViews, 6);
    ZeroMatrices(cubeFaceProjections, 6);
    spotView.SetZero();
    spotProjection.SetZero();
    for (Vector3f& direction : cubeFaceDirections)
        direction = Vector3f();
    // No squared distance is below -infinity, so a cascade that was never computed contains no
    // point.
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -infinity);
    splits = ShadowCascadeSplits();
    for (ShadowCascadeInfo& cascade : cascades)
        ResetShadowCascade(cascade);
}

ShadowMapJob::~ShadowMapJob()
{
    // The collection writes into this record; it must be done before the record goes.
    if (!collectionFence.IsEmpty())
        SyncJobFence(collectionFence);
    light->Release();
    light = nullptr;
}

// The holder is cleared before the count drops, so the caller is not left with a pointer to a
// destroyed record. fetch_sub returns the old value, hence 1 marks the last reference. The
// acquire-release order makes writes by other former owners visible before destruction. A null
// holder is accepted.
void ShadowMapJob::Release(ShadowMapJob*& holder)
{
    ShadowMapJob* job = holder;
    holder = nullptr;
    if (job != nullptr && job->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DestroyJob(job);
}

// Each manager is optional. Without quality settings, for example, the member defaults remain:
// stable fit, one cascade and a shadow distance of 0.
ShadowMapSettings ShadowMapSettings::FromCurrent()
{
    ShadowMapSettings settings;
    const GraphicsCaps& caps = GetGraphicsCaps();
    settings.device = ShadowDeviceLimits::FromCaps(caps);
    settings.deviceReversedDepth = caps.usesReversedZBuffer;
    settings.deviceOpenGLClipDepth = caps.usesOpenGLClipDepth;
    if (const BuildSettings* build = GetBuildSettingsPtr())
    {
        settings.buildHasShadows = build->hasShadows;
        settings.buildHasSoftShadows = build->hasSoftShadows;
    }
    if (GraphicsSettings* graphics = GetGraphicsSettingsPtr())
    {
        const TierGraphicsSettings& tier = graphics->GetActiveTierSettings();
        settings.tierUsesCascades = tier.useCascadedShadowMaps;
        settings.tierPrefers32BitShadowMaps = tier.prefer32BitShadowMaps;
    }
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        const QualitySetting& level = quality->GetCurrent();
        settings.qualityShadows = level.shadows;
        settings.qualityShadowResolution = level.shadowResolution;
        settings.qualityShadowProjection = level.shadowProjection;
        settings.qualityShadowCascades = level.shadowCascades;
        settings.qualityShadowDistance = level.shadowDistance;
        settings.qualityShadowNearPlaneOffset = level.shadowNearPlaneOffset;
        settings.qualityCascade2Split = level.shadowCascade2Split;
        settings.qualityCascade4Split = level.shadowCascade4Split;
    }
    return settings;
}

RenderNodePrepareData* BeginCasterNodes(const CullResults& cull, const CullingOutput& casters, RenderNodeQueue& queue)
{
    const SceneNode* views[kRenderNodeVisibleListCount];
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    for (int32_t i = 0; i < kRenderNodeVisibleListCount; ++i)
    {
        views[i] = cull.sources.ranges[i].nodes;
        const VisibleIndexList& visible = casters.visible[i];
        lists[i].indices = visible.indices;
        // A list without indices or with a size of 0 or less counts as empty; a negative size cast
        // to unsigned would become a huge count.
        lists[i].count = visible.indices != nullptr && visible.size > 0 ? uint32_t(visible.size) : 0;
        lists[i].word = visible.capacity;
    }
    // Casters are drawn into depth only: no lighting, no projectors, no LOD fade.
    return BeginPrepareRenderNodes(queue, views, lists, RenderNodeLODData(), 0, nullptr);
}

ShadowMapJob* PrepareShadowMapJob(CullResults& cull, const ActiveLight& light, const MinMaxAABB* receiverBounds)
{
    return PrepareShadowMapJob(cull, light, receiverBounds, ShadowMapSettings::FromCurrent());
}

// Null results before the record exists need no cleanup. Once it exists, each failing path
// destroys it directly, since nobody else holds a reference and no collection has been scheduled
// yet.
ShadowMapJob* PrepareShadowMapJob(CullResults& cull, const ActiveLight& light, const MinMaxAABB* receiverBounds, const ShadowMapSettings& settings)
{
    if (receiverBounds == nullptr || light.light == nullptr || cull.shadowCullingInput == nullptr)
        return nullptr;
    if (ReceiverBoundsGiveNoShadowMap(receiverBounds->m_Min, receiverBounds->m_Max))
        return nullptr;
    if (light.shadowCasterIndex < 0 || size_t(light.shadowCasterIndex) >= cull.shadowCasters.size())
        return nullptr;
    SharedLightData& lightData = *light.light;
    const int32_t lightType = lightData.m_Type;
    // A point light the device cannot render shadows of is known before anything is waited for
    // or announced.
    ShadowMapLayout layout;
    // The size 16 and cascade count 1 are only fillers: for a point light success depends on the
    // device alone. The layout written here is replaced by the later call with the real size.
    if (lightType == kShadowLightPoint && !ChooseShadowMapLayout(settings.device, lightType, 16, 1, layout))
        return nullptr;

    LightShadowCasters& casters = cull.shadowCasters[size_t(light.shadowCasterIndex)];
    // The visible lists are read from here on, by the callbacks and by the node preparation, so
    // the culling that fills them must have finished.
    if (!casters.fence.IsEmpty())
        SyncJobFence(casters.fence);
    CullingContext context;
    context.visible = casters.casters.visible;
    context.sources = &cull.sources;
    context.cullingMatrix = cull.cullingParameters.cullingMatrix;
    GetGlobalCallbacks().didCullScene.Invoke(context, cull);
    UpdateChangedRenderers();
    CullShadowCastersByRendererType(casters.casters, cull, lightData);

    ShadowMapJob* job = TOVAN_NEW_ALIGNED(ShadowMapJob, kShadowMapJobLabel, 16)(kShadowMapJobLabel, lightData);
    job->receiverBounds = receiverBounds;
    // The record takes its own copy, and the steps below read that copy through input.
    job->cullingInput = *cull.shadowCullingInput;
    const ShadowCullingInput& input = job->cullingInput;

    job->customResolution = lightData.m_Shadows.m_CustomResolution;
    // A light resolution of -1 means that the quality level decides. The shift counts halvings
    // from the highest level: resolution 3 gives 0 and resolution 1 gives 2, which turns 2048 into
    // 512. A resolution above 3 gives a negative shift, which CalculateShadowMapSize clamps to 0.
    const int32_t resolution = lightData.m_Shadows.m_Resolution == -1 ? settings.qualityShadowResolution : lightData.m_Shadows.m_Resolution;
    job->resolutionShift = kHighestShadowResolution - resolution;

    // Must come before the layout is chosen, since the number of splits decides the map's shape.
    CalculateShadowCascadeSplits(lightType, input.orthographic != 0, settings.tierUsesCascades, settings.qualityShadowCascades,
                                 settings.qualityCascade2Split, settings.qualityCascade4Split, input.cameraNear, input.shadowDistance, job->splits);
    job->shadowProjection = settings.qualityShadowProjection;
    // For close fit both matrices keep the zeros set by the constructor.
    if (job->shadowProjection == 1)
    {
        job->stableFitProjection = input.implicitProjection;
        job->stableFitCameraToWorld = input.cameraToWorld;
    }
    job->useCascadedShadowMaps = settings.tierUsesCascades;
    job->buildHasShadows = settings.buildHasShadows;
    job->buildHasSoftShadows = settings.buildHasSoftShadows;
    job->qualityShadows = settings.qualityShadows;
    job->qualityShadowDistance = settings.qualityShadowDistance;
    job->nearPlaneOffset = settings.qualityShadowNearPlaneOffset;

    // Begun before the map size is worked out and ended after it. The nodes go into the record's
    // own queue, so once this returns non-null, each path has to call EndPrepareRenderNodes before
    // the record may be destroyed.
    RenderNodePrepareData* preparation = BeginCasterNodes(cull, casters.casters, job->nodeQueue);
    if (preparation == nullptr)
    {
        DestroyJob(job);
        return nullptr;
    }
    job->depthBitsSelector = settings.tierPrefers32BitShadowMaps ? 2 : 1;
    float rectWidth, rectHeight;
    LightRectSize(light, rectWidth, rectHeight);
    // Reads the shift and custom resolution set above, and the pixel size from the copied camera
    // input.
    const int32_t size = CalculateShadowMapSize(settings.device, input.pixelWidth, input.pixelHeight, lightType, rectWidth, rectHeight,
                                                job->resolutionShift, job->customResolution);
    // Even though the layout failed and the nodes are no longer wanted, the preparation is ended
    // first; its result does not matter here.
    if (!ChooseShadowMapLayout(settings.device, lightType, size, job->splits.count, layout))
    {
        (void)EndPrepareRenderNodes(preparation);
        DestroyJob(job);
        return nullptr;
    }
    job->width = layout.width;
    job->height = layout.height;
    job->format = layout.format;
    job->isCube = layout.isCube;
    if (!EndPrepareRenderNodes(preparation))
    {
        DestroyJob(job);
        return nullptr;
    }
    job->reversedDepth = settings.deviceReversedDepth ? 1 : 0;
    job->openGLClipDepth = settings.deviceOpenGLClipDepth ? 1 : 0;
    // Stays last: the collection works on the record, so the fields it needs have to be in place.
    // After this the destructor waits on the collection fence.
    ScheduleShadowCasterCollection(*job, cull);
    return job;
}

// Works in three passes: find the renderer types that have callbacks, sort the visible casters
// into one list per such type, then invoke each type that received at least one renderer. Without
// callbacks it returns before touching the casters.
void CullShadowCastersByRendererType(const CullingOutput& casters, CullResults& cull, const SharedLightData& light)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    bool wanted[kRendererTypeCount];
    bool any = false;
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
    {
        wanted[t] = callbacks.visibleRenderersOfType[t].HasCallbacks();
        any = any || wanted[t];
    }
    if (!any)
        return;
    dynamic_array<VisibleRendererList> byType[kRendererTypeCount];
    // The label is set before the first push_back, so that the lists allocate from temporary
    // memory.
    for (dynamic_array<VisibleRendererList>& list : byType)
        list.set_memory_label(kMemTempAlloc);
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
    {
        const VisibleIndexList& list = casters.visible[kind];
        const SceneNode* nodes = cull.sources.ranges[kind].nodes;
        if (list.indices == nullptr || nodes == nullptr)
            continue;
        for (int32_t i = 0; i < list.size; ++i)
        {
            // The visible lists hold indices into the scene nodes of the same source range, so
            // list and nodes must share the same kind.
            BaseRenderer* renderer = nodes[list.indices[i]].renderer;
            if (renderer == nullptr)
                continue;
            const int32_t type = renderer->GetRendererType();
            // The range test comes first because type indexes both wanted and byType.
            if (type < kRendererTypeCount && wanted[type])
                byType[type].push_back(VisibleRendererList{renderer});
        }
    }
    ScriptableCullingParameters camera = ScriptableCullingParameters();
    // The cull's own parameters are the starting value, used as they are when there is no current
    // camera.
    camera.cullingParameters = cull.cullingParameters;
    if (Camera* current = RenderManagerGetCurrentCamera())
        (void)GetCullingParameters(*current, camera);
    CullingContext context;
    context.visible = casters.visible;
    context.sources = &cull.sources;
    context.cullingMatrix = light.m_WorldToLocal;
    // Types run in index order, and within a type the renderers keep the order of the source
    // ranges and their visible lists.
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        if (!byType[t].empty())
            callbacks.visibleRenderersOfType[t].Invoke(byType[t].data(), uint32_t(byType[t].size()), context, camera.cullingParameters);
}
