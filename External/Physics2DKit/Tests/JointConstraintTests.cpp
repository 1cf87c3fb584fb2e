// The joint kinds in a stepping world: what each holds over many steps, and the rows' limits,
// motors, warm starting and wake rules.
#include <cmath>

#include "External/Physics2DKit/DistanceJoint.h"
#include "External/Physics2DKit/FrictionJoint.h"
#include "External/Physics2DKit/GearJoint.h"
#include "External/Physics2DKit/MotorJoint.h"
#include "External/Physics2DKit/MouseJoint.h"
#include "External/Physics2DKit/PrismaticJoint.h"
#include "External/Physics2DKit/PulleyJoint.h"
#include "External/Physics2DKit/RopeJoint.h"
#include "External/Physics2DKit/WheelJoint.h"
#include "External/Physics2DKit/Tests/WorldTestSupport.h"

using namespace Physics2DKitTesting;

namespace
{
constexpr int kSteps = 300;

// A default b2BodyDef makes a static body at the origin with angle 0, so a local anchor on the
// ground has the same numbers as the world point it stands for. Without a fixture, nothing can
// collide with it.
b2Body* AddGround(b2World& world)
{
    b2BodyDef def;
    return world.CreateBody(&def);
}

void StepOnce(b2World& world)
{
    world.Step(kStep, 8, 3);
}

// One body's slot pair for calling a joint's solver rows by hand.
struct HandSolver
{
    b2Position positions[2];
    b2Velocity velocities[2];
    b2SolverData data;

    // Copies the bodies' current motion into the slots, so a velocity set on a body must be set
    // before the solver is built, and results are read from the slots. data points at this
    // object's own arrays; a copied HandSolver would still work on those of the one it came from.
    HandSolver(b2Body* a, b2Body* b, bool warmStarting)
    {
        // A joint finds its bodies' slots through this index when it prepares, so it has to be set
        // before InitVelocityConstraints.
        a->m_islandIndex = 0;
        b->m_islandIndex = 1;
        b2Body* bodies[2] = {a, b};
        for (int i = 0; i < 2; ++i)
        {
            positions[i] = {bodies[i]->m_sweep.c, bodies[i]->m_sweep.a};
            velocities[i] = {bodies[i]->m_linearVelocity, bodies[i]->m_angularVelocity};
        }
        data.step.dt = kStep;
        data.step.inv_dt = 1.0f / kStep;
        // A ratio of 1 carries stored impulses over unscaled, so they can be compared exactly
        // after a preparation.
        data.step.dtRatio = 1.0f;
        data.step.velocityIterations = 8;
        data.step.positionIterations = 3;
        data.step.warmStarting = warmStarting;
        data.positions = positions;
        data.velocities = velocities;
    }
};
}

class Physics2DJointBehaviourTest : public Physics2DWorldTest
{
protected:
    b2World world{b2Vec2(0.0f, -10.0f)};
};

// The gear holds angle1 + ratio * angle2 at the value it had when the gear was made. The sum is
// watched while gravity swings the boxes; then the ratio changes, and the new sum must be driven
// to the old constant, not to one measured anew.
TEST_F(Physics2DJointBehaviourTest, GearKeepsItsCouplingAndFollowsANewRatioToTheOldConstant)
{
    b2Body* ground = AddGround(world);
    // Two boxes pivoting off their centres, far enough apart never to touch.
    b2Body* first = AddBox(world, b2_dynamicBody, b2Vec2(-4.0f, 5.0f), 1.0f, 0.25f);
    // This box is pivoted at its own centre, so its weight gives no torque and its turning comes
    // from the gear. The first one sits 0.8 to the side of its pivot, and its weight drives both.
    b2Body* second = AddBox(world, b2_dynamicBody, b2Vec2(4.0f, 5.0f), 1.0f, 0.25f);
    b2RevoluteJointDef rd;
    rd.Initialize(ground, first, b2Vec2(-4.8f, 5.0f));
    b2RevoluteJoint* joint1 = static_cast<b2RevoluteJoint*>(world.CreateJoint(&rd));
    rd.Initialize(ground, second, b2Vec2(4.0f, 5.0f));
    b2RevoluteJoint* joint2 = static_cast<b2RevoluteJoint*>(world.CreateJoint(&rd));

    b2GearJointDef gd;
    gd.joint1 = joint1;
    gd.joint2 = joint2;
    gd.ratio = 2.0f;
    b2GearJoint* gear = static_cast<b2GearJoint*>(world.CreateJoint(&gd));
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->GetBodyA(), first);
    EXPECT_EQ(gear->GetBodyB(), second);

    // Both joint angles start at 0, so the constant is 0 too: when the first box has turned by
    // 0.4, the second has to stand at -0.2.
    const float constant = joint1->GetJointAngle() + 2.0f * joint2->GetJointAngle();
    float largestSwing = 0.0f;
    for (int i = 0; i < kSteps; ++i)
    {
        StepOnce(world);
        largestSwing = b2Max(largestSwing, b2Abs(joint1->GetJointAngle()));
        ASSERT_NEAR(joint1->GetJointAngle() + 2.0f * joint2->GetJointAngle(), constant, 1e-3f) << "step " << i;
    }
    EXPECT_GT(largestSwing, 0.1f);

    gear->SetRatio(3.0f);
    EXPECT_EQ(gear->GetRatio(), 3.0f);
    // Under the old ratio angle1 is about -2 * angle2, so the new sum is off by about angle2
    // itself. That has to be more than 0.01, or an error below 1e-3 sixty steps later would prove
    // little.
    const float errorAtSwitch = b2Abs(joint1->GetJointAngle() + 3.0f * joint2->GetJointAngle() - constant);
    for (int i = 0; i < 60; ++i)
        StepOnce(world);
    const float errorAfter = b2Abs(joint1->GetJointAngle() + 3.0f * joint2->GetJointAngle() - constant);
    EXPECT_GT(errorAtSwitch, 0.01f);
    EXPECT_LT(errorAfter, 1e-3f);
}

// The weight starts 1.5 from the anchor on a rope of 2, so it first falls freely. The rope goes
// taut after a drop of sqrt(4 - 2.25), about 1.32, which takes some 31 steps; then the weight
// swings.
TEST_F(Physics2DJointBehaviourTest, RopeNeverStretchesPastItsLengthAndOnlyPulls)
{
    b2Body* ground = AddGround(world);
    b2Body* weight = AddCircle(world, b2_dynamicBody, b2Vec2(1.5f, 10.0f), 0.25f);
    b2RopeJointDef def;
    def.bodyA = ground;
    def.bodyB = weight;
    def.localAnchorA.Set(0.0f, 10.0f);
    def.localAnchorB.Set(0.0f, 0.0f);
    def.maxLength = 2.0f;
    b2RopeJoint* rope = static_cast<b2RopeJoint*>(world.CreateJoint(&def));

    bool wasTaut = false;
    for (int i = 0; i < kSteps; ++i)
    {
        StepOnce(world);
        ASSERT_LE(rope->m_impulse, 0.0f) << "step " << i;
        const float length = (rope->GetAnchorB() - rope->GetAnchorA()).Length();
        if (i >= 10)
        {
            ASSERT_LE(length, 2.005f) << "step " << i;
        }
        // Without this, the length and sign checks would also pass for a weight that never reached
        // the end of its rope.
        wasTaut = wasTaut || rope->GetLimitState() == e_atUpperLimit;
    }
    EXPECT_TRUE(wasTaut);
    EXPECT_EQ(rope->GetReactionTorque(60.0f), 0.0f);
}

// A pull of T on the first side comes with 1.5 T on the second, so a mass of 1 is balanced by 1 /
// 1.5 = 0.667. The first box has 0.7: less than the other in plain mass, yet it sinks. Its
// acceleration is about 0.29, or 3.6 units in five seconds, while the other side rises 3.6 / 1.5 =
// 2.4 of its 3.5.
TEST_F(Physics2DJointBehaviourTest, PulleyKeepsItsRopeSum)
{
    b2Body* ground = AddGround(world);
    // Nearly balanced (0.7 against 1 / 1.5), so that the light side never reaches its pulley.
    b2Body* heavy = AddBox(world, b2_dynamicBody, b2Vec2(-3.0f, 5.0f), 0.5f, 0.5f, 0.7f);
    b2Body* light = AddBox(world, b2_dynamicBody, b2Vec2(3.0f, 6.0f), 0.5f, 0.5f, 1.0f);
    b2PulleyJointDef def;
    def.Initialize(heavy, light, b2Vec2(-3.0f, 10.0f), b2Vec2(3.0f, 10.0f), b2Vec2(-3.0f, 5.5f), b2Vec2(3.0f, 6.5f), 1.5f);
    b2PulleyJoint* pulley = static_cast<b2PulleyJoint*>(world.CreateJoint(&def));
    (void)ground;

    const float constant = pulley->GetLengthA() + 1.5f * pulley->GetLengthB();
    EXPECT_FLOAT_EQ(constant, 4.5f + 1.5f * 3.5f);
    for (int i = 0; i < kSteps; ++i)
    {
        StepOnce(world);
        ASSERT_NEAR(pulley->GetCurrentLengthA() + 1.5f * pulley->GetCurrentLengthB(), constant, 0.01f) << "step " << i;
    }
    // The heavier side went down.
    EXPECT_GT(pulley->GetCurrentLengthA(), 4.6f);
}

// The fixture sits 1 unit out from the body's origin, which is the pivot, so gravity loads the
// limit row at every step.
TEST_F(Physics2DJointBehaviourTest, RevoluteWithEqualLimitsHoldsItsAngle)
{
    b2Body* ground = AddGround(world);
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position.Set(0.0f, 5.0f);
    bd.angle = 0.3f;
    b2Body* arm = world.CreateBody(&bd);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.1f, b2Vec2(1.0f, 0.0f), 0.0f);
    arm->CreateFixture(&box, 1.0f);

    b2RevoluteJointDef def;
    def.bodyA = ground;
    def.bodyB = arm;
    def.localAnchorA.Set(0.0f, 5.0f);
    def.enableLimit = true;
    // The body is created at 0.3 with a reference angle of 0, so the joint starts right on its
    // limits. Equal limits make a two-sided row that holds the angle; the drift allowed below is
    // about 2 degrees.
    def.lowerAngle = 0.3f;
    def.upperAngle = 0.3f;
    b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
    for (int i = 0; i < kSteps; ++i)
    {
        StepOnce(world);
        ASSERT_NEAR(joint->GetJointAngle(), 0.3f, 0.035f) << "step " << i;
        ASSERT_EQ(joint->m_limitState, e_equalLimits);
    }
}

TEST_F(Physics2DJointBehaviourTest, PrismaticSlidesAlongItsNormalisedAxis)
{
    b2Body* ground = AddGround(world);
    b2Body* slider = AddBox(world, b2_dynamicBody, b2Vec2(2.0f, 5.0f), 0.5f, 0.5f);
    b2PrismaticJointDef def;
    def.bodyA = ground;
    def.bodyB = slider;
    def.localAnchorA.Set(2.0f, 5.0f);
    // An axis of length 2 comes back as (0, 1). Left unscaled, it would make the translation below
    // read twice the distance moved.
    def.localAxisA.Set(0.0f, 2.0f);
    b2PrismaticJoint* joint = static_cast<b2PrismaticJoint*>(world.CreateJoint(&def));
    EXPECT_EQ(joint->GetLocalAxisA(), b2Vec2(0.0f, 1.0f));

    slider->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    for (int i = 0; i < 60; ++i)
    {
        StepOnce(world);
        ASSERT_NEAR(slider->GetPosition().x, 2.0f, 1e-3f) << "step " << i;
    }
    const float fallen = 5.0f - slider->GetPosition().y;
    // Velocity is updated before position, so 60 steps fall 10 / 3600 * (1 + 2 + ... + 60) = 5.08
    // rather than 5, which the tolerance of 0.1 covers.
    EXPECT_NEAR(fallen, 0.5f * 10.0f * 1.0f, 0.1f);
    EXPECT_NEAR(joint->GetJointTranslation(), -fallen, 1e-4f);
    EXPECT_NEAR(joint->GetJointSpeed(), slider->GetLinearVelocity().y, 1e-4f);
    EXPECT_NEAR(slider->GetAngle(), 0.0f, 1e-4f);
}

// The bob starts level with its anchor and swings down as a pendulum, so its lowest point is 10 -
// 2 = 8. The default frequency of 0 makes the joint rigid instead of a spring.
TEST_F(Physics2DJointBehaviourTest, RigidDistanceJointKeepsItsLength)
{
    b2Body* ground = AddGround(world);
    b2Body* bob = AddCircle(world, b2_dynamicBody, b2Vec2(2.0f, 10.0f), 0.25f);
    b2DistanceJointDef def;
    def.Initialize(ground, bob, b2Vec2(0.0f, 10.0f), b2Vec2(2.0f, 10.0f));
    EXPECT_FLOAT_EQ(def.length, 2.0f);
    b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(world.CreateJoint(&def));
    float lowest = 10.0f;
    for (int i = 0; i < kSteps; ++i)
    {
        StepOnce(world);
        ASSERT_NEAR((joint->GetAnchorB() - joint->GetAnchorA()).Length(), 2.0f, 0.01f) << "step " << i;
        lowest = b2Min(lowest, bob->GetPosition().y);
    }
    EXPECT_NEAR(lowest, 8.0f, 0.02f);
}

// The rows are called by hand to see the limit impulse after a single iteration, which a full step
// would hide. The lower limit may push the angle up but not pull it down, so its accumulated
// impulse stays at or above 0.
TEST_F(Physics2DJointBehaviourTest, RevoluteLimitLetsGoWithinOneVelocityIteration)
{
    b2Body* ground = AddGround(world);
    b2Body* arm = AddBox(world, b2_dynamicBody, b2Vec2(1.0f, 0.0f), 1.0f, 0.1f);
    b2RevoluteJointDef def;
    def.Initialize(ground, arm, b2Vec2(0.0f, 0.0f));
    def.enableLimit = true;
    def.lowerAngle = 0.0f;
    def.upperAngle = 1.0f;
    b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));

    // Resting on the lower limit with a pushing impulse, then turning away from it.
    joint->m_limitState = e_atLowerLimit;
    // Preparation keeps a limit impulse if the limit state is unchanged. Without the preset state
    // above, this 0.05 would be cleared before the rows ran.
    joint->m_impulse.z = 0.05f;
    arm->m_angularVelocity = 2.0f;
    HandSolver solver(ground, arm, true);
    joint->InitVelocityConstraints(solver.data);
    EXPECT_EQ(joint->m_limitState, e_atLowerLimit);
    EXPECT_EQ(joint->m_impulse.z, 0.05f);
    joint->SolveVelocityConstraints(solver.data);
    // The arm already turns away from the limit, so the row asks for a negative total and is
    // clamped at 0, giving back the whole 0.05 at once.
    EXPECT_EQ(joint->m_impulse.z, 0.0f);
    EXPECT_GT(solver.velocities[1].w, 0.0f);
}

// Both joints link the same two dynamic bodies, and no step runs between the calls, so a change in
// the awake flags or the impulses comes from the calls alone.
TEST_F(Physics2DJointBehaviourTest, LimitSwitchWakesOnlyOnChangeAndMotorSwitchAlwaysWakes)
{
    b2Body* left = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    b2Body* right = AddBox(world, b2_dynamicBody, b2Vec2(3.0f, 0.0f), 0.5f, 0.5f);
    b2RevoluteJointDef rd;
    rd.Initialize(left, right, b2Vec2(1.5f, 0.0f));
    rd.enableLimit = true;
    b2RevoluteJoint* revolute = static_cast<b2RevoluteJoint*>(world.CreateJoint(&rd));
    b2PrismaticJointDef pd;
    pd.Initialize(left, right, b2Vec2(1.5f, 0.0f), b2Vec2(1.0f, 0.0f));
    pd.enableLimit = true;
    b2PrismaticJoint* prismatic = static_cast<b2PrismaticJoint*>(world.CreateJoint(&pd));

    auto sleep = [&] {
        left->SetAwake(false);
        right->SetAwake(false);
    };
    sleep();
    // Markers put in by hand: switching a limit to the state it already has must leave them alone.
    // Both values are exact in binary, so they can be compared for equality.
    revolute->m_impulse.z = 0.5f;
    prismatic->m_impulse.z = 0.25f;
    revolute->EnableLimit(true);
    prismatic->EnableLimit(true);
    EXPECT_FALSE(left->IsAwake());
    EXPECT_FALSE(right->IsAwake());
    EXPECT_EQ(revolute->m_impulse.z, 0.5f);
    EXPECT_EQ(prismatic->m_impulse.z, 0.25f);

    revolute->SetLimits(revolute->GetLowerLimit(), revolute->GetUpperLimit());
    EXPECT_FALSE(left->IsAwake());
    EXPECT_EQ(revolute->m_impulse.z, 0.5f);
    // The limits were both 0 by default, so this is a real change: it wakes the bodies and drops
    // the impulse that belonged to the old range.
    revolute->SetLimits(-0.5f, 0.5f);
    EXPECT_TRUE(left->IsAwake());
    EXPECT_EQ(revolute->m_impulse.z, 0.0f);

    sleep();
    revolute->EnableLimit(false);
    EXPECT_TRUE(left->IsAwake() && right->IsAwake());

    // The motor switch gets the value it already has, so the waking depends on the call and not on
    // a change. The casts give the list one element type.
    for (b2Joint* joint : {static_cast<b2Joint*>(revolute), static_cast<b2Joint*>(prismatic)})
    {
        sleep();
        if (joint == revolute)
            revolute->EnableMotor(revolute->IsMotorEnabled());
        else
            prismatic->EnableMotor(prismatic->IsMotorEnabled());
        EXPECT_TRUE(left->IsAwake() && right->IsAwake());
    }
}

// With a horizontal axis the body is free along x, and the row across the axis carries its weight.
// The joint must build that impulse again from 0 in each step, although both the world and the
// hand solver have warm starting on.
TEST_F(Physics2DJointBehaviourTest, FreezeWheelNeverWarmStartsAndHoldsItsLine)
{
    b2Body* ground = AddGround(world);
    b2Body* body = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 5.0f), 0.5f, 0.5f);
    b2WheelJointDef def;
    def.Initialize(ground, body, b2Vec2(0.0f, 5.0f), b2Vec2(1.0f, 0.0f));
    def.frequencyHz = 0.0f;
    def.enableMotor = false;
    b2WheelJoint* wheel = static_cast<b2WheelJoint*>(world.CreateJoint(&def));
    ASSERT_TRUE(world.GetWarmStarting());
    // Held still by the joint, it would fall asleep and its island would no longer be solved.
    world.SetAllowSleeping(false);

    for (int i = 0; i < 60; ++i)
    {
        StepOnce(world);
        // The line row carried the weight during the step...
        ASSERT_GT(wheel->m_impulse, 0.0f);
        // ...and the next preparation starts it from nothing.
        HandSolver solver(ground, body, true);
        const b2Vec2 before = solver.velocities[1].v;
        wheel->InitVelocityConstraints(solver.data);
        ASSERT_EQ(wheel->m_impulse, 0.0f);
        ASSERT_EQ(wheel->m_springImpulse, 0.0f);
        ASSERT_EQ(wheel->m_motorImpulse, 0.0f);
        ASSERT_EQ(solver.velocities[1].v, before);
    }
    EXPECT_NEAR(body->GetPosition().y, 5.0f, 0.01f);
}

// The wheel joint keeps its axis as given. In half a second the body falls about 1.29, and along
// an axis of length 2 the joint reports about -2.58; the speed doubles in the same way.
TEST_F(Physics2DJointBehaviourTest, WheelTranslationScalesWithItsAxis)
{
    b2Body* ground = AddGround(world);
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 5.0f), 0.5f);
    b2WheelJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.localAnchorA.Set(0.0f, 5.0f);
    def.localAxisA.Set(0.0f, 2.0f);
    def.frequencyHz = 0.0f;
    b2WheelJoint* wheel = static_cast<b2WheelJoint*>(world.CreateJoint(&def));
    for (int i = 0; i < 30; ++i)
        StepOnce(world);
    const float travelled = body->GetPosition().y - 5.0f;
    EXPECT_LT(travelled, -0.5f);
    EXPECT_NEAR(wheel->GetJointTranslation(), 2.0f * travelled, 1e-4f);
    EXPECT_NEAR(wheel->GetJointLinearSpeed(), 2.0f * body->GetLinearVelocity().y, 1e-4f);
}

// The impulse is limited by its length, not per component, so it keeps pointing straight against
// the motion. The velocity (6, 8) has length 10, which gives -0.6 and -0.8 of the bound.
TEST_F(Physics2DJointBehaviourTest, FrictionImpulseStaysWithinItsBoundInTheMotionsDirection)
{
    world.SetGravity(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddGround(world);
    b2Body* puck = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    puck->SetLinearVelocity(b2Vec2(6.0f, 8.0f));
    b2FrictionJointDef def;
    def.Initialize(ground, puck, puck->GetWorldCenter());
    def.maxForce = 10.0f;
    def.maxTorque = 0.0f;
    b2FrictionJoint* friction = static_cast<b2FrictionJoint*>(world.CreateJoint(&def));

    const float bound = kStep * 10.0f;
    for (int i = 0; i < 20; ++i)
    {
        StepOnce(world);
        ASSERT_LE(friction->m_linearImpulse.Length(), bound * (1.0f + 1e-6f)) << "step " << i;
    }
    // Still sliding, so the bound is reached and the impulse opposes the motion.
    EXPECT_NEAR(friction->m_linearImpulse.Length(), bound, bound * 1e-5f);
    EXPECT_NEAR(friction->m_linearImpulse.x / bound, -0.6f, 1e-3f);
    EXPECT_NEAR(friction->m_linearImpulse.y / bound, -0.8f, 1e-3f);
    EXPECT_EQ(friction->m_angularImpulse, 0.0f);
}

// Initialize takes the offset from where the bodies stand, so setting it again changes nothing and
// has to leave them asleep.
TEST_F(Physics2DJointBehaviourTest, MotorOffsetWakesOnlyWhenItChanges)
{
    b2Body* a = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    b2Body* b = AddBox(world, b2_dynamicBody, b2Vec2(2.0f, 1.0f), 0.5f, 0.5f);
    b2MotorJointDef def;
    def.Initialize(a, b);
    EXPECT_EQ(def.linearOffset, b2Vec2(2.0f, 1.0f));
    b2MotorJoint* motor = static_cast<b2MotorJoint*>(world.CreateJoint(&def));

    a->SetAwake(false);
    b->SetAwake(false);
    motor->SetLinearOffset(motor->GetLinearOffset());
    motor->SetAngularOffset(motor->GetAngularOffset());
    EXPECT_FALSE(a->IsAwake());
    EXPECT_FALSE(b->IsAwake());
    motor->SetLinearOffset(b2Vec2(2.0f, 1.5f));
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
    EXPECT_EQ(motor->GetLinearOffset(), b2Vec2(2.0f, 1.5f));
}

class Physics2DMouseJointTest : public Physics2DWorldTest
{
protected:
    b2World world{b2Vec2(0.0f, 0.0f)};

    // The anchor is the body's origin, which is also the centre of these circles, so the pull
    // gives no torque. It goes towards the target, not towards the ground body.
    b2MouseJoint* Drag(b2Body* ground, b2Body* body, const b2Vec2& target, float maxForce, float frequency)
    {
        b2MouseJointDef def;
        def.bodyA = ground;
        def.bodyB = body;
        def.target = target;
        def.localAnchorB.Set(0.0f, 0.0f);
        def.maxForce = maxForce;
        def.frequencyHz = frequency;
        def.dampingRatio = 0.7f;
        return static_cast<b2MouseJoint*>(world.CreateJoint(&def));
    }
};

// The target is 500 away, so the spring asks for far more than 10 * kStep. The impulse is cut to
// that length and keeps its direction, 300 / 500 = 0.6 and 400 / 500 = 0.8.
TEST_F(Physics2DMouseJointTest, FarTargetPullsWithExactlyTheBoundedImpulse)
{
    b2Body* ground = AddGround(world);
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2MouseJoint* mouse = Drag(ground, body, b2Vec2(300.0f, 400.0f), 10.0f, 5.0f);
    for (int i = 0; i < 5; ++i)
    {
        StepOnce(world);
        ASSERT_NEAR(mouse->m_impulse.Length(), kStep * 10.0f, 1e-6f) << "step " << i;
        ASSERT_NEAR(mouse->m_impulse.x / (kStep * 10.0f), 0.6f, 1e-3f);
        ASSERT_NEAR(mouse->m_impulse.y / (kStep * 10.0f), 0.8f, 1e-3f);
    }
    EXPECT_EQ(mouse->GetAnchorA(), b2Vec2(300.0f, 400.0f));
}

// A maximum force of 0 leaves the spring without effect, so the spin changes by the factor applied
// at preparation, once a step: 0.98, 0.9604, 0.9412.
TEST_F(Physics2DMouseJointTest, DraggedBodyLosesTwoPercentOfItsSpinAtEveryPreparation)
{
    b2Body* ground = AddGround(world);
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    Drag(ground, body, b2Vec2(0.0f, 0.0f), 0.0f, 5.0f);
    body->SetAngularVelocity(1.0f);
    float expected = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        StepOnce(world);
        expected *= 0.98f;
        ASSERT_FLOAT_EQ(body->GetAngularVelocity(), expected) << "step " << i;
    }
}

// Two bodies with the same offset of 5 to their targets must move exactly alike, which holds if a
// frequency of 0 runs as 0.0001. They stand 10 apart in y so as not to touch, so just their x
// positions are compared.
TEST_F(Physics2DMouseJointTest, ZeroFrequencyRunsAsTheSlowestSpring)
{
    b2Body* ground = AddGround(world);
    b2Body* atZero = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2Body* atFloor = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 10.0f), 0.5f);
    b2MouseJoint* zero = Drag(ground, atZero, b2Vec2(5.0f, 0.0f), 1000.0f, 0.0f);
    b2MouseJoint* floor = Drag(ground, atFloor, b2Vec2(5.0f, 10.0f), 1000.0f, 0.0001f);
    for (int i = 0; i < 30; ++i)
        StepOnce(world);
    EXPECT_EQ(zero->m_impulse, floor->m_impulse);
    EXPECT_EQ(atZero->GetPosition().x, atFloor->GetPosition().x);
    EXPECT_EQ(atZero->GetLinearVelocity(), atFloor->GetLinearVelocity());
    EXPECT_TRUE(std::isfinite(zero->m_gamma));

    // A body without mass still gets finite terms from the guards.
    b2BodyDef kinematic;
    kinematic.type = b2_kinematicBody;
    b2Body* massless = world.CreateBody(&kinematic);
    b2MouseJoint* guarded = Drag(ground, massless, b2Vec2(1.0f, 0.0f), 10.0f, 0.0f);
    // With mass, frequency and damping all 0, the spring's stiffness and damping terms vanish, and
    // nothing but a guard keeps the divisions finite.
    guarded->SetDampingRatio(0.0f);
    HandSolver solver(ground, massless, true);
    guarded->InitVelocityConstraints(solver.data);
    EXPECT_TRUE(std::isfinite(guarded->m_gamma));
    EXPECT_TRUE(std::isfinite(guarded->m_beta));
}

TEST_F(Physics2DMouseJointTest, ShiftingTheOriginMovesTargetsAndGroundAnchors)
{
    b2Body* ground = AddGround(world);
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2Body* other = AddCircle(world, b2_dynamicBody, b2Vec2(4.0f, 0.0f), 0.5f);
    b2MouseJoint* mouse = Drag(ground, body, b2Vec2(1.0f, 2.0f), 10.0f, 5.0f);
    b2PulleyJointDef pd;
    pd.Initialize(body, other, b2Vec2(0.0f, 5.0f), b2Vec2(4.0f, 5.0f), b2Vec2(0.0f, 0.0f), b2Vec2(4.0f, 0.0f), 1.0f);
    b2PulleyJoint* pulley = static_cast<b2PulleyJoint*>(world.CreateJoint(&pd));
    b2DistanceJointDef dd;
    dd.Initialize(body, other, b2Vec2(0.0f, 0.0f), b2Vec2(4.0f, 0.0f));
    b2DistanceJoint* distance = static_cast<b2DistanceJoint*>(world.CreateJoint(&dd));

    // The new origin is subtracted from what is kept in world coordinates: the target's x becomes
    // 1 - 10 = -9. Anchors local to a body keep their numbers, and their world points follow the
    // body.
    world.ShiftOrigin(b2Vec2(10.0f, 0.0f));
    EXPECT_EQ(mouse->GetTarget(), b2Vec2(-9.0f, 2.0f));
    EXPECT_EQ(pulley->GetGroundAnchorA(), b2Vec2(-10.0f, 5.0f));
    EXPECT_EQ(pulley->GetGroundAnchorB(), b2Vec2(-6.0f, 5.0f));
    EXPECT_EQ(distance->GetLocalAnchorA(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(distance->GetAnchorA(), b2Vec2(-10.0f, 0.0f));
}

TEST_F(Physics2DMouseJointTest, SetTargetWakesASleepingBody)
{
    b2Body* ground = AddGround(world);
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2MouseJoint* mouse = Drag(ground, body, b2Vec2(0.0f, 0.0f), 10.0f, 5.0f);
    body->SetAwake(false);
    // A new force bound leaves the body asleep. Moving the target must wake it, or the body would
    // not follow.
    mouse->SetMaxForce(20.0f);
    EXPECT_FALSE(body->IsAwake());
    mouse->SetTarget(b2Vec2(1.0f, 1.0f));
    EXPECT_TRUE(body->IsAwake());
    EXPECT_EQ(mouse->GetTarget(), b2Vec2(1.0f, 1.0f));
}

// A correction factor of 1 asks for a velocity that covers the whole error in one step: 0.5 * 60 =
// 30 along x, -15 along y and 12 for the angle.
TEST_F(Physics2DJointBehaviourTest, MotorWithFullCorrectionRemovesItsErrorInOneStepWithinItsBounds)
{
    world.SetGravity(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddGround(world);
    b2Body* body = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    b2MotorJointDef def;
    def.Initialize(ground, body);
    def.linearOffset.Set(0.5f, -0.25f);
    def.angularOffset = 0.2f;
    // Bounds well above the impulse that removes the error in one step (mass 1 at 60 Hz).
    def.maxForce = 1e5f;
    // The linear row needs an impulse of about 33.5 and may use 1e5 / 60, about 1667, so clamping
    // does not disturb the result.
    def.maxTorque = 1e5f;
    def.correctionFactor = 1.0f;
    b2MotorJoint* motor = static_cast<b2MotorJoint*>(world.CreateJoint(&def));
    StepOnce(world);
    EXPECT_NEAR(body->GetPosition().x, 0.5f, 1e-4f);
    EXPECT_NEAR(body->GetPosition().y, -0.25f, 1e-4f);
    EXPECT_NEAR(body->GetAngle(), 0.2f, 1e-4f);

    // Bounds of 0 make both rows inert.
    motor->SetMaxForce(0.0f);
    motor->SetMaxTorque(0.0f);
    motor->SetLinearOffset(b2Vec2(5.0f, 5.0f));
    // The first step left the body moving at its correcting speed. Without this reset it would
    // coast on, since rows without force cannot stop it.
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
    StepOnce(world);
    EXPECT_EQ(motor->m_linearImpulse, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(motor->m_angularImpulse, 0.0f);
    EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
}
