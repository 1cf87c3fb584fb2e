#pragma once
// Small geometric routines shared by the tile store and the queries. Polygons are flat in x-z;
// heights come from the detail triangles. All in one tile's local frame.
#include "Modules/AI/Geometry/SegmentTriangleHelpers.h"
#include "Modules/AI/NavMesh/NavMesh.h"

namespace Tovan
{
inline float SqrDistance2D(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x, dz = b.z - a.z;
    return dx * dx + dz * dz;
}

inline Vector3f LerpVector(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }

inline Vector3f TileVertex(const NavMeshTile* tile, uint32_t index)
{
    const float* v = tile->verts + 3 * index;
    return Vector3f(v[0], v[1], v[2]);
}

// Squared x-z distance from p to segment a-b; t the clamped parameter of the nearest point
// (0 for a segment of zero length).
inline float DistancePtSegSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t) { return DistancePtSegSqr2D(&t, p, a, b); }

// The crossing-number test of p against the polygon, with the squared x-z distance to each edge
// and the parameter of its nearest point.
bool DistancePtPolyEdgesSqr(const Vector3f& p, const Vector3f* verts, int count, float* edgeDist, float* edgeT);

// The point of triangle a, b, c nearest to p, by Voronoi regions.
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// The height of triangle a, b, c at p's x-z when p lies over it (with a small tolerance).
inline bool ClosestHeightPointTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& height)
{
    return ClosestHeightInTriangle(&height, p, a, b, c);
}

// Clips segment p0-p1 against a convex polygon in x-z; tmin and tmax are the parameters of the
// part inside, segMin and segMax (when given) the edges entered and left by (-1 for none). False
// when the segment misses the polygon; the outputs then hold what was found so far.
bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count, float& tmin, float& tmax,
    int* segMin = nullptr, int* segMax = nullptr);

// The polygon's vertices (tile-local); returns their count.
int GetTilePolyVerts(const NavMeshTile* tile, const NavMeshPoly* poly, Vector3f* out);

// Vertex k of a detail triangle of polygon poly.
Vector3f DetailTriVertex(const NavMeshTile* tile, const NavMeshPoly* poly, const NavMeshPolyDetail* detail, uint16_t k);

// The detail surface height of a ground polygon at p (tile frame): the containing detail
// triangle's height, else the nearest detail edge's; the largest float without triangles.
float GroundPolyHeight(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& p);

// The closest point on a ground polygon in x-z keeping interpolated edge heights: p itself
// (its own height) when inside. Sets inside.
Vector3f ClosestPointOnGroundPolyBoundary(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& p, bool& inside);
} // namespace Tovan
