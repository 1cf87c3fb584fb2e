/*
 * Checks how calls on a Rigidbody turn into calls on the physics kit beneath it, and into motion
 * once the world is stepped. A test makes its bodies through the fixture, acts on them, and reads
 * the result from the kit's call log, from captured messages or from the bodies themselves. The
 * call log is shared state, so it is cleared and enabled only after the setup whose calls must not
 * count, and cleared again where calls are counted case by case. The root motion test puts a
 * second receiver behind the body to see in what state the message reaches it.
 */
#include <cmath>
#include <string>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace physicstests
{
namespace
{
// A quarter turn about Y, since the sine and cosine of half of 90 degrees are both sqrt(0.5). It
// carries (1, 0, 0) to (0, 0, -1).
const Quaternionf kTurnedAboutY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));

void ExpectNearVector(const Vector3f& got, const Vector3f& want, float tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Gives the newest log line with the prefix, or an empty string when there is none. A std::string
// must not be built from a null pointer, so a missing call shows up as a failed comparison
// instead.
std::string Last(const char* prefix)
{
    const char* line = pk::calllog::lastWithPrefix(prefix);
    return line ? line : "";
}
} // namespace

// A receiver of root motion after the body: it notes whether the message came handled.
class RootMotionListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(RootMotionListener, Component)
public:
    RootMotionListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        // The callback is registered for this class and with the parameter type that the test puts
        // into its MessageData. Receive relies on both for its unchecked casts.
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorMoveBuiltin, &Receive, GetRootMotionDataMessageParameterType());
    }
    static void Receive(Object* receiver, int32_t, MessageData& data)
    {
        // The flag is copied at the moment of delivery, so it shows what earlier receivers did,
        // not how the message ended up.
        static_cast<RootMotionListener*>(receiver)->sawHandled = data.GetPointer<RootMotionData>()->handled;
    }
    bool sawHandled = false;
};
IMPLEMENT_OBJECT_CLASS(RootMotionListener, {.persistentTypeID = kFirstTestPersistentTypeID + 3550, .callbacks = {.initialize = RootMotionListener::InitializeClass}})

class RigidbodyMotion : public PhysicsWorld
{
protected:
    // A sphere of radius 0.5 with a body of mass 2 at the origin.
    Rigidbody& Ball(const Vector3f& position = Vector3f())
    {
        GameObject& go = Make("Ball", position, {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
        Rigidbody& body = *Get<Rigidbody>(go);
        // A mass other than 1 lets the log show whether a force was scaled by it: 10 becomes 20.
        body.SetMass(2.0f);
        return body;
    }
    void StartLog()
    {
        pk::calllog::clear();
        pk::calllog::setEnabled(true);
    }
};

// For forces, modes 2 and 5 are multiplied by the mass, 10 * 2 = 20, and sent as kit modes 1 and
// 0. For torques the same two modes go out unscaled, as kit modes 2 and 3. Mode 9 is treated like
// mode 0.
TEST_F(RigidbodyMotion, ForceModesReachTheKitMassScaledWhereTheyMust)
{
    struct Case
    {
        bool torque;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {false, 0, "RigidDynamic::addForce(0, 10, 0; mode 0)"},
        {false, 1, "RigidDynamic::addForce(0, 10, 0; mode 1)"},
        {false, 2, "RigidDynamic::addForce(0, 20, 0; mode 1)"},
        {false, 3, "RigidDynamic::addForce(0, 10, 0; mode 0)"},
        {false, 4, "RigidDynamic::addForce(0, 10, 0; mode 0)"},
        {false, 5, "RigidDynamic::addForce(0, 20, 0; mode 0)"},
        {false, 9, "RigidDynamic::addForce(0, 10, 0; mode 0)"},
        {true, 2, "RigidDynamic::addTorque(0, 10, 0; mode 2)"},
        {true, 5, "RigidDynamic::addTorque(0, 10, 0; mode 3)"},
    };
    Rigidbody& body = Ball();
    StartLog();
    for (const Case& c : cases)
    {
        // Without this the count of 1 below would include the calls of the earlier cases.
        pk::calllog::clear();
        if (c.torque)
            body.AddTorque(Vector3f(0.0f, 10.0f, 0.0f), c.mode);
        else
            body.AddForce(Vector3f(0.0f, 10.0f, 0.0f), c.mode);
        EXPECT_EQ(pk::calllog::count(), 1u) << c.expected;
        EXPECT_EQ(Last(c.torque ? "RigidDynamic::addTorque" : "RigidDynamic::addForce"), c.expected);
    }
}

TEST_F(RigidbodyMotion, AVelocityChangeOfTenLeavesTenLessOneStepOfGravity)
{
    Rigidbody& body = Ball();
    body.AddForce(Vector3f(0.0f, 10.0f, 0.0f), kForceModeVelocityChange);
    manager->Simulate(0.02f);
    // The push changes the velocity by 10 whatever the mass, and one step of gravity takes 9.81 *
    // 0.02 = 0.1962 from it, which leaves 9.8038.
    EXPECT_NEAR(body.GetVelocity().y, 10.0f - 9.81f * 0.02f, 1e-3f);
}

TEST_F(RigidbodyMotion, ForcesThatMustDoNothingMakeNoKitCallAndWakeNothing)
{
    Rigidbody& kinematic = Ball();
    kinematic.SetIsKinematic(true);
    Rigidbody& inactive = Ball(Vector3f(5.0f, 0.0f, 0.0f));
    inactive.GetGameObject().SetActive(false);
    Rigidbody& sleeping = Ball(Vector3f(10.0f, 0.0f, 0.0f));
    sleeping.Sleep();
    // The same check at the end means something only if the body was asleep before the calls.
    ASSERT_TRUE(sleeping.IsSleeping());
    StartLog();
    const Vector3f push(1.0f, 2.0f, 3.0f);
    // These two bodies get non-zero forces, because it is their state that must stop the call. The
    // sleeping body below could be moved, so it gets zero vectors instead.
    for (Rigidbody* body : {&kinematic, &inactive})
    {
        body->AddForce(push, 0);
        body->AddRelativeForce(push, 0);
        body->AddTorque(push, 0);
        body->AddRelativeTorque(push, 0);
        body->AddForceAtPosition(push, Vector3f(), 0);
        body->AddExplosionForce(100.0f, Vector3f(), 0.0f, 0.0f, 0);
    }
    sleeping.AddForce(Vector3f(), 0);
    sleeping.AddRelativeForce(Vector3f(), 0);
    sleeping.AddTorque(Vector3f(), 0);
    sleeping.AddRelativeTorque(Vector3f(), 0);
    sleeping.AddForceAtPosition(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), 0);
    // The streamed entry is evaluated only when the check fails, and then the log holds at least
    // one line to show.
    EXPECT_EQ(pk::calllog::count(), 0u) << pk::calllog::entry(0);
    EXPECT_TRUE(sleeping.IsSleeping());
}

TEST_F(RigidbodyMotion, ExplosionsFallOffToNothingAtTheRadiusAndPushUpFromTheCentre)
{
    Rigidbody& body = Ball();
    StartLog();
    // No radius: the full force from any distance, along the line to the nearest bounds point.
    body.AddExplosionForce(100.0f, Vector3f(1000.5f, 0.0f, 0.0f), 0.0f, 0.0f, 0);
    // The ball's bounds end at x = 0.5, the nearest point to a source at 1000.5. The force acts
    // there and points away from the source.
    EXPECT_EQ(Last("addForceAtPos"), "addForceAtPos(-100, 0, 0; at 0.5, 0, 0; mode 0)");
    // Bounds exactly at the radius: nothing.
    pk::calllog::clear();
    body.AddExplosionForce(100.0f, Vector3f(10.5f, 0.0f, 0.0f), 10.0f, 0.0f, 0);
    // The gap is 10.5 - 0.5 = 10, equal to the radius, so the factor 1 - 10 / 10 is 0 and no call
    // is made at all.
    EXPECT_EQ(pk::calllog::count(), 0u);
    // Half the radius away: half the force.
    body.AddExplosionForce(100.0f, Vector3f(5.5f, 0.0f, 0.0f), 10.0f, 0.0f, 0);
    // The gap is 5.5 - 0.5 = 5, so the factor is 1 - 5 / 10 = 0.5.
    EXPECT_EQ(Last("addForceAtPos"), "addForceAtPos(-50, 0, 0; at 0.5, 0, 0; mode 0)");
    // At the centre of mass: straight up.
    body.AddExplosionForce(100.0f, Vector3f(), 10.0f, 0.0f, 0);
    EXPECT_EQ(Last("addForceAtPos"), "addForceAtPos(0, 100, 0; at 0, 0, 0; mode 0)");
    // Inside the bounds, off the centre: along the unnormalised line to the centre.
    body.AddExplosionForce(100.0f, Vector3f(0.25f, 0.0f, 0.0f), 0.0f, 0.0f, 0);
    // The nearest bounds point is the source itself and gives no direction. The vector to the
    // centre, (-0.25, 0, 0), is used at its own length instead, which gives 100 * -0.25 = -25.
    EXPECT_EQ(Last("addForceAtPos"), "addForceAtPos(-25, 0, 0; at 0.25, 0, 0; mode 0)");
}

TEST_F(RigidbodyMotion, ClosestPointOnBoundsWithoutShapesIsTheCentreOfMass)
{
    GameObject& go = Make("Bare", Vector3f(1.0f, 2.0f, 3.0f), {Rigidbody::GetTypeStatic()});
    float squared = 0.0f;
    ExpectNearVector(Get<Rigidbody>(go)->ClosestPointOnBounds(Vector3f(1.0f, 2.0f, 5.0f), squared), Vector3f(1.0f, 2.0f, 3.0f), 1e-6f);
    // The out value is the squared distance: the points are 2 apart in z, which gives 4.
    EXPECT_NEAR(squared, 4.0f, 1e-5f);
}

// A length of 1.02 is refused and 1.005 is accepted, so the tolerance lies between them. NaN has
// to be refused as well, although an ordered comparison with it is false.
TEST_F(RigidbodyMotion, RotationsMustBeUnitLengthButAreNotNormalised)
{
    Rigidbody& body = Ball();
    StartLog();
    LogCapture log;
    body.SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.02f));
    body.MoveRotation(Quaternionf(0.0f, 0.0f, 0.0f, NAN));
    EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 2u);
    EXPECT_EQ(log.Entries()[0].instanceId, body.GetInstanceID());
    EXPECT_EQ(pk::calllog::countPrefix("RigidActor::setGlobalPose"), 0u);
    body.SetRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.005f));
    // The accepted rotation reaches the kit with w still 1.005, not scaled back to 1.
    EXPECT_EQ(Last("RigidActor::setGlobalPose"), "RigidActor::setGlobalPose(0, 0, 0; 0, 0, 0, 1.005)");
}

TEST_F(RigidbodyMotion, KinematicMovesArriveWithTheStepAndTeleportsAtOnce)
{
    Rigidbody& body = Ball();
    body.SetIsKinematic(true);
    body.MovePosition(Vector3f(1.0f, 0.0f, 0.0f));
    // MovePosition on a kinematic body sets a target, so the position read back stays the old one
    // until a step has run.
    ExpectNearVector(body.GetPosition(), Vector3f(), 1e-6f);
    Step();
    ExpectNearVector(body.GetPosition(), Vector3f(1.0f, 0.0f, 0.0f), 1e-5f);
    ExpectNearVector(TransformOf(body.GetGameObject()).GetPosition(), Vector3f(1.0f, 0.0f, 0.0f), 1e-5f);
    body.SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    ExpectNearVector(body.GetPosition(), Vector3f(3.0f, 0.0f, 0.0f), 1e-6f);
    // The teleport is also the target, so the step leaves the body there.
    Step();
    ExpectNearVector(body.GetPosition(), Vector3f(3.0f, 0.0f, 0.0f), 1e-5f);
}

TEST_F(RigidbodyMotion, FrozenAxesDropFromVelocitiesAndPointVelocityUsesWorldOffsets)
{
    Rigidbody& body = Ball();
    body.SetConstraints(kFreezePositionY | kFreezeRotationX);
    body.SetVelocity(Vector3f(1.0f, 2.0f, 3.0f));
    ExpectNearVector(body.GetVelocity(), Vector3f(1.0f, 0.0f, 3.0f), 1e-6f);
    body.SetAngularVelocity(Vector3f(4.0f, 5.0f, 6.0f));
    // No step has run yet: the frozen x component is already gone after the setter.
    ExpectNearVector(body.GetAngularVelocity(), Vector3f(0.0f, 5.0f, 6.0f), 1e-5f);

    Rigidbody& turned = Ball(Vector3f(0.0f, 5.0f, 0.0f));
    // The turn makes a wrong frame visible. An offset turned with the body would be (0, 0, -1),
    // parallel to the spin, and the result would be (1, 0, 0) instead of (1, 2, 0).
    turned.SetRotation(kTurnedAboutY);
    turned.SetVelocity(Vector3f(1.0f, 0.0f, 0.0f));
    turned.SetAngularVelocity(Vector3f(0.0f, 0.0f, 2.0f));
    const Vector3f offset(1.0f, 0.0f, 0.0f);
    const Vector3f relative = turned.GetRelativePointVelocity(offset);
    ExpectNearVector(relative, turned.GetPointVelocity(turned.GetPosition() + offset), 1e-5f);
    // The offset is not turned with the body: (1, 0, 0) + (0, 0, 2) x (1, 0, 0).
    ExpectNearVector(relative, Vector3f(1.0f, 2.0f, 0.0f), 1e-5f);
}

TEST_F(RigidbodyMotion, NonFiniteValuesAreRefusedAndTheBodyStaysFinite)
{
    Rigidbody& body = Ball();
    LogCapture log;
    body.AddForce(Vector3f(NAN, 0.0f, 0.0f), 0);
    body.SetVelocity(Vector3f(0.0f, INFINITY, 0.0f));
    body.SetPosition(Vector3f(NAN, 0.0f, 0.0f));
    EXPECT_GE(log.CountOfType(kLogTypeError), 3u);
    // A step is run because a bad value that had slipped through would spread into the pose and
    // velocity here.
    manager->Simulate(0.02f);
    EXPECT_TRUE(std::isfinite(body.GetPosition().x) && std::isfinite(body.GetVelocity().y));
}

TEST_F(RigidbodyMotion, RootMotionMovesTheBodyAndLaterReceiversSeeItHandled)
{
    Rigidbody& kinematic = Ball();
    kinematic.SetIsKinematic(true);
    // The listener is attached after the body, so the body handles the message first and the
    // listener finds the flag already set.
    RootMotionListener& listener = *static_cast<RootMotionListener*>(AttachNewComponentUnchecked(kinematic.GetGameObject(), RootMotionListener::GetTypeStatic()));
    RootMotionData message;
    message.deltaPosition = Vector3f(0.5f, 0.0f, 0.0f);
    message.targetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // The data holds a pointer to the local message, which is how the handled flag set by a
    // receiver can be read back from it afterwards.
    MessageData data(GetRootMotionDataMessageParameterType(), static_cast<void*>(&message));
    kinematic.GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(message.handled);
    EXPECT_TRUE(listener.sawHandled);
    // A kinematic body is placed at once.
    ExpectNearVector(kinematic.GetPosition(), Vector3f(0.5f, 0.0f, 0.0f), 1e-6f);

    // A dynamic body takes the animated motion as its horizontal velocity.
    Rigidbody& dynamic = Ball(Vector3f(5.0f, 0.0f, 0.0f));
    dynamic.SetVelocity(Vector3f(0.0f, -3.0f, 0.0f));
    RootMotionData walk;
    // One unit per second times the frame's length. The body multiplies by the inverse again, so
    // the expected speed is 1 whatever the frame time is.
    walk.deltaPosition = Vector3f(0.0f, 0.0f, 1.0f) * (1.0f / GetTimeManager().GetInverseDeltaTime());
    walk.targetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    walk.gravityWeight = 1.0f;
    dynamic.AnimatorMove(walk);
    EXPECT_TRUE(walk.handled);
    // The animated motion supplies x and z, while the falling speed of -3 is kept with a gravity
    // weight of 1.
    ExpectNearVector(dynamic.GetVelocity(), Vector3f(0.0f, -3.0f, 1.0f), 1e-4f);
}

TEST_F(RigidbodyMotion, SweepsHitNothingUntilSceneQueriesArrive)
{
    Rigidbody& body = Ball();
    RaycastHit hit;
    EXPECT_FALSE(body.SweepTest(Vector3f(1.0f, 0.0f, 0.0f), hit, 10.0f, 0));
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    // The list starts with a stale entry, so finding it empty shows that the sweep clears what it
    // was given.
    hits.push_back(hit);
    body.SweepTestAll(Vector3f(1.0f, 0.0f, 0.0f), 10.0f, 0, hits);
    EXPECT_TRUE(hits.empty());
}
} // namespace physicstests
