/*
 * Checks how a 2D body and its Transform drive each other: steps write simulated poses to
 * Transforms, and SyncTransforms carries hand-made moves back to the bodies. The fixture builds
 * bodies without colliders in a playing world with gravity, so expected values follow from the
 * integration alone. Tests either run the player loop's fixed-step slot or call the manager
 * directly where they need control of the clock. Further tests cover setter limits, constraints,
 * forces, root motion and the reading of older stored forms.
 */
#include "Modules/Physics2D/Tests/Physics2DTestFixture.h"

#include <cmath>
#include <limits>
#include <vector>
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Tests/Physics2DStoredForms.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"

namespace physics2dtests
{
template<class TransferFunction>
void StoredRigidbody2DVersion1::Transfer(TransferFunction& transfer)
{
    // The stored version tells the reader which conversion applies; with the current number the
    // rotation flag would not be taken for an old form.
    transfer.SetVersion(1);
    TRANSFER(m_FixedAngle);
    // The alignment flag pads the stream after the last bool, so that what follows starts on an
    // aligned offset.
    transfer.Transfer(m_IsKinematic, "m_IsKinematic", kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredRigidbody2DVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 5263})
IMPLEMENT_TRANSFERS(StoredRigidbody2DVersion1)

template<class TransferFunction>
void StoredRigidbody2DVersion3::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic", kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredRigidbody2DVersion3, {.persistentTypeID = kFirstTestPersistentTypeID + 5264})
IMPLEMENT_TRANSFERS(StoredRigidbody2DVersion3)

template<class TransferFunction>
void StoredRigidbody2DType::Transfer(TransferFunction& transfer)
{
    // Same version as a current body, so the type number arrives without a conversion from older
    // flags.
    transfer.SetVersion(4);
    TRANSFER(m_BodyType);
}
IMPLEMENT_OBJECT_CLASS(StoredRigidbody2DType, {.persistentTypeID = kFirstTestPersistentTypeID + 5265})
IMPLEMENT_TRANSFERS(StoredRigidbody2DType)

namespace
{
class Rigidbody2DWorld : public Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        settings->SetGravity(Vector2f(0.0f, -9.81f));
        SetWorldPlayingThisFrame(true);
    }
    void TearDown() override
    {
        // Reverse order destroys a child made after its parent first; the base teardown must come
        // last, as it stops the module the bodies live in.
        for (auto it = created.rbegin(); it != created.rend(); ++it)
            DestroyObjectChecked(*it);
        created.clear();
        SetWorldPlayingThisFrame(false);
        Physics2DTest::TearDown();
    }
    // Builds the object in the order the body needs: parent, then world position, then the body
    // component, which takes its starting pose from the Transform. Adding the component earlier
    // would create the body at the origin and leave the move to a later sync.
    Rigidbody2D& MakeBody(const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject* go = CreateGameObject("Body", "Transform", nullptr);
        created.push_back(go);
        Transform& transform = *go->QueryComponent<Transform>();
        if (parent)
            transform.SetParent(parent);
        transform.SetPosition(position);
        core::string error;
        Component* body = AddComponentWithRequirements(*go, Rigidbody2D::GetTypeStatic(), &error);
        // A non-fatal check, because the fatal form can be used only in functions that return
        // void.
        EXPECT_NE(body, nullptr) << error.c_str();
        return *static_cast<Rigidbody2D*>(body);
    }
    static Transform& TransformOf(Rigidbody2D& body) { return *body.GetTransformPtr(); }
    // Root motion as the animator sends it to the body's game object.
    static void SendRootMotion(Rigidbody2D& body, RootMotionData& motion)
    {
        // The message carries a pointer to the caller's record, so the handled flag set by a
        // receiver is visible to the test afterwards.
        MessageData data(GetRootMotionDataMessageParameterType(), static_cast<void*>(&motion));
        body.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, data);
    }
    // A turn by an angle about z has the half angle's sine in z and its cosine in w: 90 degrees
    // gives 0.7071 for both. The divisor is the number of degrees in a radian.
    static Quaternionf AboutZ(float degrees)
    {
        const float half = 0.5f * degrees / 57.29578f;
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    }
    // Calls the fixed-step slot directly, so the number of steps does not depend on elapsed time.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            GetPlayerLoopCallbacks().slots[47]();
    }
    std::vector<GameObject*> created;
};
} // namespace

TEST_F(Rigidbody2DWorld, BodyWithoutCollidersFallsUnderGravity)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 10.0f, 0.0f));
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_FALSE(manager->IsWorldEmpty());
    Step(50);
    // Velocity is updated before position, so after n steps the drop is 9.81 * 0.02 * 0.02 *
    // n(n+1)/2. For 50 steps that is 0.003924 * 1275 = 5.0031, which leaves 4.9969; the continuous
    // formula would give 5.095.
    EXPECT_NEAR(TransformOf(body).GetPosition().y, 4.9969f, 1e-3f);
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-3f);
    EXPECT_NEAR(body.GetVelocity().y, -9.81f, 1e-3f);
    float velocity[2];
    GetPhysics2DInterface()->GetRigidbodyVelocity(body, velocity);
    // Exact equality, since the module interface must report the body's own value and not a
    // recomputed one.
    EXPECT_EQ(velocity[1], body.GetVelocity().y);
    EXPECT_FALSE(GetPhysics2DInterface()->IsKinematic(body));
}

TEST_F(Rigidbody2DWorld, DeepBodiesAreWrittenBackAfterShallowerOnes)
{
    Rigidbody2D& root = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    root.SetBodyType(kRigidbodyKinematic);
    Transform* parent = &TransformOf(root);
    // The root is at depth 0 and the 69 plain levels put the second body at depth 70, with no body
    // in between.
    for (int i = 0; i < 69; ++i)
    {
        GameObject* go = CreateGameObject("Level", "Transform", nullptr);
        created.push_back(go);
        go->QueryComponent<Transform>()->SetParent(parent);
        parent = go->QueryComponent<Transform>();
    }
    Rigidbody2D& deep = MakeBody(Vector3f(0.0f, 5.0f, 0.0f), parent);
    root.SetVelocity(Vector2f(1.0f, 0.0f));
    Step(10);
    // The parent moved after the child's write would have dragged it along.
    EXPECT_NEAR(TransformOf(root).GetPosition().x, 0.2f, 1e-4f);
    // The root travels 1 m/s * 0.2 s = 0.2, yet the deep body has no sideways velocity, so its
    // world x must stay at 0 although its ancestor moved.
    EXPECT_NEAR(TransformOf(deep).GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(deep).GetPosition().y, deep.GetBody()->GetPosition().y, 1e-4f);
}

// The write-back keeps where each body's Transform lives between steps: a Transform moved into
// another tree (whose root then moves it to z 2), and then a body that joined since, are each
// written to where they are now, their z left as it is.
TEST_F(Rigidbody2DWorld, BodiesAreWrittenBackAfterTheirTreesChangedBetweenSteps)
{
    // Made first, so that the teardown destroys its child first.
    GameObject* holder = CreateGameObject("Holder", "Transform", nullptr);
    created.push_back(holder);
    Transform& holderTransform = *holder->QueryComponent<Transform>();
    holderTransform.SetPosition(Vector3f(5.0f, 1.0f, 0.0f));
    Rigidbody2D& moved = MakeBody(Vector3f(0.0f, 10.0f, 0.0f));
    // One step before the reparenting, so the write-back has already dealt with this Transform in
    // its old place.
    Step();
    auto expectWritten = [](Rigidbody2D& body, float z) {
        const Vector3f p = TransformOf(body).GetPosition();
        EXPECT_NEAR(p.x, body.GetBody()->GetPosition().x, 1e-5f);
        EXPECT_NEAR(p.y, body.GetBody()->GetPosition().y, 1e-5f);
        // Proves that later steps were written too: the first step alone leaves the body at 9.996.
        // Three steps drop a body by 0.003924 * 6 = 0.024 to 9.976, and four drop it to 9.961, so
        // both bodies pass this bound only if written after the change.
        EXPECT_LT(p.y, 9.99f);
        EXPECT_NEAR(p.z, z, 1e-5f);
    };
    TransformOf(moved).SetParent(&holderTransform);
    holderTransform.SetPosition(Vector3f(5.0f, 1.0f, 2.0f));
    Step(3);
    expectWritten(moved, 2.0f);
    // A root of its own, so the write-back now has to serve bodies in two separate trees.
    Rigidbody2D& joined = MakeBody(Vector3f(-3.0f, 10.0f, 0.0f));
    Step(3);
    expectWritten(moved, 2.0f);
    expectWritten(joined, 0.0f);
}

TEST_F(Rigidbody2DWorld, MovePositionRulesAndTheLastTargetWins)
{
    Rigidbody2D& fixed = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    fixed.SetBodyType(kRigidbodyStatic);
    LogCapture log;
    // A static body refuses the target with one warning, and the step that follows must not find a
    // leftover target to apply.
    fixed.MovePosition(Vector2f(3.0f, 3.0f));
    EXPECT_EQ(log.Count("Cannot use 'MovePosition' on a static body."), 1u);
    Step();
    EXPECT_EQ(fixed.GetBody()->GetPosition().x, 0.0f);

    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& moving = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    moving.SetBodyType(kRigidbodyKinematic);
    moving.SetVelocity(Vector2f(0.5f, 0.0f));
    moving.MovePosition(Vector2f(1.0f, 1.0f));
    // Replaces the first target rather than adding to it. The body's own 0.5 m/s would cover just
    // 0.01 in the step, so arriving at (2, -1) shows that the target drove the move.
    moving.MovePosition(Vector2f(2.0f, -1.0f));
    Step();
    EXPECT_NEAR(TransformOf(moving).GetPosition().x, 2.0f, 1e-4f);
    EXPECT_NEAR(TransformOf(moving).GetPosition().y, -1.0f, 1e-4f);
    // The body's own velocity returns after the step.
    EXPECT_EQ(moving.GetVelocity().x, 0.5f);
}

TEST_F(Rigidbody2DWorld, SettersRefuseOutOfRangeAndNonFiniteValues)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    body.SetMassValue(0.0f);
    // Zero is raised to the smallest mass, which keeps the inverse mass finite.
    EXPECT_EQ(body.GetMass(), 0.0001f);
    // Capture starts after the mass call, so the six warnings expected below belong to the six
    // calls that follow it.
    LogCapture log;
    body.SetVelocity(Vector2f(std::numeric_limits<float>::quiet_NaN(), 0.0f));
    body.MovePosition(Vector2f(std::numeric_limits<float>::infinity(), 0.0f));
    body.SetBodyType(-1);
    body.SetInterpolation(3);
    body.SetSleepMode(7);
    body.SetCollisionDetection(-2);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 6u);
    // Each refused call must leave the earlier value in place; the remaining checks compare with
    // the values a new body starts with.
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    EXPECT_EQ(body.GetBodyType(), kRigidbodyDynamic);
    EXPECT_EQ(body.GetInterpolation(), kInterpolate2DNone);
    EXPECT_EQ(body.GetSleepMode(), 1);
    EXPECT_EQ(body.GetCollisionDetection(), 0);
}

TEST_F(Rigidbody2DWorld, FrozenXKeepsTheBodyOnItsVerticalLineWhileItFalls)
{
    Rigidbody2D& body = MakeBody(Vector3f(1.5f, 0.0f, 0.0f));
    body.SetConstraints(kFreezePositionX2D);
    body.SetVelocity(Vector2f(4.0f, 0.0f));
    // Checked after each step, because a drift that is later corrected would not show in the final
    // position. The 100 steps last 2 s and drop the body about 19.8, well past the -10 checked
    // below, so the freeze holds x without stopping the fall.
    for (int i = 0; i < 100; ++i)
    {
        Step();
        ASSERT_NEAR(TransformOf(body).GetPosition().x, 1.5f, 1e-3f) << i;
    }
    EXPECT_LT(TransformOf(body).GetPosition().y, -10.0f);
    // Taking the freeze away lets the body move sideways again.
    body.SetConstraints(0);
    // Set again, so the check does not depend on how much sideways velocity the freeze left. One
    // step at 4 m/s adds 0.08, giving 1.58.
    body.SetVelocity(Vector2f(4.0f, 0.0f));
    Step();
    EXPECT_GT(TransformOf(body).GetPosition().x, 1.55f);
}

TEST_F(Rigidbody2DWorld, FrozenRotationKeepsTheAngle)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    body.SetConstraints(kFreezeRotation2D);
    EXPECT_TRUE(body.GetBody()->IsFixedRotation());
    // Without the freeze, 90 degrees per second over 0.2 s would turn the body by 18 degrees.
    body.SetAngularVelocity(90.0f);
    Step(10);
    EXPECT_EQ(body.GetBody()->GetAngle(), 0.0f);
}

TEST_F(Rigidbody2DWorld, TransformMovesReachTheBodyOnlyPastTheTolerance)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& body = MakeBody(Vector3f(1.0f, 2.0f, 0.0f));
    // A difference of 0.00005 is below the tolerance and the body keeps its exact x; the 0.001
    // used next is above it. Ignoring tiny differences keeps rounding in the Transform from being
    // taken for a move by hand.
    TransformOf(body).SetPosition(Vector3f(1.00005f, 2.0f, 0.0f));
    manager->SyncTransforms();
    EXPECT_EQ(body.GetBody()->GetPosition().x, 1.0f);
    TransformOf(body).SetPosition(Vector3f(1.001f, 2.0f, 0.0f));
    manager->SyncTransforms();
    // Exact, because a move past the tolerance places the body at the Transform's position rather
    // than adding a difference.
    EXPECT_EQ(body.GetBody()->GetPosition().x, 1.001f);
    // After a teleport there is no earlier pose to blend from, so smoothing must not be ready.
    EXPECT_FALSE(body.GetMotionState().interpolationReady);
}

TEST_F(Rigidbody2DWorld, InterpolationShowsPosesBetweenAndBeyondTheSimulatedOnes)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& interpolated = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    interpolated.SetInterpolation(kInterpolate2DInterpolate);
    interpolated.SetVelocity(Vector2f(10.0f, 0.0f));
    Rigidbody2D& extrapolated = MakeBody(Vector3f(0.0f, 3.0f, 0.0f));
    extrapolated.SetInterpolation(kInterpolate2DExtrapolate);
    extrapolated.SetVelocity(Vector2f(2.0f, 0.0f));
    // Simulate is called directly so that the smoothing times below can be set relative to the
    // last simulation. The two steps put the interpolated body at x 0.2 and then 0.4.
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    const double stepTime = manager->GetLastSimulationTime();
    // Read before any smoothing pass changes the Transform, so it is the simulated x.
    const float latestX = TransformOf(extrapolated).GetPosition().x;
    manager->InterpolatePosesAt(stepTime + 0.01);
    // 0.01 s is half a step, so the shown pose is halfway between 0.2 and 0.4. Interpolation thus
    // runs behind the simulation, which has already reached 0.4.
    EXPECT_NEAR(TransformOf(interpolated).GetPosition().x, 0.3f, 1e-5f);
    manager->InterpolatePosesAt(stepTime + 0.005);
    // Extrapolation runs ahead of the latest pose instead: 2 m/s for 0.005 s adds 0.01.
    EXPECT_NEAR(TransformOf(extrapolated).GetPosition().x, latestX + 0.01f, 1e-5f);
    // The smoothed poses do not travel back into the world.
    manager->SyncTransforms();
    // Had the sync taken the smoothed Transform for a move by hand, the body would have been
    // pulled back from its simulated 0.4.
    EXPECT_NEAR(interpolated.GetBody()->GetPosition().x, 0.4f, 1e-5f);

    // A Transform moved by hand teleports the body, and the next pass leaves it there.
    manager->Simulate(0.02f);
    TransformOf(interpolated).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    manager->SyncTransforms();
    EXPECT_EQ(interpolated.GetBody()->GetPosition().x, 5.0f);
    manager->InterpolatePosesAt(manager->GetLastSimulationTime() + 0.01);
    // The third step simulated x 0.6. If the poses from before the teleport were still in use,
    // this pass would show 0.5, halfway from 0.4 to 0.6, instead of 5.
    EXPECT_EQ(TransformOf(interpolated).GetPosition().x, 5.0f);
}

TEST_F(Rigidbody2DWorld, MoveOnlyInXKeepsTheSpinOfABodyPastAFullTurn)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    // Set on the world body directly, as a Transform's rotation cannot hold whole turns: 7 radians
    // is more than 6.2832 and would read back as about 0.717.
    body.GetBody()->SetTransform(Physics2DKit::b2Vec2(0.0f, 0.0f), 7.0f);
    body.SetAngularVelocity(30.0f);
    // The step writes the pose to the Transform, so that the change made below differs from the
    // body in x alone.
    Step();
    const float angle = body.GetBody()->GetAngle();
    const float spin = body.GetAngularVelocity();
    const Vector3f p = TransformOf(body).GetPosition();
    TransformOf(body).SetPosition(Vector3f(p.x + 0.5f, p.y, p.z));
    manager->SyncTransforms();
    // Compared exactly: a sync that rebuilt the angle from the Transform would lose the full turn,
    // even though the body would look the same.
    EXPECT_EQ(body.GetBody()->GetAngle(), angle);
    EXPECT_EQ(body.GetAngularVelocity(), spin);
    EXPECT_NEAR(body.GetBody()->GetPosition().x, p.x + 0.5f, 1e-5f);
}

TEST_F(Rigidbody2DWorld, OldStoredFormsAndBadBodyTypesRead)
{
    // One body takes all the stored forms in turn, so each block starts from what the one before
    // it left.
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    {
        StoredRigidbody2DVersion1* old = NewObject<StoredRigidbody2DVersion1>();
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        ASSERT_TRUE(storedlayout::SafeRead(stored, body));
        // The old flag becomes one bit of the constraints, so the check masks out the others.
        EXPECT_EQ(body.GetConstraints() & kFreezeRotation2D, kFreezeRotation2D);
        DestroySingleObject(old);
    }
    {
        StoredRigidbody2DVersion3* old = NewObject<StoredRigidbody2DVersion3>();
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        ASSERT_TRUE(storedlayout::SafeRead(stored, body));
        EXPECT_EQ(body.GetBodyType(), kRigidbodyKinematic);
        DestroySingleObject(old);
    }
    // Both numbers lie outside the known body types, one above and one below. The body is
    // kinematic from the block before, so ending up dynamic on the first pass is a correction and
    // not a value left over.
    for (int32_t type : {3, -1})
    {
        StoredRigidbody2DType* stored = NewObject<StoredRigidbody2DType>();
        stored->m_BodyType = type;
        storedlayout::StoredObject layout;
        storedlayout::Store(*stored, layout);
        ASSERT_TRUE(storedlayout::SafeRead(layout, body));
        // Called after the read and before the check, so the type must be valid once loading and
        // the consistency pass are both done.
        body.CheckConsistency();
        EXPECT_EQ(body.GetBodyType(), kRigidbodyDynamic) << type;
        DestroySingleObject(stored);
    }
}
} // namespace physics2dtests

namespace physics2dtests
{
TEST_F(Rigidbody2DWorld, ForcesImpulsesAndOverridesActOnlyOnDynamicBodies)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    body.SetMassValue(2.0f);
    body.AddForce(Vector2f(4.0f, 0.0f), Rigidbody2D::kImpulse);
    // An impulse acts at once, with no step between: 4 divided by the mass of 2 gives 2.
    EXPECT_NEAR(body.GetVelocity().x, 2.0f, 1e-6f);
    // A force is integrated by the next step: 10 N on 2 kg for 0.02 s.
    body.AddForce(Vector2f(0.0f, 10.0f), Rigidbody2D::kForce);
    Step();
    EXPECT_NEAR(body.GetVelocity().y, 0.1f, 1e-5f);
    // Fixes the inertia by hand, as the body has no collider to derive it from. The impulse of 1
    // then gives 1 / 0.5 = 2 radians per second, which the getter reports in degrees, about
    // 114.59.
    body.SetInertia(0.5f);
    EXPECT_EQ(body.GetInertia(), 0.5f);
    body.AddTorque(1.0f, Rigidbody2D::kImpulse);
    EXPECT_NEAR(body.GetAngularVelocity(), 2.0f * 57.29578f, 1e-3f);
    body.SetCenterOfMass(Vector2f(0.25f, 0.0f));
    EXPECT_EQ(body.GetCenterOfMass().x, 0.25f);

    Rigidbody2D& kinematic = MakeBody(Vector3f(5.0f, 0.0f, 0.0f));
    kinematic.SetBodyType(kRigidbodyKinematic);
    kinematic.AddForce(Vector2f(4.0f, 0.0f), Rigidbody2D::kImpulse);
    // Checked without a step, since an accepted impulse would already show in the velocity.
    EXPECT_EQ(kinematic.GetVelocity().x, 0.0f);
}

TEST_F(Rigidbody2DWorld, UnsimulatedBodyStaysAndResumesAtItsTransform)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 10.0f, 0.0f));
    body.SetSimulated(false);
    Step(10);
    // Exact equality: ten steps with gravity must not touch a body taken out of the simulation.
    EXPECT_EQ(TransformOf(body).GetPosition().y, 10.0f);
    TransformOf(body).SetPosition(Vector3f(3.0f, 8.0f, 0.0f));
    body.SetSimulated(true);
    // No SyncTransforms call comes between, so turning the simulation back on must itself place
    // the body at its Transform. Otherwise it would resume at the old (0, 10).
    EXPECT_EQ(body.GetBody()->GetPosition().x, 3.0f);
    Step();
    EXPECT_LT(TransformOf(body).GetPosition().y, 8.0f);
}
TEST_F(Rigidbody2DWorld, RootMotionPlacesAKinematicBodyOnceAndLeavesStaticOnesAlone)
{
    Rigidbody2D& body = MakeBody(Vector3f(1.0f, 2.0f, 0.0f));
    body.SetBodyType(kRigidbodyKinematic);
    // Put to sleep first, so that the later check proves root motion wakes the body.
    body.Sleep();
    ASSERT_FALSE(body.GetBody()->IsAwake());
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.5f, -0.25f, 3.0f);
    // A rotation with w < 0 turns the same way as its negation: 90 degrees about z.
    const Quaternionf q = AboutZ(90.0f);
    // Taking twice the arc tangent of z over w without fixing the sign would give -270 degrees
    // here: the same orientation, but not the 90 degrees expected of the body's angle.
    motion.targetRotation = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    SendRootMotion(body, motion);
    EXPECT_TRUE(motion.handled);
    EXPECT_TRUE(body.GetBody()->IsAwake());
    // Checked without a step: a kinematic body is placed by the message itself, at 1 + 0.5 and 2 -
    // 0.25.
    EXPECT_NEAR(body.GetBody()->GetPosition().x, 1.5f, 1e-6f);
    EXPECT_NEAR(body.GetBody()->GetPosition().y, 1.75f, 1e-6f);
    EXPECT_NEAR(body.GetBody()->GetAngle(), 1.5707964f, 1e-5f);
    // A record already handled (by this body or another receiver) moves nothing.
    SendRootMotion(body, motion);
    EXPECT_NEAR(body.GetBody()->GetPosition().x, 1.5f, 1e-6f);

    Rigidbody2D& fixed = MakeBody(Vector3f(4.0f, 0.0f, 0.0f));
    fixed.SetBodyType(kRigidbodyStatic);
    RootMotionData still;
    still.deltaPosition = Vector3f(1.0f, 1.0f, 0.0f);
    SendRootMotion(fixed, still);
    // A static body leaves the record unhandled, so the sender can tell that nobody has applied
    // the motion.
    EXPECT_FALSE(still.handled);
    EXPECT_EQ(fixed.GetBody()->GetPosition().x, 4.0f);
}

TEST_F(Rigidbody2DWorld, RootMotionGivesADynamicBodyTheAnimatedVelocityInItsOwnFrame)
{
    // The body turned 90 degrees: the animation's motion and the body's own velocity are mixed
    // in the Transform's frame, where the body's vertical is the world's -x.
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    TransformOf(body).SetRotation(AboutZ(90.0f));
    // The body must have the turned pose before the motion is sent, since this sync is what
    // carries the Transform's rotation into the world.
    manager->SyncTransforms();
    body.SetMassValue(2.0f);
    body.SetGravityScale(1.5f);
    body.SetVelocity(Vector2f(3.0f, -4.0f));
    time->ResetTime();
    // The expected velocities rest on this factor: a displacement of 0.02 in a frame of 0.02 s
    // means 1 per second.
    ASSERT_EQ(time->GetInverseDeltaTime(), 50.0f);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0.02f, 0.04f, 0.0f);
    motion.targetRotation = AboutZ(120.0f);
    // The weight given to the body's own vertical velocity; the animation gets the remaining 0.75.
    // Sideways, the animation's value is taken whole.
    motion.gravityWeight = 0.25f;
    SendRootMotion(body, motion);
    EXPECT_TRUE(motion.handled);
    // Per second (1, 2) seen from the body is (2, -1); its own velocity (-4, -3); the mix
    // (2, 0.25 * -3 + 0.75 * -1) turned back is (1.5, 2).
    EXPECT_NEAR(body.GetVelocity().x, 1.5f, 1e-5f);
    EXPECT_NEAR(body.GetVelocity().y, 2.0f, 1e-5f);
    Step();
    // Gravity 1.5 * -9.81 acts, 0.75 of it cancelled by the added force; the turn is reached.
    EXPECT_NEAR(body.GetVelocity().x, 1.5f, 1e-4f);
    // A quarter of the scaled gravity is left: 0.25 * 1.5 * 9.81 * 0.02 = 0.0736, so y ends near
    // 1.926.
    EXPECT_NEAR(body.GetVelocity().y, 2.0f - 0.25f * 1.5f * 9.81f * 0.02f, 1e-4f);
    // The turn from 90 to 120 degrees is completed within a single step, unlike the kinematic
    // case, where the angle is set when the message arrives.
    EXPECT_NEAR(body.GetRotation(), 120.0f, 1e-3f);

    // A frame without time gives no velocity (the clock's inverse of a zero delta is 1), while
    // the turn still applies.
    time->SetTimeScale(0.0f);
    time->Update();
    time->Update();
    // Makes sure the clock really reports a zero delta, without which the rest would not test a
    // paused frame.
    ASSERT_EQ(time->GetDeltaTime(), 0.0f);
    const Vector2f before = body.GetVelocity();
    RootMotionData paused;
    // Multiplied by the inverse of 1, this would pass for a velocity of 0.5 in each axis, which
    // the exact comparisons below rule out.
    paused.deltaPosition = Vector3f(0.5f, 0.5f, 0.0f);
    paused.targetRotation = AboutZ(150.0f);
    paused.gravityWeight = 1.0f;
    SendRootMotion(body, paused);
    EXPECT_TRUE(paused.handled);
    EXPECT_EQ(body.GetVelocity().x, before.x);
    EXPECT_EQ(body.GetVelocity().y, before.y);
    // The slot is called directly, so the physics still steps by 0.02 s at a time scale of zero,
    // and the pending turn from 120 to 150 degrees can finish.
    Step();
    EXPECT_NEAR(body.GetRotation(), 150.0f, 1e-3f);
}
} // namespace physics2dtests
