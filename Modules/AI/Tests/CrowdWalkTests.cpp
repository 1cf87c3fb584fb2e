/*
 * Walks agents over small meshes for many fixed-length updates and judges the outcome by position,
 * speed and path state. Each test builds its own world, adds agents, requests targets and then
 * calls Update in a loop, reading the agent afresh after each step. Limits that must hold all the
 * way, such as staying on the ground or keeping apart, are gathered or checked inside the loop,
 * since the final position alone would not show a breach. The loops are bounded, so an agent that
 * never arrives fails its test instead of hanging it.
 */
#include <cmath>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "Modules/AI/Tests/CrowdTestWorld.h"

namespace Tovan
{
namespace
{

// Height is left out, so a difference in y between agent and target does not count against
// arrival.
float HorizontalDistance(const Vector3f& a, const Vector3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Distance in x-z from p to the union of axis-aligned squares [x0, x0 + size] x [z0, z0 + size].
float DistanceToSquares(const Vector3f& p, const std::vector<Vector3f>& corners, float size)
{
    float best = 1e30f;
    for (const Vector3f& c : corners)
    {
        // On each axis at most one outer term is positive, and inside the square's span the 0
        // wins. For a square from 0 to 4, x = 5 gives max(-5, 0, 1) = 1. A point inside any of the
        // squares therefore ends up with distance 0.
        const float dx = std::max({c.x - p.x, 0.0f, p.x - (c.x + size)});
        const float dz = std::max({c.z - p.z, 0.0f, p.z - (c.z + size)});
        best = std::min(best, std::hypot(dx, dz));
    }
    return best;
}
} // namespace

TEST(CrowdWalk, AgentCrossesAFlatTileAndArrives)
{
    CrowdTestWorld world(20, kCrowdFlatSurfacePosition);
    ASSERT_TRUE(world.StartOnFlatTile());
    CrowdManager& crowd = world.crowd;
    const CrowdHandle agent = crowd.AddAgent(Vector3f(-8, 0, -8), 0xFFFFFFFFu, -1, WalkerParams(3.5f, kCrowdWalkerFlags));
    ASSERT_NE(agent, 0u);
    ASSERT_TRUE(crowd.RequestMoveTarget(agent, Vector3f(8, 0, 8)));
    int arrivedAt = -1;
    for (int update = 1; update <= 300 && arrivedAt < 0; ++update)
    {
        crowd.Update(kCrowdTestDt);
        const CrowdAgent* a = crowd.GetAgent(agent);
        // The agent also stands still before its request has been served. Asking for a finished
        // request and a path keeps that first rest from being taken for arrival.
        const bool hasPath = a->moveRequestState == kCrowdMoveRequestNone && a->corridor.path.size() > 0;
        if (hasPath && crowd.GetRemainingDistance(agent) < 0.05f && Magnitude(a->velocity) < 0.01f)
            arrivedAt = update;
    }
    EXPECT_GT(arrivedAt, 0);
    EXPECT_LT(HorizontalDistance(crowd.GetAgent(agent)->position, Vector3f(8, 0, 8)), 0.05f);
    // 22.6 units at 3.5 take at least 194 updates.
    EXPECT_GT(arrivedAt, 190);
}

TEST(CrowdWalk, AgentRoundsTheBendOfAnLShapedCorridorOnWalkableGround)
{
    // Tiles (0, 0), (1, 0) and (1, 1) of 4 units: the straight line from start to goal crosses
    // the missing tile (0, 1).
    CrowdTestWorld world(4);
    // These corners serve both as tile origins and as the squares the stray is measured against,
    // in the same order as tileXY.
    const std::vector<Vector3f> corners = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 0, 4)};
    const int tileXY[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    for (int i = 0; i < 3; ++i)
    {
        CrowdGridTile tile;
        tile.tileX = tileXY[i][0];
        tile.tileY = tileXY[i][1];
        tile.origin = corners[i];
        ASSERT_TRUE(world.AddTile(tile));
    }
    ASSERT_TRUE(world.StartCrowd());
    CrowdManager& crowd = world.crowd;
    // The straight line to (7, 0, 7) reaches z = 4 at x = 2.5, inside the missing tile, so the
    // agent has to go round the inner corner at (4, 0, 4).
    const CrowdHandle agent = crowd.AddAgent(Vector3f(1, 0, 3), 0xFFFFFFFFu, -1, WalkerParams(3.5f, kCrowdWalkerFlags, 0.3f));
    ASSERT_NE(agent, 0u);
    ASSERT_TRUE(crowd.RequestMoveTarget(agent, Vector3f(7, 0, 7)));
    int mostCorners = 0;
    float worstStray = 0.0f;
    for (int update = 0; update < 300; ++update)
    {
        crowd.Update(kCrowdTestDt);
        const CrowdAgent* a = crowd.GetAgent(agent);
        // The largest count is kept because corners drop away as they are passed. Two or more show
        // that the bend was seen as well as the target.
        mostCorners = std::max(mostCorners, a->cornerCount);
        // Measured for the agent's centre, without its radius.
        worstStray = std::max(worstStray, DistanceToSquares(a->position, corners, 4.0f));
    }
    EXPECT_GE(mostCorners, 2);
    EXPECT_LE(worstStray, 0.01f);
    EXPECT_LT(HorizontalDistance(crowd.GetAgent(agent)->position, Vector3f(7, 0, 7)), 0.05f);
}

TEST(CrowdWalk, FiftyAgentsMoveTheSameWithAnyWorkerCount)
{
    std::vector<std::vector<float>> runs;
    for (int workers : {0, 1, 2, 3})
    {
        // Declared before the world so that it is destroyed after it: the job system outlives the
        // crowd that uses it.
        ScopedCrowdJobs jobs(workers);
        CrowdTestWorld world(20, kCrowdFlatSurfacePosition);
        // A few holes to walk round.
        ASSERT_TRUE(world.StartOnFlatTile([](int x, int z) { return (x * 7 + z * 13) % 11 != 0; }));
        CrowdManager& crowd = world.crowd;
        // The seed starts over in each run, so every worker count gets the same starts and
        // targets.
        uint32_t seed = 2024;
        // The multiplication wraps modulo 2^32. The upper 24 bits fit a float exactly, so the
        // result lies in [0, 1).
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1 << 24);
        };
        std::vector<CrowdHandle> agents;
        while (agents.size() < 50)
        {
            // Coordinates run from -9 to 9, a unit inside the tile's edge. A start that finds no
            // polygon gives handle 0 and is drawn again, which uses up the same numbers in each
            // run.
            const Vector3f start(next() * 18 - 9, 0, next() * 18 - 9);
            const CrowdHandle h = crowd.AddAgent(start, 0xFFFFFFFFu, -1, WalkerParams(3.0f, kCrowdWalkerFlags, 0.4f));
            if (h != 0)
                agents.push_back(h);
        }
        for (CrowdHandle h : agents)
            crowd.RequestMoveTarget(h, Vector3f(next() * 18 - 9, 0, next() * 18 - 9));
        for (int update = 0; update < 300; ++update)
            crowd.Update(kCrowdTestDt);
        std::vector<float> positions;
        for (CrowdHandle h : agents)
        {
            const Vector3f& p = crowd.GetAgent(h)->position;
            positions.insert(positions.end(), {p.x, p.y, p.z});
        }
        runs.push_back(positions);
    }
    // Run 0 has no workers and is the reference. Comparing bytes allows no tolerance at all, so a
    // result that depends on how agents are shared out among jobs, even in the last bit, fails.
    for (size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(std::memcmp(runs[0].data(), runs[i].data(), runs[0].size() * sizeof(float)), 0) << "run " << i;
}

TEST(CrowdWalk, WithinTheStoppingDistanceTheDesiredSpeedIsZeroWhileCornersRemain)
{
    CrowdTestWorld world(20, kCrowdFlatSurfacePosition);
    ASSERT_TRUE(world.StartOnFlatTile());
    CrowdManager& crowd = world.crowd;
    // Automatic braking is left out, so the stop has to come from the stopping distance.
    CrowdAgentParams params = WalkerParams(3.5f, kCrowdObstacleAvoidance | kCrowdAutoRepath);
    params.stoppingDistance = 4.0f;
    const CrowdHandle agent = crowd.AddAgent(Vector3f(-8, 0, 0), 0xFFFFFFFFu, -1, params);
    ASSERT_TRUE(crowd.RequestMoveTarget(agent, Vector3f(8, 0, 0)));
    bool stopped = false;
    for (int update = 0; update < 300 && !stopped; ++update)
    {
        crowd.Update(kCrowdTestDt);
        const CrowdAgent* a = crowd.GetAgent(agent);
        if (a->remainingDistance < 4.0f)
        {
            stopped = true;
            EXPECT_GT(a->cornerCount, 0);
            // The distance just read was left by the last update. The speed is checked after one
            // more, which can act on it.
            crowd.Update(kCrowdTestDt);
            EXPECT_EQ(crowd.GetAgent(agent)->desiredSpeed, 0.0f);
            EXPECT_GT(crowd.GetAgent(agent)->cornerCount, 0);
        }
        else
            EXPECT_GT(a->desiredSpeed, 0.0f) << update;
    }
    // Without this the test would pass if the agent never came within 4 units.
    EXPECT_TRUE(stopped);
}

TEST(CrowdWalk, AFrameLongerThanTheBrakingRangeArrivesOnTheTarget)
{
    // 3.5 x 0.1 s = 0.35 of travel a frame against a braking range of 2 x 0.1: arrival is judged by
    // the frame's travel, and the agent lands on the target instead of passing it.
    CrowdTestWorld world(20, kCrowdFlatSurfacePosition);
    ASSERT_TRUE(world.StartOnFlatTile());
    CrowdManager& crowd = world.crowd;
    const CrowdHandle agent = crowd.AddAgent(Vector3f(-5, 0, 0.25f), 0xFFFFFFFFu, -1, WalkerParams(3.5f, kCrowdWalkerFlags, 0.1f));
    ASSERT_TRUE(crowd.RequestMoveTarget(agent, Vector3f(5, 0, 0.25f)));
    bool arrived = false;
    for (int update = 0; update < 100 && !arrived; ++update)
    {
        crowd.Update(0.1f);
        const CrowdAgent* a = crowd.GetAgent(agent);
        // Checked each frame, because an agent that overshot and came back would still end on the
        // target.
        EXPECT_LE(a->position.x, 5.0f + 1e-4f);
        // Velocity is also zero before the agent sets off, so the braking flag is needed to tell
        // arrival from the start.
        arrived = (a->flags & kCrowdAgentBraking) != 0 && a->velocity == Vector3f(0, 0, 0);
    }
    ASSERT_TRUE(arrived);
    EXPECT_NEAR(crowd.GetAgent(agent)->position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(crowd.GetAgent(agent)->position.z, 0.25f, 1e-4f);
}

TEST(CrowdWalk, AgentsOnATurnedSurfaceWalkAndAvoidEachOtherInItsFrame)
{
    // The flat tile turned a quarter about y and moved: two agents cross it head-on (off the
    // polygon edges, which the turn leaves a rounding error away from either side).
    const float half = std::sqrt(0.5f);
    // A quarter turn about y has sin 45 and cos 45 degrees, both sqrt(0.5), as its y and w parts.
    const Quaternionf turn(0, half, 0, half);
    const Vector3f place(30, 2, -5);
    CrowdTestWorld world(20, place, turn);
    ASSERT_TRUE(world.StartOnFlatTile());
    // Takes a point in the tile's own frame, where it spans 0 to 20, through the same turn and
    // move as the surface.
    auto toWorld = [&](float x, float z) { return RotateVectorByQuaternion(turn, Vector3f(x, 0, z)) + place; };
    CrowdManager& crowd = world.crowd;
    const CrowdHandle a = crowd.AddAgent(toWorld(2, 10.3f), 0xFFFFFFFFu, -1, WalkerParams(2.0f, kCrowdWalkerFlags));
    const CrowdHandle b = crowd.AddAgent(toWorld(18, 10.3f), 0xFFFFFFFFu, -1, WalkerParams(2.0f, kCrowdWalkerFlags));
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // Each agent heads for the other's start along one line, so they must meet. The 16 units take
    // 240 updates at speed 2, which leaves 160 for getting up to speed and stepping aside.
    ASSERT_TRUE(crowd.RequestMoveTarget(a, toWorld(18, 10.3f)));
    ASSERT_TRUE(crowd.RequestMoveTarget(b, toWorld(2, 10.3f)));
    float closest = 1e30f;
    for (int update = 0; update < 400; ++update)
    {
        crowd.Update(kCrowdTestDt);
        closest = std::min(closest, HorizontalDistance(crowd.GetAgent(a)->position, crowd.GetAgent(b)->position));
        EXPECT_NEAR(crowd.GetAgent(a)->position.y, 2.0f, 1e-4f);
    }
    // Two radii of 0.5 touch at 1.0, so an overlap of 0.05 is let through.
    EXPECT_GE(closest, 0.95f);
    EXPECT_LT(HorizontalDistance(crowd.GetAgent(a)->position, toWorld(18, 10.3f)), 0.05f);
    EXPECT_LT(HorizontalDistance(crowd.GetAgent(b)->position, toWorld(2, 10.3f)), 0.05f);
    // A turn about y leaves the up direction as it was.
    EXPECT_NEAR(Magnitude(crowd.GetSurfaceUp(a) - Vector3f(0, 1, 0)), 0.0f, 1e-5f);
}
} // namespace Tovan
