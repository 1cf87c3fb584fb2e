/*
 * Tests the fixed, hinge, spring, configurable and character joints at three levels: the values a
 * component stores, the values it sends to the physics kit, and the motion that results from
 * stepping the world. Kit values are read from the kit's joint or from its call log, which a test
 * switches on and clears around the calls it measures. Many setters can replace the kit's joint,
 * so the tests fetch it again after a change. The last part writes older and current data layouts
 * and reads them into today's joints.
 */
#include <cmath>
#include <string>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/FixedJoint.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/SpringJoint.h"
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"

namespace physicstests
{
// Notes the force of each "OnJointBreak" its game object receives.
class JointBreakListener : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(JointBreakListener, Component)
public:
    JointBreakListener(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass()
    {
        // Registers the callback with a float parameter, which is why Receive may read floatValue
        // from the message data.
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnJointBreak, &Receive, GetFloatMessageParameterType());
    }
    static void Receive(Object* receiver, int32_t, MessageData& data) { static_cast<JointBreakListener*>(receiver)->forces.push_back(data.floatValue); }
    // One entry per message received, so the size tells how often the joint reported a break.
    std::vector<float> forces;
};
// Test classes need type IDs that differ from one another; the stored-layout classes further down
// take the next two offsets.
IMPLEMENT_OBJECT_CLASS(JointBreakListener, {.persistentTypeID = kFirstTestPersistentTypeID + 3560, .callbacks = {.initialize = JointBreakListener::InitializeClass}})

namespace
{
Quaternionf AboutY(float degrees)
{
    // A quaternion holds the half angle, so degrees are multiplied by π / 360 and not π / 180. For
    // 90 degrees h is 0.785, and both the sine and the cosine are 0.7071.
    const float h = degrees * 3.1415927f / 360.0f;
    return Quaternionf(0.0f, std::sin(h), 0.0f, std::cos(h));
}

class JointWorld : public PhysicsWorld
{
protected:
    template<class T>
    T& Joint(GameObject& go) { return *go.QueryComponent<T>(); }
    GameObject& Hinged(const Vector3f& position, const Vector3f& anchor, const Vector3f& axis)
    {
        // Only the joint is listed, but tests read a Rigidbody from the same object, so creating
        // the joint has to bring one along.
        GameObject& go = Make("Hinged", position, {Tovan::HingeJoint::GetTypeStatic()});
        Tovan::HingeJoint& hinge = Joint<Tovan::HingeJoint>(go);
        hinge.SetAnchor(anchor);
        hinge.SetAxis(axis);
        return go;
    }
};

TEST_F(JointWorld, FixedJointHoldsABodyToTheWorldUnderGravity)
{
    GameObject& go = Make("Held", Vector3f(0.0f, 5.0f, 0.0f), {Tovan::FixedJoint::GetTypeStatic()});
    // Without a kit joint the body would simply fall, so this is checked before the long run.
    ASSERT_NE(Joint<Tovan::FixedJoint>(go).GetKitJoint(), nullptr);
    Step(100);
    EXPECT_NEAR(TransformOf(go).GetPosition().y, 5.0f, 0.01f);
}

TEST_F(JointWorld, HingeLimitsHoldThePendulumByItsAngle)
{
    // The pivot is at the world origin; the body falls from +X towards -Y, turning negatively
    // about +Z, so it comes to rest against the lower limit.
    GameObject& go = Hinged(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
    Tovan::HingeJoint& hinge = Joint<Tovan::HingeJoint>(go);
    Tovan::JointLimits limits;
    limits.min = -30.0f;
    limits.max = 60.0f;
    hinge.SetLimits(limits);
    hinge.SetUseLimits(true);
    // Both extremes start outside any possible angle, so the first step sets them.
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        low = std::min(low, hinge.GetAngle());
        high = std::max(high, hinge.GetAngle());
    }
    // The first two checks cover all 100 steps with 2 degrees of slack, so a swing through a limit
    // that later recovers still fails. The third checks where the body comes to rest.
    EXPECT_GE(low, -32.0f);
    EXPECT_LE(high, 62.0f);
    EXPECT_NEAR(hinge.GetAngle(), -30.0f, 2.0f);
}

TEST_F(JointWorld, HingeAngleWrapsIntoHalfTurns)
{
    const struct
    {
        float turn;
        float angle;
    } cases[] = {{30.0f, 30.0f}, {190.0f, -170.0f}, {-190.0f, 170.0f}};
    // Angles are brought into the range from -180 to 180: 190 - 360 = -170, and -190 + 360 = 170.
    for (const auto& c : cases)
    {
        GameObject& go = Hinged(Vector3f(), Vector3f(), Vector3f(0.0f, 1.0f, 0.0f));
        // The rotation is set on the body and the angle is read at once, without a step in
        // between.
        Get<Rigidbody>(go)->SetRotation(AboutY(c.turn));
        EXPECT_NEAR(Joint<Tovan::HingeJoint>(go).GetAngle(), c.angle, 0.01f) << c.turn;
    }
}

TEST_F(JointWorld, HingeMotorTurnsTheBodyAtItsVelocity)
{
    GameObject& go = Hinged(Vector3f(), Vector3f(), Vector3f(0.0f, 1.0f, 0.0f));
    Tovan::HingeJoint& hinge = Joint<Tovan::HingeJoint>(go);
    Tovan::JointMotor motor;
    motor.targetVelocity = 90.0f;
    motor.force = 1000.0f;
    hinge.SetMotor(motor);
    hinge.SetUseMotor(true);
    // The first 25 steps let the motor reach its speed, and the velocity is read only after 25
    // more.
    Step(25);
    const float before = hinge.GetAngle();
    Step(25);
    EXPECT_NEAR(hinge.GetVelocity(), 90.0f, 5.0f);
    // The angle wraps at 180 degrees, so this comparison holds only while the body has turned less
    // than that. At 90 degrees a second that takes two seconds.
    EXPECT_GT(hinge.GetAngle(), before);
}

TEST_F(JointWorld, FixedJointBreaksPastItsBreakForceAndGoes)
{
    const struct
    {
        float breakForce;
        // Holding 5 units of mass against gravity takes 5 × 9.81 = 49.05, which lies above the
        // first break force and below the second.
        bool breaks;
    } cases[] = {{10.0f, true}, {1000.0f, false}};
    for (const auto& c : cases)
    {
        GameObject& go = Make("Heavy", Vector3f(0.0f, 5.0f, 0.0f), {Tovan::FixedJoint::GetTypeStatic(), JointBreakListener::GetTypeStatic()});
        Get<Rigidbody>(go)->SetMass(5.0f);
        Joint<Tovan::FixedJoint>(go).SetBreakForce(c.breakForce);
        JointBreakListener& listener = *Get<JointBreakListener>(go);
        // The weak joint must give way in the very first step, while the strong one has to last
        // through 100.
        Step(c.breaks ? 1 : 100);
        ASSERT_EQ(listener.forces.size(), c.breaks ? 1u : 0u) << c.breakForce;
        // Breaking removes the joint component as well, so a reference to it must not be used
        // after the step.
        EXPECT_EQ(Get<Tovan::FixedJoint>(go) == nullptr, c.breaks);
        if (c.breaks)
        {
            // The reported force comes from the solver and only has to lie within a quarter of the
            // weight, between about 36.8 and 61.3.
            EXPECT_NEAR(listener.forces[0], 49.05f, 49.05f * 0.25f);
        }
        // Further steps must not report the same break again.
        Step(3);
        EXPECT_EQ(listener.forces.size(), c.breaks ? 1u : 0u);
    }
}

TEST_F(JointWorld, InfiniteBreakForceReachesTheKitAsTheLargestFloat)
{
    // Logging is switched on before the object is made, because the break force is sent while the
    // joint is being created.
    pk::calllog::setEnabled(true);
    pk::calllog::clear();
    Make("Held", Vector3f(), {Tovan::FixedJoint::GetTypeStatic()});
    const char* line = pk::calllog::lastWithPrefix("Joint::setBreakForce");
    pk::calllog::setEnabled(false);
    ASSERT_NE(line, nullptr);
    // An infinite value is replaced by the largest finite float, which prints as 3.40282347e+38
    // with nine digits. Force and torque are both replaced.
    EXPECT_EQ(std::string(line), "Joint::setBreakForce(3.40282347e+38, 3.40282347e+38)");
}

TEST_F(JointWorld, ZeroAxisActsAsTheXAxis)
{
    GameObject& zero = Hinged(Vector3f(), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& x = Hinged(Vector3f(), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    // The two hinges differ only in their axis, so equal rotations of the local pose mean that the
    // zero axis was replaced by X. A zero vector has no direction from which a rotation could be
    // built.
    const pk::Transform a = Joint<Tovan::HingeJoint>(zero).GetKitJoint()->getLocalPose(0);
    const pk::Transform b = Joint<Tovan::HingeJoint>(x).GetKitJoint()->getLocalPose(0);
    EXPECT_FLOAT_EQ(a.q.x, b.q.x);
    EXPECT_FLOAT_EQ(a.q.y, b.q.y);
    EXPECT_FLOAT_EQ(a.q.z, b.q.z);
    EXPECT_FLOAT_EQ(a.q.w, b.q.w);
}

TEST_F(JointWorld, AutoConfigurationWithoutConnectedBodyAnchorsToTheWorldPoint)
{
    GameObject& go = Make("Held", Vector3f(1.0f, 2.0f, 3.0f), {Tovan::FixedJoint::GetTypeStatic()});
    Tovan::FixedJoint& joint = Joint<Tovan::FixedJoint>(go);
    joint.SetAnchor(Vector3f(0.5f, 0.0f, 0.0f));
    const Vector3f connected = joint.GetConnectedAnchor();
    // The connected anchor is the anchor in world space: the body at (1, 2, 3) plus (0.5, 0, 0).
    // It is read back without a step.
    EXPECT_FLOAT_EQ(connected.x, 1.5f);
    EXPECT_FLOAT_EQ(connected.y, 2.0f);
    EXPECT_FLOAT_EQ(connected.z, 3.0f);
}

TEST_F(JointWorld, ConnectingTheOwnBodyIsRefusedButStillRecreates)
{
    GameObject& go = Make("Held", Vector3f(), {Tovan::FixedJoint::GetTypeStatic()});
    Tovan::FixedJoint& joint = Joint<Tovan::FixedJoint>(go);
    pk::calllog::setEnabled(true);
    pk::calllog::clear();
    LogCapture log;
    joint.SetConnectedBody(Get<Rigidbody>(go)->GetInstanceID());
    pk::calllog::setEnabled(false);
    // The refusal logs once and leaves the connection empty.
    EXPECT_EQ(log.Count("A joint can't connect the body to itself."), 1u);
    EXPECT_EQ(joint.GetConnectedBodyInstanceID(), kInstanceIDNone);
    // The break force is sent when a joint is built, so one such call shows that the joint was
    // made again exactly once.
    EXPECT_EQ(pk::calllog::countPrefix("Joint::setBreakForce"), 1u);
}

TEST_F(JointWorld, OnlyARigidbodyIsTakenAsTheConnectedBody)
{
    GameObject& other = Make("Other", Vector3f(2.0f, 0.0f, 0.0f), {Rigidbody::GetTypeStatic()});
    GameObject& go = Make("Held", Vector3f(), {Tovan::FixedJoint::GetTypeStatic()});
    Tovan::FixedJoint& joint = Joint<Tovan::FixedJoint>(go);
    const struct
    {
        InstanceID id;
        bool connected;
    } cases[] = {{TransformOf(other).GetInstanceID(), false}, {Get<Rigidbody>(other)->GetInstanceID(), true}};
    // The transform's ID comes first, so the second row starts from a joint that is still
    // unconnected. A null second actor means the joint holds its body to the world.
    for (const auto& c : cases)
    {
        joint.SetConnectedBody(c.id);
        pk::RigidActor* actor0;
        pk::RigidActor* actor1;
        joint.GetKitJoint()->getActors(actor0, actor1);
        EXPECT_EQ(actor0, Get<Rigidbody>(go)->GetActor());
        EXPECT_EQ(actor1 != nullptr, c.connected);
    }
}

// A body that leaves and comes back gets a new actor; the joints connected to it follow it instead
// of holding their own body to the world from then on.
TEST_F(JointWorld, AJointFollowsItsConnectedBodyThroughADeactivation)
{
    GameObject& other = Make("Other", Vector3f(2.0f, 0.0f, 0.0f), {Rigidbody::GetTypeStatic()});
    GameObject& go = Make("Held", Vector3f(), {Tovan::FixedJoint::GetTypeStatic()});
    Tovan::FixedJoint& joint = Joint<Tovan::FixedJoint>(go);
    joint.SetConnectedBody(Get<Rigidbody>(other)->GetInstanceID());
    // Asks the component for its kit joint on each call, because a rebuilt joint may be a
    // different object from the one seen before.
    auto connectedActor = [&joint]() {
        pk::RigidActor* actor0;
        pk::RigidActor* actor1;
        joint.GetKitJoint()->getActors(actor0, actor1);
        return actor1;
    };
    ASSERT_EQ(connectedActor(), Get<Rigidbody>(other)->GetActor());

    other.SetActive(false);
    EXPECT_EQ(connectedActor(), nullptr) << "an inactive connected body leaves the joint to the world";
    other.SetActive(true);
    // A null actor here would make the next comparison pass against a joint that is still held to
    // the world.
    ASSERT_NE(Get<Rigidbody>(other)->GetActor(), nullptr);
    EXPECT_EQ(connectedActor(), Get<Rigidbody>(other)->GetActor());
    // The pair still holds: the connected body hangs from the held one without falling away.
    const float start = TransformOf(other).GetPosition().x;
    // Neither body is fixed, so both fall together and only the gap between them means anything.
    // The held body starts at x = 0, so the other's starting x of 2 is that gap.
    Step(50);
    EXPECT_NEAR(TransformOf(other).GetPosition().x - TransformOf(go).GetPosition().x, start, 0.05f);
}

TEST_F(JointWorld, CurrentForceOfAnInactiveJointIsZero)
{
    GameObject& go = Make("Held", Vector3f(), {Tovan::FixedJoint::GetTypeStatic()});
    Step(2);
    go.Deactivate(kNormalDeactivate);
    // The vectors start at 1 so that zeros afterwards prove they were written. The sum of the
    // squares is zero only if both vectors are.
    Vector3f force(1.0f, 1.0f, 1.0f), torque(1.0f, 1.0f, 1.0f);
    Joint<Tovan::FixedJoint>(go).GetCurrentForces(force, torque);
    EXPECT_EQ(SqrMagnitude(force) + SqrMagnitude(torque), 0.0f);
    EXPECT_EQ(Joint<Tovan::FixedJoint>(go).GetKitJoint(), nullptr);
}

TEST_F(JointWorld, HingeLimitsReachTheKitMirroredAndBounded)
{
    // The kit's hinge turns the other way, so the limits change places and sign: -30 to 60 degrees
    // is sent as -60 to 30, or -1.047 to 0.524 radians. Each end is also held within 177 degrees,
    // so -200 to 300 is sent as ±3.089.
    const struct
    {
        float min, max;
        const char* sent;
    } cases[] = {
        {-30.0f, 60.0f, "RevoluteJoint::setLimit(-1.04719758, 0.52359879"},
        {-200.0f, 300.0f, "RevoluteJoint::setLimit(-3.08923292, 3.08923292"},
    };
    GameObject& go = Hinged(Vector3f(), Vector3f(), Vector3f(1.0f, 0.0f, 0.0f));
    Tovan::HingeJoint& hinge = Joint<Tovan::HingeJoint>(go);
    pk::calllog::setEnabled(true);
    for (const auto& c : cases)
    {
        pk::calllog::clear();
        // Switching the limits on sends the stored limits too, not only the switch.
        Tovan::JointLimits limits;
        limits.min = c.min;
        limits.max = c.max;
        // The limits are stored while switched off, and the log is cleared after that, so the call
        // found below can only come from switching them on.
        hinge.SetUseLimits(false);
        hinge.SetLimits(limits);
        pk::calllog::clear();
        hinge.SetUseLimits(true);
        const char* line = pk::calllog::lastWithPrefix("RevoluteJoint::setLimit");
        ASSERT_NE(line, nullptr);
        // Only the start of the line is compared, because the call has further arguments after the
        // two angles.
        EXPECT_EQ(std::string(line).substr(0, std::string(c.sent).size()), c.sent);
        // The bound applies only to what is sent. The component still returns the 300 it was
        // given.
        EXPECT_EQ(hinge.GetLimits().max, c.max);
    }
    pk::calllog::setEnabled(false);
}

TEST_F(JointWorld, HingeLimitRecordsAreSanitised)
{
    Tovan::JointLimits limits;
    limits.min = 50.0f;
    limits.max = 20.0f;
    limits.bounciness = -1.0f;
    // Limits in the wrong order are swapped and not clamped to one another: 50 and 20 become 20
    // and 50. A negative bounciness is raised to 0.
    const Tovan::JointLimits out = Tovan::SanitizeJointLimits(limits);
    EXPECT_EQ(out.min, 20.0f);
    EXPECT_EQ(out.max, 50.0f);
    EXPECT_EQ(out.bounciness, 0.0f);
}
} // namespace
} // namespace physicstests

namespace physicstests
{
namespace
{
class SpringJointWorld : public PhysicsWorld
{
protected:
    Tovan::SpringJoint& Spring(GameObject& go) { return *go.QueryComponent<Tovan::SpringJoint>(); }
};

TEST_F(SpringJointWorld, ReversedDistancesReachTheKitInOrder)
{
    GameObject& go = Make("Sprung", Vector3f(), {Tovan::SpringJoint::GetTypeStatic()});
    Tovan::SpringJoint& joint = Spring(go);
    pk::calllog::setEnabled(true);
    pk::calllog::clear();
    // Setting the minimum to 5 and the maximum to 3 is allowed. The kit receives the smaller value
    // as its minimum, while the component keeps both as given, as the end of the test shows.
    joint.SetMinDistance(5.0f);
    joint.SetMaxDistance(3.0f);
    EXPECT_EQ(std::string(pk::calllog::lastWithPrefix("DistanceJoint::setMinDistance")), "DistanceJoint::setMinDistance(3)");
    EXPECT_EQ(std::string(pk::calllog::lastWithPrefix("DistanceJoint::setMaxDistance")), "DistanceJoint::setMaxDistance(5)");
    // Created again from the stored values, the order holds too.
    go.Deactivate(kNormalDeactivate);
    pk::calllog::clear();
    go.Activate();
    pk::calllog::setEnabled(false);
    // The log was cleared after the deactivation, so this line must come from the new joint. A
    // null result has to stop the test, because a string cannot be built from it.
    ASSERT_NE(pk::calllog::lastWithPrefix("DistanceJoint::setMinDistance"), nullptr);
    EXPECT_EQ(std::string(pk::calllog::lastWithPrefix("DistanceJoint::setMinDistance")), "DistanceJoint::setMinDistance(3)");
    EXPECT_EQ(joint.GetMinDistance(), 5.0f);
    EXPECT_EQ(joint.GetMaxDistance(), 3.0f);
}

TEST_F(SpringJointWorld, SettersClampTheirValues)
{
    GameObject& go = Make("Sprung", Vector3f(), {Tovan::SpringJoint::GetTypeStatic()});
    Tovan::SpringJoint& joint = Spring(go);
    // One value for each bound: a negative spring becomes 0, a zero tolerance is raised to a tiny
    // positive value, and a huge distance is cut to about a hundredth of the largest float.
    joint.SetSpring(-1.0f);
    joint.SetTolerance(0.0f);
    joint.SetMaxDistance(1e38f);
    EXPECT_EQ(joint.GetSpring(), 0.0f);
    EXPECT_EQ(joint.GetTolerance(), 1.00000005e-20f);
    EXPECT_EQ(joint.GetMaxDistance(), 3.402823e36f);
}

TEST_F(SpringJointWorld, MaximumDistanceKeepsTheAnchorsTogether)
{
    GameObject& go = Make("Sprung", Vector3f(), {Tovan::SpringJoint::GetTypeStatic()});
    Tovan::SpringJoint& joint = Spring(go);
    // The body hangs at the end of the range from a world point 2 above it.
    joint.SetAutoConfigureConnectedAnchor(false);
    // Automatic configuration would derive this anchor from the body's own place, so it has to be
    // off for the point given here to count.
    joint.SetConnectedAnchor(Vector3f(0.0f, 2.0f, 0.0f));
    joint.SetSpring(1000.0f);
    joint.SetDamper(20.0f);
    joint.SetMaxDistance(2.0f);
    float farthest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        farthest = std::max(farthest, Magnitude(TransformOf(go).GetPosition() - Vector3f(0.0f, 2.0f, 0.0f)));
    }
    // The body starts at the origin, 2 away from the anchor, and gravity pulls it straight
    // outwards. The maximum distance may give by 0.05 at most, and the lower check makes sure the
    // body did hang near the end of the range.
    EXPECT_LE(farthest, 2.05f);
    EXPECT_GT(farthest, 1.9f);
}
} // namespace
} // namespace physicstests

namespace physicstests
{
namespace
{
class HingeKindWorld : public PhysicsWorld
{
};

TEST_F(HingeKindWorld, SpringModeBuildsATwistDrivenJointAndTheMotorSwitchesBack)
{
    GameObject& go = Make("Hinged", Vector3f(0.0f, 5.0f, 0.0f), {Tovan::HingeJoint::GetTypeStatic()});
    Tovan::HingeJoint& hinge = *go.QueryComponent<Tovan::HingeJoint>();
    // With the spring on and the motor off, the hinge is built as a D6 joint driven about its
    // twist axis.
    hinge.SetUseSpring(true);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(hinge.GetKitJoint()->getType(), pk::kJointD6);
    // The motor takes precedence over the spring: both are on now, and the joint is built as a
    // revolute one.
    hinge.SetUseMotor(true);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(hinge.GetKitJoint()->getType(), pk::kJointRevolute);
    // Spring off while the motor is off keeps the twist-driven joint with a zero drive.
    hinge.SetUseMotor(false);
    EXPECT_EQ(hinge.GetKitJoint()->getType(), pk::kJointD6);
    hinge.SetUseSpring(false);
    EXPECT_EQ(hinge.GetKitJoint()->getType(), pk::kJointD6);
    // The cast relies on the type checked just above.
    EXPECT_EQ(static_cast<pk::D6Joint*>(hinge.GetKitJoint())->getDrive(pk::kD6DriveTwist).stiffness, 0.0f);
}

TEST_F(HingeKindWorld, AHingeWhoseKindSwitchedStillBreaksAndReports)
{
    GameObject& go = Make("Heavy", Vector3f(0.0f, 5.0f, 0.0f), {Tovan::HingeJoint::GetTypeStatic(), JointBreakListener::GetTypeStatic()});
    Get<Rigidbody>(go)->SetMass(5.0f);
    Tovan::HingeJoint& hinge = *go.QueryComponent<Tovan::HingeJoint>();
    // The break force is set while the hinge is a D6 joint, and the motor then rebuilds it as a
    // revolute one. The new joint must take over both the break force and the reporting. The
    // weight of 49.05 is well above 10, so one step is enough.
    hinge.SetUseSpring(true);
    hinge.SetBreakForce(10.0f);
    hinge.SetUseMotor(true);
    Step();
    EXPECT_EQ(Get<JointBreakListener>(go)->forces.size(), 1u);
    EXPECT_EQ(Get<Tovan::HingeJoint>(go), nullptr);
}
} // namespace
} // namespace physicstests

namespace physicstests
{
namespace
{
TEST(ConfigurableJointClamps, LimitsAreClampedByTheirUse)
{
    // Zero is kept as it is by both clamps. Any other linear limit is at least 0.001, and any
    // other swing limit lies between 3 and 177 degrees. So -5 becomes 0.001 as a linear limit and
    // 3 as a swing limit.
    const struct
    {
        float given, linear, swing;
    } cases[] = {{0.0005f, 0.001f, 3.0f}, {-5.0f, 0.001f, 3.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 3.0f}, {200.0f, 200.0f, 177.0f}};
    for (const auto& c : cases)
    {
        Tovan::SoftJointLimit limit;
        limit.limit = c.given;
        limit.bounciness = 2.0f;
        EXPECT_EQ(Tovan::ClampLinearLimit(limit).limit, c.linear) << c.given;
        EXPECT_EQ(Tovan::ClampSwingLimit(limit).limit, c.swing) << c.given;
        EXPECT_EQ(Tovan::ClampSwingLimit(limit).bounciness, 1.0f);
    }
    // The twist limits are clamped against each other. A low limit of 50 comes down to the high
    // limit of 30, and a high limit of -200 comes up to the low limit of -10, so the range cannot
    // be reversed.
    Tovan::SoftJointLimit low, high;
    low.limit = 50.0f;
    high.limit = 30.0f;
    EXPECT_EQ(Tovan::ClampLowTwistLimit(low, high).limit, 30.0f);
    low.limit = -10.0f;
    high.limit = -200.0f;
    EXPECT_EQ(Tovan::ClampHighTwistLimit(low, high).limit, -10.0f);
}

TEST(ConfigurableJointClamps, LinearContactDistanceFollowsBounciness)
{
    // A contact distance that is given is sent as it is. When it is 0, a limit without bounciness
    // gets 0.2, and a bouncing one gets a tiny distance.
    const struct
    {
        float bounciness, contactDistance, sent;
    } cases[] = {{0.0f, 0.0f, 0.2f}, {0.0f, 0.5f, 0.5f}, {0.1f, 0.0f, 9.99999975e-6f}};
    for (const auto& c : cases)
    {
        Tovan::SoftJointLimit limit;
        limit.limit = 1.0f;
        limit.bounciness = c.bounciness;
        limit.contactDistance = c.contactDistance;
        EXPECT_EQ(Tovan::LinearLimitFor(limit, Tovan::SoftJointLimitSpring()).contactDistance, c.sent);
    }
    // A twist pair of -10 to 10 degrees with a contact distance of 90: capped at the range on the
    // configurable joint, not on the character joint.
    Tovan::SoftJointLimit low, high;
    low.limit = -10.0f;
    high.limit = 10.0f;
    low.contactDistance = 90.0f;
    // The last argument switches the cap on. The range of 20 degrees is 0.349 radians and the 90
    // degrees asked for are 1.5708, so the capped call returns the range and the other returns the
    // full distance.
    EXPECT_NEAR(Tovan::TwistLimitFor(low, high, Tovan::SoftJointLimitSpring(), true).contactDistance, 0.349f, 0.001f);
    EXPECT_NEAR(Tovan::TwistLimitFor(low, high, Tovan::SoftJointLimitSpring(), false).contactDistance, 1.5708f, 0.001f);
}

class ConfigurableWorld : public PhysicsWorld
{
protected:
    Tovan::ConfigurableJoint& Configurable(GameObject& go) { return *go.QueryComponent<Tovan::ConfigurableJoint>(); }
    // The cast is valid only while the component has a kit joint and that joint is a D6 joint.
    pk::D6Joint& Kit(GameObject& go) { return *static_cast<pk::D6Joint*>(Configurable(go).GetKitJoint()); }
};

TEST_F(ConfigurableWorld, ZeroSwingLimitSendsAQuarterTurnAndLocksALimitedSwing)
{
    GameObject& go = Make("Configured", Vector3f(), {Tovan::ConfigurableJoint::GetTypeStatic()});
    Tovan::ConfigurableJoint& joint = Configurable(go);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    // No swing limit has been set, so it is zero when the axis becomes limited. The axis is then
    // locked, and the kit receives a quarter turn (π / 2) as the angle in place of the zero.
    joint.SetMotion(Tovan::ConfigurableJoint::kAngularY, Tovan::ConfigurableJoint::kLimited);
    joint.SetMotion(Tovan::ConfigurableJoint::kX, Tovan::ConfigurableJoint::kLimited);
    EXPECT_FLOAT_EQ(Kit(go).getSwingLimit().yAngle, 1.5707964f);
    EXPECT_EQ(Kit(go).getMotion(pk::kD6AxisSwing1), pk::kD6Locked);
    // A zero linear limit locks a limited linear axis while the component keeps it limited.
    EXPECT_EQ(Kit(go).getMotion(pk::kD6AxisX), pk::kD6Locked);
    EXPECT_EQ(joint.GetMotion(Tovan::ConfigurableJoint::kX), Tovan::ConfigurableJoint::kLimited);
}

TEST_F(ConfigurableWorld, AnUnknownMotionIsRefusedAndTheAxisStaysFree)
{
    GameObject& go = Make("Configured", Vector3f(), {Tovan::ConfigurableJoint::GetTypeStatic()});
    LogCapture log;
    // 7 is not one of the motion values. The call must log one message and leave the axis free, as
    // it was.
    Configurable(go).SetMotion(Tovan::ConfigurableJoint::kY, 7);
    EXPECT_EQ(Kit(go).getMotion(pk::kD6AxisY), pk::kD6Free);
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(ConfigurableWorld, SwappedBodiesPutTheOwnBodySecond)
{
    GameObject& go = Make("Configured", Vector3f(), {Tovan::ConfigurableJoint::GetTypeStatic()});
    Tovan::ConfigurableJoint& joint = Configurable(go);
    joint.SetSwapBodies(true);
    pk::RigidActor* actor0;
    pk::RigidActor* actor1;
    Kit(go).getActors(actor0, actor1);
    // A null first actor is the world, so the joint's own body has moved to the second place.
    EXPECT_EQ(actor0, nullptr);
    EXPECT_EQ(actor1, Get<Rigidbody>(go)->GetActor());
    // Building the joint again must give the same order; swapping on top of an earlier swap would
    // put the own body first again.
    joint.Create();
    pk::RigidActor* again0;
    pk::RigidActor* again1;
    Kit(go).getActors(again0, again1);
    EXPECT_EQ(again0, actor0);
    EXPECT_EQ(again1, actor1);
}

TEST_F(ConfigurableWorld, TargetsAreSanitised)
{
    GameObject& go = Make("Configured", Vector3f(), {Tovan::ConfigurableJoint::GetTypeStatic()});
    Tovan::ConfigurableJoint& joint = Configurable(go);
    joint.SetTargetRotation(Quaternionf(std::nanf(""), 0.0f, 0.0f, 1.0f));
    joint.SetTargetPosition(Vector3f(__builtin_inff(), 0.0f, 0.0f));
    // A NaN component must not reach the kit, and here the result is the identity rotation. An
    // infinite position component is replaced by the largest finite float.
    EXPECT_EQ(joint.GetTargetRotation().x, 0.0f);
    EXPECT_EQ(joint.GetTargetRotation().w, 1.0f);
    EXPECT_EQ(joint.GetTargetPosition().x, 3.40282326e38f);
}
} // namespace
} // namespace physicstests

namespace physicstests
{
namespace
{
class CharacterWorld : public PhysicsWorld
{
protected:
    Tovan::CharacterJoint& Character(GameObject& go) { return *go.QueryComponent<Tovan::CharacterJoint>(); }
    pk::D6Joint& Kit(GameObject& go) { return *static_cast<pk::D6Joint*>(Character(go).GetKitJoint()); }
};

TEST_F(CharacterWorld, AResetJointSendsItsDefaultLimits)
{
    GameObject& go = Make("Limb", Vector3f(), {Tovan::CharacterJoint::GetTypeStatic()});
    ASSERT_NE(Character(go).GetKitJoint(), nullptr);
    // The defaults in degrees are -20 to 70 for the twist and 40 for both swings, which gives
    // -0.349, 1.2217 and 0.698 radians.
    const pk::JointAngularLimitPair twist = Kit(go).getTwistLimit();
    EXPECT_NEAR(twist.lower, -0.349f, 0.001f);
    EXPECT_NEAR(twist.upper, 1.2217f, 0.0001f);
    EXPECT_FLOAT_EQ(twist.contactDistance, 0.2f);
    EXPECT_NEAR(Kit(go).getSwingLimit().yAngle, 0.698f, 0.001f);
    EXPECT_NEAR(Kit(go).getSwingLimit().zAngle, 0.698f, 0.001f);
    // The limb can turn but not slide away from its anchor: the X axis is locked while the twist
    // is only limited.
    EXPECT_EQ(Kit(go).getMotion(pk::kD6AxisX), pk::kD6Locked);
    EXPECT_EQ(Kit(go).getMotion(pk::kD6AxisTwist), pk::kD6Limited);
}

TEST_F(CharacterWorld, LimitsAndProjectionAreClamped)
{
    GameObject& go = Make("Limb", Vector3f(), {Tovan::CharacterJoint::GetTypeStatic()});
    Tovan::CharacterJoint& joint = Character(go);
    // 270 degrees is cut to 180, and the kit gets the same angle in radians, π.
    joint.SetProjectionAngle(270.0f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    EXPECT_FLOAT_EQ(Kit(go).getProjectionAngularTolerance(), 3.1415927f);
    // A low twist limit above the high one meets it and locks the twist.
    joint.SetLowTwistLimit(Tovan::SoftJointLimit{100.0f, 0.0f, 0.0f});
    // The high limit is 70 by default, so the 100 given is lowered to 70. The range is then empty,
    // and a limited twist without a range is sent as locked.
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 70.0f);
    EXPECT_EQ(Kit(go).getMotion(pk::kD6AxisTwist), pk::kD6Locked);
    joint.SetSwing1Limit(Tovan::SoftJointLimit{0.0f, 0.0f, 0.0f});
    // A zero swing limit is handled as on the configurable joint: the axis is locked and a quarter
    // turn is sent as its angle.
    EXPECT_EQ(Kit(go).getMotion(pk::kD6AxisSwing1), pk::kD6Locked);
    EXPECT_FLOAT_EQ(Kit(go).getSwingLimit().yAngle, 1.5707964f);
}

TEST_F(CharacterWorld, ALimbHangsWithinItsSwingCone)
{
    // The limb hangs out along +X from a world pivot; its swing about Z is limited to 40 degrees.
    GameObject& go = Make("Limb", Vector3f(1.0f, 5.0f, 0.0f), {Tovan::CharacterJoint::GetTypeStatic()});
    Tovan::CharacterJoint& joint = Character(go);
    joint.SetAnchor(Vector3f(-1.0f, 0.0f, 0.0f));
    Step(100);
    const Vector3f p = TransformOf(go).GetPosition();
    // The angle below the horizontal as seen from the pivot at (0, 5, 0): the drop over the
    // distance outwards. A limb pointing along +X gives 0, and one hanging straight down would
    // give 90.
    const float angle = std::atan2(5.0f - p.y, p.x - 0.0f) * 180.0f / 3.1415927f;
    EXPECT_LE(angle, 42.0f);
    // The limb must still be one unit from its pivot, which shows that the anchor held while it
    // swung.
    EXPECT_NEAR(Magnitude(p - Vector3f(0.0f, 5.0f, 0.0f)), 1.0f, 0.01f);
}
} // namespace
} // namespace physicstests

namespace physicstests
{
// Joint data as older files hold it.
struct OldDrive
{
    // The values differ from one another, so a field read into the wrong place would show. The cap
    // of 50 is the one that reading is expected to drop.
    float positionSpring = 1.0f;
    float positionDamper = 2.0f;
    float maximumForce = 50.0f;
    // Declared under the name JointDrive, so the stored data carries that type name and not the
    // name of this struct.
    DECLARE_SERIALIZE_NO_PPTR(JointDrive)
};
template<class TransferFunction>
void OldDrive::Transfer(TransferFunction& transfer)
{
    // Marks the data as the first version of the layout, which lets the reader tell this drive
    // from a current one.
    transfer.SetVersion(1);
    TRANSFER(positionSpring);
    TRANSFER(positionDamper);
    TRANSFER(maximumForce);
}

class StoredConfigurableVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredConfigurableVersion1, Object)
public:
    StoredConfigurableVersion1(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // In the old form each limit has its own spring and damper, as the third and fourth values.
    // The larger spring is on the low limit and the larger damper on the high one, so taking both
    // from a single limit would fail the test.
    Tovan::SoftJointLimitOld m_LowAngularXLimit{-10.0f, 0.5f, 10.0f, 1.0f};
    Tovan::SoftJointLimitOld m_HighAngularXLimit{20.0f, 0.25f, 5.0f, 3.0f};
    OldDrive m_XDrive;
};
template<class TransferFunction>
void StoredConfigurableVersion1::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER(m_LowAngularXLimit);
    TRANSFER(m_HighAngularXLimit);
    TRANSFER(m_XDrive);
}
IMPLEMENT_OBJECT_CLASS(StoredConfigurableVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 3561})
IMPLEMENT_TRANSFERS(StoredConfigurableVersion1)

struct OldLimits
{
    // The old form has a bounce for each end, where today's limits have a single bounciness.
    float min = -5.0f;
    float max = 5.0f;
    float minBounce = 0.3f;
    float maxBounce = 0.7f;
    DECLARE_SERIALIZE_NO_PPTR(JointLimits)
};
template<class TransferFunction>
void OldLimits::Transfer(TransferFunction& transfer)
{
    TRANSFER(min);
    TRANSFER(max);
    TRANSFER(minBounce);
    TRANSFER(maxBounce);
}

class StoredHingeBounces : public Object
{
    DECLARE_OBJECT_CLASS(StoredHingeBounces, Object)
public:
    StoredHingeBounces(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    OldLimits m_Limits;
};
template<class TransferFunction>
void StoredHingeBounces::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Limits);
}
IMPLEMENT_OBJECT_CLASS(StoredHingeBounces, {.persistentTypeID = kFirstTestPersistentTypeID + 3562})
IMPLEMENT_TRANSFERS(StoredHingeBounces)

namespace
{
// Uses the physics world for its setup only. The objects come from NewObject and not from Make, so
// the tests destroy them themselves.
class JointStoredForms : public PhysicsWorld
{
};

TEST_F(JointStoredForms, FirstFormLimitsShareTheStifferSpringAndOldDrivesLoseTheirCap)
{
    Tovan::ConfigurableJoint* joint = NewObject<Tovan::ConfigurableJoint>();
    StoredConfigurableVersion1* old = NewObject<StoredConfigurableVersion1>();
    storedlayout::StoredObject stored;
    // Writes the old object with its own layout, then reads that data into a current joint. The
    // read has to match the stored fields to those of the newer type.
    storedlayout::Store(*old, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *joint));
    EXPECT_EQ(joint->GetLowAngularXLimit().limit, -10.0f);
    EXPECT_EQ(joint->GetLowAngularXLimit().bounciness, 0.5f);
    // The old layout has no contact distance, so the field ends up as 0.
    EXPECT_EQ(joint->GetLowAngularXLimit().contactDistance, 0.0f);
    EXPECT_EQ(joint->GetHighAngularXLimit().limit, 20.0f);
    const Tovan::SoftJointLimitSpring spring = joint->GetAngularXLimitSpring();
    // One spring now serves both ends and takes the larger of each value: 10 from 10 and 5, and 3
    // from 1 and 3.
    EXPECT_EQ(spring.spring, 10.0f);
    EXPECT_EQ(spring.damper, 3.0f);
    EXPECT_EQ(joint->GetDrive(Tovan::ConfigurableJoint::kXDrive).positionSpring, 1.0f);
    // The stored cap was 50, but for a drive of the first version it is replaced by the largest
    // float, so the drive is in effect unlimited. The spring value passes through unchanged.
    EXPECT_EQ(joint->GetDrive(Tovan::ConfigurableJoint::kXDrive).maximumForce, 3.4028235e38f);
    DestroySingleObject(old);
    DestroySingleObject(joint);
}

TEST_F(JointStoredForms, OldHingeLimitsTakeTheLargerBounce)
{
    Tovan::HingeJoint* hinge = NewObject<Tovan::HingeJoint>();
    StoredHingeBounces* old = NewObject<StoredHingeBounces>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *hinge));
    // The larger of 0.3 and 0.7 is kept; the limits themselves are read as stored.
    EXPECT_FLOAT_EQ(hinge->GetLimits().bounciness, 0.7f);
    EXPECT_EQ(hinge->GetLimits().min, -5.0f);
    DestroySingleObject(old);
    DestroySingleObject(hinge);
}
} // namespace
} // namespace physicstests

namespace physicstests
{
namespace
{
TEST_F(JointStoredForms, CurrentFormsReadBackWhatWasWritten)
{
    Tovan::ConfigurableJoint* source = NewObject<Tovan::ConfigurableJoint>();
    // Reset gives the source its default values before the setters change some of them.
    source->Reset();
    source->SetLowAngularXLimit(Tovan::SoftJointLimit{-15.0f, 0.25f, 2.0f});
    source->SetDrive(Tovan::ConfigurableJoint::kSlerpDrive, Tovan::JointDrive{3.0f, 4.0f, 5.0f});
    source->SetBreakForce(12.0f);
    source->SetMassScale(2.0f);
    Tovan::ConfigurableJoint* target = NewObject<Tovan::ConfigurableJoint>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*source, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *target));
    EXPECT_EQ(target->GetLowAngularXLimit().limit, -15.0f);
    EXPECT_EQ(target->GetLowAngularXLimit().contactDistance, 2.0f);
    EXPECT_EQ(target->GetDrive(Tovan::ConfigurableJoint::kSlerpDrive).maximumForce, 5.0f);
    EXPECT_EQ(target->GetBreakForce(), 12.0f);
    EXPECT_EQ(target->GetMassScale(), 2.0f);
    // Nothing in this test sets the projection angle, so 180 is the default.
    EXPECT_EQ(target->GetProjectionAngle(), 180.0f);

    Tovan::SpringJoint* spring = NewObject<Tovan::SpringJoint>();
    spring->Reset();
    // The reversed distances must be stored as they were set. Ordering them is left to the moment
    // they are sent to the kit, so a joint that is read back still returns 5 and 3.
    spring->SetMinDistance(5.0f);
    spring->SetMaxDistance(3.0f);
    Tovan::SpringJoint* springTarget = NewObject<Tovan::SpringJoint>();
    storedlayout::StoredObject springStored;
    storedlayout::Store(*spring, springStored);
    ASSERT_TRUE(storedlayout::SafeRead(springStored, *springTarget));
    EXPECT_EQ(springTarget->GetMinDistance(), 5.0f);
    EXPECT_EQ(springTarget->GetMaxDistance(), 3.0f);
    EXPECT_EQ(springTarget->GetSpring(), 10.0f);
    // The casts to Object* give the list one element type, so a single loop can destroy joints of
    // both classes.
    for (Object* o : {static_cast<Object*>(source), static_cast<Object*>(target), static_cast<Object*>(spring), static_cast<Object*>(springTarget)})
        DestroySingleObject(o);
}
} // namespace
} // namespace physicstests
