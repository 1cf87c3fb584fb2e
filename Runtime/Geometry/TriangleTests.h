#pragma once
// Overlap tests with triangles. Pure functions; results go to caller storage.
#include <cstdint>
#include "Runtime/Geometry/Sphere.h"

// Touching counts.
bool IntersectSphereTriangle(const Sphere& sphere, const Vector3f& v0, const Vector3f& v1, const Vector3f& v2);

// The triangle-triangle test of Moller (1997) with the intersection line. On a crossing of two
// non-coplanar triangles writes the segment where they overlap and sets outCoplanar to 0; for
// coplanar triangles sets outCoplanar to 1 and writes no segment.
bool IntersectTriangleTriangle(const Vector3f u[3], const Vector3f w[3], int32_t& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd);
bool IntersectTriangleTriangle(const Vector3f u[3], const Vector3f w[3], bool& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd);
