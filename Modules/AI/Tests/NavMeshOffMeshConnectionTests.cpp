/*
 * Checks connections that carry an agent between polygons sharing no edge: how they attach to
 * tiles, take part in a path search and go away. The fixture builds its mesh in order, surface,
 * tiles, connection, and its FindPath drives a sliced search from start to result. The tests
 * outside the fixture build their own mesh for degenerate, numerous and wide connections. A tile
 * reference also serves as the reference of its polygon 0, because or-ing in index 0 changes
 * nothing.
 */
#include <gtest/gtest.h>
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

using namespace Tovan;

namespace
{
OffMeshConnectionParams PointConnection(const Vector3f& start, const Vector3f& end)
{
    OffMeshConnectionParams params = {};
    params.startPos = start;
    params.endPos = end;
    params.up = Vector3f(0, 1, 0);
    params.width = 0.0f;
    // Negative modifiers have one stored form, -1: SettersAndRemoval sets -3 and reads back -1.
    params.costModifier = -1.0f;
    params.areaMask = 1;
    return params;
}

// Islands A = [0, 1] x [0, 1] (tile x 0) and B = [3, 4] x [0, 1] (tile x 3) on one surface of
// unit tiles, joined only by a one-way point connection C from (0.9, 0, 0.5) to (3.1, 0, 0.5).
class NavMeshIslandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface = mesh.AddSurface(2, SettingsForTileWidth(1), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        a = AddTileCopy(mesh, MakeQuadGridTileData(Island(0)), surface);
        b = AddTileCopy(mesh, MakeQuadGridTileData(Island(3)), surface);
        // Both tiles are in place by now, so each end finds its island at once: x 0.9 lies in A's
        // [0, 1] and x 3.1 in B's [3, 4].
        connection = mesh.AddOffMeshConnection(PointConnection(Vector3f(0.9f, 0, 0.5f), Vector3f(3.1f, 0, 0.5f)), 0.5f, 0.4f);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        ASSERT_NE(connection, 0u);
    }

    static QuadGridTile Island(int x)
    {
        QuadGridTile grid;
        grid.tileX = x;
        grid.origin = Vector3f(float(x), 0, 0);
        return grid;
    }

    // Runs a whole search in one go and stops at the first failed status. A partial result is not
    // a failure; it comes back in the status of GetPathResult. The path array needs room for 16
    // entries, the limit passed on there.
    NavMeshStatus FindPath(NavMeshPolyRef from, NavMeshPolyRef to, const Vector3f& start, const Vector3f& end, NavMeshPolyRef* path, int* count)
    {
        NavMeshStatus status = query.InitSlicedFindPath(from, to, start, end, &filter);
        if (NavMeshStatusFailed(status))
            return status;
        (void)query.UpdateSlicedFindPath(1000, nullptr);
        int prepared = 0;
        status = query.FinalizeSlicedFindPath(&prepared);
        if (NavMeshStatusFailed(status))
            return status;
        return query.GetPathResult(path, count, 16);
    }

    // Declared before the query that takes its address, so the mesh is constructed first and
    // destroyed last.
    NavMesh mesh;
    NavMeshQuery query{&mesh, 64};
    QueryFilter filter;
    int32_t surface = 0;
    NavMeshTileRef a = 0, b = 0;
    NavMeshPolyRef connection = 0;
};
}

TEST_F(NavMeshIslandsTest, PathCrossesTheConnectionWithItsEntryPoint)
{
    const Vector3f start(0.5f, 0, 0.5f), end(3.5f, 0, 0.5f);
    NavMeshPolyRef path[16];
    int count = 0;
    ASSERT_EQ(FindPath(a, b, start, end, path, &count), kNavMeshSuccess);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(path[0], a);
    EXPECT_EQ(path[1], connection);
    EXPECT_EQ(path[2], b);

    Vector3f points[8];
    uint8_t flags[8];
    NavMeshPolyRef refs[8];
    int pointCount = 0;
    ASSERT_EQ(query.FindStraightPath(start, end, path, count, points, flags, refs, &pointCount, 8), kNavMeshSuccess);
    // Three points, not four: the entry at x 0.9 carries the connection's flag and reference,
    // while the exit at x 3.1 is no point of its own and has to be asked for with
    // GetOffMeshConnectionEndPoints.
    ASSERT_EQ(pointCount, 3);
    EXPECT_EQ(points[0], start);
    EXPECT_EQ(flags[0], kStraightPathStart);
    EXPECT_EQ(points[1], Vector3f(0.9f, 0, 0.5f));
    EXPECT_EQ(flags[1], kStraightPathOffMeshConnection);
    EXPECT_EQ(refs[1], connection);
    EXPECT_EQ(points[2], end);
    EXPECT_EQ(flags[2], kStraightPathEnd);

    Vector3f enter, leave;
    ASSERT_EQ(mesh.GetOffMeshConnectionEndPoints(a, connection, &enter, &leave), kNavMeshSuccess);
    EXPECT_EQ(enter, Vector3f(0.9f, 0, 0.5f));
    EXPECT_EQ(leave, Vector3f(3.1f, 0, 0.5f));
    // The connection links to both of its ends; seen from B the ends swap.
    ASSERT_EQ(mesh.GetOffMeshConnectionEndPoints(b, connection, &enter, &leave), kNavMeshSuccess);
    EXPECT_EQ(enter, Vector3f(3.1f, 0, 0.5f));
    // The first argument has to be a polygon the connection links to, and the connection itself is
    // not one.
    EXPECT_EQ(mesh.GetOffMeshConnectionEndPoints(connection, connection, &enter, &leave), kNavMeshFailure);

    // One way only: back from B the search finds no way in.
    EXPECT_EQ(FindPath(b, a, end, start, path, &count), kNavMeshSuccess | kNavMeshPartialResult);
}

TEST_F(NavMeshIslandsTest, EndsDetachWithTheirTileAndReattachWhenItReturns)
{
    // The pointer is read again after the tile is removed and added, so the test also relies on
    // tile changes leaving the connection where it is.
    const OffMeshConnection* c = mesh.GetOffMeshConnection(connection);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->endPoints[0].polyRef, a);
    EXPECT_EQ(c->endPoints[1].polyRef, b);
    const uint32_t counterBefore = mesh.GetChangeCounter();

    ASSERT_EQ(mesh.RemoveTile(b, surface, nullptr, nullptr), kNavMeshSuccess);
    EXPECT_EQ(c->endPoints[0].polyRef, a);
    EXPECT_EQ(c->endPoints[1].polyRef, 0u);
    Vector3f closest;
    // With one end unattached the query gives no closest point, although the reference still names
    // a connection.
    EXPECT_EQ(query.ClosestPointOnPoly(connection, Vector3f(0, 0, 0), &closest), kNavMeshFailure);

    const NavMeshTileRef again = AddTileCopy(mesh, MakeQuadGridTileData(Island(3)), surface);
    EXPECT_EQ(c->endPoints[1].polyRef, again);
    // The counter reads as it did before the tile went, so it gives no sign of the swap.
    EXPECT_EQ(mesh.GetChangeCounter(), counterBefore);
}

TEST_F(NavMeshIslandsTest, SettersAndRemoval)
{
    ASSERT_EQ(mesh.SetOffMeshConnectionCostModifier(connection, -3.0f), kNavMeshSuccess);
    EXPECT_EQ(mesh.GetOffMeshConnection(connection)->costModifier, -1.0f);
    ASSERT_EQ(mesh.SetOffMeshConnectionCostModifier(connection, 2.5f), kNavMeshSuccess);
    EXPECT_EQ(mesh.GetOffMeshConnection(connection)->costModifier, 2.5f);
    ASSERT_EQ(mesh.SetOffMeshConnectionUserID(connection, 42), kNavMeshSuccess);
    int32_t user = 0;
    ASSERT_EQ(mesh.GetOffMeshConnectionUserID(connection, &user), kNavMeshSuccess);
    EXPECT_EQ(user, 42);

    ASSERT_EQ(mesh.RemoveOffMeshConnection(connection), kNavMeshSuccess);
    EXPECT_FALSE(mesh.IsValidPolyRef(connection));
    // A is a single quad without neighbours, so the connection's link was its only one and the
    // list is empty again.
    EXPECT_EQ(mesh.GetFirstLink(a), nullptr);
    EXPECT_EQ(mesh.RemoveOffMeshConnection(connection), kNavMeshFailure | kNavMeshInvalidParam);
    EXPECT_EQ(mesh.SetOffMeshConnectionFlags(connection, 1), kNavMeshFailure | kNavMeshInvalidParam);
    // A fresh slot on the free list is no connection either.
    EXPECT_EQ(mesh.GetOffMeshConnection(EncodeOffMeshConnectionRef(1, 3)), nullptr);
}

TEST(NavMeshOffMeshConnection, StartEqualToEndLooksAlongZ)
{
    NavMesh mesh;
    const NavMeshPolyRef ref = mesh.AddOffMeshConnection(PointConnection(Vector3f(1, 2, 3), Vector3f(1, 2, 3)), 0.5f, 0.4f);
    const OffMeshConnection* c = mesh.GetOffMeshConnection(ref);
    ASSERT_NE(c, nullptr);
    // Equal ends give no direction, so z falls back to (0, 0, 1). The x axis then fits up cross z:
    // (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    EXPECT_EQ(c->axisZ, Vector3f(0, 0, 1));
    EXPECT_EQ(c->axisX, Vector3f(1, 0, 0));
    EXPECT_EQ(c->endPoints[0].polyRef, 0u);
}

TEST(NavMeshOffMeshConnection, ThePoolEndsWhereReferencesCanTellConnectionsApart)
{
    NavMesh mesh;
    const OffMeshConnectionParams params = PointConnection(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    NavMeshPolyRef last = 0;
    // The same parameters are added over and over: equal connections are not merged but take a
    // slot each, and the last index is 65535.
    for (int i = 0; i < 65536; ++i)
    {
        last = mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
        ASSERT_NE(last, 0u) << i;
    }
    EXPECT_EQ(DecodePolyIdPoly(last), 65535u);
    EXPECT_EQ(mesh.AddOffMeshConnection(params, 0.5f, 0.4f), 0u);
    // A freed slot is taken again.
    ASSERT_EQ(mesh.RemoveOffMeshConnection(last), kNavMeshSuccess);
    EXPECT_NE(mesh.AddOffMeshConnection(params, 0.5f, 0.4f), 0u);
}

TEST(NavMeshOffMeshConnection, WideEndsLinkToEveryPolygonTheirSegmentCrosses)
{
    NavMesh mesh;
    const int32_t surface = mesh.AddSurface(2, SettingsForTileWidth(2), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    QuadGridTile grid;
    grid.cellsX = grid.cellsZ = 2;
    const NavMeshTileRef tile = AddTileCopy(mesh, MakeQuadGridTileData(grid), surface);
    ASSERT_NE(tile, 0u);
    // A connection along x whose ends are 1.5 wide: each end's segment runs along z across the
    // two cells of its column.
    OffMeshConnectionParams params = PointConnection(Vector3f(0.5f, 0, 1.0f), Vector3f(1.5f, 0, 1.0f));
    // Each end reaches 0.75 to both sides of z 1.0, from 0.25 to 1.75, and so crosses the border
    // between the cells at z 1. Two ends with two cells each give the four links.
    params.width = 1.5f;
    const NavMeshPolyRef ref = mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
    int links = 0;
    for (const NavMeshPolyLink* link = mesh.GetFirstLink(ref); link; link = mesh.GetNextLink(link))
    {
        ++links;
        EXPECT_LT(link->bmin, link->bmax);
    }
    EXPECT_EQ(links, 4);

    // Entering from the lower cell of the first column near z 0.5 and leaving into the lower cell
    // of the second: the entry keeps the agent's place along the end, the exit mirrors it.
    Vector3f enter, leave;
    // Cell (0, 0) is polygon 0 and cell (1, 0) polygon 1. The agent's z 0.5 lies within the end's
    // span of 0.25 to 1.75, so it is kept, and leaving at z 0.5 too means crossing straight along
    // x.
    ASSERT_EQ(mesh.GetOffMeshConnectionCrossingPoints(tile | 0, ref, tile | 1, Vector3f(0.5f, 0, 0.5f), &enter, &leave), kNavMeshSuccess);
    EXPECT_NEAR(enter.x, 0.5f, 1e-5f);
    EXPECT_NEAR(enter.z, 0.5f, 1e-5f);
    EXPECT_NEAR(leave.x, 1.5f, 1e-5f);
    EXPECT_NEAR(leave.z, 0.5f, 1e-5f);
}
