// Searches that explore the mesh around a position without a full path search: the walk of a
// ray along the surface, constrained movement, the nearest wall, the wall segments of one
// polygon and the local neighbourhood. Each works in its start tile's frame (all tiles of a
// surface share it) and turns results into world space with that tile's transform.
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include <cfloat>
#include <cmath>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"

namespace Tovan
{
namespace
{
constexpr NavMeshStatus kInvalidStart = kNavMeshFailure | kNavMeshInvalidParam;
// When the queue is full, further polygons are not explored, which bounds the work of one local
// search.
constexpr int kLocalQueueSize = 48;
// Also the stride of the neighbour arrays: the entries of edge j start at j * kNeighboursPerEdge.
constexpr int kNeighboursPerEdge = 4;
// Through convex polygons a ray enters each polygon once, so a walk this long has met links that
// lead round in a circle (a damaged tile): it ends there instead of running on.
constexpr int kMaxRaycastSteps = 1 << 16;

// A first-in first-out queue of at most kLocalQueueSize nodes; taking shifts the rest up.
struct LocalNodeQueue
{
    NavMeshNode* nodes[kLocalQueueSize];
    int count = 0;

    bool Full() const { return count >= kLocalQueueSize; }
    // Does not check for room: callers test Full() first, or push onto a new queue.
    void Push(NavMeshNode* node) { nodes[count++] = node; }
    // The queue must not be empty. Taking from the front makes the searches breadth-first, so
    // polygons fewer links away from the start are handled first.
    NavMeshNode* Take()
    {
        NavMeshNode* first = nodes[0];
        for (int i = 1; i < count; ++i)
            nodes[i - 1] = nodes[i];
        --count;
        return first;
    }
};

Vector3f NormalizedOrZeroVector(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A zero-length vector has no direction; returning zero avoids a division by zero.
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

// Whether the two polygons overlap in x-z: no edge of either separates them.
bool PolygonsOverlap2D(const Vector3f* a, int na, const Vector3f* b, int nb)
{
    // Polygons that merely share an edge project onto touching ranges. The tolerance makes such
    // contact count as separation and not as overlap.
    const float kEps = 1e-4f;
    const Vector3f* polys[2] = {a, b};
    const int counts[2] = {na, nb};
    for (int p = 0; p < 2; ++p)
    {
        const Vector3f* edges = polys[p];
        for (int i = 0, j = counts[p] - 1; i < counts[p]; j = i++)
        {
            // The candidate axis is perpendicular to the edge in x-z. It is not normalized, so
            // projections, and with them the effect of kEps, scale with the edge length.
            const float nx = edges[i].z - edges[j].z, nz = -(edges[i].x - edges[j].x);
            float amin = FLT_MAX, amax = -FLT_MAX, bmin = FLT_MAX, bmax = -FLT_MAX;
            for (int k = 0; k < na; ++k)
            {
                const float d = nx * a[k].x + nz * a[k].z;
                amin = std::fmin(amin, d);
                amax = std::fmax(amax, d);
            }
            for (int k = 0; k < nb; ++k)
            {
                const float d = nx * b[k].x + nz * b[k].z;
                bmin = std::fmin(bmin, d);
                bmax = std::fmax(bmax, d);
            }
            // A polygon without vertices keeps its minimum at FLT_MAX and its maximum at -FLT_MAX,
            // so against a polygon that has edges it comes out as separated.
            if (bmax < amin + kEps || bmin > amax - kEps)
                return false;
        }
    }
    return true;
}

// The link of poly to follow across edge: an internal link, a border link covering the whole
// edge, or a partial border link whose span holds the ray's crossing coordinate.
const NavMeshPolyLink* FindCrossingLink(const NavMesh* mesh, NavMeshPolyRef ref, const Vector3f& left, const Vector3f& right, int edge,
    const Vector3f& crossing)
{
    for (const NavMeshPolyLink* link = mesh->GetFirstLink(ref); link; link = mesh->GetNextLink(link))
    {
        if (IsOffMeshConnectionRef(link->ref) || link->edge != edge)
            continue;
        if (link->side == 0xFF || (link->bmin == 0 && link->bmax == 0xFF))
            return link;
        // The span is measured along z for sides 0 and 4 and along x for the others. bmin and bmax
        // are fractions of the edge in 255ths: with z running from 0 to 10, a span of 51 to 102
        // covers z from 2 to 4.
        const int axis = (link->side == 0 || link->side == 4) ? 2 : 0;
        const float scale = 1.0f / 255.0f;
        float lo = left[axis] + (right[axis] - left[axis]) * (link->bmin * scale);
        float hi = left[axis] + (right[axis] - left[axis]) * (link->bmax * scale);
        // The edge may run towards smaller coordinates; with z from 10 to 0 the same span gives 8
        // and 6, which have to be swapped for the range test.
        if (lo > hi)
            std::swap(lo, hi);
        // Both ends are inclusive, so a crossing exactly where two spans meet takes whichever link
        // comes first in the list.
        if (crossing[axis] >= lo && crossing[axis] <= hi)
            return link;
    }
    return nullptr;
}

// The neighbours of an edge are packed from the front, so the first zero ends the list.
bool AnyNeighbourPasses(const NavMeshQuery& query, const NavMeshPolyRef* neighbours, const QueryFilter* filter)
{
    for (int k = 0; k < kNeighboursPerEdge && neighbours[k] != 0; ++k)
        if (query.PassesFilter(neighbours[k], filter))
            return true;
    return false;
}
}

// Walks from polygon to polygon. Each step clips the segment against the current polygon, finds
// the edge it leaves by and follows the link there if the filter accepts the polygon behind it.
// hit->t is the fraction of the segment covered, 1 when the end is reached. The filter is not
// asked about the start polygon, and path may hold fewer polygons than were crossed.
NavMeshStatus NavMeshQuery::Raycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const QueryFilter* filter,
    NavMeshRaycastHit* hit, NavMeshPolyRef* path, int* pathCount, int maxPath) const
{
    *hit = NavMeshRaycastHit{0.0f, Vector3f(0, 0, 0), 0.0f, 0, 0};
    if (pathCount)
        *pathCount = 0;
    const NavMeshTile* startTile;
    const NavMeshPoly* startPoly;
    if (IsOffMeshConnectionRef(startRef) || NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(startRef, &startTile, &startPoly)))
        return kInvalidStart;
    const Vector3f s = NavMesh::WorldToTile(startTile, startPos);
    const Vector3f e = NavMesh::WorldToTile(startTile, endPos);

    NavMeshStatus status = kNavMeshSuccess;
    NavMeshPolyRef current = startRef, previous = startRef;
    float t = 0.0f, costFactor = 0.0f;
    int n = 0;
    Vector3f normal(0, 0, 0);
    bool crossed = true;
    Vector3f verts[kNavMeshVertsPerPoly];
    for (int steps = 0;; ++steps)
    {
        // Running out of steps is turned into a missing polygon, so both cases leave through the
        // same exit; only the step limit adds a status flag.
        const int count = steps < kMaxRaycastSteps ? m_NavMesh->GetPolyGeometry(current, verts, nullptr, 0) : 0;
        if (count == 0)
        {
            if (steps >= kMaxRaycastSteps)
                status |= kNavMeshOutOfNodes;
            crossed = false;
            break;
        }
        float tmin, tmax;
        int segMin, segMax;
        if (!IntersectSegmentPoly2D(s, e, verts, count, tmin, tmax, &segMin, &segMax) && segMax != -1)
        {
            crossed = false;
            break;
        }
        // t only grows, and just the newly covered stretch is charged: going from 0.2 to 0.5
        // through an area of cost 2 adds 0.6. The sum is multiplied by the ray's length at the
        // end.
        if (tmax > t)
        {
            costFactor += (tmax - t) * filter->areaCost[m_NavMesh->GetPolyArea(current) & (kNavMeshMaxAreas - 1)];
            t = tmax;
        }
        // A full path array stops the recording, not the walk, so the hit stays exact.
        if (n < maxPath)
            path[n++] = current;
        else
            status |= kNavMeshBufferTooSmall;
        // No exit edge means that the segment ends in this polygon. Equal lastPoly and nextPoly
        // tell the caller that no wall was hit.
        if (segMax == -1)
        {
            t = 1.0f;
            hit->lastPoly = current;
            hit->nextPoly = current;
            break;
        }
        const Vector3f& left = verts[segMax];
        const Vector3f& right = verts[(segMax + 1) % count];
        const NavMeshPolyLink* link = FindCrossingLink(m_NavMesh, current, left, right, segMax, LerpVector(s, e, tmax));
        if (link != nullptr && PassesFilter(link->ref, filter))
        {
            // Kept so that a walk that breaks off in the next polygon can still name the last one
            // it crossed.
            previous = current;
            current = link->ref;
            continue;
        }
        // The perpendicular that points into the polygon, back towards the ray. An edge from (0,
        // 0) to (0, 1) in x-z gives (1, 0, 0), and the interior lies at positive x.
        const float dx = right.x - left.x, dz = right.z - left.z;
        normal = NormalizedOrZeroVector(Vector3f(dz, 0.0f, -dx));
        hit->lastPoly = current;
        // Nonzero when a polygon lies behind the edge but the filter refused it, zero when no link
        // takes the ray across.
        hit->nextPoly = link != nullptr ? link->ref : 0;
        break;
    }
    // The walk broke off between two polygons and not at a wall, so the normal stays zero and both
    // polygons are reported.
    if (!crossed)
    {
        hit->lastPoly = previous;
        hit->nextPoly = current;
    }
    hit->t = t;
    hit->pathCost = Magnitude(endPos - startPos) * costFactor;
    hit->hitNormal = NavMesh::TileToWorldDirection(startTile, normal);
    if (pathCount)
        *pathCount = n;
    return status;
}

// Floods outward from the start polygon inside a circle around the move. If a polygon containing
// the end is found, the end itself is the result; otherwise it is the point nearest to the end on
// the candidate edges met. Containment is tested in x-z only, and an end that is reached keeps its
// own height.
NavMeshStatus NavMeshQuery::MoveAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const QueryFilter* filter,
    Vector3f* resultPos, NavMeshPolyRef* visited, int* visitedCount, int maxVisited) const
{
    *visitedCount = 0;
    const NavMeshTile* startTile;
    const NavMeshPoly* startPoly;
    if (startRef == 0 || IsOffMeshConnectionRef(startRef) || NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(startRef, &startTile, &startPoly)))
        return kInvalidStart;
    if (!PassesFilter(startRef, filter))
        return kNavMeshFailure;
    const Vector3f start = NavMesh::WorldToTile(startTile, startPos);
    const Vector3f end = NavMesh::WorldToTile(startTile, endPos);

    // This pool belongs to the query object and FindLocalNeighbourhood uses it too, so each search
    // clears it first and two of them must not overlap on one object, although the methods are
    // const.
    NavMeshNodePool* pool = m_TinyNodePool;
    pool->Clear();
    NavMeshNode* startNode = pool->GetNode(startRef);
    startNode->pos = start;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->flags = kNavMeshNodeClosed;
    startNode->id = startRef;
    LocalNodeQueue queue;
    queue.Push(startNode);

    // The circle has the move as its diameter. Going from x = 0 to x = 4 gives centre 2 and radius
    // 2.001; the small margin keeps the radius above zero when start and end coincide.
    const Vector3f searchPos = (start + end) * 0.5f;
    const float searchRadius = Magnitude(end - start) * 0.5f + 0.001f;
    const float searchRadSqr = searchRadius * searchRadius;
    Vector3f bestPos = start;
    NavMeshNode* bestNode = nullptr;
    float bestDist = FLT_MAX;
    Vector3f verts[kNavMeshVertsPerPoly];
    NavMeshPolyRef neighbours[kNavMeshVertsPerPoly * kNeighboursPerEdge];
    while (queue.count > 0)
    {
        NavMeshNode* node = queue.Take();
        const int count = m_NavMesh->GetPolyGeometry(node->id, verts, neighbours, kNeighboursPerEdge);
        if (count == 0)
            continue;
        // The end is inside when it lies on the inner side of each edge or exactly on it; the
        // first edge that fails stops the loop.
        bool inside = true;
        for (int i = 0, j = count - 1; i < count && inside; j = i++)
            inside = (verts[i].x - verts[j].x) * (end.z - verts[j].z) <= (verts[i].z - verts[j].z) * (end.x - verts[j].x);
        if (inside)
        {
            bestPos = end;
            bestNode = node;
            break;
        }
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            // Cleared only when some neighbour can be entered. An edge whose neighbours are
            // absent, already visited, refused by the filter or outside the circle remains a
            // candidate for the closest point.
            bool wall = true;
            const NavMeshPolyRef* edgeNeighbours = &neighbours[j * kNeighboursPerEdge];
            for (int k = 0; k < kNeighboursPerEdge; ++k)
            {
                if (edgeNeighbours[k] == 0)
                    continue;
                NavMeshNode* next = pool->GetNode(edgeNeighbours[k]);
                if (next == nullptr || (next->flags & kNavMeshNodeClosed) || !PassesFilter(edgeNeighbours[k], filter))
                    continue;
                float tseg;
                if (DistancePtSegSqr2D(searchPos, verts[j], verts[i], tseg) > searchRadSqr)
                    continue;
                wall = false;
                // With no room left the neighbour stays unmarked, so another polygon can still
                // queue it later.
                if (!queue.Full())
                {
                    next->id = edgeNeighbours[k];
                    next->pos = node->pos;
                    next->SetParentIndex(pool->GetNodeIndex(node));
                    // Marking at the time of queueing, not of taking, keeps a polygon from being
                    // queued twice and its parent from being overwritten.
                    next->flags |= kNavMeshNodeClosed;
                    queue.Push(next);
                }
            }
            if (wall)
            {
                float tseg;
                const float distSqr = DistancePtSegSqr2D(end, verts[j], verts[i], tseg);
                // The strict comparison keeps the first edge found when two are equally near, such
                // as at a shared corner.
                if (distSqr < bestDist)
                {
                    bestDist = distSqr;
                    bestPos = LerpVector(verts[j], verts[i], tseg);
                    bestNode = node;
                }
            }
        }
    }

    NavMeshStatus status = kNavMeshSuccess;
    int written = 0;
    // Without a best node, for example when the start polygon yields no geometry, the result is
    // the start position and the visited list is empty.
    if (bestNode != nullptr)
    {
        // The chain runs from the best node back to the start; the visited list starts there.
        NavMeshNode* chain[kNavMeshSmallPoolNodes];
        int length = 0;
        for (NavMeshNode* node = bestNode; node && length < kNavMeshSmallPoolNodes; node = pool->GetNodeAtIndex(node->ParentIndex()))
            chain[length++] = node;
        for (int i = length - 1; i >= 0; --i)
        {
            // When the array is too short, the polygons nearest the start are kept; the resulting
            // position is not affected.
            if (written >= maxVisited)
            {
                status |= kNavMeshBufferTooSmall;
                break;
            }
            visited[written++] = chain[i]->id;
        }
    }
    *resultPos = NavMesh::TileToWorld(startTile, bestPos);
    *visitedCount = written;
    return status;
}

// Expands polygons in order of travelled distance while the nearest wall found so far shrinks the
// search radius. If no wall is found, hitDistance is the square root of FLT_MAX, the normal is
// zero, and hitPos and hitMask are left unwritten, so callers have to check the distance first.
NavMeshStatus NavMeshQuery::FindDistanceToWall(NavMeshPolyRef startRef, const Vector3f& centerPos, const QueryFilter* filter, float* hitDistance,
    Vector3f* hitPos, Vector3f* hitNormal, uint32_t* hitMask) const
{
    const NavMeshTile* startTile;
    const NavMeshPoly* startPoly;
    if (IsOffMeshConnectionRef(startRef) || NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(startRef, &startTile, &startPoly)))
        return kInvalidStart;
    if (m_NodePool == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const Vector3f center = NavMesh::WorldToTile(startTile, centerPos);
    // Both are cleared together because the open list holds pointers to nodes of the pool.
    m_NodePool->Clear();
    m_OpenList->Clear();
    NavMeshNode* startNode = m_NodePool->GetNode(startRef);
    startNode->pos = center;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->flags = kNavMeshNodeOpen;
    startNode->id = startRef;
    m_OpenList->Push(startNode);

    NavMeshStatus status = kNavMeshSuccess;
    float radiusSqr = FLT_MAX;
    bool found = false;
    Vector3f wallPos(0, 0, 0);
    float wallDx = 0.0f, wallDz = 0.0f;
    Vector3f verts[kNavMeshVertsPerPoly];
    NavMeshPolyRef neighbours[kNavMeshVertsPerPoly * kNeighboursPerEdge];
    while (!m_OpenList->Empty())
    {
        NavMeshNode* best = m_OpenList->Pop();
        best->flags = (best->flags & ~kNavMeshNodeOpen) | kNavMeshNodeClosed;
        const NavMeshNode* parent = m_NodePool->GetNodeAtIndex(best->ParentIndex());
        const NavMeshPolyRef parentRef = parent ? parent->id : 0;
        const int count = m_NavMesh->GetPolyGeometry(best->id, verts, neighbours, kNeighboursPerEdge);
        if (count == 0)
            continue;
        // Walls are measured before neighbours are visited, so the second loop already works with
        // the radius tightened by this polygon.
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            const NavMeshPolyRef* edgeNeighbours = &neighbours[j * kNeighboursPerEdge];
            // One passable neighbour is enough for the whole edge to count as open.
            if (edgeNeighbours[0] != 0 && AnyNeighbourPasses(*this, edgeNeighbours, filter))
                continue;
            float tseg;
            const float distSqr = DistancePtSegSqr2D(center, verts[j], verts[i], tseg);
            // An equally distant wall found later replaces the earlier one, together with its
            // flags and direction.
            if (distSqr > radiusSqr)
                continue;
            radiusSqr = distSqr;
            found = true;
            wallPos = LerpVector(verts[j], verts[i], tseg);
            if (hitMask)
                *hitMask = m_NavMesh->GetPolyFlags(best->id);
            wallDx = verts[i].x - verts[j].x;
            wallDz = verts[i].z - verts[j].z;
        }
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            const NavMeshPolyRef* edgeNeighbours = &neighbours[j * kNeighboursPerEdge];
            for (int k = 0; k < kNeighboursPerEdge && edgeNeighbours[k] != 0; ++k)
            {
                const NavMeshPolyRef neighbourRef = edgeNeighbours[k];
                if (neighbourRef == parentRef || IsOffMeshConnectionRef(neighbourRef))
                    continue;
                float tseg;
                // A neighbour behind an edge farther away than the nearest known wall cannot be
                // entered through it at a smaller distance, so it is pruned.
                if (DistancePtSegSqr2D(center, verts[j], verts[i], tseg) > radiusSqr || !PassesFilter(neighbourRef, filter))
                    continue;
                NavMeshNode* node = m_NodePool->GetNode(neighbourRef);
                if (node == nullptr)
                {
                    // The search goes on with the nodes it has, but a nearer wall may have been
                    // missed, which the status tells the caller.
                    status |= kNavMeshOutOfNodes;
                    continue;
                }
                if (node->flags & kNavMeshNodeClosed)
                    continue;
                // A node fresh from the pool is not open yet. Its position is set once, to the
                // middle of the edge it was first reached by, and later visits compare distances
                // to that same point.
                if ((node->flags & kNavMeshNodeOpen) == 0)
                    node->pos = LerpVector(verts[j], verts[i], 0.5f);
                const float total = best->total + Magnitude(best->pos - node->pos);
                if ((node->flags & kNavMeshNodeOpen) && total >= node->total)
                    continue;
                node->id = neighbourRef;
                node->total = total;
                node->SetParentIndex(m_NodePool->GetNodeIndex(best));
                // A node already in the heap must be moved, not pushed again, once its total has
                // dropped.
                if (node->flags & kNavMeshNodeOpen)
                    m_OpenList->Modify(node);
                else
                {
                    node->flags |= kNavMeshNodeOpen;
                    m_OpenList->Push(node);
                }
            }
        }
    }

    const float cx = center.x - wallPos.x, cz = center.z - wallPos.z;
    Vector3f normal(0, 0, 0);
    // Positive when the centre lies on the inner side of the wall; the normal then points from the
    // wall to the centre. With a wall from (0, 0) to (0, 2) and a centre at (3, 1) the value is 2
    // * 3 = 6 and the normal (1, 0, 0).
    if (found && wallDz * cx - wallDx * cz > 1e-4f)
        normal = NormalizedOrZeroVector(Vector3f(cx, 0.0f, cz));
    else
    {
        // With the centre on the wall or behind it, that direction is zero or reversed, so the
        // wall's own inward perpendicular is used. It stays zero when no wall was found.
        const Vector3f edgeNormal(wallDz, 0.0f, -wallDx);
        if (Magnitude(edgeNormal) > 1e-5f)
            normal = NormalizedOrZeroVector(edgeNormal);
    }
    *hitDistance = std::sqrt(radiusSqr);
    *hitNormal = NavMesh::TileToWorldDirection(startTile, normal);
    if (found)
        *hitPos = NavMesh::TileToWorld(startTile, wallPos);
    return status;
}

// Works in two modes. Without segmentRefs only walls are written; with it, passages are written
// too, each with the polygon behind it, and walls get a ref of 0. A segment takes six floats, the
// two end points in turn.
NavMeshStatus NavMeshQuery::GetPolyWallSegments(NavMeshPolyRef ref, const QueryFilter* filter, float* segments, NavMeshPolyRef* segmentRefs,
    int* segmentCount, int maxSegments) const
{
    *segmentCount = 0;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (IsOffMeshConnectionRef(ref) || NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(ref, &tile, &poly)))
        return kInvalidStart;
    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    auto emit = [&](const Vector3f& a, const Vector3f& b, NavMeshPolyRef segmentRef) {
        // Segments that do not fit are dropped and flagged, so segmentCount does not exceed
        // maxSegments.
        if (n >= maxSegments)
        {
            status |= kNavMeshBufferTooSmall;
            return;
        }
        float* out = &segments[n * 6];
        out[0] = a.x;
        out[1] = a.y;
        out[2] = a.z;
        out[3] = b.x;
        out[4] = b.y;
        out[5] = b.z;
        if (segmentRefs)
            segmentRefs[n] = segmentRef;
        ++n;
    };

    // A stretch of one border edge in 255ths of its length, with the polygon reached through it or
    // 0 for an end marker.
    struct Interval
    {
        NavMeshPolyRef ref;
        int tmin;
        int tmax;
    };
    constexpr int kMaxIntervals = 16;
    const NavMeshTileRef tileRef = m_NavMesh->GetTileRef(tile);
    const int count = poly->vertCount;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const Vector3f vj = TileVertex(tile, poly->verts[j]);
        const Vector3f vi = TileVertex(tile, poly->verts[i]);
        const uint16_t code = poly->neis[j];
        if (code & kNavMeshExtLink)
        {
            Interval intervals[kMaxIntervals];
            int ni = 0;
            // Inserts in order of tmin, which the gap search below relies on, since links come in
            // no particular order.
            auto insert = [&](NavMeshPolyRef target, int tmin, int tmax) {
                if (ni >= kMaxIntervals)
                    return;
                int at = 0;
                while (at < ni && intervals[at].tmin < tmin)
                    ++at;
                for (int k = ni; k > at; --k)
                    intervals[k] = intervals[k - 1];
                intervals[at] = {target, tmin, tmax};
                ++ni;
            };
            for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(ref); link; link = m_NavMesh->GetNextLink(link))
            {
                // A link refused by the filter is left out, so its stretch shows up as a gap and
                // therefore as wall.
                if (link->edge != j || link->ref == 0 || IsOffMeshConnectionRef(link->ref) || !PassesFilter(link->ref, filter))
                    continue;
                insert(link->ref, link->bmin, link->bmax);
            }
            // Markers that end at 0 and begin at 255 let one loop find the gaps at both ends of
            // the edge as well. A single link over 64 to 128 gives walls from 0 to 64 and from 128
            // to 255; with no link the whole edge is one wall.
            insert(0, -1, 0);
            insert(0, 255, 256);
            for (int k = 1; k < ni; ++k)
            {
                if (segmentRefs && intervals[k].ref != 0)
                    emit(LerpVector(vj, vi, intervals[k].tmin / 255.0f), LerpVector(vj, vi, intervals[k].tmax / 255.0f), intervals[k].ref);
                const int wallMin = intervals[k - 1].tmax, wallMax = intervals[k].tmin;
                // Stretches that meet exactly leave no gap, so no zero-length wall is written.
                if (wallMin != wallMax)
                    emit(LerpVector(vj, vi, wallMin / 255.0f), LerpVector(vj, vi, wallMax / 255.0f), 0);
            }
            continue;
        }
        // An inner edge stores its neighbour's index plus one, with zero for no neighbour: code 5
        // means polygon 4 of the same tile.
        const NavMeshPolyRef neighbourRef = code != 0 ? (tileRef | NavMeshPolyRef(code - 1)) : 0;
        if (segmentRefs)
            emit(vj, vi, neighbourRef);
        else if (neighbourRef == 0 || !PassesFilter(neighbourRef, filter))
            emit(vj, vi, 0);
    }
    *segmentCount = n;
    return status;
}

// Collects polygons breadth-first from the start, through portals that come within radius of the
// centre, and leaves out those that overlap collected ones in x-z. The start polygon comes first
// with parent 0; each later entry names the polygon it was reached from.
NavMeshStatus NavMeshQuery::FindLocalNeighbourhood(NavMeshPolyRef startRef, const Vector3f& centerPos, float radius, const QueryFilter* filter,
    NavMeshPolyRef* resultRefs, NavMeshPolyRef* resultParents, int* resultCount, int maxResult) const
{
    *resultCount = 0;
    const NavMeshTile* startTile;
    const NavMeshPoly* startPoly;
    if (startRef == 0 || IsOffMeshConnectionRef(startRef) || NavMeshStatusFailed(m_NavMesh->GetTileAndPolyByRef(startRef, &startTile, &startPoly)))
        return kInvalidStart;
    const Vector3f center = NavMesh::WorldToTile(startTile, centerPos);
    NavMeshNodePool* pool = m_TinyNodePool;
    pool->Clear();
    NavMeshNode* startNode = pool->GetNode(startRef);
    startNode->pos = center;
    startNode->cost = 0.0f;
    startNode->total = 0.0f;
    startNode->flags = kNavMeshNodeClosed;
    startNode->id = startRef;
    const float radiusSqr = radius * radius;

    NavMeshStatus status = kNavMeshSuccess;
    int n = 0;
    // Even with no room for the start polygon the search runs, but it writes nothing and reports
    // the short buffer.
    if (maxResult < 1)
        status |= kNavMeshBufferTooSmall;
    else
    {
        resultRefs[n] = startRef;
        if (resultParents)
            resultParents[n] = 0;
        ++n;
    }
    LocalNodeQueue queue;
    queue.Push(startNode);
    Vector3f candidateVerts[kNavMeshVertsPerPoly];
    Vector3f pastVerts[kNavMeshVertsPerPoly];
    while (queue.count > 0)
    {
        NavMeshNode* current = queue.Take();
        const NavMeshPolyRef currentRef = current->id;
        const NavMeshTile* currentTile;
        const NavMeshPoly* currentPoly;
        // The unchecked lookup suffices because the ref was validated as the start or read from a
        // link of the mesh.
        m_NavMesh->GetTileAndPolyByRefUnsafe(currentRef, &currentTile, &currentPoly);
        for (const NavMeshPolyLink* link = m_NavMesh->GetFirstLink(currentRef); link; link = m_NavMesh->GetNextLink(link))
        {
            const NavMeshPolyRef neighbourRef = link->ref;
            if (neighbourRef == 0 || IsOffMeshConnectionRef(neighbourRef))
                continue;
            NavMeshNode* neighbour = pool->GetNode(neighbourRef);
            if (neighbour == nullptr || (neighbour->flags & kNavMeshNodeClosed) || !PassesFilter(neighbourRef, filter))
                continue;
            Vector3f left, right;
            if (NavMeshStatusFailed(PortalOfLink(currentRef, currentTile, currentPoly, link, &left, &right)))
                continue;
            float tseg;
            // The portal arrives in world space and is brought into the start tile's frame, where
            // the centre is held.
            if (DistancePtSegSqr2D(center, NavMesh::WorldToTile(startTile, left), NavMesh::WorldToTile(startTile, right), tseg) > radiusSqr)
                continue;
            neighbour->id = neighbourRef;
            // Marked before the overlap test, so a polygon rejected there is not tried again from
            // another side.
            neighbour->flags |= kNavMeshNodeClosed;
            neighbour->SetParentIndex(pool->GetNodeIndex(current));

            // Polygons on another floor overlap in x-z; only directly linked ones may.
            const int candidateCount = m_NavMesh->GetPolyGeometry(neighbourRef, candidateVerts, nullptr, 0);
            bool overlap = false;
            for (int r = 0; r < n && !overlap; ++r)
            {
                bool linked = false;
                // The links searched are those of the current polygon, from which the candidate
                // was reached; collected polygons linked to it skip the overlap test.
                for (const NavMeshPolyLink* l = m_NavMesh->GetFirstLink(currentRef); l && !linked; l = m_NavMesh->GetNextLink(l))
                    linked = l->ref == resultRefs[r];
                if (linked)
                    continue;
                const int pastCount = m_NavMesh->GetPolyGeometry(resultRefs[r], pastVerts, nullptr, 0);
                overlap = PolygonsOverlap2D(candidateVerts, candidateCount, pastVerts, pastCount);
            }
            if (overlap)
                continue;
            if (n < maxResult)
            {
                resultRefs[n] = neighbourRef;
                if (resultParents)
                    resultParents[n] = currentRef;
                ++n;
            }
            else
                status |= kNavMeshBufferTooSmall;
            // With a full queue the polygon stays in the results, but nothing beyond it is
            // explored from there.
            if (!queue.Full())
                queue.Push(neighbour);
        }
    }
    *resultCount = n;
    return status;
}
} // namespace Tovan
