/*
 * Checks how a corridor, an ordered list of polygon refs that leads to a target, is edited and
 * kept valid. The two merge functions run first on plain arrays with made-up refs, then the
 * corridor is walked on real meshes. The fixture builds a row of four unit quads and hands the
 * mesh to the corridor, after which a test calls Reset, then SetCorridor if it needs a longer
 * path, and only then moves, shortcuts or asks for corners. The last test repeats the walk on a
 * surface placed away from the origin.
 */
#include "Modules/AI/Crowd/PathCorridor.h"
#include <vector>
#include <gtest/gtest.h>
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

namespace Tovan
{
TEST(PathCorridor, MergesKeepTheLastSharedPolygon)
{
    struct Case
    {
        bool moved;
        std::vector<NavMeshPolyRef> path, visited, expected;
        bool merged;
    } const cases[] = {
        {false, {1, 2, 3, 4}, {9, 8, 3}, {9, 8, 3, 4}, true},     // shortcut: visited[0..j) then path[i..)
        {true, {1, 2, 3, 4}, {1, 5, 6}, {6, 5, 1, 2, 3, 4}, true}, // moved: visited after the match, reversed
        {true, {3, 4}, {1, 3, 5}, {5, 3, 4}, true},
        {false, {1, 2}, {7, 8}, {1, 2}, false},                   // nothing shared: unchanged
    };
    for (const Case& c : cases)
    {
        dynamic_array<NavMeshPolyRef> path(kMemAI);
        path.assign(c.path.data(), c.path.data() + c.path.size());
        const int n = int(c.visited.size());
        // In the third row the match is 3, at visited[1]. The 5 after it goes in front of the
        // path, the 1 before it is dropped, and {3, 4} becomes {5, 3, 4}.
        const bool merged = c.moved ? MergeCorridorStartMoved(path, c.visited.data(), n) : MergeCorridorStartShortcut(path, c.visited.data(), n);
        EXPECT_EQ(merged, c.merged);
        EXPECT_EQ(std::vector<NavMeshPolyRef>(path.begin(), path.end()), c.expected);
    }
}

namespace
{
class PathCorridorWalkTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no test runs on refs that were never
    // filled in.
    void SetUp() override
    {
        ASSERT_TRUE(AddUnitQuadRow(mesh, 4, polys));
        corridor.navMesh = &mesh;
    }

    NavMesh mesh;
    // Keeps the address of mesh, so it has to be declared after it: members are built in order and
    // destroyed in reverse. The mesh is still empty here and gets its tiles in SetUp.
    NavMeshQuery query{&mesh, 256};
    QueryFilter filter;
    NavMeshPolyRef polys[4] = {};
    PathCorridor corridor;
};
} // namespace

TEST_F(PathCorridorWalkTest, ResetStampsAndStaleness)
{
    corridor.Reset(polys[0], Vector3f(0.5f, 0, 0.5f));
    EXPECT_EQ(corridor.flags, kPathCorridorValid);
    EXPECT_FALSE(corridor.IsPathStale());
    // The target may shift within the polygon the path ends in, here from x 0.5 to 0.6, but a
    // point in the next quad is refused.
    EXPECT_TRUE(corridor.AdjustTarget(polys[0], Vector3f(0.6f, 0, 0.5f)));
    EXPECT_FALSE(corridor.AdjustTarget(polys[1], Vector3f(1.5f, 0, 0.5f)));
    // A stamp of 0 makes the path stale, and the same AdjustTarget call that succeeded above now
    // fails.
    corridor.stamp = 0;
    EXPECT_TRUE(corridor.IsPathStale());
    EXPECT_FALSE(corridor.AdjustTarget(polys[0], Vector3f(0.6f, 0, 0.5f)));
    corridor.ResetInvalid();
    EXPECT_EQ(corridor.FirstPolygon(), 0u);
    EXPECT_EQ(corridor.flags, 0);
}

TEST_F(PathCorridorWalkTest, MovingAlongTheRowDropsPassedPolygonsAndCornersLeadToTheTarget)
{
    corridor.Reset(polys[0], Vector3f(0.5f, 0, 0.5f));
    corridor.SetCorridor(Vector3f(3.5f, 5, 0.5f), query, polys, 4, false);
    EXPECT_NEAR(corridor.target.y, 0.0f, 1e-5f);  // put on the last polygon
    // The move from x 0.5 to 2.5 passes quads 0 and 1, so the path of four shrinks to polys[2] and
    // polys[3].
    corridor.MovePosition(Vector3f(2.5f, 0, 0.5f), query, filter);
    EXPECT_NEAR(corridor.position.x, 2.5f, 1e-5f);
    ASSERT_EQ(corridor.path.size(), 2u);
    EXPECT_EQ(corridor.FirstPolygon(), polys[2]);

    Vector3f positions[4];
    uint8_t flags[4];
    NavMeshPolyRef refs[4];
    int count = -1;
    EXPECT_EQ(corridor.FindCorners(positions, flags, refs, &count, 4, query), kNavMeshSuccess);
    ASSERT_EQ(count, 1);  // the start corner lies at the position and is dropped
    EXPECT_NEAR(positions[0].x, 3.5f, 1e-5f);
    EXPECT_NE(flags[0] & kStraightPathEnd, 0);

    corridor.CollapseToTarget();
    EXPECT_EQ(corridor.path.size(), 1u);
    EXPECT_EQ(corridor.FirstPolygon(), polys[3]);
}

TEST_F(PathCorridorWalkTest, VisibilityAndTopologyShortcutsKeepTheEnd)
{
    // A detour path: 0, 1, 2, 1, 2, 3 shortcut by sight to the straight row.
    const NavMeshPolyRef detour[] = {polys[0], polys[1], polys[2], polys[1], polys[2], polys[3]};
    corridor.Reset(polys[0], Vector3f(0.5f, 0, 0.5f));
    corridor.SetCorridor(Vector3f(3.5f, 0, 0.5f), query, detour, 6, false);
    corridor.OptimizePathVisibility(Vector3f(3.5f, 0, 0.5f), query, filter);
    EXPECT_EQ(std::vector<NavMeshPolyRef>(corridor.path.begin(), corridor.path.end()),
        (std::vector<NavMeshPolyRef>{polys[0], polys[1], polys[2], polys[3]}));

    // The detour is set again because the visibility pass has already shortened the path.
    corridor.SetCorridor(Vector3f(3.5f, 0, 0.5f), query, detour, 6, false);
    EXPECT_TRUE(corridor.OptimizePathTopology(query, filter));
    EXPECT_EQ(corridor.LastPolygon(), polys[3]);
    EXPECT_LE(corridor.path.size(), 4u);
}

TEST(PathCorridor, HeightsOnAMovedSurfaceAreWorldHeights)
{
    // Four quads along x on a surface placed at (10, 3, 0).
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(1, SettingsForTileWidth(4), Vector3f(10, 3, 0), Quaternionf(0, 0, 0, 1));
    QuadGridTile grid;
    grid.cellsX = 4;
    ASSERT_NE(AddTileCopy(mesh, MakeQuadGridTileData(grid), surface), 0u);
    NavMeshQuery query(&mesh, 256);
    QueryFilter filter;
    NavMeshPolyRef polys[4];
    for (int x = 0; x < 4; ++x)
    {
        // The quad centres lie at x 10.5, 11.5, 12.5 and 13.5 in world space. A half extent of 0.1
        // cannot reach a neighbour, so each ref is the intended quad.
        query.FindNearestPoly(Vector3f(10.5f + float(x), 3, 0.5f), Vector3f(0.1f, 0.5f, 0.1f), &filter, &polys[x], nullptr);
        ASSERT_NE(polys[x], 0u);
    }
    PathCorridor corridor;
    corridor.navMesh = &mesh;
    corridor.Reset(polys[0], Vector3f(10.5f, 3, 0.5f));
    // The requested y of 9 has to come back as 3, the height of the placed surface; a height left
    // in surface space would give 0.
    corridor.SetCorridor(Vector3f(13.5f, 9, 0.5f), query, polys, 4, false);
    EXPECT_NEAR(corridor.target.y, 3.0f, 1e-5f);
    corridor.MovePosition(Vector3f(12.5f, 7, 0.5f), query, filter);
    EXPECT_NEAR(corridor.position.x, 12.5f, 1e-5f);
    EXPECT_NEAR(corridor.position.y, 3.0f, 1e-5f);
}
} // namespace Tovan
