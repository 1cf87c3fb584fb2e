#pragma once
// The planes that carving cuts with, and the per-obstacle records the polygon-set carve reads.
// A point p is inside a plane when dot(normal, p) + distance <= 0; a plane list is the
// intersection of the insides. The zero plane excludes nothing.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
struct CarvePlane
{
    Vector3f normal;
    float distance;
};

// The signed distance summed in the one order every clip uses: ((x nx + y ny) + z nz) + d.
inline float CarvePlaneDistance(const CarvePlane& plane, const Vector3f& p)
{
    return ((p.x * plane.normal.x + p.y * plane.normal.y) + p.z * plane.normal.z) + plane.distance;
}

// One carve region of a tile: a vertical prism as planes, and the source ids (tile polygon
// indices) of the polygons it may cut.
struct CarveObstacle
{
    dynamic_array<CarvePlane> planes = dynamic_array<CarvePlane>(kMemTempAlloc);
    dynamic_array<int32_t> polygonIds = dynamic_array<int32_t>(kMemTempAlloc);
};

// A hull that cuts every polygon of a set.
struct CarveHull
{
    dynamic_array<CarvePlane> planes = dynamic_array<CarvePlane>(kMemTempAlloc);
};

// The most planes a region hull may have: a 6-corner polygon cut by them stays within 32 corners,
// and every plane's edge tag (0x80 + index) fits in a byte.
constexpr int kCarveMaxRegionPlanes = 26;
} // namespace Tovan
