#pragma once
// Box and point tests against sets of planes (camera frusta, shadow volumes, the script plane
// test). One rule everywhere: plane i rejects a box when s_i(centre) + r(n_i) < 0, strictly,
// with s the signed distance and r(n) = |n.x| e.x + |n.y| e.y + |n.z| e.z the box's radius along
// the normal; a box touching a plane from behind passes. Pure functions, callable from any thread.
// The four-wide forms over repacked planes are in PackedPlanes.h.
#include <cstdint>
#include "Runtime/Math/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/PlaneBoxLanes.h"

// The six planes in array order, unrolled.
inline bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    using namespace plane_box_lanes;
    const BoxLanes lanes = LoadBox(box);
    if (_mm_movemask_ps(Rejects(SumsOfFour(planes[0], planes[1], planes[2], planes[3], lanes))) != 0)
        return false;
    return _mm_movemask_ps(Rejects(SumsOfTwo(planes[4], planes[5], lanes))) == 0;
}

// Planes 0 .. count - 1 in order; count <= 0 gives true.
inline bool IntersectAABBPlaneList(const AABB& box, const Plane* planes, int32_t count)
{
    using namespace plane_box_lanes;
    const BoxLanes lanes = LoadBox(box);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        if (_mm_movemask_ps(Rejects(SumsOfFour(planes[i], planes[i + 1], planes[i + 2], planes[i + 3], lanes))) != 0)
            return false;
    // The last one to three planes, the last repeated to fill the lanes.
    const int32_t last = count - 1;
    if (i + 2 < count)
        return _mm_movemask_ps(Rejects(SumsOfFour(planes[i], planes[i + 1], planes[last], planes[last], lanes))) == 0;
    if (i < count)
        return _mm_movemask_ps(Rejects(SumsOfTwo(planes[i], planes[last], lanes))) == 0;
    return true;
}

// Bit i of the mask selects plane i; planes whose bit is clear are never read, so the array may
// hold anything there. Mask 0 gives true.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);
// The script plane test: every one of the count planes is tested (count <= 0 gives true).
bool TestPlanesAABB(const Plane* planes, int32_t count, const AABB& box);

// The smallest amount by which p lies behind any plane it is behind; 0 when it is behind none.
float DistanceBehindPlanes(const Vector3f& p, const Plane* planes, int32_t count);
