// The values the physics units hold from start-up on: the change-dispatch systems the scene
// registers (unregistered while there is no scene) and the messages the controller and the body
// send.
#include "Modules/Physics/Tests/PhysicsTestFixture.h"

#include <string>
#include <vector>
#include "Modules/Physics/PhysicsSetup.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Modules/Physics/RigidbodyWriteBack.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Testing/Objects/TransformChangeKinds.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"

namespace physicstests
{
using PhysicsStartState = PhysicsTest;

// Each row ties a change system to the transform changes it listens for. The test follows the
// systems from registered, through -1 once the scene is destroyed, to registered again.
TEST_F(PhysicsStartState, SceneSystemsCarryTheirKindsAndAreUnsetWithoutAScene)
{
    const struct
    {
        const char* what;
        // A function and not a stored id, because the id changes while the test runs: it is looked
        // up again after the scene is destroyed.
        int (*system)();
        uint32_t kinds;
    } changeRows[] = {
        {"collider scale", &PhysicsColliderScaleSystem, kTransformScaleChange},
        {"collider pose", &PhysicsColliderPoseSystem, kTransformPositionChange | kTransformRotationChange},
        {"body pose", &PhysicsRigidbodyPoseSystem, kTransformPositionChange | kTransformRotationChange | kTransformScaleChange},
        {"body animation write", &PhysicsRigidbodyAnimationSystem, kTransformAnimationWriteChange},
    };
    // Plain numbers in the order of changeRows, so renumbering a kind constant fails here even
    // though both sides of the later comparison would move together. Position and rotation
    // together give 3, and adding scale's 4 gives 7.
    const uint32_t expectedKinds[] = {4, 3, 7, 64};
    for (size_t i = 0; i < sizeof(changeRows) / sizeof(changeRows[0]); ++i)
    {
        const auto& row = changeRows[i];
        EXPECT_EQ(row.kinds, expectedKinds[i]) << row.what;
        // Stops the test for an unregistered system, whose id of -1 is no use to the lookup in the
        // next line.
        ASSERT_GE(row.system(), 0) << row.what;
        EXPECT_EQ(objecttests::RegisteredChangeKinds(row.system()), row.kinds) << row.what;
    }
    // Parent changes go through a dispatcher of their own with its own kind numbers, so this 4
    // isn't the scale kind from the table above.
    ASSERT_GE(PhysicsColliderHierarchySystem(), 0);
    EXPECT_EQ(TransformHierarchyChangeDispatch::Get().GetKindMask(PhysicsColliderHierarchySystem()), 4) << "parent changed";

    DestroyPhysicsScene();
    for (const auto& row : changeRows)
        EXPECT_EQ(row.system(), -1) << row.what;
    EXPECT_EQ(PhysicsColliderHierarchySystem(), -1);
    // Builds the scene again with the manager's own settings, so that the fixture's TearDown finds
    // physics running as SetUp left it.
    CreatePhysicsScene(manager->GetEnableAdaptiveForce(), manager->GetEnablePCM());
    EXPECT_GE(PhysicsColliderHierarchySystem(), 0);
}

TEST_F(PhysicsStartState, MessagesOfTheControllerAndTheBody)
{
    const struct
    {
        // A reference, so the rows look at the engine's own message objects and not at copies.
        const MessageIdentifier& message;
        const char* name;
        int32_t options;
        bool hasParameterType;
    } rows[] = {
        {kOnControllerColliderHit, "OnControllerColliderHit", MessageOptionSendToScripts, true},
        {kForceRecreateCollider, "ForceRecreateCollider", MessageOptionNone, false},
    };
    for (const auto& row : rows)
    {
        EXPECT_STREQ(row.message.messageName, row.name);
        EXPECT_EQ(row.message.options, row.options) << row.name;
        EXPECT_EQ(row.message.parameterType != nullptr, row.hasParameterType) << row.name;
        EXPECT_EQ(row.message.scriptParameterTypeName, nullptr) << row.name;
    }
    // The table compares the option with itself by name; this line fixes its number as well.
    EXPECT_EQ(MessageOptionSendToScripts, 1);
}
} // namespace physicstests

namespace physicstests
{
namespace
{
// A kit that offers debugger connections, recording what it is asked.
class RecordingDebuggerConnections final : public PhysicsDebuggerConnections
{
public:
    // Returns what the test preset. The connect methods record a call but don't change this
    // answer.
    bool IsConnected() override { return connected; }
    // The text form is what the expected lists spell out, such as "file /tmp/physics.stream 7".
    void ConnectToFile(const char* path, uint32_t flags) override { calls.push_back(std::string("file ") + path + " " + std::to_string(flags)); }
    void ConnectToHost(const char* host, int32_t port, uint32_t timeout, uint32_t flags) override
    {
        calls.push_back(std::string("host ") + host + ":" + std::to_string(port) + " " + std::to_string(timeout) + "ms " + std::to_string(flags));
    }
    bool connected = false;
    std::vector<std::string> calls;
};
}

// The debugger is looked for at the loopback address; a "file:" address names the stream's file,
// any other a host on the debugger port. Nothing is asked once connected, without a kit that
// offers connections, or in batch mode.
TEST(PhysicsDebugger, ConnectsToTheFileOrHostItsAddressNamesWhileAHumanControlsThePlayer)
{
    // The default address has no "file:" prefix, so it takes the host path, as the first case
    // shows.
    EXPECT_EQ(std::string(GetPhysicsDebuggerAddress().c_str()), "127.0.0.1");
    struct Case
    {
        const char* address;
        bool connected;
        bool batch;
        std::vector<std::string> calls;
    } cases[] = {
        {"127.0.0.1", false, false, {"host 127.0.0.1:5425 10ms 7"}},
        {"file:/tmp/physics.stream", false, false, {"file /tmp/physics.stream 7"}},
        {"debugger.local", false, false, {"host debugger.local:5425 10ms 7"}},
        {"127.0.0.1", true, false, {}},
        {"127.0.0.1", false, true, {}},
    };
    // Batch mode outlives this test, so the value found here is put back after the loop.
    const bool wasBatch = IsBatchMode();
    for (const Case& c : cases)
    {
        // A new recorder for each case, so calls from an earlier row can't satisfy or spoil a
        // later one. The last two rows expect an empty list.
        RecordingDebuggerConnections connections;
        connections.connected = c.connected;
        SetBatchMode(c.batch);
        ConnectPhysicsDebugger(core::string(c.address), &connections);
        EXPECT_EQ(connections.calls, c.calls) << c.address << (c.connected ? " connected" : "") << (c.batch ? " batch" : "");
    }
    SetBatchMode(wasBatch);
    // A null pointer stands for a kit that offers no connections: the call must return quietly and
    // leave the debugger unconnected.
    ConnectPhysicsDebugger(GetPhysicsDebuggerAddress(), nullptr);
    EXPECT_FALSE(IsVisualDebuggerConnected());
}
} // namespace physicstests
