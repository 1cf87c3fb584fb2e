#include "Runtime/Camera/CulledRendererDispatch.h"
#include <algorithm>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
// Low bits of a collected entry (renderers are at least 8-byte aligned).
const uintptr_t kCollectWillRender = 1;
const uintptr_t kCollectByType = 2;

// One batch of one source: the renderers to collect, in visible-list order, each tagged with the
// lists it goes to, so that combining does not read the scene nodes again.
struct DispatchBatch
{
    int32_t row;
    int32_t first;
    int32_t count;
    dynamic_array<uintptr_t> collected = dynamic_array<uintptr_t>(kMemTempJobAlloc);
};

struct DispatchJobData
{
    const int32_t* visible[kCullSourceRangeCount];
    const SceneNode* nodes[kCullSourceRangeCount];
    // Indexed by the 6-bit type; only the first kRendererTypeCount can be set.
    bool typeWanted[kRendererTypeMask + 1];
    DispatchBatch* batches;
};

void CulledDispatchFilterJob(void* userData, uint32_t index)
{
    const DispatchJobData& data = *static_cast<const DispatchJobData*>(userData);
    DispatchBatch& batch = data.batches[index];
    const int32_t* visible = data.visible[batch.row];
    const SceneNode* nodes = data.nodes[batch.row];
    const int32_t end = batch.first + batch.count;
    uintptr_t* out = batch.collected.data();
    int32_t kept = 0;
    // Every entry is written and only the wanted ones are counted, so the loop does not branch on
    // the outcome.
    for (int32_t p = batch.first; p < end; ++p)
    {
        const SceneNode& node = nodes[visible[p]];
        const BaseRenderer* renderer = node.renderer;
        const uint32_t flags = node.lodGroupAndFlags;
        uintptr_t tags = 0;
        if (renderer != nullptr && (flags & kSceneNodePendingRemovalBit) == 0)
            tags = ((flags & kSceneNodeWillRenderBit) != 0 ? kCollectWillRender : 0) | (data.typeWanted[renderer->GetRendererType()] ? kCollectByType : 0);
        out[kept] = reinterpret_cast<uintptr_t>(renderer) | tags;
        kept += tags != 0 ? 1 : 0;
    }
    batch.collected.resize_uninitialized(size_t(kept));
}

bool AnyTypeCallbacks(bool (&wanted)[kRendererTypeMask + 1])
{
    bool any = false;
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
    {
        wanted[t] = GetGlobalCallbacks().visibleRenderersOfType[t].HasCallbacks();
        any = any || wanted[t];
    }
    return any;
}

bool ReadSceneVisibleIndices(const CullingContext& context, CullResults&, SceneVisibleIndices& out)
{
    const VisibleIndexList& statics = context.visible[kCullSourceStatic];
    const VisibleIndexList& dynamics = context.visible[kCullSourceDynamic];
    out.staticIndices = statics.indices;
    out.staticCount = uint32_t(statics.size);
    out.dynamicIndices = dynamics.indices;
    out.dynamicCount = uint32_t(dynamics.size);
    return true;
}
}

CulledDispatchResults::CulledDispatchResults()
{
    for (dynamic_array<VisibleRendererList>& list : byType)
        list.set_memory_label(kMemTempJobAlloc);
}

void DispatchCulledRenderers(const CullResults& cull, CulledDispatchResults& out)
{
    DispatchJobData data;
    std::fill(std::begin(data.typeWanted), std::end(data.typeWanted), false);
    AnyTypeCallbacks(data.typeWanted);
    DispatchBatch batches[kCullSourceRangeCount * kMaxJobRanges];
    uint32_t batchTotal = 0;
    for (int32_t row = 0; row < kCullSourceRangeCount; ++row)
    {
        const VisibleIndexList& list = cull.sceneCulling.visible[row];
        data.visible[row] = list.indices;
        data.nodes[row] = cull.sources.ranges[row].nodes;
        out.batchCount[row] = 0;
        if (list.size <= 0 || list.indices == nullptr || data.nodes[row] == nullptr)
            continue;
        JobRange ranges[kMaxJobRanges];
        // The shared split rounds the job count up, which would give batches below the minimum.
        int32_t jobs = CalculateJobCount(list.size, kCulledDispatchMinimumBatch);
        const int32_t whole = list.size / kCulledDispatchMinimumBatch;
        jobs = std::max(1, std::min(jobs, whole));
        const int32_t count = SplitIntoEqualJobRanges(ranges, list.size, jobs);
        out.batchCount[row] = count;
        for (int32_t b = 0; b < count; ++b)
        {
            DispatchBatch& batch = batches[batchTotal++];
            batch.row = row;
            batch.first = int32_t(ranges[b].start);
            batch.count = int32_t(ranges[b].count);
            batch.collected.resize_uninitialized(size_t(batch.count));
        }
    }
    data.batches = batches;
    if (batchTotal != 0)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &CulledDispatchFilterJob, &data, batchTotal);
        SyncJobFence(fence);
    }
    size_t collected = 0;
    for (uint32_t b = 0; b < batchTotal; ++b)
        collected += batches[b].collected.size();
    out.willRender.reserve(collected);
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        if (data.typeWanted[t])
            out.byType[t].reserve(collected);
    // Combine in source order, batch order and visible-list order.
    for (uint32_t b = 0; b < batchTotal; ++b)
        for (uintptr_t entry : batches[b].collected)
        {
            BaseRenderer* renderer = reinterpret_cast<BaseRenderer*>(entry & ~(kCollectWillRender | kCollectByType));
            if (entry & kCollectWillRender)
                out.willRender.push_back(renderer);
            if (entry & kCollectByType)
                out.byType[renderer->GetRendererType()].push_back(VisibleRendererList{renderer});
        }
}

void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
        scene->SetPreventAddRemove(true);
    for (BaseRenderer* base : renderers)
    {
        // Only renderer components carry the flag, so only they are here.
        if (base->GetRendererType() >= kRendererIntermediate)
            continue;
        Renderer* renderer = static_cast<Renderer*>(base);
        GameObject* go = renderer->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        MessageData data;
        go->SendMessageAny(kOnWillRenderObject, data);
    }
    if (scene != nullptr)
        scene->SetPreventAddRemove(false);
}

void RunCulledRendererDispatch(CullResults& cull)
{
    CulledDispatchResults dispatch;
    DispatchCulledRenderers(cull, dispatch);
    CullingContext context;
    context.visible = cull.sceneCulling.visible;
    context.sources = &cull.sources;
    context.cullingMatrix = cull.cullingParameters.cullingMatrix;
    GetGlobalCallbacks().didCullScene.Invoke(context, cull);
    if (!dispatch.willRender.empty())
        SendWillRenderObject(dispatch.willRender);
    RendererScene* scene = GetRendererScenePtr();
    RendererUpdateManager* updates = GetRendererUpdateManagerPtr();
    if (scene != nullptr && updates != nullptr)
        updates->UpdateAll(*scene);
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        if (!dispatch.byType[t].empty())
            GetGlobalCallbacks().visibleRenderersOfType[t].Invoke(dispatch.byType[t].data(), uint32_t(dispatch.byType[t].size()), context,
                                                                  cull.cullingParameters);
}

bool IsSoftVegetationEnabled()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

void InstallCulledRendererDispatch()
{
    SetGetSceneVisibleIndicesHook(&ReadSceneVisibleIndices);
}
