#pragma once
// Turning a cull's visible renderers into the render nodes of a queue: the per-renderer-type fill
// callbacks, the parallel fill jobs with their main-thread deferrals, the combine step that closes
// the gaps the jobs leave, and the projector nodes appended after the renderer nodes.
//
// Threads: begin and end run on the main thread. Between them one job per range fills nodes
// inside its own slice of the array, through its own context and page block; job fills must not
// load objects and defer what needs loading to the main thread, where the end finishes it.
#include <cstdint>
#include "Runtime/Camera/CullResultsHooks.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/PageAllocator.h"

class JobBatch;
class Projector;
class RenderNodeQueue;
struct CullResults;
struct LODDataSet;
struct RenderNodePrepareContext;
struct RenderNodePrepareData;

// Slots of the fill callback table; renderer types beyond it use the default fills.
const int32_t kRenderNodeCallbackSlots = 16;
const int32_t kRenderNodeVisibleListCount = 5;
const int32_t kRenderNodeMaxJobs = 16;
// The fewest renderers one fill job is given.
const int32_t kRenderNodesPerJob = 128;

// Handles a run of consecutive visible renderers of the callback's type (see the context).
typedef void (*RenderNodeFillCallback)(RenderNodePrepareContext& context);
typedef void* (*RenderNodeBeginHook)();
typedef void (*RenderNodeEndHook)(void* beginResult);
// A renderer kind's own way of filling its node on the main thread (a renderer's AddAsRenderNode).
typedef int32_t (*AddAsRenderNodeFunction)(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request);

struct RenderNodeCallbacks
{
    // Main thread: may load objects and finish any renderer of the type.
    RenderNodeFillCallback mainThreadFill = nullptr;
    // Job thread: fills a node or defers the renderer; never loads objects.
    RenderNodeFillCallback jobFill = nullptr;
    // Optional; called once per preparation, the end hook with the begin hook's result.
    RenderNodeBeginHook beginHook = nullptr;
    RenderNodeEndHook endHook = nullptr;
    // Optional; the single-renderer fill of AddAsRenderNode for a kind whose class lives above this
    // library (the camera library's own kinds are filled by kind). Unset: the plain fill of the
    // renderer's data and materials.
    AddAsRenderNodeFunction addAsRenderNode = nullptr;
};

// At module start, once per renderer kind, with everything the kind fills through. A type counts
// as registered when its main-thread fill is set; such a type must supply a job fill too. A later
// call for the same type replaces the whole entry (all null takes the kind out); types outside the
// table are refused with an error.
void RegisterRenderNodeCallbacks(int32_t rendererType, RenderNodeFillCallback mainThreadFill, RenderNodeFillCallback jobFill,
                                 RenderNodeBeginHook beginHook, RenderNodeEndHook endHook, AddAsRenderNodeFunction addAsRenderNode = nullptr);
// Empties the whole table (tests, and module shut-down).
void ClearRenderNodeCallbacks();
const RenderNodeCallbacks& GetRenderNodeCallbacks(int32_t rendererType);

// The per-group LOD state of every LOD group manager (by manager id), as the cull computed it for
// the camera; the sets belong to the cull, which outlives the preparation.
struct RenderNodeLODData
{
    const LODDataSet* sets = nullptr;
    uint32_t setCount = 0;
};

// A visible list as preparation reads it.
struct RenderNodeVisibleList
{
    const int32_t* indices = nullptr;
    uint32_t count = 0;
    int32_t word = 0;
};

// A renderer handed back to the main thread: its list and its position in that list.
struct RenderNodeDeferral
{
    int32_t listIndex;
    int32_t position;
};

// One fill job's state. A fill callback starts at currentIndex, stops at endIndex or at the first
// renderer of another type, and leaves currentIndex after the last renderer it handled (at least
// one). Per renderer it writes the node at outputNodeIndex and advances that index, defers the
// renderer, or skips it.
struct RenderNodePrepareContext
{
    RenderNode* nodes = nullptr;
    int32_t outputNodeIndex = 0;
    int32_t listIndex = 0;
    int32_t currentIndex = 0;
    PageBlock pageBlock;
    const int32_t* visibleIndices = nullptr;
    uint32_t endIndex = 0;
    int32_t listWord = 0;
    const SceneNode* sceneNodes = nullptr;
    dynamic_array<RenderNodeDeferral> deferred{kMemTempJobAlloc};
    RenderNodePrepareData* prepareData = nullptr;

    // Hands the renderer at currentIndex to the main thread.
    void DeferToMainThread();
    const SceneNode& GetSceneNode(int32_t position) const { return sceneNodes[visibleIndices[position]]; }
    BaseRenderer* GetRenderer(int32_t position) const { return GetSceneNode(position).renderer; }
    // The fill slot of the renderer at the position (0 for a node without renderer).
    int32_t GetRendererSlot(int32_t position) const;
    int32_t GetFlags() const;
    const LightProbeContext& GetLightProbeContext() const;
    // The LOD fade of the scene node from the cull's LOD data; 0 without a LOD group.
    float GetLODFade(const SceneNode& node) const;
};

struct RenderNodePrepareData
{
    RenderNodeQueue* queue = nullptr;
    const SceneNode* sceneViews[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
    RenderNodeLODData lodData;
    int32_t rendererNodeCountAtBegin = 0;
    int32_t jobCount = 0;
    RenderNodePrepareContext contexts[kRenderNodeMaxJobs];
    JobFence fence;
    JobRange ranges[kRenderNodeMaxJobs];
    int32_t flags = 0;
    void* beginResults[kRenderNodeCallbackSlots] = {};
    LightProbeContext lightProbeContext;
};

// Null when the lists hold no renderer (the queue is then untouched); otherwise the jobs are
// scheduled (into the batch when one is given) and the record is returned at once.
RenderNodePrepareData* BeginPrepareRenderNodes(RenderNodeQueue& queue, const SceneNode* const* sceneViews, const RenderNodeVisibleList* lists,
                                               const RenderNodeLODData& lodData, int32_t flags, JobBatch* batch);
// Reads the scene views, visible lists and LOD data of the cull.
RenderNodePrepareData* BeginPrepareRenderNodes(const CullResults& cull, RenderNodeQueue& queue, int32_t flags, JobBatch* batch);
// Main thread, after the matching begin: waits for the jobs, fills the deferred renderers and the
// projector nodes, sizes the array and frees the record. True when the queue's node total differs
// from its renderer-node count at the beginning; null gives false.
bool EndPrepareRenderNodes(RenderNodePrepareData* data);
// Begin and end at once.
bool PrepareRenderNodes(const CullResults& cull, RenderNodeQueue& queue, int32_t flags);

// On the calling thread, in order, with LOD fade 0: the renderers that can be filled get nodes
// after the queue's renderer nodes. Answers how many were added.
int32_t PrepareRenderNodesImmediate(BaseRenderer* const* renderers, int32_t count, RenderNodeQueue& queue);
bool PrepareRenderNodeImmediate(BaseRenderer& renderer, RenderNodeQueue& queue);

// The argument of AddAsRenderNode.
typedef NodeFillRequest RenderNodeFillInfo;
// A renderer's main-thread fill (its kind's own, else the plain one): the node index, or -1 when
// it gets no node (e.g. its material list found no room in the queue's pages).
int32_t AddAsRenderNode(BaseRenderer& renderer, RenderNodeQueue& queue, const RenderNodeFillInfo& info);

