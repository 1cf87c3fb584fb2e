#pragma once
// Box and point tests against sets of planes (camera frusta, shadow volumes, the script plane
// test). One rule everywhere: plane i rejects a box when s_i(centre) + r(n_i) < 0, strictly,
// with s the signed distance and r(n) = |n.x| e.x + |n.y| e.y + |n.z| e.z the box's radius along
// the normal; a box touching a plane from behind passes. Pure functions, callable from any thread.
// The four-wide forms over repacked planes are in PackedPlanes.h.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Geometry/Plane.h"

// The six planes in array order, unrolled.
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Planes 0 .. count - 1 in order; count <= 0 gives true.
bool IntersectAABBPlaneList(const AABB& box, const Plane* planes, int32_t count);
// Bit i of the mask selects plane i; planes whose bit is clear are never read, so the array may
// hold anything there. Mask 0 gives true.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
// The script plane test: every one of the count planes is tested (count <= 0 gives true).
bool TestPlanesAABB(const Plane* planes, int32_t count, const AABB& box);

// The smallest amount by which p lies behind any plane it is behind; 0 when it is behind none.
float DistanceBehindPlanes(const Vector3f& p, const Plane* planes, int32_t count);
