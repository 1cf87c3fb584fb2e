/*
 * Tests the agent component from its stored fields to its registration with the crowd. Agents are
 * made as parts of game objects in a navigation world. Without a floor the component exists but
 * has no place on a NavMesh, so its operations are refused; tests that need a placed agent call
 * AddFloor before making it. Much of the behaviour shows only in the log, so a LogCapture is set
 * up ahead of the calls whose messages are counted.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Tests/NavigationWorld.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace Tovan
{
namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const char* const kNoNavMesh = "Failed to create agent because there is no valid NavMesh";

class NavMeshAgentTest : public NavigationWorld
{
protected:
    // The game object holds the component, so the reference is good only while that object lives.
    NavMeshAgent& MakeAgent(const Vector3f& position)
    {
        GameObject& go = Make("Agent", position, {NavMeshAgent::GetTypeStatic()});
        return *go.QueryComponent<NavMeshAgent>();
    }
};

TEST_F(NavMeshAgentTest, FreshAgentHasTheDefaultsAndItsStoredLayout)
{
    // There is no floor here, so making the agent logs kNoNavMesh; the capture is in place first
    // to receive it.
    LogCapture log;
    NavMeshAgent& agent = MakeAgent(Vector3f(0, 0, 0));
    EXPECT_EQ(agent.GetSpeed(), 3.5f);
    EXPECT_EQ(agent.GetAngularSpeed(), 120.0f);
    EXPECT_EQ(agent.GetAcceleration(), 8.0f);
    EXPECT_EQ(agent.GetRadius(), 0.5f);
    EXPECT_EQ(agent.GetHeight(), 2.0f);
    EXPECT_EQ(agent.GetAvoidancePriority(), 50);
    // All 32 bits of the mask are set, which reads as -1 when signed.
    EXPECT_EQ(int32_t(agent.GetAreaMask()), -1);
    EXPECT_EQ(agent.GetObstacleAvoidanceType(), 4);
    EXPECT_TRUE(agent.GetAutoTraverseOffMeshLink() && agent.GetAutoBraking() && agent.GetAutoRepath());
    EXPECT_TRUE(agent.GetUpdatePosition() && agent.GetUpdateRotation() && agent.GetUpdateUpAxis());

    TypeTree tree;
    GenerateObjectTypeTree(agent, tree);
    const std::string described = storedlayout::DescribeTree(tree);
    const char* const order[] = {"m_AgentTypeID:int", "m_Radius:float", "m_Speed:float", "m_Acceleration:float", "avoidancePriority:int",
        "m_AngularSpeed:float", "m_StoppingDistance:float", "m_AutoTraverseOffMeshLink:bool", "m_AutoBraking:bool", "m_AutoRepath:bool",
        "m_Height:float", "m_BaseOffset:float", "m_WalkableMask:unsigned int", "m_ObstacleAvoidanceType:int"};
    size_t at = 0;
    for (const char* field : order)
    {
        // Each search starts where the last field was found, so a field stored out of order is not
        // found and fails the test.
        const size_t found = described.find(field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << described;
        at = found;
    }
    // The search above would also match the name behind an m_ prefix, so this makes sure that the
    // priority is stored without one.
    EXPECT_EQ(described.find("m_avoidancePriority"), std::string::npos);

    // The speed differs from the default of 3.5, so the copy can show 7 only if it was read from
    // the bytes.
    agent.SetSpeed(7.0f);
    agent.SetBaseOffset(0.25f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(agent, bytes);
    // This object belongs to no game object, so the test destroys it itself.
    NavMeshAgent* copy = NewObject<NavMeshAgent>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_TRUE(SerializedDataEqual(agent, *copy));
    EXPECT_EQ(copy->GetSpeed(), 7.0f);
    EXPECT_EQ(copy->GetBaseOffset(), 0.25f);
    DestroySingleObject(copy);
}

TEST_F(NavMeshAgentTest, SettingsAreClampedAndScaledForTheCrowd)
{
    LogCapture log;
    NavMeshAgent& agent = MakeAgent(Vector3f(0, 0, 0));
    struct Case
    {
        int32_t priority;
        int32_t stored;
        uint8_t crowd;
    };
    // The stored priority is clamped to 0 to 99 and the crowd gets 99 minus it: 120 is stored as
    // 99 and becomes 0, -5 is stored as 0 and becomes 99, and the default 50 becomes 49.
    for (const Case& c : {Case{120, 99, 0}, Case{-5, 0, 99}, Case{50, 50, 49}})
    {
        agent.SetAvoidancePriority(c.priority);
        EXPECT_EQ(agent.GetAvoidancePriority(), c.stored);
        EXPECT_EQ(agent.MakeCrowdParams().priority, c.crowd);
    }
    agent.SetRadius(0.0f);
    EXPECT_EQ(agent.GetRadius(), 1e-5f);
    agent.SetRadius(0.5f);
    // The radius follows the x scale of 2 rather than the z scale of 0.5, giving 0.5 x 2 = 1. The
    // height follows y: 2 x 3 = 6.
    agent.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2, 3, 0.5f));
    const CrowdAgentParams params = agent.MakeCrowdParams();
    EXPECT_FLOAT_EQ(params.radius, 1.0f);
    EXPECT_FLOAT_EQ(params.height, 6.0f);

    log.Clear();
    agent.SetSpeed(kNaN);
    // The refused value leaves the earlier speed in place.
    EXPECT_EQ(agent.GetSpeed(), 3.5f);
    EXPECT_EQ(log.Count("NavMeshAgent.speed must be finite"), 1u);
}

TEST_F(NavMeshAgentTest, WithoutNavMeshDataOperationsLogAndAnswerNeutralValues)
{
    LogCapture log;
    NavMeshAgent& agent = MakeAgent(Vector3f(0, 0, 0));
    EXPECT_EQ(log.Count(kNoNavMesh), 1u);
    EXPECT_FALSE(agent.IsOnNavMesh());
    const Vector3f destination = agent.GetDestination();
    EXPECT_TRUE(destination.x == kInf && destination.y == kInf && destination.z == kInf);
    agent.ResetPath();
    EXPECT_TRUE(log.Contains("\"ResetPath\" can only be called on an active agent that has been placed on a NavMesh."));
    EXPECT_EQ(agent.GetRemainingDistance(), kInf);
    EXPECT_TRUE(log.Contains("\"GetRemainingDistance\" can only be called"));
    // Asked again every frame, each operation's refusal is logged once; the answers stay neutral.
    for (int frame = 0; frame < 5; ++frame)
    {
        EXPECT_EQ(agent.GetRemainingDistance(), kInf);
        agent.ResetPath();
    }
    // Six calls were made, one before the loop and five in it, and the log holds a single message.
    EXPECT_EQ(log.Count("\"GetRemainingDistance\" can only be called"), 1u);
    EXPECT_EQ(log.Count("\"ResetPath\" can only be called"), 1u);
    log.Clear();
    // Unlike the operations above, these two setters are ignored without a message.
    agent.SetNextPosition(Vector3f(1, 0, 1));
    agent.SetVelocity(Vector3f(1, 0, 0));
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    // Every later attempt tries again, and logs again.
    agent.Warp(Vector3f(1, 0, 1));
    EXPECT_EQ(log.Count(kNoNavMesh), 1u);
}

TEST_F(NavMeshAgentTest, AreaCostsOutsideTheThirtyTwoAreasAreRefused)
{
    AddFloor(8, 8);
    NavMeshAgent& agent = MakeAgent(Vector3f(4, 0, 4));
    ASSERT_TRUE(agent.IsOnNavMesh());
    // A valid cost is set first, so that the last check can show the refused calls did not spill
    // into it.
    agent.SetAreaCost(3, 5.0f);
    LogCapture log;
    // 32 is the first index past the end, and -1 turns into 4294967295 as unsigned, so both lie
    // above the range.
    for (int32_t area : {32, -1})
    {
        agent.SetAreaCost(uint32_t(area), 9.0f);
        EXPECT_EQ(agent.GetAreaCost(uint32_t(area)), 0.0f);
    }
    // Two indices, each refused once by the setter and once by the getter.
    EXPECT_EQ(log.Count("Area index out of bounds"), 4u);
    EXPECT_EQ(agent.GetAreaCost(3), 5.0f);
}

TEST_F(NavMeshAgentTest, AgentBesideARegisteredObstacleWarnsOnceAndBothStayRegistered)
{
    AddFloor(8, 8);
    GameObject& go = Make("Both", Vector3f(4, 0, 4), {NavMeshObstacle::GetTypeStatic()});
    // Made after the obstacle and before the agent, so it counts only what adding the agent logs.
    LogCapture log;
    NavMeshAgent& agent = static_cast<NavMeshAgent&>(GetOrAddTestComponent(go, NavMeshAgent::GetTypeStatic()));
    const char* const warning = "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";
    ASSERT_EQ(log.Count(warning), 1u);
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.message.find(warning) != std::string::npos)
        {
            // The warning is tied to the game object that holds both components, not to either
            // component.
            EXPECT_EQ(entry.instanceId, go.GetInstanceID());
        }
    // -1 is the value of a component that is not registered, for the agent's index and the
    // obstacle's handle alike.
    EXPECT_NE(agent.GetManagerIndex(), -1);
    EXPECT_NE(go.QueryComponent<NavMeshObstacle>()->GetManagerHandle(), -1);
}
} // namespace
} // namespace Tovan
