/*
 * Builds a shadow scene by hand and works out where the shadow should fall.
 * SetDirectionalShadowView copies the matrices of a camera from MakeLookAtCamera into a shadow
 * job, and PlanePointOfPixel uses the same camera to turn a pixel into a point on the ground.
 * CubeShadowAlong and CubeShadowFrom give the expected outline as a hull, and SignedDistanceInside
 * tells how far such a point lies from its edge.
 */
#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/Object.h"

namespace shadowscene
{
namespace
{
void DrawMeshNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const RenderNodeDrawArgs& args)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    SetDeviceWorldMatrixAndType(node.rendererData.worldMatrix, 0);
    DrawMeshRaw(args.channels, *static_cast<Mesh*>(node.customData), args.subMesh, nullptr);
}
}

// The eye must be off the y axis, and so not at the origin: the cross product with +y that gives
// the right vector would be zero there.
LookAtCamera MakeLookAtCamera(const Vector3f& eye, float fieldOfView, float nearPlane, float farPlane)
{
    LookAtCamera camera;
    camera.eye = eye;
    camera.fieldOfView = fieldOfView;
    camera.nearPlane = nearPlane;
    camera.farPlane = farPlane;
    const Vector3f back = Normalize(eye);
    const Vector3f right = Normalize(Cross(Vector3f(0, 1, 0), back));
    const Vector3f up = Cross(back, right);
    camera.view.SetIdentity();
    const Vector3f axes[3] = {right, up, back};
    for (int r = 0; r < 3; ++r)
    {
        camera.view.Get(r, 0) = axes[r].x;
        camera.view.Get(r, 1) = axes[r].y;
        camera.view.Get(r, 2) = axes[r].z;
        // Puts the eye at the view origin. With the eye at (0, 3, 4), back is (0, 0.6, 0.8) and
        // the third row's offset is -5, so the target sits five units down the negative z axis.
        camera.view.Get(r, 3) = -Dot(axes[r], eye);
    }
    camera.projection.SetPerspective(fieldOfView, 1.0f, nearPlane, farPlane);
    camera.viewProjection = camera.projection;
    camera.viewProjection *= camera.view;
    (void)camera.viewProjection.InvertGeneral(camera.clipToWorld);
    return camera;
}

Mesh* NewLitMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals, const std::vector<uint16_t>& indices)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    std::vector<Vector2f> uv(positions.size(), Vector2f(0.5f, 0.5f));
    mesh->SetUVs(0, uv.data(), uint32_t(uv.size()));
    (void)mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles);
    return mesh;
}

RenderNode MeshNode(Mesh* mesh, const Matrix4x4f& world, const AABB& bounds, RenderNodeMaterial* slot, bool casts)
{
    RenderNode node;
    // Has to come first: it zeroes the whole node, and the fields whose neutral value is not zero,
    // such as the lightmap indices, are set after it.
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.rendererData.worldBounds = bounds;
    node.rendererData.lightmapIndex = kNoLightmap;
    node.rendererData.realtimeLightmapIndex = kNoLightmap;
    node.lightProbeCoordinates.tetrahedronIndex = -1;
    node.rendererData.worldMatrix = world;
    node.rendererData.typeByte = uint8_t((casts ? 1 : 0) << kCastShadowsShift);
    node.materialCount = 1;
    // The node keeps bare pointers to the slot and the mesh, so both must outlive its use.
    node.materials = slot;
    node.customData = mesh;
    node.drawCallback = DrawMeshNode;
    return node;
}

void SetDirectionalShadowView(ShadowMapJob& job, const LookAtCamera& camera, float shadowDistance, int32_t cascadeCount, const float* fractions)
{
    ShadowCullingInput& input = job.cullingInput;
    std::memset(static_cast<void*>(&input), 0, sizeof(input));
    input.worldToClip = input.cullingWorldToClip = camera.viewProjection;
    input.clipToWorld = camera.clipToWorld;
    (void)camera.view.InvertGeneral(input.cameraToWorld);
    input.implicitProjection = camera.projection;
    ExtractProjectionPlanes(camera.viewProjection, input.cameraCullPlanes);
    std::memcpy(input.shadowCullPlanes, input.cameraCullPlanes, sizeof(input.shadowCullPlanes));
    input.cameraPosition = camera.eye;
    input.viewDir = -Normalize(camera.eye);
    input.projectionNear = input.cameraNear = camera.nearPlane;
    input.projectionFar = input.cameraFar = camera.farPlane;
    input.shadowDistance = shadowDistance;
    input.fieldOfView = camera.fieldOfView;
    input.aspect = 1.0f;
    job.splits.count = cascadeCount;
    // Entries past the last cascade get fraction 1 and so end at the shadow distance, without
    // reading past the caller's array. With near plane 1 and shadow distance 21, fraction 0.25
    // gives 1 + 0.25 * 20 = 6.
    for (int32_t k = 0; k <= kMaxShadowCascades; ++k)
    {
        const float fraction = k <= cascadeCount ? fractions[k] : 1.0f;
        job.splits.fractions[k] = fraction;
        job.splits.distances[k] = camera.nearPlane + fraction * (shadowDistance - camera.nearPlane);
    }
}

std::vector<Vector2f> ConvexHull(std::vector<Vector2f> points)
{
    std::sort(points.begin(), points.end(), [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const Vector2f& o, const Vector2f& a, const Vector2f& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vector2f> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Drops the last kept point unless the new one makes a left turn. Zero counts as no turn,
        // so duplicates and points along an edge go: after (0, 0) and (1, 0), the point (2, 0)
        // gives 0 and removes (1, 0).
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    // The rightmost point already ends the lower chain, so the walk back starts at the one before
    // it, and t keeps the pops from reaching into that chain.
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    // The upper chain ends on the starting point again, so the last entry is dropped.
    hull.resize(k - 1);
    return hull;
}

float SignedDistanceInside(const std::vector<Vector2f>& hull, const Vector2f& p)
{
    float inside = 1e9f;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const Vector2f a = hull[i];
        const Vector2f b = hull[(i + 1) % hull.size()];
        const Vector2f edge = b - a;
        const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y);
        inside = std::min(inside, (edge.x * (p.y - a.y) - edge.y * (p.x - a.x)) / length);
    }
    return inside;
}

std::vector<Vector2f> CubeShadowAlong(const Vector3f& direction)
{
    std::vector<Vector2f> corners;
    for (float x : {-0.5f, 0.5f})
        for (float y : {1.0f, 2.0f})
            for (float z : {-0.5f, 0.5f})
            {
                // Steps along the direction until y is 0, so the direction must point down. For
                // (1, -1, 0), a corner at x 0.5 and y 2 takes s = 2 and lands at x 2.5.
                const float s = -y / direction.y;
                corners.push_back(Vector2f(x + direction.x * s, z + direction.z * s));
            }
    return ConvexHull(corners);
}

std::vector<Vector2f> CubeShadowFrom(const Vector3f& lightPosition)
{
    std::vector<Vector2f> corners;
    for (float x : {-0.5f, 0.5f})
        for (float y : {1.0f, 2.0f})
            for (float z : {-0.5f, 0.5f})
            {
                // Extends the line from the light through the corner until y is 0, so the light
                // must be above the cube's top at 2. From (0, 4, 0), a corner at x 0.5 and y 2
                // gives s = 4 / 2 = 2 and lands at x 1.
                const float s = lightPosition.y / (lightPosition.y - y);
                corners.push_back(Vector2f(lightPosition.x + (x - lightPosition.x) * s, lightPosition.z + (z - lightPosition.z) * s));
            }
    return ConvexHull(corners);
}

bool PlanePointOfPixel(const LookAtCamera& camera, int surfaceSize, float planeHalfSize, int x, int y, Vector2f& out)
{
    const float ndcX = (float(x) + 0.5f) / float(surfaceSize) * 2.0f - 1.0f;
    const float ndcY = (float(y) + 0.5f) / float(surfaceSize) * 2.0f - 1.0f;
    const Matrix4x4f& m = camera.clipToWorld;
    // The z column is left out below because the clip point is taken at depth 0; only the
    // direction from the eye matters, not the depth.
    float world[4];
    for (int r = 0; r < 4; ++r)
        world[r] = m.Get(r, 0) * ndcX + m.Get(r, 1) * ndcY + m.Get(r, 3);
    const Vector3f& eye = camera.eye;
    const Vector3f direction = Vector3f(world[0] / world[3], world[1] / world[3], world[2] / world[3]) - eye;
    if (direction.y >= 0.0f)
        return false;
    // Slab test against the cube.
    float enter = 0.0f, leave = 1e9f;
    const float lo[3] = {-0.5f, 1.0f, -0.5f}, hi[3] = {0.5f, 2.0f, 0.5f};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = eye[axis], d = direction[axis];
        // A ray parallel to the slab never crosses its faces: it either stays between them and
        // sets no limit, or misses the cube, which the huge enter value records.
        if (std::fabs(d) < 1e-9f)
        {
            if (o < lo[axis] || o > hi[axis])
                enter = 1e9f;
            continue;
        }
        float t0 = (lo[axis] - o) / d, t1 = (hi[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    // A small margin keeps the cube's silhouette pixels out.
    if (enter <= leave + 0.05f)
        return false;
    const Vector3f p = eye + direction * (-eye.y / direction.y);
    if (std::fabs(p.x) > planeHalfSize - 0.2f || std::fabs(p.z) > planeHalfSize - 0.2f)
        return false;
    out = Vector2f(p.x, p.z);
    return true;
}
}
