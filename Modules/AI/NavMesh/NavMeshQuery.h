#pragma once
// Searches over a NavMesh: path search in slices, straight paths, nearest polygons, closest
// points and heights. A query object owns its node pools and open list and holds the state of
// one sliced search; one thread uses it at a time, and the store must not change during a call.
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Modules/AI/NavMesh/NavMeshNode.h"

namespace Tovan
{
// Which polygons a search may enter and what each area costs to cross. Borrowed by pointer for
// the duration of a call (of a sliced search, until it is finalised).
struct QueryFilter
{
    float areaCost[kNavMeshMaxAreas];
    uint32_t areaMask;      // a polygon passes when its flags share a bit with this
    int32_t agentTypeID;    // surfaces that locate positions; -1 every surface

    QueryFilter() : areaMask(0xFFFFFFFFu), agentTypeID(-1)
    {
        for (float& cost : areaCost)
            cost = 1.0f;
    }
};

// Where a walk along the surface stopped. Normal and positions are world space.
struct NavMeshRaycastHit
{
    float t;                   // fraction of the ray travelled; 1 when it reached its end
    Vector3f hitNormal;        // zero when no wall stopped the ray
    float pathCost;
    NavMeshPolyRef lastPoly;   // the polygon the ray was in when it stopped
    // 0 for a wall; the neighbour behind the edge when the filter refused it; lastPoly when the
    // ray reached its end; the polygon just entered when the ray found no way across it.
    NavMeshPolyRef nextPoly;
};

constexpr int kNavMeshMaxQueryNodes = 65535;
constexpr int kNavMeshSmallPoolNodes = 64;

// Flags of straight-path points.
constexpr uint8_t kStraightPathStart = 1;
constexpr uint8_t kStraightPathEnd = 2;
constexpr uint8_t kStraightPathOffMeshConnection = 4;

class NavMeshQuery
{
public:
    NavMeshQuery(const NavMesh* navMesh, int maxNodes);
    ~NavMeshQuery();
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    // maxNodes is 0 (only the local searches' small pool) or 4 to 65535; anything else answers
    // kNavMeshFailure | kNavMeshInvalidParam and leaves no main pool.
    [[nodiscard]] NavMeshStatus Init(const NavMesh* navMesh, int maxNodes);

    // Sliced path search.
    [[nodiscard]] NavMeshStatus InitSlicedFindPath(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const Vector3f& startPos, const Vector3f& endPos,
        const QueryFilter* filter);
    [[nodiscard]] NavMeshStatus UpdateSlicedFindPath(int maxIterations, int* doneIterations);
    [[nodiscard]] NavMeshStatus FinalizeSlicedFindPath(int* pathCount);
    [[nodiscard]] NavMeshStatus FinalizeSlicedFindPathPartial(const NavMeshPolyRef* existing, int existingCount, int* pathCount);
    [[nodiscard]] NavMeshStatus GetPathResult(NavMeshPolyRef* path, int* pathCount, int maxPath);
    [[nodiscard]] NavMeshStatus GetPortalPoints(NavMeshPolyRef from, NavMeshPolyRef to, Vector3f* left, Vector3f* right) const;

    // Corners of a corridor (world space), at most maxStraightPath, which must be at least 2.
    [[nodiscard]] NavMeshStatus FindStraightPath(const Vector3f& startPos, const Vector3f& endPos, const NavMeshPolyRef* path, int pathSize,
        Vector3f* points, uint8_t* flags, NavMeshPolyRef* refs, int* count, int maxStraightPath) const;

    // Positions on the mesh.
    void FindNearestPoly(const Vector3f& center, const Vector3f& extents, const QueryFilter* filter, NavMeshPolyRef* nearestRef,
        Vector3f* nearestPoint) const;
    [[nodiscard]] NavMeshStatus ClosestPointOnPoly(NavMeshPolyRef ref, const Vector3f& position, Vector3f* closest) const;
    [[nodiscard]] NavMeshStatus ClosestPointOnPolyBoundary(NavMeshPolyRef ref, const Vector3f& position, Vector3f* closest) const;
    [[nodiscard]] NavMeshStatus ProjectToPoly(Vector3f* projected, NavMeshPolyRef ref, const Vector3f& position) const;
    // position is tile-local for a ground polygon and world space for a connection.
    [[nodiscard]] NavMeshStatus GetPolyHeight(NavMeshPolyRef ref, const Vector3f& position, float* height) const;
    [[nodiscard]] NavMeshStatus GetPolyUp(NavMeshPolyRef ref, Vector3f* up) const;
    [[nodiscard]] NavMeshStatus QueryPolygons(const Vector3f& center, const Vector3f& extents, const QueryFilter* filter, NavMeshPolyRef* refs,
        int* count, int maxRefs) const;

    // Local searches around a position; off-mesh connections are impassable to all of them.
    // Raycast walks the x-z projection of startPos-endPos across neighbours; path (optional,
    // maxPath entries) receives the polygons visited.
    [[nodiscard]] NavMeshStatus Raycast(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const QueryFilter* filter,
        NavMeshRaycastHit* hit, NavMeshPolyRef* path, int* pathCount, int maxPath) const;
    // Moves from startPos towards endPos staying on the polygons reachable within the circle
    // through both; resultPos is endPos when reached, else the nearest point on a wall passed.
    [[nodiscard]] NavMeshStatus MoveAlongSurface(NavMeshPolyRef startRef, const Vector3f& startPos, const Vector3f& endPos, const QueryFilter* filter,
        Vector3f* resultPos, NavMeshPolyRef* visited, int* visitedCount, int maxVisited) const;
    // The nearest solid edge to centerPos; hitMask (optional) receives that polygon's flags.
    [[nodiscard]] NavMeshStatus FindDistanceToWall(NavMeshPolyRef startRef, const Vector3f& centerPos, const QueryFilter* filter, float* hitDistance,
        Vector3f* hitPos, Vector3f* hitNormal, uint32_t* hitMask) const;
    // Wall (and, with segmentRefs, portal) segments of one polygon, six floats each, tile frame.
    [[nodiscard]] NavMeshStatus GetPolyWallSegments(NavMeshPolyRef ref, const QueryFilter* filter, float* segments, NavMeshPolyRef* segmentRefs,
        int* segmentCount, int maxSegments) const;
    // Polygons around centerPos within radius that do not overlap each other in x-z unless linked.
    [[nodiscard]] NavMeshStatus FindLocalNeighbourhood(NavMeshPolyRef startRef, const Vector3f& centerPos, float radius, const QueryFilter* filter,
        NavMeshPolyRef* resultRefs, NavMeshPolyRef* resultParents, int* resultCount, int maxResult) const;

    bool IsInClosedList(NavMeshPolyRef ref) const;
    bool PassesFilter(NavMeshPolyRef ref, const QueryFilter* filter) const { return (m_NavMesh->GetPolyFlags(ref) & filter->areaMask) != 0; }
    const NavMesh* GetNavMesh() const { return m_NavMesh; }
    NavMeshNodePool* GetNodePool() const { return m_NodePool; }

private:
    struct SlicedState
    {
        NavMeshStatus status;
        NavMeshNode* lastBestNode;
        NavMeshNode* pathStartNode;
        float lastBestNodeCost;
        NavMeshPolyRef startRef;
        NavMeshPolyRef endRef;
        Vector3f startPos;
        Vector3f endPos;
        const QueryFilter* filter;
    };

    void ClearSlicedState();
    float StepCostFactor(NavMeshPolyRef ref, const QueryFilter* filter) const;
    bool ConnectionNearestStart(const OffMeshConnection* connection, const Vector3f& position, Vector3f* out) const;
    // The portal between from (tile and polygon null for a connection) and the target of link,
    // one of from's links.
    NavMeshStatus PortalOfLink(NavMeshPolyRef from, const NavMeshTile* fromTile, const NavMeshPoly* fromPoly, const NavMeshPolyLink* link,
        Vector3f* left, Vector3f* right) const;
    void ExpandNode(NavMeshNode* best);
    int ReverseChain(NavMeshNode* from);
    void FreePools();

    const NavMesh* m_NavMesh;
    SlicedState m_Query;
    NavMeshNodePool* m_TinyNodePool;
    NavMeshNodePool* m_NodePool;
    NavMeshNodeQueue* m_OpenList;
};
} // namespace Tovan
