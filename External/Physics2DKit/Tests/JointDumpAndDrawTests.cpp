// Every joint kind's dump text, the world's debug drawing, and what happens to a gear joint when
// a joint it couples goes away.
#include <string>
#include <utility>
#include <vector>

#include "External/Physics2DKit/DistanceJoint.h"
#include "External/Physics2DKit/Draw.h"
#include "External/Physics2DKit/FrictionJoint.h"
#include "External/Physics2DKit/GearJoint.h"
#include "External/Physics2DKit/MotorJoint.h"
#include "External/Physics2DKit/MouseJoint.h"
#include "External/Physics2DKit/PrismaticJoint.h"
#include "External/Physics2DKit/PulleyJoint.h"
#include "External/Physics2DKit/Rope.h"
#include "External/Physics2DKit/RopeJoint.h"
#include "External/Physics2DKit/WeldJoint.h"
#include "External/Physics2DKit/WheelJoint.h"
#include "External/Physics2DKit/Tests/WorldTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace Physics2DKitTesting;

namespace
{
// The joints' blocks of the world below, by kind. Bodies are numbered in list order (newest
// first): b 0, a 1, ground 2; joints likewise, the gear (created last) 0 and the revolute 10.
const std::pair<const char*, const char*> kGoldenJoints[] = {
    {"revolute",
     "  b2RevoluteJointDef jd;\n"
     "  jd.bodyA = bodies[2];\n"
     "  jd.bodyB = bodies[1];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.localAnchorA.Set(5.000000000000000e-01f, 1.250000000000000e+00f);\n"
     "  jd.localAnchorB.Set(-2.500000000000000e-01f, 0.000000000000000e+00f);\n"
     "  jd.referenceAngle = 1.250000000000000e-01f;\n"
     "  jd.enableLimit = bool(1);\n"
     "  jd.lowerAngle = -5.000000000000000e-01f;\n"
     "  jd.upperAngle = 7.500000000000000e-01f;\n"
     "  jd.enableMotor = bool(1);\n"
     "  jd.motorSpeed = 2.000000000000000e+00f;\n"
     "  jd.maxMotorTorque = 1.000000000000000e+01f;\n"
     "  joints[10] = m_world->CreateJoint(&jd);\n"},
    {"prismatic",
     "  b2PrismaticJointDef jd;\n"
     "  jd.bodyA = bodies[2];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.localAnchorA.Set(1.000000000000000e+00f, 2.000000000000000e+00f);\n"
     "  jd.localAnchorB.Set(0.000000000000000e+00f, 5.000000000000000e-01f);\n"
     "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
     "  jd.referenceAngle = 0.000000000000000e+00f;\n"
     "  jd.enableLimit = bool(0);\n"
     "  jd.lowerTranslation = -1.000000000000000e+00f;\n"
     "  jd.upperTranslation = 2.000000000000000e+00f;\n"
     "  jd.enableMotor = bool(0);\n"
     "  jd.motorSpeed = 5.000000000000000e-01f;\n"
     "  jd.maxMotorForce = 4.000000000000000e+00f;\n"
     "  joints[9] = m_world->CreateJoint(&jd);\n"},
    {"distance",
     "  b2DistanceJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(1);\n"
     "  jd.localAnchorA.Set(5.000000000000000e-01f, 0.000000000000000e+00f);\n"
     "  jd.localAnchorB.Set(-5.000000000000000e-01f, 0.000000000000000e+00f);\n"
     "  jd.length = 3.000000000000000e+00f;\n"
     "  jd.frequencyHz = 2.000000000000000e+00f;\n"
     "  jd.dampingRatio = 2.500000000000000e-01f;\n"
     "  joints[8] = m_world->CreateJoint(&jd);\n"},
    {"pulley",
     "  b2PulleyJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(1);\n"
     "  jd.groundAnchorA.Set(-2.000000000000000e+00f, 1.000000000000000e+01f);\n"
     "  jd.groundAnchorB.Set(2.000000000000000e+00f, 1.000000000000000e+01f);\n"
     "  jd.localAnchorA.Set(0.000000000000000e+00f, 5.000000000000000e-01f);\n"
     "  jd.localAnchorB.Set(0.000000000000000e+00f, -5.000000000000000e-01f);\n"
     "  jd.lengthA = 4.000000000000000e+00f;\n"
     "  jd.lengthB = 5.000000000000000e+00f;\n"
     "  jd.ratio = 1.500000000000000e+00f;\n"
     "  joints[7] = m_world->CreateJoint(&jd);\n"},
    {"wheel",
     "  b2WheelJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
     "  jd.localAnchorB.Set(2.500000000000000e-01f, 0.000000000000000e+00f);\n"
     "  jd.localAxisA.Set(0.000000000000000e+00f, 2.000000000000000e+00f);\n"
     "  jd.enableMotor = bool(1);\n"
     "  jd.motorSpeed = -1.000000000000000e+00f;\n"
     "  jd.maxMotorTorque = 2.000000000000000e+01f;\n"
     "  jd.frequencyHz = 4.000000000000000e+00f;\n"
     "  jd.dampingRatio = 5.000000000000000e-01f;\n"
     "  joints[5] = m_world->CreateJoint(&jd);\n"},
    {"weld",
     "  b2WeldJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.localAnchorA.Set(5.000000000000000e-01f, 5.000000000000000e-01f);\n"
     "  jd.localAnchorB.Set(-5.000000000000000e-01f, -5.000000000000000e-01f);\n"
     "  jd.referenceAngle = 2.500000000000000e-01f;\n"
     "  jd.frequencyHz = 0.000000000000000e+00f;\n"
     "  jd.dampingRatio = 0.000000000000000e+00f;\n"
     "  joints[4] = m_world->CreateJoint(&jd);\n"},
    {"friction",
     "  b2FrictionJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
     "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
     "  jd.maxForce = 3.000000000000000e+00f;\n"
     "  jd.maxTorque = 1.500000000000000e+00f;\n"
     "  joints[3] = m_world->CreateJoint(&jd);\n"},
    {"rope",
     "  b2RopeJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.localAnchorA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
     "  jd.localAnchorB.Set(0.000000000000000e+00f, -1.000000000000000e+00f);\n"
     "  jd.maxLength = 2.500000000000000e+00f;\n"
     "  joints[2] = m_world->CreateJoint(&jd);\n"},
    {"motor",
     "  b2MotorJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.linearOffset.Set(1.000000000000000e+00f, -2.000000000000000e+00f);\n"
     "  jd.angularOffset = 5.000000000000000e-01f;\n"
     "  jd.maxForce = 1.000000000000000e+02f;\n"
     "  jd.maxTorque = 5.000000000000000e+01f;\n"
     "  jd.correctionFactor = 2.500000000000000e-01f;\n"
     "  joints[1] = m_world->CreateJoint(&jd);\n"},
    {"gear",
     "  b2GearJointDef jd;\n"
     "  jd.bodyA = bodies[1];\n"
     "  jd.bodyB = bodies[0];\n"
     "  jd.collideConnected = bool(0);\n"
     "  jd.joint1 = joints[10];\n"
     "  jd.joint2 = joints[9];\n"
     "  jd.ratio = 2.000000000000000e+00f;\n"
     "  joints[0] = m_world->CreateJoint(&jd);\n"},
};

// Each kind once, with values that print exactly; the revolute and prismatic joints hang from the
// ground so that the gear couples them.
void BuildEveryKind(b2World& world)
{
    // The order of creation fixes the numbers in the expected text, because the lists run newest
    // first. A body or joint added, removed or moved here shifts the bodies[] and joints[] indices
    // of the others, and the tests that pick a body or the gear by its list position depend on it
    // too.
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2Body* a = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f, 0.5f);
    b2Body* b = AddBox(world, b2_dynamicBody, b2Vec2(3.0f, 0.0f), 0.5f, 0.5f);

    // The first joint made, so it is number 10 of 0 to 10. It has both its limit and its motor
    // switched on, so that the dump shows bool(1) for each.
    b2RevoluteJointDef revolute;
    revolute.bodyA = ground;
    revolute.bodyB = a;
    revolute.localAnchorA.Set(0.5f, 1.25f);
    revolute.localAnchorB.Set(-0.25f, 0.0f);
    revolute.referenceAngle = 0.125f;
    revolute.enableLimit = true;
    revolute.lowerAngle = -0.5f;
    revolute.upperAngle = 0.75f;
    revolute.enableMotor = true;
    revolute.motorSpeed = 2.0f;
    revolute.maxMotorTorque = 10.0f;
    b2Joint* joint1 = world.CreateJoint(&revolute);

    // The limit and the motor stay off, yet their values are set, because the dump writes them
    // whether or not they are enabled. The axis of length 2 is normalised by the joint and comes
    // out as (0, 1).
    b2PrismaticJointDef prismatic;
    prismatic.bodyA = ground;
    prismatic.bodyB = b;
    prismatic.localAnchorA.Set(1.0f, 2.0f);
    prismatic.localAnchorB.Set(0.0f, 0.5f);
    prismatic.localAxisA.Set(0.0f, 2.0f);
    prismatic.lowerTranslation = -1.0f;
    prismatic.upperTranslation = 2.0f;
    prismatic.motorSpeed = 0.5f;
    prismatic.maxMotorForce = 4.0f;
    b2Joint* joint2 = world.CreateJoint(&prismatic);

    b2DistanceJointDef distance;
    distance.bodyA = a;
    distance.bodyB = b;
    // Set by hand, as the definition's default is false. The pulley below also dumps bool(1)
    // without being told, since its definition starts with true.
    distance.collideConnected = true;
    distance.localAnchorA.Set(0.5f, 0.0f);
    distance.localAnchorB.Set(-0.5f, 0.0f);
    distance.length = 3.0f;
    distance.frequencyHz = 2.0f;
    distance.dampingRatio = 0.25f;
    world.CreateJoint(&distance);

    b2PulleyJointDef pulley;
    pulley.bodyA = a;
    pulley.bodyB = b;
    pulley.groundAnchorA.Set(-2.0f, 10.0f);
    pulley.groundAnchorB.Set(2.0f, 10.0f);
    pulley.localAnchorA.Set(0.0f, 0.5f);
    pulley.localAnchorB.Set(0.0f, -0.5f);
    pulley.lengthA = 4.0f;
    pulley.lengthB = 5.0f;
    pulley.ratio = 1.5f;
    world.CreateJoint(&pulley);

    // Takes number 6, which is why the expected blocks go from joints[7] to joints[5]. A mouse
    // joint dumps a notice in place of a definition, so it has no entry in the table.
    b2MouseJointDef mouse;
    mouse.bodyA = a;
    mouse.bodyB = b;
    mouse.target.Set(1.0f, 1.0f);
    mouse.maxForce = 5.0f;
    world.CreateJoint(&mouse);

    b2WheelJointDef wheel;
    wheel.bodyA = a;
    wheel.bodyB = b;
    wheel.localAnchorB.Set(0.25f, 0.0f);
    // Unlike the prismatic joint, the wheel keeps the length of its axis, so the dump has to show
    // (0, 2) and not (0, 1).
    wheel.localAxisA.Set(0.0f, 2.0f);
    wheel.enableMotor = true;
    wheel.motorSpeed = -1.0f;
    wheel.maxMotorTorque = 20.0f;
    wheel.frequencyHz = 4.0f;
    wheel.dampingRatio = 0.5f;
    world.CreateJoint(&wheel);

    // Frequency and damping are left at their defaults, and the dump still has to write both as 0.
    b2WeldJointDef weld;
    weld.bodyA = a;
    weld.bodyB = b;
    weld.localAnchorA.Set(0.5f, 0.5f);
    weld.localAnchorB.Set(-0.5f, -0.5f);
    weld.referenceAngle = 0.25f;
    world.CreateJoint(&weld);

    // The anchors are left unset, so the expected text has both at the body origins, (0, 0).
    b2FrictionJointDef friction;
    friction.bodyA = a;
    friction.bodyB = b;
    friction.maxForce = 3.0f;
    friction.maxTorque = 1.5f;
    world.CreateJoint(&friction);

    b2RopeJointDef rope;
    rope.bodyA = a;
    rope.bodyB = b;
    rope.localAnchorA.Set(0.0f, 1.0f);
    rope.localAnchorB.Set(0.0f, -1.0f);
    rope.maxLength = 2.5f;
    world.CreateJoint(&rope);

    b2MotorJointDef motor;
    motor.bodyA = a;
    motor.bodyB = b;
    motor.linearOffset.Set(1.0f, -2.0f);
    motor.angularOffset = 0.5f;
    motor.maxForce = 100.0f;
    motor.maxTorque = 50.0f;
    motor.correctionFactor = 0.25f;
    world.CreateJoint(&motor);

    // Its bodies come from the coupled joints, whatever the definition says.
    b2GearJointDef gear;
    // The gear takes body B of each coupled joint, here a from the revolute and b from the
    // prismatic, which is why its block names bodies[1] and bodies[0]. It has to be made after
    // both joints, and being the newest it stands at the head of the joint list.
    gear.joint1 = joint1;
    gear.joint2 = joint2;
    gear.ratio = 2.0f;
    world.CreateJoint(&gear);
}

// Records each drawing call as a kind and the points it was given.
class RecordingDraw : public b2Draw
{
public:
    // Holds copies of the points, because the vertex arrays belong to the caller and need not
    // outlive the drawing call. radius is 0 for the kinds that have none.
    struct Call
    {
        std::string kind;
        std::vector<b2Vec2> points;
        float radius;
    };
    std::vector<Call> calls;

    // The braces build the vector from the range v to v + n, so all n vertices are kept in the
    // order given.
    void DrawPolygon(const b2Vec2* v, int32_t n, const b2Color&) override { calls.push_back({"polygon", {v, v + n}, 0.0f}); }
    void DrawSolidPolygon(const b2Vec2* v, int32_t n, const b2Color&) override { calls.push_back({"solidPolygon", {v, v + n}, 0.0f}); }
    void DrawCircle(const b2Vec2& c, float r, const b2Color&) override { calls.push_back({"circle", {c}, r}); }
    // The axis is stored as a second point although it is a direction, so points[1] of this kind
    // is not a position.
    void DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2& axis, const b2Color&) override { calls.push_back({"solidCircle", {c, axis}, r}); }
    void DrawCapsule(const b2Vec2& p1, const b2Vec2& p2, float r, const b2Color&) override { calls.push_back({"capsule", {p1, p2}, r}); }
    void DrawSolidCapsule(const b2Vec2& p1, const b2Vec2& p2, float r, const b2Color&) override { calls.push_back({"solidCapsule", {p1, p2}, r}); }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color&) override { calls.push_back({"segment", {p1, p2}, 0.0f}); }
    // Keeps the position and drops the rotation.
    void DrawTransform(const b2Transform& xf) override { calls.push_back({"transform", {xf.p}, 0.0f}); }
};

// Records the joints that the world destroys on its own account, as a consequence of another call.
// A joint is gone soon after SayGoodbye returns, so the stored pointers are good for counting and
// comparing, not for reading through.
class CountingListener : public b2DestructionListener
{
public:
    std::vector<b2Joint*> joints;
    void SayGoodbye(b2Joint* joint) override { joints.push_back(joint); }
    // The base class declares this overload pure virtual as well, so it needs a body even though
    // fixtures are not counted.
    void SayGoodbye(b2Fixture*) override {}
};
}

TEST_F(Physics2DWorldTest, EveryJointKindDumpsItsDefinitionAndGearsComeLast)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    BuildEveryKind(world);
    // Ten kinds with an expected block, plus the mouse joint.
    ASSERT_EQ(world.GetJointCount(), 11);
    const std::string text = DumpOf(world);

    size_t lastOther = 0;
    for (const auto& [kind, block] : kGoldenJoints)
    {
        // The braces are part of the search, so a block matches from its first line to its last,
        // and a field added, left out or moved makes it fail.
        const size_t at = text.find(std::string("{\n") + block + "}\n");
        ASSERT_NE(at, std::string::npos) << kind << " block missing from:\n" << text;
        if (std::string(kind) != "gear")
            lastOther = b2Max(lastOther, at);
    }
    // The gear's text refers to joints[10] and joints[9], which must already exist when the dump
    // is run as code. So the gear is written last, although it is number 0 in the list.
    EXPECT_GT(text.find("b2GearJointDef"), lastOther);
    EXPECT_NE(text.find("{\nMouse joint dumping is not supported.\n}\n"), std::string::npos);
    // Each joint between its own braces: ten definitions, the mouse notice, nothing else.
    size_t braces = 0;
    // Counts the places where one block closes and the next opens. Eleven joint blocks in a row
    // have ten of them; the bound is a minimum because other parts of the dump may use braces too.
    for (size_t at = text.find("}\n{\n"); at != std::string::npos; at = text.find("}\n{\n", at + 1))
        ++braces;
    EXPECT_GE(braces, 10u);
}

// A gear holds pointers to the two joints it couples, so it cannot outlive either of them.
// Destroying the revolute joint must first destroy the gear, and must tell the listener about it.
TEST_F(Physics2DWorldTest, DestroyingACoupledJointTakesItsGearFirst)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    CountingListener listener;
    world.SetDestructionListener(&listener);
    BuildEveryKind(world);
    // The gear was made last, so it heads the list; the assertion below guards the cast that
    // relies on this.
    b2Joint* gear = world.GetJointList();
    ASSERT_EQ(gear->GetType(), e_gearJoint);
    b2Joint* revolute = static_cast<b2GearJoint*>(gear)->GetJoint1();

    world.DestroyJoint(revolute);
    // Of the 11 joints, the revolute and its gear are gone. The listener hears of the gear alone,
    // since the caller asked for the revolute's end and needs no notice of it.
    EXPECT_EQ(world.GetJointCount(), 9);
    ASSERT_EQ(listener.joints.size(), 1u);
    EXPECT_EQ(listener.joints[0], gear);
    for (b2Joint* j = world.GetJointList(); j; j = j->GetNext())
        EXPECT_NE(j->GetType(), e_gearJoint);
    const std::string text = DumpOf(world);
    EXPECT_EQ(text.find("b2GearJointDef"), std::string::npos);
    EXPECT_EQ(text.find("b2RevoluteJointDef"), std::string::npos);
    // A pointer left behind to either joint, in the world or in a body's joint list, would be
    // followed while stepping.
    for (int i = 0; i < 5; ++i)
        world.Step(kStep, 8, 3);
}

// Creation with a missing joint must fail cleanly: a null result, one log message and a world left
// as it was.
TEST_F(Physics2DWorldTest, AGearWithoutBothJointsIsRefusedWhereItIsMade)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    BuildEveryKind(world);
    b2Joint* gear = world.GetJointList();
    ASSERT_EQ(gear->GetType(), e_gearJoint);
    b2Joint* revolute = static_cast<b2GearJoint*>(gear)->GetJoint1();
    const int32_t joints = world.GetJointCount();
    const std::pair<b2Joint*, b2Joint*> pairs[] = {{revolute, nullptr}, {nullptr, revolute}, {nullptr, nullptr}};
    for (const auto& [first, second] : pairs)
    {
        b2GearJointDef def;
        // Both bodies are filled in, so the missing joint is the one reason left for refusing the
        // definition.
        def.bodyA = revolute->GetBodyB();
        def.bodyB = revolute->GetBodyA();
        def.joint1 = first;
        def.joint2 = second;
        // Made anew in each round, so the count of 1 belongs to this round's call and does not add
        // up over the three.
        LogCapture log;
        EXPECT_EQ(world.CreateJoint(&def), nullptr);
        EXPECT_EQ(log.Count("A gear joint needs the two joints it couples; it is not made"), 1u);
        EXPECT_EQ(world.GetJointCount(), joints);
    }
    // Shows that the world, with its first gear still in place, can be stepped after the refusals.
    world.Step(kStep, 8, 3);
}

TEST_F(Physics2DWorldTest, DestroyingABodyTakesTheGearsOfItsJoints)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    CountingListener listener;
    world.SetDestructionListener(&listener);
    BuildEveryKind(world);
    // The ground holds the revolute and prismatic joints, not the gear.
    b2Body* ground = world.GetBodyList()->GetNext()->GetNext();
    // Takes the revolute and prismatic joints, which hang from the ground, and with them the gear
    // that couples them: 11 - 3 = 8. The caller named none of the three, so the listener hears of
    // each.
    world.DestroyBody(ground);
    EXPECT_EQ(world.GetJointCount(), 8);
    EXPECT_EQ(listener.joints.size(), 3u);
    EXPECT_EQ(DumpOf(world).find("b2GearJointDef"), std::string::npos);
    // And a body that is one of the gear's own ends.
    b2World second(b2Vec2(0.0f, -10.0f));
    BuildEveryKind(second);
    // The head of the body list is b, the newest. All joints but the revolute, which links the
    // ground and a, have b as an end, so one joint is left.
    second.DestroyBody(second.GetBodyList());
    EXPECT_EQ(second.GetJointCount(), 1);
}

TEST_F(Physics2DWorldTest, DebugDrawingFollowsItsFlagsAndDrawsChainsAsSegmentsWithVertexMarks)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    // Three points make two edges. Each edge is drawn as a segment followed by a circle at its
    // starting point, which gives four calls; the last point gets no mark.
    const b2Vec2 points[3] = {b2Vec2(-5.0f, 0.0f), b2Vec2(0.0f, -1.0f), b2Vec2(5.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    ground->CreateFixture(&chain, 0.0f);

    RecordingDraw draw;
    draw.SetFlags(b2Draw::e_shapeBit);
    world.SetDebugDraw(&draw);
    world.DrawDebugData();
    ASSERT_EQ(draw.calls.size(), 4u);
    EXPECT_EQ(draw.calls[0].kind, "segment");
    EXPECT_EQ(draw.calls[0].points[0], points[0]);
    EXPECT_EQ(draw.calls[0].points[1], points[1]);
    EXPECT_EQ(draw.calls[1].kind, "circle");
    EXPECT_EQ(draw.calls[1].points[0], points[0]);
    EXPECT_EQ(draw.calls[1].radius, 0.05f);
    EXPECT_EQ(draw.calls[2].kind, "segment");
    EXPECT_EQ(draw.calls[3].kind, "circle");
    EXPECT_EQ(draw.calls[3].points[0], points[1]);

    // Joints: a distance joint is one segment, a pulley three, a mouse joint nothing, and the
    // other kinds three (body to anchor, anchor to anchor, anchor to body).
    draw.calls.clear();
    draw.SetFlags(b2Draw::e_jointBit);
    // A world of its own, so the chain does not take part. The eight kinds with three segments are
    // revolute, prismatic, wheel, weld, friction, rope, motor and gear, and the total is 1 + 3 +
    // 24 = 28.
    b2World joints(b2Vec2(0.0f, -10.0f));
    BuildEveryKind(joints);
    joints.SetDebugDraw(&draw);
    joints.DrawDebugData();
    EXPECT_EQ(draw.calls.size(), size_t(1 + 3 + 0 + 8 * 3));
    for (const RecordingDraw::Call& call : draw.calls)
        EXPECT_EQ(call.kind, "segment");

    draw.calls.clear();
    // The chain has one box per edge, hence two polygons of four corners, and the single body adds
    // one transform at its centre of mass. The boxes are drawn before the transforms, so the
    // transform is call 2.
    draw.SetFlags(b2Draw::e_aabbBit | b2Draw::e_centerOfMassBit);
    world.DrawDebugData();
    ASSERT_EQ(draw.calls.size(), 3u);
    EXPECT_EQ(draw.calls[0].kind, "polygon");
    EXPECT_EQ(draw.calls[0].points.size(), 4u);
    EXPECT_EQ(draw.calls[2].kind, "transform");

    draw.calls.clear();
    // The flags in draw are still set, so an empty record shows that detaching it is what stopped
    // the drawing.
    world.SetDebugDraw(nullptr);
    world.DrawDebugData();
    EXPECT_TRUE(draw.calls.empty());
}

TEST_F(Physics2DWorldTest, RopeDrawsOneSegmentPerNeighbourPair)
{
    b2Vec2 points[4] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.5f), b2Vec2(3.0f, 0.0f)};
    // A mass of 0 pins the first vertex, and the others are free to move. No step runs before the
    // drawing, so the points drawn are exactly the ones passed in.
    float masses[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    b2RopeDef def;
    def.vertices = points;
    def.count = 4;
    def.masses = masses;
    b2Rope rope;
    rope.Initialize(&def);
    RecordingDraw draw;
    rope.Draw(&draw);
    // Four vertices have three neighbouring pairs, and segment i runs from vertex i to vertex i +
    // 1.
    ASSERT_EQ(draw.calls.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(draw.calls[size_t(i)].kind, "segment");
        EXPECT_EQ(draw.calls[size_t(i)].points[0], points[i]);
        EXPECT_EQ(draw.calls[size_t(i)].points[1], points[i + 1]);
    }
}
