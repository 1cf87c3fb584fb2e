/*
 * Runs the carving manager on a small tiled floor and checks which tiles show a carved copy and
 * which show their stored block. Work takes two steps: a carving update, also reached through
 * Frame, fills the job list, and the next UpdateAgents puts the results into the navmesh. The
 * tests therefore read jobs between the two steps and look for polygons after the second. Later
 * tests cover failed carves, removal and restoring of single tiles, surface lookup, and an agent
 * walking round a hole.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Tests/NavigationWorld.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"

namespace Tovan
{
namespace
{
constexpr float kFrameTime = 1.0f / 30.0f;

// Refuses each request, so a carve that uses it for its output has to fail.
void* FailingAllocator(size_t) { return nullptr; }

// A 2 x 2-tile floor of 4-unit tiles over x and z [0, 8].
class NavMeshCarvingTest : public NavigationWorld
{
protected:
    void SetUp() override
    {
        NavigationWorld::SetUp();
        surface = AddFloor(8, 4);
        ASSERT_NE(surface, 0);
        carving = manager->GetCarving();
    }
    // With onlyStationary set, the obstacle loses its carve while it moves and the crowd avoids it
    // instead; with it cleared, the hole follows the obstacle as soon as its position changes.
    NavMeshObstacle& MakeCarver(const Vector3f& position, bool onlyStationary = true)
    {
        NavMeshObstacle& obstacle = *Make("Carver", position, {NavMeshObstacle::GetTypeStatic()}).QueryComponent<NavMeshObstacle>();
        obstacle.SetCarving(true);
        obstacle.SetCarveOnlyStationary(onlyStationary);
        return obstacle;
    }
    bool FindsPolygonNear(const Vector3f& point)
    {
        QueryFilter filter;
        NavMeshPolyRef ref = 0;
        // The search box is narrow in x and z so that a point inside a hole does not pick up the
        // polygon at the hole's edge. The reference starts at 0, so a search that finds nothing
        // reads as false.
        manager->GetQuery()->FindNearestPoly(point, Vector3f(0.1f, 1.0f, 0.1f), &filter, &ref, nullptr);
        return ref != 0;
    }
    // Whether every tile of the floor shows its stored block.
    bool ShowsStoredTiles()
    {
        // Compares addresses, not contents: an uncarved tile points straight into the surface's
        // stored bytes, while a carved one has a buffer of its own. A tile missing from the
        // navmesh counts as not shown.
        const NavMeshDataInstance* instance = manager->FindInstance(surface);
        for (size_t i = 0; i < instance->tileRefs.size(); ++i)
        {
            const NavMeshTile* tile = manager->GetNavMesh()->GetTileByRef(instance->tileRefs[i]);
            if (tile == nullptr || tile->data != instance->data->m_NavMeshTiles[i].m_MeshData.data())
                return false;
        }
        return true;
    }

    int32_t surface = 0;
    // Borrowed from the manager in SetUp; the fixture does not release it.
    NavMeshCarving* carving = nullptr;
};

TEST_F(NavMeshCarvingTest, StationaryBoxCarvesTheFourTilesAtItsCornerAndItsRemovalRestoresThem)
{
    // The point (4, 4) is the corner shared by all four 4-unit tiles, so one box overlaps each of
    // them and makes four jobs.
    NavMeshObstacle& obstacle = MakeCarver(Vector3f(4, 0, 4));
    Frame(kFrameTime);
    ASSERT_EQ(carving->GetJobCount(), 4u);
    EXPECT_TRUE(FindsPolygonNear(Vector3f(4, 0, 4))) << "the carve lands with the next frame";
    manager->UpdateAgents(kFrameTime);
    EXPECT_FALSE(FindsPolygonNear(Vector3f(4, 0, 4)));
    // This point is in a carved tile but away from the box: carving cuts the hole and keeps the
    // rest of the tile walkable.
    EXPECT_TRUE(FindsPolygonNear(Vector3f(1, 0, 1)));
    EXPECT_FALSE(ShowsStoredTiles());
    // Carved blocks are navigation memory, which the navmesh owning them frees under that label.
    for (NavMeshTileRef ref : manager->FindInstance(surface)->tileRefs)
    {
        const NavMeshTile* tile = manager->GetNavMesh()->GetTileByRef(ref);
        ASSERT_NE(tile, nullptr);
        EXPECT_NE(tile->flags & kNavMeshTileFreeData, 0);
        EXPECT_EQ(tile->dataLabel, kMemAI);
    }

    // An unchanged version makes no work.
    NavMeshCarvingUpdate();
    EXPECT_EQ(carving->GetJobCount(), 0u);

    // Disabling the obstacle dirties the tiles it had cut. Their jobs then carry no shapes, which
    // leads UpdateAgents to put the stored block back rather than build a copy.
    obstacle.SetEnabled(false);
    NavMeshCarvingUpdate();
    ASSERT_EQ(carving->GetJobCount(), 4u);
    for (size_t i = 0; i < carving->GetJobCount(); ++i)
        EXPECT_TRUE(carving->GetJob(i).shapes.empty());
    manager->UpdateAgents(kFrameTime);
    EXPECT_TRUE(ShowsStoredTiles());
    EXPECT_TRUE(FindsPolygonNear(Vector3f(4, 0, 4)));
}

// Before a rebuild frees tiles 0 and 3 of the data, the builder takes them out of the navmesh by
// index: their carved copies go too, and the uncarved tiles 1 and 2 stay.
TEST_F(NavMeshCarvingTest, TilesARebuildReplacesLeaveWithTheirCarvedCopies)
{
    // One box in the middle of tile 0 and one in the middle of tile 3, so exactly two of the four
    // tiles become carved copies.
    MakeCarver(Vector3f(2, 0, 2));
    MakeCarver(Vector3f(6, 0, 6));
    Frame(kFrameTime);
    manager->UpdateAgents(kFrameTime);
    ASSERT_FALSE(FindsPolygonNear(Vector3f(2, 0, 2)));
    // Still four, because a carved copy takes the place of its tile instead of being added beside
    // it.
    ASSERT_EQ(LiveTiles(), 4);

    dynamic_array<int32_t> replaced(kMemTempAlloc);
    replaced.push_back(0);
    replaced.push_back(3);
    manager->RemoveNavMeshDataTiles(surface, replaced);
    EXPECT_EQ(LiveTiles(), 2);
    const NavMeshDataInstance* instance = manager->FindInstance(surface);
    // Removal zeroes the slot but keeps it in the list, so the remaining references still line up
    // with the tile indices of the data.
    EXPECT_EQ(instance->tileRefs[0], 0u);
    EXPECT_EQ(instance->tileRefs[3], 0u);
    EXPECT_FALSE(FindsPolygonNear(Vector3f(1, 0, 1)));
    EXPECT_TRUE(FindsPolygonNear(Vector3f(6, 0, 2)));
}

TEST_F(NavMeshCarvingTest, MovedObstacleDirtiesItsOldAndItsNewPlace)
{
    // Carving while moving is allowed here, so the new place is cut in the next update without
    // waiting for the obstacle to come to rest.
    NavMeshObstacle& obstacle = MakeCarver(Vector3f(2, 0, 2), false);
    Frame(kFrameTime);
    ASSERT_EQ(carving->GetJobCount(), 1u);
    EXPECT_EQ(carving->GetJob(0).tileIndex, 0);
    manager->UpdateAgents(kFrameTime);
    obstacle.GetGameObject().QueryTransform()->SetPosition(Vector3f(6, 0, 6));
    NavMeshCarvingUpdate();
    // The vacated tile 0 gets a job without shapes, which restores it, and the entered tile 3 gets
    // one holding the box.
    ASSERT_EQ(carving->GetJobCount(), 2u);
    EXPECT_EQ(carving->GetJob(0).tileIndex, 0);
    EXPECT_TRUE(carving->GetJob(0).shapes.empty());
    EXPECT_EQ(carving->GetJob(1).tileIndex, 3);
    EXPECT_EQ(carving->GetJob(1).shapes.size(), 1u);
    manager->UpdateAgents(kFrameTime);
    EXPECT_TRUE(FindsPolygonNear(Vector3f(2, 0, 2)));
    EXPECT_FALSE(FindsPolygonNear(Vector3f(6, 0, 6)));
}

TEST_F(NavMeshCarvingTest, MovingObstaclesAreAvoidedByTheCrowdAndStationaryOnesCarved)
{
    NavMeshObstacle& obstacle = MakeCarver(Vector3f(2, 0, 2));
    Frame(kFrameTime);
    // A crowd handle of 0 and a carve handle of -1 both mean none. The obstacle holds one or the
    // other: carved at rest, then handed to the crowd once it moves.
    EXPECT_EQ(manager->GetObstacleEntry(0).crowdHandle, 0u);
    EXPECT_NE(manager->GetObstacleEntry(0).carveHandle, -1);
    obstacle.GetGameObject().QueryTransform()->SetPosition(Vector3f(3, 0, 2));
    Frame(kFrameTime);
    ASSERT_TRUE(obstacle.IsMoving());
    EXPECT_EQ(CrowdHandleKindOf(manager->GetObstacleEntry(0).crowdHandle), uint32_t(kCrowdHandleObstacle));
    EXPECT_EQ(manager->GetObstacleEntry(0).carveHandle, -1);
}

TEST_F(NavMeshCarvingTest, FailedCarvesKeepTheStoredTileAndRetry)
{
    MakeCarver(Vector3f(2, 0, 2));
    carving->SetOutputAllocator(&FailingAllocator);
    Frame(kFrameTime);
    ASSERT_EQ(carving->GetJobCount(), 1u);
    {
        LogCapture log;
        manager->UpdateAgents(kFrameTime);
        EXPECT_EQ(log.Count("the uncarved tile is kept"), 1u) << log.All();
    }
    EXPECT_TRUE(ShowsStoredTiles());
    EXPECT_TRUE(FindsPolygonNear(Vector3f(2, 0, 2)));
    // Null ends the forced failures, as the successful carve below shows. No obstacle has changed
    // since, so the job can only come from the tile left dirty.
    carving->SetOutputAllocator(nullptr);
    NavMeshCarvingUpdate();
    EXPECT_EQ(carving->GetJobCount(), 1u) << "the tile stayed dirty";
    manager->UpdateAgents(kFrameTime);
    EXPECT_FALSE(FindsPolygonNear(Vector3f(2, 0, 2)));

    // A block the navmesh refuses is freed and reported; the tile stays absent for the carving
    // manager to restore.
    unsigned char* garbage = static_cast<unsigned char*>(TOVAN_MALLOC(kMemAI, 64));
    // Zeroed bytes form no valid tile header, so the navmesh refuses the block. AddSurfaceTile
    // takes ownership even then, which is why the test must not free it.
    std::memset(garbage, 0, 64);
    EXPECT_FALSE(manager->AddSurfaceTile(surface, 0, garbage, 64));
    EXPECT_EQ(manager->FindInstance(surface)->tileRefs[0], 0u);
    manager->RestoreSurfaceTile(surface, 0);
    EXPECT_TRUE(ShowsStoredTiles() || manager->FindInstance(surface)->tileRefs[0] != 0);
}

// With no job system the tiles are carved on the main thread, rather than waited for forever.
TEST_F(NavMeshCarvingTest, WithoutAJobSystemTheTilesAreCarvedOnTheMainThread)
{
    StopJobSystem();
    DestroyJobSystem();
    MakeCarver(Vector3f(2, 0, 2));
    NavMeshCarvingUpdate();
    ASSERT_EQ(carving->GetJobCount(), 1u);
    manager->UpdateAgents(kFrameTime);
    EXPECT_FALSE(FindsPolygonNear(Vector3f(2, 0, 2)));
    EXPECT_TRUE(FindsPolygonNear(Vector3f(6, 0, 6)));
    // Later tests in the same process need a job system again.
    CreateJobSystem(2);
}

TEST_F(NavMeshCarvingTest, RestoringAShownStoredTileNotifiesNobody)
{
    // An agent too far from the floor retries its placement at every notification.
    Make("Far", Vector3f(100, 0, 100), {NavMeshAgent::GetTypeStatic()});
    const char* const retry = "Failed to create agent because it is not close enough to the NavMesh";
    // Capture begins after the agent is made, so only retries set off by the calls below are
    // counted.
    LogCapture log;
    manager->RestoreSurfaceTile(surface, 1);
    EXPECT_EQ(log.Count(retry), 0u);
    // Once the tile is really absent, restoring it changes the navmesh, and the remove and restore
    // together cause a single retry.
    manager->RemoveSurfaceTile(surface, 1);
    manager->RestoreSurfaceTile(surface, 1);
    EXPECT_EQ(log.Count(retry), 1u);
    EXPECT_TRUE(ShowsStoredTiles());
}

TEST_F(NavMeshCarvingTest, SurfacesAreFoundByTheirExactIdAndDirtyOnce)
{
    const int32_t second = AddFloor(4, 4, Vector3f(20, 0, 0));
    const int32_t third = AddFloor(4, 4, Vector3f(40, 0, 0));
    const int32_t fourth = AddFloor(4, 4, Vector3f(60, 0, 0));
    // Taking one out of the middle catches a lookup that settles for a neighbouring id instead of
    // an exact match.
    manager->RemoveNavMeshData(third);
    EXPECT_FALSE(manager->IsValidSurface(third));
    EXPECT_TRUE(manager->IsValidSurface(second) && manager->IsValidSurface(fourth));
    EXPECT_EQ(manager->FindSurfaceTile(third, 0), nullptr);
    EXPECT_EQ(manager->GetSurfaceOwner(third), 0);
    EXPECT_FALSE(manager->SetSurfaceOwner(third, 5));
    carving->AddDirtySurface(second);
    carving->AddDirtySurface(second);
    EXPECT_EQ(carving->GetDirtySurfaceCount(), 1u);
}

TEST_F(NavMeshCarvingTest, AgentWalksAroundTheCarvedHole)
{
    Make("Wall", Vector3f(4, 0, 4), {NavMeshObstacle::GetTypeStatic()});
    NavMeshObstacle& wall = *objects.back()->QueryComponent<NavMeshObstacle>();
    // Centred on (4, 4), the box covers x 3.5 to 4.5 and z 2.5 to 5.5, which leaves 2.5 units of
    // floor to pass on either side.
    wall.SetSize(Vector3f(1, 2, 3));
    wall.SetCarving(true);
    Frame(kFrameTime);
    manager->UpdateAgents(kFrameTime);
    NavMeshAgent& agent = *Make("Agent", Vector3f(1, 0, 4), {NavMeshAgent::GetTypeStatic()}).QueryComponent<NavMeshAgent>();
    ASSERT_TRUE(agent.SetDestination(Vector3f(7, 0, 4)));
    // The agent's centre must stay outside the box grown by its radius, less 0.05 of slack. With a
    // radius of 0.5, for example, x from 3.05 to 4.95 is barred while z is within 1.95 of 4.
    const float reachX = 0.5f + agent.GetRadius() - 0.05f;
    const float reachZ = 1.5f + agent.GetRadius() - 0.05f;
    // 300 frames of 1/30 second give the agent ten seconds to get from x 1 to x 7.
    for (int frame = 0; frame < 300; ++frame)
    {
        Frame(kFrameTime);
        const Vector3f p = agent.GetGameObject().QueryTransform()->GetPosition();
        ASSERT_FALSE(std::fabs(p.x - 4.0f) < reachX && std::fabs(p.z - 4.0f) < reachZ) << "frame " << frame << " at " << p.x << ", " << p.z;
    }
    EXPECT_NEAR(agent.GetGameObject().QueryTransform()->GetPosition().x, 7.0f, 0.2f);
}
} // namespace
} // namespace Tovan
