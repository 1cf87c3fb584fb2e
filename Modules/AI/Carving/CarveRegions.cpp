/*
 * Turns an obstacle into a convex volume and finds which parts of a tile's surface that volume
 * covers. The volume is the obstacle's x-z outline grown by the agent radius, closed above and
 * below by cap planes. Polygons whose bounds meet the obstacle's box are grouped into regions
 * through their links, and their detail triangles are clipped by the volume. The convex hull of
 * the clipped points then supplies each region's vertical cutting planes. Volume, box, detail
 * vertices and region planes must all share one frame, relative to the tile centre.
 */
#include "Modules/AI/Carving/CarveRegions.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/Carving/DetailSurfaceCache.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/BoundsOverlap.h"

namespace Tovan
{
namespace
{
constexpr float kMinEdgeLength = 1e-5f;
constexpr float kBevelBelowCosine = -0.00174542f;  // turns of more than about 90.1 degrees
constexpr float kLeanCosine = 0.98480773f;         // cos 10 degrees
constexpr float kBorderReachSqr = 1e-4f;           // within 0.01 of a tile border
constexpr int kCoarserSimplifyRounds = 16;

Vector2f Unit(const Vector2f& v)
{
    const float length = std::sqrt(Dot(v, v));
    // A vector too short to have a direction becomes zero, which also avoids a division by zero.
    return length > kMinEdgeLength ? v * (1.0f / length) : Vector2f(0, 0);
}

// This is the same side that CarveEdgePlane takes as outside, so a ring that is offset along it
// grows away from the inside of its planes.
Vector2f Perpendicular(const Vector2f& v) { return Vector2f(-v.y, v.x); }

void OffsetRing(const dynamic_array<Vector2f>& ring, float r, dynamic_array<Vector2f>& out)
{
    out.clear();
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& prev = ring[(i + n - 1) % n];
        const Vector2f& cur = ring[i];
        const Vector2f& next = ring[(i + 1) % n];
        const Vector2f u = Unit(cur - prev), w = Unit(next - cur);
        const Vector2f uPerp = Perpendicular(u), wPerp = Perpendicular(w);
        const float c = Dot(u, w);
        if (c < kBevelBelowCosine)
        {
            // A sharp turn gets two bevel points, both pushed along the incoming edge.
            const float k = 0.25f + 0.75f * std::fabs(c);
            out.push_back(cur + (uPerp + u * k) * r);
            out.push_back(cur + (wPerp + u * k) * r);
            continue;
        }
        // The corner moves to where the two shifted edges meet. For edge directions (1, 0) and (0,
        // -1) the perpendiculars are (0, 1) and (1, 0), so m is (0.5, 0.5) with squared length
        // 0.5. Dividing gives (1, 1), and the corner moves by r along both axes. This reach grows
        // without limit as a turn nears 180 degrees, which is why sharper turns take the bevel
        // branch.
        Vector2f m = (uPerp + wPerp) * 0.5f;
        const float lengthSqr = Dot(m, m);
        // m is zero when neither edge has a direction; the corner then stays where it is.
        if (lengthSqr > 0.0f)
            m = m * (1.0f / lengthSqr);
        out.push_back(cur + m * r);
    }
}

Vector3f PrincipalAxis(const ObstacleShape& s)
{
    const Vector3f& e = s.extents;
    const float wx = std::max(e.y, e.z), wy = std::max(e.x, e.z), wz = std::max(e.x, e.y);
    // Each axis is weighted by its own y component and by the larger of the other two extents, so
    // the long axis of a pole counts least. Multiplying by the y component cancels the axis sign,
    // so flipping an axis changes nothing and the sum does not point down. With equal weights and
    // perpendicular unit axes it is straight up.
    const Vector3f a = s.xAxis * (wx * s.xAxis.y) + s.yAxis * (wy * s.yAxis.y) + s.zAxis * (wz * s.zAxis.y);
    const float length = Magnitude(a);
    return length <= kMinEdgeLength ? Vector3f(0, 1, 0) : a / length;
}

// Gathers the x-z points of the detail triangles' parts inside the volume.
class FootprintCollector final : public DetailTriangleVisitor
{
public:
    FootprintCollector(const dynamic_array<CarvePlane>& planes, dynamic_array<Vector2f>& footprint) : m_Planes(planes), m_Footprint(footprint)
    {
        m_Polygon.reserve(32);
        m_Scratch.reserve(32);
    }
    void Visit(const DetailSurfaceCache& cache, const DetailPolyRecord& record, const int32_t* triangles, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            // Clipping changes the corner count, so the buffer is set back to three before each
            // triangle.
            m_Polygon.resize_uninitialized(3);
            cache.GetTriangle(record, triangles[i], m_Polygon.data());
            ClipConvexPolygonByPlanes(m_Polygon, m_Planes, m_Scratch);
            for (const Vector3f& p : m_Polygon)
                m_Footprint.push_back(Vector2f(p.x, p.z));
            // The flag stays set once a triangle reaches the volume; FillRegion resets it before
            // each polygon, while the footprint points keep adding up over the whole region.
            found = found || !m_Polygon.empty();
        }
    }
    bool found = false;

private:
    const dynamic_array<CarvePlane>& m_Planes;
    dynamic_array<Vector2f>& m_Footprint;
    dynamic_array<Vector3f> m_Polygon = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<Vector3f> m_Scratch = dynamic_array<Vector3f>(kMemTempAlloc);
};

bool ReachesTileBorder(const dynamic_array<Vector2f>& hull, const NavMeshHeader& h, const Vector3f& centre)
{
    Vector2f lo = hull[0], hi = hull[0];
    for (const Vector2f& p : hull)
    {
        lo = Vector2f(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = Vector2f(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    const float gaps[4] = {lo.x - (h.bmin[0] - centre.x), lo.y - (h.bmin[2] - centre.z), hi.x - (h.bmax[0] - centre.x), hi.y - (h.bmax[2] - centre.z)};
    for (float gap : gaps)
        if (gap * gap < kBorderReachSqr)
            return true;
    return false;
}

// Planes of every edge longer than 1e-5; false when there would be more than a region may have.
bool SetRegionPlanes(CarveObstacle& region, const dynamic_array<Vector2f>& hull)
{
    region.planes.clear();
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const Vector2f& a = hull[i];
        const Vector2f& b = hull[(i + 1) % hull.size()];
        const Vector2f d = b - a;
        if (std::sqrt(Dot(d, d)) > kMinEdgeLength)
            region.planes.push_back(CarveEdgePlane(a.x, a.y, b.x, b.y));
    }
    // On false the surplus planes are still in the region, so the caller has to retry or clear
    // them.
    return region.planes.size() <= size_t(kCarveMaxRegionPlanes);
}

// A hull of more edges than a clip can tag is simplified at growing tolerances; false when even
// that leaves too many.
bool FitRegionPlanes(CarveObstacle& region, dynamic_array<Vector2f>& hull, float tolerance)
{
    float coarser = tolerance > 0.0f ? tolerance : 1e-4f;
    // The hull is tried as it stands before it is simplified further. From a tolerance of 0.01 the
    // rounds use 0.02, 0.04 and so on, and the test after the loop covers the result of the last
    // round.
    for (int round = 0; round < kCoarserSimplifyRounds; ++round)
    {
        if (SetRegionPlanes(region, hull))
            return true;
        coarser *= 2.0f;
        SimplifyPolygon2D(hull, coarser);
    }
    return SetRegionPlanes(region, hull);
}

void FillRegion(CarveObstacle& region, const dynamic_array<CarvePlane>& volume, const Vector3f& boxMin, const Vector3f& boxMax,
    const DetailSurfaceCache& cache, const CarveTileView& tile, float tolerance, const Vector3f& centre)
{
    dynamic_array<Vector2f> footprint(kMemTempAlloc);
    footprint.reserve(32);
    dynamic_array<int32_t>& list = region.polygonIds;
    FootprintCollector collector(volume, footprint);
    // Box overlap was only a rough test, so polygons with no detail triangle inside the volume are
    // dropped here. The last id fills the gap, so i stays put to test it.
    for (size_t i = 0; i < list.size();)
    {
        collector.found = false;
        cache.QueryTriangles(cache.records[size_t(list[i])], boxMin, boxMax, collector);
        if (collector.found)
            ++i;
        else
        {
            list[i] = list.back();
            list.pop_back();
        }
    }
    if (footprint.empty())
    {
        // An empty id list makes CarveObstacles pass over the region, so a failed region is
        // emptied rather than removed from the array.
        list.clear();
        return;
    }
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    ConvexHull2D(hull, footprint);
    // Simplifying can drop corners, so a hull that reaches the border keeps its outline unless
    // FitRegionPlanes has to coarsen it.
    if (!ReachesTileBorder(hull, *tile.header, centre))
        SimplifyPolygon2D(hull, tolerance);
    if (hull.size() < 3)
    {
        list.clear();
        return;
    }
    if (!FitRegionPlanes(region, hull, tolerance))
    {
        ErrorString("A navmesh carve region's outline has too many edges to cut with; the region is not carved.");
        region.planes.clear();
        list.clear();
    }
}
} // namespace

CarvePlane CarveEdgePlane(float ax, float az, float bx, float bz)
{
    const float dx = bx - ax, dz = bz - az;
    const float length = std::sqrt(dx * dx + dz * dz);
    // Written as a negation so that a NaN length also yields the zero plane, which excludes
    // nothing.
    if (!(length > kMinEdgeLength))
        return CarvePlane{Vector3f(0, 0, 0), 0.0f};
    // The normal lies to one fixed side of the direction from a to b, so the ring's order decides
    // which side is outside. From (0, 1) to (2, 1) the normal is +z and the distance -1, so points
    // with z up to 1 are inside.
    const Vector3f normal(-dz / length, 0.0f, dx / length);
    return CarvePlane{normal, -(normal.x * ax + normal.z * az)};
}

bool BuildObstacleCarveVolume(dynamic_array<CarvePlane>& planes, const ObstacleShape& shape, const Vector3f* points, int pointCount,
    float agentHeight, float agentRadius)
{
    planes.clear();
    dynamic_array<Vector2f> projected(kMemTempAlloc), hull(kMemTempAlloc), ring(kMemTempAlloc);
    projected.reserve(size_t(pointCount));
    for (int i = 0; i < pointCount; ++i)
        projected.push_back(Vector2f(points[i].x, points[i].z));
    if (!projected.empty())
        ConvexHull2D(hull, projected);
    // Small corners are dropped before growing: with a radius of 0.5, those within 0.05 of the
    // line between their neighbours. A radius of 0 drops none.
    SimplifyPolygon2D(hull, 0.1f * agentRadius);
    OffsetRing(hull, agentRadius, ring);
    // With no points the ring is empty and the function leaves here, before points[0] is read. The
    // plane list is still empty at this stage.
    if (ring.size() < 3)
        return false;
    for (size_t i = 0; i < ring.size(); ++i)
    {
        const Vector2f& a = ring[i];
        const Vector2f& b = ring[(i + 1) % ring.size()];
        planes.push_back(CarveEdgePlane(a.x, a.y, b.x, b.y));
    }
    const Vector3f axis = PrincipalAxis(shape);
    float lo = Dot(axis, points[0]), hi = lo;
    for (int i = 1; i < pointCount; ++i)
    {
        const float d = Dot(axis, points[i]);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // The lower cap is dropped by the agent height, so surface beneath the obstacle with too
    // little headroom is included. With extremes 1 and 3 along the axis and a height of 2, the
    // volume spans -1 to 3.
    planes.push_back(CarvePlane{-axis, lo - agentHeight});
    planes.push_back(CarvePlane{axis, -hi});
    // When the axis leans 10 degrees or more, the tilted caps are joined by level ones taken from
    // the shape's bounds. These bounds must be in the same frame as the points.
    if (std::fabs(axis.y) <= kLeanCosine)
    {
        planes.push_back(CarvePlane{Vector3f(0, -1, 0), shape.boundsMin.y - agentHeight});
        planes.push_back(CarvePlane{Vector3f(0, 1, 0), -shape.boundsMax.y});
    }
    return true;
}

bool CollectCarveRegions(dynamic_array<CarveObstacle>& regions, const dynamic_array<CarvePlane>& volume, const Vector3f& boxMin,
    const Vector3f& boxMax, const DetailSurfaceCache& cache, const CarveTileView& tile, float tolerance, const Vector3f& centre)
{
    const int32_t polyCount = tile.header->polyCount;
    // Tag 0 is a polygon outside the box, 1 a candidate not yet in a region, and 2 one already
    // taken.
    dynamic_array<uint8_t> tag(size_t(polyCount), 0, kMemTempAlloc);
    const MinMaxAABB obstacleBox(boxMin, boxMax);
    int32_t candidates = 0;
    for (int32_t i = 0; i < polyCount; ++i)
    {
        const DetailPolyRecord& r = cache.records[size_t(i)];
        if (r.vertexCount <= 0)
            continue;
        MinMaxAABB box(cache.vertices[size_t(r.vertexBase)], cache.vertices[size_t(r.vertexBase)]);
        for (int32_t k = 1; k < r.vertexCount; ++k)
            box.Encapsulate(cache.vertices[size_t(r.vertexBase + k)]);
        if (IntersectMinMaxAABB(box, obstacleBox))
        {
            tag[size_t(i)] = 1;
            ++candidates;
        }
    }
    // False means that no polygon's bounds met the box. True promises only candidates: every new
    // region may still end up with an empty list.
    if (candidates == 0)
        return false;
    const size_t firstRegion = regions.size();
    // There can be at most one region per candidate, so adding regions below does not move the
    // array.
    regions.reserve(firstRegion + size_t(candidates));
    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int32_t j = 0; j < polyCount; ++j)
    {
        if (tag[size_t(j)] != 1)
            continue;
        CarveObstacle& region = regions.emplace_back();
        tag[size_t(j)] = 2;
        stack.push_back(j);
        // Spreads from polygon j over linked candidates. If 3, 4 and 9 are candidates and only 3
        // and 4 are linked, the regions are {3, 4} and {9}.
        while (!stack.empty())
        {
            const int32_t h = stack.back();
            stack.pop_back();
            region.polygonIds.push_back(h);
            const NavMeshPoly& poly = tile.polygons[h];
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const uint16_t v = poly.neis[k];
                // A link holds the polygon index plus one, so v - 1 is the neighbour. Border edges
                // and links out of the tile do not spread the region.
                if (v == 0 || (v & kNavMeshExtLink) != 0 || tag[size_t(v - 1)] != 1)
                    continue;
                // Tagging on push rather than on pop keeps a polygon from entering the stack
                // twice.
                tag[size_t(v - 1)] = 2;
                stack.push_back(v - 1);
            }
        }
    }
    // Only regions added by this call are filled; those from earlier calls keep their planes and
    // ids.
    for (size_t i = firstRegion; i < regions.size(); ++i)
        if (!regions[i].polygonIds.empty())
            FillRegion(regions[i], volume, boxMin, boxMax, cache, tile, tolerance, centre);
    return true;
}

void ClipConvexPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<CarvePlane>& planes, dynamic_array<Vector3f>& scratch)
{
    dynamic_array<float> d(kMemTempAlloc);
    for (const CarvePlane& plane : planes)
    {
        if (polygon.empty())
            return;
        d.resize_uninitialized(polygon.size());
        float largest = -3.4028235e38f, smallest = 3.4028235e38f;
        for (size_t i = 0; i < polygon.size(); ++i)
        {
            d[i] = CarvePlaneDistance(plane, polygon[i]);
            largest = std::max(largest, d[i]);
            smallest = std::min(smallest, d[i]);
        }
        // The polygon is wholly inside this plane, so it passes through without being copied.
        if (largest <= 0.0f)
            continue;
        // A polygon that only touches the plane from outside has a smallest distance of 0 and is
        // not cleared. It shrinks to its touching corners, so the result can have one or two
        // points.
        if (smallest > 0.0f)
        {
            polygon.clear();
            return;
        }
        scratch.clear();
        for (size_t i = 0, prev = polygon.size() - 1; i < polygon.size(); prev = i++)
        {
            const float dp = d[prev], dc = d[i];
            if ((dp < 0.0f && dc > 0.0f) || (dp > 0.0f && dc < 0.0f))
            {
                const bool prevInside = dp < 0.0f;
                // Interpolation runs from the inside end whichever way the edge is walked, so two
                // polygons sharing an edge compute the same cut point. Distances of -1 and 3 give
                // f = 0.25, a quarter of the way out.
                const Vector3f& in = prevInside ? polygon[prev] : polygon[i];
                const Vector3f& out = prevInside ? polygon[i] : polygon[prev];
                const float dIn = prevInside ? dp : dc, dOut = prevInside ? dc : dp;
                const float f = -dIn / (dOut - dIn);
                scratch.push_back(in * (1.0f - f) + out * f);
            }
            if (dc <= 0.0f)
                scratch.push_back(polygon[i]);
        }
        // The buffers trade places, so scratch holds leftover points afterwards and its old
        // contents must not be relied on.
        polygon.swap(scratch);
    }
}

void SimplifyPolygon2D(dynamic_array<Vector2f>& ring, float tolerance)
{
    const float toleranceSqr = tolerance * tolerance;
    for (size_t i = 0; ring.size() > 2 && i < ring.size();)
    {
        const size_t n = ring.size();
        const Vector2f& prev = ring[(i + n - 1) % n];
        const Vector2f& cur = ring[i];
        const Vector2f& next = ring[(i + 1) % n];
        const Vector2f span = next - prev, offset = cur - prev;
        const float spanSqr = Dot(span, span);
        // If both neighbours coincide there is no span to project on, and the distance to prev is
        // used.
        Vector2f gap = offset;
        if (spanSqr > 0.0f)
        {
            float t = Dot(offset, span) / spanSqr;
            // Clamping measures to the segment and not to its endless line, so a spike past either
            // end is kept if it is long enough.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            gap = offset - span * t;
        }
        // For neighbours (0, 0) and (4, 0) and a corner at (1, 0.05), t is 0.25 and the gap 0.05,
        // so a tolerance of 0.1 removes it. The index stays, and the next corner is tested against
        // the shortened ring, which keeps at least two points.
        if (Dot(gap, gap) < toleranceSqr)
            ring.erase(ring.begin() + i);
        else
            ++i;
    }
}
} // namespace Tovan
