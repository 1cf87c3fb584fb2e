#pragma once
// The small filters camera, shadow and light culling string together over renderer scene nodes.
// Each rewrites an index list in place, keeping the indices that pass in their order, and stores
// the new count. Pure functions over read-only scene data: any thread, allocation-free.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Geometry/PackedPlanes.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"

struct LODDataSet;
struct SharedLightData;

// Plane blocks a filter pass holds: the culling planes padded to a multiple of four.
const int32_t kCullingPlaneBlocks = 3;
// Shadow casting modes of a scene node.
const uint32_t kShadowCastingOff = 0;
const uint32_t kShadowCastingShadowsOnly = 3;

// Compacted in place by the filters.
struct CullingIndexList
{
    int32_t* indices;
    int32_t count;
};

// What the filters read of a cull: its core parameters, the culling planes packed once for the
// four-wide box test, and per LOD data set (by the nodes' selector) the camera's byte per LOD
// group; the sets belong to the cull and outlive its passes.
struct SceneCullingParameters
{
    CullingParameters culling;
    PackedPlanes4 planeBlocks[kCullingPlaneBlocks];
    int32_t planeCount;
    const LODDataSet* lodDataSets;
    uint32_t lodDataSetCount;
};
// Copies the parameters, packs their planes (count clamped to the culling plane limit) and
// clears the LOD masks.
void InitSceneCullingParameters(const CullingParameters& culling, SceneCullingParameters& out);

// The node tests alone: layer and scene masks, a renderer, no pending removal, and the LOD
// group's byte ANDed with the node's LOD mask when the node belongs to a group (a group the
// camera has no byte for, in a set it has or not, is not restricted).
bool IsNodeCullable(const SceneNode& node, const SceneCullingParameters& parameters);
// True when the layer's cull distance removes the bounds.
bool IsCulledByLayerDistance(const SceneCullingParameters& parameters, int32_t layer, const AABB& bounds);
// The node tests and the layer distance.
bool IsNodeVisibleForCamera(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);

// Range [begin, end): with `bypassNonOccludees`, nodes that are not dynamic occludees go to the
// second list untested; the others go to the output when they pass the node tests and do not
// cast shadows only.
void PrefilterSceneNodes(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t begin, int32_t end, CullingIndexList& output,
                         CullingIndexList& second, bool bypassNonOccludees);
// Range [begin, end) through every camera test in one pass, in order: the node tests, not
// shadows only, the planes and the layer distance; what PrefilterSceneNodes without bypassing,
// CullIndicesByPlanes and CullIndicesByLayerDistance keep one after the other.
void CullRangeForCamera(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t begin, int32_t end,
                        CullingIndexList& output);
void CullIndicesByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, CullingIndexList& list);
void CullRangeByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, int32_t begin, int32_t end, CullingIndexList& output);
void CullIndicesByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list);
void CullIndicesForCamera(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list);
void CullIndicesForShadows(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list);

// One light's caster culling pass.
struct ShadowCasterCullingContext
{
    float layerShadowCullDistances[kLayerCount];
    bool sphericalShadowCull;
    Vector3f cameraPosition;
    Plane viewPlane;
    float viewPlaneOffset;
    bool skipLightmappedCasters;
    uint32_t lightCullingMask;
    // Point lights.
    Vector3f lightCenter;
    float lightRadius;
    // Spot lights.
    Plane lightPlanes[6];
    Matrix4x4f lightProjectionView;
};

bool IsCasterInShadowRange(const ShadowCasterCullingContext& context, const SceneNode& node, const AABB& bounds);
void CullDirectionalShadowCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullingContext& context);
void CullPointShadowCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullingContext& context);
void CullSpotShadowCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullingContext& context);

// Minimum and maximum corners of the union of the listed bounds; an empty list gives the empty box
// (minimum at +infinity, maximum at -infinity).
void ComputeBoundsOfIndices(const AABB* bounds, const CullingIndexList& list, Vector3f& minimum, Vector3f& maximum);

// A light's culling volume: one plane, or (useSphere) a sphere with a squared inner radius inside
// which a box centre is always in.
struct LightCullingVolume
{
    bool useSphere;
    Plane plane;
    Vector3f center;
    float radius;
    float innerRadiusSquared;
};
bool IsBoundsInLightVolume(const LightCullingVolume& volume, const AABB& bounds);
// The light's cone as a frustum (spot angle as field of view, near and far from its range).
bool IsOutsideSpotLightCone(const SharedLightData& light, const AABB& bounds);
