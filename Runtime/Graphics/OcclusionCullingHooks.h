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

struct PVSDatabase;
struct OcclusionQueryResult;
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

class OcclusionCullingInterface
{
public:
    virtual ~OcclusionCullingInterface() {}

    // The operations, in slot order.
    virtual PVSDatabase* LoadPVSDatabase(const void* bytes, size_t count) = 0;
    virtual void UnloadPVSDatabase(PVSDatabase* database) = 0;
    virtual uint32_t GetPVSDatabaseSize(const PVSDatabase* database) = 0;
    virtual int32_t GetStaticObjectCount(const PVSDatabase* database) = 0;
    virtual uint32_t GetStaticObjectUserID(const PVSDatabase* database, int32_t object) = 0;
    virtual ShadowCullingState* CreateShadowCullingState() = 0;
    virtual void DestroyShadowCullingState(ShadowCullingState* state) = 0;
    virtual OcclusionBuffer* GetOcclusionBuffer(OcclusionQueryResult* result) = 0;
    virtual OcclusionQueryResult* CreateQueryResult(const PVSDatabase* database, int32_t* indexBuffer, MemLabelIdentifier label) = 0;
    virtual void DestroyQueryResult(OcclusionQueryResult* result, bool freeIndexBuffer, MemLabelIdentifier label) = 0;
    virtual void SetPortalState(const PVSDatabase* database, PortalStateBits* states, int32_t portal, bool open) = 0;
    virtual PortalStateBits* CreatePortalStates(const PVSDatabase* database) = 0;
    virtual void CullLights(const OcclusionLightCullingJobData& data, OcclusionJobRange& range) = 0;
    virtual int32_t CullShadowCasters(const OcclusionShadowCasterJobData& data, const OcclusionJobRange& range, int32_t jobIndex) = 0;
    virtual void CombineQueryResults(OcclusionCullingOutput& output, const PVSDatabase* database, OcclusionQueryResult* const* results, int32_t count) = 0;
    virtual bool QueryPortalVisibility(OcclusionQueryResult* result, const OcclusionQueryParameters& parameters, uint32_t queryFlags, int32_t jobIndex,
                                       int32_t jobCount) = 0;
    virtual int32_t PrepareShadowCullingState(ShadowCullingState* state, const OcclusionQueryResult* cameraResult, const OcclusionQueryParameters& parameters,
                                              const float direction[3], const float* boxCorners, int32_t boxCount) = 0;
    virtual void CullBoundsIndices(const AABB* bounds, const OcclusionBuffer* buffer, int32_t* indices, int32_t& count) = 0;
    virtual void CullSpheres(const float* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end, uint8_t* states, uint8_t mask,
                             bool clearWhenHidden) = 0;

    // What the renderer scene needs of the current occlusion culling asset.
    // Its database; null when occlusion culling is unavailable, no asset is current or the asset
    // cannot be resolved.
    virtual PVSDatabase* GetCurrentOcclusionData() = 0;
    // One entry per static renderer of the data, each an instance id (0 where no loaded scene
    // provides one): every loaded scene whose settings refer to this data copies its static
    // renderer ids in at the offset the data assigns to that scene.
    virtual void CollectStaticRendererIDs(PVSDatabase* data, dynamic_array<int32_t>& ids) = 0;
    // Sets the occlusion index of every portal in the global portal list to -1.
    virtual void UnbindAllPortals() = 0;

    int32_t GetObjectCount(PVSDatabase* data) { return GetStaticObjectCount(data); }
    // The object's user index: its position in the static renderer table (-1 when none is kept).
    int32_t GetObjectUserIndex(PVSDatabase* data, int32_t object) { return int32_t(GetStaticObjectUserID(data, object)); }
    // Allocated under the Culling label; the scene frees it.
    PortalStateBits* CreatePortalStateBuffer(PVSDatabase* data) { return CreatePortalStates(data); }
    void SetPortalOpen(PVSDatabase* data, PortalStateBits* portalStates, int32_t portal, bool open) { SetPortalState(data, portalStates, portal, open); }
};
