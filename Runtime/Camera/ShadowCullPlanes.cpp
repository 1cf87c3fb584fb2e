/*
 * Builds the planes that bound where casters can throw shadows into a camera frustum. First come
 * the frustum planes that have the light on their inner side or face against a directional light.
 * Then each silhouette edge, where a retained plane meets one that is not, gets a plane through
 * the edge and along the light. The second pass depends on the flags that the first pass fills for
 * all planes.
 */
#include "Runtime/Camera/ShadowCullPlanes.h"
#include <cmath>
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
const Vector3f kClipPlaneDirections[kFrustumPlaneCount] = {
    Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f),
    Vector3f(0.0f, 1.0f, 0.0f),  Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f),
};
// A light this close to a plane neither keeps it as a silhouette nor drops it.
const float kLightOnPlaneTolerance = 0.01f;

// An edge shared by planes a and b, running in the clip direction of plane along. Skipping the
// left plane drops the left-bottom edge but not the near-left one, which the near plane owns.
struct FrustumEdge
{
    int32_t a;
    int32_t b;
    int32_t along;
    // The plane whose skip flag suppresses the edge.
    int32_t owner;
};

const FrustumEdge kFrustumEdges[12] = {
    {kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneFar, kFrustumPlaneLeft},
    {kFrustumPlaneBottom, kFrustumPlaneRight, kFrustumPlaneFar, kFrustumPlaneBottom},
    {kFrustumPlaneRight, kFrustumPlaneTop, kFrustumPlaneFar, kFrustumPlaneRight},
    {kFrustumPlaneTop, kFrustumPlaneLeft, kFrustumPlaneFar, kFrustumPlaneTop},
    {kFrustumPlaneNear, kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneNear},
    {kFrustumPlaneNear, kFrustumPlaneBottom, kFrustumPlaneRight, kFrustumPlaneNear},
    {kFrustumPlaneNear, kFrustumPlaneRight, kFrustumPlaneTop, kFrustumPlaneNear},
    {kFrustumPlaneNear, kFrustumPlaneTop, kFrustumPlaneLeft, kFrustumPlaneNear},
    {kFrustumPlaneFar, kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneFar},
    {kFrustumPlaneFar, kFrustumPlaneBottom, kFrustumPlaneRight, kFrustumPlaneFar},
    {kFrustumPlaneFar, kFrustumPlaneRight, kFrustumPlaneTop, kFrustumPlaneFar},
    {kFrustumPlaneFar, kFrustumPlaneTop, kFrustumPlaneLeft, kFrustumPlaneFar},
};

Vector3f ClipToWorld(const Matrix4x4f& m, const Vector3f& p)
{
    float r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    if (std::fabs(r[3]) > 1e-7f)
        return Vector3f(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
    return Vector3f();
}
}

bool BuildEdgePlane(bool orthographic, const Plane frustumPlanes[kFrustumPlaneCount], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                    int32_t a, int32_t b, float nearScale, float farScale, int32_t e, int32_t lightType, const Vector3f& lightVector, Plane& out)
{
    // The two directions add up to the middle of the shared clip cube edge: (-1, 0, 0) and (0, -1,
    // 0) with (0, 0, 1) for e give the ends (-1, -1, -1) and (-1, -1, 1).
    const Vector3f c = kClipPlaneDirections[a] + kClipPlaneDirections[b];
    const Vector3f clipEnds[2] = {c - kClipPlaneDirections[e], c + kClipPlaneDirections[e]};
    Vector3f ends[2];
    for (int i = 0; i < 2; ++i)
    {
        ends[i] = ClipToWorld(clipToWorld, clipEnds[i]);
        if (!orthographic)
        {
            // Each end slides along its ray from the camera: a far scale of 0.5 brings an end at
            // distance 100 to 50.
            const float k = clipEnds[i].z < 0.0f ? nearScale : farScale;
            ends[i] = cameraPosition + (ends[i] - cameraPosition) * k;
        }
    }
    Vector3f d = ends[1] - ends[0];
    Vector3f n;
    if (lightType == kShadowCullDirectionalLight)
    {
        // With d and lightVector of unit length, the cross product's length is the sine of their
        // angle, so the limit below rejects edges nearly parallel to the light.
        const float length = Magnitude(d);
        d = length > 1e-5f ? d / length : Vector3f();
        n = Cross(d, lightVector);
        if (Magnitude(n) < 0.001f)
            return false;
    }
    else
    {
        // Here lightVector is a position; a light in line with the edge spans no plane and is
        // rejected.
        n = Cross(d, lightVector - ends[0]);
        if (Magnitude(n) < 1e-5f)
            return false;
    }
    n = Normalize(n);
    float distance = -Dot(n, ends[0]);
    // The cross product's sign depends on the edge's direction, so the plane is turned to face the
    // way its two neighbours do.
    if (Dot(n, frustumPlanes[a].normal + frustumPlanes[b].normal) < 0.0f)
    {
        n = -n;
        distance = -distance;
    }
    out = Plane(n, distance);
    return true;
}

void BuildShadowCullPlanes(bool orthographic, const Plane frustumPlanes[kFrustumPlaneCount], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                           int32_t lightType, const Vector3f& lightVector, float nearScale, float farScale, ShadowCullPlaneSet& out,
                           const uint8_t skipPlanes[kFrustumPlaneCount])
{
    out.count = 0;
    bool retained[kFrustumPlaneCount];
    bool candidate[kFrustumPlaneCount];
    for (int32_t i = 0; i < kFrustumPlaneCount; ++i)
    {
        Plane plane = frustumPlanes[i];
        if (lightType == kShadowCullDirectionalLight)
        {
            // For a light along (0, -1, 0), a floor with normal (0, 1, 0) gives -1 and stays; a
            // ceiling with (0, -1, 0) gives 1 and goes, leaving casters above the frustum in.
            retained[i] = Dot(plane.normal, lightVector) < 0.0f;
            candidate[i] = true;
        }
        else
        {
            const float s = plane.GetDistanceToPoint(lightVector);
            retained[i] = s > -kLightOnPlaneTolerance;
            candidate[i] = !(s > -kLightOnPlaneTolerance && s < kLightOnPlaneTolerance);
            // Moves the plane out to the light: at s = -0.004 the distance grows by 0.004 and the
            // light lies exactly on it.
            if (s > -kLightOnPlaneTolerance && s < 0.0f)
                plane.distance -= s;
        }
        // A skipped plane is not output but still counts as retained, so edges owned by other
        // planes are built as usual.
        if (retained[i] && skipPlanes[i] == 0)
        {
            out.planes[out.count++] = plane;
            if (out.count == kMaxShadowCullPlanes)
                return;
        }
    }
    // For a box-shaped orthographic frustum lit straight down, only the floor is retained; its
    // four edges add upright planes, five in all.
    for (const FrustumEdge& edge : kFrustumEdges)
    {
        if (skipPlanes[edge.owner] != 0 || retained[edge.a] == retained[edge.b] || !candidate[edge.a] || !candidate[edge.b])
            continue;
        Plane plane;
        if (!BuildEdgePlane(orthographic, frustumPlanes, clipToWorld, cameraPosition, edge.a, edge.b, nearScale, farScale, edge.along, lightType,
                            lightVector, plane))
            continue;
        out.planes[out.count++] = plane;
        if (out.count == kMaxShadowCullPlanes)
            return;
    }
}
