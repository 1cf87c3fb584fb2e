/*
 * Drives the navmesh manager through loading, unloading, queries, paths, triangulation, tile edits
 * and built links, and compares the results with numbers that follow from a floor of unit quads.
 * The fixture builds a fresh manager for each test, and the tests hand it data objects whose tile
 * bytes come from a grid description. There is no navmesh until the first data is added, and it
 * goes again with the last one, so tests that read it directly add data first. Loaded tiles point
 * into the bytes of their data object, which ties the two lifetimes together. The fixture's list
 * destroys those objects at tear-down, so a test that destroys one itself must also take it off
 * the list.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using namespace Tovan;

namespace
{
// Stands for input that is not a number. Each ordered comparison with it is false, so a plain test
// for below zero would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Used in two roles: as input a position must not contain, and as the position and distance that a
// failed query leaves in its hit.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A manager with the project's settings in place, and data made of unit-quad floors at height 0.
class NavMeshManagerTest : public ::testing::Test
{
protected:
    // The settings are placed in their context slot before the manager is created, so no test sees
    // a manager without them.
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        projectSettings = NewObject<NavMeshProjectSettings>();
        projectSettings->Reset();
        SetManagerInContext(kNavMeshProjectSettingsSlot, projectSettings);
        // The class set-up of the scene settings made one already; each test starts afresh.
        DestroyNavMeshManager();
        CreateNavMeshManager();
        manager = GetNavMeshManager();
    }
    // The order runs from users to what they use. The data goes while the manager is still there
    // to drop the instances made from it, then the manager, then the settings it was created with.
    void TearDown() override
    {
        for (NavMeshData* data : datas)
            DestroySingleObject(data);
        DestroyNavMeshManager();
        DestroySingleObject(projectSettings);
    }

    // A 4 x 4 floor over x and z [0, 4] unless the grid says otherwise.
    NavMeshData* NewFloorData(QuadGridTile grid = FloorGrid())
    {
        NavMeshData* data = NewObject<NavMeshData>();
        data->m_NavMeshBuildSettings = SettingsForTileWidth(4);
        NavMeshTileData tile;
        const dynamic_array<uint8_t> blob = MakeQuadGridTileData(grid);
        // The blob is local to this call, so its bytes are copied into the tile, which keeps them
        // for as long as the data lives.
        tile.m_MeshData.assign(blob.begin(), blob.end());
        data->m_NavMeshTiles.push_back(std::move(tile));
        // From here on tear-down destroys the object, even if the test stops early at a failed
        // assertion.
        datas.push_back(data);
        return data;
    }
    static QuadGridTile FloorGrid()
    {
        QuadGridTile grid;
        grid.cellsX = grid.cellsZ = 4;
        return grid;
    }
    // Counts the tile slots in use. The capacity includes free slots, which have no header, and
    // the loop condition tests the mesh first, so the answer is 0 while there is no navmesh.
    int LiveTiles() const
    {
        const NavMesh* mesh = manager->GetNavMesh();
        int count = 0;
        for (int i = 0; mesh != nullptr && i < mesh->GetTileCapacity(); ++i)
            count += mesh->GetTile(i)->header != nullptr;
        return count;
    }

    NavMeshProjectSettings* projectSettings = nullptr;
    NavMeshManager* manager = nullptr;
    std::vector<NavMeshData*> datas;
    QueryFilter filter;
};

// Checks the state a failed query must leave behind. The infinite position and distance keep it
// apart from a real hit at the origin, and a hit structure reused from an earlier success must be
// overwritten with them.
void ExpectEmptyHit(const NavMeshQueryHit& hit)
{
    EXPECT_EQ(hit.position.x, kInf);
    EXPECT_EQ(hit.position.y, kInf);
    EXPECT_EQ(hit.position.z, kInf);
    EXPECT_EQ(hit.distance, kInf);
    EXPECT_EQ(hit.normal.x, 0.0f);
    EXPECT_EQ(hit.mask, 0);
    EXPECT_EQ(hit.hit, 0);
}
}

TEST_F(NavMeshManagerTest, EachAddMakesASurfaceAndTheLastRemovalDestroysTheNavMesh)
{
    NavMeshData* data = NewFloorData();
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    const int32_t first = manager->AddNavMeshData(data, Vector3f(0, 0, 0), Quaternionf());
    // The same data goes in twice, 10 units apart. Each add gets its own surface and its own live
    // tile, so one data object with one tile counts as two instances and two tiles.
    const int32_t second = manager->AddNavMeshData(data, Vector3f(10, 0, 0), Quaternionf());
    // A failed add returns 0, so a usable id starts at 1.
    EXPECT_GE(first, 1);
    EXPECT_NE(second, first);
    EXPECT_EQ(manager->GetDataInstanceCount(), 2);
    EXPECT_EQ(manager->GetDataInstanceData(0), data);
    EXPECT_EQ(LiveTiles(), 2);
    // The second surface still needs the navmesh, so it has to survive this removal and go only
    // with the next one.
    manager->RemoveNavMeshData(first);
    EXPECT_NE(manager->GetNavMesh(), nullptr);
    manager->RemoveNavMeshData(second);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
    EXPECT_EQ(manager->GetDataInstanceCount(), 0);
}

TEST_F(NavMeshManagerTest, DataWithABadTileLeavesNothingBehind)
{
    NavMeshData* good = NewFloorData();
    ASSERT_NE(manager->AddNavMeshDataAtOwnTransform(good), 0);

    QuadGridTile other = FloorGrid();
    other.tileX = 1;
    other.origin = Vector3f(4, 0, 0);
    // The refused data holds a sound tile first and a damaged one second. The load therefore has
    // something to undo when it fails, which a single bad tile would not show.
    NavMeshData* bad = NewFloorData(other);
    NavMeshTileData broken;
    broken.m_MeshData.assign(bad->m_NavMeshTiles[0].m_MeshData.begin(), bad->m_NavMeshTiles[0].m_MeshData.end());
    // Flipping all eight bits guarantees a changed byte, whatever value it had.
    broken.m_MeshData[0] ^= 0xFF;  // the magic
    bad->m_NavMeshTiles.push_back(std::move(broken));
    {
        LogCapture log;
        EXPECT_EQ(manager->AddNavMeshDataAtOwnTransform(bad), 0);
        EXPECT_TRUE(log.Contains("Loading NavMesh failed - wrong format. Please rebake the NavMesh.")) << log.All();
    }
    EXPECT_EQ(LiveTiles(), 1) << "the first tile of the refused data left with it";
    EXPECT_EQ(manager->GetDataInstanceCount(), 1);

    // The refused data's bytes go away; nothing in the store points at them.
    DestroySingleObject(bad);
    // The destroyed object was the last one pushed, so this drops exactly its pointer. Left in the
    // list, it would be destroyed a second time at tear-down.
    datas.pop_back();
    NavMeshQueryHit hit;
    // The point lies on the ground of the refused tile, x 4 to 8, and 1 unit from the good floor's
    // edge at x 4. With a reach of 0.5 it can only be found if the refused tile is still there.
    EXPECT_FALSE(manager->SamplePosition(&hit, Vector3f(5, 0, 2), filter, 0.5f));
    EXPECT_TRUE(manager->SamplePosition(&hit, Vector3f(3, 0.5f, 2), filter, 1.0f));
    NavMeshTriangulationData triangles;
    manager->Triangulate(&triangles);
    // Only the good floor is left: 16 quads of two triangles each.
    EXPECT_EQ(triangles.areas.size(), 32u);
}

TEST_F(NavMeshManagerTest, ScenesNamingOneDataShareItsSurface)
{
    NavMeshData* data = NewFloorData();
    manager->AddSceneNavMeshData(1, data);
    manager->AddSceneNavMeshData(2, data);
    // Null data makes no entry, so three calls leave two in the registry.
    manager->AddSceneNavMeshData(3, nullptr);
    ASSERT_EQ(manager->GetSceneRegistry().size(), 2u);
    EXPECT_EQ(manager->GetSceneRegistry()[0].surfaceId, manager->GetSceneRegistry()[1].surfaceId);
    EXPECT_EQ(manager->GetDataInstanceCount(), 1);
    // Scene 2 still names the data, so the shared surface stays until that entry goes too.
    manager->RemoveSceneNavMeshData(1);
    EXPECT_EQ(manager->GetDataInstanceCount(), 1);
    manager->RemoveSceneNavMeshData(2);
    EXPECT_EQ(manager->GetDataInstanceCount(), 0);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
}

TEST_F(NavMeshManagerTest, DestroyingDataRemovesItsInstancesAndSceneEntries)
{
    NavMeshData* data = NewFloorData();
    manager->AddSceneNavMeshData(1, data);
    // A direct add does not share the scene's surface. It makes a second instance, so the
    // destruction below has both kinds to clean up.
    manager->AddNavMeshDataAtOwnTransform(data);
    EXPECT_EQ(manager->GetDataInstanceCount(), 2);
    DestroySingleObject(data);
    // The only object in the list is already destroyed, and tear-down must not destroy it again.
    datas.clear();
    EXPECT_EQ(manager->GetDataInstanceCount(), 0);
    EXPECT_TRUE(manager->GetSceneRegistry().empty());
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
}

TEST_F(NavMeshManagerTest, CrowdSettingsAreNeverNegative)
{
    const struct
    {
        float given;
        float stored;
    } cases[] = {{-1.0f, 0.0f}, {kNaN, 0.0f}, {3.5f, 3.5f}};
    for (const auto& c : cases)
    {
        manager->SetAvoidancePredictionTime(c.given);
        EXPECT_EQ(manager->GetAvoidancePredictionTime(), c.stored) << c.given;
    }
    manager->SetPathfindingIterationsPerFrame(-5);
    EXPECT_EQ(manager->GetPathfindingIterationsPerFrame(), 0);
}

TEST_F(NavMeshManagerTest, TheCrowdComesWithTheNavmeshAndItsFourAvoidanceQualities)
{
    manager->AddNavMeshDataAtOwnTransform(NewFloorData());
    const CrowdManager* crowd = manager->GetCrowd();
    ASSERT_NE(crowd, nullptr);
    // The crowd already has room for 4 agents although none was added.
    EXPECT_EQ(crowd->GetAgentCapacity(), 4);
    // The value is set on the manager after the crowd exists and must reach the live crowd, not
    // just wait for the next one.
    manager->SetAvoidancePredictionTime(1.5f);
    EXPECT_EQ(crowd->GetAvoidancePredictionTime(), 1.5f);
    // The columns are divisions, rings and depth. Sets 1 to 4 differ from one another, while set 0
    // has the same values as set 4.
    const uint8_t expected[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int set = 0; set < 5; ++set)
    {
        const ObstacleAvoidanceParams& params = *crowd->GetAvoidanceParams(set);
        EXPECT_EQ(params.divisions, expected[set][0]) << set;
        EXPECT_EQ(params.rings, expected[set][1]) << set;
        EXPECT_EQ(params.depth, expected[set][2]) << set;
        EXPECT_EQ(params.velocityBias, 0.7f);
    }
}

TEST_F(NavMeshManagerTest, SamplePositionHonoursTheDistance)
{
    manager->AddNavMeshDataAtOwnTransform(NewFloorData());
    NavMeshQueryHit hit;
    // The point is 1 unit above the floor's corner, so a distance of 0.5 falls short and 2 is
    // enough.
    EXPECT_FALSE(manager->SamplePosition(&hit, Vector3f(0, 1, 0), filter, 0.5f));
    ExpectEmptyHit(hit);
    ASSERT_TRUE(manager->SamplePosition(&hit, Vector3f(0, 1, 0), filter, 2.0f));
    EXPECT_NEAR(hit.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hit.distance, 1.0f, 1e-5f);
    EXPECT_EQ(hit.mask, 1);
    EXPECT_EQ(hit.hit, 1);
    // One bad component is enough for refusal, whether it is not a number or infinite.
    for (const Vector3f& bad : {Vector3f(kNaN, 1, 0), Vector3f(0, kInf, 0)})
    {
        EXPECT_FALSE(manager->SamplePosition(&hit, bad, filter, 2.0f));
        ExpectEmptyHit(hit);
    }
    EXPECT_FALSE(manager->SamplePosition(&hit, Vector3f(0, 1, 0), filter, kNaN));
    ASSERT_TRUE(manager->SamplePosition(&hit, Vector3f(1, 50, 1), filter, kInf)) << "an unbounded distance is clipped by the surface";
    EXPECT_NEAR(hit.distance, 50.0f, 1e-3f);
}

TEST_F(NavMeshManagerTest, RaycastStopsAtTheFloorsEdge)
{
    manager->AddNavMeshDataAtOwnTransform(NewFloorData());
    NavMeshQueryHit hit;
    // The ray would run 6 units, but the floor ends at x 4, so it stops after 2 with a normal
    // facing back along it. At this border the mask is 0, unlike in the reachable case below.
    EXPECT_TRUE(manager->Raycast(&hit, Vector3f(2, 0, 2.5f), Vector3f(8, 0, 2.5f), filter));
    EXPECT_NEAR(hit.position.x, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-5f);
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
    EXPECT_EQ(hit.mask, 0);
    EXPECT_EQ(hit.hit, 1);
    // A reachable target: no hit, the target itself with its polygon's flags.
    EXPECT_FALSE(manager->Raycast(&hit, Vector3f(2, 0, 2.5f), Vector3f(3.5f, 0, 0.5f), filter));
    EXPECT_NEAR(hit.position.x, 3.5f, 1e-4f);
    EXPECT_NEAR(hit.position.z, 0.5f, 1e-4f);
    EXPECT_EQ(hit.mask, 1);
    EXPECT_FALSE(manager->Raycast(&hit, Vector3f(kNaN, 0, 0), Vector3f(1, 0, 0), filter));
    ExpectEmptyHit(hit);
    EXPECT_FALSE(manager->Raycast(&hit, Vector3f(0, 50, 0), Vector3f(1, 50, 0), filter)) << "no polygon near the start";
    ExpectEmptyHit(hit);

    // The edge at x 4 is 0.5 away. The others are at 1.75 (z 4), 2.25 (z 0) and 3.5 (x 0), so the
    // nearest is unambiguous.
    EXPECT_TRUE(manager->FindClosestEdge(&hit, Vector3f(3.5f, 0, 2.25f), filter));
    EXPECT_NEAR(hit.distance, 0.5f, 1e-4f);
    EXPECT_NEAR(hit.position.x, 4.0f, 1e-4f);
    EXPECT_EQ(hit.mask, 1);
    EXPECT_FALSE(manager->FindClosestEdge(&hit, Vector3f(kInf, 0, 0), filter));
}

TEST_F(NavMeshManagerTest, PathsOverTheFloorAndRefusedInputs)
{
    manager->AddNavMeshDataAtOwnTransform(NewFloorData());
    NavMeshPath path;
    // Quads connect across edges, not corners. From quad (0, 0) to (3, 3) takes three steps in x
    // and three in z, which is 6 crossings and 7 polygons.
    EXPECT_EQ(manager->CalculatePolygonPath(&path, Vector3f(0.5f, 0, 0.5f), Vector3f(3.5f, 0, 3.5f), filter), 7);
    EXPECT_EQ(path.status, kPathComplete);
    EXPECT_EQ(path.polygons.size(), 7u);
    Vector3f corners[8];
    // Nothing blocks the straight line, so the corners are just the start and the end.
    EXPECT_EQ(manager->CalculatePathCorners(corners, 8, path), 2);
    EXPECT_NEAR(corners[1].x, 3.5f, 1e-4f);
    // One slot cannot hold both the start and the end, and the result is 0 rather than a shortened
    // path.
    EXPECT_EQ(manager->CalculatePathCorners(corners, 1, path), 0);

    // Kept to show that a refused request returns 0 without touching the earlier path: status,
    // polygons and stamp all stay.
    const uint32_t stamp = path.stamp;
    EXPECT_EQ(manager->CalculatePolygonPath(&path, Vector3f(kNaN, 0, 0), Vector3f(1, 0, 1), filter), 0);
    EXPECT_EQ(path.status, kPathComplete) << "the path is left as it was";
    EXPECT_EQ(path.polygons.size(), 7u);
    EXPECT_EQ(path.stamp, stamp);
}

TEST_F(NavMeshManagerTest, UnknownAgentTypesUseTheDefaultExtents)
{
    {
        LogCapture log;
        // No data is loaded yet and the project has no type 7, so the answer is the built-in
        // fallback together with a warning.
        const Vector3f extents = manager->GetQueryExtents(7);
        EXPECT_TRUE(log.Contains("NavMeshBuildSettings for agent type ID: 7 wasn't found")) << log.All();
        EXPECT_EQ(extents.x, 0.5f);
        EXPECT_EQ(extents.y, 2.0f);
        EXPECT_EQ(extents.z, 0.5f);
        EXPECT_EQ(manager->GetLinkQueryExtents(7).y, 0.4f);
    }
    NavMeshData* data = NewFloorData();
    // These have to be changed before the data is added, because loading it is what replaces the
    // defaults for unknown types.
    data->m_NavMeshBuildSettings.agentRadius = 0.25f;
    data->m_NavMeshBuildSettings.agentHeight = 1.5f;
    manager->AddNavMeshDataAtOwnTransform(data);
    // A new capture starts its count at zero. Of the three lookups below only the one for type 7
    // may add a warning.
    LogCapture log;
    EXPECT_EQ(manager->GetQueryExtents(7).y, 1.5f) << "the last data loaded sets the defaults";
    EXPECT_EQ(manager->GetQueryExtents(-1).x, 0.25f);
    EXPECT_EQ(log.Count("wasn't found"), 1u) << "id -1 is not reported";
    // Type 0 is found in the project's settings, so it keeps its height of 2 although the loaded
    // data says 1.5.
    EXPECT_EQ(manager->GetQueryExtents(0).y, 2.0f) << "the project's default agent type";
}

TEST_F(NavMeshManagerTest, TriangulationGivesEveryPolygonItsOwnVertices)
{
    QuadGridTile twoQuads;
    twoQuads.cellsX = 2;
    twoQuads.area = [](int x, int) { return uint8_t(x == 1 ? 4 : 0); };
    manager->AddNavMeshDataAtOwnTransform(NewFloorData(twoQuads));
    NavMeshTriangulationData result;
    manager->Triangulate(&result);
    // Two quads give four triangles, so 12 indices and 4 areas. The quads share an edge, yet its
    // two vertices are stored for each of them, which makes 8 vertices instead of 6.
    EXPECT_EQ(result.indices.size(), 12u);
    EXPECT_EQ(result.vertices.size(), 8u);
    ASSERT_EQ(result.areas.size(), 4u);
    EXPECT_EQ(result.areas[0], 0);
    // Areas are listed per triangle, so the last entry belongs to the second quad, the one with
    // area 4.
    EXPECT_EQ(result.areas[3], 4);
    for (int32_t index : result.indices)
        EXPECT_LT(index, 8);
}

// A loaded surface lists one reference per tile of its data, 0 for a tile without bytes, so the
// operations that name tiles by their index in the data reach the right one.
TEST_F(NavMeshManagerTest, LoadedSurfaceListsEveryTileOfItsDataByIndex)
{
    NavMeshData* data = NewFloorData();
    // An empty tile in front moves the floor to index 1. If tiles without bytes were skipped in
    // the list of references, the floor would end up at index 0 instead.
    data->m_NavMeshTiles.insert(data->m_NavMeshTiles.begin(), NavMeshTileData());
    const int32_t surface = manager->AddNavMeshDataAtOwnTransform(data);
    ASSERT_NE(surface, 0);
    const NavMeshDataInstance* instance = manager->FindInstance(surface);
    ASSERT_EQ(instance->tileRefs.size(), 2u);
    EXPECT_EQ(instance->tileRefs[0], 0u);
    const NavMeshTile* floor = manager->GetNavMesh()->GetTileByRef(instance->tileRefs[1]);
    ASSERT_NE(floor, nullptr);
    // The tile uses the data's own buffer and not a copy, so that buffer must stay in place while
    // the tile is loaded.
    EXPECT_EQ(floor->data, data->m_NavMeshTiles[1].m_MeshData.data());

    // The 1 is an index into the data's tiles, not a tile reference. Removal leaves the bytes in
    // the data, which is why the next call can bring the tile back.
    manager->RemoveSurfaceTile(surface, 1);
    EXPECT_EQ(LiveTiles(), 0);
    manager->RestoreSurfaceTile(surface, 1);
    EXPECT_EQ(LiveTiles(), 1);
    manager->RestoreSurfaceTile(surface, 0);
    EXPECT_EQ(LiveTiles(), 1) << "a tile without bytes has nothing to restore";
}

TEST_F(NavMeshManagerTest, RebuiltDataKeepsSurvivingTilesAndAddsTheNewOnes)
{
    NavMeshData* data = NewFloorData();
    const int32_t surface = manager->AddNavMeshDataAtOwnTransform(data);
    ASSERT_NE(surface, 0);
    const NavMeshTileRef kept = manager->FindInstance(surface)->tileRefs[0];

    QuadGridTile next = FloorGrid();
    next.tileX = 1;
    next.origin = Vector3f(4, 0, 0);
    const dynamic_array<uint8_t> blob = MakeQuadGridTileData(next);
    dynamic_array<NavMeshTileData> fresh(kMemTempAlloc);
    fresh.resize(1);
    fresh[0].m_MeshData.assign(blob.begin(), blob.end());
    dynamic_array<int32_t> none(kMemTempAlloc), added(kMemTempAlloc);
    // The data is updated first and the surface afterwards, with the same list of added tiles
    // passed on. Nothing is listed for removal, so the old floor has to survive.
    data->UpdateTiles(none, fresh, added);
    // A copy is changed, so the radius checked on the surface can only have come from the argument
    // of the update.
    NavMeshBuildSettings settings = data->m_NavMeshBuildSettings;
    settings.agentRadius = 0.3f;
    manager->UpdateNavMeshDataInstance(surface, settings, added);

    const NavMeshDataInstance* instance = manager->FindInstance(surface);
    ASSERT_EQ(instance->tileRefs.size(), 2u);
    EXPECT_EQ(instance->tileRefs[0], kept) << "the surviving buffer keeps its tile";
    EXPECT_NE(instance->tileRefs[1], 0u);
    EXPECT_EQ(LiveTiles(), 2);
    EXPECT_EQ(manager->GetNavMesh()->GetSurface(surface)->settings.agentRadius, 0.3f);
    NavMeshQueryHit hit;
    // At x 6 the point is over the new tile, which spans 4 to 8, and 2 units beyond the old floor.
    EXPECT_TRUE(manager->SamplePosition(&hit, Vector3f(6, 0.5f, 2), filter, 1.0f)) << "the added tile answers";

    EXPECT_TRUE(manager->SetSurfaceOwner(surface, 77));
    EXPECT_EQ(manager->GetSurfaceOwner(surface), 77);
    // An unknown surface refuses an owner and reports 0 as its owner.
    EXPECT_FALSE(manager->SetSurfaceOwner(surface + 1, 77));
    EXPECT_EQ(manager->GetSurfaceOwner(surface + 1), 0);
}

TEST_F(NavMeshManagerTest, BuiltLinksBecomeConnectionsThatLeaveWithTheirData)
{
    NavMeshData* data = NewFloorData();
    AutoOffMeshLinkData link;
    link.m_Start = Vector3f(0.5f, 0, 0.5f);
    link.m_End = Vector3f(3.5f, 0, 3.5f);
    link.m_Area = 2;
    link.m_LinkDirection = 1;
    data->m_OffMeshLinks.push_back(link);
    const int32_t surface = manager->AddNavMeshDataAtOwnTransform(data);
    ASSERT_NE(surface, 0);
    const NavMeshDataInstance* instance = manager->FindInstance(surface);
    ASSERT_EQ(instance->connectionRefs.size(), 1u);
    const OffMeshConnection* connection = manager->GetNavMesh()->GetOffMeshConnection(instance->connectionRefs[0]);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->area, 2);
    // The mask is the bit for the link's area: area 2 gives 1 shifted by 2, which is 4.
    EXPECT_EQ(connection->areaMask, 1u << 2);
    // Setting the owner on the surface must also reach the connections made from its links, where
    // it is read back as the user id.
    EXPECT_TRUE(manager->SetSurfaceOwner(surface, 77));
    int32_t user = 0;
    EXPECT_EQ(manager->GetNavMesh()->GetOffMeshConnectionUserID(instance->connectionRefs[0], &user), kNavMeshSuccess);
    EXPECT_EQ(user, 77);
    manager->RemoveNavMeshData(surface);
    EXPECT_EQ(manager->GetNavMesh(), nullptr);
}
