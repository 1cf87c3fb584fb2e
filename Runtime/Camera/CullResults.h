#pragma once
// The result of one camera cull: visible renderers per source range and per type, visible lights,
// per-light shadow casters, the core culling parameters it ran with, the camera's shadow culling
// view, and the lazily built per-cull data that drawing jobs share by reference.
//
// All of it is per frame and lives under the temporary job label ("ALLOC_TEMP_JOB"). A
// CullResults is made with CreateCullResults and destroyed only by DestroyCullResults, on the main
// thread; stages that run as jobs are waited for (their fences) before anything reads or frees
// their output. CullResultsSharedData is reference counted: the cull holds the first reference and
// each drawing job adds one, so it can outlive the cull until the last job releases it.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/ReflectionProbesContext.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Jobs/JobTypes.h"

class Camera;
class SharedLightmapData;
struct AABB;
struct SceneNode;
struct ShadowCullingInput;
struct ShadowCullingState;
struct OcclusionQueryResult;

// The renderer ranges a cull walks, in this order.
enum CullingSourceRange : int32_t
{
    // Renderers covered by the occlusion data (the scene's static nodes).
    kCullSourceStatic = 0,
    kCullSourceDynamic = 1,
    // The global scene's per-frame renderers.
    kCullSourceIntermediate = 2,
    // The camera's own per-frame renderers.
    kCullSourceCameraIntermediate = 3,
    kCullSourceCustom = 4,
    kCullSourceRangeCount = 5,
};

// A list of visible node indices with a fixed capacity, never grown.
struct VisibleIndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;

    void Init(int32_t count);
    void Free();
};

// One range of renderers a cull walks: nodes with their bounds at the same index.
struct CullingSceneView
{
    SceneNode* nodes = nullptr;
    AABB* bounds = nullptr;
    uint32_t count = 0;
};

struct RendererCullingSources
{
    CullingSceneView ranges[kCullSourceRangeCount];
};

struct SceneCullingBlock
{
    VisibleIndexList visible[kCullSourceRangeCount];
    bool useOcclusionCulling = false;
    // The occlusion code's visibility handle; null without occlusion.
    void* occlusionVisibility = nullptr;
    // The cull's occlusion query has run (and been waited for): useOcclusionCulling is its answer.
    bool occlusionQueried = false;
};

// A separate set of visible lists (a light's caster culling uses one).
struct CullingOutput
{
    VisibleIndexList visible[kCullSourceRangeCount];
};

// The casters one shadow-casting light has in this cull.
struct LightShadowCasters
{
    // The light's entry in the visible lights.
    int32_t lightIndex = -1;
    Vector3f minBounds;
    Vector3f maxBounds;
    CullingOutput casters;
    // Completes the entry; waited for before it is read.
    JobFence fence;
    // The occlusion back end's view of the light's receivers; null without occlusion.
    ShadowCullingState* occlusionState = nullptr;

    uint32_t GetCasterCount() const;
};

// One pair of the per-object light lists: an index into the visible lights and the light's
// importance for the node.
struct PerObjectLightEntry
{
    int32_t lightIndex;
    float importance;
};
static_assert(sizeof(PerObjectLightEntry) == 8, "pairs are copied as 8-byte records");

struct CullResultsSharedData
{
    explicit CullResultsSharedData(MemLabelIdentifier label);
    ~CullResultsSharedData();
    CullResultsSharedData(const CullResultsSharedData&) = delete;
    CullResultsSharedData& operator=(const CullResultsSharedData&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last waits for the per-object light job and frees the data. The
    // holder's pointer becomes null.
    static void Release(CullResultsSharedData*& holder);

    MemLabelIdentifier memLabel;
    std::atomic<int32_t> refCount;
    // The visible renderers' nodes.
    RenderNodeQueue nodeQueue;
    // Created empty; filled by whichever drawing path needs a second queue.
    RenderNodeQueue secondaryNodeQueue;
    ActiveLights lights;
    JobFence perObjectLightFence;
    dynamic_array<PerObjectLightEntry> perObjectLightEntries;
    // One per node plus one; the top bit is a flag, readers keep the low 31 bits.
    dynamic_array<uint32_t> perObjectLightOffsets;
    dynamic_array<uint32_t> perObjectLightExtra;
    ReflectionProbesContext reflectionProbes;
    // The proxy volume manager's render data records, as that code lays them out.
    dynamic_array<uint8_t> proxyVolumeRenderData;
    // The sorting group manager's records, as that code lays them out.
    dynamic_array<uint8_t> sortingGroupRecords;
    LightProbeContext lightProbeContext;
    // A counted reference to the lightmap settings' shared lightmap data; null for none.
    SharedLightmapData* sharedLightmapData;
};

class Shader;

// What a camera's cull records for its render.
struct CameraCullRecord
{
    // The replacement shader of the render and its tag id; null and 0 for none.
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    int32_t renderingPath = 0;
    int32_t spareWords[2] = {0, 0};
    bool stereoSingleCull = false;
    // The lightmaps carry shadow masks and the quality level's shadow-mask mode is 0.
    bool shadowmaskLightmaps = false;
};

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Sets the light counters to 0; with occlusion data makes the occlusion visibility list
    // (capacity = the data's object count) and handle.
    void PrepareOcclusion(void* occlusionData, int32_t occlusionObjectCount);
    // One visible list per range, sized by its count; the static range only when there is no
    // occlusion data (PrepareOcclusion sized that list).
    void AllocateVisibleLists(const RendererCullingSources& sources);
    // Waits for every culling stage and caster entry, in the order their outputs depend.
    void SyncFences();
    // The result of the cull's occlusion query once it has run and can serve the camera: what
    // the later tests (culling groups, lights, shadow casters) check against; null otherwise.
    OcclusionQueryResult* GetOcclusionQueryResult() const;
    // Built once (see CullResults.cpp); later calls answer the same object.
    CullResultsSharedData& GetOrCreateSharedData();
    CullResultsSharedData* GetSharedData() const { return sharedData; }

    // Fences of the culling stages: scene culling, occlusion, light culling, culling callbacks.
    JobFence stageFences[4];
    SceneCullingBlock sceneCulling;
    JobFence sceneCullingFence;
    dynamic_array<int32_t> sceneCullingScratch;
    dynamic_array<int32_t> visibleRenderersByType[kRendererTypeCount];
    ActiveLights activeLights;
    dynamic_array<int32_t> lightCullingExtra;
    dynamic_array<LightShadowCasters> shadowCasters;
    CullingParameters cullingParameters;
    RendererCullingSources sources;
    bool useOcclusionCulling;
    bool needsLighting;
    uint32_t stageFlags;
    void* occlusionData;
    void* occlusionBuffer;
    void* occlusionGateData;
    // The render context's cull callback and its data: a CustomCullCallback (SceneCullingJobs.h)
    // that the scene cull's range jobs call with their visible indices.
    void* cullCallback;
    void* cullCallbackData;
    // Per LOD group manager (by manager id): the camera's active masks and fades of this cull.
    dynamic_array<LODDataSet> lodDataSets;
    // Allocated under the temporary job label by the cull that needs lights; the destructor frees it.
    ShadowCullingInput* shadowCullingInput;
    JobFence shadowCullingFence;
    dynamic_array<int32_t> furtherArrays[2];
    // Visible-light index to the index a pipeline wants; identity after light culling.
    dynamic_array<int32_t> lightIndexMap;
    bool isCulled;
    CullResultsSharedData* sharedData;
    CameraCullRecord camera;
};

// Allocates and constructs a CullResults under the temporary job label.
CullResults* CreateCullResults();
// Runs the destructor and frees the block; null is ignored.
void DestroyCullResults(CullResults* results);
// Five lists of the output, sized by the sources' ranges.
void AllocateCullingOutputLists(const RendererCullingSources& sources, CullingOutput& output);
void FreeCullingOutputLists(CullingOutput& output);
