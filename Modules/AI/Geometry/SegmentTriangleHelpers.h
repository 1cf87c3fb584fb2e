#pragma once
// Plane geometry shared by the navmesh queries, the tile carve and the crowd's local boundary.
// The "2D" functions work in x-z and ignore y. None allocates or keeps state.
#include <cstdint>
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
// Squared x-z distance from pt to segment p-q; *t the clamped parameter of the closest point
// (0 for a segment of zero length).
float DistancePtSegSqr2D(float* t, const Vector3f& pt, const Vector3f& p, const Vector3f& q);

// The same with all three components.
float DistancePtSegSqr(float* t, const Vector3f& pt, const Vector3f& p, const Vector3f& q);

// True when p lies over triangle a, b, c in x-z (barycentric tolerance 0.0001); *height is then
// the triangle's y there. A degenerate triangle contains nothing; on false *height is untouched.
bool ClosestHeightInTriangle(float* height, const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Clips segment p0-p1 against the convex polygon verts[0..n) in x-z (winding not checked).
// *tmin and *tmax bound the part inside, *segMin and *segMax are the edges (by start vertex)
// entered and left through, -1 for none. The outputs hold the values reached also on false.
bool IntersectSegmentPoly2D(float* tmin, float* tmax, int32_t* segMin, int32_t* segMax, const Vector3f& p0, const Vector3f& p1,
    const Vector3f* verts, int32_t n);
} // namespace Tovan
