/*
 * Runs small worlds to check how mass, body type, filters, sensors and joints affect bodies and
 * their contacts. Most tests build a world, change one property, step, and then read counters from
 * the world or from a recording listener. Filter and joint changes only mark an existing contact,
 * so these tests need a further step before they look for its removal. Joint tests swap in an
 * inert joint kind through a static registration, which has to be undone after each of them.
 */
#include "External/Physics2DKit/Tests/WorldTestSupport.h"

using namespace Physics2DKitTesting;

namespace
{
// The default definition: a static body at the origin with angle 0.
const b2BodyDef kStaticDef;
}

TEST_F(Physics2DWorldTest, AutoMassOfATinyBoxIsClampedAndWrittenBackAndTheOwnerIsToldEachReset)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingOwner owner;
    // Area times density is at most 0.000001 here, so the lower limit of 0.0001 applies. The
    // clamped value has to reach both the body and the owner's mass field.
    b2Body* body = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.0005f, 0.0005f, 1.0f, 0.6f, &owner);
    EXPECT_FLOAT_EQ(owner.mass, 0.0001f);
    EXPECT_FLOAT_EQ(body->GetMass(), 0.0001f);
    // Adding the fixture already reset the mass once, and that reset told the owner; the explicit
    // reset below makes it two.
    EXPECT_EQ(owner.updateConstraintsCalls, 1);
    EXPECT_FALSE(owner.lastKeepJoints);
    body->ResetMassData();
    EXPECT_EQ(owner.updateConstraintsCalls, 2);

    // A huge collider is clamped at the top of the range.
    RecordingOwner heavyOwner;
    AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 1000.0f, 1000.0f, 1.0f, 0.6f, &heavyOwner);
    EXPECT_FLOAT_EQ(heavyOwner.mass, 1000000.0f);
}

TEST_F(Physics2DWorldTest, OwnerMassRulesForInertiaCentreAndUnusableMasses)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    struct Case
    {
        const char* name;
        bool autoMass;
        float mass;
        bool hasInertia;
        bool fixedRotation;
        float expectedMass;
        // The shape's inertia scales with the final mass over the shape's mass of 4: mass 8 gives
        // 8/3 * 2 = 16/3, and mass 1 gives 8/3 / 4 = 2/3.
        float expectedInertia;  // about the centre of mass
    };
    // A 2 x 2 box of density 1: mass 4, inertia 4 * (4 + 4) / 12 = 8/3 about its centre.
    const Case cases[] = {
        {"auto mass", true, 7.0f, false, false, 4.0f, 8.0f / 3.0f},
        {"component mass scales the shape inertia", false, 8.0f, false, false, 8.0f, 16.0f / 3.0f},
        {"custom inertia replaces it", false, 8.0f, true, false, 8.0f, 0.5f},
        {"fixed rotation", false, 8.0f, false, true, 8.0f, 0.0f},
        {"a mass that is not positive counts as 1", false, 0.0f, false, false, 1.0f, 2.0f / 3.0f},
        {"a mass that is not finite counts as 1", false, INFINITY, false, false, 1.0f, 2.0f / 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingOwner owner;
        // The owner is filled in before the fixture is created, because creating it computes the
        // mass from these fields.
        owner.autoMass = c.autoMass;
        owner.mass = c.mass;
        owner.hasInertia = c.hasInertia;
        // Set in every case, so that only hasInertia decides whether 0.5 is used.
        owner.inertia = 0.5f;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.owner = &owner;
        def.fixedRotation = c.fixedRotation;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(1.0f, 1.0f);
        body->CreateFixture(&box, 1.0f);
        EXPECT_NEAR(body->GetMass(), c.expectedMass, 1e-4f);
        EXPECT_NEAR(body->m_I, c.expectedInertia, 1e-4f);
        // Zero inertia must give an inverse of 0 and not a division by zero; the solver then sees
        // a body that cannot be turned.
        EXPECT_EQ(body->m_invI, c.expectedInertia > 0.0f ? 1.0f / body->m_I : 0.0f);
        // Guards the cases with mass 0 and infinite mass, which have to be replaced by 1 before
        // the inverse is taken.
        EXPECT_TRUE(std::isfinite(body->m_invMass));
    }

    // A custom centre of mass replaces the computed one; only sensors or no density give mass 1
    // before the rules, and then the component's mass.
    RecordingOwner owner;
    owner.autoMass = false;
    owner.mass = 3.0f;
    owner.hasCenter = true;
    owner.center.Set(0.25f, -0.5f);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.owner = &owner;
    def.position.Set(10.0f, 0.0f);
    b2Body* body = world.CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2FixtureDef sensor;
    sensor.shape = &circle;
    sensor.density = 1.0f;
    // A sensor adds no mass even with density 1, so the body has no shape mass to start from.
    sensor.isSensor = true;
    body->CreateFixture(&sensor);
    body->ResetMassData();
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
    // With no shape inertia to scale, the value is 1 and does not follow the mass of 3.
    EXPECT_FLOAT_EQ(body->m_I, 1.0f);
    EXPECT_EQ(body->GetLocalCenter(), b2Vec2(0.25f, -0.5f));
    // The body is not rotated, so the world centre is position plus local centre: (10, 0) + (0.25,
    // -0.5). These values are exact in binary, which allows the equality test.
    EXPECT_EQ(body->GetWorldCenter(), b2Vec2(10.25f, -0.5f));
}

TEST_F(Physics2DWorldTest, FixedRotationGivesNoInertiaWithOrWithoutAnOwner)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 1.0f, 0.5f);
    // Shows that the box could turn before, so the zeros below come from the fixed rotation.
    EXPECT_GT(body->m_invI, 0.0f);
    body->SetAngularVelocity(3.0f);
    // Setting the flag also recomputes the mass data and clears the spin of 3 at once, without a
    // step.
    body->SetFixedRotation(true);
    EXPECT_EQ(body->m_I, 0.0f);
    EXPECT_EQ(body->m_invI, 0.0f);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
}

TEST_F(Physics2DWorldTest, SetMassDataNeverGivesAnInfiniteOrNegativeInverseInertia)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 1.0f, 1.0f);
    // I = 2 about the origin, but the centre alone accounts for 2 x |(1, 0)|^2 = 2 of it.
    const b2MassData exact = {2.0f, b2Vec2(1.0f, 0.0f), 2.0f, 0.0f};
    // The given inertia is about the body's origin and is moved to the centre of mass by
    // subtracting mass times squared distance. Here 2 - 2 * 1 = 0, whose reciprocal would be
    // infinite, so the inverse has to be 0.
    body->SetMassData(&exact);
    EXPECT_EQ(body->m_invI, 0.0f);
    const b2MassData below = {2.0f, b2Vec2(1.0f, 0.0f), 1.0f, 0.0f};
    // 1 - 2 = -1: no real body has this inertia, and a negative inverse would make an impulse turn
    // the body the wrong way.
    body->SetMassData(&below);
    EXPECT_EQ(body->m_invI, 0.0f);
    const b2MassData sound = {2.0f, b2Vec2(1.0f, 0.0f), 3.0f, 0.0f};
    // 3 - 2 = 1 remains about the centre, so the inverse is 1.
    body->SetMassData(&sound);
    EXPECT_FLOAT_EQ(body->m_invI, 1.0f);
    EXPECT_EQ(body->GetWorldCenter(), b2Vec2(1.0f, 0.0f));
}

TEST_F(Physics2DWorldTest, StaticTypeSleepsTheBodyStopsItAndDropsItsContacts)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    AddGroundEdge(world);
    b2Body* box = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.515f), 0.5f, 0.5f);
    world.Step(kStep, 8, 3);
    // Without a contact here, the checks for its removal below would pass for no reason.
    ASSERT_EQ(world.GetContactCount(), 1);
    // Velocities are set after the step, so that SetType certainly has something to clear.
    box->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
    box->SetAngularVelocity(1.0f);
    box->SetType(b2_staticBody);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(box->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(box->GetAngularVelocity(), 0.0f);
    EXPECT_EQ(box->GetContactList(), nullptr);
    // The contact is gone right after SetType, before another step is taken.
    EXPECT_EQ(world.GetContactCount(), 0);
    // Two static bodies never pair again.
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
}

TEST_F(Physics2DWorldTest, GroupIndexOverridesMasksBothWays)
{
    struct Case
    {
        const char* name;
        // Equal groups other than 0 decide by their sign alone. Groups 3 and -3 are not equal, so
        // that pair falls back to the masks.
        int16_t groupA, groupB;
        // Both masks have to accept the other fixture's category: 0x0000 on one side refuses the
        // pair although the other side has 0xFFFF.
        uint16_t maskA, maskB;
        bool collide;
    };
    const Case cases[] = {
        {"one positive group collides despite masks", 3, 3, 0x0000, 0x0000, true},
        {"one negative group never collides", -3, -3, 0xFFFF, 0xFFFF, false},
        {"group 0 falls through to the masks", 0, 0, 0x0000, 0xFFFF, false},
        {"different groups use the masks", 3, -3, 0xFFFF, 0xFFFF, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2World world(b2Vec2(0.0f, 0.0f));
        b2Body* a = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
        // The centres are 0.5 apart and the radii add up to 1, so the circles overlap and only the
        // filter can prevent a contact.
        b2Body* b = AddCircle(world, b2_dynamicBody, b2Vec2(0.5f, 0.0f), 0.5f);
        b2Filter filterA, filterB;
        filterA.groupIndex = c.groupA;
        filterA.maskBits = c.maskA;
        filterB.groupIndex = c.groupB;
        filterB.maskBits = c.maskB;
        // Filters are in place before the first step, so no contact exists yet that was made under
        // the default ones.
        a->GetFixtureList()->SetFilterData(filterA);
        b->GetFixtureList()->SetFilterData(filterB);
        // The rule is asked directly first and then through a whole step, which shows that pair
        // creation obeys it.
        EXPECT_EQ(b2_defaultFilter.ShouldCollide(a->GetFixtureList(), b->GetFixtureList()), c.collide);
        world.Step(kStep, 8, 3);
        EXPECT_EQ(world.GetContactCount(), c.collide ? 1 : 0);
    }
}

TEST_F(Physics2DWorldTest, RefilteringARefusedPairDestroysItsContactAtTheNextCollide)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2Body* a = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    AddCircle(world, b2_dynamicBody, b2Vec2(0.5f, 0.0f), 0.5f);
    world.Step(kStep, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    b2Filter refused;
    // A mask of 0 accepts no category, and the default group 0 leaves the decision to the masks.
    refused.maskBits = 0;
    a->GetFixtureList()->SetFilterData(refused);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
    // The circles were touching when the contact was destroyed, so the listener still gets its end
    // event.
    EXPECT_EQ(listener.ends, 1);
}

TEST_F(Physics2DWorldTest, RegistryPutsTheFirstNamedKindAsFixtureAInEitherOrder)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    // One body can carry all the fixtures, since the contacts are created directly below, without
    // the broad phase or the body filter.
    b2Body* body = world.CreateBody(&kStaticDef);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2EdgeShape edge;
    edge.Set(b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2CapsuleShape capsule;
    capsule.SetVertical(0.25f, 1.0f);
    b2Vec2 points[3] = {b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), b2Vec2(2.0f, 0.5f)};
    b2ChainShape chain;
    chain.CreateChain(points, 3);

    // Indexed by shape type, so the order of the shapes has to follow the type values: circle 0,
    // edge 1, polygon 2, chain 3, capsule 4.
    b2Fixture* fixtures[b2Shape::e_typeCount];
    const b2Shape* shapes[b2Shape::e_typeCount] = {&circle, &edge, &box, &chain, &capsule};
    for (int kind = 0; kind < b2Shape::e_typeCount; ++kind)
        fixtures[kind] = body->CreateFixture(shapes[kind], 0.0f);

    // The kind that becomes fixture A for every pair; -1 where no contact class exists.
    const int expectedA[5][5] = {
        {0, 1, 2, 3, 4},
        {1, -1, 1, -1, 1},
        {2, 1, 2, 3, 2},
        {3, -1, 3, -1, 3},
        {4, 1, 2, 3, 4},
    };
    // The contacts are never linked into the world; each is created from this allocator and has to
    // be returned to it.
    b2BlockAllocator allocator;
    // Every ordered pair is tried, so each mixed pair comes up twice. Circle and edge, entries
    // [0][1] and [1][0], both expect 1: the edge becomes fixture A whichever is passed first.
    for (int a = 0; a < 5; ++a)
    {
        for (int b = 0; b < 5; ++b)
        {
            SCOPED_TRACE(testing::Message() << a << " against " << b);
            b2Contact* contact = b2Contact::Create(fixtures[a], 0, fixtures[b], 0, &allocator);
            // Edges and chains have no contact class among themselves, so Create returns null and
            // there is nothing to destroy.
            if (expectedA[a][b] < 0)
            {
                EXPECT_EQ(contact, nullptr);
                continue;
            }
            ASSERT_NE(contact, nullptr);
            EXPECT_EQ(int(contact->GetFixtureA()->GetType()), expectedA[a][b]);
            // If the first argument stayed fixture A, the other kind is b; if the two were
            // swapped, it is a. For equal kinds both answers are the same.
            const int otherKind = contact->GetFixtureA() == fixtures[a] ? b : a;
            EXPECT_EQ(int(contact->GetFixtureB()->GetType()), otherKind);
            b2Contact::Destroy(contact, &allocator);
        }
    }
}

TEST_F(Physics2DWorldTest, ChainWithoutASegmentIsRefusedAsAFixture)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = world.CreateBody(&kStaticDef);
    const b2Vec2 point(1.0f, 2.0f);
    b2ChainShape chain;
    // One point makes no segment, so the chain would have no child to put into the broad phase.
    chain.CreateChain(&point, 1);
    EXPECT_EQ(body->CreateFixture(&chain, 0.0f), nullptr);
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    // The refusal has to come before any proxy is made, or the tree would keep an entry that no
    // fixture owns.
    EXPECT_EQ(world.GetProxyCount(), 0);
}

TEST_F(Physics2DWorldTest, EdgesAgainstEdgesMakeNoContactAndNoEvents)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    AddGroundEdge(world);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // Gravity is zero in this world, so the body stays at the origin for all ten steps.
    b2Body* falling = world.CreateBody(&def);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    falling->CreateFixture(&edge, 1.0f);
    for (int step = 0; step < 10; ++step)
        world.Step(kStep, 8, 3);
    EXPECT_EQ(world.GetContactCount(), 0);
    // The counters only count up, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(listener.begins + listener.ends + listener.preSolves, 0);
}

TEST_F(Physics2DWorldTest, SensorReportsBeginAndEndWithoutPreSolveOrPoints)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2BodyDef def;
    b2Body* zone = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2FixtureDef sensor;
    sensor.shape = &box;
    sensor.isSensor = true;
    zone->CreateFixture(&sensor);

    // The ball starts outside the zone, which spans x from -1 to 1, so that its entry is seen as a
    // begin event.
    b2Body* ball = AddCircle(world, b2_dynamicBody, b2Vec2(-3.0f, 0.0f), 0.25f);
    ball->SetLinearVelocity(b2Vec2(6.0f, 0.0f));
    // Enough steps for the ball to leave on the far side; otherwise the end event would be absent.
    for (int step = 0; step < 90; ++step)
        world.Step(kStep, 8, 3);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(listener.preSolves, 0);
    // A sensor contact reports that shapes overlap but carries no manifold points, even when it
    // begins.
    EXPECT_EQ(listener.lastBeginPoints, 0);
    // It passed straight through.
    EXPECT_NEAR(ball->GetLinearVelocity().x, 6.0f, 1e-6f);
}

TEST_F(Physics2DWorldTest, KinematicAgainstStaticBeginsAndEndsButNeverJoinsAnIsland)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    AddBox(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 1.0f, 1.0f);
    // The mover starts clear of the box and passes through it, so both events can occur.
    b2Body* mover = AddBox(world, b2_kinematicBody, b2Vec2(-3.0f, 0.0f), 0.5f, 0.5f);
    mover->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    // Once set it stays set, so a contact that joins an island in a single step is enough to fail
    // the test.
    bool everInIsland = false;
    for (int step = 0; step < 120; ++step)
    {
        world.Step(kStep, 8, 3);
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext())
            everInIsland = everInIsland || (c->m_flags & b2Contact::e_islandFlag) != 0;
    }
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_FALSE(everInIsland);
    // Nothing pushed it: it moved at its own velocity through the box.
    EXPECT_NEAR(mover->GetPosition().x, -3.0f + 3.0f * 120.0f * kStep, 1e-3f);
    EXPECT_EQ(mover->GetLinearVelocity(), b2Vec2(3.0f, 0.0f));
}

// Replaces the revolute kind with an inert joint for the length of a test, so that list handling
// and contact filtering can be checked without a joint that applies forces.
class Physics2DJointTest : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        b2Joint::SetKind(e_revoluteJoint, InertJoint::Create, InertJoint::Destroy);
    }
    void TearDown() override
    {
        // The registration is static and would otherwise leak into later tests. Worlds local to
        // the test body are already destroyed by now, so their joints were still released through
        // the inert kind's Destroy.
        RestoreRevoluteKind();
        Physics2DWorldTest::TearDown();
    }

    static b2JointDef Def(b2Body* a, b2Body* b, bool collideConnected)
    {
        b2JointDef def;
        def.type = e_revoluteJoint;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collideConnected;
        return def;
    }
};

TEST_F(Physics2DJointTest, JointsListNewestFirstInTheWorldAndOnEachBody)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2Body* b = AddCircle(world, b2_dynamicBody, b2Vec2(5.0f, 0.0f), 0.5f);
    const b2JointDef def = Def(a, b, true);
    b2Joint* j1 = world.CreateJoint(&def);
    b2Joint* j2 = world.CreateJoint(&def);
    b2Joint* j3 = world.CreateJoint(&def);
    ASSERT_NE(j1, nullptr);
    // New joints go to the front of the list, so the order is j3, j2, j1.
    EXPECT_EQ(world.GetJointList(), j3);
    EXPECT_EQ(j3->GetNext(), j2);
    EXPECT_EQ(j2->GetNext(), j1);
    EXPECT_EQ(j1->GetNext(), nullptr);
    // Each body has its own edge for the same joint, and the edge names the body at the other end:
    // b when seen from a, and a when seen from b.
    EXPECT_EQ(a->GetJointList()->joint, j3);
    EXPECT_EQ(a->GetJointList()->other, b);
    EXPECT_EQ(b->GetJointList()->other, a);

    // The middle joint is removed, so links on both sides have to be joined again, in the world's
    // list and in both bodies' lists.
    world.DestroyJoint(j2);
    EXPECT_EQ(world.GetJointCount(), 2);
    EXPECT_EQ(j3->GetNext(), j1);
    EXPECT_EQ(j1->m_prev, j3);
    EXPECT_EQ(a->GetJointList()->next->joint, j1);
    EXPECT_EQ(a->GetJointList()->next->prev, a->GetJointList());
    EXPECT_EQ(b->GetJointList()->next->joint, j1);

    // Type 0 and 12 and above give null.
    for (const int type : {0, 12, 40})
    {
        b2JointDef unknown = Def(a, b, true);
        unknown.type = b2JointType(type);
        EXPECT_EQ(world.CreateJoint(&unknown), nullptr);
    }
    // A refused type must leave nothing linked, so the count is still 2.
    EXPECT_EQ(world.GetJointCount(), 2);
}

TEST_F(Physics2DJointTest, JointForbiddingCollisionDestroysTheBodiesContactAtTheNextCollide)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    b2Body* b = AddCircle(world, b2_dynamicBody, b2Vec2(0.5f, 0.0f), 0.5f);
    world.Step(kStep, 8, 3);
    ASSERT_EQ(CountContactsBetween(a, b), 1);

    const b2JointDef allowing = Def(a, b, true);
    b2Joint* allowed = world.CreateJoint(&allowing);
    // A joint that allows collision has no reason to mark the existing contact for a new filter
    // check.
    EXPECT_EQ(b->GetContactList()->contact->m_flags & b2Contact::e_filterFlag, 0u);
    // Removed first, so that the forbidding joint is the only one between the bodies.
    world.DestroyJoint(allowed);

    const b2JointDef forbidding = Def(a, b, false);
    b2Joint* joint = world.CreateJoint(&forbidding);
    // The contact is only flagged here; it still exists until the next step filters it again.
    EXPECT_NE(b->GetContactList()->contact->m_flags & b2Contact::e_filterFlag, 0u);
    world.Step(kStep, 8, 3);
    EXPECT_EQ(CountContactsBetween(a, b), 0);

    // Without the joint the pair is looked for again once a proxy moves or is touched.
    world.DestroyJoint(joint);
    a->GetFixtureList()->Refilter();
    world.Step(kStep, 8, 3);
    EXPECT_EQ(CountContactsBetween(a, b), 1);
}

TEST_F(Physics2DJointTest, DestroyingAJointWakesDynamicBodiesAndLeavesStaticOnesAsleep)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = world.CreateBody(&kStaticDef);
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    // Put to sleep by hand, so that waking can only come from the joint calls below.
    body->SetAwake(false);
    const b2JointDef def = Def(ground, body, false);
    b2Joint* joint = world.CreateJoint(&def);
    // Creating a joint does not wake the body; destroying one does, since the body may now be free
    // to move.
    EXPECT_FALSE(body->IsAwake());
    world.DestroyJoint(joint);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
}

TEST_F(Physics2DWorldTest, FixtureTurnedIntoASensorReportsOverlapsAndLeavesAStaticBodyAsleep)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2Body* zone = AddBox(world, b2_staticBody, b2Vec2(0.0f, 0.0f), 1.0f, 1.0f);
    // The fixture starts solid and is switched before the first step, unlike a sensor set up in
    // its definition.
    zone->GetFixtureList()->SetSensor(true);
    EXPECT_FALSE(zone->IsAwake());
    b2Body* ball = AddCircle(world, b2_dynamicBody, b2Vec2(-3.0f, 0.0f), 0.25f);
    ball->SetLinearVelocity(b2Vec2(6.0f, 0.0f));
    for (int step = 0; step < 90; ++step)
        world.Step(kStep, 8, 3);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(listener.preSolves, 0);
}
