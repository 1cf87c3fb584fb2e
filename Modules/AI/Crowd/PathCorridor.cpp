/*
 * Keeps an agent's polygon path usable between full searches by splicing its front instead of
 * planning again. MovePosition and the two Optimize methods each get a polygon list from a
 * NavMeshQuery and pass it to a merge helper, which joins it to the path at a shared polygon.
 * Moves, rays and searches start from FirstPolygon and position, so those two have to stay in
 * step. SetCorridor installs a new path without touching stamp, so its caller must set stamp
 * before IsPathStale can answer for that path.
 */
#include "Modules/AI/Crowd/PathCorridor.h"
#include <algorithm>
#include "Modules/AI/NavMesh/NavMesh.h"

namespace Tovan
{
namespace
{
constexpr int kMaxMoveVisited = 16;
constexpr int kMaxVisibilityVisited = 32;
constexpr int kTopologyIterations = 8;
constexpr int kMaxTopologyPolygons = 8;
constexpr float kCornerPruneDistanceSqr = 0.0001f;

// Scanning from the back picks the furthest path polygon that was visited: path [A, B, C, D] and
// visited [A, E, C] meet at C, indices 2 and 2, not at A. The indices are written only on a match.
bool FindCommon(const dynamic_array<NavMeshPolyRef>& path, const NavMeshPolyRef* visited, int visitedCount, int* pathIndex, int* visitedIndex)
{
    for (int i = int(path.size()) - 1; i >= 0; --i)
        for (int j = visitedCount - 1; j >= 0; --j)
            if (path[i] == visited[j])
            {
                *pathIndex = i;
                *visitedIndex = j;
                return true;
            }
    return false;
}

// The height of polygon's surface under a world point. Ground polygons keep their geometry in
// their tile's frame, connections in world space.
bool SurfaceHeightAt(const NavMeshQuery& query, NavMeshPolyRef ref, const Vector3f& point, float* y)
{
    if (IsOffMeshConnectionRef(ref))
        return !NavMeshStatusFailed(query.GetPolyHeight(ref, point, y));
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (NavMeshStatusFailed(query.GetNavMesh()->GetTileAndPolyByRef(ref, &tile, &poly)))
        return false;
    // The height query works in the tile's frame here, and the whole point is turned back before y
    // is read, because on a tilted tile world y depends on all three local coordinates.
    Vector3f local = NavMesh::WorldToTile(tile, point);
    if (NavMeshStatusFailed(query.GetPolyHeight(ref, local, &local.y)))
        return false;
    *y = NavMesh::TileToWorld(tile, local).y;
    return true;
}

// Built aside because path is still being read while the new list fills.
void ReplaceStart(dynamic_array<NavMeshPolyRef>& path, int keepFrom, const NavMeshPolyRef* front, int frontCount)
{
    dynamic_array<NavMeshPolyRef> merged(path.get_memory_label());
    merged.reserve(size_t(frontCount) + path.size() - size_t(keepFrom));
    for (int k = 0; k < frontCount; ++k)
        merged.push_back(front[k]);
    for (size_t k = size_t(keepFrom); k < path.size(); ++k)
        merged.push_back(path[k]);
    path = std::move(merged);
}
} // namespace

// With path [A, B, C, D] and visited [A, E, C] the result is [A, E, C, D]: visited stops short of
// the match, so C is not doubled.
bool MergeCorridorStartShortcut(dynamic_array<NavMeshPolyRef>& path, const NavMeshPolyRef* visited, int visitedCount)
{
    int i = 0, j = 0;
    if (!FindCommon(path, visited, visitedCount, &i, &j))
        return false;
    ReplaceStart(path, i, visited, j);
    return true;
}

// The agent now stands on the last visited polygon, so that one must lead. Path [A, B, D] and
// visited [A, B, C] meet at B and give [C, B, D].
bool MergeCorridorStartMoved(dynamic_array<NavMeshPolyRef>& path, const NavMeshPolyRef* visited, int visitedCount)
{
    int i = 0, j = 0;
    if (!FindCommon(path, visited, visitedCount, &i, &j))
        return false;
    dynamic_array<NavMeshPolyRef> reversed(kMemTempAlloc);
    reversed.reserve(size_t(visitedCount - 1 - j));
    for (int k = visitedCount - 1; k > j; --k)
        reversed.push_back(visited[k]);
    ReplaceStart(path, i, reversed.data(), int(reversed.size()));
    return true;
}

// A polygon of 0 still leaves one entry in path, but without the valid flag.
void PathCorridor::Reset(NavMeshPolyRef polygon, const Vector3f& point)
{
    path.clear();
    path.push_back(polygon);
    position = target = point;
    flags = polygon != 0 ? kPathCorridorValid : 0;
    stamp = CurrentVersion();
}

void PathCorridor::ResetInvalid()
{
    path.clear();
    path.push_back(0);
    flags = 0;
    stamp = CurrentVersion();
}

// The last polygon is read before the clear; flags and stamp stay as they were.
void PathCorridor::CollapseToTarget()
{
    position = target;
    const NavMeshPolyRef last = LastPolygon();
    path.clear();
    path.push_back(last);
}

void PathCorridor::SetCorridor(const Vector3f& newTarget, const NavMeshQuery& query, const NavMeshPolyRef* polygons, int count, bool partial)
{
    count = std::max(count, 0);
    // Rounds up to 16 and adds 16 spare, so later splices rarely reallocate: 20 polygons reserve
    // 48.
    if (path.capacity() < size_t(count))
        path.reserve(size_t((count + 15) / 16 * 16 + 16));
    target = newTarget;
    path.assign(polygons, polygons + count);
    flags = kPathCorridorValid | (partial ? kPathCorridorPartial : 0);
    float height;
    // The count test guards path.back(); if the height query fails, target keeps the y it was
    // given.
    if (count > 0 && SurfaceHeightAt(query, path.back(), target, &height))
        target.y = height;
}

bool PathCorridor::AdjustTarget(NavMeshPolyRef polygon, const Vector3f& point)
{
    if (polygon != LastPolygon() || IsPathStale())
        return false;
    target = point;
    return true;
}

// Stamp 0 always counts as stale, so a corridor without a navmesh, whose version is 0, is stale
// even after Reset.
bool PathCorridor::IsPathStale() const { return stamp == 0 || stamp != CurrentVersion(); }

void PathCorridor::MovePosition(const Vector3f& point, const NavMeshQuery& query, const QueryFilter& filter)
{
    // Only x and z count as movement; a change of height alone is ignored.
    if (point.x == position.x && point.z == position.z)
        return;
    Vector3f reached;
    NavMeshPolyRef visited[kMaxMoveVisited];
    int visitedCount = 0;
    if (NavMeshStatusFailed(query.MoveAlongSurface(FirstPolygon(), position, point, &filter, &reached, visited, &visitedCount, kMaxMoveVisited)))
        return;
    // Must precede the height lookup, which samples FirstPolygon, the polygon reached once the
    // merge has succeeded.
    MergeCorridorStartMoved(path, visited, visitedCount);
    float height;
    if (SurfaceHeightAt(query, FirstPolygon(), reached, &height))
        reached.y = height;
    position = reached;
}

NavMeshStatus PathCorridor::FindCorners(Vector3f* positions, uint8_t* cornerFlags, NavMeshPolyRef* polygons, int* count, int maxCorners,
    const NavMeshQuery& query) const
{
    *count = 0;
    int found = 0;
    const NavMeshStatus status =
        query.FindStraightPath(position, target, path.data(), int(path.size()), positions, cornerFlags, polygons, &found, maxCorners);
    if (found == 0)
        return kNavMeshSuccess;
    // Skips corners within 0.01 of the position, measured in the plane, since they give no
    // direction to steer in. A link's start is kept however close, so the caller still learns of
    // the link.
    int first = 0;
    while (first < found && (cornerFlags[first] & kStraightPathOffMeshConnection) == 0)
    {
        const float dx = positions[first].x - position.x, dz = positions[first].z - position.z;
        if (dx * dx + dz * dz >= kCornerPruneDistanceSqr)
            break;
        ++first;
    }
    // Compacts in place; kept never passes k, so no unread corner is overwritten. With first 1 and
    // found 3, entries 1 and 2 move to 0 and 1.
    int kept = 0;
    for (int k = first; k < found; ++k, ++kept)
    {
        positions[kept] = positions[k];
        cornerFlags[kept] = cornerFlags[k];
        polygons[kept] = polygons[k];
    }
    for (int k = 0; k < kept; ++k)
        if ((cornerFlags[k] & kStraightPathOffMeshConnection) != 0)
        {
            kept = k + 1;
            break;
        }
    *count = kept;
    // Of the query's status only the partial bit is passed on.
    return kNavMeshSuccess | (status & kNavMeshPartialResult);
}

void PathCorridor::OptimizePathVisibility(const Vector3f& point, const NavMeshQuery& query, const QueryFilter& filter)
{
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[kMaxVisibilityVisited];
    int visitedCount = 0;
    if (NavMeshStatusFailed(query.Raycast(FirstPolygon(), position, point, &filter, &hit, visited, &visitedCount, kMaxVisibilityVisited)))
        return;
    // The shortcut is taken only when the ray got practically all the way to point; a ray that
    // stayed in one polygon has nothing to shorten.
    if (visitedCount > 1 && hit.t > 0.99f)
        MergeCorridorStartShortcut(path, visited, visitedCount);
}

// Runs a short sliced search from start to finish within one call, capped at 8 iterations, and
// splices in at most 8 polygons of its result. True means a shared polygon was found, not that the
// path became shorter.
bool PathCorridor::OptimizePathTopology(NavMeshQuery& query, const QueryFilter& filter)
{
    // Two polygons or fewer leave nothing between start and end to improve.
    if (path.size() <= 2)
        return false;
    int iterations = 0, count = 0;
    NavMeshPolyRef result[kMaxTopologyPolygons];
    if (NavMeshStatusFailed(query.InitSlicedFindPath(FirstPolygon(), LastPolygon(), position, target, &filter)))
        return false;
    if (NavMeshStatusFailed(query.UpdateSlicedFindPath(kTopologyIterations, &iterations)))
        return false;
    // The current path is passed in so that a search cut off by the iteration cap can still end on
    // one of its polygons, which the merge below needs.
    if (NavMeshStatusFailed(query.FinalizeSlicedFindPathPartial(path.data(), int(path.size()), &count)))
        return false;
    if (NavMeshStatusFailed(query.GetPathResult(result, &count, kMaxTopologyPolygons)))
        return false;
    return MergeCorridorStartShortcut(path, result, count);
}

// For path [A, L, B, C] and link L, A and B are passed as the link's neighbours and the path
// becomes [B, C]. The failing returns all come before path or position changes.
bool PathCorridor::MoveOverOffMeshConnection(NavMeshPolyRef link, const Vector3f& agentPosition, Vector3f* start, Vector3f* end,
    const NavMeshQuery& query)
{
    const int count = int(path.size());
    int at = 0;
    while (at < count && path[at] != link)
        ++at;
    // One test covers an empty path, a link not found (at equals count) and a link in last place,
    // which has no polygon to land on.
    if (at >= count - 1)
        return false;
    const NavMesh* mesh = query.GetNavMesh();
    const OffMeshConnection* connection = mesh->GetOffMeshConnection(link);
    if (connection == nullptr)
        return false;
    const NavMeshPolyRef previous = at > 0 ? path[at - 1] : 0;
    const NavMeshPolyRef next = at > 0 ? path[at + 1] : 0;
    const NavMeshStatus status = connection->width > 0.0f
        ? mesh->GetOffMeshConnectionCrossingPoints(previous, link, next, agentPosition, start, end)
        : mesh->GetOffMeshConnectionEndPoints(previous, link, start, end);
    if (NavMeshStatusFailed(status))
        return false;
    if (at > 0)
        path.erase(path.begin(), path.begin() + at + 1);
    position = *end;
    return true;
}
} // namespace Tovan
