// Placing points on the mesh: nearest polygons, closest points, heights and up vectors.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include <cfloat>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"

namespace Tovan
{
namespace
{
// Answers questions about positions on the mesh: which polygon is nearest, where the closest point
// lies, and how high or which way up the surface is. The two box searches hand a collector to
// NavMesh::QueryPolygons, which feeds it polygons tile by tile, and read the result from the
// collector afterwards. The methods that take a reference first split on its kind: a connection is
// worked out from its end points in world space, while a ground polygon is handled in the frame of
// its tile, so positions are converted on the way in and results on the way out. GetPolyHeight is
// the exception and converts nothing.
bool WithinBox(const Vector3f& p, const Vector3f& center, const Vector3f& extents)
{
    for (int a = 0; a < 3; ++a)
        if (p[a] < center[a] - extents[a] || p[a] > center[a] + extents[a])
            return false;
    return true;
}

// Blends the heights of the two ends by the point's share of the summed distances. With d0 = 1, d1
// = 3 and end heights 2 and 6, t is 0.25 and the height 2 * 0.75 + 6 * 0.25 = 3.
float ConnectionHeight(const OffMeshConnection* c, const Vector3f& p)
{
    const float d0 = Magnitude(p - c->endPoints[0].mapped[0]);
    const float d1 = Magnitude(p - c->endPoints[1].mapped[0]);
    const float sum = d0 + d1;
    // The sum is zero only when both ends coincide with p; 0.5 then avoids dividing zero by zero.
    // Otherwise t stays within 0 to 1, even for a point far off the line.
    const float t = sum > 0.0f ? d0 / sum : 0.5f;
    return c->endPoints[0].mapped[0].y * (1.0f - t) + c->endPoints[1].mapped[0].y * t;
}

// A ref of 0 marks an empty candidate. The point is in the frame of its tile, so the tile has to
// be kept with it for the conversion back to world space; dist is a squared distance.
struct NearestCandidate
{
    NavMeshPolyRef ref = 0;
    Vector3f point;
    float dist = FLT_MAX;
    const NavMeshTile* tile = nullptr;
};

// Keeps the nearest polygon the center lies over and the nearest one it does not.
class NearestInsideOutsideCollector : public NavMeshPolyCollector
{
public:
    NearestInsideOutsideCollector(const Vector3f& center, const QueryFilter* filter, const NavMesh* navMesh)
        : m_Center(center), m_Filter(filter), m_NavMesh(navMesh)
    {
    }
    void ProcessPolygons(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly** polys, int count) override
    {
        // The polygons of one call share a tile, so the center is converted once per batch.
        const Vector3f local = NavMesh::WorldToTile(tile, m_Center);
        for (int i = 0; i < count; ++i)
        {
            if ((polys[i]->flags & m_Filter->areaMask) == 0)
                continue;
            bool inside;
            Vector3f closest = ClosestPointOnGroundPolyBoundary(tile, polys[i], local, inside);
            // The height is set before the distance is taken, so dist includes the vertical gap to
            // the surface; this separates floors stacked above each other.
            closest.y = GroundPolyHeight(tile, polys[i], closest);
            const Vector3f d = closest - local;
            const float dist = Dot(d, d);
            // Inside and outside compete separately, so a polygon under the center is not
            // displaced by a closer one beside it. On equal distances the first one seen stays.
            NearestCandidate& candidate = inside ? m_Inside : m_Outside;
            if (dist < candidate.dist)
                candidate = {refs[i], closest, dist, tile};
        }
    }
    Vector3f m_Center;
    const QueryFilter* m_Filter;
    const NavMesh* m_NavMesh;
    NearestCandidate m_Inside;
    NearestCandidate m_Outside;
};

// Copies references that pass the filter into the caller's array, in the order they arrive and not
// by distance. Once m_Max are stored, later ones are dropped without notice.
class FilteredRefCollector : public NavMeshPolyCollector
{
public:
    FilteredRefCollector(const QueryFilter* filter, NavMeshPolyRef* refs, int maxRefs) : m_Filter(filter), m_Refs(refs), m_Max(maxRefs) {}
    void ProcessPolygons(const NavMeshTile*, const NavMeshPolyRef* refs, const NavMeshPoly** polys, int count) override
    {
        for (int i = 0; i < count && m_Count < m_Max; ++i)
            if ((polys[i]->flags & m_Filter->areaMask) != 0)
                m_Refs[m_Count++] = refs[i];
    }
    const QueryFilter* m_Filter;
    NavMeshPolyRef* m_Refs;
    int m_Max;
    int m_Count = 0;
};
}

// The reference is cleared up front, so 0 means nothing was found or the filter was null. In those
// cases nearestPoint is left untouched, so callers must test the reference before using the point.
void NavMeshQuery::FindNearestPoly(const Vector3f& center, const Vector3f& extents, const QueryFilter* filter, NavMeshPolyRef* nearestRef,
    Vector3f* nearestPoint) const
{
    if (nearestRef)
        *nearestRef = 0;
    if (filter == nullptr)
        return;
    NearestInsideOutsideCollector collector(center, filter, m_NavMesh);
    m_NavMesh->QueryPolygons(filter->agentTypeID, center, extents, &collector);
    const NearestCandidate* chosen = nullptr;
    Vector3f world;
    // The order of this list is the preference: the polygon under the center wins, and the outside
    // one is tried only when the first is empty or its point leaves the box. With center height 5
    // and vertical extent 2, an inside point at height 0 misses the range 3 to 7, so the outside
    // candidate gets its turn.
    for (const NearestCandidate* candidate : {&collector.m_Inside, &collector.m_Outside})
    {
        if (candidate->ref == 0)
            continue;
        world = NavMesh::TileToWorld(candidate->tile, candidate->point);
        // The spatial search matches polygon bounds, which can touch the box while the closest
        // point itself lies beyond it.
        if (WithinBox(world, center, extents))
        {
            chosen = candidate;
            break;
        }
    }
    if (chosen == nullptr)
        return;
    if (nearestRef)
        *nearestRef = chosen->ref;
    if (nearestPoint)
        *nearestPoint = world;
}

NavMeshStatus NavMeshQuery::ClosestPointOnPoly(NavMeshPolyRef ref, const Vector3f& position, Vector3f* closest) const
{
    if (IsOffMeshConnectionRef(ref))
    {
        const OffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(ref);
        if (connection == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        // A plain failure without the invalid-parameter bit tells callers that the connection
        // exists but gave no point.
        return ConnectionNearestStart(connection, position, closest) ? kNavMeshSuccess : kNavMeshFailure;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    bool inside;
    Vector3f local = ClosestPointOnGroundPolyBoundary(tile, poly, NavMesh::WorldToTile(tile, position), inside);
    // Height is sampled at the point just found, not at the caller's position, so this must follow
    // the line above.
    local.y = GroundPolyHeight(tile, poly, local);
    *closest = NavMesh::TileToWorld(tile, local);
    return kNavMeshSuccess;
}

// Unlike ClosestPointOnPoly, a ground polygon's result keeps the height the boundary helper
// returned and is not sampled again from the surface. Connections give the same answer in both
// methods.
NavMeshStatus NavMeshQuery::ClosestPointOnPolyBoundary(NavMeshPolyRef ref, const Vector3f& position, Vector3f* closest) const
{
    if (IsOffMeshConnectionRef(ref))
        return ClosestPointOnPoly(ref, position, closest);
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    bool inside;
    const Vector3f local = ClosestPointOnGroundPolyBoundary(tile, poly, NavMesh::WorldToTile(tile, position), inside);
    *closest = NavMesh::TileToWorld(tile, local);
    return kNavMeshSuccess;
}

// For a ground polygon only the height along the tile's up axis changes. The position is not
// pulled onto the polygon sideways, so callers should pass one that already lies over it.
NavMeshStatus NavMeshQuery::ProjectToPoly(Vector3f* projected, NavMeshPolyRef ref, const Vector3f& position) const
{
    if (IsOffMeshConnectionRef(ref))
    {
        const OffMeshConnection* c = m_NavMesh->GetOffMeshConnection(ref);
        if (c == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        // Each end is reduced to the midpoint of its two mapped points, whereas ConnectionHeight
        // uses the first mapped point alone, so heights from the two can differ.
        const Vector3f m0 = (c->endPoints[0].mapped[0] + c->endPoints[0].mapped[1]) * 0.5f;
        const Vector3f m1 = (c->endPoints[1].mapped[0] + c->endPoints[1].mapped[1]) * 0.5f;
        const float d0 = Magnitude(position - m0), d1 = Magnitude(position - m1);
        const float sum = d0 + d1;
        *projected = LerpVector(m0, m1, sum > 0.0f ? d0 / sum : 0.5f);
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    Vector3f local = NavMesh::WorldToTile(tile, position);
    local.y = GroundPolyHeight(tile, poly, local);
    *projected = NavMesh::TileToWorld(tile, local);
    return kNavMeshSuccess;
}

// The height comes back in the same frame as the position: tile-local for ground, world for a
// connection.
NavMeshStatus NavMeshQuery::GetPolyHeight(NavMeshPolyRef ref, const Vector3f& position, float* height) const
{
    if (IsOffMeshConnectionRef(ref))
    {
        const OffMeshConnection* c = m_NavMesh->GetOffMeshConnection(ref);
        if (c == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        *height = ConnectionHeight(c, position);
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *height = GroundPolyHeight(tile, poly, position);
    return kNavMeshSuccess;
}

// For ground this is the up axis of the tile turned to world space, so it ignores the slope of the
// polygon and is equal across a tile.
NavMeshStatus NavMeshQuery::GetPolyUp(NavMeshPolyRef ref, Vector3f* up) const
{
    if (IsOffMeshConnectionRef(ref))
    {
        const OffMeshConnection* c = m_NavMesh->GetOffMeshConnection(ref);
        if (c == nullptr)
            return kNavMeshFailure | kNavMeshInvalidParam;
        *up = c->axisY;
        return kNavMeshSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *up = NavMesh::TileToWorldDirection(tile, Vector3f(0, 1, 0));
    return kNavMeshSuccess;
}

// The filter and count must not be null. Success is also returned when nothing matched or the
// array filled up, so a count equal to maxRefs may mean that more polygons were there.
NavMeshStatus NavMeshQuery::QueryPolygons(const Vector3f& center, const Vector3f& extents, const QueryFilter* filter, NavMeshPolyRef* refs,
    int* count, int maxRefs) const
{
    FilteredRefCollector collector(filter, refs, maxRefs);
    m_NavMesh->QueryPolygons(filter->agentTypeID, center, extents, &collector);
    *count = collector.m_Count;
    return kNavMeshSuccess;
}
} // namespace Tovan
