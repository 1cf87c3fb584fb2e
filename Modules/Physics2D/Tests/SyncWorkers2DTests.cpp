// Transform synchronisation with the change tests spread over injected job workers: the same
// answers with one worker and with two.
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/ThreadId.h"

namespace physics2dtests
{
namespace
{
// The test parameter is the number of job workers, so each TEST_P body runs once per value in the
// instantiation at the end and must expect the same numbers whichever worker handles a hierarchy.
class SyncWorkers2D : public Physics2DWorld, public ::testing::WithParamInterface<int32_t>
{
protected:
    // The job system has to exist before the world is set up, since the world's transform sync
    // runs on it. Gravity is zero so that positions follow only from the velocities a test sets.
    void SetUp() override
    {
        SetMainThreadId();
        CreateJobSystem(GetParam());
        Physics2DWorld::SetUp();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the world goes first, while the workers it may still use are
        // there.
        Physics2DWorld::TearDown();
        StopJobSystem();
        DestroyJobSystem();
    }
    Rigidbody2D& Body(GameObject& go) { return *Get<Rigidbody2D>(go); }
};
} // namespace

TEST_P(SyncWorkers2D, SmallMovesStayAndLargerOnesTeleportWithoutSmoothing)
{
    std::vector<GameObject*> bodies;
    // Enough hierarchies that two workers each get a slice.
    for (int i = 0; i < 40; ++i)
        bodies.push_back(&Make("Body", Vector3f(float(i), 2.0f, 0.0f), {Rigidbody2D::GetTypeStatic()}));
    // Odd bodies move by 0.00005 and even ones by 0.001, which puts the two groups on either side
    // of the smallest move the sync passes on to the body.
    for (int i = 0; i < 40; ++i)
        TransformOf(*bodies[i]).SetPosition(Vector3f(float(i) + (i % 2 ? 0.00005f : 0.001f), 2.0f, 0.0f));
    manager->SyncTransforms();
    for (int i = 0; i < 40; ++i)
    {
        // Exact comparison works because a body is either left where it was or given the very
        // float its Transform holds: body 3 stays at 3.0, body 4 goes to 4.001.
        EXPECT_EQ(Body(*bodies[i]).GetBody()->GetPosition().x, float(i) + (i % 2 ? 0.0f : 0.001f)) << i;
        EXPECT_FALSE(Body(*bodies[i]).GetMotionState().interpolationReady);
    }
}

TEST_P(SyncWorkers2D, InterpolationAndExtrapolationBetweenAndBeyondSteps)
{
    Rigidbody2D& interpolated = Body(Make("Interpolated", Vector3f(), {Rigidbody2D::GetTypeStatic()}));
    interpolated.SetInterpolation(kInterpolate2DInterpolate);
    interpolated.SetVelocity(Vector2f(10.0f, 0.0f));
    Rigidbody2D& extrapolated = Body(Make("Extrapolated", Vector3f(0.0f, 3.0f, 0.0f), {Rigidbody2D::GetTypeStatic()}));
    extrapolated.SetInterpolation(kInterpolate2DExtrapolate);
    extrapolated.SetVelocity(Vector2f(2.0f, 0.0f));
    // Two steps of 0.02 at speed 10 give the poses 0.2 and 0.4. Asking for half a step past the
    // last one blends them to 0.3.
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    const double stepTime = manager->GetLastSimulationTime();
    const float latestX = extrapolated.GetTransformPtr()->GetPosition().x;
    manager->InterpolatePosesAt(stepTime + 0.01);
    EXPECT_NEAR(interpolated.GetTransformPtr()->GetPosition().x, 0.3f, 1e-5f);
    // Extrapolation runs on from the newest pose instead: 0.005 s at speed 2 adds 0.01.
    manager->InterpolatePosesAt(stepTime + 0.005);
    EXPECT_NEAR(extrapolated.GetTransformPtr()->GetPosition().x, latestX + 0.01f, 1e-5f);
    // A hand move teleports, and the next pass does not smooth it.
    interpolated.GetTransformPtr()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    // The sync must come between the hand move and the next pose pass, because it is what discards
    // the two old step poses. Otherwise the pass would write a blend of them over the 5.0.
    manager->SyncTransforms();
    manager->InterpolatePosesAt(stepTime + 0.01);
    EXPECT_EQ(interpolated.GetTransformPtr()->GetPosition().x, 5.0f);
}

TEST_P(SyncWorkers2D, DeepBodyIsWrittenBackAfterEveryShallowerOne)
{
    GameObject& root = Make("Root", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    Body(root).SetBodyType(kRigidbodyKinematic);
    Transform* parent = &TransformOf(root);
    // 69 levels without bodies put the deep body 70 levels below the root, so write-back has to
    // respect order over a long chain.
    for (int i = 0; i < 69; ++i)
        parent = &TransformOf(Make("Level", Vector3f(), {}, parent));
    GameObject& deep = Make("Deep", Vector3f(0.0f, 5.0f, 0.0f), {Rigidbody2D::GetTypeStatic()}, parent);
    Body(deep).SetVelocity(Vector2f(0.0f, 1.0f));
    Body(root).SetVelocity(Vector2f(1.0f, 0.0f));
    // Ten steps of 0.02 are 0.2 s, so at speed 1 the root moves 0.2 in x and the deep body 0.2 in
    // y.
    Step(10);
    EXPECT_NEAR(TransformOf(root).GetPosition().x, 0.2f, 1e-4f);
    // Written after the root moved: its own pose, not dragged along by the parent.
    EXPECT_NEAR(TransformOf(deep).GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(deep).GetPosition().y, 5.2f, 1e-4f);
}

TEST_P(SyncWorkers2D, KinematicChildFollowsItsMovingParentBody)
{
    GameObject& parent = Make("Parent", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    GameObject& child = Make("Child", Vector3f(1.0f, 0.0f, 0.0f), {Rigidbody2D::GetTypeStatic()}, &TransformOf(parent));
    Body(child).SetBodyType(kRigidbodyKinematic);
    ASSERT_EQ(Body(child).GetParentBody(), &Body(parent));
    Body(parent).SetVelocity(Vector2f(2.0f, 0.0f));
    // This velocity must have no effect: y is expected to stay 0 while x becomes 1 + 2 * 0.1 = 1.2
    // from the parent alone.
    Body(child).SetVelocity(Vector2f(0.0f, 5.0f));
    Step(5);
    // The child rides along in its Transform, and its world body is put where the Transform is.
    EXPECT_NEAR(TransformOf(child).GetPosition().x, 1.2f, 1e-4f);
    EXPECT_NEAR(TransformOf(child).GetPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(Body(child).GetBody()->GetPosition().x, 1.2f, 1e-4f);
}

TEST_P(SyncWorkers2D, SpinPastAFullTurnSurvivesAMoveInX)
{
    Rigidbody2D& body = Body(Make("Body", Vector3f(), {Rigidbody2D::GetTypeStatic()}));
    // 7 radians is more than a full turn (about 6.283). A Transform's rotation cannot hold the
    // extra turn, so an angle read back from it would come out near 0.717.
    body.GetBody()->SetTransform(Physics2DKit::b2Vec2(0.0f, 0.0f), 7.0f);
    body.SetAngularVelocity(30.0f);
    Step();
    const float angle = body.GetBody()->GetAngle();
    const float spin = body.GetAngularVelocity();
    const Vector3f p = body.GetTransformPtr()->GetPosition();
    body.GetTransformPtr()->SetPosition(Vector3f(p.x + 0.5f, p.y, p.z));
    manager->SyncTransforms();
    // Only x was changed by hand, so angle and spin must be bit for bit what they were, hence no
    // tolerance.
    EXPECT_EQ(body.GetBody()->GetAngle(), angle);
    EXPECT_EQ(body.GetAngularVelocity(), spin);
}

TEST_P(SyncWorkers2D, CollidersMovedAgainstTheirBodiesAreRebuilt)
{
    GameObject& parent = Make("Body", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    std::vector<GameObject*> children;
    for (int i = 0; i < 40; ++i)
        children.push_back(&Make("Child", Vector3f(float(i), 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic()}, &TransformOf(parent)));
    // Every second child moves while the parent body stays put, so what changes is the collider's
    // placement relative to its body.
    for (int i = 0; i < 40; i += 2)
        TransformOf(*children[i]).SetLocalPosition(Vector3f(float(i), 1.0f, 0.0f));
    manager->SyncTransforms();
    for (int i = 0; i < 40; ++i)
    {
        const Collider2D& collider = *Get<Collider2D>(*children[i]);
        const auto& shape = *static_cast<const Physics2DKit::b2PolygonShape*>(collider.GetFixture(0)->GetShape());
        // The polygon is stored in the body's space, so its centroid shows whether the shape was
        // rebuilt: y is 1 for the moved children and 0 for the others.
        EXPECT_NEAR(shape.m_centroid.y, i % 2 ? 0.0f : 1.0f, 1e-5f) << i;
        EXPECT_FALSE(collider.PlacementChanged());
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, SyncWorkers2D, ::testing::Values(1, 2));
} // namespace physics2dtests
