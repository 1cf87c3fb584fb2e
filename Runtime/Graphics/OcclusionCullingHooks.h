#pragma once
// The occlusion culling back end: the engine's only contact with the occlusion runtime. The
// occlusion module, which sits above the renderer scene and the camera, implements this interface
// and installs it in the module-interface registry (SetOcclusionCullingInterface) once the engine
// is initialised, and clears it at clean-up; without one there is no occlusion data and every
// node is dynamic. The runtime's types are opaque handles here.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/AABB.h"

struct CullingIndexList;
struct PVSDatabase;
struct OcclusionQueryResult;
struct SceneCullingJobContext;
struct VisibleIndexList;
struct OcclusionBuffer;
struct ShadowCullingState;

// Bit (i mod 32) of word (i div 32) set: portal i is open.
typedef uint32_t PortalStateBits;

// Indices over a fixed buffer; the effective size is min(capacity, size).
struct OcclusionIndexList
{
    int32_t* indices = nullptr;
    int32_t capacity = 0;
    int32_t size = 0;
};

struct OcclusionCullingOutput
{
    // The camera's visible static nodes: the query writes database object indices here.
    OcclusionIndexList staticVisible;
    bool useOcclusion = false;
    OcclusionQueryResult* result = nullptr;
};

// What a camera's visibility query reads of its cull.
struct OcclusionQueryParameters
{
    // The first six are the frustum's; further planes are extra clip planes.
    const Plane* planes = nullptr;
    int32_t planeCount = 0;
    float cullingMatrix[16] = {};
    float cameraPosition[3] = {};
    float queryOption = 0.0f;
    const PVSDatabase* database = nullptr;
    const PortalStateBits* portalStates = nullptr;
    void* debugSink = nullptr;
    uint32_t queryFlags = 0;
    // Bounds of the renderer lists the shadow-caster culling reads; list 0 is the static nodes.
    const AABB* listBounds[5] = {};
    OcclusionCullingOutput* output = nullptr;
};

struct OcclusionJobRange
{
    int64_t start = 0;
    int64_t count = 0;
    int64_t jobCount = 1;
};

struct OcclusionLightCullingJobData
{
    const OcclusionQueryParameters* parameters = nullptr;
    // Centre and range, four floats per light.
    const float* lightSpheres = nullptr;
    int32_t lightCount = 0;
    // Non-zero: the light goes through the light query; zero: kept when its sphere is visible.
    const uint8_t* lightFlags = nullptr;
    int32_t* lightIndices = nullptr;
};

struct OcclusionShadowCasterJobData
{
    const OcclusionQueryParameters* parameters = nullptr;
    ShadowCullingState* state = nullptr;
    int32_t listIndex = 0;
    int32_t* output = nullptr;
};

// Every operation answers as a scene without occlusion data would: the base class is the null
// object while the occlusion module does not run (GetOcclusionCulling).
class OcclusionCullingInterface
{
public:
    virtual ~OcclusionCullingInterface() {}

    // The operations, in slot order.
    virtual PVSDatabase* LoadPVSDatabase(const void*, size_t) { return nullptr; }
    virtual void UnloadPVSDatabase(PVSDatabase*) {}
    virtual uint32_t GetPVSDatabaseSize(const PVSDatabase*) { return 0; }
    virtual int32_t GetStaticObjectCount(const PVSDatabase*) { return 0; }
    virtual uint32_t GetStaticObjectUserID(const PVSDatabase*, int32_t) { return 0; }
    virtual ShadowCullingState* CreateShadowCullingState() { return nullptr; }
    virtual void DestroyShadowCullingState(ShadowCullingState*) {}
    virtual OcclusionBuffer* GetOcclusionBuffer(OcclusionQueryResult*) { return nullptr; }
    virtual OcclusionQueryResult* CreateQueryResult(const PVSDatabase*, int32_t*, MemLabelIdentifier) { return nullptr; }
    virtual void DestroyQueryResult(OcclusionQueryResult*, bool, MemLabelIdentifier) {}
    virtual void SetPortalState(const PVSDatabase*, PortalStateBits*, int32_t, bool) {}
    virtual PortalStateBits* CreatePortalStates(const PVSDatabase*) { return nullptr; }
    virtual void CullLights(const OcclusionLightCullingJobData&, OcclusionJobRange&) {}
    virtual int32_t CullShadowCasters(const OcclusionShadowCasterJobData&, const OcclusionJobRange&, int32_t) { return 0; }
    virtual void CombineQueryResults(OcclusionCullingOutput&, const PVSDatabase*, OcclusionQueryResult* const*, int32_t) {}
    // True: the data cannot serve the query.
    virtual bool QueryPortalVisibility(OcclusionQueryResult*, const OcclusionQueryParameters&, uint32_t, int32_t, int32_t) { return true; }
    virtual int32_t PrepareShadowCullingState(ShadowCullingState*, const OcclusionQueryResult*, const OcclusionQueryParameters&, const float[3],
                                              const float*, int32_t)
    {
        return 0;
    }
    virtual void CullBoundsIndices(const AABB*, const OcclusionBuffer*, int32_t*, int32_t&) {}
    virtual void CullSpheres(const float*, const OcclusionBuffer*, int32_t, int32_t, uint8_t*, uint8_t, bool) {}

    // What the renderer scene needs of the current occlusion culling asset.
    // Its database; null when occlusion culling is unavailable, no asset is current or the asset
    // cannot be resolved.
    virtual PVSDatabase* GetCurrentOcclusionData() { return nullptr; }
    // One entry per static renderer of the data, each an instance id (0 where no loaded scene
    // provides one): every loaded scene whose settings refer to this data copies its static
    // renderer ids in at the offset the data assigns to that scene.
    virtual void CollectStaticRendererIDs(PVSDatabase*, dynamic_array<int32_t>&) {}
    // Sets the occlusion index of every portal in the global portal list to -1.
    virtual void UnbindAllPortals() {}

    // What a camera's cull asks: the queries over the scene's occlusion data and their jobs. The
    // cull's own query writes its results into the static visible list; null: no occlusion.
    virtual void* CreateCullVisibility(void*, VisibleIndexList&) { return nullptr; }
    // A query context for one slice of a query job; null: no occlusion.
    virtual void* CreateQueryContext(void*) { return nullptr; }
    // Releases a query or query context made above (null is allowed).
    virtual void ReleaseQuery(void*) {}
    // Merges the slices' contexts into the first of them.
    virtual void MergeQueryContexts(void* const*, int32_t) {}
    // Runs slice `slice` of `sliceCount`; non-zero: the data cannot serve this camera, which then
    // culls by its planes.
    virtual uint8_t RunQuerySlice(void*, const SceneCullingJobContext&, int32_t, int32_t) { return 1; }
    // Keeps, in order, the listed nodes the query leaves visible.
    virtual void TestNodes(void*, const AABB*, CullingIndexList&) {}
    // The static nodes the query found visible (ascending), into `out` with room for `capacity`.
    virtual int32_t GetVisibleStaticNodes(void*, int32_t*, int32_t) { return 0; }
    // The result a cull's own query filled (CreateCullVisibility's handle), which the cull's later
    // tests (culling groups, lights, shadow casters) read once the query has finished; null: none.
    virtual OcclusionQueryResult* GetQueryResult(void*) { return nullptr; }

    int32_t GetObjectCount(PVSDatabase* data) { return GetStaticObjectCount(data); }
    // The object's user index: its position in the static renderer table (-1 when none is kept).
    int32_t GetObjectUserIndex(PVSDatabase* data, int32_t object) { return int32_t(GetStaticObjectUserID(data, object)); }
    // Allocated under the Culling label; the scene frees it.
    PortalStateBits* CreatePortalStateBuffer(PVSDatabase* data) { return CreatePortalStates(data); }
    void SetPortalOpen(PVSDatabase* data, PortalStateBits* portalStates, int32_t portal, bool open) { SetPortalState(data, portalStates, portal, open); }
};

// The occlusion module's interface, or the base's answers while the module does not run.
OcclusionCullingInterface& GetOcclusionCulling();
