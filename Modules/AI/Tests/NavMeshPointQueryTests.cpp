/*
 * Checks queries that place points on polygons: nearest polygon, height, projection, closest
 * boundary point, up direction and a box search. None of them needs a path search, so the query
 * objects are made with 0 nodes. Two tests share a hand-made tile with a ramp beside a flat ledge,
 * where expected heights are easy to derive: the ramp's surface is at twice x, the ledge's at 2.
 */
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

using namespace Tovan;

namespace
{
// Two quads in one tile: P0 over x [0, 1] rising from height 0 to 2, P1 flat at height 2 over
// x [1, 2]; both span z [0, 1]. With detailTriangles false the polygons carry detail meshes
// without triangles.
dynamic_array<uint8_t> RampAndLedgeTile(bool detailTriangles)
{
    static const uint16_t verts[] = {0, 0, 0, 0, 0, 1, 1, 2, 1, 1, 2, 0, 2, 2, 1, 2, 2, 0};
    const uint16_t none = 0xFFFF;
    // Six vertex indices, then the neighbour across each edge, with 0xFFFF for no entry. Edge 2 of
    // P0 runs from vertex 2 to 3 and leads to P1; edge 0 of P1 is the same edge the other way
    // round and leads back.
    static const uint16_t polys[2][12] = {
        {0, 1, 2, 3, none, none, none, none, 1, none, none, none},
        {3, 2, 4, 5, none, none, 0, none, none, none, none, none},
    };
    static const uint32_t flags[2] = {1, 1};
    static const uint8_t areas[2] = {0, 0};
    static const float detailVerts[] = {0, 0, 0, 0, 0, 1, 1, 2, 1, 1, 2, 0, 1, 2, 0, 1, 2, 1, 2, 2, 1, 2, 2, 0};
    // For each polygon: first detail vertex, vertex count, first triangle, triangle count. P1
    // starts at vertex 4 because P0 has vertices 0 to 3.
    static const uint32_t emptyDetails[8] = {0, 4, 0, 0, 4, 4, 0, 0};
    NavMeshTileBuildParams params = HandMadeTileParams(verts, 6, &polys[0][0], flags, areas, 2, Vector3f(2, 2, 1));
    if (!detailTriangles)
    {
        params.detailMeshes = emptyDetails;
        params.detailVerts = detailVerts;
        params.detailVertCount = 8;
    }
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value, which this function
    // can't do.
    EXPECT_TRUE(CreateNavMeshTileData(params, blob));
    return blob;
}
}

TEST(NavMeshPointQuery, PolygonOutOfVerticalReachGivesWayToTheOneBeside)
{
    NavMesh mesh;
    const NavMeshTileRef tile = AddTileCopy(mesh, RampAndLedgeTile(true), 1);
    ASSERT_NE(tile, 0u);
    NavMeshQuery query(&mesh, 0);
    QueryFilter filter;
    NavMeshPolyRef ref = 0;
    Vector3f nearest;
    // Over the ramp at x 0.1 its surface is at 0.2, 1.8 below: beyond extents.y.
    query.FindNearestPoly(Vector3f(0.1f, 2.0f, 0.5f), Vector3f(1.0f, 0.5f, 0.5f), &filter, &ref, &nearest);
    // The ledge's nearest point is on its edge at x 1, 0.9 away and so within the horizontal
    // extent of 1.
    EXPECT_EQ(ref, tile | 1);
    EXPECT_NEAR(nearest.x, 1.0f, 1e-5f);
    EXPECT_NEAR(nearest.y, 2.0f, 1e-5f);
    EXPECT_NEAR(nearest.z, 0.5f, 1e-5f);
    // With room enough vertically the ramp itself wins.
    query.FindNearestPoly(Vector3f(0.1f, 2.0f, 0.5f), Vector3f(1.0f, 2.0f, 0.5f), &filter, &ref, &nearest);
    // The ledge is nearer, 0.9 against 1.8, but the point lies over the ramp, and that outweighs
    // the distance.
    EXPECT_EQ(ref, tile | 0);
    EXPECT_NEAR(nearest.y, 0.2f, 1e-5f);

    float height = 0;
    // The y passed in, 7, plays no part: at x 0.5 the ramp is at 2 x 0.5 = 1.
    ASSERT_EQ(query.GetPolyHeight(tile | 0, Vector3f(0.5f, 7.0f, 0.5f), &height), kNavMeshSuccess);
    EXPECT_NEAR(height, 1.0f, 1e-5f);
    Vector3f projected;
    ASSERT_EQ(query.ProjectToPoly(&projected, tile | 0, Vector3f(0.25f, 9.0f, 0.5f)), kNavMeshSuccess);
    EXPECT_NEAR(projected.y, 0.5f, 1e-5f);
    Vector3f closest;
    ASSERT_EQ(query.ClosestPointOnPolyBoundary(tile | 1, Vector3f(0.5f, 3.0f, 0.5f), &closest), kNavMeshSuccess);
    EXPECT_NEAR(closest.x, 1.0f, 1e-5f);
    EXPECT_NEAR(closest.y, 2.0f, 1e-5f);
}

TEST(NavMeshPointQuery, PolygonWithoutDetailTrianglesHasTheLargestHeight)
{
    NavMesh mesh;
    const NavMeshTileRef tile = AddTileCopy(mesh, RampAndLedgeTile(false), 1);
    ASSERT_NE(tile, 0u);
    NavMeshQuery query(&mesh, 0);
    float height = 0;
    EXPECT_EQ(query.GetPolyHeight(tile | 1, Vector3f(1.5f, 0, 0.5f), &height), kNavMeshSuccess);
    // The call still succeeds, so a caller has to test the height itself before using it.
    EXPECT_EQ(height, FLT_MAX);
    EXPECT_EQ(query.GetPolyHeight(tile | 7, Vector3f(1.5f, 0, 0.5f), &height), kNavMeshFailure | kNavMeshInvalidParam);
}

TEST(NavMeshPointQuery, UpOfARotatedSurface)
{
    const float half = std::sqrt(0.5f);
    NavMesh mesh;
    // With x and w both sqrt(0.5), the sine and cosine of 45 degrees, this turns by 90 degrees
    // about x and takes (0, 1, 0) to (0, 0, 1).
    const int32_t surface = mesh.AddSurface(1, SettingsForTileWidth(1), Vector3f(0, 0, 0), Quaternionf(half, 0, 0, half));
    QuadGridTile grid;
    const NavMeshTileRef tile = AddTileCopy(mesh, MakeQuadGridTileData(grid), surface);
    NavMeshQuery query(&mesh, 0);
    Vector3f up;
    ASSERT_EQ(query.GetPolyUp(tile | 0, &up), kNavMeshSuccess);
    EXPECT_NEAR(up.x, 0.0f, 1e-6f);
    EXPECT_NEAR(up.y, 0.0f, 1e-6f);
    EXPECT_NEAR(up.z, 1.0f, 1e-6f);
}

TEST(NavMeshPointQuery, QueryPolygonsKeepsWhatPassesTheFilterUpToTheLimit)
{
    NavMesh mesh;
    QuadGridTile grid;
    grid.cellsX = grid.cellsZ = 3;
    grid.area = [](int x, int) { return uint8_t(x == 0 ? 2 : 0); };
    ASSERT_NE(AddTileCopy(mesh, MakeQuadGridTileData(grid), 1), 0u);
    NavMeshQuery query(&mesh, 0);
    QueryFilter filter;
    filter.areaMask = 1;
    NavMeshPolyRef refs[9];
    int count = 0;
    ASSERT_EQ(query.QueryPolygons(Vector3f(1.5f, 0, 1.5f), Vector3f(2, 1, 2), &filter, refs, &count, 9), kNavMeshSuccess);
    // The column at x 0 has area 2, which mask 1 leaves out; the other two columns of three cells
    // remain.
    EXPECT_EQ(count, 6);
    // Stopping at the limit is plain success, so a count equal to the limit may hide further
    // matches.
    ASSERT_EQ(query.QueryPolygons(Vector3f(1.5f, 0, 1.5f), Vector3f(2, 1, 2), &filter, refs, &count, 4), kNavMeshSuccess);
    EXPECT_EQ(count, 4);
}
