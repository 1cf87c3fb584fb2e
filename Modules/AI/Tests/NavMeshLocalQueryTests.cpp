#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

using namespace Tovan;

namespace
{
constexpr uint8_t kRefusedArea = 3;

// A row of unit quads along x in one 4-unit tile; the quads with x >= refusedFrom have area 3.
class NavMeshLocalQueryTest : public ::testing::Test
{
protected:
    void Build(int cells, int refusedFrom = 1000)
    {
        surface = mesh.AddSurface(1, SettingsForTileWidth(4), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        QuadGridTile grid;
        grid.cellsX = cells;
        grid.area = [refusedFrom](int x, int) { return uint8_t(x >= refusedFrom ? kRefusedArea : 0); };
        ASSERT_NE(AddTileCopy(mesh, MakeQuadGridTileData(grid), surface), 0u);
        filter.areaMask = ~(1u << kRefusedArea);
    }

    NavMeshPolyRef PolyAt(const Vector3f& p)
    {
        NavMeshPolyRef ref = 0;
        QueryFilter all;
        query.FindNearestPoly(p, Vector3f(0.1f, 0.5f, 0.1f), &all, &ref, nullptr);
        return ref;
    }

    NavMesh mesh;
    NavMeshQuery query{&mesh, 256};
    QueryFilter filter;
    int32_t surface = 0;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}
}

TEST_F(NavMeshLocalQueryTest, RayInsideItsStartPolygonReachesTheEnd)
{
    Build(2);
    const NavMeshPolyRef start = PolyAt(Vector3f(0.5f, 0, 0.5f));
    NavMeshRaycastHit hit;
    NavMeshPolyRef path[4];
    int count = 0;
    EXPECT_EQ(query.Raycast(start, Vector3f(0.2f, 0, 0.5f), Vector3f(0.8f, 0, 0.6f), &filter, &hit, path, &count, 4), kNavMeshSuccess);
    EXPECT_EQ(hit.t, 1.0f);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(path[0], start);
    EXPECT_EQ(hit.lastPoly, start);
    EXPECT_EQ(hit.nextPoly, start);
    ExpectNear(hit.hitNormal, Vector3f(0, 0, 0));
}

TEST_F(NavMeshLocalQueryTest, RayCrossesNeighboursAndStopsAtTheRefusedOne)
{
    Build(3, 2);
    const NavMeshPolyRef first = PolyAt(Vector3f(0.5f, 0, 0.5f));
    const NavMeshPolyRef second = PolyAt(Vector3f(1.5f, 0, 0.5f));
    const NavMeshPolyRef refused = PolyAt(Vector3f(2.5f, 0, 0.5f));
    NavMeshRaycastHit hit;
    NavMeshPolyRef path[4];
    int count = 0;
    EXPECT_EQ(query.Raycast(first, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), &filter, &hit, path, &count, 4), kNavMeshSuccess);
    EXPECT_NEAR(hit.t, 0.75f, 1e-5f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(path[0], first);
    EXPECT_EQ(path[1], second);
    EXPECT_EQ(hit.lastPoly, second);
    EXPECT_EQ(hit.nextPoly, refused);
    // The shared edge at x 2 faces back along the ray.
    ExpectNear(hit.hitNormal, Vector3f(-1, 0, 0));
    EXPECT_NEAR(hit.pathCost, 2.0f * 0.75f, 1e-5f);

    // A path array of one fills up.
    EXPECT_EQ(query.Raycast(first, Vector3f(0.5f, 0, 0.5f), Vector3f(2.5f, 0, 0.5f), &filter, &hit, path, &count, 1),
        kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 1);
    // A ray leaving the mesh across a border edge meets a wall with no polygon behind it.
    EXPECT_EQ(query.Raycast(first, Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, -1.5f), &filter, &hit, nullptr, nullptr, 0),
        kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_NEAR(hit.t, 0.25f, 1e-5f);
    EXPECT_EQ(hit.nextPoly, 0u);
    ExpectNear(hit.hitNormal, Vector3f(0, 0, 1));
    EXPECT_EQ(query.Raycast(0, Vector3f(0, 0, 0), Vector3f(1, 0, 0), &filter, &hit, nullptr, nullptr, 0), kNavMeshFailure | kNavMeshInvalidParam);
}

TEST_F(NavMeshLocalQueryTest, MoveAlongSurfaceReachesInsideTargetsAndSlidesAlongWalls)
{
    Build(2);
    const NavMeshPolyRef first = PolyAt(Vector3f(0.5f, 0, 0.5f));
    const NavMeshPolyRef second = PolyAt(Vector3f(1.5f, 0, 0.5f));
    Vector3f result;
    NavMeshPolyRef visited[4];
    int count = 0;
    EXPECT_EQ(query.MoveAlongSurface(first, Vector3f(0.5f, 0, 0.5f), Vector3f(0.7f, 0, 0.2f), &filter, &result, visited, &count, 4),
        kNavMeshSuccess);
    ExpectNear(result, Vector3f(0.7f, 0, 0.2f));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(visited[0], first);

    // Towards a point beyond the z 0 wall: the move slides over into the second quad and stops on
    // the wall, never past it.
    EXPECT_EQ(query.MoveAlongSurface(first, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, -0.5f), &filter, &result, visited, &count, 4),
        kNavMeshSuccess);
    ExpectNear(result, Vector3f(1.5f, 0, 0));
    EXPECT_GE(result.z, 0.0f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(visited[0], first);
    EXPECT_EQ(visited[1], second);

    EXPECT_EQ(query.MoveAlongSurface(first, Vector3f(0.5f, 0, 0.5f), Vector3f(1.5f, 0, -0.5f), &filter, &result, visited, &count, 1),
        kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(query.MoveAlongSurface(0, Vector3f(0, 0, 0), Vector3f(1, 0, 0), &filter, &result, visited, &count, 4), kNavMeshFailure | kNavMeshInvalidParam);
    filter.areaMask = 0;
    EXPECT_EQ(query.MoveAlongSurface(first, Vector3f(0.5f, 0, 0.5f), Vector3f(1, 0, 0), &filter, &result, visited, &count, 4), kNavMeshFailure);
}

TEST_F(NavMeshLocalQueryTest, DistanceToWallOfAnIslandIsItsNearestEdge)
{
    Build(1);
    float distance = 0;
    Vector3f position, normal;
    uint32_t mask = 0;
    EXPECT_EQ(query.FindDistanceToWall(PolyAt(Vector3f(0.5f, 0, 0.5f)), Vector3f(0.3f, 0, 0.6f), &filter, &distance, &position, &normal, &mask),
        kNavMeshSuccess);
    EXPECT_NEAR(distance, 0.3f, 1e-5f);
    ExpectNear(position, Vector3f(0, 0, 0.6f));
    ExpectNear(normal, Vector3f(1, 0, 0));
    EXPECT_EQ(mask, 1u);
}

TEST_F(NavMeshLocalQueryTest, DistanceToWallLooksPastPassableNeighbours)
{
    Build(3, 2);
    float distance = 0;
    Vector3f position, normal;
    // From (1.8, 0.5) the refused quad's edge at x 2 (0.2 away) is nearer than the z borders.
    EXPECT_EQ(query.FindDistanceToWall(PolyAt(Vector3f(1.5f, 0, 0.5f)), Vector3f(1.8f, 0, 0.5f), &filter, &distance, &position, &normal, nullptr),
        kNavMeshSuccess);
    EXPECT_NEAR(distance, 0.2f, 1e-5f);
    ExpectNear(position, Vector3f(2, 0, 0.5f));
    ExpectNear(normal, Vector3f(-1, 0, 0));
}

TEST_F(NavMeshLocalQueryTest, WallSegmentsOfBorderAndInnerEdges)
{
    Build(2, 1);
    const NavMeshPolyRef first = PolyAt(Vector3f(0.5f, 0, 0.5f));
    const NavMeshPolyRef second = PolyAt(Vector3f(1.5f, 0, 0.5f));
    float segments[8 * 6];
    NavMeshPolyRef refs[8];
    int count = 0;
    // Three border edges without links and the edge to the refused neighbour.
    EXPECT_EQ(query.GetPolyWallSegments(first, &filter, segments, nullptr, &count, 8), kNavMeshSuccess);
    EXPECT_EQ(count, 4);
    // With references every edge is reported: borders as walls spanning the whole edge (0 to 255),
    // the inner edge with its neighbour whatever the filter says.
    EXPECT_EQ(query.GetPolyWallSegments(first, &filter, segments, refs, &count, 8), kNavMeshSuccess);
    ASSERT_EQ(count, 4);
    int toNeighbour = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f a(segments[i * 6], segments[i * 6 + 1], segments[i * 6 + 2]);
        const Vector3f b(segments[i * 6 + 3], segments[i * 6 + 4], segments[i * 6 + 5]);
        EXPECT_NEAR(Magnitude(b - a), 1.0f, 1e-5f) << i;
        if (refs[i] == second)
        {
            ++toNeighbour;
            EXPECT_NEAR(a.x, 1.0f, 1e-5f);
            EXPECT_NEAR(b.x, 1.0f, 1e-5f);
        }
        else
            EXPECT_EQ(refs[i], 0u);
    }
    EXPECT_EQ(toNeighbour, 1);
    EXPECT_EQ(query.GetPolyWallSegments(first, &filter, segments, refs, &count, 2), kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(query.GetPolyWallSegments(0, &filter, segments, refs, &count, 8), kNavMeshFailure | kNavMeshInvalidParam);
}

TEST_F(NavMeshLocalQueryTest, LocalNeighbourhoodStopsAtTheRadius)
{
    Build(4);
    const NavMeshPolyRef first = PolyAt(Vector3f(0.5f, 0, 0.5f));
    NavMeshPolyRef refs[8], parents[8];
    int count = 0;
    EXPECT_EQ(query.FindLocalNeighbourhood(first, Vector3f(0.5f, 0, 0.5f), 1.0f, &filter, refs, parents, &count, 8), kNavMeshSuccess);
    // The portals at x 1 and x 2 are 0.5 and 1.5 away: only the next quad is within reach.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(refs[0], first);
    EXPECT_EQ(parents[0], 0u);
    EXPECT_EQ(refs[1], PolyAt(Vector3f(1.5f, 0, 0.5f)));
    EXPECT_EQ(parents[1], first);
    EXPECT_EQ(query.FindLocalNeighbourhood(first, Vector3f(0.5f, 0, 0.5f), 5.0f, &filter, refs, nullptr, &count, 8), kNavMeshSuccess);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(query.FindLocalNeighbourhood(first, Vector3f(0.5f, 0, 0.5f), 5.0f, &filter, refs, nullptr, &count, 2),
        kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 2);
}

namespace
{
// Five unit quads in one tile: a floor P0 at height 0, P1 to its +x, P2 beyond P1 at +z, P3 back
// over x [0, 1] and P4 above P0 at height 2, reached from P3 only (a spiral upwards).
dynamic_array<uint8_t> SpiralTile()
{
    static const uint16_t verts[] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0, 0, 1, 0, 2, 2, 0, 2, 0, 0, 2, 0, 2, 0, 0, 2, 1, 1, 2, 1, 1, 2, 0};
    const uint16_t none = 0xFFFF;
    static const uint16_t polys[5][12] = {
        {0, 1, 2, 3, none, none, none, none, 1, none, none, none},
        {3, 2, 4, 5, none, none, 0, 2, none, none, none, none},
        {2, 6, 7, 4, none, none, 3, none, none, 1, none, none},
        {1, 8, 6, 2, none, none, none, none, 2, 4, none, none},
        {9, 10, 11, 12, none, none, none, 3, none, none, none, none},
    };
    static const uint32_t flags[5] = {1, 1, 1, 1, 1};
    static const uint8_t areas[5] = {0, 0, 0, 0, 0};
    const NavMeshTileBuildParams params = HandMadeTileParams(verts, 13, &polys[0][0], flags, areas, 5, Vector3f(2, 2, 2));
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    EXPECT_TRUE(CreateNavMeshTileData(params, blob));
    return blob;
}
}

TEST_F(NavMeshLocalQueryTest, LocalNeighbourhoodLeavesOutAnotherFloorAbove)
{
    surface = mesh.AddSurface(1, SettingsForTileWidth(4), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    ASSERT_NE(AddTileCopy(mesh, SpiralTile(), surface), 0u);
    const NavMeshPolyRef floor = PolyAt(Vector3f(0.5f, 0, 0.5f));
    const NavMeshPolyRef above = PolyAt(Vector3f(0.5f, 2, 0.5f));
    ASSERT_NE(floor, above);
    NavMeshPolyRef refs[8];
    int count = 0;
    EXPECT_EQ(query.FindLocalNeighbourhood(floor, Vector3f(0.5f, 0, 0.5f), 10.0f, &filter, refs, nullptr, &count, 8), kNavMeshSuccess);
    EXPECT_EQ(count, 4);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(refs[i], above) << i;
    // From the floor above, the floor below is left out the same way.
    EXPECT_EQ(query.FindLocalNeighbourhood(above, Vector3f(0.5f, 2, 0.5f), 10.0f, &filter, refs, nullptr, &count, 8), kNavMeshSuccess);
    EXPECT_EQ(count, 4);
    for (int i = 0; i < count; ++i)
        EXPECT_NE(refs[i], floor) << i;
}

TEST_F(NavMeshLocalQueryTest, RayThroughLinksThatLeadRoundInACircleEnds)
{
    // A damaged tile: two copies of one quad, each linked to the other across its x-max edge, so
    // a ray leaving one enters the other at the same point for ever.
    static const uint16_t verts[] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
    const uint16_t none = 0xFFFF;
    static const uint16_t polys[2][12] = {
        {0, 1, 2, 3, none, none, none, none, 1, none, none, none},
        {0, 1, 2, 3, none, none, none, none, 0, none, none, none},
    };
    static const uint32_t flags[2] = {1, 1};
    static const uint8_t areas[2] = {0, 0};
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    ASSERT_TRUE(CreateNavMeshTileData(HandMadeTileParams(verts, 4, &polys[0][0], flags, areas, 2, Vector3f(1, 1, 1)), blob));
    surface = mesh.AddSurface(1, SettingsForTileWidth(4), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    ASSERT_NE(AddTileCopy(mesh, blob, surface), 0u);
    NavMeshRaycastHit hit;
    EXPECT_EQ(query.Raycast(PolyAt(Vector3f(0.5f, 0, 0.5f)), Vector3f(0.5f, 0, 0.5f), Vector3f(3, 0, 0.5f), &filter, &hit, nullptr, nullptr, 0),
        kNavMeshSuccess | kNavMeshBufferTooSmall | kNavMeshOutOfNodes);
    EXPECT_NEAR(hit.t, 0.2f, 1e-5f);
    EXPECT_EQ(hit.hitNormal.x, 0.0f);
}
