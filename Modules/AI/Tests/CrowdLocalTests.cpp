/*
 * Runs small crowds on hand-made navmeshes and checks how agents avoid each other and obstacles,
 * how path requests share the search budget, how far ahead a path is checked, and how one-way
 * links are crossed. A test first builds a world and starts its crowd, then adds agents and gives
 * them targets or velocities, and steps the simulation with a fixed time step. Agent positions,
 * velocities and request states are read back between updates, so many checks depend on which
 * update a change shows up in. The last test works on a corridor directly, without stepping the
 * crowd.
 */
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include "Modules/AI/Tests/CrowdTestWorld.h"

namespace Tovan
{
namespace
{

class CrowdFlatTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the crowd
    // without checking that it started.
    void SetUp() override { ASSERT_TRUE(world.StartOnFlatTile()); }
    CrowdManager& crowd() { return world.crowd; }
    // The mask has all bits set, so no area is closed to these agents.
    CrowdHandle Add(const Vector3f& position, const CrowdAgentParams& params) { return crowd().AddAgent(position, 0xFFFFFFFFu, -1, params); }

    CrowdTestWorld world{20, kCrowdFlatSurfacePosition};
};
} // namespace

TEST_F(CrowdFlatTest, AgentsMeetingHeadOnPassOnDifferentSidesWithoutTouching)
{
    const CrowdHandle a = Add(Vector3f(-6, 0, 0), WalkerParams(2.0f, kCrowdWalkerFlags));
    const CrowdHandle b = Add(Vector3f(6, 0, 0), WalkerParams(2.0f, kCrowdWalkerFlags));
    ASSERT_TRUE(crowd().RequestMoveTarget(a, Vector3f(6, 0, 0)));
    ASSERT_TRUE(crowd().RequestMoveTarget(b, Vector3f(-6, 0, 0)));
    float closest = 1e30f;
    float sideA = 0.0f, sideB = 0.0f;
    for (int update = 0; update < 300; ++update)
    {
        crowd().Update(kCrowdTestDt);
        const Vector3f& pa = crowd().GetAgent(a)->position;
        const Vector3f& pb = crowd().GetAgent(b)->position;
        closest = std::min(closest, std::hypot(pa.x - pb.x, pa.z - pb.z));
        // The sides are overwritten while the two are less than 0.5 apart in x, so the last sample
        // of the pass counts. If they never came that close, both stay 0 and the product check
        // below fails.
        if (std::fabs(pa.x - pb.x) < 0.5f)
        {
            sideA = pa.z;
            sideB = pb.z;
        }
    }
    // The two radii add up to 1, so an overlap of up to 5 percent is tolerated.
    EXPECT_GE(closest, 0.95f * (0.5f + 0.5f));
    EXPECT_LT(sideA * sideB, 0.0f) << sideA << " " << sideB;
    EXPECT_NEAR(crowd().GetAgent(a)->position.x, 6.0f, 0.05f);
    EXPECT_NEAR(crowd().GetAgent(b)->position.x, -6.0f, 0.05f);
}

TEST_F(CrowdFlatTest, AnAgentOfPriority99IsNeverDisplacedByLessImportantOnes)
{
    CrowdAgentParams vip = WalkerParams(2.0f, kCrowdWalkerFlags);
    vip.priority = 99;
    const CrowdHandle standing = Add(Vector3f(0, 0, 0), vip);
    // The start is read back from the crowd, so the exact comparison in the loop holds even if
    // placing the agent shifted it.
    const Vector3f start = crowd().GetAgent(standing)->position;
    CrowdHandle walkers[3];
    for (int i = 0; i < 3; ++i)
    {
        // The walkers start 0.3 apart with radii of 0.5, so they overlap each other from the
        // outset and press towards the standing agent as a group.
        walkers[i] = Add(Vector3f(-5, 0, float(i - 1) * 0.3f), WalkerParams(2.0f, kCrowdObstacleAvoidance | kCrowdAutoBraking));
        ASSERT_TRUE(crowd().RequestMoveTarget(walkers[i], Vector3f(5, 0, 0)));
    }
    float closest = 1e30f;
    for (int update = 0; update < 200; ++update)
    {
        crowd().Update(kCrowdTestDt);
        // The comparison is exact and made after every update, so even a tiny push that is later
        // undone fails the test.
        ASSERT_EQ(crowd().GetAgent(standing)->position, start) << update;
        for (CrowdHandle w : walkers)
        {
            const Vector3f& p = crowd().GetAgent(w)->position;
            closest = std::min(closest, std::hypot(p.x - start.x, p.z - start.z));
        }
    }
    // The walkers went round it, not through it.
    EXPECT_GT(closest, 0.9f);
}

TEST_F(CrowdFlatTest, AgentsOnTopOfEachOtherMoveApartSideways)
{
    const CrowdHandle a = Add(Vector3f(0, 0, 0), WalkerParams(2.0f, kCrowdObstacleAvoidance));
    const CrowdHandle b = Add(Vector3f(0, 0, 0), WalkerParams(2.0f, kCrowdObstacleAvoidance));
    crowd().RequestMoveTarget(a, Vector3f(5, 0, 0));
    crowd().RequestMoveTarget(b, Vector3f(5, 0, 0));
    // The centres coincide and the targets are equal, so neither position nor heading tells the
    // agents apart. A single update must still send them to different sides.
    crowd().Update(kCrowdTestDt);
    const Vector3f pa = crowd().GetAgent(a)->position, pb = crowd().GetAgent(b)->position;
    // Tells agents that are still together from agents that moved to the same side; the sign check
    // below covers both but would not show which happened.
    EXPECT_GT(std::fabs(pa.z - pb.z), 0.0f);
    EXPECT_LT(pa.z * pb.z, 0.0f);  // opposite sides of the line they walk
}

TEST_F(CrowdFlatTest, AgentsGoRoundCrowdObstaclesThatStandOnTheirWay)
{
    // A box and an upright capsule in the middle of two straight walks; neither cuts the navmesh.
    struct Case
    {
        bool box;
        float z;
    } const cases[] = {{true, 0.1f}, {false, -0.1f}};
    for (const Case& c : cases)
    {
        // Each case gets its own world, so the first obstacle and agent cannot disturb the second.
        CrowdTestWorld local(20, kCrowdFlatSurfacePosition);
        ASSERT_TRUE(local.StartOnFlatTile());
        CrowdManager& crowd = local.crowd;
        const CrowdHandle obstacle = crowd.AddObstacle();
        crowd.SetObstacleState(obstacle, Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0));
        if (c.box)
            crowd.SetObstacleBox(obstacle, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        else
            crowd.SetObstacleCapsule(obstacle, Vector3f(1, 1, 1), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
        const CrowdHandle agent = crowd.AddAgent(Vector3f(-6, 0, c.z), 0xFFFFFFFFu, -1, WalkerParams(2.0f, kCrowdWalkerFlags));
        ASSERT_TRUE(crowd.RequestMoveTarget(agent, Vector3f(6, 0, c.z)));
        // Keeps the worst overlap of the whole walk. With the box, an agent at (-1.3, 0.9) is 0.3
        // outside in x and level with it in z, so the gap is 0.3 and the overlap 0.2. Inside the
        // box the gap stays 0, which limits the overlap to 0.5, while for the capsule the gap
        // turns negative and the overlap keeps growing.
        float deepest = 0.0f;
        for (int update = 0; update < 300; ++update)
        {
            crowd.Update(kCrowdTestDt);
            const Vector3f& p = crowd.GetAgent(agent)->position;
            // How far the agent's circle reaches into the obstacle's footprint.
            const float gap = c.box ? std::hypot(std::max(std::fabs(p.x) - 1.0f, 0.0f), std::max(std::fabs(p.z) - 1.0f, 0.0f))
                                    : std::hypot(p.x, p.z) - 1.0f;
            deepest = std::max(deepest, 0.5f - gap);
        }
        EXPECT_LT(deepest, 0.1f) << (c.box ? "box" : "capsule");
        // Past 1.5, the half-width of 1 plus the agent's radius of 0.5, the whole circle is clear
        // of the obstacle.
        EXPECT_GT(crowd.GetAgent(agent)->position.x, 1.5f) << (c.box ? "box" : "capsule");  // it got past
    }
}

TEST_F(CrowdFlatTest, AStillAgentOfRadiusPointTwoGivesCellSizeOne)
{
    Add(Vector3f(0, 0, 0), WalkerParams(2.0f, kCrowdObstacleAvoidance, 0.2f));
    crowd().Update(kCrowdTestDt);
    // Twice the radius is only 0.4, so the size comes from a lower bound of 1.
    EXPECT_EQ(crowd().GetProximityGrid().GetCellSizeX(), 1.0f);
    EXPECT_EQ(crowd().GetProximityGrid().GetCellSizeY(), 1.0f);
    // Moving along x with prediction time 2: (0.4 + 2 * 3) in x.
    crowd().SetVelocity(crowd().AddAgent(Vector3f(5, 0, 5), 0xFFFFFFFFu, -1, WalkerParams(2.0f, 0, 0.2f)), Vector3f(3, 0, 0));
    crowd().Update(kCrowdTestDt);
    // The sizes are averaged over both agents: 0.4 for the still one and 0.4 + 6 for the moving
    // one give 3.4. The grid's Y is the world's z, along which nobody moves, so it stays at the
    // lower bound.
    EXPECT_NEAR(crowd().GetProximityGrid().GetCellSizeX(), (0.4f + 0.4f + 6.0f) / 2.0f, 1e-4f);
    EXPECT_EQ(crowd().GetProximityGrid().GetCellSizeY(), 1.0f);
}

TEST_F(CrowdFlatTest, WithPredictionTimeZeroAvoidanceKeepsTheDesiredVelocity)
{
    crowd().SetAvoidancePredictionTime(0.0f);
    // The agents start 2 units apart and walk straight at each other, so avoidance would have a
    // reason to steer if it looked ahead at all.
    const CrowdHandle a = Add(Vector3f(-1, 0, 0), WalkerParams(2.0f, kCrowdObstacleAvoidance));
    const CrowdHandle b = Add(Vector3f(1, 0, 0), WalkerParams(2.0f, kCrowdObstacleAvoidance));
    crowd().RequestMoveTarget(a, Vector3f(6, 0, 0));
    crowd().RequestMoveTarget(b, Vector3f(-6, 0, 0));
    for (int update = 0; update < 5; ++update)
    {
        crowd().Update(kCrowdTestDt);
        EXPECT_EQ(crowd().GetAgent(a)->newVelocity, crowd().GetAgent(a)->desiredVelocity);
        EXPECT_EQ(crowd().GetAgent(b)->newVelocity, crowd().GetAgent(b)->desiredVelocity);
    }
}

// ---- Path requests ----

TEST_F(CrowdFlatTest, WithBudgetZeroOneQueueEntryIsStillVisited)
{
    crowd().SetPathfindingIterationsPerFrame(0);
    const CrowdHandle a = Add(Vector3f(-8, 0, -8), WalkerParams(2.0f, kCrowdWalkerFlags));
    const CrowdHandle b = Add(Vector3f(8, 0, -8), WalkerParams(2.0f, kCrowdWalkerFlags));
    crowd().RequestMoveTarget(a, Vector3f(8, 0, 8));
    crowd().RequestMoveTarget(b, Vector3f(-8, 0, 8));
    for (int update = 0; update < 3; ++update)
    {
        // The one visit moves the first request from pending to waiting, but with no iterations
        // its search cannot advance. It stays at the head of the queue, so the second is never
        // reached and the length remains 2.
        crowd().Update(kCrowdTestDt);
        EXPECT_EQ(crowd().GetAgent(a)->moveRequestState, kCrowdMoveRequestWaitingForPath);
        EXPECT_EQ(crowd().GetAgent(b)->moveRequestState, kCrowdMoveRequestPending);
        EXPECT_EQ(crowd().GetMoveQueueLength(), 2);
    }
}

TEST_F(CrowdFlatTest, TwoRequestsOfOneFrameAreSearchedOneAfterTheOther)
{
    crowd().SetPathfindingIterationsPerFrame(20);
    const CrowdHandle a = Add(Vector3f(-8, 0, -8), WalkerParams(2.0f, kCrowdWalkerFlags));
    const CrowdHandle b = Add(Vector3f(8, 0, -8), WalkerParams(2.0f, kCrowdWalkerFlags));
    crowd().RequestMoveTarget(a, Vector3f(8, 0, 8));
    crowd().RequestMoveTarget(b, Vector3f(-8, 0, 8));
    int aDone = -1, bStarted = -1, bDone = -1;
    // Stops once the second request is done. The limit of 300 only keeps a stuck search from
    // looping forever, and the checks after the loop then fail on the -1 values.
    for (int update = 0; update < 300 && bDone < 0; ++update)
    {
        crowd().Update(kCrowdTestDt);
        const CrowdAgent* pa = crowd().GetAgent(a);
        const CrowdAgent* pb = crowd().GetAgent(b);
        // Waiting means that a search is under way, and only one may be at a time.
        ASSERT_FALSE(pa->moveRequestState == kCrowdMoveRequestWaitingForPath && pb->moveRequestState == kCrowdMoveRequestWaitingForPath);
        if (aDone < 0 && pa->moveRequestState == kCrowdMoveRequestNone)
            aDone = update;
        if (bStarted < 0 && pb->moveRequestState != kCrowdMoveRequestPending)
            bStarted = update;
        if (pb->moveRequestState == kCrowdMoveRequestNone)
            bDone = update;
    }
    ASSERT_GT(aDone, 0);  // the search took several frames of 20 iterations
    // Equality is allowed because iterations left over when the first search ends may start the
    // second within the same update.
    EXPECT_GE(bStarted, aDone);
    EXPECT_GT(bDone, aDone);
    // Long paths show that both searches reached across the tile and did not merely give up and
    // clear the request.
    EXPECT_GT(crowd().GetAgent(a)->corridor.path.size(), 10u);
    EXPECT_GT(crowd().GetAgent(b)->corridor.path.size(), 10u);
}

TEST(CrowdPathValidity, OnlyTheFirstEightPolygonsAreChecked)
{
    // A row of 12 quads; quad `refused` has area 1, which the agent's new mask leaves out.
    for (int refused : {8, 7})
    {
        CrowdTestWorld world(12);
        CrowdGridTile tile;
        tile.cells = 12;
        // Only the row z = 0 exists, so there is no way round the refused quad and index i of the
        // path is quad i.
        tile.hasCell = [](int, int z) { return z == 0; };
        tile.area = [refused](int x, int) { return uint8_t(x == refused ? 1 : 0); };
        ASSERT_TRUE(world.AddTile(tile));
        ASSERT_TRUE(world.StartCrowd());
        CrowdManager& crowd = world.crowd;
        // The agent starts half a unit from the edge of quad 0 and walks slowly, so it should
        // still be there at the second update. Had it moved on, the indices would shift and quad 8
        // would come within the checked eight.
        const CrowdHandle agent = crowd.AddAgent(Vector3f(0.5f, 0, 0.5f), 0xFFFFFFFFu, -1, WalkerParams(0.5f, kCrowdWalkerFlags, 0.1f));
        ASSERT_TRUE(crowd.RequestMoveTarget(agent, Vector3f(11.5f, 0, 0.5f)));
        crowd.Update(kCrowdTestDt);
        ASSERT_EQ(crowd.GetAgent(agent)->corridor.path.size(), 12u);
        // The reference is remembered now, because the path may be shorter or different once the
        // new filter has been applied.
        const NavMeshPolyRef refusedPoly = crowd.GetAgent(agent)->corridor.path[refused];
        // Mask 1 has only bit 0 set: area 0 stays open and area 1 is refused.
        crowd.SetAgentFilter(agent, 1u, -1);
        crowd.Update(kCrowdTestDt);
        const auto& path = crowd.GetAgent(agent)->corridor.path;
        const bool kept = std::find(path.begin(), path.end(), refusedPoly) != path.end();
        // Index 8 is the ninth polygon and goes unnoticed, so it stays in the path. Index 7 is the
        // eighth, the last one checked, and is dropped.
        EXPECT_EQ(kept, refused == 8) << refused;
    }
}

// ---- Off-mesh links ----

namespace
{
// Islands x in [0, 4] and [10, 14] (z in [0, 4]) joined by a one-way link from (3.5, 0, 2) to
// (10.5, 0, 2), 7 units long.
class CrowdLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int x : {0, 10})
        {
            CrowdGridTile tile;
            tile.tileX = x / 4;  // tiles 0 and 2: not neighbours
            tile.origin = Vector3f(float(x), 0, 0);
            tile.cells = 4;
            ASSERT_TRUE(world.AddTile(tile));
        }
        OffMeshConnectionParams params = {};
        params.startPos = Vector3f(3.5f, 0, 2);
        params.endPos = Vector3f(10.5f, 0, 2);
        params.up = Vector3f(0, 1, 0);
        params.costModifier = -1.0f;
        params.areaMask = 1;
        // The link is added when both islands are in the mesh, so each end has a polygon to attach
        // to, and before the crowd starts.
        link = world.mesh.AddOffMeshConnection(params, 0.5f, 0.4f);
        ASSERT_NE(link, 0u);
        ASSERT_TRUE(world.StartCrowd());
    }
    CrowdTestWorld world{4};
    NavMeshPolyRef link = 0;
};
} // namespace

TEST_F(CrowdLinkTest, SecondAgentWaitsUntilTheFirstHasLeftAndLinksAreCrossedAtTwiceTheSpeed)
{
    CrowdManager& crowd = world.crowd;
    // Obstacle avoidance is left out, so a stop at the link comes from the link being taken and
    // not from steering round the other agent.
    const uint8_t flags = kCrowdAutoTraverseOffMeshLink | kCrowdAutoRepath;
    // The first agent is 1 unit from the link's start and the second about 1.8, so at equal speed
    // the first gets there first.
    const CrowdHandle first = crowd.AddAgent(Vector3f(2.5f, 0, 2), 0xFFFFFFFFu, -1, WalkerParams(2.0f, flags));
    const CrowdHandle second = crowd.AddAgent(Vector3f(2.0f, 0, 1), 0xFFFFFFFFu, -1, WalkerParams(2.0f, flags));
    ASSERT_TRUE(crowd.RequestMoveTarget(first, Vector3f(12, 0, 2)));
    ASSERT_TRUE(crowd.RequestMoveTarget(second, Vector3f(12, 0, 2)));
    int firstLeft = -1, secondEntered = -1;
    bool checkedApproach = false, sawWaiting = false, wasWaiting = false;
    for (int update = 0; update < 200 && secondEntered < 0; ++update)
    {
        // Copied by value, because the update changes the traversal in place and the checks below
        // compare both sides of one step.
        const OffMeshLinkTraversal before = *crowd.GetTraversal(first);
        const Vector3f firstBefore = crowd.GetAgent(first)->position;
        crowd.Update(kCrowdTestDt);
        const CrowdAgent* a = crowd.GetAgent(first);
        const OffMeshLinkTraversal& t = *crowd.GetTraversal(first);
        if (t.linkRef != 0)
        {
            EXPECT_TRUE(crowd.IsLinkOccupied(link));
            // The reported velocity stays at the agent's speed of 2, although its position
            // advances faster during the crossing.
            EXPECT_NEAR(Magnitude(a->velocity), 2.0f, 1e-4f);
            // 7 units < 15 radii: the approach runs over 0.15 of the length.
            if (!checkedApproach && t.travelled < 1.05f)
            {
                // During the approach the agent slides in a straight line from where it entered to
                // the link's start: with 0.525 of the 1.05 travelled it is halfway.
                const Vector3f expected = t.entryPosition + (t.linkStart - t.entryPosition) * (t.travelled / 1.05f);
                EXPECT_NEAR(Magnitude(a->position - expected), 0.0f, 1e-4f);
                checkedApproach = true;
            }
            if (before.linkRef != 0 && t.travelled > 1.05f && before.travelled > 1.05f)
            {
                // Progress grows by twice the speed, 4 per second. Since the first 1.05 went into
                // the approach, the remaining 5.95 have to cover the full 7 units between the
                // ends, so the agent moves 7 / 5.95, about 1.18, times as far as its progress
                // grows. Both samples must lie past the approach, or the step would mix the two
                // rates.
                EXPECT_NEAR(Magnitude(a->position - firstBefore), 2.0f * 2.0f * kCrowdTestDt * (7.0f / (7.0f - 1.05f)), 1e-3f);
            }
        }
        if (before.linkRef != 0 && t.linkRef == 0)
            firstLeft = update;
        const CrowdAgent* b = crowd.GetAgent(second);
        // Steering has seen the waiting state from the update after it was set.
        if (wasWaiting && b->state == kCrowdAgentWaitingAtOffMeshLink)
        {
            sawWaiting = true;
            EXPECT_EQ(b->desiredSpeed, 0.0f);
        }
        // Set after the check above, so the update in which waiting begins is skipped.
        wasWaiting = b->state == kCrowdAgentWaitingAtOffMeshLink;
        if (b->state == kCrowdAgentOnOffMeshLink)
            secondEntered = update;
    }
    EXPECT_TRUE(checkedApproach);
    EXPECT_TRUE(sawWaiting);
    ASSERT_GT(firstLeft, 0);
    // The second agent enters in the very next update. Had it entered while the first was still on
    // the link, the loop would have ended with firstLeft at -1 and the assertion above would fail.
    EXPECT_EQ(secondEntered, firstLeft + 1);
}

TEST_F(CrowdLinkTest, ALinkAtTheEndOfTheCorridorCannotBeEntered)
{
    NavMeshQuery query(&world.mesh, 64);
    QueryFilter filter;
    // The polygons the link's ends are attached to.
    const OffMeshConnection* connection = world.mesh.GetOffMeshConnection(link);
    ASSERT_NE(connection, nullptr);
    const NavMeshPolyRef before = connection->endPoints[0].polyRef, after = connection->endPoints[1].polyRef;
    ASSERT_NE(before, 0u);
    ASSERT_NE(after, 0u);
    PathCorridor corridor;
    corridor.navMesh = &world.mesh;
    corridor.Reset(before, Vector3f(3.5f, 0, 2));
    Vector3f start, end;
    const NavMeshPolyRef toLink[] = {before, link};
    corridor.SetCorridor(Vector3f(3.5f, 0, 2), query, toLink, 2, false);
    // With the link as the last entry there is no polygon to land on, so the call must refuse and
    // leave both entries in place.
    EXPECT_FALSE(corridor.MoveOverOffMeshConnection(link, Vector3f(3.5f, 0, 2), &start, &end, query));
    EXPECT_EQ(corridor.path.size(), 2u);
    const NavMeshPolyRef across[] = {before, link, after};
    corridor.SetCorridor(Vector3f(11, 0, 2), query, across, 3, false);
    ASSERT_TRUE(corridor.MoveOverOffMeshConnection(link, Vector3f(3.5f, 0, 2), &start, &end, query));
    // Crossing drops everything up to and including the link, so the corridor begins on the far
    // side and its position jumps to the link's end.
    ASSERT_EQ(corridor.path.size(), 1u);
    EXPECT_EQ(corridor.FirstPolygon(), after);
    EXPECT_NEAR(Magnitude(corridor.position - Vector3f(10.5f, 0, 2)), 0.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(start - Vector3f(3.5f, 0, 2)), 0.0f, 1e-4f);
}
} // namespace Tovan
