/*
 * Joints are tried against a live scene: each test makes one or two bodies, ties them to each
 * other or to the world, and most then step the simulation and read back pose, angle, twist or
 * reported force. The fixture puts a recorder on the scene, so a break during a step lands in a
 * list the test can read afterwards. A null actor stands for the world, and its frame is then a
 * world pose. Angles are those of actor one as seen from actor zero, so swapping the two flips the
 * sign.
 */
#include <cmath>
#include "External/PhysicsKit/Joint.h"
#include "External/PhysicsKit/Tests/KitFixture.h"

namespace kittest
{
namespace
{
const float kDeg = 3.1415927f / 180.0f;
// A joint frame whose X axis is the world's Z axis.
const pk::Quat kXToZ(0.0f, -0.70710677f, 0.0f, 0.70710677f);
// A joint frame whose X axis is the world's Y axis.
const pk::Quat kXToY(0.0f, 0.0f, 0.70710677f, 0.70710677f);

// Keeps one force magnitude per broken joint, so the length of the list is also the number of
// reports. Contacts and triggers are ignored.
class Breaks : public pk::SimulationEventCallback
{
public:
    void onContact(const pk::ContactPairHeader&, const pk::ContactPair*, uint32_t) override {}
    void onTrigger(pk::TriggerPair*, uint32_t) override {}
    void onConstraintBreak(pk::Joint** joints, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            pk::Vec3 force, torque;
            joints[i]->getForce(force, torque);
            forces.push_back(std::sqrt(force.x * force.x + force.y * force.y + force.z * force.z));
        }
    }
    std::vector<float> forces;
};

class KitJoint : public KitTest
{
protected:
    void SetUp() override
    {
        // The order matters: the callback can be set only once MakeScene has filled in the scene.
        KitTest::SetUp();
        MakeScene();
        scene->setSimulationEventCallback(&breaks);
    }
    pk::RigidDynamic* Box(const pk::Vec3& position, float mass = 1.0f)
    {
        pk::RigidDynamic* body = AddDynamic(pk::Geometry::box(pk::Vec3(0.1f, 0.1f, 0.1f)), position);
        body->setMass(mass);
        // A solid cube with half extents 0.1 would have m * (0.2² + 0.2²) / 12, about 0.0067 m.
        // The tensor set here is 15 times that and equal about all three axes.
        body->setMassSpaceInertiaTensor(pk::Vec3(0.1f * mass, 0.1f * mass, 0.1f * mass));
        return body;
    }
    Breaks breaks;
};

TEST_F(KitJoint, FixedJointHoldsABodyToTheWorld)
{
    pk::RigidDynamic* body = Box(pk::Vec3(0.0f, 5.0f, 0.0f));
    // The world frame sits where the body starts, so the joint begins with no error to correct.
    pk::FixedJoint* joint = pk::createFixedJoint(*physics, body, pk::Transform(), nullptr, pk::Transform(pk::Vec3(0.0f, 5.0f, 0.0f)));
    ASSERT_NE(joint, nullptr);
    // Two seconds of free fall would take the body almost 20 m down, so staying within 0.01 shows
    // the joint at work.
    Step(0.02f, 100);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 0.01f);
    EXPECT_TRUE(breaks.forces.empty());
}

TEST_F(KitJoint, RevoluteLimitsHoldTheAngleOfActorOneRelativeToActorZero)
{
    // The body hangs out along +X and falls about world Z: the world turns positively relative to
    // it, so the upper limit is the one it comes to rest against.
    pk::RigidDynamic* body = Box(pk::Vec3(1.0f, 0.0f, 0.0f));
    // The body's frame lies at -1 along its own X, which puts the hinge at the world origin with
    // the body one unit out.
    pk::RevoluteJoint* hinge = pk::createRevoluteJoint(*physics, body, pk::Transform(pk::Vec3(-1.0f, 0.0f, 0.0f), kXToZ), nullptr,
                                                       pk::Transform(pk::Vec3(), kXToZ));
    ASSERT_NE(hinge, nullptr);
    pk::JointAngularLimitPair limit;
    limit.lower = -30.0f * kDeg;
    limit.upper = 60.0f * kDeg;
    hinge->setLimit(limit);
    hinge->setRevoluteJointFlag(pk::kRevoluteLimitEnabled, true);
    // Both extremes are sampled after every step, so an overshoot that is later corrected still
    // fails the test. The seeds make the first sample replace both.
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 150; ++i)
    {
        Step();
        low = std::min(low, hinge->getAngle());
        high = std::max(high, hinge->getAngle());
    }
    EXPECT_GE(low, -32.0f * kDeg);
    EXPECT_LE(high, 62.0f * kDeg);
    EXPECT_NEAR(hinge->getAngle(), 60.0f * kDeg, 2.0f * kDeg);
}

TEST_F(KitJoint, RevoluteDriveTurnsActorOneRelativeToActorZeroAtItsVelocity)
{
    scene->setGravity(pk::Vec3());
    pk::RigidDynamic* body = Box(pk::Vec3());
    pk::RevoluteJoint* hinge = pk::createRevoluteJoint(*physics, nullptr, pk::Transform(pk::Vec3(), kXToY), body, pk::Transform(pk::Vec3(), kXToY));
    ASSERT_NE(hinge, nullptr);
    hinge->setDriveVelocity(1.5f);
    hinge->setDriveForceLimit(1000.0f);
    hinge->setRevoluteJointFlag(pk::kRevoluteDriveEnabled, true);
    // Ten steps let the drive get up to speed. All 15 steps together turn at most about 0.3 s *
    // 1.5 = 0.45 rad, far from where an angle could wrap and spoil the comparison below.
    Step(0.02f, 10);
    const float before = hinge->getAngle();
    Step(0.02f, 5);
    EXPECT_NEAR(hinge->getVelocity(), 1.5f, 0.05f);
    EXPECT_GT(hinge->getAngle(), before);
}

TEST_F(KitJoint, BreaksPastTheForceThresholdAndReportsOnce)
{
    struct Case
    {
        float breakForce;
        // This is the expected outcome, read as c.breaks; plain breaks in the loop is the
        // fixture's recorder.
        bool breaks;
    } cases[] = {{10.0f, true}, {1000.0f, false}};
    for (const Case& c : cases)
    {
        breaks.forces.clear();
        // At 5 kg the body weighs 5 * 9.81 = 49.05 N, which lies between the two thresholds of 10
        // and 1000.
        pk::RigidDynamic* body = Box(pk::Vec3(0.0f, 5.0f, 0.0f), 5.0f);
        pk::FixedJoint* joint = pk::createFixedJoint(*physics, body, pk::Transform(), nullptr, pk::Transform(pk::Vec3(0.0f, 5.0f, 0.0f)));
        // The torque threshold is the largest float, which leaves the force to decide.
        joint->setBreakForce(c.breakForce, 3.4028235e38f);
        Step(0.02f, 100);
        EXPECT_EQ(breaks.forces.size(), c.breaks ? 1u : 0u) << c.breakForce;
        EXPECT_EQ((joint->getConstraintFlags() & pk::kConstraintBroken) != 0, c.breaks);
        // A failed EXPECT does not stop the test, so the list is checked again before its first
        // entry is read.
        if (c.breaks && !breaks.forces.empty())
        {
            EXPECT_NEAR(breaks.forces[0], 49.05f, 49.05f * 0.25f);
        }
        joint->release();
        body->release();
        // Takes the released body off the fixture's list, which would otherwise keep a dangling
        // pointer.
        actors.erase(std::remove(actors.begin(), actors.end(), body), actors.end());
    }
}

TEST_F(KitJoint, RefusesJoiningNothingOrAnActorToItself)
{
    pk::RigidDynamic* body = Box(pk::Vec3());
    EXPECT_EQ(pk::createFixedJoint(*physics, nullptr, pk::Transform(), nullptr, pk::Transform()), nullptr);
    EXPECT_EQ(pk::createRevoluteJoint(*physics, body, pk::Transform(), body, pk::Transform()), nullptr);
    // One error for each refused call.
    EXPECT_EQ(errors.codes.size(), 2u);
}

TEST_F(KitJoint, AReleasedActorLeavesItsJointsHoldingNothing)
{
    pk::RigidDynamic* a = Box(pk::Vec3());
    pk::RigidDynamic* b = Box(pk::Vec3(1.0f, 0.0f, 0.0f));
    // The frame on b reaches back to the origin where a stands, so both frames coincide at the
    // start.
    pk::FixedJoint* joint = pk::createFixedJoint(*physics, a, pk::Transform(), b, pk::Transform(pk::Vec3(-1.0f, 0.0f, 0.0f)));
    Step();
    b->release();
    actors.erase(std::remove(actors.begin(), actors.end(), b), actors.end());
    // The joint still exists with one end gone, and the scene has to step through that.
    Step(0.02f, 3);
    pk::RigidActor* actor0;
    pk::RigidActor* actor1;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, a);
    EXPECT_EQ(actor1, nullptr);
}
} // namespace
} // namespace kittest

namespace kittest
{
namespace
{
TEST_F(KitJoint, D6RefusesAnUnknownMotionAndLeavesTheAxisFree)
{
    pk::RigidDynamic* body = Box(pk::Vec3());
    pk::D6Joint* joint = pk::createD6Joint(*physics, body, pk::Transform(), nullptr, pk::Transform());
    ASSERT_NE(joint, nullptr);
    joint->setMotion(pk::kD6AxisX, 7);
    // Free is not the untouched state: the next test sets no motion but the twist and still finds
    // the body held along this axis.
    EXPECT_EQ(joint->getMotion(pk::kD6AxisX), pk::kD6Free);
    EXPECT_EQ(errors.codes.size(), 1u);
}

TEST_F(KitJoint, D6LockedAxesHoldABodyAndTheTwistDriveTurnsIt)
{
    scene->setGravity(pk::Vec3(0.0f, -9.81f, 0.0f));
    pk::RigidDynamic* body = Box(pk::Vec3(0.0f, 5.0f, 0.0f));
    pk::D6Joint* joint = pk::createD6Joint(*physics, nullptr, pk::Transform(pk::Vec3(0.0f, 5.0f, 0.0f), kXToY), body, pk::Transform(pk::Vec3(), kXToY));
    ASSERT_NE(joint, nullptr);
    joint->setMotion(pk::kD6AxisTwist, pk::kD6Free);
    pk::D6JointDrive drive;
    drive.stiffness = 50.0f;
    drive.damping = 5.0f;
    joint->setDrive(pk::kD6DriveTwist, drive);
    const float h = 0.25f;  // half of a 0.5 rad target
    // A quaternion stores the sine and cosine of half the angle, so 0.25 here asks for a twist of
    // 0.5 rad about the joint's X axis.
    joint->setDrivePosition(pk::Transform(pk::Vec3(), pk::Quat(std::sin(h), 0.0f, 0.0f, std::cos(h))));
    Step(0.02f, 150);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 0.01f);
    EXPECT_NEAR(joint->getTwist(), 0.5f, 0.05f);
}
} // namespace
} // namespace kittest

namespace kittest
{
namespace
{
TEST_F(KitJoint, D6TwistLimitHoldsActorOneRelativeToActorZero)
{
    scene->setGravity(pk::Vec3());
    pk::RigidDynamic* body = Box(pk::Vec3(0.0f, 5.0f, 0.0f));
    pk::D6Joint* joint = pk::createD6Joint(*physics, nullptr, pk::Transform(pk::Vec3(0.0f, 5.0f, 0.0f), kXToY), body, pk::Transform(pk::Vec3(), kXToY));
    joint->setMotion(pk::kD6AxisTwist, pk::kD6Limited);
    pk::JointAngularLimitPair limit;
    // The body starts at twist 0, outside the range, so the limit has to push it up to 0.3 and not
    // merely stop it. A limit with its sign reversed would send it the other way.
    limit.lower = 0.3f;
    limit.upper = 0.6f;
    joint->setTwistLimit(limit);
    Step(0.02f, 100);
    EXPECT_GE(joint->getTwist(), 0.3f - 0.04f);
    EXPECT_LE(joint->getTwist(), 0.6f + 0.04f);
}
} // namespace
} // namespace kittest
