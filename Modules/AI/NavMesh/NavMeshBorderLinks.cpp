// Links across tile borders: a portal edge of one tile meets the portal edges of its neighbour
// on the opposite side where their detail outlines overlap within the climb tolerance.
#include "Modules/AI/NavMesh/NavMesh.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"

namespace Tovan
{
namespace
{
constexpr int kMaxEdgeDetailVerts = 62;
constexpr int kMaxEdgePoints = 16;
constexpr int kMaxBorderConnections = 4;
constexpr float kBorderTolerance = 0.01f;

struct EdgePoint
{
    Vector3f p;
    float t;
};

struct SlabPoint
{
    float u;
    float y;
};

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
        if (SqrDistance2D(a, b) < 1e-4f)
            return 0;
        const int taken = std::min<int>(detail.vertCount, kMaxEdgeDetailVerts);
        for (int k = 0; k < taken; ++k)
        {
            const float* v = tile->detailVerts + 3 * (uint64_t(detail.vertBase) + k);
            const Vector3f p(v[0], v[1], v[2]);
            float t;
            if (DistancePtSegSqr2D(p, a, b, t) <= 1e-4f && t >= 1e-4f && t <= 0.9999f)
                points[count++] = {p, t};
        }
    }
    points[count++] = {b, 1.0f};
    std::stable_sort(points, points + count, [](const EdgePoint& l, const EdgePoint& r) { return l.t < r.t; });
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
    const bool alongZ = side == 0 || side == 4;
    for (int k = 0; k < count; ++k)
        out[k] = {alongZ ? points[k].p.z : points[k].p.x, points[k].p.y};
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
    const float lo = std::max(amin.u, bmin.u) + kBorderTolerance;
    const float hi = std::min(amax.u, bmax.u) - kBorderTolerance;
    if (lo > hi)
        return false;
    const float dlo = SlabHeightAt(bmin, bmax, lo) - SlabHeightAt(amin, amax, lo);
    const float dhi = SlabHeightAt(bmin, bmax, hi) - SlabHeightAt(amin, amax, hi);
    return dlo * dhi < 0.0f || dlo * dlo <= climb * climb || dhi * dhi <= climb * climb;
}

uint8_t SpanByte(float t)
{
    // NaN (a degenerate edge) counts as the edge's start.
    if (!(t > 0.0f))
        return 0;
    return uint8_t(std::min(t, 1.0f) * 255.0f);
}

struct BorderMatch
{
    NavMeshPolyRef ref;
    float spanMin;
    float spanMax;
};
}

void NavMesh::ConnectExtLinks(NavMeshTile* tile, const NavMeshTile* target, int side, float climb)
{
    const NavMeshTileRef targetBase = GetTileRef(target);
    for (int32_t i = 0; i < tile->header->polyCount; ++i)
    {
        const NavMeshPoly* poly = &tile->polys[i];
        for (int j = 0; j < poly->vertCount; ++j)
        {
            const uint16_t code = poly->neis[j];
            if ((code & kNavMeshExtLink) == 0 || (side != -1 && (code & 0xFF) != side))
                continue;
            const int edgeSide = code & 0xFF;
            const int opposite = (edgeSide + 4) & 7;
            const bool alongZ = edgeSide == 0 || edgeSide == 4;
            SlabPoint ours[kMaxEdgePoints];
            const int ourCount = GatherEdgePoints(tile, poly, j, ours, edgeSide);
            if (ourCount < 2)
                continue;
            const Vector3f edgeStart = TileVertex(tile, poly->verts[j]);
            const Vector3f edgeEnd = TileVertex(tile, poly->verts[(j + 1) % poly->vertCount]);
            const float border = alongZ ? edgeStart.x : edgeStart.z;

            BorderMatch matches[kMaxBorderConnections];
            int matchCount = 0;
            for (int32_t k = 0; k < target->header->polyCount && matchCount < kMaxBorderConnections; ++k)
            {
                const NavMeshPoly* other = &target->polys[k];
                bool matched = false;
                for (int e = 0; e < other->vertCount && !matched; ++e)
                {
                    if (other->neis[e] != (kNavMeshExtLink | opposite))
                        continue;
                    const Vector3f first = TileVertex(target, other->verts[e]);
                    if (std::fabs((alongZ ? first.x : first.z) - border) > kBorderTolerance)
                        continue;
                    SlabPoint theirs[kMaxEdgePoints];
                    const int theirCount = GatherEdgePoints(target, other, e, theirs, opposite);
                    for (int a = 0; a + 1 < ourCount && !matched; ++a)
                        for (int b = 0; b + 1 < theirCount && !matched; ++b)
                            matched = SlabsOverlap(ours[a], ours[a + 1], theirs[b], theirs[b + 1], climb);
                    if (matched)
                        matches[matchCount++] = {targetBase | NavMeshPolyRef(k), std::max(ours[0].u, theirs[0].u),
                            std::min(ours[ourCount - 1].u, theirs[theirCount - 1].u)};
                }
            }
            const float c0 = alongZ ? edgeStart.z : edgeStart.x;
            const float c1 = alongZ ? edgeEnd.z : edgeEnd.x;
            for (int m = 0; m < matchCount; ++m)
            {
                const int32_t index = AllocLink();
                if (index == -1)
                    break;
                NavMeshPolyLink& link = m_Links[index];
                link.ref = matches[m].ref;
                link.edge = uint8_t(j);
                link.side = uint8_t(edgeSide);
                const float t1 = (matches[m].spanMin - c0) / (c1 - c0);
                const float t2 = (matches[m].spanMax - c0) / (c1 - c0);
                link.bmin = SpanByte(std::min(t1, t2));
                link.bmax = SpanByte(std::max(t1, t2));
                link.next = tile->polyLinks[i];
                tile->polyLinks[i] = index;
            }
        }
    }
}
} // namespace Tovan
