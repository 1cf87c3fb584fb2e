#pragma once
// The polygons a crowd agent follows, from the one under its constrained position to the one of
// its target, and their local upkeep: moving the start along the surface, shortcuts by sight and
// by short searches, and the next corners to steer to. The navmesh version stamp tells whether
// the path predates a change of the off-mesh links.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshQuery.h"

namespace Tovan
{
enum PathCorridorFlags : uint8_t
{
    kPathCorridorValid = 1,
    kPathCorridorPartial = 2,
};

struct PathCorridor
{
    Vector3f position{0, 0, 0};
    Vector3f target{0, 0, 0};
    dynamic_array<NavMeshPolyRef> path = dynamic_array<NavMeshPolyRef>(kMemAI);
    uint8_t flags = 0;
    uint32_t stamp = 0;
    const NavMesh* navMesh = nullptr;

    void Reset(NavMeshPolyRef polygon, const Vector3f& point);
    void ResetInvalid();
    void CollapseToTarget();
    // Takes count polygons as the path (valid, partial when asked) and puts the target on the
    // last one's surface; the stamp is left alone.
    void SetCorridor(const Vector3f& newTarget, const NavMeshQuery& query, const NavMeshPolyRef* polygons, int count, bool partial);
    // Moves the target within the last polygon; false when polygon is not the last or the path is stale.
    bool AdjustTarget(NavMeshPolyRef polygon, const Vector3f& point);
    void MovePosition(const Vector3f& point, const NavMeshQuery& query, const QueryFilter& filter);
    // Up to maxCorners next corners, leading ones at the position dropped, cut after the first
    // that starts an off-mesh link.
    NavMeshStatus FindCorners(Vector3f* positions, uint8_t* cornerFlags, NavMeshPolyRef* polygons, int* count, int maxCorners,
        const NavMeshQuery& query) const;
    void OptimizePathVisibility(const Vector3f& point, const NavMeshQuery& query, const QueryFilter& filter);
    bool OptimizePathTopology(NavMeshQuery& query, const QueryFilter& filter);
    // Drops the path up to and including link and puts the position at the link's far end (start
    // and end receive the crossing points; a wide link is crossed where agentPosition meets it).
    // False when link is not on the path, is its last polygon, or is no live link.
    bool MoveOverOffMeshConnection(NavMeshPolyRef link, const Vector3f& agentPosition, Vector3f* start, Vector3f* end, const NavMeshQuery& query);
    bool IsPathStale() const;

    NavMeshPolyRef FirstPolygon() const { return path.empty() ? 0 : path[0]; }
    NavMeshPolyRef LastPolygon() const { return path.empty() ? 0 : path.back(); }
    uint32_t CurrentVersion() const { return navMesh != nullptr ? navMesh->GetChangeCounter() : 0; }
};

// Both find the last polygon the path and the visited list share (searching each from its back);
// false, with the path unchanged, when there is none.
// visited[0..j) then path[i..): a shortcut found from the start.
bool MergeCorridorStartShortcut(dynamic_array<NavMeshPolyRef>& path, const NavMeshPolyRef* visited, int visitedCount);
// visited after the match in reverse order, then path[i..): the start moved along visited.
bool MergeCorridorStartMoved(dynamic_array<NavMeshPolyRef>& path, const NavMeshPolyRef* visited, int visitedCount);
} // namespace Tovan
