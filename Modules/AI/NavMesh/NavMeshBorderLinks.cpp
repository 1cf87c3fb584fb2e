// Links across tile borders: a portal edge of one tile meets the portal edges of its neighbour
// on the opposite side where their detail outlines overlap within the climb tolerance.
#include "Modules/AI/NavMesh/NavMesh.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"
#include "Modules/AI/NavMesh/Internal/NavMeshPortalEdges.h"

namespace Tovan
{
namespace
{
// Caps how many of the polygon's detail vertices are examined, not how many lie on the edge; later
// ones are ignored. The two edge ends come on top, so the scratch array holds 64 points.
constexpr int kMaxEdgeDetailVerts = 62;
constexpr int kMaxEdgePoints = kNavMeshMaxEdgePoints;
// One edge links to at most four polygons of the neighbour; facing edges after the fourth match
// are not looked at.
constexpr int kMaxBorderConnections = 4;
// Used both as the largest gap between two border planes and as the amount cut from each end of an
// overlap, so two slabs must share at least 0.02 along the border.
constexpr float kBorderTolerance = 0.01f;

struct EdgePoint
{
    Vector3f p;
    // Fraction along the edge, 0 at its first vertex and 1 at its second; it is the sort key.
    float t;
};

using SlabPoint = NavMeshSlabPoint;

float SqrDistancePointSegment3D(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f ab = b - a;
    const float d = Dot(ab, ab);
    float t = d > 0.0f ? Dot(p - a, ab) / d : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vector3f q = a + ab * t - p;
    return Dot(q, q);
}

// The edge's vertices and the polygon's extra detail vertices that lie on it, sorted along the
// edge and thinned to at most kMaxEdgePoints. 0 when the edge yields no points.
int GatherEdgePoints(const NavMeshTile* tile, const NavMeshPoly* poly, int edge, SlabPoint* out, int side)
{
    const Vector3f a = TileVertex(tile, poly->verts[edge]);
    const Vector3f b = TileVertex(tile, poly->verts[(edge + 1) % poly->vertCount]);
    EdgePoint points[kMaxEdgeDetailVerts + 2];
    int count = 0;
    points[count++] = {a, 0.0f};
    const NavMeshPolyDetail& detail = tile->detailMeshes[poly - tile->polys];
    if (detail.vertCount > 0)
    {
        // An edge shorter than 0.01 in plan has no usable direction to project detail vertices
        // onto. The check runs only for polygons that have extra detail vertices.
        if (SqrDistance2D(a, b) < 1e-4f)
            return 0;
        const int taken = std::min<int>(detail.vertCount, kMaxEdgeDetailVerts);
        for (int k = 0; k < taken; ++k)
        {
            // Widened to 64 bits before the multiplication, so a large vertBase cannot wrap the
            // offset.
            const float* v = tile->detailVerts + 3 * (uint64_t(detail.vertBase) + k);
            const Vector3f p(v[0], v[1], v[2]);
            float t;
            // Vertices at the very ends are left out because the edge's own vertices already stand
            // there; this also keeps those two first and last after the sort.
            if (DistancePtSegSqr2D(p, a, b, t) <= 1e-4f && t >= 1e-4f && t <= 0.9999f)
                points[count++] = {p, t};
        }
    }
    points[count++] = {b, 1.0f};
    // A stable insertion sort: the list is short, mostly in order already, and this runs for every
    // border edge a tile add touches, where a library stable sort took a heap buffer each time.
    for (int k = 1; k < count; ++k)
    {
        const EdgePoint moving = points[k];
        int at = k;
        for (; at > 0 && moving.t < points[at - 1].t; --at)
            points[at] = points[at - 1];
        points[at] = moving;
    }
    // Each pass drops the interior point nearest to the segment between its two neighbours, the
    // one whose loss changes the outline least. The first and last points are never candidates, so
    // the edge keeps its full extent.
    while (count > kMaxEdgePoints)
    {
        int best = 1;
        float bestDist = SqrDistancePointSegment3D(points[1].p, points[0].p, points[2].p);
        for (int k = 2; k < count - 1; ++k)
        {
            const float d = SqrDistancePointSegment3D(points[k].p, points[k - 1].p, points[k + 1].p);
            if (d < bestDist)
            {
                bestDist = d;
                best = k;
            }
        }
        for (int k = best; k < count - 1; ++k)
            points[k] = points[k + 1];
        --count;
    }
    // Borders on sides 0 and 4 run along z, those on 2 and 6 along x; u is the coordinate along
    // the border.
    const bool alongZ = side == 0 || side == 4;
    for (int k = 0; k < count; ++k)
        out[k] = {alongZ ? points[k].p.z : points[k].p.x, points[k].p.y};
    // Facing edges may run in opposite directions. Ascending u gives both the same order, which
    // the slab tests and the use of the first and last points as range ends rely on.
    if (out[count - 1].u <= out[0].u)
        std::reverse(out, out + count);
    return count;
}

float SlabHeightAt(const SlabPoint& a, const SlabPoint& b, float u)
{
    const float du = b.u - a.u;
    return du != 0.0f ? a.y + (b.y - a.y) * (u - a.u) / du : a.y;
}

bool SlabsOverlap(const SlabPoint& amin, const SlabPoint& amax, const SlabPoint& bmin, const SlabPoint& bmax, float climb)
{
    // Slabs that merely touch are rejected: 0 to 1 against 1 to 2 gives lo 1.01 and hi 0.99.
    const float lo = std::max(amin.u, bmin.u) + kBorderTolerance;
    const float hi = std::min(amax.u, bmax.u) - kBorderTolerance;
    if (lo > hi)
        return false;
    const float dlo = SlabHeightAt(bmin, bmax, lo) - SlabHeightAt(amin, amax, lo);
    const float dhi = SlabHeightAt(bmin, bmax, hi) - SlabHeightAt(amin, amax, hi);
    // The height difference is linear over the overlap, so it comes within climb somewhere if it
    // does at either end or changes sign between them. With climb 0.4, differences of 1 and -1
    // pass, while 1 and 0.5 fail.
    return dlo * dhi < 0.0f || dlo * dlo <= climb * climb || dhi * dhi <= climb * climb;
}

uint8_t SpanByte(float t)
{
    // NaN (a degenerate edge) counts as the edge's start.
    if (!(t > 0.0f))
        return 0;
    // Truncates, so 0.5 becomes 127 and only a full 1 gives 255.
    return uint8_t(std::min(t, 1.0f) * 255.0f);
}

struct BorderMatch
{
    NavMeshPolyRef ref;
    float spanMin;
    float spanMax;
};

// The smallest and largest u of a slab list. Every pair of consecutive points lies inside that
// range, so two lists whose ranges cannot hold the slab test's tolerance never overlap.
void SlabRange(const SlabPoint* points, int count, float& minU, float& maxU, bool& finite)
{
    minU = points[0].u;
    maxU = points[0].u;
    finite = std::isfinite(points[0].u);
    for (int k = 1; k < count; ++k)
    {
        // std::min and std::max skip a NaN in a later point, so the range alone would not show it;
        // the flag tells callers not to rely on the range.
        finite = finite && std::isfinite(points[k].u);
        minU = std::min(minU, points[k].u);
        maxU = std::max(maxU, points[k].u);
    }
}

bool RangesCannotOverlap(float minA, float maxA, float minB, float maxB)
{
    // Uses the same margin as SlabsOverlap on the widest possible ranges, so a rejection here
    // never loses a pair that the full test would accept.
    return std::max(minA, minB) + kBorderTolerance > std::min(maxA, maxB) - kBorderTolerance;
}

// The edge's slab points, gathered the first time either tile's links need them.
void EnsureGathered(const NavMeshTile* tile, NavMeshPortalEdge& edge, int side)
{
    // -1 means not gathered yet; 0 is a finished result, so an edge without points is not tried
    // again.
    if (edge.pointCount >= 0)
        return;
    edge.pointCount = GatherEdgePoints(tile, &tile->polys[edge.poly], edge.edge, edge.points, side);
    if (edge.pointCount > 0)
        SlabRange(edge.points, edge.pointCount, edge.minU, edge.maxU, edge.finiteRange);
}
}

// Appends to lists[side / 2], where bit side / 2 of sideMask selects the side; side 4 is bit 2 and
// list 2. Existing entries stay. Edges of one polygon end up next to each other, which
// ConnectExtLinks needs to skip a polygon it has already matched.
void CollectPortalEdges(const NavMeshTile* tile, int sideMask, NavMeshPortalEdgeList* lists)
{
    for (int32_t k = 0; k < tile->header->polyCount; ++k)
    {
        const NavMeshPoly* poly = &tile->polys[k];
        for (int e = 0; e < poly->vertCount; ++e)
        {
            const uint16_t code = poly->neis[e];
            const int side = code & 0xFF;
            if ((code & kNavMeshExtLink) == 0 || (side & 1) != 0 || side > 6 || (sideMask & (1 << (side >> 1))) == 0)
                continue;
            const Vector3f first = TileVertex(tile, poly->verts[e]);
            NavMeshPortalEdge edge;
            edge.poly = k;
            edge.edge = e;
            edge.pointCount = -1;
            // False when the code carries bits beyond the flag and the side. Such an edge can
            // still start links but is never accepted as a facing one.
            edge.exactCode = code == (kNavMeshExtLink | side);
            edge.border = side == 0 || side == 4 ? first.x : first.z;
            edge.minU = edge.maxU = 0.0f;
            edge.finiteRange = false;
            lists[side >> 1].push_back(edge);
        }
    }
}

// Does the gathering up front for every listed edge, so a later ConnectExtLinks finds the points
// ready. List k must hold side 2k, since the side picks the axis for u.
void GatherPortalEdgePoints(const NavMeshTile* tile, NavMeshPortalEdgeList* lists)
{
    for (int k = 0; k < 4; ++k)
        for (NavMeshPortalEdge& edge : lists[k])
            EnsureGathered(tile, edge, 2 * k);
}

// Links go one way, from tile to target; the way back takes a second call with the two swapped.
// edges must be tile's list for side, and facing the target's list for the opposite side.
void NavMesh::ConnectExtLinks(NavMeshTile* tile, NavMeshPortalEdge* edges, size_t edgeCount, const NavMeshTile* target, NavMeshPortalEdge* facing,
    size_t facingCount, int side, float climb)
{
    const NavMeshTileRef targetBase = GetTileRef(target);
    const int opposite = (side + 4) & 7;
    const bool alongZ = side == 0 || side == 4;
    for (size_t n = 0; n < edgeCount; ++n)
    {
        NavMeshPortalEdge& own = edges[n];
        const int32_t i = own.poly;
        const int j = own.edge;
        const NavMeshPoly* poly = &tile->polys[i];
        EnsureGathered(tile, own, side);
        const int ourCount = own.pointCount;
        if (ourCount < 2)
            continue;
        const SlabPoint* ours = own.points;
        const Vector3f edgeStart = TileVertex(tile, poly->verts[j]);
        const Vector3f edgeEnd = TileVertex(tile, poly->verts[(j + 1) % poly->vertCount]);
        const float border = own.border;

        BorderMatch matches[kMaxBorderConnections];
        int matchCount = 0;
        int32_t matchedPoly = -1;
        for (size_t c = 0; c < facingCount && matchCount < kMaxBorderConnections; ++c)
        {
            NavMeshPortalEdge& theirs = facing[c];
            // The first overlapping edge of a polygon records it; its later edges are not tested.
            if (!theirs.exactCode || theirs.poly == matchedPoly || std::fabs(theirs.border - border) > kBorderTolerance)
                continue;
            EnsureGathered(target, theirs, opposite);
            const int theirCount = theirs.pointCount;
            // The quick range test counts only when both ranges are finite; otherwise the slab
            // pairs decide.
            if (theirCount < 2 || (own.finiteRange && theirs.finiteRange && RangesCannotOverlap(own.minU, own.maxU, theirs.minU, theirs.maxU)))
                continue;
            bool matched = false;
            for (int a = 0; a + 1 < ourCount && !matched; ++a)
                for (int b = 0; b + 1 < theirCount && !matched; ++b)
                    matched = SlabsOverlap(ours[a], ours[a + 1], theirs.points[b], theirs.points[b + 1], climb);
            if (matched)
            {
                matchedPoly = theirs.poly;
                // The span is the intersection of the two whole edges, not of the slab pair that
                // matched first.
                matches[matchCount++] = {targetBase | NavMeshPolyRef(theirs.poly), std::max(ours[0].u, theirs.points[0].u),
                    std::min(ours[ourCount - 1].u, theirs.points[theirCount - 1].u)};
            }
        }
        const float c0 = alongZ ? edgeStart.z : edgeStart.x;
        const float c1 = alongZ ? edgeEnd.z : edgeEnd.x;
        for (int m = 0; m < matchCount; ++m)
        {
            const int32_t index = AllocLink();
            // Without a free link the rest of this edge's matches are dropped; links already made
            // stay, and the caller is not told.
            if (index == -1)
                break;
            NavMeshPolyLink& link = m_Links[index];
            link.ref = matches[m].ref;
            link.edge = uint8_t(j);
            link.side = uint8_t(side);
            // Turns the span into fractions in the edge's own direction, which may run against u.
            // For an edge from 10 to 0 and a span of 2.5 to 5, t1 is 0.75 and t2 is 0.5, stored as
            // bmin 127 and bmax 191.
            const float t1 = (matches[m].spanMin - c0) / (c1 - c0);
            const float t2 = (matches[m].spanMax - c0) / (c1 - c0);
            link.bmin = SpanByte(std::min(t1, t2));
            link.bmax = SpanByte(std::max(t1, t2));
            // Pushed at the head of the polygon's list, so the links made last are met first.
            link.next = tile->polyLinks[i];
            tile->polyLinks[i] = index;
        }
    }
}
} // namespace Tovan
