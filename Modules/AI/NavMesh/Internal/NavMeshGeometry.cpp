/*
 * Locates points and segments relative to polygons and triangles, and reads heights off a tile's
 * detail surface. Containment in a polygon is decided by counting edge crossings in x-z, in the
 * same loop that measures the distance to each edge. GroundPolyHeight resolves triangle corners
 * through DetailTriVertex, which joins the polygon's own vertices and the tile's extra ones into
 * one numbering. Tile data is only read, and nothing is allocated.
 */
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"
#include <cfloat>

namespace Tovan
{
bool DistancePtPolyEdgesSqr(const Vector3f& p, const Vector3f* verts, int count, float* edgeDist, float* edgeT)
{
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f& vi = verts[i];
        const Vector3f& vj = verts[j];
        // The two z comparisons must differ, so an edge of constant z is skipped before the
        // division by vj.z - vi.z. Because both use a strict greater-than, a vertex exactly at p.z
        // counts as lying below, the same way for both edges that share it.
        if (((vi.z > p.z) != (vj.z > p.z)) && (p.x < (vj.x - vi.x) * (p.z - vi.z) / (vj.z - vi.z) + vi.x))
            inside = !inside;
        // Edge j runs from vertex j to vertex j + 1.
        edgeDist[j] = DistancePtSegSqr2D(p, vj, vi, edgeT[j]);
    }
    return inside;
}

Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f ab = b - a, ac = c - a, ap = p - a;
    const float d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    // vc, and vb and va below, are unnormalised barycentric weights of c, b and a; one that is not
    // positive puts p on or beyond the opposite edge. The divisor d1 - d3 equals the squared
    // length of ab, so the quotient is the parameter along that edge.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

bool IntersectSegmentPoly2D(const Vector3f& p0, const Vector3f& p1, const Vector3f* verts, int count, float& tmin, float& tmax,
    int* segMin, int* segMax)
{
    const float kEps = 1e-8f;
    tmin = 0.0f;
    tmax = 1.0f;
    if (segMin)
        *segMin = -1;
    if (segMax)
        *segMax = -1;
    const float dirx = p1.x - p0.x, dirz = p1.z - p0.z;
    // The tests below take the inside to lie where n is positive, which holds for one winding;
    // the other winding flips both products.
    float area = 0.0f;
    for (int i = 0, j = count - 1; i < count; j = i++)
        area += verts[j].x * verts[i].z - verts[i].x * verts[j].z;
    // A unit square listed (0,0), (0,1), (1,1), (1,0) in x-z sums to -2 and keeps the signs;
    // listed backwards it gives +2 and flips them.
    const float orientation = area <= 0.0f ? 1.0f : -1.0f;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float edgex = verts[i].x - verts[j].x, edgez = verts[i].z - verts[j].z;
        const float diffx = p0.x - verts[j].x, diffz = p0.z - verts[j].z;
        const float n = (edgez * diffx - edgex * diffz) * orientation;
        const float d = (dirz * edgex - dirx * edgez) * orientation;
        if (d > -kEps && d < kEps)
        {
            if (n < 0.0f)
                return false;
            continue;
        }
        // With that square, the segment from (-1, 0.5) to (1, 0.5) has n = -1 and d = -2 at the
        // edge from vertex 0 to 1, so tmin becomes 0.5 and segMin 0.
        const float t = n / d;
        if (d < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                if (segMin)
                    *segMin = j;
            }
            if (tmin > tmax)
                return false;
        }
        else
        {
            if (t < tmax)
            {
                tmax = t;
                if (segMax)
                    *segMax = j;
            }
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

int GetTilePolyVerts(const NavMeshTile* tile, const NavMeshPoly* poly, Vector3f* out)
{
    const int count = poly->vertCount;
    for (int i = 0; i < count; ++i)
        out[i] = TileVertex(tile, poly->verts[i]);
    return count;
}

Vector3f DetailTriVertex(const NavMeshTile* tile, const NavMeshPoly* poly, const NavMeshPolyDetail* detail, uint16_t k)
{
    if (k < poly->vertCount)
        return TileVertex(tile, poly->verts[k]);
    // Numbers from vertCount upwards select extra vertices, counted from the polygon's vertBase.
    // With vertCount 5 and vertBase 12, k = 7 is extra vertex 14, whose floats start at 42.
    const float* v = tile->detailVerts + 3 * (uint64_t(detail->vertBase) + (k - poly->vertCount));
    return Vector3f(v[0], v[1], v[2]);
}

float GroundPolyHeight(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& p)
{
    // poly must be an element of tile->polys, because its position there selects the detail
    // record.
    const uint32_t polyIndex = uint32_t(poly - tile->polys);
    const NavMeshPolyDetail* detail = &tile->detailMeshes[polyIndex];
    for (uint32_t j = 0; j < detail->triCount; ++j)
    {
        const uint16_t* t = &tile->detailTris[(uint64_t(detail->triBase) + j) * kNavMeshDetailTriStride];
        float h;
        if (ClosestHeightPointTriangle(p, DetailTriVertex(tile, poly, detail, t[0]), DetailTriVertex(tile, poly, detail, t[1]),
                DetailTriVertex(tile, poly, detail, t[2]), h))
            return h;
    }
    // Reached when p lies over no detail triangle. The nearest edge is chosen by x-z distance
    // alone, and its height is interpolated at the nearest point, so p's own y has no influence.
    float bestDist = FLT_MAX;
    float bestHeight = FLT_MAX;
    for (uint32_t j = 0; j < detail->triCount; ++j)
    {
        const uint16_t* t = &tile->detailTris[(uint64_t(detail->triBase) + j) * kNavMeshDetailTriStride];
        const Vector3f v[3] = {DetailTriVertex(tile, poly, detail, t[0]), DetailTriVertex(tile, poly, detail, t[1]),
            DetailTriVertex(tile, poly, detail, t[2])};
        // Edges (c, a), (a, b), (b, c).
        for (int k = 0, prev = 2; k < 3; prev = k++)
        {
            float s;
            const float d = DistancePtSegSqr2D(p, v[prev], v[k], s);
            if (d < bestDist)
            {
                bestDist = d;
                bestHeight = v[prev].y + (v[k].y - v[prev].y) * s;
            }
        }
    }
    return bestHeight;
}

Vector3f ClosestPointOnGroundPolyBoundary(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& p, bool& inside)
{
    // One pass: the crossing test and each edge's distance (edge j runs from vertex j to j + 1).
    // Searches call this for every node they reach.
    const int count = poly->vertCount;
    inside = false;
    int best = 0;
    float bestDist = FLT_MAX, bestT = 0.0f;
    const float* vj = tile->verts + 3 * poly->verts[count - 1];
    for (int i = 0; i < count; ++i)
    {
        const float* vi = tile->verts + 3 * poly->verts[i];
        if (((vi[2] > p.z) != (vj[2] > p.z)) && (p.x < (vj[0] - vi[0]) * (p.z - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        const float pqx = vi[0] - vj[0], pqz = vi[2] - vj[2];
        const float dx = p.x - vj[0], dz = p.z - vj[2];
        const float d = pqx * pqx + pqz * pqz;
        float t = pqx * dx + pqz * dz;
        t = d > 0.0f ? t / d : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float ex = vj[0] + t * pqx - p.x, ez = vj[2] + t * pqz - p.z;
        const float dist = ex * ex + ez * ez;
        // The closing edge, count - 1, is visited first, then 0, 1 and so on. That is why the
        // comparison needs its tie rule: at vertex 0 of a quad, edges 3 and 0 are equally near and
        // edge 0 must win.
        const int edge = i == 0 ? count - 1 : i - 1;
        // Strictly smaller wins; on ties the lower edge index.
        if (dist < bestDist || (dist == bestDist && edge < best))
        {
            best = edge;
            bestDist = dist;
            bestT = t;
        }
        vj = vi;
    }
    if (inside)
        return p;
    // Outside, the result takes its y from the winning edge, not from p; the modulo joins the last
    // vertex to the first.
    return LerpVector(TileVertex(tile, poly->verts[best]), TileVertex(tile, poly->verts[(best + 1) % count]), bestT);
}
} // namespace Tovan
