// The values the physics units hold from start-up on: the change-dispatch systems the scene
// registers (unregistered while there is no scene) and the messages the controller and the body
// send.
#include "Modules/Physics/Tests/PhysicsTestFixture.h"

#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PhysicsTransformSync.h"
#include "Modules/Physics/RigidbodyWriteBack.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Testing/Objects/TransformChangeKinds.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"

namespace physicstests
{
using PhysicsStartState = PhysicsTest;

TEST_F(PhysicsStartState, SceneSystemsCarryTheirKindsAndAreUnsetWithoutAScene)
{
    const struct
    {
        const char* what;
        int (*system)();
        uint32_t kinds;
    } changeRows[] = {
        {"collider scale", &PhysicsColliderScaleSystem, kTransformScaleChange},
        {"collider pose", &PhysicsColliderPoseSystem, kTransformPositionChange | kTransformRotationChange},
        {"body pose", &PhysicsRigidbodyPoseSystem, kTransformPositionChange | kTransformRotationChange | kTransformScaleChange},
        {"body animation write", &PhysicsRigidbodyAnimationSystem, kTransformAnimationWriteChange},
    };
    const uint32_t expectedKinds[] = {4, 3, 7, 64};
    for (size_t i = 0; i < sizeof(changeRows) / sizeof(changeRows[0]); ++i)
    {
        const auto& row = changeRows[i];
        EXPECT_EQ(row.kinds, expectedKinds[i]) << row.what;
        ASSERT_GE(row.system(), 0) << row.what;
        EXPECT_EQ(objecttests::RegisteredChangeKinds(row.system()), row.kinds) << row.what;
    }
    ASSERT_GE(PhysicsColliderHierarchySystem(), 0);
    EXPECT_EQ(TransformHierarchyChangeDispatch::Get().GetKindMask(PhysicsColliderHierarchySystem()), 4) << "parent changed";

    DestroyPhysicsScene();
    for (const auto& row : changeRows)
        EXPECT_EQ(row.system(), -1) << row.what;
    EXPECT_EQ(PhysicsColliderHierarchySystem(), -1);
    CreatePhysicsScene(manager->GetEnableAdaptiveForce(), manager->GetEnablePCM());
    EXPECT_GE(PhysicsColliderHierarchySystem(), 0);
}

TEST_F(PhysicsStartState, MessagesOfTheControllerAndTheBody)
{
    const struct
    {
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
    EXPECT_EQ(MessageOptionSendToScripts, 1);
}
} // namespace physicstests
