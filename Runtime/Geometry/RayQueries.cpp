/*
 * Intersection tests for rays, segments and lines against boxes, spheres, triangles and planes.
 * The tests are independent of each other except where a shorter overload drops outputs or a plane
 * query builds on IntersectRayPlane. Each solves for a parameter along the ray or segment and then
 * checks its range. Planes are taken as the points x where Dot(normal, x) + distance is 0.
 */
#include "Runtime/Geometry/RayQueries.h"
#include <cmath>
#include <limits>

namespace
{
const float kParallelEpsilon = 1e-6f;
const float kSegmentParameterSlack = 1e-5f;

// The sphere lies behind an origin outside it.
inline bool SphereBehind(float b, float c, float sqrRadius) { return b < 0.0f && c > sqrRadius; }
}

// Intersects the ray's intervals for the three axes. A ray from (-3, 0, 0) along +x against a box
// at the origin with extent 1 gives entry 2 and exit 4. Starting at the centre gives -1 and 1, so
// a negative entry means the origin is inside. Outputs are written only on a hit.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry, float& outExit)
{
    const Vector3f d = box.m_Center - ray.origin;
    float tmin = -std::numeric_limits<float>::infinity();
    float tmax = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis)
    {
        // A zero direction gives infinite bounds, and 0 * infinity a NaN when the origin lies on
        // a face plane: every comparison below is written so that a NaN bound changes nothing.
        const float inverse = 1.0f / ray.direction[axis];
        const float t1 = (d[axis] - box.m_Extent[axis]) * inverse;
        const float t2 = (d[axis] + box.m_Extent[axis]) * inverse;
        const float nearT = t1 > t2 ? t2 : t1;
        const float farT = t1 > t2 ? t1 : t2;
        if (nearT > tmin)
            tmin = nearT;
        if (farT < tmax)
            tmax = farT;
        // An interval that is empty or ends before the origin cannot recover, because later axes
        // only narrow it.
        if (tmin > tmax || tmax < 0.0f)
            return false;
    }
    outEntry = tmin;
    outExit = tmax;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEntry)
{
    float exit;
    return IntersectRayAABB(ray, box, outEntry, exit);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box)
{
    float entry, exit;
    return IntersectRayAABB(ray, box, entry, exit);
}

// The direction must have unit length: only then is b the distance along the ray to the point
// nearest the centre, and c - b * b the squared distance from the centre to the line. An origin
// inside the sphere is a hit whatever the direction.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere)
{
    const Vector3f m = sphere.center - ray.origin;
    const float b = Dot(ray.direction, m);
    const float c = SqrMagnitude(m);
    const float sqrRadius = sphere.radius * sphere.radius;
    if (SphereBehind(b, c, sqrRadius))
        return false;
    return c - b * b <= sqrRadius;
}

bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float& outT0, float& outT1)
{
    const Vector3f m = sphere.center - ray.origin;
    const float b = Dot(ray.direction, m);
    const float c = SqrMagnitude(m);
    const float sqrRadius = sphere.radius * sphere.radius;
    if (SphereBehind(b, c, sqrRadius) || c - b * b > sqrRadius)
        return false;
    // Half the chord length. From the origin along +z, a sphere at (3, 0, 5) with radius 5 has b =
    // 5 and c = 34, so h = sqrt(25 - 9) = 4 and the distances are 1 and 9. From inside the sphere
    // outT0 is negative.
    const float h = std::sqrt(sqrRadius - (c - b * b));
    outT0 = b - h;
    outT1 = b + h;
    return true;
}

// Solves for the hit's barycentric weights u (of v1) and v (of v2) and leaves as soon as one is
// out of range. Points on an edge count as hits, and outT is written only on success.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, float& outT)
{
    const Vector3f e1 = v1 - v0;
    const Vector3f e2 = v2 - v0;
    const Vector3f p = Cross(ray.direction, e2);
    const float det = Dot(e1, p);
    // Only the size of det is tested, not its sign, so triangles are hit from both sides.
    if (std::fabs(det) < kParallelEpsilon)
        return false;
    const float inverse = 1.0f / det;
    const Vector3f s = ray.origin - v0;
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    const Vector3f q = Cross(s, e1);
    const float v = Dot(ray.direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Dot(e2, q) * inverse;
    if (t < 0.0f)
        return false;
    outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2)
{
    float t;
    return IntersectRayTriangle(ray, v0, v1, v2, t);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT)
{
    const float denom = Dot(plane.normal, ray.direction);
    if (std::fabs(denom) <= kParallelEpsilon)
        return false;
    // Written before the range check, so it can hold a negative value when the result is false. An
    // origin exactly on the plane gives 0, which is no hit.
    outT = (-Dot(plane.normal, ray.origin) - plane.distance) / denom;
    return outT > 0.0f;
}

bool IntersectRayPlaneFacing(const Ray& ray, const Plane& plane, float& outT)
{
    // A direction that runs with the normal would meet the plane from its back side.
    if (Dot(plane.normal, ray.direction) > 0.0f)
        return false;
    return IntersectRayPlane(ray, plane, outT);
}

float FindNearestFacingPlaneHit(const Ray& ray, const Plane* planes, int32_t count, int32_t& outIndex)
{
    outIndex = -1;
    float best = std::numeric_limits<float>::infinity();
    for (int32_t i = 0; i < count; ++i)
    {
        float t;
        // t is read only after a successful query, which is what sets it. The strict comparison
        // keeps the lowest index on ties.
        if (IntersectRayPlaneFacing(ray, planes[i], t) && t < best)
        {
            best = t;
            outIndex = i;
        }
    }
    return outIndex < 0 ? -1.0f : best;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint)
{
    const Vector3f d = p1 - p0;
    // The difference between the plane distances of the two ends. With distances -1 at p0 and 3 at
    // p1 it is 4, and t becomes 1 / 4. A zero-length segment gives 0 and is rejected with the
    // parallel ones.
    const float denom = Dot(plane.normal, d);
    if (std::fabs(denom) <= kParallelEpsilon)
        return false;
    const float t = (-Dot(plane.normal, p0) - plane.distance) / denom;
    if (t < 0.0f || t > 1.0f)
        return false;
    outPoint = p0 + d * t;
    return true;
}

bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d, Vector2f& outPoint)
{
    const float rx = b.x - a.x, ry = b.y - a.y;
    const float sx = d.x - c.x, sy = d.y - c.y;
    const float den = rx * sy - ry * sx;
    if (std::fabs(den) <= kParallelEpsilon)
        return false;
    // Only the position along a-b is limited; c-d counts as an endless line. For (0, 0)-(4, 0)
    // against (1, 1)-(1, 2), den is 4 and t is 0.25, giving (1, 0), although c-d itself stops
    // short of it.
    const float t = ((c.x - a.x) * sy - (c.y - a.y) * sx) / den;
    // The slack keeps hits at the end points from being lost to rounding. t is not clamped
    // afterwards, so the point may lie slightly beyond an end.
    if (t < -kSegmentParameterSlack || t > 1.0f + kSegmentParameterSlack)
        return false;
    outPoint = Vector2f(a.x + rx * t, a.y + ry * t);
    return true;
}
