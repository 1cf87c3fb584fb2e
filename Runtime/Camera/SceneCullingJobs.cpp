/*
 * Culls a scene's node lists on several threads and leaves the visible indices of each list packed
 * at the front of its output. A list is split into ranges, each range filters its nodes into its
 * own slice of the output, and a combine step closes the gaps. Two routes share these steps:
 * scheduled jobs behind a fence, which an occlusion cull needs, and a blocking route where the
 * calling thread claims ranges alongside the workers. The occlusion query must finish before the
 * node jobs start, because its outcome decides how the static list is built. Jobs keep pointers to
 * the context and results, so both must outlive them.
 */
#include "Runtime/Camera/SceneCullingJobs.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/AtomicOps.h"

namespace
{
const MemLabelIdentifier kCullJobLabel = kMemTempJobAlloc;
// Working sets below this many bytes live on the job's stack.
const int32_t kStackWorkingBytes = 2000;
// With fewer workers the occlusion query runs as one job instead of being sliced.
const int32_t kMinWorkersForSlicedOcclusion = 3;

// A slice of one node list and, at the same offset, of its output. After its job has run, the
// first visibleCount entries from first hold the kept indices; the entries behind them are
// leftovers until the combine step packs the list.
struct CullRange
{
    int32_t first;
    int32_t count;
    int32_t visibleCount;
};

// Shared by the range jobs of one list. They run at the same time without locks because each
// writes only its own entry of ranges and its own slice of the output.
struct NodeRangeJobData
{
    const SceneCullingJobContext* context;
    SceneCullingBlock* results;
    const SceneCullingList* list;
    int32_t kind;
    VisibleIndexList* output;
    CullRange ranges[kSceneCullingMaxRanges];
    int32_t rangeCount;
};

// Shared by the slices of one query. Context 0 is the result's own and survives the query; the
// others are temporary and are released by the combine job.
struct OcclusionJobData
{
    const SceneCullingJobContext* context;
    SceneCullingBlock* results;
    int32_t jobCount;
    void* queryContexts[kOcclusionSliceJobs];
    uint8_t failed[kOcclusionSliceJobs];
};

// Looks at the results rather than at what the context asked for: a failed query clears the flag,
// and the node jobs then fall back to the plain camera tests. It must therefore be asked when the
// job runs, not when it is scheduled.
bool OcclusionActive(const NodeRangeJobData& data)
{
    return data.results->useOcclusionCulling && data.results->occlusionVisibility != nullptr;
}

// Nodes that occluders never hide skip the occlusion test, but not the node and frustum tests: a
// node of a layer the camera excludes must not become visible because it is not an occludee.
void CullBypassedNodes(const NodeRangeJobData& data, CullingIndexList& bypassed)
{
    const SceneCullingParameters& parameters = data.context->parameters;
    CullIndicesForCamera(parameters, data.list->nodes, data.list->bounds, bypassed);
    CullIndicesByPlanes(parameters, data.list->bounds, bypassed);
}

// Fills visible with the range's kept indices in ascending order. The bypassed list is scratch
// space, used only for the dynamic list under occlusion.
void RunRangeFilters(const NodeRangeJobData& data, const CullRange& range, CullingIndexList& visible, CullingIndexList& bypassed)
{
    const SceneCullingParameters& parameters = data.context->parameters;
    const bool occlusion = OcclusionActive(data) && data.kind == kCullSourceDynamic;
    if (!occlusion)
    {
        // Nothing is bypassed and the tests run in one pass: the range's order needs no sort.
        CullRangeForCamera(parameters, data.list->nodes, data.list->bounds, range.first, range.first + range.count, visible);
        return;
    }
    PrefilterSceneNodes(parameters, data.list->nodes, range.first, range.first + range.count, visible, bypassed, true);
    // The planes go before the occlusion test so that it receives only nodes inside the view.
    CullIndicesByPlanes(parameters, data.list->bounds, visible);
    GetOcclusionCulling().TestNodes(data.results->occlusionVisibility, data.list->bounds, visible);
    CullIndicesByLayerDistance(parameters, data.list->nodes, data.list->bounds, visible);
    CullBypassedNodes(data, bypassed);
    // There is always room for the append: an index sits in one of the two lists at most, so
    // together they never exceed the range's slice of the output.
    std::memcpy(visible.indices + visible.count, bypassed.indices, size_t(bypassed.count) * sizeof(int32_t));
    visible.count += bypassed.count;
    // The filters keep the range's order, so without bypassed nodes the list is in order already.
    if (bypassed.count != 0)
        std::sort(visible.indices, visible.indices + visible.count);
}

void CullNodeRangeJob(void* userData, uint32_t rangeIndex)
{
    NodeRangeJobData& data = *static_cast<NodeRangeJobData*>(userData);
    CullRange& range = data.ranges[rangeIndex];
    // Reset before the early return, so that the combine step never reads an old count. A static
    // list under occlusion has nothing to do here, as its output is built from the query's answer
    // when combining.
    range.visibleCount = 0;
    if (data.kind == kCullSourceStatic && OcclusionActive(data))
        return;
    // The scratch list must hold the whole range, since every node of it may be bypassed. 499
    // nodes need 1999 bytes and use the stack; 500 need 2003 and are allocated.
    const size_t workingBytes = size_t(range.count) * sizeof(int32_t) + 3;
    int32_t stackStorage[kStackWorkingBytes / sizeof(int32_t)];
    int32_t* working = workingBytes < size_t(kStackWorkingBytes) ? stackStorage : static_cast<int32_t*>(TOVAN_MALLOC(kCullJobLabel, workingBytes));

    // Kept indices are written straight into the range's part of the output, and only the bypassed
    // ones need separate storage.
    CullingIndexList visible = {data.output->indices + range.first, 0};
    CullingIndexList bypassed = {working, 0};
    RunRangeFilters(data, range, visible, bypassed);
    // Runs on whichever thread culls the range, possibly for several ranges at once, so the
    // callback must cope with that. The visible count is taken after it returns.
    if (data.context->customCull != nullptr)
        data.context->customCull(data.context->customCullData, *data.context, data.kind, visible);
    range.visibleCount = visible.count;
    if (working != stackStorage)
        TOVAN_FREE(kCullJobLabel, working);
}

// List 0 under occlusion: the static nodes the query left visible, through the camera's tests.
void BuildFromOcclusionResult(NodeRangeJobData& data)
{
    VisibleIndexList& output = *data.output;
    int32_t count = GetOcclusionCulling().GetVisibleStaticNodes(data.results->occlusionVisibility, output.indices, output.capacity);
    // Bounds the reported count to what the output can hold, and treats a negative one as no
    // visible nodes.
    count = count < 0 ? 0 : (count > output.capacity ? output.capacity : count);
    CullingIndexList list = {output.indices, 0};
    // Indices from the back end are checked against the list before any node is read.
    for (int32_t i = 0; i < count; ++i)
    {
        if (output.indices[i] >= 0 && uint32_t(output.indices[i]) < data.list->count)
            list.indices[list.count++] = output.indices[i];
    }
    CullIndicesForCamera(data.context->parameters, data.list->nodes, data.list->bounds, list);
    output.size = list.count;
}

// Must run after the list's range jobs have finished, as it reads their counts and moves their
// indices.
void CombineCulledNodeRanges(NodeRangeJobData& data)
{
    if (data.kind == kCullSourceStatic && OcclusionActive(data))
    {
        BuildFromOcclusionResult(data);
        return;
    }
    // Range 0 already starts at the front of the output, so only the later ranges have to move.
    int32_t total = data.rangeCount > 0 ? data.ranges[0].visibleCount : 0;
    for (int32_t r = 1; r < data.rangeCount; ++r)
    {
        const CullRange& range = data.ranges[r];
        // Source and target may overlap, hence memmove: after a first range of 100 with 30 kept, a
        // full second range moves from 100..199 to 30..129. Going in ascending order never
        // overwrites a range still to be moved, because the total cannot exceed that range's
        // start.
        std::memmove(data.output->indices + total, data.output->indices + range.first, size_t(range.visibleCount) * sizeof(int32_t));
        total += range.visibleCount;
    }
    data.output->size = total;
}

// Owns the list's job data and frees it, so nothing may use the data once this has run.
void CombineCulledNodeRangesJob(void* userData)
{
    NodeRangeJobData* data = static_cast<NodeRangeJobData*>(userData);
    CombineCulledNodeRanges(*data);
    TOVAN_DELETE(data, kCullJobLabel);
}

// Empties the list's output and splits the list into ranges; false (logged) when the output has
// no room for the list, which is then not culled.
bool PrepareListRanges(const SceneCullingJobContext& context, SceneCullingBlock& results, int32_t kind, NodeRangeJobData& data)
{
    const SceneCullingList& list = context.lists[kind];
    VisibleIndexList& output = results.visible[kind];
    // Emptied before the capacity check, so a refused list reads as empty instead of showing the
    // indices of an earlier cull.
    output.size = 0;
    if (output.indices == nullptr || uint32_t(output.capacity) < list.count)
    {
        ErrorStringFormat("Culling output list %d has room for %d of %u nodes; the list is not culled.", kind, output.capacity, list.count);
        return false;
    }
    data.context = &context;
    data.results = &results;
    data.list = &list;
    data.kind = kind;
    data.output = &output;
    JobRange ranges[kMaxJobRanges];
    // A static list under occlusion is normally built in the combine step, so one range is enough.
    // If the query fails, that single range culls the whole list.
    const bool whole = kind == kCullSourceStatic && context.useOcclusion;
    data.rangeCount = whole ? SplitIntoEqualJobRanges(ranges, int32_t(list.count), 1)
                            : SplitIntoJobRanges(ranges, int32_t(list.count), kSceneCullingNodesPerJob);
    for (int32_t r = 0; r < data.rangeCount; ++r)
        data.ranges[r] = CullRange{int32_t(ranges[r].start), int32_t(ranges[r].count), 0};
    return true;
}

void ScheduleListRanges(JobFenceList& fences, const JobFence& dependsOn, const SceneCullingJobContext& context, SceneCullingBlock& results,
                        int32_t kind)
{
    // Prepared on the stack and copied to the heap only on success, so a refused list allocates
    // nothing. The copy has to outlive this call and is freed by the combine job.
    NodeRangeJobData prepared = NodeRangeJobData();
    if (!PrepareListRanges(context, results, kind, prepared))
        return;
    NodeRangeJobData* data = TOVAN_NEW(NodeRangeJobData, kCullJobLabel)(prepared);
    ScheduleJobForEachIntoFenceList(fences, &CullNodeRangeJob, data, uint32_t(data->rangeCount), dependsOn, &CombineCulledNodeRangesJob);
}

// The ranges of every list of one cull.
struct ClaimedRangesData
{
    NodeRangeJobData lists[kCullSourceRangeCount];
    uint8_t listOfRange[kCullSourceRangeCount * kSceneCullingMaxRanges];
    uint8_t rangeInList[kCullSourceRangeCount * kSceneCullingMaxRanges];
    int32_t rangeCount = 0;
};
static_assert(kSceneCullingMaxRanges >= kMaxJobRanges, "a list's ranges fit its job data");

// About as long as culling one range takes.
const int32_t kRangeWaitSpins = 4096;

void CullClaimedRange(void* userData, int32_t item)
{
    ClaimedRangesData& data = *static_cast<ClaimedRangesData*>(userData);
    CullNodeRangeJob(&data.lists[data.listOfRange[item]], data.rangeInList[item]);
}

// Lives on the stack of RunClaimedItems. The next counter hands out items and done counts the
// finished ones, so an item can be claimed but not yet done.
struct ClaimedItems
{
    ClaimedItemFunc run;
    void* userData;
    int32_t count;
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> done{0};
};

void ClaimItemsUntilNoneLeft(ClaimedItems& items)
{
    // The atomic add gives each item to exactly one thread, and relaxed order is enough for that.
    // Each thread overshoots once when it stops: 5 items and 3 threads leave next at 8, so next is
    // no measure of finished work.
    for (int32_t i = items.next.fetch_add(1, std::memory_order_relaxed); i < items.count; i = items.next.fetch_add(1, std::memory_order_relaxed))
    {
        items.run(items.userData, i);
        // The release pairs with the acquire load in RunClaimedItems, so a caller that sees the
        // full count also sees what the items wrote.
        items.done.fetch_add(1, std::memory_order_release);
    }
}

void RunClaimedItemsJob(void* userData, uint32_t)
{
    ClaimItemsUntilNoneLeft(*static_cast<ClaimedItems*>(userData));
}

void OcclusionCullingJob(void* userData, uint32_t index)
{
    OcclusionJobData& data = *static_cast<OcclusionJobData*>(userData);
    // Each slice uses its own query context and its own failure entry, so slices share no written
    // state here. A nonzero result means failure.
    data.failed[index] = GetOcclusionCulling().RunQuerySlice(data.queryContexts[index], *data.context, int32_t(index), data.jobCount);
}

void CombineOcclusionCullingJob(void* userData)
{
    OcclusionJobData* data = static_cast<OcclusionJobData*>(userData);
    OcclusionCullingInterface& occlusion = GetOcclusionCulling();
    for (int32_t i = 0; i < data->jobCount; ++i)
    {
        // One failed slice gives up occlusion for the whole cull, and the partial answers are then
        // not merged.
        if (data->failed[i] != 0)
            data->results->useOcclusionCulling = false;
    }
    if (data->results->useOcclusionCulling)
        occlusion.MergeQueryContexts(data->queryContexts, data->jobCount);
    // Starts at 1 because context 0 belongs to the results and holds the merged answer. The others
    // are released after a failure too, and one that could not be created is skipped.
    for (int32_t i = 1; i < data->jobCount; ++i)
    {
        if (data->queryContexts[i] != nullptr)
            occlusion.ReleaseQuery(data->queryContexts[i]);
    }
    TOVAN_DELETE(data, kCullJobLabel);
}
}

void RunClaimedItems(ClaimedItemFunc run, void* userData, int32_t count, uint32_t maxWorkers, int32_t waitSpins)
{
    // Also keeps count - 1 below from wrapping to a huge unsigned number.
    if (count <= 0)
        return;
    ClaimedItems items{run, userData, count};
    // Once none is left to claim, the items workers hold end soon: this thread spins for them
    // rather than sleeping on the fence and being woken again. The fence then only runs worker
    // jobs that never started (they find nothing to claim) and waits for the others to return.
    JobFence fence;
    // The calling thread takes items too, so one worker fewer than there are items suffices: 4
    // items, 6 workers and a limit of 8 give 3. A single item is run here without scheduling a
    // job.
    const uint32_t workers = std::min({GetJobWorkerCount(), maxWorkers, uint32_t(items.count - 1)});
    if (workers != 0)
        ScheduleJobForEach(fence, &RunClaimedItemsJob, &items, workers);
    ClaimItemsUntilNoneLeft(items);
    for (int32_t spin = 0; spin < waitSpins && items.done.load(std::memory_order_acquire) < items.count; ++spin)
        AtomicPause();
    // Needed even when the items are done, because the worker jobs point to the items on this
    // stack and must have returned before it goes.
    if (!fence.IsEmpty())
        SyncJobFence(fence);
}

// Sizes the fence list. It is an upper bound, as a list refused for lack of room is counted but
// adds no job.
int32_t CountNonEmptyCullingLists(const SceneCullingJobContext& context)
{
    int32_t count = 0;
    for (const SceneCullingList& list : context.lists)
        count += list.count != 0 ? 1 : 0;
    return count;
}

// Returns without waiting, so the caller must keep the context and results alive until the fence
// is done. A query context that already exists is reused, which is how the node jobs get at the
// answer of an earlier query.
JobFence ScheduleSceneCullingJobs(JobFenceList& fences, const JobFence& dependsOn, const SceneCullingJobContext& context, SceneCullingBlock& results)
{
    if (context.useOcclusion && results.occlusionVisibility == nullptr)
        results.occlusionVisibility = GetOcclusionCulling().CreateQueryContext(context.occlusionData);
    BeginJobFenceList(fences, CountNonEmptyCullingLists(context));
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
    {
        // An empty list gets no job, so its old size has to be cleared here.
        if (context.lists[kind].count != 0)
            ScheduleListRanges(fences, dependsOn, context, results, kind);
        else
            results.visible[kind].size = 0;
    }
    return CombineJobFenceList(fences);
}

// Blocks until the lists are packed, which is why its job data can live on the stack. Preparing
// and combining happen on the calling thread; only the filtering of ranges is shared with the
// workers.
void CullSceneListsAndWait(const SceneCullingJobContext& context, SceneCullingBlock& results)
{
    AssertMsg(!context.useOcclusion, "An occlusion cull waits for its query: schedule its jobs instead");
    ClaimedRangesData data;
    bool prepared[kCullSourceRangeCount] = {};
    int64_t nodeCount = 0;
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
    {
        if (context.lists[kind].count == 0)
        {
            results.visible[kind].size = 0;
            continue;
        }
        prepared[kind] = PrepareListRanges(context, results, kind, data.lists[kind]);
        // Only lists that will be culled count towards the number of workers. A total below one
        // worker's share gives 0, and the calling thread then culls everything itself.
        nodeCount += prepared[kind] ? int64_t(context.lists[kind].count) : 0;
        for (int32_t r = 0; prepared[kind] && r < data.lists[kind].rangeCount; ++r)
        {
            data.listOfRange[data.rangeCount] = uint8_t(kind);
            data.rangeInList[data.rangeCount] = uint8_t(r);
            ++data.rangeCount;
        }
    }
    if (data.rangeCount == 0)
        return;
    RunClaimedItems(&CullClaimedRange, &data, data.rangeCount, uint32_t(nodeCount / kSceneCullingNodesPerWorker), kRangeWaitSpins);
    // The ranges are finished at this point, so the lists can be packed without synchronisation.
    // Lists that were empty or refused already have size 0.
    for (int32_t kind = 0; kind < kCullSourceRangeCount; ++kind)
        if (prepared[kind])
            CombineCulledNodeRanges(data.lists[kind]);
}

// Returns an empty fence when no query can be made. Otherwise the caller must wait for the fence
// before it reads the occlusion flag or the visibility, since the combine job settles both.
JobFence ScheduleOcclusionCullingJobs(const SceneCullingJobContext& context, SceneCullingBlock& results)
{
    JobFence fence;
    OcclusionCullingInterface& occlusion = GetOcclusionCulling();
    if (results.occlusionVisibility == nullptr)
        results.occlusionVisibility = occlusion.CreateQueryContext(context.occlusionData);
    // Without a query (no occlusion module, or data it cannot query) the camera culls by its planes.
    if (results.occlusionVisibility == nullptr)
    {
        results.useOcclusionCulling = false;
        return fence;
    }
    OcclusionJobData* data = TOVAN_NEW(OcclusionJobData, kCullJobLabel)();
    data->context = &context;
    data->results = &results;
    const bool single = context.singleJobOcclusion || GetJobWorkerCount() < uint32_t(kMinWorkersForSlicedOcclusion);
    data->jobCount = single ? 1 : kOcclusionSliceJobs;
    // Slice 0 works directly in the result's context, so with a single job no temporary context is
    // made.
    data->queryContexts[0] = results.occlusionVisibility;
    for (int32_t i = 1; i < data->jobCount; ++i)
        data->queryContexts[i] = occlusion.CreateQueryContext(context.occlusionData);
    ScheduleJobForEach(fence, &OcclusionCullingJob, data, uint32_t(data->jobCount), &CombineOcclusionCullingJob);
    return fence;
}
