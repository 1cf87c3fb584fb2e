/*
 * Pins down the order and the limits of what the proximity grid and the local boundary return. The
 * grid files an item under each cell its box touches, and a query gathers ids from the cells of
 * its own box up to the caller's capacity, so distinct ids reveal the order in which cells are
 * visited. The boundary is tested first through AddSegment alone, without a mesh, and then through
 * Update, which collects wall segments around a point on a small mesh.
 */
#include "Modules/AI/Crowd/ProximityGrid.h"
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include "Modules/AI/Crowd/LocalBoundary.h"
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

namespace Tovan
{
namespace
{
// One item in the middle of each cell (cx, cy) of a 1 x 1 grid, its id 100 * (cx + 5) + (cy + 5).
CrowdHandle CellId(int cx, int cy) { return CrowdHandle(100 * (cx + 5) + (cy + 5)); }
// The box is 0.2 wide in the middle of a cell, so it touches that cell alone. Cell (-1, 0) gets an
// item around (-0.5, 0.5) with id 405.
void AddCellItem(ProximityGrid& grid, int cx, int cy)
{
    const float x = float(cx) + 0.5f, z = float(cy) + 0.5f;
    grid.AddItem(CellId(cx, cy), x - 0.1f, z - 0.1f, x + 0.1f, z + 0.1f);
}
} // namespace

TEST(ProximityGrid, OneCellQueryReturnsThatCellInBucketOrder)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(16));
    grid.AddItem(1, 0.1f, 0.1f, 0.2f, 0.2f);
    grid.AddItem(2, 0.3f, 0.3f, 0.4f, 0.4f);
    grid.AddItem(3, 1.1f, 0.1f, 1.2f, 0.2f);  // the next cell
    CrowdHandle ids[8];
    // The query box overlaps neither item box, yet both items are returned: matching is by cell,
    // not by exact bounds.
    ASSERT_EQ(grid.QueryItems(0.5f, 0.5f, 0.6f, 0.6f, ids, 8), 2);
    EXPECT_EQ(ids[0], 2u);  // newest first: each item becomes its bucket's head
    EXPECT_EQ(ids[1], 1u);
    EXPECT_EQ(grid.QueryItems(0.5f, 0.5f, 0.6f, 0.6f, ids, 1), 1);
}

TEST(ProximityGrid, SquareQueryRunsASpiralFromTheCentreWithEachIdOnce)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(64));
    for (int cy = -1; cy <= 1; ++cy)
        for (int cx = -1; cx <= 1; ++cx)
            AddCellItem(grid, cx, cy);
    grid.AddItem(999, -0.9f, -0.9f, 1.9f, 1.9f);  // covers all nine cells
    CrowdHandle ids[16];
    // The range -0.5 to 1.5 covers cells -1 to 1 on both axes. Nine cell items plus 999, which
    // lies in all nine cells but is reported once, make 10.
    const int count = grid.QueryItems(-0.5f, -0.5f, 1.5f, 1.5f, ids, 16);
    const int spiral[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    ASSERT_EQ(count, 10);
    EXPECT_EQ(ids[0], 999u);  // newest in the centre cell
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(ids[i + 1], CellId(spiral[i][0], spiral[i][1])) << i;
}

TEST(ProximityGrid, FullGridDropsTheRestAndExtremePositionsStayInRange)
{
    ProximityGrid grid;
    ASSERT_TRUE(grid.Init(3));
    grid.AddItem(7, 0.5f, 0.5f, 4.5f, 0.5f);  // five cells, room for three
    // Capacity counts cell entries, not items: x 0.5 to 4.5 touches cells 0 to 4, and the entries
    // for the last two are dropped.
    EXPECT_EQ(grid.GetItemCount(), 3);

    ASSERT_TRUE(grid.Init(8));
    grid.AddItem(1, 1e30f, 1e30f, 1e30f, 1e30f);
    grid.AddItem(2, -1e30f, std::nanf(""), -1e30f, std::nanf(""));
    CrowdHandle ids[4];
    // Coordinates beyond the cell range are clamped, so 1e30 and 3e38 meet in the same outermost
    // cell.
    ASSERT_EQ(grid.QueryItems(3e38f, 3e38f, 3e38f, 3e38f, ids, 4), 1);
    EXPECT_EQ(ids[0], 1u);
    // The NaN coordinate was filed in the same row as 0.5, so a plain query finds the item.
    ASSERT_EQ(grid.QueryItems(-3e38f, 0.5f, -3e38f, 0.5f, ids, 4), 1);
    EXPECT_EQ(ids[0], 2u);

    grid.Clear(2.0f, 4.0f);
    EXPECT_EQ(grid.GetItemCount(), 0);
    EXPECT_EQ(grid.GetCellSizeY(), 4.0f);
    EXPECT_EQ(grid.QueryItems(-1e9f, -1e9f, 1e9f, 1e9f, ids, 4), 0);
}

TEST(LocalBoundary, KeepsTheEightNearestSegmentsInOrder)
{
    LocalBoundary boundary;
    for (int i = 0; i < 8; ++i)
        boundary.AddSegment(Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 1), float(i + 1));
    boundary.AddSegment(Vector3f(), Vector3f(), 9.0f);  // farther than all eight: dropped
    EXPECT_EQ(boundary.GetSegment(7).distanceSqr, 8.0f);
    boundary.AddSegment(Vector3f(-1, 0, 0), Vector3f(-1, 0, 1), 0.5f);  // nearer: the farthest falls off
    ASSERT_EQ(boundary.GetSegmentCount(), 8);
    EXPECT_EQ(boundary.GetSegment(0).distanceSqr, 0.5f);
    // After the insert the list holds 0.5, 1, 2 up to 7, so from index 1 on the distance equals
    // the index.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(boundary.GetSegment(i).distanceSqr, float(i)) << i;
    boundary.AddSegment(Vector3f(), Vector3f(), 2.5f);
    // 2.5 goes between 2 and 3 at index 3 and pushes 7 out, which leaves 6 as the farthest.
    EXPECT_EQ(boundary.GetSegment(3).distanceSqr, 2.5f);
    EXPECT_EQ(boundary.GetSegment(7).distanceSqr, 6.0f);

    boundary.Reset();
    EXPECT_EQ(boundary.GetSegmentCount(), 0);
    EXPECT_EQ(boundary.GetPolygon(), 0u);
}

TEST(LocalBoundary, CollectsWallsButNotPortalsIntoWalkableGround)
{
    // A row of three unit quads along x; from the second on they may be refused by the filter.
    struct Case
    {
        int refusedFrom;
        // A quad has four edges. With its neighbour walkable the shared edge is a portal and 3
        // walls remain; with the neighbour refused that edge is a wall too.
        int walls;
    } const cases[] = {{1000, 3}, {1, 4}};
    for (const Case& c : cases)
    {
        NavMesh mesh;
        const int32_t surface = mesh.AddSurface(1, SettingsForTileWidth(4), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        QuadGridTile grid;
        grid.cellsX = 3;
        const int refusedFrom = c.refusedFrom;
        grid.area = [refusedFrom](int x, int) { return uint8_t(x >= refusedFrom ? 3 : 0); };
        ASSERT_NE(AddTileCopy(mesh, MakeQuadGridTileData(grid), surface), 0u);
        NavMeshQuery query(&mesh, 256);
        QueryFilter filter;
        filter.areaMask = ~(1u << 3);
        NavMeshPolyRef start = 0;
        query.FindNearestPoly(Vector3f(0.5f, 0, 0.5f), Vector3f(0.1f, 0.5f, 0.1f), &filter, &start, nullptr);
        ASSERT_NE(start, 0u);

        LocalBoundary boundary;
        // The radius of 0.6 reaches the start quad's own edges at 0.5, squared 0.25, but not the
        // next quad's side walls, whose nearest point is about 0.71 away.
        boundary.Update(start, Vector3f(0.5f, 0, 0.5f), query, filter, 0.6f);
        EXPECT_EQ(boundary.GetPolygon(), start);
        ASSERT_EQ(boundary.GetSegmentCount(), c.walls) << c.refusedFrom;
        for (int i = 0; i < c.walls; ++i)
            EXPECT_NEAR(boundary.GetSegment(i).distanceSqr, 0.25f, 1e-5f) << i;
        boundary.Update(0, Vector3f(0.5f, 0, 0.5f), query, filter, 0.6f);
        EXPECT_EQ(boundary.GetSegmentCount(), 0);
        EXPECT_EQ(boundary.GetCentre().x, FLT_MAX);
    }
}
} // namespace Tovan
