/*
 * Gathers the walls near one agent and keeps the closest ones sorted by distance. Update asks the
 * query for the polygons around a centre, takes their edges that do not lead to ground passing the
 * filter, and hands those within range to AddSegment, which does the sorting and drops the
 * farthest when the list is full. The centre, polygon and range of the last collection stay beside
 * the list, and Reset returns all of them to an empty state.
 */
#include "Modules/AI/Crowd/LocalBoundary.h"
#include <cfloat>
#include "Modules/AI/Geometry/SegmentTriangleHelpers.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"

namespace Tovan
{
namespace
{
constexpr int kMaxNeighbourhoodPolys = 16;
constexpr int kMaxWallSegmentsPerPoly = 18;
} // namespace

void LocalBoundary::Reset()
{
    // A centre far from everything and polygon 0 mark the boundary as not collected.
    m_Centre = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    m_Polygon = 0;
    m_Range = 0.0f;
    m_SegmentCount = 0;
}

void LocalBoundary::AddSegment(const Vector3f& p, const Vector3f& q, float distanceSqr)
{
    int at = 0;
    // Appending covers walls that arrive in order of distance. In a full list, a wall as far as
    // the last one is dropped as well.
    if (m_SegmentCount > 0 && distanceSqr >= m_Segments[m_SegmentCount - 1].distanceSqr)
    {
        if (m_SegmentCount >= kMaxSegments)
            return;
        at = m_SegmentCount;
    }
    else
    {
        while (at < m_SegmentCount && m_Segments[at].distanceSqr < distanceSqr)
            ++at;
    }
    // Shift the later segments down; when full the last one falls off.
    const int last = m_SegmentCount < kMaxSegments ? m_SegmentCount : kMaxSegments - 1;
    for (int i = last; i > at; --i)
        m_Segments[i] = m_Segments[i - 1];
    m_Segments[at] = Segment{p, q, distanceSqr};
    if (m_SegmentCount < kMaxSegments)
        ++m_SegmentCount;
}

void LocalBoundary::Update(NavMeshPolyRef polygon, const Vector3f& centre, const NavMeshQuery& query, const QueryFilter& filter, float range)
{
    if (polygon == 0)
    {
        Reset();
        return;
    }
    m_Centre = centre;
    m_Polygon = polygon;
    m_Range = range;
    // Emptied before the lookups, so a failure below leaves no walls from the old place under the
    // new centre.
    m_SegmentCount = 0;
    NavMeshPolyRef polys[kMaxNeighbourhoodPolys];
    int polyCount = 0;
    (void)query.FindLocalNeighbourhood(polygon, centre, range, &filter, polys, nullptr, &polyCount, kMaxNeighbourhoodPolys);
    const NavMesh* mesh = query.GetNavMesh();
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (NavMeshStatusFailed(mesh->GetTileAndPolyByRef(polygon, &tile, &poly)))
        return;
    const float rangeSqr = range * range;
    for (int k = 0; k < polyCount; ++k)
    {
        // Six floats per segment: x, y, z of one end, then of the other.
        float segments[kMaxWallSegmentsPerPoly * 6];
        NavMeshPolyRef neighbours[kMaxWallSegmentsPerPoly];
        int segmentCount = 0;
        if (NavMeshStatusFailed(query.GetPolyWallSegments(polys[k], &filter, segments, neighbours, &segmentCount, kMaxWallSegmentsPerPoly)))
            continue;
        for (int j = 0; j < segmentCount; ++j)
        {
            if (neighbours[j] != 0 && query.PassesFilter(neighbours[j], &filter))
                continue;  // a portal into walkable ground, not a wall
            const float* s = segments + 6 * j;
            const Vector3f p = NavMesh::TileToWorld(tile, Vector3f(s[0], s[1], s[2]));
            const Vector3f q = NavMesh::TileToWorld(tile, Vector3f(s[3], s[4], s[5]));
            float t;
            const float distanceSqr = DistancePtSegSqr2D(&t, centre, p, q);
            if (distanceSqr <= rangeSqr)
                AddSegment(p, q, distanceSqr);
        }
    }
}
} // namespace Tovan
