// The navigation questions of scripts and agents, answered over the live navmesh: query boxes
// sized by the agent type, points lifted onto the precise height data, a fixed empty result.
#include <cfloat>
#include <cmath>
#include <limits>
#include "Modules/AI/Components/ComponentSupport.h"
#include "Modules/AI/NavMeshHeightSampler.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"

namespace Tovan
{
namespace
{
// Writes the result a failed query leaves behind: infinite position and distance, and zero for the
// normal, mask and hit flag. The hit queries below call it before anything else, so an early
// return leaves this state and not old values from the caller's struct.
void SetEmptyHit(NavMeshQueryHit* hit)
{
    const float inf = std::numeric_limits<float>::infinity();
    hit->position = Vector3f(inf, inf, inf);
    hit->normal = Vector3f(0, 0, 0);
    hit->distance = inf;
    hit->mask = 0;
    hit->hit = 0;
}


// Returns null when either the settings manager or the record is absent, and the two callers then
// use the manager's default extents. An id of -1 counts as "no agent type" and fails without a
// message; GenerateAgentTypeID never hands out that value, so it cannot hide a created type.
const NavMeshBuildSettings* FindAgentType(int32_t agentTypeID)
{
    const NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    const NavMeshBuildSettings* found = settings != nullptr ? settings->GetSettingsByID(agentTypeID) : nullptr;
    if (found == nullptr && agentTypeID != -1)
        LogMessage(FormatString("NavMeshBuildSettings for agent type ID: %d wasn't found", agentTypeID).c_str(), 0, "", 0, kLogError);
    return found;
}

// Corner scratch arrays stay on the stack up to this many corners.
constexpr int kStackCorners = 249;
}

// Gives the box used to snap a point onto the mesh: the radius sideways and the full agent height
// vertically. A type with radius 0.5 and height 2 gives (0.5, 2, 0.5).
Vector3f NavMeshManager::GetQueryExtents(int32_t agentTypeID) const
{
    const NavMeshBuildSettings* settings = FindAgentType(agentTypeID);
    return settings != nullptr ? Vector3f(settings->agentRadius, settings->agentHeight, settings->agentRadius) : m_DefaultQueryExtents;
}

// Uses the climb height for the vertical reach where GetQueryExtents uses the agent height. With
// radius 0.5 and climb 0.75 the box is (0.5, 0.75, 0.5).
Vector3f NavMeshManager::GetLinkQueryExtents(int32_t agentTypeID) const
{
    const NavMeshBuildSettings* settings = FindAgentType(agentTypeID);
    return settings != nullptr ? Vector3f(settings->agentRadius, settings->agentClimb, settings->agentRadius) : m_DefaultLinkExtents;
}

// Snaps the source onto the nearest polygon the filter accepts and casts from there. It returns
// true only when the ray was stopped: a clear ray returns false but still fills in position,
// distance and mask, while a failure leaves the empty result with its infinite distance.
bool NavMeshManager::Raycast(NavMeshQueryHit* hit, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const
{
    SetEmptyHit(hit);
    // Coordinates that are not finite would reach the integer conversions of the tile lookup.
    if (!IsFiniteVector(source) || !IsFiniteVector(target))
        return false;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    if (m_Query == nullptr)
        return false;
    NavMeshPolyRef startRef = 0;
    Vector3f start;
    m_Query->FindNearestPoly(source, extents, &filter, &startRef, &start);
    if (startRef == 0)
        return false;
    NavMeshRaycastHit rayHit;
    if (NavMeshStatusFailed(m_Query->Raycast(startRef, start, target, &filter, &rayHit, nullptr, nullptr, 0)))
        return false;
    // The ray's t is the fraction of the way from the snapped start to the target: start x 0,
    // target x 10 and t 0.25 stop at x 2.5. The two calls that follow correct this point in place,
    // first against the last polygon and then against the height data; if they fail, the point is
    // used as it is.
    Vector3f stop = start * (1.0f - rayHit.t) + target * rayHit.t;
    (void)m_Query->ProjectToPoly(&stop, rayHit.lastPoly, stop);
    (void)m_HeightSampler->SampleHeight(stop);
    hit->position = stop;
    hit->normal = rayHit.hitNormal;
    // Measured from the caller's source and not from the snapped start, so the offset of the snap
    // and the height correction are both part of it.
    hit->distance = Magnitude(stop - source);
    hit->mask = int32_t(m_NavMesh->GetPolyFlags(rayHit.nextPoly));
    // A t of exactly 1 means the target was reached, which counts as no hit.
    hit->hit = rayHit.t < 1.0f ? 1 : 0;
    return hit->hit != 0;
}

// Snaps the position onto the mesh first and looks for the wall from the snapped point, so the
// distance reported starts there and not at the position passed in.
bool NavMeshManager::FindClosestEdge(NavMeshQueryHit* hit, const Vector3f& position, const QueryFilter& filter) const
{
    SetEmptyHit(hit);
    if (!IsFiniteVector(position))
        return false;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    if (m_Query == nullptr)
        return false;
    NavMeshPolyRef ref = 0;
    Vector3f nearest;
    m_Query->FindNearestPoly(position, extents, &filter, &ref, &nearest);
    if (ref == 0)
        return false;
    uint32_t mask = 0;
    if (NavMeshStatusFailed(m_Query->FindDistanceToWall(ref, nearest, &filter, &hit->distance, &hit->position, &hit->normal, &mask)))
    {
        // The wall query writes straight into the hit's fields, so a failed call could leave some
        // of them changed. Emptying the hit again keeps the fixed result for failures.
        SetEmptyHit(hit);
        return false;
    }
    hit->mask = int32_t(mask);
    hit->hit = 1;
    return true;
}

// Searches a cube around the source and then checks the real distance, because the cube's corners
// lie farther away than maxDistance. With maxDistance 1, a point offset by (0.9, 0, 0.9) is inside
// the cube but about 1.27 away, so it is refused. The agent type's extents play no part here.
bool NavMeshManager::SamplePosition(NavMeshQueryHit* hit, const Vector3f& source, const QueryFilter& filter, float maxDistance) const
{
    SetEmptyHit(hit);
    // NaN must be refused at this point: fmin would drop it in favour of the huge bound, and the
    // later comparison with it would be false, so a point at any distance would pass.
    if (!IsFiniteVector(source) || std::isnan(maxDistance) || m_Query == nullptr)
        return false;
    // An unbounded distance searches the whole of every surface: the box stays finite and the
    // surface bounds clip it.
    const float reach = std::fmin(maxDistance, FLT_MAX * 0.5f);
    NavMeshPolyRef ref = 0;
    Vector3f nearest;
    m_Query->FindNearestPoly(source, Vector3f(reach, reach, reach), &filter, &ref, &nearest);
    if (ref == 0)
        return false;
    // Taken before the height sampling below, so the distance belongs to the point on the polygon
    // even if the reported position is then lifted.
    const float distance = Magnitude(nearest - source);
    if (distance > maxDistance)
        return false;
    hit->position = nearest;
    (void)m_HeightSampler->SampleHeight(hit->position);
    hit->distance = distance;
    hit->mask = int32_t(m_NavMesh->GetPolyFlags(ref));
    hit->hit = 1;
    return true;
}

// Snaps both ends, searches, and stores polygons, end points and status in the path. A return
// before the search starts leaves the path untouched, with its old status, so callers have to go
// by the returned count.
int NavMeshManager::CalculatePolygonPath(NavMeshPath* path, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const
{
    if (m_Query == nullptr || !IsFiniteVector(source) || !IsFiniteVector(target))
        return 0;
    const Vector3f extents = GetQueryExtents(filter.agentTypeID);
    NavMeshPolyRef endRef = 0, startRef = 0;
    Vector3f endPoint, startPoint;
    m_Query->FindNearestPoly(target, extents, &filter, &endRef, &endPoint);
    if (endRef == 0)
        return 0;
    m_Query->FindNearestPoly(source, extents, &filter, &startRef, &startPoint);
    if (startRef == 0)
        return 0;

    int count = 0;
    // The three calls must run in this order, each only if the one before did not fail. The whole
    // search happens here within a fixed iteration budget, and finalizing yields the polygon count
    // that sizes the buffer below.
    NavMeshStatus status = m_Query->InitSlicedFindPath(startRef, endRef, startPoint, endPoint, &filter);
    if (!NavMeshStatusFailed(status))
        status = m_Query->UpdateSlicedFindPath(kNavMeshPathIterations, nullptr);
    if (!NavMeshStatusFailed(status))
        status = m_Query->FinalizeSlicedFindPath(&count);
    if (NavMeshStatusFailed(status))
        count = 0;
    // Rounds the capacity up to a multiple of 32: a count of 33 gives 64, and 0 stays 0. The list
    // is opened to its whole capacity for the copy and cut back to the real count afterwards.
    path->polygons.reserve((size_t(count) + 31) / 32 * 32);
    if (!NavMeshStatusFailed(status))
    {
        path->polygons.resize_uninitialized(path->polygons.capacity());
        const NavMeshStatus result = m_Query->GetPathResult(path->polygons.data(), &count, int(path->polygons.size()));
        if (NavMeshStatusFailed(result))
            count = 0;
    }
    // The polygon references belong to the mesh as it stands now, so its change counter is stored
    // beside them.
    path->stamp = m_NavMesh->GetChangeCounter();
    path->polygons.resize_uninitialized(size_t(count));
    path->startPoint = startPoint;
    path->endPoint = endPoint;
    if (NavMeshStatusFailed(status) || count == 0)
    {
        path->status = kPathInvalid;
        return 0;
    }
    // The partial flag is read from the status of the search itself; the status of copying the
    // result is kept apart and shows only through a zero count.
    if (!NavMeshStatusDetail(status, kNavMeshPartialResult))
    {
        path->status = kPathComplete;
        return count;
    }
    // A partial path stops short of the wanted polygon, so its end point is moved to the spot on
    // the last polygon reached that lies closest to the wanted end.
    Vector3f closest;
    if (NavMeshStatusFailed(m_Query->ClosestPointOnPoly(path->polygons[count - 1], endPoint, &closest)))
    {
        path->status = kPathInvalid;
        return 0;
    }
    path->endPoint = closest;
    path->status = kPathPartial;
    return count;
}

// Turns the polygon path into straight corners between its stored start and end points. Room for
// fewer than two corners is refused, since the start and the end alone need two.
int NavMeshManager::CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const
{
    if (corners == nullptr || m_Query == nullptr || maxCorners < 2 || path.polygons.empty())
        return 0;
    NavMeshPolyRef stackRefs[kStackCorners];
    uint8_t stackFlags[kStackCorners];
    dynamic_array<NavMeshPolyRef> heapRefs(kMemTempAlloc);
    dynamic_array<uint8_t> heapFlags(kMemTempAlloc);
    NavMeshPolyRef* refs = stackRefs;
    uint8_t* flags = stackFlags;
    // The flags and references are needed only by the call and are dropped afterwards, but they
    // must be as long as the corner array. A request for 249 corners still fits the stack arrays;
    // 250 moves both to temporary heap memory.
    if (maxCorners > kStackCorners)
    {
        heapRefs.resize_uninitialized(size_t(maxCorners));
        heapFlags.resize_uninitialized(size_t(maxCorners));
        refs = heapRefs.data();
        flags = heapFlags.data();
    }
    int count = 0;
    const NavMeshStatus status = m_Query->FindStraightPath(path.startPoint, path.endPoint, path.polygons.data(), int(path.polygons.size()), corners,
        flags, refs, &count, maxCorners);
    return NavMeshStatusFailed(status) ? 0 : count;
}

// Rebuilds the output from nothing, with three indices and one area per triangle: areas[i] belongs
// to indices 3i to 3i + 2. Without a mesh the arrays stay empty.
void NavMeshManager::Triangulate(NavMeshTriangulationData* result) const
{
    result->areas.clear_dealloc();
    result->indices.clear_dealloc();
    result->vertices.clear_dealloc();
    if (m_NavMesh == nullptr)
        return;
    dynamic_array<Vector3f> world(kMemTempAlloc);
    for (int t = 0; t < m_NavMesh->GetTileCapacity(); ++t)
    {
        const NavMeshTile* tile = m_NavMesh->GetTile(t);
        // A null header marks a tile slot with nothing in it.
        if (tile->header == nullptr)
            continue;
        // Vertices are stored relative to their tile, three floats each, so they are converted
        // once per tile and then shared by its polygons as input.
        world.resize_uninitialized(size_t(tile->header->vertCount));
        for (int v = 0; v < tile->header->vertCount; ++v)
            world[v] = NavMesh::TileToWorld(tile, Vector3f(tile->verts[3 * v], tile->verts[3 * v + 1], tile->verts[3 * v + 2]));
        const NavMeshTileRef tileRef = m_NavMesh->GetTileRef(tile);
        for (int j = 0; j < tile->header->polyCount; ++j)
        {
            const NavMeshPoly& poly = tile->polys[j];
            const int n = poly.vertCount;
            if (n <= 2)
                continue;
            // Polygons never share output vertices: each gets its own projected copies.
            int32_t outIndex[kNavMeshVertsPerPoly];
            for (int k = 0; k < n; ++k)
            {
                // A corner that repeats an earlier vertex of the same polygon reuses its output
                // index. With 100 vertices already written, the corners 5, 6, 5, 9 become 100,
                // 101, 100, 102.
                outIndex[k] = -1;
                for (int earlier = 0; earlier < k; ++earlier)
                    if (poly.verts[earlier] == poly.verts[k])
                        outIndex[k] = outIndex[earlier];
                if (outIndex[k] >= 0)
                    continue;
                Vector3f projected = world[poly.verts[k]];
                (void)m_Query->ProjectToPoly(&projected, tileRef | NavMeshPolyRef(j), projected);
                outIndex[k] = int32_t(result->vertices.size());
                result->vertices.push_back(projected);
            }
            // Cuts the polygon into a fan around its first corner, n - 2 triangles for n corners.
            // Output indices 10 to 13 give 10, 11, 12 and 10, 12, 13.
            for (int k = 2; k < n; ++k)
            {
                result->indices.push_back(outIndex[0]);
                result->indices.push_back(outIndex[k - 1]);
                result->indices.push_back(outIndex[k]);
            }
            for (int k = 2; k < n; ++k)
                result->areas.push_back(poly.area);
        }
    }
}
} // namespace Tovan
