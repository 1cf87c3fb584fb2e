/*
 * Exercises path search on a 3 x 3 grid whose centre the filter shuts out, with an island out of
 * reach. The fixture turns points into polygons and runs the search in order: init, update,
 * finalize, then reading the corridor, which FindStraightPath can turn into corner points. The
 * tests vary targets, buffer sizes and slice budgets and compare the status bits. Cells are
 * numbered along x first, so cell (x, z) is polygon 3z + x and the centre is polygon 4.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

using namespace Tovan;

namespace
{
constexpr uint8_t kBlockedArea = 3;

// A 3 x 3 grid of unit quads whose centre quad has area 3, on a surface of 3-unit tiles, and an
// island quad far away at tile x 5 that nothing connects to.
class NavMeshGridPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface = mesh.AddSurface(2, SettingsForTileWidth(3), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        QuadGridTile grid;
        grid.cellsX = grid.cellsZ = 3;
        grid.area = [](int x, int z) { return uint8_t(x == 1 && z == 1 ? kBlockedArea : 0); };
        tile = AddTileCopy(mesh, MakeQuadGridTileData(grid), surface);
        QuadGridTile island;
        island.tileX = 5;
        // Tile x 5 times the tile width 3 puts the origin at 15.
        island.origin = Vector3f(15, 0, 0);
        islandTile = AddTileCopy(mesh, MakeQuadGridTileData(island), surface);
        ASSERT_NE(tile, 0u);
        ASSERT_NE(islandTile, 0u);
        // Clears bit 3 alone: area 3 is shut out, while area 0, the rest of the grid, passes.
        filter.areaMask = ~(1u << kBlockedArea);
    }

    // Looks within 0.5 of the point on each axis. A result of 0 is not caught here;
    // InitSlicedFindPath refuses it as an invalid parameter.
    NavMeshPolyRef Nearest(const Vector3f& p)
    {
        NavMeshPolyRef ref = 0;
        query.FindNearestPoly(p, Vector3f(0.5f, 0.5f, 0.5f), &filter, &ref, nullptr);
        return ref;
    }

    // The four calls an immediate path query makes.
    NavMeshStatus FindPath(const Vector3f& start, const Vector3f& end, NavMeshPolyRef* path, int* count, int maxPath)
    {
        *count = 0;
        NavMeshStatus status = query.InitSlicedFindPath(Nearest(start), Nearest(end), start, end, &filter);
        if (NavMeshStatusFailed(status))
            return status;
        // This status is overwritten by the next call; whether the search worked is judged from
        // FinalizeSlicedFindPath.
        status = query.UpdateSlicedFindPath(65535, nullptr);
        int prepared = 0;
        status = query.FinalizeSlicedFindPath(&prepared);
        if (NavMeshStatusFailed(status))
            return status;
        return query.GetPathResult(path, count, maxPath);
    }

    NavMesh mesh;
    NavMeshQuery query{&mesh, 256};
    QueryFilter filter;
    int32_t surface = 0;
    NavMeshTileRef tile = 0;
    NavMeshTileRef islandTile = 0;
};
}

TEST_F(NavMeshGridPathTest, StraightPathAroundTheBlockedCentre)
{
    const Vector3f start(0.5f, 0, 1.5f), end(2.5f, 0, 1.5f);
    NavMeshPolyRef path[16];
    int count = 0;
    ASSERT_EQ(FindPath(start, end, path, &count, 16), kNavMeshSuccess);
    // Straight through would be three cells; going round the centre takes five, such as 3, 0, 1,
    // 2, 5.
    ASSERT_EQ(count, 5);

    Vector3f points[8];
    uint8_t flags[8];
    NavMeshPolyRef refs[8];
    int pointCount = 0;
    ASSERT_EQ(query.FindStraightPath(start, end, path, count, points, flags, refs, &pointCount, 8), kNavMeshSuccess);
    ASSERT_EQ(pointCount, 4);
    const uint8_t expectedFlags[4] = {kStraightPathStart, 0, 0, kStraightPathEnd};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(flags[i], expectedFlags[i]) << i;
    // Passing the centre on either side costs the same, so the corners may lie at z 1 or z 2, but
    // both must be on the same side.
    const float side = points[1].z;
    EXPECT_TRUE(std::fabs(side - 1.0f) < 1e-5f || std::fabs(side - 2.0f) < 1e-5f) << side;
    EXPECT_NEAR(points[1].x, 1.0f, 1e-5f);
    EXPECT_NEAR(points[2].x, 2.0f, 1e-5f);
    EXPECT_NEAR(points[2].z, side, 1e-5f);
    float length = 0.0f;
    for (int i = 1; i < pointCount; ++i)
        length += Magnitude(points[i] - points[i - 1]);
    // Half a cell's diagonal at each end, 0.707 twice, plus 1 along the blocked quad: about 2.414.
    EXPECT_NEAR(length, 1.0f + std::sqrt(2.0f), 1e-4f);
    EXPECT_EQ(refs[0], path[0]);
    EXPECT_EQ(refs[3], path[4]);
}

TEST_F(NavMeshGridPathTest, UnreachableEndGivesThePartialCorridorToTheNearestPolygon)
{
    NavMeshPolyRef path[16];
    int count = 0;
    const NavMeshStatus status = FindPath(Vector3f(0.5f, 0, 1.5f), Vector3f(15.5f, 0, 0.5f), path, &count, 16);
    EXPECT_EQ(status, kNavMeshSuccess | kNavMeshPartialResult);
    ASSERT_GT(count, 0);
    // Cell (2, 0) has the boundary point nearest to the island.
    EXPECT_EQ(path[count - 1], tile | 2);
}

TEST_F(NavMeshGridPathTest, CorridorOfExactlyMaxPathEntriesIsMarkedTruncated)
{
    NavMeshPolyRef path[5];
    int count = 0;
    // The five entries fit, yet the too-small bit is set: a full buffer is not told apart from a
    // cut one, so a caller that wants plain success needs a spare entry.
    EXPECT_EQ(FindPath(Vector3f(0.5f, 0, 1.5f), Vector3f(2.5f, 0, 1.5f), path, &count, 5), kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(count, 5);
}

TEST_F(NavMeshGridPathTest, RefusedStartsAndSizes)
{
    const Vector3f start(0.5f, 0, 1.5f), end(2.5f, 0, 1.5f);
    QueryFilter nothing;
    nothing.areaMask = 0;
    // A start the filter rejects is a plain failure, without the invalid-parameter bit that
    // reference 0 brings.
    EXPECT_EQ(query.InitSlicedFindPath(tile | 3, tile | 5, start, end, &nothing), kNavMeshFailure);
    EXPECT_EQ(query.InitSlicedFindPath(0, tile | 5, start, end, &filter), kNavMeshFailure | kNavMeshInvalidParam);
    // Start and end in one polygon leave nothing to search, so the status is success at once
    // instead of in progress.
    EXPECT_EQ(query.InitSlicedFindPath(tile | 3, tile | 3, start, end, &filter), kNavMeshSuccess);

    for (int maxNodes : {1, 3, 65536, -1})
    {
        NavMeshQuery small(&mesh, 0);
        EXPECT_EQ(small.Init(&mesh, maxNodes), kNavMeshFailure | kNavMeshInvalidParam) << maxNodes;
    }
    NavMeshQuery four(&mesh, 0);
    EXPECT_EQ(four.Init(&mesh, 4), kNavMeshSuccess);

    // The start point would be written without room for the next one: nothing is written.
    const NavMeshPolyRef corridor[1] = {tile | 3};
    // The odd starting values show what the call writes: count is reset to 0 even on failure,
    // while the point and flag keep theirs.
    Vector3f point(7, 7, 7);
    uint8_t flag = 9;
    int count = -1;
    EXPECT_EQ(query.FindStraightPath(start, end, corridor, 1, &point, &flag, nullptr, &count, 1), kNavMeshFailure | kNavMeshInvalidParam);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(point, Vector3f(7, 7, 7));
    EXPECT_EQ(flag, 9);
}

TEST_F(NavMeshGridPathTest, SlicesExpandAtMostTheirBudget)
{
    const Vector3f start(0.5f, 0, 1.5f), end(2.5f, 0, 1.5f);
    ASSERT_EQ(query.InitSlicedFindPath(Nearest(start), Nearest(end), start, end, &filter), kNavMeshInProgress);
    int done = -1;
    EXPECT_EQ(query.UpdateSlicedFindPath(0, &done), kNavMeshInProgress);
    EXPECT_EQ(done, 0);
    int total = 0;
    NavMeshStatus status = kNavMeshInProgress;
    while (NavMeshStatusInProgress(status))
    {
        status = query.UpdateSlicedFindPath(1, &done);
        EXPECT_LE(done, 1);
        total += done;
    }
    EXPECT_EQ(status, kNavMeshSuccess);
    // The search has to expand at least the five corridor cells, and the end polygon is closed as
    // well.
    EXPECT_GE(total, 5);
    EXPECT_TRUE(query.IsInClosedList(Nearest(end)));
}

TEST_F(NavMeshGridPathTest, SinglePolygonCorridorGivesStartAndEnd)
{
    const NavMeshPolyRef corridor[1] = {tile | 0};
    Vector3f points[4];
    uint8_t flags[4];
    int count = 0;
    ASSERT_EQ(query.FindStraightPath(Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.7f), corridor, 1, points, flags, nullptr, &count, 4),
        kNavMeshSuccess);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(flags[0], kStraightPathStart);
    EXPECT_EQ(flags[1], kStraightPathEnd);
    // Start equal to end: the single point is the end.
    ASSERT_EQ(query.FindStraightPath(Vector3f(0.2f, 0, 0.2f), Vector3f(0.2f, 0, 0.2f), corridor, 1, points, flags, nullptr, &count, 4),
        kNavMeshSuccess);
    // A reader therefore has to look for the end flag rather than expect two points.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(flags[0], kStraightPathEnd);
}

TEST_F(NavMeshGridPathTest, FullArraysEndWithoutAnEndPoint)
{
    const Vector3f start(0.5f, 0, 1.5f), end(2.5f, 0, 1.5f);
    NavMeshPolyRef path[16];
    int count = 0;
    ASSERT_EQ(FindPath(start, end, path, &count, 16), kNavMeshSuccess);
    Vector3f points[3];
    uint8_t flags[3];
    int pointCount = 0;
    // Start, two corners and end need four places, so with room for three it is the end point that
    // is dropped.
    EXPECT_EQ(query.FindStraightPath(start, end, path, count, points, flags, nullptr, &pointCount, 3), kNavMeshSuccess | kNavMeshBufferTooSmall);
    EXPECT_EQ(pointCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(flags[i], kStraightPathEnd);
}
