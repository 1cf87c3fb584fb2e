/*
 * Measures points against segments and triangles and clips a segment against a convex polygon,
 * writing results through pointers and keeping nothing between calls. Both distance functions
 * project the point on the segment's line and clamp the parameter through ClampUnit, so an end
 * point answers for anything beyond it. Apart from DistancePtSegSqr, the tests here read only x
 * and z.
 */
#include "Modules/AI/Geometry/SegmentTriangleHelpers.h"
#include <cmath>

namespace Tovan
{
namespace
{
float ClampUnit(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
} // namespace

float DistancePtSegSqr2D(float* t, const Vector3f& pt, const Vector3f& p, const Vector3f& q)
{
    const float dx = q.x - p.x, dz = q.z - p.z;
    const float wx = pt.x - p.x, wz = pt.z - p.z;
    const float lengthSqr = dx * dx + dz * dz;
    // Only an exact zero takes the point branch; a NaN length goes on through the general one.
    if (lengthSqr == 0.0f)
    {
        *t = 0.0f;
        return wx * wx + wz * wz;
    }
    *t = ClampUnit((dx * wx + dz * wz) / lengthSqr);
    // The offset from pt to the closest point; p cancels out. For p (0, 0), q (4, 0) and pt (1, 2)
    // in x-z, t is 4 / 16 = 0.25, the offset is (0, -2) and the result 4.
    const float ex = dx * *t - wx, ez = dz * *t - wz;
    return ex * ex + ez * ez;
}

float DistancePtSegSqr(float* t, const Vector3f& pt, const Vector3f& p, const Vector3f& q)
{
    const Vector3f d = q - p, w = pt - p;
    const float lengthSqr = Dot(d, d);
    if (lengthSqr == 0.0f)
    {
        *t = 0.0f;
        return Dot(w, w);
    }
    *t = ClampUnit(Dot(d, w) / lengthSqr);
    const Vector3f e = d * *t - w;
    return Dot(e, e);
}

bool ClosestHeightInTriangle(float* height, const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const float acx = c.x - a.x, acz = c.z - a.z;
    const float abx = b.x - a.x, abz = b.z - a.z;
    const float apx = p.x - a.x, apz = p.z - a.z;
    const float acac = acx * acx + acz * acz, acab = acx * abx + acz * abz, acap = acx * apx + acz * apz;
    const float abab = abx * abx + abz * abz, abap = abx * apx + abz * apz;
    // u becomes the weight of c and v that of b, which leaves 1 - u - v for a; the height below
    // blends the three y values that way.
    const float denominator = acac * abab - acab * acab;
    // A degenerate triangle gives non-finite u and v, which fail the comparisons below.
    const float u = (acap * abab - acab * abap) / denominator;
    const float v = (abap * acac - acap * acab) / denominator;
    const float kTolerance = 0.0001f;
    if (u >= -kTolerance && v >= -kTolerance && u + v <= 1.0f + kTolerance)
    {
        *height = a.y + (c.y - a.y) * u + (b.y - a.y) * v;
        return true;
    }
    return false;
}

bool IntersectSegmentPoly2D(float* tmin, float* tmax, int32_t* segMin, int32_t* segMax, const Vector3f& p0, const Vector3f& p1,
    const Vector3f* verts, int32_t n)
{
    const float kParallel = 1e-8f;
    *tmin = 0.0f;
    *tmax = 1.0f;
    *segMin = *segMax = -1;
    const float dirx = p1.x - p0.x, dirz = p1.z - p0.z;
    for (int32_t i = 0, j = n - 1; i < n; j = i++)
    {
        const float ex = verts[i].x - verts[j].x, ez = verts[i].z - verts[j].z;
        const float wx = p0.x - verts[j].x, wz = p0.z - verts[j].z;
        // At parameter t the signed side of this edge is num - t * den, positive inside for the
        // winding this loop expects. A negative den therefore means the segment is entering across
        // edge j, a positive one that it is leaving.
        const float num = ez * wx - ex * wz;
        const float den = dirz * ex - dirx * ez;
        if (std::fabs(den) < kParallel)
        {
            if (num < 0.0f)
                return false;  // parallel to this edge and outside it
            continue;
        }
        const float t = num / den;
        if (den < 0.0f)
        {
            if (t > *tmin)
            {
                *tmin = t;
                *segMin = j;
                if (*tmin > *tmax)
                    return false;
            }
        }
        else if (t < *tmax)
        {
            *tmax = t;
            *segMax = j;
            if (*tmax < *tmin)
                return false;
        }
    }
    return true;
}
} // namespace Tovan
