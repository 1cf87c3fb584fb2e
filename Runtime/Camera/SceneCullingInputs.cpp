#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingJobs.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
CullingSceneView MakeView(SceneNode* nodes, AABB* bounds, uint32_t count)
{
    CullingSceneView view;
    view.nodes = count != 0 ? nodes : nullptr;
    view.bounds = count != 0 ? bounds : nullptr;
    view.count = count;
    return view;
}

void FreeVisibleLists(CullResults& cull)
{
    for (int32_t i = 0; i < kCullSourceRangeCount; ++i)
    {
        // The static list of an occlusion cull is sized by the occlusion data, not by the scene.
        if (i == kCullSourceStatic && cull.occlusionData != nullptr)
            continue;
        cull.sceneCulling.visible[i].Free();
    }
}

// The LOD group managers follow moved groups, evaluate the camera (once per frame) and drop stale
// cameras; culling and the node fills read the results.
void GatherLODData(int32_t cameraID, CullResults& cull)
{
    const LodCameraParameters& camera = cull.cullingParameters.lodParameters;
    LODCameraParameters parameters;
    parameters.orthographic = camera.orthographic != 0;
    parameters.position = camera.cameraPosition;
    parameters.fieldOfView = camera.fieldOfView;
    parameters.orthoSize = camera.orthoSize;
    LODEvaluationTime time;
    if (const TimeManager* clock = GetTimeManagerPtr())
    {
        time.now = clock->GetRealtimeSinceStartup();
        time.frame = clock->GetFrameCount();
        time.deltaTime = clock->GetDeltaTime();
    }
    PrepareLODDataForCull(cameraID, parameters, time, cull.lodDataSets);
}
}

void GatherSceneCullingInputs(const CameraCullingKey& key, CullResults& cull)
{
    RendererCullingSources sources = cull.sources;
    RendererScene* scene = GetRendererScenePtr();
    if (!key.cameraOnly && scene != nullptr)
    {
        const uint32_t staticCount = scene->GetStaticNodeCount();
        sources.ranges[kCullSourceStatic] = MakeView(scene->GetNodes(), scene->GetBounds(), staticCount);
        sources.ranges[kCullSourceDynamic] = MakeView(scene->GetDynamicNodes(), scene->GetDynamicBounds(), scene->GetDynamicNodeCount());
        sources.ranges[kCullSourceIntermediate] =
            MakeView(scene->GetIntermediateNodes(), scene->GetIntermediateBounds(), scene->GetIntermediateNodeCount());
    }
    RendererScene* own = nullptr;
    if (PerCameraRendererScenes* scenes = GetPerCameraRendererScenes())
        own = scenes->Find(key.cameraInstanceID);
    sources.ranges[kCullSourceCameraIntermediate] =
        own != nullptr ? MakeView(own->GetIntermediateNodes(), own->GetIntermediateBounds(), own->GetIntermediateNodeCount()) : CullingSceneView();
    // A second gathering into the same result replaces the lists of the first.
    FreeVisibleLists(cull);
    cull.AllocateVisibleLists(sources);
    GatherLODData(key.cameraInstanceID, cull);
}

void UseCullLODMasks(const CullResults& cull, SceneCullingParameters& parameters)
{
    parameters.lodDataSets = cull.lodDataSets.data();
    parameters.lodDataSetCount = uint32_t(cull.lodDataSets.size());
}

namespace
{
// The context of the cull's jobs, read by its occlusion query and its scene culling.
void InitSceneCullingJobContext(const CullResults& cull, SceneCullingJobContext& context)
{
    InitSceneCullingParameters(cull.cullingParameters, context.parameters);
    for (int32_t i = 0; i < kCullSourceRangeCount; ++i)
    {
        const CullingSceneView& view = cull.sources.ranges[i];
        context.lists[i] = SceneCullingList{view.nodes, view.bounds, view.nodes != nullptr ? view.count : 0};
    }
    UseCullLODMasks(cull, context.parameters);
    // The render context that asked for the cull filters it further; its callers hand the
    // callback over untyped.
    context.customCull = reinterpret_cast<CustomCullCallback>(cull.cullCallback);
    context.customCullData = cull.cullCallbackData;
    context.occlusionData = cull.occlusionData;
    context.useOcclusion = cull.useOcclusionCulling;
}

// The query reads only the occlusion data and the camera, so the context may go once it is done.
void RunOcclusionQuery(const SceneCullingJobContext& context, CullResults& cull)
{
    if (!context.useOcclusion || cull.sceneCulling.occlusionQueried)
        return;
    cull.sceneCulling.useOcclusionCulling = true;
    JobFence query = ScheduleOcclusionCullingJobs(context, cull.sceneCulling);
    if (!query.IsEmpty())
        SyncJobFence(query);
    cull.sceneCulling.occlusionQueried = true;
}
}

void RunOcclusionQueryForCull(CullResults& cull)
{
    SceneCullingJobContext context;
    InitSceneCullingJobContext(cull, context);
    RunOcclusionQuery(context, cull);
}

void CullSceneRenderers(CullResults& cull)
{
    SceneCullingJobContext context;
    InitSceneCullingJobContext(cull, context);
    // A cull whose stages ran the query already keeps its answer.
    if (!cull.sceneCulling.occlusionQueried)
        cull.sceneCulling.useOcclusionCulling = cull.useOcclusionCulling;

    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
        scene->SetPreventAddRemove(true);
    // The context lives on this stack: the jobs finish before it goes.
    if (context.useOcclusion)
    {
        RunOcclusionQuery(context, cull);
        JobFenceList fences;
        cull.sceneCullingFence = ScheduleSceneCullingJobs(fences, JobFence(), context, cull.sceneCulling);
        if (!cull.sceneCullingFence.IsEmpty())
            SyncJobFence(cull.sceneCullingFence);
    }
    else
    {
        // Nothing to wait for first: this thread culls alongside the workers instead of
        // scheduling a job group and a combine per list and then waiting for them.
        CullSceneListsAndWait(context, cull.sceneCulling);
        cull.sceneCullingFence = JobFence();
    }
    cull.useOcclusionCulling = cull.sceneCulling.useOcclusionCulling;
    if (scene != nullptr)
        scene->SetPreventAddRemove(false);
    RunCulledRendererDispatch(cull);
}
