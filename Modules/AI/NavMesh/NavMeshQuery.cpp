/*
 * Searches for a path over polygons and off-mesh connections with A*, in slices that can be spread
 * over several calls. The calls go in order: InitSlicedFindPath seeds the search,
 * UpdateSlicedFindPath is repeated while the status is in progress, one of the two finalizing
 * methods turns the parent chain around, and GetPathResult copies it out. In between, the search
 * lives in m_Query, the node pool and the open list, so one query object carries one path search
 * at a time. Reading the result resets m_Query but leaves the nodes in the pool.
 */
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
namespace
{
// Keeps the estimate slightly under the straight distance: 100 units count as 99.9.
constexpr float kHeuristicScale = 0.999f;

// The smallest power of two not below a quarter of the nodes, as the pool's hash table needs: 2048
// nodes give 512 buckets, 100 give 32.
int BucketCountFor(int maxNodes)
{
    int buckets = 1;
    while (buckets < maxNodes / 4)
        buckets <<= 1;
    return buckets;
}
}

// The pointers start out null because Init frees the pools first. Its status is dropped here;
// after a rejected node count there is no node pool, and InitSlicedFindPath reports the failure.
NavMeshQuery::NavMeshQuery(const NavMesh* navMesh, int maxNodes) : m_NavMesh(nullptr), m_TinyNodePool(nullptr), m_NodePool(nullptr), m_OpenList(nullptr)
{
    ClearSlicedState();
    (void)Init(navMesh, maxNodes);
}

NavMeshQuery::~NavMeshQuery() { FreePools(); }

void NavMeshQuery::FreePools()
{
    TOVAN_DELETE(m_TinyNodePool, kMemAI);
    TOVAN_DELETE(m_NodePool, kMemAI);
    TOVAN_DELETE(m_OpenList, kMemAI);
    // Init can return right after freeing, and the destructor then frees once more, so no stale
    // pointer may remain.
    m_TinyNodePool = nullptr;
    m_NodePool = nullptr;
    m_OpenList = nullptr;
}

// Can be called again to change mesh or size. The old pools go before the count is checked, so a
// rejected count leaves none. A count of 0 makes only the small pool, and sliced searches are then
// refused.
NavMeshStatus NavMeshQuery::Init(const NavMesh* navMesh, int maxNodes)
{
    m_NavMesh = navMesh;
    FreePools();
    ClearSlicedState();
    // Node indices are 16 bits with 0xFFFF reserved, and below 4 nodes there would be no bucket.
    if (maxNodes != 0 && (maxNodes < 4 || maxNodes > kNavMeshMaxQueryNodes))
        return kNavMeshFailure | kNavMeshInvalidParam;
    m_TinyNodePool = TOVAN_NEW(NavMeshNodePool, kMemAI)(kNavMeshSmallPoolNodes, kNavMeshSmallPoolNodes / 2);
    if (maxNodes == 0)
        return kNavMeshSuccess;
    m_NodePool = TOVAN_NEW(NavMeshNodePool, kMemAI)(maxNodes, BucketCountFor(maxNodes));
    // As many slots as nodes are enough: the open flag keeps a node from being queued twice.
    m_OpenList = TOVAN_NEW(NavMeshNodeQueue, kMemAI)(maxNodes);
    return kNavMeshSuccess;
}

void NavMeshQuery::ClearSlicedState()
{
    // The state is cleared as raw bytes, so its fields must stay plain data. The node pointers
    // become null, which GetPathResult checks for.
    std::memset(static_cast<void*>(&m_Query), 0, sizeof(m_Query));
}

// Answers from the nodes of the latest search, also after GetPathResult, since that does not clear
// the pool.
bool NavMeshQuery::IsInClosedList(NavMeshPolyRef ref) const
{
    if (m_NodePool == nullptr)
        return false;
    const NavMeshNode* node = m_NodePool->FindNode(ref);
    return node && (node->flags & kNavMeshNodeClosed);
}

// The factor applied to distance travelled on this polygon or connection. A connection's own
// modifier comes before its area's cost unless it is -1. The mask keeps the area index within the
// table.
float NavMeshQuery::StepCostFactor(NavMeshPolyRef ref, const QueryFilter* filter) const
{
    if (IsOffMeshConnectionRef(ref))
    {
        const OffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(ref);
        if (connection == nullptr)
            return 1.0f;
        if (connection->costModifier != -1.0f)
            return connection->costModifier;
        return filter->areaCost[connection->area & (kNavMeshMaxAreas - 1)];
    }
    return filter->areaCost[m_NavMesh->GetPolyArea(ref) & (kNavMeshMaxAreas - 1)];
}

// ---- Portals ----

NavMeshStatus NavMeshQuery::PortalOfLink(NavMeshPolyRef from, const NavMeshTile* fromTile, const NavMeshPoly* fromPoly, const NavMeshPolyLink* link,
    Vector3f* left, Vector3f* right) const
{
    // A null fromPoly means the crossing starts on a connection. Either way one side is a
    // connection, and link->edge names the end whose mapped points form the portal.
    if (fromPoly == nullptr || IsOffMeshConnectionRef(link->ref))
    {
        const OffMeshConnection* connection = m_NavMesh->GetOffMeshConnection(fromPoly == nullptr ? from : link->ref);
        if (connection == nullptr || link->edge > 1)
            return kNavMeshFailure;
        const Vector3f& a = connection->endPoints[link->edge].mapped[0];
        const Vector3f& b = connection->endPoints[link->edge].mapped[1];
        if (link->bmin == 0 && link->bmax == 0xFF)
        {
            *left = a;
            *right = b;
        }
        else
        {
            *left = LerpVector(a, b, std::max(0.0f, link->bmin / 255.0f));
            *right = LerpVector(a, b, std::min(1.0f, link->bmax / 255.0f));
        }
        return kNavMeshSuccess;
    }
    if (link->edge >= fromPoly->vertCount)
        return kNavMeshFailure | kNavMeshInvalidParam;
    Vector3f l = TileVertex(fromTile, fromPoly->verts[link->edge]);
    Vector3f r = TileVertex(fromTile, fromPoly->verts[(link->edge + 1) % fromPoly->vertCount]);
    // A link may cover just part of its edge. On an edge from x 0 to 10, bmin 51 and bmax 204
    // leave the portal from 2 to 8. Links with side 0xFF use the whole edge.
    if (link->side != 0xFF && !(link->bmin == 0 && link->bmax == 0xFF))
    {
        // Copies, because l is overwritten before r is worked out from the same two points.
        const Vector3f a = l, b = r;
        l = LerpVector(a, b, link->bmin / 255.0f);
        r = LerpVector(a, b, link->bmax / 255.0f);
    }
    *left = NavMesh::TileToWorld(fromTile, l);
    *right = NavMesh::TileToWorld(fromTile, r);
    return kNavMeshSuccess;
}

NavMeshStatus NavMeshQuery::GetPortalPoints(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f* left, Vector3f* right) const
{
    const NavMeshTile* fromTile = nullptr;
    const NavMeshPoly* fromPoly = nullptr;
    // Between two polygons both references must resolve, and anything else is an invalid
    // parameter. With a connection involved, a missing link is a plain failure instead.
    const bool viaConnection = IsOffMeshConnectionRef(from) || IsOffMeshConnectionRef(to);
    if (!viaConnection)
    {
        const NavMeshTile* toTile;
        const NavMeshPoly* toPoly;
        if (NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly)) ||
            NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(to, &toTile, &toPoly)))
            return kNavMeshFailure | kNavMeshInvalidParam;
    }
    else if (!IsOffMeshConnectionRef(from))
        (void)m_NavMesh->GetTileAndPolyByRef(from, &fromTile, &fromPoly);
    const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(from);
    while (link && link->ref != to)
        link = m_NavMesh->GetNextLink(link);
    if (link == nullptr)
        return viaConnection ? kNavMeshFailure : kNavMeshFailure | kNavMeshInvalidParam;
    return PortalOfLink(from, fromTile, fromPoly, link, left, right);
}

// ---- Heuristic points ----

bool NavMeshQuery::ConnectionNearestStart(const OffMeshConnection* connection, const Vector3f& position, Vector3f* out) const
{
    // Picks the end nearer to position, comparing squared distances between mapped[0] points; on a
    // tie the second end wins. With an end unattached there is no estimate and out is left alone.
    if (connection->endPoints[0].polyRef == 0 || connection->endPoints[1].polyRef == 0)
        return false;
    const Vector3f& a = connection->endPoints[0].mapped[0];
    const Vector3f& b = connection->endPoints[1].mapped[0];
    const Vector3f da = a - position, db = b - position;
    *out = Dot(da, da) < Dot(db, db) ? a : b;
    return true;
}

// ---- Sliced path search ----

NavMeshStatus NavMeshQuery::InitSlicedFindPath(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
    const QueryFilter* filter)
{
    ClearSlicedState();
    // Stays in place through the early returns below, so a later update or finalize call reports
    // failure too.
    m_Query.status = kNavMeshFailure;
    m_Query.startRef = startRef;
    m_Query.endRef = endRef;
    m_Query.startPos = startPos;
    m_Query.endPos = endPos;
    // Only the pointer is kept, so the filter must outlive the updates of this search.
    m_Query.filter = filter;
    if (m_NodePool == nullptr || filter == nullptr || !m_NavMesh->IsValidPolyRef(startRef) || !m_NavMesh->IsValidPolyRef(endRef))
        return kNavMeshFailure | kNavMeshInvalidParam;
    // The end is not tested here: if the filter rejects it, ExpandNode never reaches it and the
    // path comes out partial.
    if (!PassesFilter(startRef, filter))
        return kNavMeshFailure;
    // No node is created in this case; the finalizing methods and GetPathResult recognise equal
    // references and answer with a path of one.
    if (startRef == endRef)
    {
        m_Query.status = kNavMeshSuccess;
        return m_Query.status;
    }
    m_NodePool->Clear();
    m_OpenList->Clear();

    Vector3f closest = startPos;
    if (IsOffMeshConnectionRef(startRef))
    {
        // With an end unattached the start's estimate stays 0: it only seeds the partial result.
        if (!ConnectionNearestStart(m_NavMesh->GetOffMeshConnection(startRef), endPos, &closest))
            closest = endPos;
    }
    else if (NavMeshStatusFailed(ClosestPointOnPoly(startRef, endPos, &closest)))
        closest = endPos;
    const float h0 = Magnitude(endPos - closest) * kHeuristicScale;

    // Cannot be null: the pool was just cleared and holds at least 4 nodes.
    NavMeshNode* start = m_NodePool->GetNode(startRef);
    start->pos = startPos;
    start->cost = 0.0f;
    start->total = h0;
    // The parent bits are 0, which marks the start and ends each walk up the chain.
    start->flags = kNavMeshNodeOpen;
    start->id = startRef;
    m_OpenList->Push(start);
    m_Query.status = kNavMeshInProgress;
    // Seeding the best node with the start means that even a search that gets nowhere has a chain
    // to return.
    m_Query.lastBestNode = start;
    m_Query.lastBestNodeCost = h0;
    return m_Query.status;
}

// Tries each link of the polygon or connection just closed: filters the neighbour, places its node
// on the portal, prices it, and queues it if this way is cheaper than the one known.
void NavMeshQuery::ExpandNode(NavMeshNode* best)
{
    // Every link targets a live polygon or connection (removing either removes the links into
    // it), so the polygons are resolved without checks here.
    const NavMeshPolyRef bestRef = best->id;
    const NavMeshTile* bestTile = nullptr;
    const NavMeshPoly* bestPoly = nullptr;
    if (!IsOffMeshConnectionRef(bestRef))
        m_NavMesh->GetTileAndPolyByRefUnsafe(bestRef, &bestTile, &bestPoly);
    const NavMeshNode* parent = m_NodePool->GetNodeAtIndex(best->ParentIndex());
    const NavMeshPolyRef parentRef = parent ? parent->id : 0;
    const QueryFilter* filter = m_Query.filter;
    // The stretch from best's position to the portal lies on best itself, so best's area sets the
    // price. From cost 10, a distance of 4 at factor 2 makes 18.
    const float bestFactor = bestPoly ? filter->areaCost[bestPoly->area & (kNavMeshMaxAreas - 1)] : StepCostFactor(bestRef, filter);
    const NavMeshPolyLink* first = bestPoly ? m_NavMesh->GetLink(bestTile->polyLinks[bestPoly - bestTile->polys]) : m_NavMesh->GetFirstLink(bestRef);
    for (const NavMeshPolyLink* link = first; link; link = m_NavMesh->GetNextLink(link))
    {
        const NavMeshPolyRef neighbourRef = link->ref;
        // Going straight back to where best was reached from cannot shorten the path.
        if (neighbourRef == 0 || neighbourRef == parentRef)
            continue;
        const NavMeshTile* neighbourTile = nullptr;
        const NavMeshPoly* neighbourPoly = nullptr;
        const OffMeshConnection* connection = nullptr;
        if (IsOffMeshConnectionRef(neighbourRef))
        {
            connection = m_NavMesh->GetOffMeshConnection(neighbourRef);
            if (connection == nullptr || (connection->areaMask & filter->areaMask) == 0)
                continue;
        }
        else
        {
            m_NavMesh->GetTileAndPolyByRefUnsafe(neighbourRef, &neighbourTile, &neighbourPoly);
            if ((neighbourPoly->flags & filter->areaMask) == 0)
                continue;
        }
        NavMeshNode* neighbour = m_NodePool->GetNode(neighbourRef);
        if (neighbour == nullptr)
        {
            // A full pool does not stop the search: it goes on among the nodes it has, and the
            // flag travels with the result because the path may no longer be the cheapest.
            m_Query.status |= kNavMeshOutOfNodes;
            continue;
        }
        // The position is chosen at the first visit and kept when a cheaper way turns up later;
        // only cost and parent change then.
        if ((neighbour->flags & (kNavMeshNodeOpen | kNavMeshNodeClosed)) == 0)
        {
            Vector3f left, right;
            if (NavMeshStatusFailed(PortalOfLink(bestRef, bestTile, bestPoly, link, &left, &right)))
                continue;
            const Vector3f portal = right - left;
            // Portals up to 0.01 long are treated as a point.
            if (Dot(portal, portal) > 1e-4f)
            {
                float t;
                DistancePtSegSqr2D(best->pos, left, right, t);
                // The nearest point is held off the portal's corners: on a portal from 0 to 10, a
                // nearest point at 0 moves to 0.5.
                neighbour->pos = LerpVector(left, right, std::clamp(t, 0.05f, 0.95f));
            }
            else
                neighbour->pos = left;
        }
        float cost = best->cost + Magnitude(neighbour->pos - best->pos) * bestFactor;
        float heuristic;
        const bool reached = (neighbour->flags & (kNavMeshNodeOpen | kNavMeshNodeClosed)) != 0;
        if (neighbourRef == m_Query.endRef)
        {
            // Reaching the end polygon is not yet reaching the end position, so the last leg is
            // paid at the end polygon's own factor. Nothing remains to estimate after that.
            cost += Magnitude(m_Query.endPos - neighbour->pos) * StepCostFactor(neighbourRef, filter);
            heuristic = 0.0f;
        }
        // A node reached before through a parent holds cost + h for the same heuristic h, which
        // depends only on its polygon and the end: rounding is monotonic, so a cost no lower than
        // its stored one gives a total no lower than its stored total and the link is skipped
        // below anyway. Its heuristic already had its turn at being the last best one. Most links
        // of a search lead back to reached nodes, so this saves the boundary distance for them.
        else if (reached && neighbour->ParentIndex() != 0 && cost >= neighbour->cost)
            continue;
        else if (connection != nullptr)
        {
            Vector3f nearest;
            if (!ConnectionNearestStart(connection, m_Query.endPos, &nearest))
                continue;
            heuristic = Magnitude(m_Query.endPos - nearest) * kHeuristicScale;
        }
        else
        {
            // Measured in the tile's frame: the transform is rigid.
            bool inside;
            const Vector3f end = NavMesh::WorldToTile(neighbourTile, m_Query.endPos);
            heuristic = Magnitude(end - ClosestPointOnGroundPolyBoundary(neighbourTile, neighbourPoly, end, inside)) * kHeuristicScale;
        }
        // Remembers the node estimated closest to the end, the fallback when the end is never
        // reached. A node seen for the first time always passes the test on total below, so the
        // one recorded here does get its id and parent.
        if (heuristic < m_Query.lastBestNodeCost)
        {
            m_Query.lastBestNodeCost = heuristic;
            m_Query.lastBestNode = neighbour;
        }
        const float total = cost + heuristic;
        if (reached && total >= neighbour->total)
            continue;
        neighbour->cost = cost;
        neighbour->total = total;
        neighbour->id = neighbourRef;
        neighbour->SetParentIndex(m_NodePool->GetNodeIndex(best));
        // A closed node with a better total is opened again, so the saving reaches its neighbours.
        neighbour->flags &= ~kNavMeshNodeClosed;
        // The total has just been shown to be lower, the one change Modify can handle.
        if (neighbour->flags & kNavMeshNodeOpen)
            m_OpenList->Modify(neighbour);
        else
        {
            neighbour->flags |= kNavMeshNodeOpen;
            m_OpenList->Push(neighbour);
        }
    }
}

// Expands up to maxIterations nodes and returns the status, still in progress if there is more to
// do. The open list carries over between calls, so slicing does not change the order of expansion.
NavMeshStatus NavMeshQuery::UpdateSlicedFindPath(int maxIterations, int* doneIterations)
{
    if (doneIterations)
        *doneIterations = 0;
    if (!NavMeshStatusInProgress(m_Query.status))
        return m_Query.status;
    // The mesh may have changed since the previous call, so references checked at the start are
    // checked again.
    if (!m_NavMesh->IsValidPolyRef(m_Query.startRef) || !m_NavMesh->IsValidPolyRef(m_Query.endRef))
    {
        m_Query.status = kNavMeshFailure;
        return m_Query.status;
    }
    int iterations = 0;
    while (iterations < maxIterations && !m_OpenList->Empty())
    {
        NavMeshNode* best = m_OpenList->Pop();
        best->flags = (best->flags & ~kNavMeshNodeOpen) | kNavMeshNodeClosed;
        ++iterations;
        // The search ends when the end node is taken off the list, not when it is first seen:
        // until then a cheaper way into it could still turn up.
        if (best->id == m_Query.endRef)
        {
            m_Query.lastBestNode = best;
            // The detail bits, such as the one for a full pool, are carried into the final status.
            m_Query.status = kNavMeshSuccess | (m_Query.status & kNavMeshStatusDetailMask);
            if (doneIterations)
                *doneIterations = iterations;
            return m_Query.status;
        }
        const NavMeshNode* parent = m_NodePool->GetNodeAtIndex(best->ParentIndex());
        // A node may have waited in the list while its polygon was removed. ExpandNode resolves
        // best without checks, so this test has to come first.
        if (!m_NavMesh->IsValidPolyRef(best->id) || (parent && !m_NavMesh->IsValidPolyRef(parent->id)))
        {
            m_Query.status = kNavMeshFailure;
            if (doneIterations)
                *doneIterations = iterations;
            return m_Query.status;
        }
        ExpandNode(best);
    }
    // An empty list is a success even when the end was not reached. FinalizeSlicedFindPath then
    // starts from the last best node and marks the result as partial.
    if (m_OpenList->Empty())
        m_Query.status = kNavMeshSuccess | (m_Query.status & kNavMeshStatusDetailMask);
    if (doneIterations)
        *doneIterations = iterations;
    return m_Query.status;
}

// Turns the parent chain ending at from around so that each node names its successor; returns
// the number of nodes and leaves the start node as the path start.
int NavMeshQuery::ReverseChain(NavMeshNode* from)
{
    // For A, B, C with C reached last, the parents C to B to A become A to B to C, and the count
    // is 3. Run it once per search: afterwards C has no parent, and a second call from C would
    // return 1.
    NavMeshNode* previous = nullptr;
    NavMeshNode* node = from;
    int count = 0;
    do
    {
        // Fetched before the next line overwrites the only reference to it.
        NavMeshNode* next = m_NodePool->GetNodeAtIndex(node->ParentIndex());
        node->SetParentIndex(m_NodePool->GetNodeIndex(previous));
        previous = node;
        node = next;
        ++count;
    } while (node);
    m_Query.pathStartNode = previous;
    return count;
}

// Only a failed search is refused, so it can also be called while the search is in progress and
// then gives the way to the best node so far. GetPathResult needs this call, or the partial one,
// to know where the path starts.
NavMeshStatus NavMeshQuery::FinalizeSlicedFindPath(int* pathCount)
{
    *pathCount = 0;
    if (NavMeshStatusFailed(m_Query.status))
    {
        ClearSlicedState();
        return kNavMeshFailure;
    }
    const NavMeshStatus details = m_Query.status & kNavMeshStatusDetailMask;
    if (m_Query.startRef == m_Query.endRef)
    {
        *pathCount = 1;
        return kNavMeshSuccess | details;
    }
    if (m_Query.lastBestNode == nullptr)
    {
        ClearSlicedState();
        return kNavMeshFailure;
    }
    // The chain stops short of the end, and the caller learns it from this bit.
    if (m_Query.lastBestNode->id != m_Query.endRef)
        m_Query.status |= kNavMeshPartialResult;
    *pathCount = ReverseChain(m_Query.lastBestNode);
    return kNavMeshSuccess | (m_Query.status & kNavMeshStatusDetailMask);
}

// Ends the path at a polygon of an existing corridor instead of at the best node. The corridor is
// tried from its far end: for A, B, C with nodes only for A and B, the path ends at B. No partial
// bit is added, and finding no node keeps the search state.
NavMeshStatus NavMeshQuery::FinalizeSlicedFindPathPartial(const NavMeshPolyRef* existing, int existingCount, int* pathCount)
{
    *pathCount = 0;
    if (existingCount <= 0 || existing == nullptr)
        return kNavMeshFailure;
    if (NavMeshStatusFailed(m_Query.status))
    {
        ClearSlicedState();
        return kNavMeshFailure;
    }
    const NavMeshStatus details = m_Query.status & kNavMeshStatusDetailMask;
    if (m_Query.startRef == m_Query.endRef)
    {
        *pathCount = 1;
        return kNavMeshSuccess | details;
    }
    NavMeshNode* node = nullptr;
    for (int i = existingCount - 1; i >= 0 && node == nullptr; --i)
        node = m_NodePool->FindNode(existing[i]);
    if (node == nullptr)
        return kNavMeshFailure;
    *pathCount = ReverseChain(node);
    return kNavMeshSuccess | details;
}

// Can be read once per search, as each way out clears m_Query. A path of 3 needs a maxPath of 4 to
// come back without the buffer bit.
NavMeshStatus NavMeshQuery::GetPathResult(NavMeshPolyRef* path, int* pathCount, int maxPath)
{
    *pathCount = 0;
    if (NavMeshStatusFailed(m_Query.status))
    {
        ClearSlicedState();
        return kNavMeshFailure;
    }
    NavMeshStatus details = m_Query.status & kNavMeshStatusDetailMask;
    if (m_Query.startRef == m_Query.endRef)
    {
        if (maxPath < 1)
        {
            ClearSlicedState();
            return kNavMeshSuccess | details | kNavMeshBufferTooSmall;
        }
        path[0] = m_Query.startRef;
        *pathCount = 1;
        ClearSlicedState();
        return kNavMeshSuccess | details;
    }
    // No finalizing call has set a start, so there is no chain to follow.
    if (m_Query.pathStartNode == nullptr)
    {
        ClearSlicedState();
        return kNavMeshFailure;
    }
    int written = 0;
    // After ReverseChain the parent index leads to the successor, so this walk runs from start to
    // end.
    for (NavMeshNode* node = m_Query.pathStartNode; node; node = m_NodePool->GetNodeAtIndex(node->ParentIndex()))
    {
        if (written >= maxPath)
            break;
        path[written++] = node->id;
        // The copy stops once maxPath ids are written, also when the corridor ends there.
        if (written == maxPath)
        {
            details |= kNavMeshBufferTooSmall;
            break;
        }
    }
    // Without room the loop stops before its own check can set the bit.
    if (maxPath <= 0)
        details |= kNavMeshBufferTooSmall;
    *pathCount = written;
    // The status bits were copied to details above, since this erases them.
    ClearSlicedState();
    return kNavMeshSuccess | details;
}
} // namespace Tovan
