#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "Modules/Physics/RigidbodyInterpolation.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Settings/TimeManager.h"

namespace physicstests
{
namespace
{
const int32_t kPreFixedLoopSlot = 34;
}

class RigidbodyInterpolationWorld : public PhysicsWorld
{
protected:
    // A weightless body at the origin moving 1 along X per step of 0.02.
    Rigidbody& Mover(int mode, float z = 0.0f)
    {
        GameObject& go = Make("Mover", Vector3f(0.0f, 0.0f, z), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
        Rigidbody& body = *Get<Rigidbody>(go);
        body.SetUseGravity(false);
        body.SetInterpolation(mode);
        body.SetVelocity(Vector3f(50.0f, 0.0f, 0.0f));
        return body;
    }
    static float ShownX(Rigidbody& body) { return TransformOf(body.GetGameObject()).GetPosition().x; }
    // Every body's shown position and rotation, float by float.
    static std::vector<float> ShownPoses(const std::vector<Rigidbody*>& bodies)
    {
        std::vector<float> values;
        for (Rigidbody* body : bodies)
        {
            Transform& transform = TransformOf(body->GetGameObject());
            const Vector3f p = transform.GetPosition();
            const Quaternionf q = transform.GetRotation();
            values.insert(values.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return values;
    }
};

TEST_F(RigidbodyInterpolationWorld, HalfwayThroughTheNextStepShowsTheMidpointOrThePoseAhead)
{
    Rigidbody& interpolated = Mover(kInterpolateInterpolate);
    Rigidbody& extrapolated = Mover(kInterpolateExtrapolate, 5.0f);
    extrapolated.SetVelocity(Vector3f(10.0f, 0.0f, 0.0f));
    manager->Simulate(0.02f);
    ASSERT_NEAR(interpolated.GetPosition().x, 1.0f, 1e-5f);
    InterpolateBodies(1.01, 1.0, 0.02f);
    EXPECT_NEAR(ShownX(interpolated), 0.5f, 1e-5f);
    EXPECT_NEAR(ShownX(extrapolated), 0.2f + 10.0f * 0.01f, 1e-5f);
    // The smoothing does not travel back into the scene.
    manager->SyncTransforms();
    EXPECT_NEAR(interpolated.GetPosition().x, 1.0f, 1e-5f);
}

// A RectTransform that replaces a smoothed body's Transform frees the old one: the smoothing
// moves the new one instead of writing through the old.
TEST_F(RigidbodyInterpolationWorld, AReplacedTransformIsFoundAgain)
{
    Rigidbody& body = Mover(kInterpolateInterpolate);
    manager->Simulate(0.02f);
    InterpolateBodies(1.01, 1.0, 0.02f);
    core::string error;
    ASSERT_NE(AddComponentWithRequirements(body.GetGameObject(), RectTransform::GetTypeStatic(), &error), nullptr) << error.c_str();
    ASSERT_TRUE(TransformOf(body.GetGameObject()).Is<RectTransform>());
    manager->Simulate(0.02f);
    const float simulated = body.GetPosition().x;
    InterpolateBodies(1.01, 1.0, 0.02f);
    EXPECT_NEAR(ShownX(body), simulated - 0.5f, 1e-4f);
}

TEST_F(RigidbodyInterpolationWorld, NewTeleportedAndSleepingBodiesStayOnTheirSimulatedPose)
{
    Rigidbody& fresh = Mover(kInterpolateInterpolate);
    // Company that interpolates plainly: the pass sorts out the odd body within its group of four.
    for (int i = 1; i < 4; ++i)
        Mover(kInterpolateInterpolate, float(i));
    InterpolateBodies(0.01, 0.0, 0.02f);
    EXPECT_EQ(ShownX(fresh), 0.0f);

    // A teleport drops the recorded pose: no smoothing from it towards the new place.
    manager->Simulate(0.02f);
    const float shown = ShownX(fresh);
    fresh.SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    InterpolateBodies(0.01, 0.0, 0.02f);
    EXPECT_EQ(ShownX(fresh), shown);

    // Reset while the poses copied after the step still hold (the kit got no new pose): held too.
    manager->Simulate(0.02f);
    const float held = ShownX(fresh);
    ResetInterpolationRecord(fresh.GetInterpolationRecord());
    InterpolateBodies(0.01, 0.0, 0.02f);
    EXPECT_EQ(ShownX(fresh), held);

    manager->Simulate(0.02f);
    fresh.Sleep();
    const float before = ShownX(fresh);
    InterpolateBodies(0.01, 0.0, 0.02f);
    ResetInterpolatedPoses();
    EXPECT_EQ(ShownX(fresh), before);
}

TEST_F(RigidbodyInterpolationWorld, PosesCopiedAfterTheStepSmoothToTheSameBitsAsTheActors)
{
    std::vector<Rigidbody*> bodies = {&Mover(kInterpolateInterpolate), &Mover(kInterpolateExtrapolate, 5.0f), &Mover(kInterpolateInterpolate, 10.0f)};
    bodies[1]->SetAngularVelocity(Vector3f(0.0f, 3.0f, 1.0f));
    bodies[2]->SetAngularVelocity(Vector3f(2.0f, 0.0f, 0.0f));
    Rigidbody& sleeper = Mover(kInterpolateInterpolate, 15.0f);
    sleeper.SetVelocity(Vector3f(0.0f, 0.0f, 0.0f));
    sleeper.Sleep();
    bodies.push_back(&sleeper);
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);

    auto shown = [&bodies]() { return ShownPoses(bodies); };
    InterpolateBodies(1.013, 1.0, 0.02f);
    const std::vector<float> fromCopy = shown();
    ResetInterpolatedPoses();
    const std::vector<float> resetFromCopy = shown();
    // A change the kit counts sends both passes to the actors themselves.
    pk::noteMotionChange();
    ResetInterpolatedPoses();
    EXPECT_EQ(shown(), resetFromCopy);
    InterpolateBodies(1.013, 1.0, 0.02f);
    EXPECT_EQ(shown(), fromCopy);
}

// A run of bodies that all interpolate from the copy is smoothed array to array; it must show the
// bits the pass gives body by body from the actors. Some turn far enough per step for the arc.
TEST_F(RigidbodyInterpolationWorld, ARunOfInterpolatingBodiesSmoothsToTheSameBitsAsBodyByBody)
{
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 45; ++i)
    {
        Rigidbody& body = Mover(kInterpolateInterpolate, float(i));
        body.SetVelocity(Vector3f(50.0f + float(i), 0.5f * float(i), -float(i)));
        body.SetAngularVelocity(i % 9 == 4 ? Vector3f(0.0f, 100.0f, 0.0f) : Vector3f(0.3f * float(i), 1.0f, -0.2f * float(i)));
        bodies.push_back(&body);
    }
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);

    InterpolateBodies(1.013, 1.0, 0.02f);
    const std::vector<float> fromRuns = ShownPoses(bodies);
    ResetInterpolatedPoses();
    ASSERT_NE(ShownPoses(bodies), fromRuns);
    pk::noteMotionChange();
    InterpolateBodies(1.013, 1.0, 0.02f);
    EXPECT_EQ(ShownPoses(bodies), fromRuns);
}

// A child body whose record comes before its parent's is still written after the parent, under
// the parent's smoothed pose, as the pass gives it from the actors.
TEST_F(RigidbodyInterpolationWorld, AChildListedBeforeItsParentIsWrittenUnderTheParentsSmoothedPose)
{
    // Made parent first (so that the fixture destroys the child first), listed child first.
    Rigidbody& parent = Mover(kInterpolateNone);
    parent.SetVelocity(Vector3f(0.0f, 50.0f, 0.0f));
    Rigidbody& child = Mover(kInterpolateInterpolate, 2.0f);
    ASSERT_TRUE(TransformOf(child.GetGameObject()).SetParent(&TransformOf(parent.GetGameObject())));
    parent.SetInterpolation(kInterpolateInterpolate);
    Mover(kInterpolateInterpolate, 4.0f);
    Mover(kInterpolateInterpolate, 6.0f);
    ASSERT_LT(child.GetInterpolationRecord(), parent.GetInterpolationRecord());
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    const std::vector<Rigidbody*> bodies = {&child, &parent};

    InterpolateBodies(1.01, 1.0, 0.02f);
    const std::vector<float> fromCopy = ShownPoses(bodies);
    ResetInterpolatedPoses();
    pk::noteMotionChange();
    InterpolateBodies(1.01, 1.0, 0.02f);
    EXPECT_EQ(ShownPoses(bodies), fromCopy);
}

TEST_F(RigidbodyInterpolationWorld, AModeChangedAfterTheStepSmoothsByTheNewMode)
{
    Rigidbody& body = Mover(kInterpolateInterpolate);
    manager->Simulate(0.02f);
    body.SetInterpolation(kInterpolateExtrapolate);
    InterpolateBodies(1.01, 1.0, 0.02f);
    EXPECT_NEAR(ShownX(body), 1.0f + 50.0f * 0.01f, 1e-5f);
}

// The frame's pass keeps where each transform's values live; a transform moved to another block
// between two frames is written in its new one.
TEST_F(RigidbodyInterpolationWorld, ATransformMovedToAnotherBlockBetweenFramesIsStillSmoothed)
{
    Rigidbody& body = Mover(kInterpolateInterpolate);
    manager->Simulate(0.02f);
    InterpolateBodies(1.01, 1.0, 0.02f);
    ASSERT_NEAR(ShownX(body), 0.5f, 1e-5f);
    Transform& transform = TransformOf(body.GetGameObject());
    const TransformAccess before = transform.GetTransformAccess();
    transform.SetHierarchyCapacity(8);
    ASSERT_NE(transform.GetTransformAccess().hierarchy, before.hierarchy);
    InterpolateBodies(1.015, 1.0, 0.02f);
    EXPECT_NEAR(ShownX(body), 0.75f, 1e-5f);
}

TEST_F(RigidbodyInterpolationWorld, TransformsGoBackToTheSimulatedPoseOnlyInFramesThatStep)
{
    Rigidbody& body = Mover(kInterpolateInterpolate);
    manager->Simulate(0.02f);
    InterpolateBodies(0.01, 0.0, 0.02f);
    ASSERT_NEAR(ShownX(body), 0.5f, 1e-5f);
    PlayerLoopFunction preFixedLoop = GetPlayerLoopCallbacks().slots[kPreFixedLoopSlot];
    ASSERT_NE(preFixedLoop, nullptr);

    // The first fixed step of the clock has run and the next is not due: no reset.
    ASSERT_TRUE(time->StepFixedTime());
    ASSERT_FALSE(time->StepFixedTime());
    ASSERT_FALSE(time->IsFixedStepDue());
    preFixedLoop();
    EXPECT_NEAR(ShownX(body), 0.5f, 1e-5f);

    // A fresh clock owes its first step.
    time->ResetTime();
    ASSERT_TRUE(time->IsFixedStepDue());
    preFixedLoop();
    EXPECT_NEAR(ShownX(body), 1.0f, 1e-5f);
    EXPECT_NEAR(body.GetPosition().x, 1.0f, 1e-5f);
}

TEST_F(RigidbodyInterpolationWorld, PosesRecordedOnWorkersAreThePosesBeforeTheStep)
{
    CreateJobSystem(2);
    // Over 256 nodes: the recording runs as two job ranges while the step runs.
    const int kBodies = 300;
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < kBodies; ++i)
    {
        GameObject& go = Make("Body", Vector3f(float(i) * 3.0f, 0.0f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
        Rigidbody& body = *Get<Rigidbody>(go);
        body.SetInterpolation(kInterpolateInterpolate);
        body.SetVelocity(Vector3f(0.0f, float(i), 0.0f));
        bodies.push_back(&body);
    }
    manager->Simulate(0.02f);
    std::vector<Vector3f> before;
    for (Rigidbody* body : bodies)
        before.push_back(body->GetPosition());
    manager->Simulate(0.02f);
    for (int i = 0; i < kBodies; ++i)
    {
        const InterpolationNode node = GetInterpolationRecord(bodies[i]->GetInterpolationRecord());
        EXPECT_EQ(node.reset, 0);
        EXPECT_EQ(node.previousPosition.y, before[i].y) << i;
        // The step moved them: what was recorded is not a pose the step wrote.
        if (i > 0)
        {
            EXPECT_GT(bodies[i]->GetPosition().y, before[i].y) << i;
        }
    }
    DestroyJobSystem();
}

TEST_F(RigidbodyInterpolationWorld, NodesFollowTheModeAndTheScene)
{
    const uint32_t start = GetInterpolationNodeCount();
    Rigidbody& body = Mover(kInterpolateExtrapolate);
    EXPECT_EQ(GetInterpolationNodeCount(), start + 1);
    body.GetGameObject().SetActive(false);
    EXPECT_EQ(GetInterpolationNodeCount(), start);
    body.GetGameObject().SetActive(true);
    EXPECT_EQ(GetInterpolationNodeCount(), start + 1);
    body.SetInterpolation(kInterpolateNone);
    EXPECT_EQ(GetInterpolationNodeCount(), start);
}
} // namespace physicstests
