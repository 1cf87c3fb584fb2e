/*
 * Decides which scene nodes a camera or a light's shadow pass keeps, by running cheap per-node
 * tests over index lists or index ranges. InitSceneCullingParameters comes first: it packs the
 * camera's planes for the four-wide box test and empties the LOD sets, which the caller may fill
 * afterwards. Range functions append indices to an output and list functions compact a list in
 * place, so passes can be chained without disturbing node order. Camera and shadow passes share
 * the node and layer distance tests; the caster passes share one set of caster tests and add the
 * shape of their light. The caller owns the index storage and must give it room for what a pass
 * can append.
 */
#include "Runtime/Camera/SceneCullingFilters.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Geometry/PackedPlanesSse.h"
#include "Runtime/Geometry/PlaneCulling.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/MatrixUtility.h"

namespace
{
// Frustum planes as the camera fills them: left, right, bottom, top, near, far.
const int32_t kFarPlaneIndex = 5;
// Serves twice in IsOutsideSpotLightCone: as the smallest near distance, and as the smallest gap
// between near and far, so that the projection never has zero depth.
const float kMinSpotNear = 0.0001f;
const float kSpotNearPerRange = 0.00001f;

// Projects the half extents onto the normal to get the box's reach towards the plane, then tests
// the corner farthest along the normal. With normal (1,0,0), distance 0, centre x -3 and extent 1
// the sum is 1 - 3 + 0 = -2, so the box is outside. A box that only touches the plane gives 0 and
// stays.
__attribute__((always_inline)) inline bool IsBoxOutsidePlane(const AABB& box, const Vector3f& normal, float distance)
{
    const float radius = std::fabs(normal.x) * box.m_Extent.x + std::fabs(normal.y) * box.m_Extent.y + std::fabs(normal.z) * box.m_Extent.z;
    return radius + Dot(normal, box.m_Center) + distance < 0.0f;
}

// Adds up the squared gaps between the point and the box per axis. An axis on which the point lies
// within the extent adds nothing, so a point inside the box gives 0. A point at (5,0,0) and a box
// of extent 1 around the origin give 4 * 4 = 16.
float SquaredDistanceToBox(const Vector3f& point, const AABB& box)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float d = std::fabs(point[i] - box.m_Center[i]) - box.m_Extent[i];
        if (d > 0.0f)
            sum += d * d;
    }
    return sum;
}

// Has to pass before a layer is used as a shift count or as an index into the per-layer distance
// arrays.
bool IsLayerValid(int32_t layer)
{
    return layer >= 0 && layer < kLayerCount;
}

// Keeps the indices the predicate accepts, in order.
template<class Keep>
void CompactIndices(CullingIndexList& list, Keep keep)
{
    // The write position never gets ahead of the read position, so compacting in place overwrites
    // only entries that have already been read.
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i)
    {
        const int32_t index = list.indices[i];
        if (keep(index))
            list.indices[kept++] = index;
    }
    list.count = kept;
}

// 0xFFFE and 0xFFFF both mean that the renderer has no lightmap of that kind.
bool UsesLightmap(uint16_t index)
{
    return index < kNoLightmap - 1;
}

// The part of caster culling that does not depend on the light's shape. Nodes that cast shadows
// only pass, since just the off mode is refused. The renderer is checked for null here, before its
// data is read, and the spot test that runs later relies on that.
bool PassesCasterTests(const ShadowCasterCullingContext& context, const SceneNode& node, const AABB& bounds)
{
    if (node.GetCastShadows() == kShadowCastingOff || node.renderer == nullptr)
        return false;
    // A caster lit by a baked or a realtime lightmap already has this light's shadow in it.
    const RendererData& data = node.renderer->GetRendererData();
    if (context.skipLightmappedCasters && (UsesLightmap(data.lightmapIndex) || UsesLightmap(data.realtimeLightmapIndex)))
        return false;
    return IsCasterInShadowRange(context, node, bounds);
}

// The light frustum seen from the caster's own space, against its local bounds.
bool IsCasterInsideSpotFrustum(const ShadowCasterCullingContext& context, const SceneNode& node)
{
    const RendererData& data = node.renderer->GetRendererData();
    Matrix4x4f lightToCaster;
    // Multiplying by the caster's world matrix makes the extracted planes come out in the caster's
    // local space. The local bounds can then be tested directly, which is tighter than the world
    // box when the caster is rotated.
    MultiplyMatrices4x4(context.lightProjectionView, data.worldMatrix, lightToCaster);
    Plane planes[6];
    ExtractProjectionPlanes(lightToCaster, planes);
    return IntersectAABBFrustum(data.localBounds, planes);
}

// The node tests and the layer distance, inlined into the range loops that run them for every node.
__attribute__((always_inline)) inline bool PassesNodeTests(const SceneNode& node, const SceneCullingParameters& parameters)
{
    // The layer is validated first because shifting by a negative or too large count is undefined.
    if (!IsLayerValid(node.layer) || ((1u << node.layer) & parameters.culling.cullingMask) == 0)
        return false;
    if ((node.sceneCullingMask & parameters.culling.sceneMask) == 0 || node.renderer == nullptr)
        return false;
    if (node.GetFlag(kSceneNodePendingRemovalBit))
        return false;
    // Group 0 stands for no LOD group. A selector beyond the sets, a set without masks or a group
    // beyond the set's count lets the node through, so with the cleared LOD state of
    // InitSceneCullingParameters no node is rejected by LOD.
    const uint32_t group = node.GetLODGroupIndex();
    if (group == 0 || node.lodDataSetSelector >= parameters.lodDataSetCount)
        return true;
    const LODDataSet& set = parameters.lodDataSets[node.lodDataSetSelector];
    if (set.masks == nullptr || group >= set.count)
        return true;
    return (set.masks[group] & node.lodMask) != 0;
}

// An invalid layer is not culled here; the node tests are what reject it. The planar mode measures
// the whole box, while the spherical mode measures only its centre, so a large box can go while
// part of it is still within the distance.
__attribute__((always_inline)) inline bool CulledByLayerDistance(const SceneCullingParameters& parameters, int32_t layer, const AABB& bounds)
{
    if (!IsLayerValid(layer))
        return false;
    const CullingParameters& culling = parameters.culling;
    const float distance = culling.layerFarCullDistances[layer];
    if (culling.layerCull == kLayerCullPlanar)
    {
        // With five planes or fewer there is no far plane to take the normal from, so the layer
        // distance has no effect.
        if (culling.cullingPlaneCount <= kFarPlaneIndex)
            return false;
        // Reuses the far plane's direction but puts the layer's distance in place of the plane's
        // own. Zero has no special meaning in this mode, unlike in the spherical one.
        return IsBoxOutsidePlane(bounds, culling.cullingPlanes[kFarPlaneIndex].normal, distance);
    }
    if (culling.layerCull == kLayerCullSpherical)
    {
        if (distance == 0.0f)
            return false;
        // Compares squares to avoid a root. With a distance of 50, an offset of (30,40,0) gives
        // 2500 and stays, and (30,40,1) gives 2501 and is culled.
        const Vector3f offset = bounds.m_Center - culling.position;
        return Dot(offset, offset) > distance * distance;
    }
    return false;
}
}

void InitSceneCullingParameters(const CullingParameters& culling, SceneCullingParameters& out)
{
    out.culling = culling;
    int32_t count = culling.cullingPlaneCount;
    // The clamp keeps the packing within planeBlocks. Only planeCount is clamped; the copied
    // culling parameters keep the count they came with.
    count = count < 0 ? 0 : (count > kMaxCullingPlanes ? kMaxCullingPlanes : count);
    out.planeCount = count;
    PackPlanes4(culling.cullingPlanes, count, out.planeBlocks);
    out.lodDataSets = nullptr;
    out.lodDataSetCount = 0;
}

bool IsNodeCullable(const SceneNode& node, const SceneCullingParameters& parameters)
{
    return PassesNodeTests(node, parameters);
}

bool IsCulledByLayerDistance(const SceneCullingParameters& parameters, int32_t layer, const AABB& bounds)
{
    return CulledByLayerDistance(parameters, layer, bounds);
}

bool IsNodeVisibleForCamera(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    return IsNodeCullable(node, parameters) && !IsCulledByLayerDistance(parameters, node.layer, bounds);
}

// Appends to both lists, so their counts must be set beforehand. An index goes to at most one of
// them, and either may receive the whole range. Bypassed nodes have had no test at all, not even
// for a renderer, and the caller has to test them later.
void PrefilterSceneNodes(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t begin, int32_t end, CullingIndexList& output,
                         CullingIndexList& second, bool bypassNonOccludees)
{
    for (int32_t i = begin; i < end; ++i)
    {
        const SceneNode& node = nodes[i];
        if (bypassNonOccludees && node.dynamicOccludee == 0)
            second.indices[second.count++] = i;
        else if (IsNodeCullable(node, parameters) && node.GetCastShadows() != kShadowCastingShadowsOnly)
            output.indices[output.count++] = i;
    }
}

namespace
{
// The plane test is a template parameter so that it can be inlined into the loop for each plane
// count. Indices are appended in ascending order, and the bounds of a node are read only once its
// node tests have passed.
template<class InsidePlanes>
void CullRangeWithPlaneTest(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t begin, int32_t end,
                            CullingIndexList& output, InsidePlanes insidePlanes)
{
    for (int32_t i = begin; i < end; ++i)
    {
        const SceneNode& node = nodes[i];
        if (!PassesNodeTests(node, parameters) || node.GetCastShadows() == kShadowCastingShadowsOnly)
            continue;
        if (!insidePlanes(bounds[i]))
            continue;
        if (!CulledByLayerDistance(parameters, node.layer, bounds[i]))
            output.indices[output.count++] = i;
    }
}
}

void CullRangeForCamera(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, int32_t begin, int32_t end,
                        CullingIndexList& output)
{
    // A camera's frustum fills two plane blocks: those stay in registers for the whole range
    // rather than being loaded for every box.
    const int32_t planeCount = parameters.planeCount;
    // Without planes the plane test accepts every box; the node tests and the layer distance still
    // apply.
    if (planeCount <= 0)
    {
        CullRangeWithPlaneTest(parameters, nodes, bounds, begin, end, output, [](const AABB&) { return true; });
    }
    else if (planeCount <= 4)
    {
        const LoadedPlaneBlock first = LoadPlaneBlock(parameters.planeBlocks[0]);
        CullRangeWithPlaneTest(parameters, nodes, bounds, begin, end, output,
                               [&](const AABB& box) { return !IsBoxBehindPlaneBlock(first, SplatAABB(box)); });
    }
    else if (planeCount <= 8)
    {
        // Five to eight planes span two blocks: six planes put four in the first and two, with
        // padding, in the second. A box is dropped as soon as one block has it behind a plane.
        const LoadedPlaneBlock first = LoadPlaneBlock(parameters.planeBlocks[0]);
        const LoadedPlaneBlock second = LoadPlaneBlock(parameters.planeBlocks[1]);
        CullRangeWithPlaneTest(parameters, nodes, bounds, begin, end, output, [&](const AABB& box) {
            // The box is spread over the registers once and shared by both block tests.
            const SplatBox splat = SplatAABB(box);
            return !IsBoxBehindPlaneBlock(first, splat) && !IsBoxBehindPlaneBlock(second, splat);
        });
    }
    else
    {
        CullRangeWithPlaneTest(parameters, nodes, bounds, begin, end, output,
                               [&](const AABB& box) { return IntersectAABBPlanes(box, parameters.planeBlocks, planeCount); });
    }
}

// Tests bounds only, so layers, masks and renderers must be checked by another pass. Without
// planes the list stays as it is.
void CullIndicesByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, CullingIndexList& list)
{
    if (parameters.planeCount <= 0)
        return;
    CompactIndices(list, [&](int32_t index) { return IntersectAABBPlanes(bounds[index], parameters.planeBlocks, parameters.planeCount); });
}

void CullRangeByPlanes(const SceneCullingParameters& parameters, const AABB* bounds, int32_t begin, int32_t end, CullingIndexList& output)
{
    for (int32_t i = begin; i < end; ++i)
    {
        if (IntersectAABBPlanes(bounds[i], parameters.planeBlocks, parameters.planeCount))
            output.indices[output.count++] = i;
    }
}

void CullIndicesByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list)
{
    CompactIndices(list, [&](int32_t index) { return !IsCulledByLayerDistance(parameters, nodes[index].layer, bounds[index]); });
}

// Makes no plane test; a caller that needs one also runs CullIndicesByPlanes. Shadows-only nodes
// are dropped here and kept by CullIndicesForShadows, which is the only difference between the
// two.
void CullIndicesForCamera(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list)
{
    CompactIndices(list, [&](int32_t index) {
        return IsNodeVisibleForCamera(nodes[index], bounds[index], parameters) && nodes[index].GetCastShadows() != kShadowCastingShadowsOnly;
    });
}

void CullIndicesForShadows(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list)
{
    CompactIndices(list, [&](int32_t index) { return IsNodeVisibleForCamera(nodes[index], bounds[index], parameters); });
}

bool IsCasterInShadowRange(const ShadowCasterCullingContext& context, const SceneNode& node, const AABB& bounds)
{
    if (!IsLayerValid(node.layer) || ((1u << node.layer) & context.lightCullingMask) == 0)
        return false;
    // Zero means that the layer has no shadow distance limit.
    const float distance = context.layerShadowCullDistances[node.layer];
    if (distance == 0.0f)
        return true;
    if (context.sphericalShadowCull)
    {
        const Vector3f offset = bounds.m_Center - context.cameraPosition;
        return Dot(offset, offset) <= distance * distance;
    }
    // The offset adds to the layer's distance: 40 with an offset of 10 tests the plane at 50, so a
    // box reaching 1 along the normal stays while its centre's dot product with the normal is at
    // least -51.
    return !IsBoxOutsidePlane(bounds, context.viewPlane.normal, distance + context.viewPlaneOffset);
}

void CullDirectionalShadowCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullingContext& context)
{
    CompactIndices(list, [&](int32_t index) { return PassesCasterTests(context, nodes[index], bounds[index]); });
}

void CullPointShadowCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullingContext& context)
{
    // The comparison below is strict, so a radius of 0 keeps no caster, while a box around the
    // light's centre has distance 0 and passes for any other radius.
    const float radiusSquared = context.lightRadius * context.lightRadius;
    CompactIndices(list, [&](int32_t index) {
        return PassesCasterTests(context, nodes[index], bounds[index]) && SquaredDistanceToBox(context.lightCenter, bounds[index]) < radiusSquared;
    });
}

void CullSpotShadowCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullingContext& context)
{
    CompactIndices(list, [&](int32_t index) {
        // The order matters: the caster tests rule out a missing renderer, which the last test
        // reads without checking. The world box test comes before the matrix product and plane
        // extraction, sparing that work for casters far from the light.
        return PassesCasterTests(context, nodes[index], bounds[index]) && IntersectAABBFrustum(bounds[index], context.lightPlanes) &&
               IsCasterInsideSpotFrustum(context, nodes[index]);
    });
}

void ComputeBoundsOfIndices(const AABB* bounds, const CullingIndexList& list, Vector3f& minimum, Vector3f& maximum)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Starting from an inverted infinite box lets the first listed box set both corners without a
    // special case.
    minimum = Vector3f(infinity, infinity, infinity);
    maximum = -minimum;
    for (int32_t i = 0; i < list.count; ++i)
    {
        const AABB& box = bounds[list.indices[i]];
        for (int axis = 0; axis < 3; ++axis)
        {
            minimum[axis] = std::fmin(minimum[axis], box.m_Center[axis] - box.m_Extent[axis]);
            maximum[axis] = std::fmax(maximum[axis], box.m_Center[axis] + box.m_Extent[axis]);
        }
    }
}

bool IsBoundsInLightVolume(const LightCullingVolume& volume, const AABB& bounds)
{
    // The plane form ignores the sphere fields. In the sphere form a centre within the inner
    // radius is accepted at once, and other boxes are measured by their nearest point, so a box
    // whose centre is outside can still count.
    if (!volume.useSphere)
        return !IsBoxOutsidePlane(bounds, volume.plane.normal, volume.plane.distance);
    const Vector3f offset = bounds.m_Center - volume.center;
    if (Dot(offset, offset) < volume.innerRadiusSquared)
        return true;
    return SquaredDistanceToBox(volume.center, bounds) < volume.radius * volume.radius;
}

bool IsOutsideSpotLightCone(const SharedLightData& light, const AABB& bounds)
{
    const float range = light.m_Type == kLightArea ? light.m_AreaRange : light.m_Range;
    // Near grows with the range, so a range of 100 gives 0.001, and it never falls below the
    // floor. A range of 0 gives near 0.0001 and far 0.0002, which still makes a valid projection.
    const float nearDistance = std::fmax(kMinSpotNear, range * kSpotNearPerRange);
    const float farDistance = std::fmax(range, nearDistance + kMinSpotNear);
    Matrix4x4f projection;
    // With an aspect of 1 the frustum is a square pyramid around the round cone. The test errs
    // towards keeping: a box in a corner between the two is not reported as outside.
    projection.SetPerspective(light.m_SpotAngle, 1.0f, nearDistance, farDistance);
    // Light space looks down +z; the projection expects -z.
    Matrix4x4f mirror;
    mirror.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f view;
    MultiplyMatrices4x4(mirror, light.m_WorldToLocal, view);
    Matrix4x4f projectionView;
    MultiplyMatrices4x4(projection, view, projectionView);
    Plane planes[6];
    ExtractProjectionPlanes(projectionView, planes);
    return !IntersectAABBFrustum(bounds, planes);
}
