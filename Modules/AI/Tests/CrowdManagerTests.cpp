/*
 * Checks the crowd manager's bookkeeping through its public calls: handles, slot growth, the split
 * of agents into jobs, move requests, filters and obstacle slots. The fixture puts a crowd with
 * room for four agents and four obstacles on a one-tile mesh. A move request may only be queued
 * when it is made, and Update then works the queue off, so the path tests look at the state on
 * both sides of an Update. The exact handles and capacities expected here rest on that starting
 * room of four and on slots being handed out from 0 upwards.
 */
#include <vector>
#include <gtest/gtest.h>
#include "Modules/AI/Tests/CrowdTestWorld.h"

namespace Tovan
{
namespace
{
// A crowd on one flat 8 x 8 tile from (0, 0, 0) to (8, 0, 8).
class CrowdManagerTest : public ::testing::Test
{
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a crowd that did not
    // start.
    void SetUp() override
    {
        CrowdGridTile tile;
        tile.cells = 8;
        ASSERT_TRUE(world.AddTile(tile));
        ASSERT_TRUE(world.StartCrowd());
    }

    CrowdHandle Add(const Vector3f& position, uint8_t flags = kCrowdWalkerFlags)
    {
        return crowd().AddAgent(position, 0xFFFFFFFFu, -1, WalkerParams(2.0f, flags));
    }
    CrowdManager& crowd() { return world.crowd; }

    // The tile width has to agree with the 8 cells a side that SetUp gives the tile.
    CrowdTestWorld world{8};
};
} // namespace

TEST_F(CrowdManagerTest, HandlesCarryKindSlotAndSaltAndTheFifthAgentDoublesTheCapacity)
{
    // The low four bits hold the kind (1 agent, 2 obstacle), the slot starts at bit 4 and the salt
    // at bit 36. So 0x1000000011 is salt 1, slot 1, agent, and the obstacle below gets slot 0
    // because each kind counts its own slots.
    EXPECT_EQ(Add(Vector3f(1, 0, 1)), 0x1000000001ull);
    EXPECT_EQ(Add(Vector3f(2, 0, 1)), 0x1000000011ull);
    EXPECT_EQ(crowd().AddObstacle(), 0x1000000002ull);
    Add(Vector3f(3, 0, 1));
    Add(Vector3f(4, 0, 1));
    EXPECT_EQ(crowd().GetAgentCapacity(), 4);
    // Eight entries for each agent and obstacle slot: 64 at first, 96 once the agents alone have
    // doubled.
    EXPECT_EQ(crowd().GetProximityGridCapacity(), (4 + 4) * 8);
    EXPECT_EQ(Add(Vector3f(5, 0, 1)), 0x1000000041ull);
    EXPECT_EQ(crowd().GetAgentCapacity(), 8);
    EXPECT_EQ(crowd().GetProximityGridCapacity(), (8 + 4) * 8);
    // 0 can stand for failure because a live handle has a nonzero kind and a salt of at least 1.
    EXPECT_EQ(crowd().AddAgent(Vector3f(50, 0, 50), 0xFFFFFFFFu, -1, WalkerParams(2, 0)), 0u);  // no polygon near
}

TEST_F(CrowdManagerTest, StaleHandlesChangeNothingAndTheSaltWrapsToOne)
{
    const CrowdHandle first = Add(Vector3f(1, 0, 1));
    crowd().RemoveAgent(first);
    const CrowdHandle reused = Add(Vector3f(6, 0, 6));
    EXPECT_EQ(reused, 0x2000000001ull);  // same slot, next salt
    // The old handle names the same slot as the new one, so only the salt keeps these three calls
    // from reaching the new agent.
    crowd().SetVelocity(first, Vector3f(1, 0, 0));
    crowd().SetStopped(first, true);
    crowd().RemoveAgent(first);
    EXPECT_EQ(crowd().GetAgent(first), nullptr);
    ASSERT_NE(crowd().GetAgent(reused), nullptr);
    EXPECT_EQ(crowd().GetAgent(reused)->velocity, Vector3f(0, 0, 0));
    EXPECT_FALSE(crowd().IsStopped(reused));
    EXPECT_EQ(crowd().GetRemainingDistance(first), 0.0f);
    // Removals 2 to 65,535 from slot 0: salt 65,535 wraps to 1, never 0.
    crowd().RemoveAgent(reused);
    // After removal n the slot's salt is n + 1, so removal 65,534 leaves 65,535 and the last pass
    // makes the wrap. The handle that comes out equals the very first one.
    for (int removal = 3; removal <= 65535; ++removal)
        crowd().RemoveAgent(Add(Vector3f(1, 0, 1)));
    EXPECT_EQ(Add(Vector3f(1, 0, 1)), 0x1000000001ull);
}

TEST(CrowdJobs, RunsAreCutWithTheLargerShareLast)
{
    struct Case
    {
        int agents, workers;
        std::vector<int> counts;
    } const cases[] = {
        {25, 3, {8, 8, 9}},
        {25, 0, {25}},
        {1, 3, {1}},
        {200, 1, {25, 25, 25, 25, 25, 25, 25, 25}},  // 4 jobs per thread
        {1000, 15, {}},  // 16 jobs at most
    };
    for (const Case& c : cases)
    {
        CrowdJobRun runs[kCrowdMaxJobs];
        const int jobs = PlanCrowdJobs(c.agents, c.workers, runs);
        std::vector<int> counts;
        int next = 0;
        for (int i = 0; i < jobs; ++i)
        {
            // Runs must follow one another with no gap or overlap and together cover the agents
            // exactly. 25 agents in 3 jobs are cut at 8, 16 and 25, which leaves the odd agent to
            // the last run.
            EXPECT_EQ(runs[i].begin, next);
            next += runs[i].count;
            counts.push_back(runs[i].count);
        }
        EXPECT_EQ(next, c.agents);
        // The empty list in the 1000-agent case is not an expected result; only the job count and
        // the coverage are checked there.
        if (c.agents == 1000)
            EXPECT_EQ(jobs, 16);
        else
            EXPECT_EQ(counts, c.counts) << c.agents << " agents, " << c.workers << " workers";
    }
}

TEST_F(CrowdManagerTest, UpdateUsesThePlannedJobsAndDoesNothingWithoutActiveAgents)
{
    ScopedCrowdJobs jobs(3);
    crowd().Update(kCrowdTestDt);
    EXPECT_EQ(crowd().GetOccupiedLinkCount(), 0);
    EXPECT_EQ(crowd().GetLastJobCount(), 0);
    // One agent in the middle of each cell of a 5 x 5 block; the integer division i / 5 gives the
    // row.
    for (int i = 0; i < 25; ++i)
        Add(Vector3f(0.5f + float(i % 5), 0, 0.5f + float(i / 5)), 0);
    crowd().Update(kCrowdTestDt);
    ASSERT_EQ(crowd().GetLastJobCount(), 3);
    EXPECT_EQ(crowd().GetLastJobRun(0).count, 8);
    EXPECT_EQ(crowd().GetLastJobRun(1).count, 8);
    EXPECT_EQ(crowd().GetLastJobRun(2).count, 9);
}

TEST_F(CrowdManagerTest, ResetPathClearsStoppedAndTheUserTarget)
{
    const CrowdHandle agent = Add(Vector3f(1, 0, 1));
    ASSERT_TRUE(crowd().RequestMoveTarget(agent, Vector3f(7, 0, 7)));
    crowd().SetStopped(agent, true);
    EXPECT_EQ(crowd().GetDestination(agent), Vector3f(7, 0, 7));  // still queued
    crowd().ResetPath(agent);
    const CrowdAgent* a = crowd().GetAgent(agent);
    EXPECT_FALSE(crowd().IsStopped(agent));
    // Equality with the one flag shows that the reset leaves no other flag set, stopped included.
    EXPECT_EQ(a->flags, kCrowdAgentActive);
    EXPECT_EQ(a->state, kCrowdAgentIdle);
    EXPECT_EQ(a->requestedTarget, a->position);
    // The queued request is dropped when the queue reaches it.
    crowd().Update(kCrowdTestDt);
    EXPECT_EQ(crowd().GetMoveQueueLength(), 0);
    // A path of one polygon means that no route to (7, 0, 7) was searched.
    EXPECT_EQ(crowd().GetAgent(agent)->corridor.path.size(), 1u);
}

TEST_F(CrowdManagerTest, ADestinationAskedAgainAfterAResetIsStillSearched)
{
    const CrowdHandle agent = Add(Vector3f(1, 0, 1));
    ASSERT_TRUE(crowd().RequestMoveTarget(agent, Vector3f(7, 0, 7)));
    crowd().ResetPath(agent);
    // The reset request has not been worked off yet, so dropping it must not take this newer one
    // along.
    ASSERT_TRUE(crowd().RequestMoveTarget(agent, Vector3f(7, 0, 1)));
    crowd().Update(kCrowdTestDt);
    EXPECT_EQ(crowd().GetMoveQueueLength(), 0);
    EXPECT_GT(crowd().GetAgent(agent)->corridor.path.size(), 1u);
    EXPECT_NEAR(crowd().GetAgent(agent)->corridor.target.x, 7.0f, 1e-5f);
}

TEST_F(CrowdManagerTest, AgentFilterWithANewTypeAndANewMaskTakesOnlyTheType)
{
    const CrowdHandle agent = Add(Vector3f(1, 0, 1));
    // The agent was added with type -1, so this call changes the type and leaves the mask whole.
    // The second call finds the type already set and takes the mask.
    crowd().SetAgentFilter(agent, 0x3u, 0);
    EXPECT_EQ(crowd().GetFilter(agent)->agentTypeID, 0);
    EXPECT_EQ(crowd().GetFilter(agent)->areaMask, 0xFFFFFFFFu);
    EXPECT_EQ(crowd().GetAgent(agent)->state, kCrowdAgentIdle);
    crowd().SetAgentFilter(agent, 0x3u, 0);
    EXPECT_EQ(crowd().GetFilter(agent)->areaMask, 0x3u);
}

TEST_F(CrowdManagerTest, DestinationInThePathsLastPolygonOnlyMovesTheTarget)
{
    const CrowdHandle agent = Add(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(crowd().RequestMoveTarget(agent, Vector3f(6.5f, 0, 6.5f)));
    EXPECT_EQ(crowd().GetMoveQueueLength(), 1);
    crowd().Update(kCrowdTestDt);
    ASSERT_EQ(crowd().GetMoveQueueLength(), 0);
    ASSERT_GT(crowd().GetAgent(agent)->corridor.path.size(), 1u);
    // Cells are one unit wide, so (6.5, 6.5) and (6.8, 6.2) share the cell from 6 to 7 on both
    // axes. The path stays valid and nothing is queued.
    ASSERT_TRUE(crowd().RequestMoveTarget(agent, Vector3f(6.8f, 0, 6.2f)));
    EXPECT_EQ(crowd().GetMoveQueueLength(), 0);
    EXPECT_NEAR(crowd().GetAgent(agent)->corridor.target.x, 6.8f, 1e-5f);
    // The target has moved, so no distance to the old one may remain; -1 stands in its place.
    EXPECT_EQ(crowd().GetAgent(agent)->remainingDistance, -1.0f);
}

TEST_F(CrowdManagerTest, ObstacleSlotsGrowAndTheirShapeSetsTheWorldHalfSize)
{
    CrowdHandle obstacles[5];
    for (CrowdHandle& h : obstacles)
        h = crowd().AddObstacle();
    EXPECT_EQ(crowd().GetObstacleCapacity(), 8);
    // Slot 4 with kind 2: the fifth obstacle is the first in the doubled room.
    EXPECT_EQ(obstacles[4], 0x1000000042ull);
    crowd().SetObstacleBox(obstacles[0], Vector3f(1, 2, 3), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    EXPECT_EQ(crowd().GetObstacle(obstacles[0])->shape, kCrowdObstacleBox);
    EXPECT_EQ(crowd().GetObstacle(obstacles[0])->worldHalfExtents, Vector3f(1, 2, 3));
    crowd().RemoveObstacle(obstacles[0]);
    EXPECT_EQ(crowd().GetObstacle(obstacles[0]), nullptr);
    // The freed slot 0 comes back before the unused slots 5 to 7, with its salt raised to 2.
    EXPECT_EQ(crowd().AddObstacle(), 0x2000000002ull);
}
} // namespace Tovan
