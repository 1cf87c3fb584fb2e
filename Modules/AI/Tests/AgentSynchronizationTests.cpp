/*
 * Checks that agents and their transforms stay in step through the crowd update. One test calls
 * the batch splitter directly with made-up hierarchy addresses; the others lay a floor, place
 * agents on it and call UpdateAgents by hand. That call takes in outside moves of a transform,
 * steps the crowd and writes the pose back, so a test moves a transform before the call and reads
 * the crowd or the transform after it.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Tests/NavigationWorld.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/LogCapture.h"

namespace Tovan
{
namespace
{
TEST(AgentWriteBatches, SplitByCountWithoutCuttingAHierarchy)
{
    // Nine agents make one batch and ten make two, while 200 stop at 16. A cut may fall only where
    // the hierarchy changes, so 200 agents in one hierarchy stay together. With ten agents in
    // pairs an even cut at 5 would part agents 4 and 5, so the bound has to land on an even index.
    struct Case
    {
        int agents;
        int perHierarchy;  // consecutive agents sharing one hierarchy
        int batches;
    };
    for (const Case& c : {Case{9, 1, 1}, Case{10, 1, 2}, Case{200, 1, 16}, Case{200, 200, 1}, Case{10, 2, 2}, Case{1, 1, 1}})
    {
        std::vector<const void*> hierarchies;
        // The addresses serve only as identities. With two agents per hierarchy, agents 0 and 1
        // get 16, agents 2 and 3 get 32; starting at 16 keeps null out of the list.
        for (int i = 0; i < c.agents; ++i)
            hierarchies.push_back(reinterpret_cast<const void*>(uintptr_t(16 + 16 * (i / c.perHierarchy))));
        // Sixteen batches need 17 bounds: batch b runs from bounds[b] up to, but not including,
        // bounds[b + 1].
        int bounds[17];
        const int made = SplitAgentWriteBatches(hierarchies.data(), c.agents, bounds);
        EXPECT_EQ(made, c.batches) << c.agents << " agents";
        EXPECT_EQ(bounds[0], 0);
        EXPECT_EQ(bounds[made], c.agents);
        for (int b = 1; b < made; ++b)
            EXPECT_NE(hierarchies[bounds[b]], hierarchies[bounds[b] - 1]) << "a hierarchy spans two batches";
    }
}

class AgentSynchronizationTest : public NavigationWorld
{
protected:
    NavMeshAgent& AgentOn(GameObject& go) { return *go.QueryComponent<NavMeshAgent>(); }
    // Reads the crowd's own copy, not the transform. The agent must already be in the crowd, since
    // the looked-up agent is dereferenced at once.
    Vector3f CrowdPosition(const NavMeshAgent& agent) { return manager->GetCrowd()->GetAgent(agent.GetCrowdHandle())->position; }
};

TEST_F(AgentSynchronizationTest, BaseOffsetIsScaledByTheHierarchy)
{
    AddFloor(8, 8);
    GameObject& parent = Make("Parent", Vector3f(0, 0, 0), {});
    parent.QueryTransform()->SetLocalScale(Vector3f(1, 2, 1));
    GameObject& go = Make("Agent", Vector3f(4, 2, 4), {}, parent.QueryTransform());
    go.QueryTransform()->SetLocalScale(Vector3f(1, 1, 1));  // the parenting kept the world scale
    NavMeshAgent& agent = static_cast<NavMeshAgent&>(GetOrAddTestComponent(go, NavMeshAgent::GetTypeStatic()));
    agent.SetBaseOffset(1.0f);
    // At world height 2, the offset of 1 x 2 puts the agent's base at height 0, on the floor.
    ASSERT_TRUE(agent.Warp(Vector3f(4, 2, 4)));
    // Lifted off the floor, the crowd position is 1 (offset) x 2 (parent scale) below it.
    go.QueryTransform()->SetPosition(Vector3f(5, 3, 4));
    const TransformAccess access = go.QueryTransform()->GetTransformAccess();
    EXPECT_NEAR(agent.ComputeSynchronizedPosition(access).y, 1.0f, 1e-4f);
    // The update accepts the new x but brings the agent back down to the floor, so the crowd
    // height is 0 and the transform is written at 0 + 2.
    manager->UpdateAgents(1.0f / 30.0f);
    EXPECT_NEAR(CrowdPosition(agent).x, 5.0f, 1e-3f);
    EXPECT_NEAR(CrowdPosition(agent).y, 0.0f, 1e-3f);
    EXPECT_NEAR(go.QueryTransform()->GetPosition().y, 2.0f, 1e-3f);
}

TEST_F(AgentSynchronizationTest, WrittenPosesAreNoOutsideMovesAndUpdatePositionOffIgnoresTheTransform)
{
    AddFloor(8, 8);
    NavMeshAgent& walker = AgentOn(Make("Walker", Vector3f(1, 0, 1), {NavMeshAgent::GetTypeStatic()}));
    NavMeshAgent& free = AgentOn(Make("Free", Vector3f(6, 0, 6), {NavMeshAgent::GetTypeStatic()}));
    ASSERT_TRUE(walker.IsOnNavMesh() && free.IsOnNavMesh());
    ASSERT_TRUE(walker.SetDestination(Vector3f(7, 0, 1)));
    for (int i = 0; i < 5; ++i)
        manager->UpdateAgents(1.0f / 30.0f);
    // The write-back moved the transform; nothing reads it back as a move.
    const TransformAccess access = walker.GetGameObject().QueryTransform()->GetTransformAccess();
    // A set bit here would mark the agent's own written pose as an outside move still to be taken
    // in.
    EXPECT_EQ(access.hierarchy->changedBits[access.index] & (uint64_t(1) << NavMeshAgent::GetPositionSystem()), 0u);
    // Shows that a pose really was written; without it the clear bit above could mean that nothing
    // had happened.
    EXPECT_GT(walker.GetGameObject().QueryTransform()->GetPosition().x, 1.0f);

    free.SetUpdatePosition(false);
    const Vector3f before = CrowdPosition(free);
    free.GetGameObject().QueryTransform()->SetPosition(Vector3f(2, 0, 6));
    // With position updates off, neither direction runs: the crowd agent stays near x 6 and the
    // transform keeps the 2 set by hand.
    manager->UpdateAgents(1.0f / 30.0f);
    EXPECT_NEAR(CrowdPosition(free).x, before.x, 1e-4f);
    EXPECT_NEAR(free.GetGameObject().QueryTransform()->GetPosition().x, 2.0f, 1e-4f);
}

TEST_F(AgentSynchronizationTest, ZeroFrameTimeStepsNothing)
{
    AddFloor(8, 8);
    NavMeshAgent& agent = AgentOn(Make("Agent", Vector3f(1, 0, 1), {NavMeshAgent::GetTypeStatic()}));
    ASSERT_TRUE(agent.SetDestination(Vector3f(7, 0, 1)));
    // The destination is set, so only the zero time step holds the agent at x 1.
    for (int i = 0; i < 5; ++i)
        manager->UpdateAgents(0.0f);
    EXPECT_NEAR(CrowdPosition(agent).x, 1.0f, 1e-4f);
}

// A parent mirrored along x, z or both flips the signs of its children's rotations in the world:
// the agent's written rotation still faces the way it walks.
TEST_F(AgentSynchronizationTest, WrittenRotationFacesTheWalkUnderAMirroredParent)
{
    AddFloor(8, 8);
    for (const Vector3f& scale : {Vector3f(1, 1, 1), Vector3f(-1, 1, 1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1)})
    {
        SCOPED_TRACE(testing::Message() << "parent scale " << scale.x << ", " << scale.y << ", " << scale.z);
        GameObject& parent = Make("Mirror", Vector3f(0, 0, 0), {});
        parent.QueryTransform()->SetLocalScale(scale);
        GameObject& go = Make("Agent", Vector3f(1, 0, 4), {}, parent.QueryTransform());
        NavMeshAgent& agent = static_cast<NavMeshAgent&>(GetOrAddTestComponent(go, NavMeshAgent::GetTypeStatic()));
        ASSERT_TRUE(agent.Warp(Vector3f(1, 0, 4)));
        ASSERT_TRUE(agent.SetDestination(Vector3f(7, 0, 4)));
        Transform& transform = *go.QueryTransform();
        for (int i = 0; i < 30; ++i)
            manager->UpdateAgents(1.0f / 30.0f);
        const Vector3f forward = RotateVectorByQuaternion(transform.GetRotation(), Vector3f(0, 0, 1));
        // The walk runs along +x, and 0.99 is the cosine of about 8 degrees, so the agent must
        // have all but finished turning.
        EXPECT_GT(forward.x, 0.99f) << "faces " << forward.x << ", " << forward.y << ", " << forward.z;
        EXPECT_GT(transform.GetPosition().x, 1.5f);
        // The next pass starts its agent at the same point, and this one stays in the scene, so it
        // is switched off first.
        agent.SetEnabled(false);
    }
}

TEST_F(AgentSynchronizationTest, AgentWalksToItsDestinationTurningWithinItsAngularSpeed)
{
    AddFloor(20, 20, Vector3f(-10, 0, -10));
    GameObject& go = Make("Agent", Vector3f(-8, 0.5f, -8), {NavMeshAgent::GetTypeStatic()});
    NavMeshAgent& agent = AgentOn(go);
    agent.SetBaseOffset(0.5f);
    ASSERT_TRUE(agent.Warp(Vector3f(-8, 0.5f, -8)));
    ASSERT_TRUE(agent.SetDestination(Vector3f(8, 0, 8)));
    Transform& transform = *go.QueryTransform();
    const float dt = 1.0f / 30.0f;
    // An unrotated transform faces +z, which atan2(x, z) gives as yaw 0; the diagonal walk to (8,
    // 8) is yaw 45.
    float yaw = 0.0f;
    int frames = 0;
    for (; frames < 400; ++frames)
    {
        manager->UpdateAgents(dt);
        const Vector3f forward = transform.TransformDirection(Vector3f(0, 0, 1));
        const float newYaw = std::atan2(forward.x, forward.z) * 180.0f / 3.14159265f;
        float change = std::fabs(newYaw - yaw);
        // Yaw jumps at 180 degrees: from 179 to -179 the plain difference is 358, and 360 - 358
        // gives the real turn of 2.
        change = std::min(change, 360.0f - change);
        ASSERT_LE(change, agent.GetAngularSpeed() * dt + 1e-4f) << "frame " << frames;
        yaw = newYaw;
        ASSERT_NEAR(transform.GetPosition().y, 0.5f, 1e-3f) << "frame " << frames;
        const Vector3f p = transform.GetPosition();
        if (std::hypot(p.x - 8.0f, p.z - 8.0f) < 0.1f)
            break;
    }
    // The counter reaches 400 only when the loop ends without the break, after about 13 seconds of
    // walking.
    EXPECT_LT(frames, 400) << "the agent stopped at " << transform.GetPosition().x << ", " << transform.GetPosition().z;
}
} // namespace
} // namespace Tovan
