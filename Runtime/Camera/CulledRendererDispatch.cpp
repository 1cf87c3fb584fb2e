#include "Runtime/Camera/CulledRendererDispatch.h"
#include <algorithm>
#include <cstring>
#include <type_traits>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderManagerCameras.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/SceneCullingJobs.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
static_assert(kSceneNodePendingRemovalBit == 1u << 29, "the filter tests this bit");
static_assert(kRendererTypeMask < 64, "wanted types fit one 64-bit mask");
static_assert(sizeof(VisibleRendererList) == sizeof(BaseRenderer*) && std::is_trivially_copyable_v<VisibleRendererList>,
              "a per-type list entry is a renderer pointer, copied as one");

// One batch of one source: the renderers it collects for the will-render list and for the
// per-type lists, each in visible-list order, so that combining copies them without reading
// the scene nodes again. Both live in the kept scratch, each with room for the whole batch.
struct DispatchBatch
{
    int32_t row;
    int32_t first;
    int32_t count;
    int32_t willRenderCount;
    int32_t byTypeCount;
    BaseRenderer** willRender;
    BaseRenderer** byType;
};

struct DispatchJobData
{
    const int32_t* visible[kCullSourceRangeCount];
    const SceneNode* nodes[kCullSourceRangeCount];
    // Bit t: renderers of type t are collected for their type's callbacks.
    uint64_t typesWanted;
    DispatchBatch* batches;
};

// How long the dispatching thread spins for batches that workers are still filtering before it
// sleeps on their fence: about as long as filtering one batch takes.
const int32_t kBatchWaitSpins = 4096;

void CulledDispatchFilterJob(void* userData, int32_t index)
{
    const DispatchJobData& data = *static_cast<const DispatchJobData*>(userData);
    DispatchBatch& batch = data.batches[index];
    const int32_t* visible = data.visible[batch.row];
    const SceneNode* nodes = data.nodes[batch.row];
    const uint64_t wanted = data.typesWanted;
    const int32_t end = batch.first + batch.count;
    BaseRenderer** willRender = batch.willRender;
    BaseRenderer** byType = batch.byType;
    int32_t willRenderCount = 0, byTypeCount = 0;
    // Kept renderers are written one after the other behind branches, which are cheaper than
    // branch-free counts here: most scenes give long runs of the same outcome, and a count carried
    // from node to node would make each node wait for the previous one's loads. The node's copy of
    // the renderer's type spares a read of each renderer, which lie scattered in memory.
    for (int32_t p = batch.first; p < end; ++p)
    {
        const SceneNode& node = nodes[visible[p]];
        BaseRenderer* renderer = node.renderer;
        const uint32_t flags = node.lodGroupAndFlags;
        if (renderer == nullptr || (flags & kSceneNodePendingRemovalBit) != 0)
            continue;
        if ((flags & kSceneNodeWillRenderBit) != 0)
            willRender[willRenderCount++] = renderer;
        if (((wanted >> node.rendererType) & 1) != 0)
            byType[byTypeCount++] = renderer;
    }
    batch.willRenderCount = willRenderCount;
    batch.byTypeCount = byTypeCount;
}

uint64_t WantedRendererTypes()
{
    uint64_t wanted = 0;
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        if (GetGlobalCallbacks().visibleRenderersOfType[t].HasCallbacks())
            wanted |= uint64_t(1) << t;
    return wanted;
}

// Memory kept from one cull to the next, so that a cull writes into memory already mapped
// rather than allocating (and faulting in) a slot per visible index and its result lists. Main
// thread only: dispatches run there, and their jobs end before they return. The filter output is
// used only while one dispatch filters; result sets are kept one per nesting depth, because a
// handler of "OnWillRenderObject" may render another camera, whose dispatch then runs inside
// this one's.
const int32_t kKeptDispatchDepth = 4;
struct KeptDispatchResults
{
    dynamic_array<BaseRenderer*>* filterScratch = nullptr;
    CulledDispatchResults* sets[kKeptDispatchDepth] = {};
    int32_t depth = 0;
};

KeptDispatchResults& GetKeptDispatchResults()
{
    static KeptDispatchResults kept;
    return kept;
}

dynamic_array<BaseRenderer*>& KeptFilterScratch()
{
    KeptDispatchResults& kept = GetKeptDispatchResults();
    if (kept.filterScratch == nullptr)
        kept.filterScratch = TOVAN_NEW(dynamic_array<BaseRenderer*>, kMemCulling)(kMemCulling);
    return *kept.filterScratch;
}

CulledDispatchResults* TakeDispatchResults()
{
    KeptDispatchResults& kept = GetKeptDispatchResults();
    const int32_t depth = kept.depth++;
    if (depth >= kKeptDispatchDepth)
        return TOVAN_NEW(CulledDispatchResults, kMemCulling)(kMemCulling);
    if (kept.sets[depth] == nullptr)
        kept.sets[depth] = TOVAN_NEW(CulledDispatchResults, kMemCulling)(kMemCulling);
    return kept.sets[depth];
}

void GiveBackDispatchResults(CulledDispatchResults* results)
{
    KeptDispatchResults& kept = GetKeptDispatchResults();
    const int32_t depth = --kept.depth;
    if (depth >= kKeptDispatchDepth)
        TOVAN_DELETE(results, kMemCulling);
}

void ReleaseKeptDispatchMemory(void*)
{
    KeptDispatchResults& kept = GetKeptDispatchResults();
    for (CulledDispatchResults*& set : kept.sets)
    {
        if (set != nullptr)
            TOVAN_DELETE(set, kMemCulling);
        set = nullptr;
    }
    if (kept.filterScratch != nullptr)
        TOVAN_DELETE(kept.filterScratch, kMemCulling);
    kept.filterScratch = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_KeptDispatchMemoryCleanup(nullptr, &ReleaseKeptDispatchMemory);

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

CulledDispatchResults::CulledDispatchResults(MemLabelIdentifier label) : willRender(label)
{
    for (dynamic_array<VisibleRendererList>& list : byType)
        list.set_memory_label(label);
}

void DispatchCulledRenderers(const CullResults& cull, CulledDispatchResults& out)
{
    out.willRender.clear();
    for (dynamic_array<VisibleRendererList>& list : out.byType)
        list.clear();
    DispatchJobData data;
    data.typesWanted = WantedRendererTypes();
    DispatchBatch batches[kCullSourceRangeCount * kMaxJobRanges];
    uint32_t batchTotal = 0;
    size_t slots = 0;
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
            batch.willRenderCount = 0;
            batch.byTypeCount = 0;
        }
        slots += size_t(list.size);
    }
    if (batchTotal == 0)
        return;
    dynamic_array<BaseRenderer*>& scratch = KeptFilterScratch();
    scratch.resize_uninitialized(2 * slots);
    if (scratch.size() != 2 * slots)
    {
        ErrorString("The renderer dispatch could not allocate its lists");
        return;
    }
    size_t offset = 0;
    for (uint32_t b = 0; b < batchTotal; ++b)
    {
        batches[b].willRender = scratch.data() + offset;
        batches[b].byType = scratch.data() + slots + offset;
        offset += size_t(batches[b].count);
    }
    data.batches = batches;
    // Workers that can join filter batches too, and so does this thread instead of only waiting.
    RunClaimedItems(&CulledDispatchFilterJob, &data, int32_t(batchTotal), GetJobWorkerCount(), kBatchWaitSpins);

    size_t willRenderTotal = 0, byTypeTotal = 0;
    for (uint32_t b = 0; b < batchTotal; ++b)
    {
        willRenderTotal += size_t(batches[b].willRenderCount);
        byTypeTotal += size_t(batches[b].byTypeCount);
    }
    // Combine in source order, batch order and visible-list order: whole slices are copied, and
    // only when several types are wanted is each renderer sent to its type's list.
    int32_t wantedType = -1;
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        if ((data.typesWanted >> t & 1) != 0)
            wantedType = wantedType == -1 ? t : kRendererTypeCount;
    out.willRender.resize_uninitialized(willRenderTotal);
    bool sized = out.willRender.size() == willRenderTotal;
    if (wantedType >= 0 && wantedType < kRendererTypeCount)
    {
        out.byType[wantedType].resize_uninitialized(byTypeTotal);
        sized = sized && out.byType[wantedType].size() == byTypeTotal;
    }
    else if (wantedType == kRendererTypeCount)
    {
        for (int32_t t = 0; t < kRendererTypeCount; ++t)
            if ((data.typesWanted >> t & 1) != 0)
                sized = sized && out.byType[t].reserve(byTypeTotal);
    }
    if (!sized)
    {
        ErrorString("The renderer dispatch could not allocate its lists");
        out.willRender.clear();
        for (dynamic_array<VisibleRendererList>& list : out.byType)
            list.clear();
        return;
    }
    size_t willRenderAt = 0, byTypeAt = 0;
    for (uint32_t b = 0; b < batchTotal; ++b)
    {
        const DispatchBatch& batch = batches[b];
        if (batch.willRenderCount != 0)
            std::memcpy(out.willRender.data() + willRenderAt, batch.willRender, sizeof(BaseRenderer*) * size_t(batch.willRenderCount));
        willRenderAt += size_t(batch.willRenderCount);
        if (wantedType >= 0 && wantedType < kRendererTypeCount)
        {
            if (batch.byTypeCount != 0)
                std::memcpy(out.byType[wantedType].data() + byTypeAt, batch.byType, sizeof(BaseRenderer*) * size_t(batch.byTypeCount));
            byTypeAt += size_t(batch.byTypeCount);
        }
        else
        {
            for (int32_t k = 0; k < batch.byTypeCount; ++k)
                out.byType[batch.byType[k]->GetRendererType()].push_back(VisibleRendererList{batch.byType[k]});
        }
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
    CulledDispatchResults& dispatch = *TakeDispatchResults();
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
    GiveBackDispatchResults(&dispatch);
}

void InvokeTypeVisibleCallbacks(BaseRenderer& renderer)
{
    CullingParameters parameters{};
    CullingContext context{};
    context.cullingMatrix.SetIdentity();
    if (Camera* camera = RenderManagerGetCurrentCamera())
    {
        FillCoreCullingParameters(*camera, parameters);
        context.cullingMatrix = camera->GetWorldToCameraMatrix();
    }
    VisibleRendererList one = {&renderer};
    GetGlobalCallbacks().visibleRenderersOfType[renderer.GetRendererType()].Invoke(&one, 1u, context, parameters);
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

void RemoveCulledRendererDispatch()
{
    SetGetSceneVisibleIndicesHook(nullptr);
}
