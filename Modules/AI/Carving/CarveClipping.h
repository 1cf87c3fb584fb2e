#pragma once
// Cutting one convex polygon of a carve set by a convex hull: the part inside the hull with each
// edge tagged by where it came from, the rest covered by triangles, and the merge of those
// triangles into convex pieces of at most 6 corners. Positions are in the set's frame.
#include <cstdint>
#include "Modules/AI/Carving/CarvePlane.h"

namespace Tovan
{
struct CarvePolygonSet;

// Edge tags, one per vertex of a clipped polygon, for the edge arriving at that vertex: below
// 0x80 the input edge arriving at that input corner; 0x80 + j a cut along hull plane j.
constexpr uint8_t kCarveCutTag = 0x80;
// Hulls with more planes cannot be tagged.
constexpr int kCarveMaxHullPlanes = 128;

using CarvePieceList = dynamic_array<dynamic_array<Vector3f>>;

// Replaces polygon by its part inside the hull (distances within the set's tolerance count as
// on a plane), or empties it when it lies wholly outside one plane. The result may have 1 or 2
// vertices when the polygon only touches a plane. Hulls of more than kCarveMaxHullPlanes planes
// are refused (the polygon is left unchanged with its input tags).
void ClipPolygonByPlanes(const CarvePolygonSet& set, dynamic_array<Vector3f>& polygon, const dynamic_array<CarvePlane>& hull,
    dynamic_array<Vector3f>& scratch, dynamic_array<uint8_t>& tags);

// Empties pieces and fills it with triangles covering input minus clipped (the clip's result and
// tags), each of the input's winding and of non-zero area.
void TriangulateRemainder(const CarvePolygonSet& set, CarvePieceList& pieces, const dynamic_array<Vector3f>& input,
    const dynamic_array<Vector3f>& clipped, dynamic_array<Vector3f>& triangle, const dynamic_array<uint8_t>& tags,
    const dynamic_array<CarvePlane>& hull);

// Merges A and B across their first shared edge (exactly equal corners running opposite ways)
// into out, which starts at the far end of the shared edge in A. False when they share no edge,
// the result would exceed 6 corners, or a corner of it would not turn by more than 0.01.
bool MergeConvexPolygons(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b);
// The same, for callers holding an object; the object is not read.
template<class Owner>
bool MergeConvexPolygons(const Owner&, dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b)
{
    return MergeConvexPolygons(out, a, b);
}

// Greedily merges later pieces into earlier ones, in place.
void MergeConvexPieces(const CarvePolygonSet& set, CarvePieceList& pieces);
} // namespace Tovan
