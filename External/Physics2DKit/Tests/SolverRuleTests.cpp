/*
 * Checks single rules of the step and its contact solver against numbers that can be worked out by
 * hand. Each test builds its own b2World, places bodies with the shared helpers, steps it and
 * compares velocities, positions or contact data. The warm starting test also goes around Step: it
 * takes a contact from a world that has already run and hands it to a b2ContactSolver it sets up
 * itself.
 */
#include "External/Physics2DKit/ContactSolver.h"
#include "External/Physics2DKit/Tests/WorldTestSupport.h"

using namespace Physics2DKitTesting;

TEST_F(Physics2DWorldTest, TranslationLimitClampsOneStepsMotionNotTheSpeedOfLight)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    body->SetLinearVelocity(b2Vec2(10000.0f, 0.0f));
    world.Step(0.02f, 8, 3);
    // 10,000 x 0.02 = 200 is over the limit of 100: the velocity is halved for the step.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 100.0f);
    // The reduced velocity is written back to the body, so it outlasts the step that was limited.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 5000.0f);
}

TEST_F(Physics2DWorldTest, LinearDampingIsThePadeFactorOfOneStep)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* body = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), 0.5f);
    body->SetLinearDamping(1.0f);
    body->SetLinearVelocity(b2Vec2(10.0f, 0.0f));
    world.Step(0.02f, 8, 3);
    // Damping divides by 1 + step x damping = 1 + 0.02 x 1, giving about 9.8039; a plain 1 - 0.02
    // factor would give 9.8.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 10.0f / 1.02f);
}

// A circle sunk into a static box; one position iteration without velocity iterations moves the
// circle's centre (its contact point) by exactly the correction C.
TEST_F(Physics2DWorldTest, PositionCorrectionIsBaumgarteBeyondTheSlopClampedToTheLargestCorrection)
{
    struct Case
    {
        float penetration;
        float expectedC;
    };
    // C is 0.2 x (separation + 0.005), kept between -0.2 and 0. Depth 1 gives 0.2 x -0.995 =
    // -0.199; depth 2 gives -0.399 and is cut to -0.2; depths up to the slop give 0.
    const Case cases[] = {{1.0f, -0.199f}, {2.0f, -0.2f}, {0.005f, 0.0f}, {0.001f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.penetration);
        EXPECT_NEAR(b2PositionCorrection(b2_baumgarte, -c.penetration), c.expectedC, 1e-6f);

        b2World world(b2Vec2(0.0f, 0.0f));
        AddBox(world, b2_staticBody, b2Vec2(0.0f, -5.0f), 5.0f, 5.0f);
        // Separation = centre height - box skin - radius.
        const float radius = 0.5f;
        // The box top lies at y = 0, so depth 1 starts the centre at 0.01 + 0.5 - 1 = -0.49.
        const float startY = b2_polygonRadius + radius - c.penetration;
        b2Body* ball = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, startY), radius);
        world.Step(kStep, 0, 1);
        EXPECT_NEAR(ball->GetPosition().y - startY, -c.expectedC, 1e-5f);
    }
}

TEST_F(Physics2DWorldTest, RestitutionBouncesOnlyAboveTheVelocityThreshold)
{
    struct Case
    {
        float approachSpeed;
        float expectedVelocityAfter;
    };
    // Below the threshold of 1 the contact is inelastic; above it the ball leaves at its speed.
    const Case cases[] = {{0.5f, 0.0f}, {0.99f, 0.0f}, {5.0f, 5.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.approachSpeed);
        b2World world(b2Vec2(0.0f, 0.0f));
        AddGroundEdge(world);
        // The centre starts exactly one radius plus the edge's skin above the ground, so the
        // contact already exists when the first step solves velocities.
        b2Body* ball = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.5f + b2_polygonRadius), 0.5f, 1.0f);
        ball->SetLinearVelocity(b2Vec2(0.0f, -c.approachSpeed));
        world.Step(kStep, 8, 3);
        EXPECT_NEAR(ball->GetLinearVelocity().y, c.expectedVelocityAfter, 1e-4f);
    }
}

TEST_F(Physics2DWorldTest, SurfaceWithTangentSpeedDrivesARestingBoxThroughFriction)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingListener listener;
    listener.tangentSpeed = 2.0f;
    world.SetContactListener(&listener);
    AddGroundEdge(world);
    b2Body* box = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.515f), 0.5f, 0.5f);
    for (int step = 0; step < 60; ++step)
        world.Step(kStep, 8, 3);
    // The edge is fixture A with the normal up: its tangent runs along +x.
    EXPECT_NEAR(box->GetLinearVelocity().x, 2.0f, 0.01f);
    // Sixty steps make one second, in which a box at full surface speed would cover 2.
    EXPECT_GT(box->GetPosition().x, 1.0f);
}

TEST_F(Physics2DWorldTest, WarmStartingScalesTheStoredImpulsesByTheStepRatio)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddGroundEdge(world);
    b2Body* box = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.515f), 0.5f, 0.5f);
    // Ten steps build up stored impulses but stay short of the 30 resting steps after which the
    // box would sleep.
    for (int step = 0; step < 10; ++step)
        world.Step(kStep, 8, 3);
    b2Contact* contact = world.GetContactList();
    ASSERT_NE(contact, nullptr);
    ASSERT_EQ(contact->GetManifold()->pointCount, 2);
    const float stored0 = contact->GetManifold()->points[0].normalImpulse;
    const float stored1 = contact->GetManifold()->points[1].tangentImpulse;
    // A zero impulse would pass the doubling check below without proving anything.
    ASSERT_GT(stored0, 0.0f);

    // The solver finds each body's entry in the position and velocity arrays through its island
    // index, so the indices must match the array order below.
    ground->m_islandIndex = 0;
    box->m_islandIndex = 1;
    b2Position positions[2] = {{ground->GetWorldCenter(), 0.0f}, {box->GetWorldCenter(), box->GetAngle()}};
    b2Velocity velocities[2] = {{b2Vec2(0.0f, 0.0f), 0.0f}, {b2Vec2(0.0f, 0.0f), 0.0f}};
    for (const bool warmStarting : {true, false})
    {
        SCOPED_TRACE(warmStarting);
        b2ContactSolverDef def;
        // The third value is the step ratio, hence the factor 2 in the expectations.
        def.step = {kStep, 60.0f, 2.0f, 8, 3, warmStarting};
        def.contacts = &contact;
        def.count = 1;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = &world.m_stackAllocator;
        b2ContactSolver solver(&def);
        // Only the constructor has run, so these are the scaled starting impulses before any
        // iteration changes them.
        EXPECT_FLOAT_EQ(solver.m_velocityConstraints[0].points[0].normalImpulse, warmStarting ? 2.0f * stored0 : 0.0f);
        EXPECT_FLOAT_EQ(solver.m_velocityConstraints[0].points[1].tangentImpulse, warmStarting ? 2.0f * stored1 : 0.0f);
    }
}

TEST_F(Physics2DWorldTest, KinematicBodyKeepsItsVelocityExactlyAndIgnoresGravity)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* platform = AddBox(world, b2_kinematicBody, b2Vec2(0.0f, 0.0f), 2.0f, 0.25f);
    const b2Vec2 velocity(1.5f, 0.25f);
    platform->SetLinearVelocity(velocity);
    platform->SetAngularVelocity(0.125f);
    // A box riding on it puts the platform into an island with contacts.
    b2Body* rider = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.77f), 0.5f, 0.5f);
    for (int step = 0; step < 120; ++step)
        world.Step(kStep, 8, 3);
    // Exact comparison is intended: a kinematic body has no inverse mass, so neither gravity nor
    // the rider's contact impulses may alter a single bit.
    EXPECT_EQ(platform->GetLinearVelocity(), velocity);
    EXPECT_EQ(platform->GetAngularVelocity(), 0.125f);
    EXPECT_NE(CountContactsBetween(platform, rider), 0);
    EXPECT_TRUE(world.GetContactList()->IsTouching());
}
