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

// What the shadow-caster operations keep of a light: the camera's frusta and the light's
// direction. Casters are kept whatever their place: a caster outside the camera's view may still
// shade what it sees.
struct ShadowCullingState
{
    const OcclusionBuffer* cameraBuffer;
    float direction[3];
    uint8_t reserved[53248 - 8 - 12 - 4];
};

const size_t kShadowCullingStateBytes = 53248;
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
};

// A database handle is the address of its block's image.
inline const pvs::Database* ToRuntime(const PVSDatabase* database) { return pvs::Database::FromBytes(database); }

// Created by the module after engine initialisation and freed at clean-up.
void CreateOcclusionCullingBackEnd();
void DestroyOcclusionCullingBackEnd();
