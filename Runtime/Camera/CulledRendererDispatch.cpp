#include "Runtime/Camera/CulledRendererDispatch.h"
#include <algorithm>
#include <atomic>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Player/QualitySettings.h"

namespace
{
// Low bits of a collected entry (renderers are at least 8-byte aligned).
const uintptr_t kCollectWillRender = 1;
const uintptr_t kCollectByType = 2;
static_assert(kSceneNodeWillRenderBit == 1u << 28 && kSceneNodePendingRemovalBit == 1u << 29, "the filter shifts these bits into tags");
static_assert(kRendererTypeMask < 64, "wanted types fit one 64-bit mask");

// One batch of one source: the renderers to collect, in visible-list order, each tagged with the
// lists it goes to, so that combining does not read the scene nodes again. Its entries live in
// the kept scratch at the batch's position among all visible indices.
struct DispatchBatch
{
    int32_t row;
    int32_t first;
    int32_t count;
    int32_t kept;
    uintptr_t* collected;
};

struct DispatchJobData
{
    const int32_t* visible[kCullSourceRangeCount];
    const SceneNode* nodes[kCullSourceRangeCount];
    // Bit t: renderers of type t are collected for their type's callbacks.
    uint64_t typesWanted;
    DispatchBatch* batches;
    int32_t batchCount;
    // The next batch not yet claimed by a filtering thread.
    std::atomic<int32_t> nextBatch;
};

void CulledDispatchFilterJob(void* userData, uint32_t index)
{
    const DispatchJobData& data = *static_cast<const DispatchJobData*>(userData);
    DispatchBatch& batch = data.batches[index];
    const int32_t* visible = data.visible[batch.row];
    const SceneNode* nodes = data.nodes[batch.row];
    const uint64_t wanted = data.typesWanted;
    const int32_t end = batch.first + batch.count;
    uintptr_t* out = batch.collected;
    int32_t kept = 0;
    // Kept entries are written one after the other; the outcome is a branch, which is cheaper
    // than a branch-free count here: most scenes give long runs of the same outcome, and a count
    // carried from node to node would make each node wait for the previous one's loads.
    for (int32_t p = batch.first; p < end; ++p)
    {
        const SceneNode& node = nodes[visible[p]];
        const BaseRenderer* renderer = node.renderer;
        const uint32_t flags = node.lodGroupAndFlags;
        if (renderer == nullptr || (flags & kSceneNodePendingRemovalBit) != 0)
            continue;
        const uintptr_t tags = uintptr_t((flags >> 28) & 1) | uintptr_t((wanted >> renderer->GetRendererType()) & 1) << 1;
        if (tags != 0)
            out[kept++] = reinterpret_cast<uintptr_t>(renderer) | tags;
    }
    batch.kept = kept;
}

// Each filtering thread (the workers and the dispatching one) claims batches until none is left:
// a worker that wakes late finds the batches done rather than holding one back.
void FilterClaimedBatches(DispatchJobData& data)
{
    for (int32_t b = data.nextBatch.fetch_add(1, std::memory_order_relaxed); b < data.batchCount;
         b = data.nextBatch.fetch_add(1, std::memory_order_relaxed))
        CulledDispatchFilterJob(&data, uint32_t(b));
}

void CulledDispatchFilterJobs(void* userData, uint32_t)
{
    FilterClaimedBatches(*static_cast<DispatchJobData*>(userData));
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
    dynamic_array<uintptr_t>* filterScratch = nullptr;
    CulledDispatchResults* sets[kKeptDispatchDepth] = {};
    int32_t depth = 0;
};

KeptDispatchResults& GetKeptDispatchResults()
{
    static KeptDispatchResults kept;
    return kept;
}

dynamic_array<uintptr_t>& KeptFilterScratch()
{
    KeptDispatchResults& kept = GetKeptDispatchResults();
    if (kept.filterScratch == nullptr)
        kept.filterScratch = TOVAN_NEW(dynamic_array<uintptr_t>, kMemCulling)(kMemCulling);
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
            batch.kept = 0;
        }
        slots += size_t(list.size);
    }
    if (batchTotal == 0)
        return;
    dynamic_array<uintptr_t>& scratch = KeptFilterScratch();
    scratch.resize_uninitialized(slots);
    if (scratch.size() != slots)
    {
        ErrorString("The renderer dispatch could not allocate its lists");
        return;
    }
    size_t offset = 0;
    for (uint32_t b = 0; b < batchTotal; ++b)
    {
        batches[b].collected = scratch.data() + offset;
        offset += size_t(batches[b].count);
    }
    data.batches = batches;
    data.batchCount = int32_t(batchTotal);
    data.nextBatch.store(0, std::memory_order_relaxed);
    // One job per worker that can help, and this thread filters too instead of only waiting.
    JobFence fence;
    const uint32_t helpers = std::min(GetJobWorkerCount(), batchTotal - 1);
    if (helpers != 0)
        ScheduleJobForEach(fence, &CulledDispatchFilterJobs, &data, helpers);
    FilterClaimedBatches(data);
    if (!fence.IsEmpty())
        SyncJobFence(fence);

    size_t collected = 0;
    for (uint32_t b = 0; b < batchTotal; ++b)
        collected += size_t(batches[b].kept);
    // Each list is sized for every collected entry, filled through a cursor and cut back.
    bool sized = true;
    out.willRender.resize_uninitialized(collected);
    sized = sized && out.willRender.size() == collected;
    BaseRenderer** willRender = out.willRender.data();
    VisibleRendererList* byType[kRendererTypeCount] = {};
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        if ((data.typesWanted >> t & 1) != 0)
        {
            out.byType[t].resize_uninitialized(collected);
            sized = sized && out.byType[t].size() == collected;
            byType[t] = out.byType[t].data();
        }
    if (!sized)
    {
        ErrorString("The renderer dispatch could not allocate its lists");
        out.willRender.clear();
        for (dynamic_array<VisibleRendererList>& list : out.byType)
            list.clear();
        return;
    }
    // Combine in source order, batch order and visible-list order.
    for (uint32_t b = 0; b < batchTotal; ++b)
    {
        const uintptr_t* entries = batches[b].collected;
        for (int32_t k = 0; k < batches[b].kept; ++k)
        {
            const uintptr_t entry = entries[k];
            BaseRenderer* renderer = reinterpret_cast<BaseRenderer*>(entry & ~(kCollectWillRender | kCollectByType));
            if (entry & kCollectWillRender)
                *willRender++ = renderer;
            if (entry & kCollectByType)
                *byType[renderer->GetRendererType()]++ = VisibleRendererList{renderer};
        }
    }
    out.willRender.resize_uninitialized(size_t(willRender - out.willRender.data()));
    for (int32_t t = 0; t < kRendererTypeCount; ++t)
        if (byType[t] != nullptr)
            out.byType[t].resize_uninitialized(size_t(byType[t] - out.byType[t].data()));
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

bool IsSoftVegetationEnabled()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

void InstallCulledRendererDispatch()
{
    SetGetSceneVisibleIndicesHook(&ReadSceneVisibleIndices);
}
