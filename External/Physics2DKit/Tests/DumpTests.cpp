/*
 * Compares the text a world dumps with the construction code expected for it. One test matches a
 * complete world character for character, and the others look for the parts that matter for
 * capsules and joints. The order of the text follows the world's lists, which start with the
 * newest entry, so bodies, fixtures and joints appear in reverse order of creation. Dumping also
 * numbers the joints, and it writes nothing while the world is locked.
 */
#include <string>

#include "External/Physics2DKit/Tests/WorldTestSupport.h"

using namespace Physics2DKitTesting;

namespace
{
// The world of the golden text: a static chain, then a dynamic awake body with a circle and a box.
void BuildGoldenWorld(b2World& world)
{
    // Created first and therefore dumped last: in the expected text the ground is bodies[1] and
    // the dynamic body is bodies[0].
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    const b2Vec2 points[3] = {b2Vec2(-5.0f, 0.0f), b2Vec2(0.0f, -0.5f), b2Vec2(5.0f, 0.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    ground->CreateFixture(&chain, 0.0f);

    b2BodyDef def;
    def.type = b2_dynamicBody;
    // Values such as 2.5 and 0.25 are exact in binary, so their printed digits are free of
    // rounding noise.
    def.position.Set(1.0f, 2.5f);
    def.angle = 0.25f;
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    // The circle is added before the box, so its block follows the box's in the expected text.
    circle.m_radius = 0.5f;
    circle.m_p.Set(0.0f, 1.0f);
    b2FixtureDef circleDef;
    circleDef.shape = &circle;
    circleDef.density = 2.0f;
    // Set here but left at its default for the box, so the text covers both. The default 0.2 has
    // no exact float value and prints as 2.000000029802322e-01.
    circleDef.friction = 0.5f;
    body->CreateFixture(&circleDef);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.25f);
    b2FixtureDef boxDef;
    boxDef.shape = &box;
    boxDef.density = 1.0f;
    // Three different values that are not the defaults, so a filter field written under the wrong
    // name or left out would change the text.
    boxDef.filter.categoryBits = 2;
    boxDef.filter.maskBits = 5;
    boxDef.filter.groupIndex = -1;
    body->CreateFixture(&boxDef);
}

// Has to match byte for byte, including indentation, blank lines and the 15 decimals. Flags appear
// as nonzero numbers such as bool(4) or bool(32) and not as 1; the conversion to bool makes them
// true when the text is compiled. With no joints in the world, the joint array is still allocated
// and freed, with a count of 0.
const char* const kGoldenDump =
    "b2Vec2 g(0.000000000000000e+00f, -1.000000000000000e+01f);\n"
    "m_world->SetGravity(g);\n"
    "b2Body** bodies = (b2Body**)b2Alloc(2 * sizeof(b2Body*));\n"
    "b2Joint** joints = (b2Joint**)b2Alloc(0 * sizeof(b2Joint*));\n"
    "{\n"
    "  b2BodyDef bd;\n"
    "  bd.type = b2BodyType(2);\n"
    "  bd.position.Set(1.000000000000000e+00f, 2.500000000000000e+00f);\n"
    "  bd.angle = 2.500000000000000e-01f;\n"
    "  bd.linearVelocity.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angularVelocity = 0.000000000000000e+00f;\n"
    "  bd.linearDamping = 0.000000000000000e+00f;\n"
    "  bd.angularDamping = 0.000000000000000e+00f;\n"
    "  bd.allowSleep = bool(4);\n"
    "  bd.awake = bool(2);\n"
    "  bd.fixedRotation = bool(0);\n"
    "  bd.bullet = bool(0);\n"
    "  bd.active = bool(32);\n"
    "  bd.gravityScale = 1.000000000000000e+00f;\n"
    "  bodies[0] = m_world->CreateBody(&bd);\n"
    "\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 1.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(2);\n"
    "    fd.filter.maskBits = uint16(5);\n"
    "    fd.filter.groupIndex = int16(-1);\n"
    "    b2PolygonShape shape;\n"
    "    b2Vec2 vs[8];\n"
    "    vs[0].Set(-5.000000000000000e-01f, -2.500000000000000e-01f);\n"
    "    vs[1].Set(5.000000000000000e-01f, -2.500000000000000e-01f);\n"
    "    vs[2].Set(5.000000000000000e-01f, 2.500000000000000e-01f);\n"
    "    vs[3].Set(-5.000000000000000e-01f, 2.500000000000000e-01f);\n"
    "    shape.Set(vs, 4);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[0]->CreateFixture(&fd);\n"
    "  }\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 5.000000000000000e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 2.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(1);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(0);\n"
    "    b2CircleShape shape;\n"
    "    shape.m_radius = 5.000000000000000e-01f;\n"
    "    shape.m_p.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[0]->CreateFixture(&fd);\n"
    "  }\n"
    "}\n"
    "{\n"
    "  b2BodyDef bd;\n"
    "  bd.type = b2BodyType(0);\n"
    "  bd.position.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angle = 0.000000000000000e+00f;\n"
    "  bd.linearVelocity.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "  bd.angularVelocity = 0.000000000000000e+00f;\n"
    "  bd.linearDamping = 0.000000000000000e+00f;\n"
    "  bd.angularDamping = 0.000000000000000e+00f;\n"
    "  bd.allowSleep = bool(4);\n"
    "  bd.awake = bool(2);\n"
    "  bd.fixedRotation = bool(0);\n"
    "  bd.bullet = bool(0);\n"
    "  bd.active = bool(32);\n"
    "  bd.gravityScale = 1.000000000000000e+00f;\n"
    "  bodies[1] = m_world->CreateBody(&bd);\n"
    "\n"
    "  {\n"
    "    b2FixtureDef fd;\n"
    "    fd.friction = 2.000000029802322e-01f;\n"
    "    fd.restitution = 0.000000000000000e+00f;\n"
    "    fd.density = 0.000000000000000e+00f;\n"
    "    fd.isSensor = bool(0);\n"
    "    fd.filter.categoryBits = uint16(1);\n"
    "    fd.filter.maskBits = uint16(65535);\n"
    "    fd.filter.groupIndex = int16(0);\n"
    "    b2ChainShape shape;\n"
    "    b2Vec2 vs[3];\n"
    "    vs[0].Set(-5.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    vs[1].Set(0.000000000000000e+00f, -5.000000000000000e-01f);\n"
    "    vs[2].Set(5.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    shape.CreateChain(vs, 3);\n"
    "    shape.m_prevVertex.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    shape.m_nextVertex.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
    "    shape.m_hasPrevVertex = bool(0);\n"
    "    shape.m_hasNextVertex = bool(0);\n"
    "\n"
    "    fd.shape = &shape;\n"
    "\n"
    "    bodies[1]->CreateFixture(&fd);\n"
    "  }\n"
    "}\n"
    "b2Free(joints);\n"
    "b2Free(bodies);\n"
    "joints = NULL;\n"
    "bodies = NULL;\n";
}

TEST_F(Physics2DWorldTest, DumpWritesTheWorldAsConstructionCode)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    BuildGoldenWorld(world);
    // The text is taken before any step, so positions and velocities are still those of the
    // definitions.
    const std::string text = DumpOf(world);
    EXPECT_EQ(text, kGoldenDump);
    // Checks the first line alone, up to its line break: the gravity of (0, -10) comes before
    // everything else.
    EXPECT_EQ(text.substr(0, text.find('\n')), "b2Vec2 g(0.000000000000000e+00f, -1.000000000000000e+01f);");
}

TEST_F(Physics2DWorldTest, DumpOfACapsuleFixtureEndsAfterItsFilter)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    // The dump has no construction code for a capsule, so its fixture block holds only the common
    // fields.
    b2CapsuleShape capsule;
    capsule.SetVertical(0.25f, 1.0f);
    body->CreateFixture(&capsule, 1.0f);
    const std::string text = DumpOf(world);
    // The group index is the last field written; the closing braces of the fixture and of the body
    // follow directly.
    EXPECT_NE(text.find("    fd.filter.groupIndex = int16(0);\n  }\n}\n"), std::string::npos);
    // Neither a shape declaration nor an assignment to fd.shape may appear, since there is no
    // shape to refer to.
    EXPECT_EQ(text.find("shape"), std::string::npos);
}

TEST_F(Physics2DWorldTest, DumpNumbersJointsInListOrderAndWritesNothingWhileLocked)
{
    // Registered before any joint is created, because the world makes its joints through the kind
    // registered for the type.
    b2Joint::SetKind(e_revoluteJoint, InertJoint::Create, InertJoint::Destroy);
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2Body* b = AddCircle(world, b2_dynamicBody, b2Vec2(3.0f, 0.0f), 0.5f);
    b2JointDef jointDef;
    jointDef.type = e_revoluteJoint;
    jointDef.bodyA = a;
    jointDef.bodyB = b;
    b2Joint* first = world.CreateJoint(&jointDef);
    b2Joint* second = world.CreateJoint(&jointDef);
    // This call assigns the indices checked below, so it has to come first.
    const std::string text = DumpOf(world);
    // The newest joint heads the list and gets 0; the one created before it gets 1.
    EXPECT_EQ(second->m_index, 0);
    EXPECT_EQ(first->m_index, 1);
    // Each joint writes one block, even with no code to offer for its type. The two blocks stand
    // next to each other, just before the arrays are freed.
    EXPECT_NE(text.find("{\n// Dump is not supported for this joint type.\n}\n{\n// Dump is not supported for this joint type.\n}\nb2Free(joints);\n"),
              std::string::npos);
    // Both joints have to go while the inert kind is still registered. If they were left to the
    // world's destructor, they would be released through the restored kind.
    world.DestroyJoint(first);
    world.DestroyJoint(second);
    // This test uses the plain world fixture, which does not undo the registration, so it is done
    // by hand.
    RestoreRevoluteKind();

    // Sets the lock by hand to imitate a call made during a step. The flag is cleared afterwards,
    // so that the world is not locked when it is destroyed.
    world.m_flags |= b2World::e_locked;
    EXPECT_EQ(DumpOf(world), "");
    world.m_flags &= ~b2World::e_locked;
}
