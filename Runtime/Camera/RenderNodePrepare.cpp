/*
 * Fills a queue's node array from five visible lists in three stages. BeginPrepareRenderNodes
 * sizes the array for the worst case and schedules fill jobs, each writing from the start of its
 * own range. CombineRenderNodeJobs then closes the gaps left by skipped or deferred renderers.
 * EndPrepareRenderNodes waits, gives the deferred renderers to the main-thread fills, appends
 * projector nodes and trims the array. A begin that returns a record needs its end, which closes
 * the material preparation, runs the end hooks and frees the record. The callback table is shared
 * by all stages and read on job threads, so it must not change in between.
 */
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include <cstring>
#include <new>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/MeshRendering/BillboardNodes.h"
#include "Runtime/Camera/MeshRendering/LineRendererNodes.h"
#include "Runtime/Camera/MeshRendering/MeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/SkinnedMeshRendererNodes.h"
#include "Runtime/Camera/MeshRendering/TrailRendererNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/Material.h"

namespace
{
const MemLabelIdentifier kPrepareLabel = kMemTempJobAlloc;

// Indexed by renderer type. Fill jobs read it without a lock when they build their own table, so
// registering or clearing belongs outside a running preparation.
RenderNodeCallbacks s_RenderNodeCallbacks[kRenderNodeCallbackSlots];
const RenderNodeCallbacks kNoRenderNodeCallbacks;

bool IsRegistered(const RenderNodeCallbacks& entry)
{
    return entry.mainThreadFill != nullptr;
}

// The default job fill: excluded nodes get nothing, everything else goes to the main thread.
void PrepareRenderNodesDefaultJob(RenderNodePrepareContext& context)
{
    // The loop tests its end only after the first node, so the caller must enter with currentIndex
    // below endIndex, as RunFills does.
    const int32_t slot = context.GetRendererSlot(context.currentIndex);
    do
    {
        const SceneNode& node = context.GetSceneNode(context.currentIndex);
        // A skipped node still advances currentIndex but produces neither a node nor a deferral,
        // which leaves a gap at the end of the job's slice.
        if (node.renderer != nullptr && !node.GetFlag(kSceneNodePendingRemovalBit))
            context.DeferToMainThread();
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex && context.GetRendererSlot(context.currentIndex) == slot);
}

// The default main fill: the renderer's own AddAsRenderNode with its LOD fade.
void PrepareRenderNodesDefaultMainThread(RenderNodePrepareContext& context)
{
    const int32_t slot = context.GetRendererSlot(context.currentIndex);
    RenderNodeQueue& queue = *context.prepareData->queue;
    do
    {
        const SceneNode& node = context.GetSceneNode(context.currentIndex);
        if (node.renderer != nullptr && !node.GetFlag(kSceneNodePendingRemovalBit))
        {
            RenderNodeFillInfo info = {node.renderer, context.GetLODFade(node), uint32_t(context.outputNodeIndex), &context.pageBlock};
            info.lightProbeContext = &context.GetLightProbeContext();
            info.fillLighting = (context.GetFlags() & kRenderNodePrepareLighting) != 0;
            const int32_t made = AddAsRenderNode(*node.renderer, queue, info);
            // On -1 the index stays put, so the next renderer reuses the same slot and no hole
            // appears among the main-thread nodes.
            if (made != -1)
                context.outputNodeIndex = made + 1;
        }
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex && context.GetRendererSlot(context.currentIndex) == slot);
}

typedef RenderNodeFillCallback FillTable[kRenderNodeCallbackSlots];

void BuildJobFillTable(FillTable& table)
{
    // A registered type without a job fill also gets the deferring default, so its renderers still
    // reach its main-thread fill in FillDeferredRenderers.
    for (int32_t i = 0; i < kRenderNodeCallbackSlots; ++i)
        table[i] = IsRegistered(s_RenderNodeCallbacks[i]) && s_RenderNodeCallbacks[i].jobFill != nullptr ? s_RenderNodeCallbacks[i].jobFill
                                                                                                         : &PrepareRenderNodesDefaultJob;
}

void BuildMainFillTable(FillTable& table)
{
    for (int32_t i = 0; i < kRenderNodeCallbackSlots; ++i)
        table[i] = IsRegistered(s_RenderNodeCallbacks[i]) ? s_RenderNodeCallbacks[i].mainThreadFill : &PrepareRenderNodesDefaultMainThread;
}

// Positions mean something only within one list, so indices, word and scene view must switch
// together before currentIndex and endIndex are set.
void SelectList(RenderNodePrepareContext& context, int32_t list)
{
    const RenderNodePrepareData& data = *context.prepareData;
    context.listIndex = list;
    context.visibleIndices = data.lists[list].indices;
    context.listWord = data.lists[list].word;
    context.sceneNodes = data.sceneViews[list];
}

// Runs the fills until the context reaches its end. A callback that handles nothing is taken past
// its renderer, so that a faulty fill cannot stall the preparation.
void RunFills(RenderNodePrepareContext& context, const FillTable& table)
{
    while (uint32_t(context.currentIndex) < context.endIndex)
    {
        const int32_t before = context.currentIndex;
        // The slot of the first unhandled renderer picks the fill, which may then consume a whole
        // run of that slot. Lists sorted by type therefore need fewer indirect calls than mixed
        // ones.
        table[context.GetRendererSlot(before)](context);
        if (context.currentIndex <= before)
            context.currentIndex = before + 1;
    }
}

// A job's range counts through the five lists laid end to end, so it may begin in one list and
// finish in another. With lists of 100 and 200 renderers and a range from 50 to 250, the job
// handles positions 50 to 99 of the first list and 0 to 149 of the second. The output index is not
// reset between lists, so the nodes of one job stay contiguous.
void PrepareRenderNodesJob(void* userData, uint32_t jobIndex)
{
    RenderNodePrepareData& data = *static_cast<RenderNodePrepareData*>(userData);
    RenderNodePrepareContext& context = data.contexts[jobIndex];
    FillTable table;
    BuildJobFillTable(table);
    // Signed 64-bit values keep the differences with offset below from wrapping when the range
    // starts before the current list.
    const int64_t rangeStart = int64_t(data.ranges[jobIndex].start);
    const int64_t rangeEnd = rangeStart + int64_t(data.ranges[jobIndex].count);
    int64_t offset = 0;
    for (int32_t list = 0; list < kRenderNodeVisibleListCount && offset < rangeEnd; ++list)
    {
        const int64_t count = data.lists[list].count;
        // Passes over empty lists and lists that end before the range starts; their count is still
        // added to offset, since the range is measured across all of them.
        if (count != 0 && rangeStart < offset + count)
        {
            SelectList(context, list);
            context.currentIndex = int32_t(rangeStart > offset ? rangeStart - offset : 0);
            context.endIndex = uint32_t(rangeEnd - offset < count ? rangeEnd - offset : count);
            RunFills(context, table);
        }
        offset += count;
    }
}

// Moves the last nodes of later jobs into the gaps of earlier ones, so that the nodes end up
// contiguous; only as many nodes move as there are gaps.
void CombineRenderNodeJobs(void* userData)
{
    RenderNodePrepareData& data = *static_cast<RenderNodePrepareData*>(userData);
    const int32_t jobs = data.jobCount;
    JobRange produced[kRenderNodeMaxJobs];
    for (int32_t j = 0; j < jobs; ++j)
    {
        produced[j] = data.ranges[j];
        // The output index began at the range's start, so the difference is the number of nodes
        // the job really wrote, not the number of renderers it was given.
        produced[j].count = uint64_t(data.contexts[j].outputNodeIndex) - data.ranges[j].start;
    }
    RenderNode* nodes = data.queue->GetNodes();
    bool laterNodesLeft = true;
    for (int32_t j = 0; j + 1 < jobs && laterNodesLeft; ++j)
    {
        // Holes run from the end of what job j wrote to the start of the next slice. With slices
        // starting at 0 and 128 and 126 and 128 nodes written, holes 126 and 127 take nodes from
        // the tail of the second slice and the final count is 254. The last job needs no pass,
        // because its gap simply lies past the count.
        for (uint64_t hole = produced[j].start + produced[j].count; hole < produced[j + 1].start; ++hole)
        {
            const int64_t source = TakeLastItemOfLaterRange(produced, jobs, j);
            if (source < 0)
            {
                laterNodesLeft = false;
                break;
            }
            // A bytewise move: the node's references go with it and no count changes. The stale
            // copy lies past the final node count, where it is overwritten by later nodes or cut
            // off by the resize in EndPrepareRenderNodes, so it must not be cleaned up as well.
            // Node order is not kept.
            std::memcpy(static_cast<void*>(&nodes[hole]), &nodes[source], sizeof(RenderNode));
            produced[j].count += 1;
        }
    }
    data.queue->SetRendererNodeCount(int32_t(GetJobRangesEnd(produced, jobs)));
}

void RunBeginHooks(void* (&results)[kRenderNodeCallbackSlots])
{
    // Hooks run for each slot that has one, even when no visible renderer has that type. A slot
    // without a begin hook stores null, which is what its end hook will receive.
    for (int32_t i = 0; i < kRenderNodeCallbackSlots; ++i)
        results[i] = s_RenderNodeCallbacks[i].beginHook != nullptr ? s_RenderNodeCallbacks[i].beginHook() : nullptr;
}

void RunEndHooks(void* const (&results)[kRenderNodeCallbackSlots])
{
    for (int32_t i = 0; i < kRenderNodeCallbackSlots; ++i)
        if (s_RenderNodeCallbacks[i].endHook != nullptr)
            s_RenderNodeCallbacks[i].endHook(results[i]);
}

// Room for `size` nodes; a smaller or borrowed store is replaced by one of exactly that size.
void SizeNodeArray(dynamic_array<RenderNode>& nodes, size_t size)
{
    if (nodes.capacity() < size)
        nodes.reserve(size);
    // Added elements hold no valid node until a fill writes them, so a caller must shrink the
    // array to the filled part before anything walks it.
    nodes.resize_uninitialized(size);
}

// All three routes run the fills first and the combine step after them. The record is the jobs'
// user data, so it has to stay alive until its fence has been synced.
void ScheduleFillJobs(RenderNodePrepareData& data, JobBatch* batch)
{
    if (batch != nullptr)
    {
        batch->ScheduleJobForEach(data.fence, &PrepareRenderNodesJob, &data, uint32_t(data.jobCount), &CombineRenderNodeJobs, JobFence());
        return;
    }
    if (!JobSystemExists())
    {
        // Without a job system the jobs run here, one after another.
        for (int32_t j = 0; j < data.jobCount; ++j)
            PrepareRenderNodesJob(&data, uint32_t(j));
        CombineRenderNodeJobs(&data);
        return;
    }
    ScheduleJobForEach(data.fence, &PrepareRenderNodesJob, &data, uint32_t(data.jobCount), &CombineRenderNodeJobs);
}

// Runs after the combine step, because its nodes go directly behind the compacted ones. Deferred
// renderers therefore follow all job-filled nodes, ordered by job and then by deferral. There is
// room for them: the array has one slot per visible renderer, and a deferred renderer has not used
// its own.
void FillDeferredRenderers(RenderNodePrepareData& data)
{
    FillTable table;
    BuildMainFillTable(table);
    int32_t next = data.queue->GetRendererNodeCount();
    for (int32_t j = 0; j < data.jobCount; ++j)
    {
        RenderNodePrepareContext& context = data.contexts[j];
        // Replaces the index left by the job, which pointed into its slice and is meaningless once
        // the nodes have been compacted.
        context.outputNodeIndex = next;
        for (size_t d = 0; d < context.deferred.size(); ++d)
        {
            SelectList(context, context.deferred[d].listIndex);
            context.currentIndex = context.deferred[d].position;
            // The run is limited to one renderer. Its neighbours of the same type may already have
            // nodes from the job, and a longer run would give them a second one.
            context.endIndex = uint32_t(context.deferred[d].position) + 1;
            // A main fill may load objects and so move nothing here, but the array pointer is
            // refreshed for every run as the fills expect.
            context.nodes = data.queue->GetNodes();
            RunFills(context, table);
        }
        next = context.outputNodeIndex;
    }
    data.queue->SetRendererNodeCount(next);
}

int32_t AppendProjectorNodes(RenderNodePrepareData& data)
{
    RenderManager* manager = GetRenderManagerPtr();
    if ((data.flags & kRenderNodePrepareProjectors) == 0 || manager == nullptr)
        return 0;
    RenderNodeQueue& queue = *data.queue;
    const dynamic_array<ProjectorEntry>& projectors = manager->GetProjectors();
    const int32_t first = queue.GetRendererNodeCount();
    int32_t added = 0;
    // Begin reserved slots for the projectors it counted, while this reads the list afresh. The
    // size check stops the loop at the end of the array should there now be more projectors than
    // free slots.
    for (size_t i = 0; i < projectors.size() && size_t(first + added) < queue.GetNodeArray().size(); ++i)
    {
        // A projector that gets no node leaves added alone, so the next one takes its index and
        // the projector nodes stay contiguous.
        if (Projector::FillRenderNode(projectors[i].renderQueue, uint32_t(first + added), projectors[i].projector, queue, data.contexts[0].pageBlock))
            ++added;
    }
    return added;
}

void DestroyPrepareData(RenderNodePrepareData* data)
{
    TOVAN_DELETE(data, kPrepareLabel);
}
}

// ---- The callback table ------------------------------------------------------------------------

void RegisterRenderNodeCallbacks(int32_t rendererType, RenderNodeFillCallback mainThreadFill, RenderNodeFillCallback jobFill,
                                 RenderNodeBeginHook beginHook, RenderNodeEndHook endHook, AddAsRenderNodeFunction addAsRenderNode)
{
    if (rendererType < 0 || rendererType >= kRenderNodeCallbackSlots)
    {
        ErrorStringFormat("Renderer type %d has no render node callback slot.", rendererType);
        return;
    }
    RenderNodeCallbacks& entry = s_RenderNodeCallbacks[rendererType];
    entry.mainThreadFill = mainThreadFill;
    entry.jobFill = jobFill;
    entry.beginHook = beginHook;
    entry.endHook = endHook;
    entry.addAsRenderNode = addAsRenderNode;
}

void ClearRenderNodeCallbacks()
{
    for (RenderNodeCallbacks& entry : s_RenderNodeCallbacks)
        entry = RenderNodeCallbacks();
}

const RenderNodeCallbacks& GetRenderNodeCallbacks(int32_t rendererType)
{
    // Types outside the table get an entry with all members null, so callers can test a member
    // without checking the range or a pointer first.
    if (rendererType < 0 || rendererType >= kRenderNodeCallbackSlots)
        return kNoRenderNodeCallbacks;
    return s_RenderNodeCallbacks[rendererType];
}

// ---- The context -------------------------------------------------------------------------------

void RenderNodePrepareContext::DeferToMainThread()
{
    // Capacity goes 1, 2, 4, 8 and so on, and a job that defers nothing never allocates. The list
    // index is stored with the position because a job may cross several lists.
    if (deferred.size() == deferred.capacity())
        deferred.reserve(deferred.capacity() == 0 ? 1 : deferred.capacity() * 2);
    deferred.push_back(RenderNodeDeferral{listIndex, currentIndex});
}

// With 16 slots, type 15 keeps its own while type 16 and nodes without a renderer land in slot 0.
// A fill placed in slot 0 must therefore cope with null renderers and with mixed types in one run.
int32_t RenderNodePrepareContext::GetRendererSlot(int32_t position) const
{
    const BaseRenderer* renderer = GetRenderer(position);
    const int32_t type = renderer != nullptr ? int32_t(renderer->GetRendererType()) : 0;
    // Types past the table share slot 0's defaults.
    return type < kRenderNodeCallbackSlots ? type : 0;
}

int32_t RenderNodePrepareContext::GetFlags() const
{
    return prepareData->flags;
}

const LightProbeContext& RenderNodePrepareContext::GetLightProbeContext() const
{
    return prepareData->lightProbeContext;
}

float RenderNodePrepareContext::GetLODFade(const SceneNode& node) const
{
    const uint32_t group = node.GetLODGroupIndex();
    const RenderNodeLODData& lodData = prepareData->lodData;
    // Group 0 stands for no group. The selector is checked against the set count before it is used
    // as an index, and the group against the chosen set below; a failed check gives fade 0.
    if (group == 0 || node.lodMask == 0 || node.lodDataSetSelector >= lodData.setCount)
        return 0.0f;
    const LODDataSet& set = lodData.sets[node.lodDataSetSelector];
    if (set.masks == nullptr || set.fades == nullptr || group >= set.count)
        return 0.0f;
    // The leading colons are needed: inside this member the plain name finds the one-argument
    // GetLODFade and hides the global function.
    return ::GetLODFade(node.lodMask, set.masks[group], set.fades[group]);
}

// ---- Preparation -------------------------------------------------------------------------------

RenderNodePrepareData* BeginPrepareRenderNodes(RenderNodeQueue& queue, const SceneNode* const* sceneViews, const RenderNodeVisibleList* lists,
                                               const RenderNodeLODData& lodData, int32_t flags, JobBatch* batch)
{
    // Summed in 64 bits, since five 32-bit counts could overflow a narrower total.
    int64_t total = 0;
    for (int32_t i = 0; i < kRenderNodeVisibleListCount; ++i)
        total += lists[i].count;
    // Leaving before the begin hooks and the material preparation keeps both pairs balanced, as
    // EndPrepareRenderNodes does nothing for a null record.
    if (total == 0)
        return nullptr;

    RenderNodePrepareData* data = TOVAN_NEW(RenderNodePrepareData, kPrepareLabel)();
    data->queue = &queue;
    for (int32_t i = 0; i < kRenderNodeVisibleListCount; ++i)
    {
        data->sceneViews[i] = sceneViews[i];
        // Copies the pointer and count, not the indices. The caller's index arrays and scene nodes
        // must stay valid until the end, because the deferred renderers are looked up through them
        // again.
        data->lists[i] = lists[i];
    }
    data->lodData = lodData;
    data->flags = flags;
    // Comes before any job is scheduled, so fills on either thread can rely on what the hooks set
    // up.
    RunBeginHooks(data->beginResults);

    RenderManager* manager = GetRenderManagerPtr();
    const int64_t extra = (flags & kRenderNodePrepareProjectors) != 0 && manager != nullptr ? int64_t(manager->GetProjectors().size()) : 0;
    // The array gets its full size before the jobs start, as they keep a raw pointer to it and a
    // later reallocation would leave that dangling. A renderer yields at most one node, so total
    // plus the projectors is enough.
    SizeNodeArray(queue.GetNodeArray(), size_t(total + extra));

    data->jobCount = SplitIntoJobRanges(data->ranges, int32_t(total), kRenderNodesPerJob);
    InitLightProbeContext(data->lightProbeContext);
    for (int32_t j = 0; j < data->jobCount; ++j)
    {
        RenderNodePrepareContext& context = data->contexts[j];
        context.nodes = queue.GetNodes();
        context.pageBlock.Init(&queue.GetPageAllocator());
        context.currentIndex = 0;
        context.prepareData = data;
        // Output starts at the range's own start. With at most one node per renderer, a range of
        // 128 starting at 256 stays within 256 to 383, and jobs need no lock between their slices.
        context.outputNodeIndex = int32_t(data->ranges[j].start);
    }
    // Must be read before scheduling, because the combine step overwrites the queue's count and
    // may already run inside ScheduleFillJobs.
    data->rendererNodeCountAtBegin = queue.GetRendererNodeCount();
    // The job fills take snapshots of built materials; until the jobs end no material may change.
    BeginMaterialRenderPreparation();
    ScheduleFillJobs(*data, batch);
    return data;
}

RenderNodePrepareData* BeginPrepareRenderNodes(const CullResults& cull, RenderNodeQueue& queue, int32_t flags, JobBatch* batch)
{
    const SceneNode* views[kRenderNodeVisibleListCount];
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    for (int32_t i = 0; i < kRenderNodeVisibleListCount; ++i)
    {
        views[i] = cull.sources.ranges[i].nodes;
        const VisibleIndexList& visible = cull.sceneCulling.visible[i];
        lists[i].indices = visible.indices;
        // A null index array or a size of 0 or less becomes an empty list, which the jobs then
        // skip without reading its pointers.
        lists[i].count = visible.indices != nullptr && visible.size > 0 ? uint32_t(visible.size) : 0;
        lists[i].word = visible.capacity;
    }
    const RenderNodeLODData lodData{cull.lodDataSets.data(), uint32_t(cull.lodDataSets.size())};
    return BeginPrepareRenderNodes(queue, views, lists, lodData, flags, batch);
}

bool EndPrepareRenderNodes(RenderNodePrepareData* data)
{
    if (data == nullptr)
        return false;
    // Has to come first: it ends the job threads' use of the materials, the contexts and the node
    // array, all of which the steps below change or read.
    SyncJobFence(data->fence);
    EndMaterialRenderPreparation();
    FillDeferredRenderers(*data);
    RenderNodeQueue& queue = *data->queue;
    // Projector nodes are placed from the renderer node count on, so this has to wait until the
    // deferred renderers have raised that count to its final value.
    const int32_t projectorNodes = AppendProjectorNodes(*data);
    queue.SetProjectorNodeCount(projectorNodes);
    const int32_t total = queue.GetRendererNodeCount() + projectorNodes;
    // Cuts off the slots of renderers and projectors that got no node. They may hold uninitialized
    // bytes or stale copies, which the queue's Cleanup would otherwise release as real nodes.
    queue.GetNodeArray().resize_uninitialized(size_t(total));
    RunEndHooks(data->beginResults);
    // Only totals are compared. A count of 10 at the beginning against 8 renderer and 2 projector
    // nodes now gives false, whatever the nodes contain.
    const bool changed = total != data->rendererNodeCountAtBegin;
    DestroyPrepareData(data);
    return changed;
}

bool PrepareRenderNodes(const CullResults& cull, RenderNodeQueue& queue, int32_t flags)
{
    return EndPrepareRenderNodes(BeginPrepareRenderNodes(cull, queue, flags, nullptr));
}

int32_t PrepareRenderNodesImmediate(BaseRenderer* const* renderers, int32_t count, RenderNodeQueue& queue)
{
    if (count <= 0)
        return 0;
    void* beginResults[kRenderNodeCallbackSlots];
    RunBeginHooks(beginResults);
    PageBlock block;
    block.Init(&queue.GetPageAllocator());
    dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
    // Room is made before the loop because AddAsRenderNode refuses an index past the array's size.
    // Growing may move the array, so node pointers taken earlier are no longer valid.
    SizeNodeArray(nodes, nodes.size() + size_t(count));
    int32_t added = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (renderers[i] == nullptr)
            continue;
        // The index is the current renderer count, which rises only on success, so a failed
        // renderer's slot goes to the next one.
        const RenderNodeFillInfo info = {renderers[i], 0.0f, uint32_t(queue.GetRendererNodeCount()), &block};
        if (AddAsRenderNode(*renderers[i], queue, info) != -1)
        {
            queue.SetRendererNodeCount(queue.GetRendererNodeCount() + 1);
            ++added;
        }
    }
    // Drops the slots of null or refused renderers. Starting from 5 renderer nodes with 3
    // renderers, one of them null, the array grows to 8, slots 5 and 6 are filled and the size
    // returns to 7.
    if (added < count)
        nodes.resize_uninitialized(size_t(queue.GetRendererNodeCount()));
    RunEndHooks(beginResults);
    return added;
}

bool PrepareRenderNodeImmediate(BaseRenderer& renderer, RenderNodeQueue& queue)
{
    BaseRenderer* one = &renderer;
    return PrepareRenderNodesImmediate(&one, 1, queue) == 1;
}

int32_t AddAsRenderNode(BaseRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillInfo& info)
{
    if (info.nodeIndex >= queue.GetNodeCount())
        return -1;
    // The slot may be uninitialized or hold the remains of a refused fill. Zeroing it means that
    // members a fill leaves alone read as null or 0 rather than as stale pointers.
    std::memset(static_cast<void*>(&queue.GetNode(info.nodeIndex)), 0, sizeof(RenderNode));
    // The request is a copy whose renderer is set from the argument, so the node is filled for the
    // renderer that chose the switch case even if info names another.
    NodeFillRequest request = info;
    request.renderer = &renderer;
    RenderNode* nodes = queue.GetNodes();
    // The camera library's own kinds, by kind; the kinds of the libraries above, as registered.
    const int32_t type = int32_t(renderer.GetRendererType());
    switch (type)
    {
        case kRendererMesh:
            return AddMeshRendererAsRenderNode(renderer, nodes, request);
        case kRendererSkinnedMesh:
            return AddSkinnedMeshRendererAsRenderNode(renderer, nodes, request);
        case kRendererLine:
            return AddLineRendererAsRenderNode(renderer, nodes, request);
        case kRendererTrail:
            return AddTrailRendererAsRenderNode(renderer, nodes, request);
        case kRendererBillboard:
            return AddBillboardRendererAsRenderNode(renderer, nodes, request);
        default:
            break;
    }
    // A type outside the table yields the empty entry here, so it ends in the plain fill just like
    // a type registered without its own function.
    const AddAsRenderNodeFunction own = GetRenderNodeCallbacks(type).addAsRenderNode;
    return own != nullptr ? own(renderer, nodes, request) : FillRenderNodeForRenderer(nodes, request);
}

