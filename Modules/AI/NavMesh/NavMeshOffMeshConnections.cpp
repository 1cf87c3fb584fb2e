// Off-mesh connections in the store: their pool, their links to the polygons under their ends,
// and re-attachment as tiles arrive and leave.
#include "Modules/AI/NavMesh/NavMesh.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"
#include "Modules/AI/NavMesh/Internal/NavMeshPoolGrowth.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/BoundsOverlap.h"

namespace Tovan
{
namespace
{
// A connection's index is 16 bits in its reference.
constexpr uint32_t kMaxConnections = 0x10000;
// Further polygons under the same end are ignored, whichever tiles they come from.
constexpr int kMaxSegmentPolys = 32;

// Lengths up to 1e-5 give the zero vector instead of a division by almost nothing, so callers must
// cope with a result that has no direction.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// One polygon under a segment, with the stretch it covers as fractions of the way from the
// segment's first point to its second: tmin 0.25 with tmax 0.5 is the second quarter.
struct SegmentHit
{
    NavMeshPolyRef ref;
    float tmin;
    float tmax;
};

// The ground polygons a connection end's segment crosses, in delivery order, at most 32.
class SegmentCollector : public NavMeshPolyCollector
{
public:
    SegmentCollector(const Vector3f& a, const Vector3f& b) : m_A(a), m_B(b) {}
    // The segment is moved into the tile's frame, where the vertices are; fractions along it mean
    // the same in both frames. m_Count runs on from one call to the next, so the limit covers the
    // whole query and not a single tile.
    void ProcessPolygons(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly** polys, int count) override
    {
        const Vector3f a = NavMesh::WorldToTile(tile, m_A);
        const Vector3f b = NavMesh::WorldToTile(tile, m_B);
        for (int i = 0; i < count && m_Count < kMaxSegmentPolys; ++i)
        {
            Vector3f verts[kNavMeshVertsPerPoly];
            const int n = GetTilePolyVerts(tile, polys[i], verts);
            float tmin, tmax;
            if (n == 0 || !IntersectSegmentPoly2D(a, b, verts, n, tmin, tmax))
                continue;
            // The stretch is cut to the segment itself. The strict comparison below then drops a
            // polygon that only touches it in a point, such as 1.0 to 1.0.
            tmin = std::clamp(tmin, 0.0f, 1.0f);
            tmax = std::clamp(tmax, 0.0f, 1.0f);
            if (tmin < tmax)
                m_Hits[m_Count++] = {refs[i], tmin, tmax};
        }
    }
    Vector3f m_A, m_B;
    SegmentHit m_Hits[kMaxSegmentPolys];
    int m_Count = 0;
};

bool BoxesTouch(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
{
    return IntersectMinMaxAABB(MinMaxAABB(amin, amax), MinMaxAABB(bmin, bmax));
}
}

// Adds slots to the pool and chains them into the free list. Walking down from the top leaves the
// lowest new index at the head: growing from 16 to 32 slots hands out 16 first. When the pool
// cannot grow, the free list stays as it was.
bool NavMesh::GrowConnections()
{
    int32_t newCapacity;
    if (!GrowPool(m_Connections, m_ConnectionCapacity, kMaxConnections, newCapacity))
        return false;
    for (int32_t i = newCapacity - 1; i >= m_ConnectionCapacity; --i)
    {
        OffMeshConnection& c = m_Connections[i];
        std::memset(static_cast<void*>(&c), 0, sizeof(c));
        c.salt = 1;
        // The box is inverted, minimum above maximum, so it encloses nothing until a connection
        // fills the slot. firstLink needs its -1 because the zero left by memset would name link
        // 0.
        c.bmin = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
        c.bmax = Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        c.firstLink = -1;
        c.next = m_ConnectionFree;
        m_ConnectionFree = i;
    }
    m_ConnectionCapacity = newCapacity;
    return true;
}

// The counter goes from 0xFFFFFFFF to 1, so counting never brings it back to 0.
void NavMesh::BumpChangeCounter()
{
    m_ChangeCounter = m_ChangeCounter == 0xFFFFFFFFu ? 1 : m_ChangeCounter + 1;
}

// Resolves a reference to its slot, or null. Connection references carry the all-ones tile index,
// so one with a real tile index is refused before the pool is touched.
OffMeshConnection* NavMesh::GetConnectionRecord(NavMeshPolyRef ref)
{
    if (!IsOffMeshConnectionRef(ref) || DecodePolyIdTile(ref) != kNavMeshTileIndexMask)
        return nullptr;
    const uint32_t index = DecodePolyIdPoly(ref);
    if (index >= uint32_t(m_ConnectionCapacity))
        return nullptr;
    OffMeshConnection* connection = &m_Connections[index];
    // Only the low 16 bits of the salt are in the reference. Removal moves the salt on, which is
    // how a reference kept from an earlier connection is told from the slot's next occupant.
    if (!connection->inUse || (connection->salt & 0xFFFF) != DecodePolyIdSalt(ref))
        return nullptr;
    return connection;
}

const OffMeshConnection* NavMesh::GetOffMeshConnection(NavMeshPolyRef ref) const { return const_cast<NavMesh*>(this)->GetConnectionRecord(ref); }

// Takes a slot from the free list, puts it at the head of the list of live connections, fills it
// and attaches its ends to the tiles already present. An end that finds no ground is no failure:
// the reference is returned all the same, and tiles arriving later try again.
NavMeshPolyRef NavMesh::AddOffMeshConnection(const OffMeshConnectionParams& params, float searchRadius, float searchHeight)
{
    // Past 65536 connections a reference could no longer tell them apart; 0 says "failed".
    if (m_ConnectionFree == -1 && !GrowConnections())
        return 0;
    const int32_t index = m_ConnectionFree;
    OffMeshConnection& c = m_Connections[index];
    m_ConnectionFree = c.next;
    // The salt must survive the memset, since it is what sets this connection's reference apart
    // from those of earlier occupants.
    const uint32_t salt = c.salt;
    std::memset(static_cast<void*>(&c), 0, sizeof(c));
    c.salt = salt;
    c.inUse = 1;
    c.next = m_FirstConnection;
    m_FirstConnection = index;

    c.endPoints[0].pos = params.startPos;
    c.endPoints[1].pos = params.endPos;
    // Coinciding end points have no direction, so +Z stands in and the axes can still be built.
    Vector3f direction = NormalizedOrZero(params.endPos - params.startPos);
    if (Magnitude(direction) < 1e-5f)
        direction = Vector3f(0, 0, 1);
    // axisX runs across the connection, and axisZ is the direction with its part along up taken
    // out. With up (0,1,0) and direction (0,0,1), axisX is (1,0,0) and axisZ is (0,0,1).
    c.axisY = params.up;
    c.axisX = Cross(params.up, direction);
    c.axisZ = Cross(c.axisX, c.axisY);
    c.width = params.width;
    c.costModifier = params.costModifier;
    c.flags = params.flags;
    c.areaMask = params.areaMask;
    c.area = params.area;
    c.linkType = params.linkType;
    c.userID = params.userID;
    c.agentTypeID = params.agentTypeID;

    // The box has to enclose the full width at both ends, because ConnectOffMeshConnectionsToTile
    // tests it against a tile's box. Width 2 across X at a start of (0,0,0) gives the corners
    // (-1,0,0) and (1,0,0); without width the two end points simply appear twice.
    Vector3f points[4] = {params.startPos, params.endPos, params.startPos, params.endPos};
    if (params.width > 0.0f)
    {
        const Vector3f h = NormalizedOrZero(c.axisX) * (params.width * 0.5f);
        points[0] = params.startPos - h;
        points[1] = params.startPos + h;
        points[2] = params.endPos - h;
        points[3] = params.endPos + h;
    }
    c.bmin = c.bmax = points[0];
    for (const Vector3f& p : points)
        for (int a = 0; a < 3; ++a)
        {
            c.bmin[a] = std::min(c.bmin[a], p[a]);
            c.bmax[a] = std::max(c.bmax[a], p[a]);
        }
    // This has to come before attaching: the wide case first walks the link list to empty it, and
    // the zero from memset would send it to link 0.
    c.firstLink = -1;
    ConnectOffMeshConnection(index, searchRadius, searchHeight);
    BumpChangeCounter();
    return EncodeOffMeshConnectionRef(salt, uint32_t(index));
}

// Joins one end to a polygon. The forward link hangs on the connection and the back link on the
// polygon; a search can enter the connection from that polygon only through the back link. Both
// store the end's index in edge, so PortalOfLink finds the same end point whichever way it
// crosses. lo and hi are the covered stretch of the end in 255ths.
void NavMesh::AddConnectionLink(int32_t index, int end, NavMeshPolyRef polyRef, uint8_t lo, uint8_t hi, bool backLink)
{
    const NavMeshPolyRef connectionRef = EncodeOffMeshConnectionRef(m_Connections[index].salt, uint32_t(index));
    const int32_t forward = AllocLink();
    if (forward != -1)
    {
        NavMeshPolyLink& link = m_Links[forward];
        link.ref = polyRef;
        link.edge = uint8_t(end);
        link.side = 0xFF;
        link.bmin = lo;
        link.bmax = hi;
        link.next = m_Connections[index].firstLink;
        m_Connections[index].firstLink = forward;
    }
    if (!backLink)
        return;
    // The polygon is looked up before the second link is allocated, so a missing one leaves no
    // link without an owner.
    int32_t* head = LinkHead(polyRef);
    if (head == nullptr)
        return;
    const int32_t back = AllocLink();
    if (back == -1)
        return;
    head = LinkHead(polyRef);  // the tile's table is not in the link pool; the pool may have moved
    NavMeshPolyLink& link = m_Links[back];
    link.ref = connectionRef;
    link.edge = uint8_t(end);
    link.side = 0xFF;
    link.bmin = lo;
    link.bmax = hi;
    link.next = *head;
    *head = back;
}

// Drops each forward link and asks the polygon at its other side to drop its link back. The
// reference is built from the current salt, so this must run before the salt changes.
void NavMesh::RemoveConnectionLinks(int32_t index)
{
    OffMeshConnection& c = m_Connections[index];
    const NavMeshPolyRef connectionRef = EncodeOffMeshConnectionRef(c.salt, uint32_t(index));
    int32_t link = c.firstLink;
    while (link != -1)
    {
        // Read before FreeLink, after which the link's fields belong to the pool.
        const int32_t next = m_Links[link].next;
        RemoveLinkTo(m_Links[link].ref, connectionRef);
        FreeLink(link);
        link = next;
    }
    c.firstLink = -1;
}

// Attaches the ends to the ground. A connection without width links each end to one nearest
// polygon and leaves ends already attached alone; a wide one is linked to the polygons under its
// end segments, and these links are rebuilt on each call.
void NavMesh::ConnectOffMeshConnection(int32_t index, float searchRadius, float searchHeight)
{
    OffMeshConnection& c = m_Connections[index];
    const bool bothWays = (c.flags & kOffMeshConnectionBothDirections) != 0;
    if (c.width <= 0.0f)
    {
        for (int end = 0; end < 2; ++end)
        {
            OffMeshConnectionEnd& e = m_Connections[index].endPoints[end];
            if (e.polyRef != 0)
                continue;
            Vector3f nearest;
            const NavMeshPolyRef found = FindNearestPoly(c.agentTypeID, e.pos, Vector3f(searchRadius, searchHeight, searchRadius), &nearest);
            // The search volume is a box, so its corners lie further away than the radius. With
            // radius 1, a point offset by 0.9 in both x and z is in the box, but its squared
            // distance 1.62 exceeds 1 and it is refused.
            if (found == 0 || SqrDistance2D(nearest, e.pos) > searchRadius * searchRadius || std::fabs(nearest.y - e.pos.y) > searchHeight)
                continue;
            // Both mapped points are equal, so the portal of this end is a single point and the 0
            // to 0 stretch of its link picks that point.
            e.mapped[0] = e.mapped[1] = nearest;
            e.polyRef = found;
            // A one-way connection gets no back link at end 1, so a search standing there is never
            // offered it.
            AddConnectionLink(index, end, found, 0, 0, end == 0 || bothWays);
        }
        return;
    }
    // A newly arrived tile can add polygons beside those already linked; keeping the old links
    // would list the latter twice.
    RemoveConnectionLinks(index);
    const Vector3f axis = NormalizedOrZero(c.axisX);
    for (int end = 0; end < 2; ++end)
    {
        OffMeshConnectionEnd& e = m_Connections[index].endPoints[end];
        // The axis is flipped at end 1, so mapped[0] of one end lies across from mapped[1] of the
        // other. A crossing at fraction 0.25 of one end therefore leaves at 0.75 of the other,
        // which GetOffMeshConnectionCrossingPoints relies on.
        const Vector3f a = end == 0 ? axis : -axis;
        e.mapped[0] = e.pos - a * (c.width * 0.5f);
        e.mapped[1] = e.pos + a * (c.width * 0.5f);
        Vector3f lo = e.mapped[0], hi = e.mapped[0];
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], e.mapped[1][k]);
            hi[k] = std::max(hi[k], e.mapped[1][k]);
        }
        Vector3f extents = (hi - lo) * 0.5f;
        extents.y += searchHeight;
        SegmentCollector collector(e.mapped[0], e.mapped[1]);
        QueryPolygons(c.agentTypeID, (lo + hi) * 0.5f, extents, &collector);
        for (int h = 0; h < collector.m_Count; ++h)
        {
            // The last hit stays here. The full set is in the links; this field tells
            // ConnectionNearestStart that the end is attached.
            m_Connections[index].endPoints[end].polyRef = collector.m_Hits[h].ref;
            // Fractions are cut down to 255ths, so a very narrow stretch can vanish: 0.100 to
            // 0.101 becomes 25 to 25 and gets no link.
            const uint8_t lob = uint8_t(255.0f * collector.m_Hits[h].tmin);
            const uint8_t hib = uint8_t(255.0f * collector.m_Hits[h].tmax);
            if (lob < hib)
                AddConnectionLink(index, end, collector.m_Hits[h].ref, lob, hib, end == 0 || bothWays);
        }
    }
}

void NavMesh::ConnectOffMeshConnectionsToTile(const NavMeshTile* tile)
{
    Vector3f tmin(tile->header->bmin[0], tile->header->bmin[1], tile->header->bmin[2]);
    Vector3f tmax(tile->header->bmax[0], tile->header->bmax[1], tile->header->bmax[2]);
    // The header's box is in the tile's frame while connection boxes are in world space, so a
    // moved or turned tile needs its box carried over before the two are compared.
    if (tile->hasTransform)
    {
        const AABB world = TransformAABBPositionRotation(AABB((tmin + tmax) * 0.5f, (tmax - tmin) * 0.5f), tile->position, tile->rotation);
        tmin = world.m_Center - world.m_Extent;
        tmax = world.m_Center + world.m_Extent;
    }
    const NavMeshSurface* surface = FindSurface(tile->surfaceId);
    const float radius = surface ? surface->settings.agentRadius : 0.0f;
    const float climb = surface ? surface->settings.agentClimb : 0.0f;
    for (int32_t i = m_FirstConnection; i != -1; i = m_Connections[i].next)
    {
        const OffMeshConnection& c = m_Connections[i];
        if (c.agentTypeID == tile->header->agentTypeId && BoxesTouch(c.bmin, c.bmax, tmin, tmax))
            ConnectOffMeshConnection(i, radius, climb);
    }
}

void NavMesh::UnconnectOffMeshConnectionsFromTile(NavMeshTileRef tileRef)
{
    const uint32_t tileIndex = DecodePolyIdTile(tileRef);
    for (int32_t i = m_FirstConnection; i != -1; i = m_Connections[i].next)
    {
        const NavMeshPolyRef connectionRef = EncodeOffMeshConnectionRef(m_Connections[i].salt, uint32_t(i));
        // Points at the field that holds the current link, be it firstLink or a predecessor's
        // next. After a removal it is not advanced, because that field already holds the
        // successor.
        int32_t* at = &m_Connections[i].firstLink;
        while (*at != -1)
        {
            const int32_t link = *at;
            const NavMeshPolyRef target = m_Links[link].ref;
            if (IsOffMeshConnectionRef(target) || DecodePolyIdTile(target) != tileIndex)
            {
                at = &m_Links[link].next;
                continue;
            }
            *at = m_Links[link].next;
            // Zero marks the end as unattached, so ConnectOffMeshConnection searches again for an
            // end without width when another tile arrives.
            if (m_Links[link].edge < 2)
                m_Connections[i].endPoints[m_Links[link].edge].polyRef = 0;
            RemoveLinkTo(target, connectionRef);
            FreeLink(link);
        }
    }
}

NavMeshStatus NavMesh::RemoveOffMeshConnection(NavMeshPolyRef ref)
{
    OffMeshConnection* c = GetConnectionRecord(ref);
    if (c == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const int32_t index = int32_t(c - m_Connections);
    // The order matters from here on: the links are found by the reference with the old salt, and
    // next must leave the live list before the free list takes it over.
    RemoveConnectionLinks(index);
    for (int32_t* at = &m_FirstConnection; *at != -1; at = &m_Connections[*at].next)
    {
        if (*at == index)
        {
            *at = c->next;
            break;
        }
    }
    // From here on GetConnectionRecord refuses references handed out for this connection.
    c->salt = NextNavMeshSalt(c->salt);
    c->inUse = 0;
    c->next = m_ConnectionFree;
    m_ConnectionFree = index;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

const OffMeshConnection* NavMesh::GetFirstOffMeshConnection(int32_t* index) const
{
    if (index)
        *index = m_FirstConnection;
    return m_FirstConnection == -1 ? nullptr : &m_Connections[m_FirstConnection];
}

// Steps by the record's own next field, which removal reuses for the free list. A caller that
// removes connections while iterating must fetch the next one first.
const OffMeshConnection* NavMesh::GetNextOffMeshConnection(const OffMeshConnection* connection, int32_t* index) const
{
    const int32_t next = connection ? connection->next : -1;
    if (index)
        *index = next;
    return next == -1 ? nullptr : &m_Connections[next];
}

// The link to fromRef tells which end the traveller enters by, and the other end is the exit: edge
// 1 gives end point 1 as start and 0 as end. These are the positions given at creation, not the
// mapped ones on the ground.
NavMeshStatus NavMesh::GetOffMeshConnectionEndPoints(NavMeshPolyRef fromRef, NavMeshPolyRef connectionRef, Vector3f* start, Vector3f* end) const
{
    const OffMeshConnection* c = GetOffMeshConnection(connectionRef);
    if (c == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (const NavMeshPolyLink* link = GetLink(c->firstLink); link; link = GetNextLink(link))
    {
        if (link->ref != fromRef)
            continue;
        if (link->edge > 1)
            return kNavMeshFailure;
        *start = c->endPoints[link->edge].pos;
        *end = c->endPoints[1 - link->edge].pos;
        return kNavMeshSuccess;
    }
    return kNavMeshFailure;
}

NavMeshStatus NavMesh::GetOffMeshConnectionCrossingPoints(NavMeshPolyRef fromRef, NavMeshPolyRef connectionRef, NavMeshPolyRef toRef,
    const Vector3f& position, Vector3f* start, Vector3f* end) const
{
    const OffMeshConnection* c = GetOffMeshConnection(connectionRef);
    if (c == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshPolyLink* entry = nullptr;
    const NavMeshPolyLink* exit = nullptr;
    for (const NavMeshPolyLink* link = GetLink(c->firstLink); link; link = GetNextLink(link))
    {
        if (link->ref == fromRef && entry == nullptr)
            entry = link;
        if (link->ref == toRef && exit == nullptr)
            exit = link;
    }
    if (entry == nullptr || exit == nullptr)
        return kNavMeshFailure;
    if (entry->edge > 1)
        return c->width <= 0.0f ? kNavMeshSuccess : kNavMeshFailure;
    const int e = entry->edge;
    if (c->width <= 0.0f)
    {
        *start = c->endPoints[e].pos;
        *end = c->endPoints[1 - e].pos;
        return kNavMeshSuccess;
    }
    const Vector3f& a = c->endPoints[e].mapped[0];
    const Vector3f& b = c->endPoints[e].mapped[1];
    const Vector3f& cc = c->endPoints[1 - e].mapped[0];
    const Vector3f& d = c->endPoints[1 - e].mapped[1];
    float t;
    // t is the fraction along the entry segment nearest to position.
    DistancePtSegSqr2D(position, a, b, t);
    // Keeps the entry within the stretch its polygon covers: bmin 51 and bmax 204 allow 0.2 to
    // 0.8, so a t of 0.1 becomes 0.2. The inner max keeps the upper bound from falling below the
    // lower, which std::clamp requires.
    const float te = std::clamp(t, entry->bmin / 255.0f, std::max(entry->bmin / 255.0f, std::min(1.0f, entry->bmax / 255.0f)));
    *start = a + (b - a) * te;
    // The ends face each other with opposite axes, so the exit starts from 1 - t, taken before the
    // entry's clamping. A t of 0.1 aims for 0.9, and an exit link covering 0 to 51 pulls that back
    // to 0.2.
    const float tx = std::min(std::min(1.0f, exit->bmax / 255.0f), std::max(exit->bmin / 255.0f, 1.0f - t));
    *end = cc + (d - cc) * tx;
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshConnectionCostModifier(NavMeshPolyRef ref, float cost)
{
    OffMeshConnection* c = GetConnectionRecord(ref);
    if (c == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // Negative values, and NaN too, are stored as exactly -1, the value StepCostFactor reads as
    // "use the area's cost". Zero is kept as a real modifier.
    c->costModifier = cost >= 0.0f ? cost : -1.0f;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshConnectionFlags(NavMeshPolyRef ref, uint32_t flags)
{
    OffMeshConnection* c = GetConnectionRecord(ref);
    if (c == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // The value goes into areaMask, which ExpandNode tests against the filter; a mask sharing no
    // bit with the filter's closes the connection to that search. The direction bit in the
    // connection's flags is untouched.
    c->areaMask = flags;
    BumpChangeCounter();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::GetOffMeshConnectionUserID(NavMeshPolyRef ref, int32_t* userId) const
{
    const OffMeshConnection* c = GetOffMeshConnection(ref);
    if (c == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    *userId = c->userID;
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshConnectionUserID(NavMeshPolyRef ref, int32_t userId)
{
    OffMeshConnection* c = GetConnectionRecord(ref);
    if (c == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    c->userID = userId;
    return kNavMeshSuccess;
}
} // namespace Tovan
