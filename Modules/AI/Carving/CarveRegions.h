#pragma once
// From one obstacle to the cut-outs of a tile: the obstacle's carve volume (a convex set of
// planes around its points, widened by the agent radius and stretched down by the agent height),
// then the connected regions of tile polygons the volume reaches, each with the vertical planes
// of the x-z hull of the surface inside the volume. Coordinates are in the surface frame relative
// to the tile centre.
#include <cstdint>
#include "Modules/AI/Carving/CarvePlane.h"
#include "Modules/AI/Carving/CarveTileView.h"
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Runtime/Math/Vector2f.h"

namespace Tovan
{
class DetailSurfaceCache;

// Side planes of the offset x-z hull, then the bottom and top planes along the shape's principal
// axis, then horizontal caps when that axis leans by 10 degrees or more. False (no usable volume)
// when the offset ring has fewer than 3 points.
bool BuildObstacleCarveVolume(dynamic_array<CarvePlane>& planes, const ObstacleShape& shape, const Vector3f* points, int pointCount,
    float agentHeight, float agentRadius);

// Appends nothing and returns false when no candidate polygon meets the obstacle box; otherwise
// one region per connected group of candidates (linked inside the tile), in order of their first
// polygon, and true. A region whose surface the volume misses keeps no polygons.
bool CollectCarveRegions(dynamic_array<CarveObstacle>& regions, const dynamic_array<CarvePlane>& volume, const Vector3f& boxMin,
    const Vector3f& boxMax, const DetailSurfaceCache& cache, const CarveTileView& tile, float tolerance, const Vector3f& tileCentre);

// Clips a convex polygon by every plane in order (no tolerance: a vertex exactly on a plane stays
// and makes no crossing point); empties it when it lies outside one.
void ClipConvexPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<CarvePlane>& planes, dynamic_array<Vector3f>& scratch);

// One forward pass removing ring points closer than tolerance to the segment of their neighbours.
void SimplifyPolygon2D(dynamic_array<Vector2f>& ring, float tolerance);

// The outward vertical plane of the x-z edge a -> b of a clockwise ring; the zero plane when the
// edge is no longer than 1e-5.
CarvePlane CarveEdgePlane(float ax, float az, float bx, float bz);
} // namespace Tovan
