// Which polygons a box touches: the surfaces' sorted tile tables, then each tile's tree.
#include "Modules/AI/NavMesh/NavMesh.h"
#include <cfloat>
#include <cmath>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/BoundsOverlap.h"

namespace Tovan
{
namespace
{
// Finds the polygons whose bounds touch a box and streams them to a collector. Control narrows in
// steps: QueryPolygons picks surfaces by agent type, QuerySurface clips the box, moves it into the
// surface's frame and picks tiles, and QueryPolygonsInTile tests polygons through the tile's tree
// or, without one, by scanning them. PolyBatch groups the matches of a tile before the collector
// sees them. The tests work on bounds and err towards too many matches, so a collector that needs
// exact distances must measure them itself, as the one behind FindNearestPoly does.
bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A quantised tree coordinate: NaN-free by construction (tile bounds and factor are validated
// finite), clamped before the conversion so that no factor can overflow it.
uint32_t QuantizeTreeCoordinate(float value)
{
    // Written as a negated comparison so that a NaN would also give 0 rather than reach the
    // conversion.
    if (!(value > 0.0f))
        return 0;
    return value >= 65535.0f ? 65535u : uint32_t(value);
}

// Gathers matches of one tile and passes them on in groups of at most kNavMeshPolyBatch. The last
// partial group is delivered by the destructor, so the collector must outlive the batch and its
// results are complete only after the batch has gone out of scope.
class PolyBatch
{
public:
    PolyBatch(const NavMeshTile* tile, NavMeshPolyCollector* collector) : m_Tile(tile), m_Collector(collector) {}
    ~PolyBatch() { Flush(); }
    void Add(NavMeshPolyRef ref, const NavMeshPoly* poly)
    {
        // Flushing before the store keeps m_Count a valid index into both arrays.
        if (m_Count == kNavMeshPolyBatch)
            Flush();
        m_Refs[m_Count] = ref;
        m_Polys[m_Count] = poly;
        ++m_Count;
    }

private:
    void Flush()
    {
        // Collectors are not called with an empty group.
        if (m_Count > 0)
            m_Collector->ProcessPolygons(m_Tile, m_Refs, m_Polys, m_Count);
        m_Count = 0;
    }
    const NavMeshTile* m_Tile;
    NavMeshPolyCollector* m_Collector;
    NavMeshPolyRef m_Refs[kNavMeshPolyBatch];
    const NavMeshPoly* m_Polys[kNavMeshPolyBatch];
    int m_Count = 0;
};

// Keeps the closest point over the detail triangles of the polygons it receives, by squared
// distance in three dimensions. Flags are not consulted, so no polygon is filtered out here.
class NearestPolyCollector : public NavMeshPolyCollector
{
public:
    explicit NearestPolyCollector(const Vector3f& center) : m_Center(center) {}
    void ProcessPolygons(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly** polys, int count) override
    {
        const Vector3f local = NavMesh::WorldToTile(tile, m_Center);
        for (int i = 0; i < count; ++i)
        {
            const NavMeshPoly* poly = polys[i];
            // Detail meshes run parallel to the polygons, so the pointer difference is the index;
            // poly must therefore point into this tile's own array.
            const NavMeshPolyDetail& detail = tile->detailMeshes[poly - tile->polys];
            for (uint32_t j = 0; j < detail.triCount; ++j)
            {
                // Widening to 64 bits first keeps the sum and the product from wrapping at 32
                // bits.
                const uint16_t* t = &tile->detailTris[(uint64_t(detail.triBase) + j) * kNavMeshDetailTriStride];
                const Vector3f closest = ClosestPointOnTriangle(local, DetailTriVertex(tile, poly, &detail, t[0]),
                    DetailTriVertex(tile, poly, &detail, t[1]), DetailTriVertex(tile, poly, &detail, t[2]));
                const Vector3f d = closest - local;
                const float dist = Dot(d, d);
                if (dist < m_BestDist)
                {
                    m_BestDist = dist;
                    m_BestRef = refs[i];
                    m_BestPoint = closest;
                    // The best point is in this tile's frame, so FindNearestPoly needs the tile to
                    // convert it.
                    m_BestTile = tile;
                }
            }
        }
    }
    Vector3f m_Center;
    float m_BestDist = FLT_MAX;
    NavMeshPolyRef m_BestRef = 0;
    Vector3f m_BestPoint;
    const NavMeshTile* m_BestTile = nullptr;
};
}

// The box must be in the surface's frame, the one tile bounds and vertices are compared in here.
void NavMesh::QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& qmin, const Vector3f& qmax, NavMeshPolyCollector* collector) const
{
    PolyBatch batch(tile, collector);
    // The tile's reference supplies the upper part, and a polygon index is or-ed in to form a full
    // reference.
    const NavMeshTileRef base = GetTileRef(tile);
    const NavMeshHeader* header = tile->header;
    if (tile->bvTree != nullptr)
    {
        const float* tbmin = header->bmin;
        const float* tbmax = header->bmax;
        const float q = header->bvQuantFactor;
        uint32_t bmin[3], bmax[3];
        for (int a = 0; a < 3; ++a)
        {
            const float lo = std::min(std::max(qmin[a], tbmin[a]), tbmax[a]);
            const float hi = std::min(std::max(qmax[a], tbmin[a]), tbmax[a]);
            // Both ends round outwards, the minimum down to an even number and the maximum up to
            // an odd one, so rounding loses no polygon. With q = 10, offsets of 0.53 and 0.74 give
            // 5.3, then 5, then 4, and 8.4, then 8, then 9.
            bmin[a] = QuantizeTreeCoordinate((lo - tbmin[a]) * q) & 0xFFFEu;
            bmax[a] = QuantizeTreeCoordinate((hi - tbmin[a]) * q + 1.0f) | 1u;
        }
        const int32_t end = header->bvNodeCount - 1;
        for (int32_t n = 0; n < end;)
        {
            const NavMeshBVNode& node = tile->bvTree[n];
            const bool overlap = node.bmin[0] <= bmax[0] && node.bmax[0] >= bmin[0] && node.bmin[1] <= bmax[1] && node.bmax[1] >= bmin[1] &&
                node.bmin[2] <= bmax[2] && node.bmax[2] >= bmin[2];
            // The sign of i tells the node kinds apart: zero or more is a leaf's polygon index,
            // negative is an inner node's jump length.
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                batch.Add(base | NavMeshPolyRef(node.i), &tile->polys[node.i]);
            // Nodes are stored parent first, so stepping by one enters the children. An inner node
            // that misses the box skips its whole subtree: at n = 3 with i = -5 the walk goes on
            // at 8. A leaf steps by one even on a miss, because its i is no jump length.
            if (overlap || leaf)
                ++n;
            else
                n += -node.i;
        }
        return;
    }
    for (int32_t i = 0; i < header->polyCount; ++i)
    {
        const NavMeshPoly* poly = &tile->polys[i];
        // Starting from the first vertex avoids sentinel bounds; the loop then only has to widen
        // them.
        Vector3f lo = TileVertex(tile, poly->verts[0]), hi = lo;
        for (int j = 1; j < poly->vertCount; ++j)
        {
            const Vector3f v = TileVertex(tile, poly->verts[j]);
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = std::min(lo[a], v[a]);
                hi[a] = std::max(hi[a], v[a]);
            }
        }
        if (lo.x <= qmax.x && hi.x >= qmin.x && lo.y <= qmax.y && hi.y >= qmin.y && lo.z <= qmax.z && hi.z >= qmin.z)
            batch.Add(base | NavMeshPolyRef(i), poly);
    }
}

// Visits the surface's tiles that the box may reach, either by walking grid coordinates or by
// scanning the lookup table, whichever takes fewer steps.
void NavMesh::QuerySurface(const NavMeshSurface& surface, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector* collector) const
{
    MinMaxAABB overlap;
    if (!GetIntersectionMinMaxAABB(MinMaxAABB(center - extents, center + extents), MinMaxAABB(surface.worldMin, surface.worldMax), overlap))
        return;
    // The clipped box is axis-aligned again after the rotation, so on a rotated surface it grows
    // and may reach extra tiles, but misses none.
    const AABB local = InverseTransformAABBPositionRotation(AABB((overlap.m_Min + overlap.m_Max) * 0.5f, (overlap.m_Max - overlap.m_Min) * 0.5f),
        surface.position, surface.rotation);
    const Vector3f qmin = local.m_Center - local.m_Extent;
    const Vector3f qmax = local.m_Center + local.m_Extent;
    // Tile coordinates in double: a huge or degenerate surface must neither overflow the
    // conversion to int nor make the loop walk coordinates no tile has.
    const double w = double(surface.settings.tileSize) * double(surface.settings.cellSize);
    // Floor, not truncation, keeps negative positions in the right tile: with w = 16, x = -3
    // belongs to tile -1, not 0. The tile y coordinate runs along z.
    const double x0 = std::floor(double(qmin.x) / w), x1 = std::floor(double(qmax.x) / w);
    const double y0 = std::floor(double(qmin.z) / w), y1 = std::floor(double(qmax.z) / w);
    const double cells = (x1 - x0 + 1.0) * (y1 - y0 + 1.0);
    // The range checks must hold before the casts below, since converting an out-of-range double
    // to an integer is undefined.
    const bool walkGrid = std::isfinite(cells) && cells <= double(surface.lookup.size()) && x0 >= INT32_MIN && x1 <= INT32_MAX &&
        y0 >= INT32_MIN && y1 <= INT32_MAX;
    if (walkGrid)
    {
        // 64-bit counters let the loop step past INT32_MAX and end, where a 32-bit one would
        // overflow.
        for (int64_t y = int64_t(y0); y <= int64_t(y1); ++y)
            for (int64_t x = int64_t(x0); x <= int64_t(x1); ++x)
                if (const NavMeshTile* tile = FindTileAt(surface, int32_t(x), int32_t(y)))
                    QueryPolygonsInTile(tile, qmin, qmax, collector);
        return;
    }
    // Walking the table costs no more than the range; NaN ranges (a zero tile edge) take every
    // tile, which the per-tile test then narrows.
    for (size_t i = 0; i < surface.lookup.size(); ++i)
    {
        const NavMeshTileLookup& entry = surface.lookup[i];
        const bool outside = double(entry.x) < x0 || double(entry.x) > x1 || double(entry.y) < y0 || double(entry.y) > y1;
        // The NaN test is needed beside the range test: with w = 0 and an x range of 3 to 5, x0
        // and x1 are both infinite, every entry looks outside, and only the NaN in cells lets the
        // tiles through.
        if (!outside || std::isnan(cells))
            QueryPolygonsInTile(&m_Tiles[entry.tileIndex], qmin, qmax, collector);
    }
}

// An agent type of -1 matches every surface. A center or extent that is not finite ends the search
// with no call to the collector, so callers see an empty result and no error.
void NavMesh::QueryPolygons(int32_t agentTypeId, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector* collector) const
{
    if (!IsFiniteVector(center) || !IsFiniteVector(extents))
        return;
    for (const NavMeshSurface* surface : m_Surfaces)
    {
        if (agentTypeId != -1 && agentTypeId != surface->settings.agentTypeID)
            continue;
        QuerySurface(*surface, center, extents, collector);
    }
}

// Returns 0 when nothing was found and then leaves nearest unwritten. The box only selects
// candidates: the point returned is not checked against it and may lie outside.
NavMeshPolyRef NavMesh::FindNearestPoly(int32_t agentTypeId, const Vector3f& center, const Vector3f& extents, Vector3f* nearest) const
{
    NearestPolyCollector collector(center);
    QueryPolygons(agentTypeId, center, extents, &collector);
    if (collector.m_BestRef != 0 && nearest)
        *nearest = TileToWorld(collector.m_BestTile, collector.m_BestPoint);
    return collector.m_BestRef;
}
} // namespace Tovan
