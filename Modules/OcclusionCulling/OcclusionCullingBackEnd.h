#pragma once
// The occlusion culling interface over the project's cell-and-portal visibility runtime (PVS/).
// Stateless: every operation works on its arguments alone, so one object serves every thread.
#include "Modules/OcclusionCulling/PVS/PVSQuery.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"

struct OcclusionBuffer
{
    pvs::OcclusionBuffer data;
};

struct OcclusionQueryResult
{
    OcclusionIndexList* objects;
    OcclusionIndexList* cells;
    OcclusionBuffer* buffer;
    int32_t* cellBuffer;
};

// What the shadow-caster operations keep of a light: the direction its light travels and the
// boxes of the renderers the camera sees (min x, y, z, then max x, y, z), with the box around them
// all. A caster is kept when the box it sweeps along that direction meets one of them: anything
// else casts its shadow only on what the camera does not see. More receivers than the state holds
// are merged, neighbours with neighbours, into as many boxes as it holds: that only keeps more
// casters, and bounds the work per caster.
const size_t kShadowCullingStateBytes = 53248;
const uint32_t kShadowReceiverCapacity = 256;

struct ShadowCullingState
{
    const OcclusionBuffer* cameraBuffer;
    float direction[3];
    // False until prepared: an unprepared state keeps every caster.
    uint32_t prepared;
    uint32_t receiverCount;
    float receiverBounds[6];
    uint32_t padding[3];
    float receivers[kShadowReceiverCapacity][6];
    uint8_t reserved[kShadowCullingStateBytes - 64 - kShadowReceiverCapacity * 6 * sizeof(float)];
};
static_assert(sizeof(ShadowCullingState) == kShadowCullingStateBytes, "the shadow culling state's size is fixed");

class OcclusionCullingBackEnd final : public OcclusionCullingInterface
{
public:
    PVSDatabase* LoadPVSDatabase(const void* bytes, size_t count) override;
    void UnloadPVSDatabase(PVSDatabase* database) override;
    uint32_t GetPVSDatabaseSize(const PVSDatabase* database) override;
    int32_t GetStaticObjectCount(const PVSDatabase* database) override;
    uint32_t GetStaticObjectUserID(const PVSDatabase* database, int32_t object) override;
    ShadowCullingState* CreateShadowCullingState() override;
    void DestroyShadowCullingState(ShadowCullingState* state) override;
    OcclusionBuffer* GetOcclusionBuffer(OcclusionQueryResult* result) override;
    OcclusionQueryResult* CreateQueryResult(const PVSDatabase* database, int32_t* indexBuffer, MemLabelIdentifier label) override;
    void DestroyQueryResult(OcclusionQueryResult* result, bool freeIndexBuffer, MemLabelIdentifier label) override;
    void SetPortalState(const PVSDatabase* database, PortalStateBits* states, int32_t portal, bool open) override;
    PortalStateBits* CreatePortalStates(const PVSDatabase* database) override;
    void CullLights(const OcclusionLightCullingJobData& data, OcclusionJobRange& range) override;
    int32_t CullShadowCasters(const OcclusionShadowCasterJobData& data, const OcclusionJobRange& range, int32_t jobIndex) override;
    void CombineQueryResults(OcclusionCullingOutput& output, const PVSDatabase* database, OcclusionQueryResult* const* results, int32_t count) override;
    bool QueryPortalVisibility(OcclusionQueryResult* result, const OcclusionQueryParameters& parameters, uint32_t queryFlags, int32_t jobIndex,
                               int32_t jobCount) override;
    int32_t PrepareShadowCullingState(ShadowCullingState* state, const OcclusionQueryResult* cameraResult, const OcclusionQueryParameters& parameters,
                                      const float direction[3], const float* boxCorners, int32_t boxCount) override;
    void CullBoundsIndices(const AABB* bounds, const OcclusionBuffer* buffer, int32_t* indices, int32_t& count) override;
    void CullSpheres(const float* spheres, const OcclusionBuffer* buffer, int32_t first, int32_t end, uint8_t* states, uint8_t mask,
                     bool clearWhenHidden) override;

    PVSDatabase* GetCurrentOcclusionData() override;
    void CollectStaticRendererIDs(PVSDatabase* data, dynamic_array<int32_t>& ids) override;
    void UnbindAllPortals() override;

    // The cameras' queries (OcclusionCullQueries.cpp).
    void* CreateCullVisibility(void* occlusionData, VisibleIndexList& list) override;
    void* CreateQueryContext(void* occlusionData) override;
    void ReleaseQuery(void* handle) override;
    void MergeQueryContexts(void* const* contexts, int32_t count) override;
    uint8_t RunQuerySlice(void* queryContext, const SceneCullingJobContext& context, int32_t slice, int32_t sliceCount) override;
    void TestNodes(void* queryContext, const AABB* bounds, CullingIndexList& list) override;
    int32_t GetVisibleStaticNodes(void* queryContext, int32_t* out, int32_t capacity) override;
    OcclusionQueryResult* GetQueryResult(void* queryContext) override;
};

// A database handle is the address of its block's image.
inline const pvs::Database* ToRuntime(const PVSDatabase* database) { return pvs::Database::FromBytes(database); }

// Created by the module after engine initialisation and freed at clean-up.
void CreateOcclusionCullingBackEnd();
void DestroyOcclusionCullingBackEnd();
