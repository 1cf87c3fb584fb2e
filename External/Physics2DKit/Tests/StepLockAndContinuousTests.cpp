/*
 * Tests the control flow around a world step: zero-length steps, the lock held during callbacks,
 * continuous collision with sub-stepping, and the switch that forbids sleeping. Further tests
 * cover ray casts, area queries and the debug-draw flags, where a return value or bit mask decides
 * what happens next. Small callback classes count or record what the world reports, and the tests
 * then compare those records with the state of the bodies.
 */
#include "External/Physics2DKit/Draw.h"
#include "External/Physics2DKit/Tests/WorldTestSupport.h"

using namespace Physics2DKitTesting;

TEST_F(Physics2DWorldTest, ZeroLengthStepRunsTheNarrowPhaseButMovesNothing)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    RecordingListener listener;
    world.SetContactListener(&listener);
    AddGroundEdge(world);
    // Near enough for the fat boxes to pair, not touching.
    b2Body* ball = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.6f), 0.5f);
    // Without gravity the ball stays at 0.6 during the first step, leaving the pair in the contact
    // list but apart.
    ball->SetGravityScale(0.0f);
    world.Step(kStep, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 1);
    EXPECT_EQ(listener.begins, 0);
    EXPECT_FLOAT_EQ(world.GetInverseLastStep(), 60.0f);

    // At 0.5 the ball is inside the 0.51 at which it meets the edge's skin, so the next narrow
    // phase must report a begin.
    ball->SetTransform(b2Vec2(0.0f, 0.5f), 0.0f);
    ball->SetLinearVelocity(b2Vec2(0.0f, -1.0f));
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(ball->GetPosition(), b2Vec2(0.0f, 0.5f));
    EXPECT_EQ(ball->GetLinearVelocity(), b2Vec2(0.0f, -1.0f));
    // A zero step has no inverse, so the value of the last real step is kept for the next step
    // ratio.
    EXPECT_FLOAT_EQ(world.GetInverseLastStep(), 60.0f);
    EXPECT_FALSE(world.IsLocked());
}

namespace
{
// Tries every structural change from inside the step's callbacks.
class MeddlingListener : public b2ContactListener
{
public:
    // The edge is fixture A and the ball fixture B, so the body calls below all aim at the ball.
    // They rely on being refused: the ball is used again after DestroyBody, and the contact being
    // reported must survive DestroyAllContacts.
    void BeginContact(b2Contact* contact) override
    {
        ++begins;
        b2BodyDef def;
        createdInside = world->CreateBody(&def);
        b2Body* body = contact->GetFixtureB()->GetBody();
        body->SetActive(false);
        body->SetFixedRotation(true);
        world->GetContactManager().DestroyAllContacts();
        world->DestroyBody(body);
        b2CircleShape circle;
        circle.m_radius = 1.0f;
        fixtureInside = body->CreateFixture(&circle, 1.0f);
        body->SetType(b2_staticBody);
        body->SetTransform(b2Vec2(100.0f, 100.0f), 1.0f);
        // A dump would print to standard output, which the test captures and searches.
        world->Dump();
    }
    // PreSolve comes again on later steps while the contact touches, so the refusals are tried
    // beyond the first begin.
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        contact->GetFixtureB()->GetBody()->SetActive(false);
        world->GetContactManager().DestroyAllContacts();
    }

    b2World* world = nullptr;
    int begins = 0;
    // Both pointers start as a non-null marker that is never dereferenced; finding nullptr
    // afterwards proves that the call ran and was refused.
    b2Body* createdInside = reinterpret_cast<b2Body*>(1);
    b2Fixture* fixtureInside = reinterpret_cast<b2Fixture*>(1);
};
}

TEST_F(Physics2DWorldTest, StructuralChangesFromCallbacksAreRefusedAndTheStepCompletes)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    MeddlingListener listener;
    listener.world = &world;
    world.SetContactListener(&listener);
    AddGroundEdge(world);
    b2Body* ball = AddCircle(world, b2_dynamicBody, b2Vec2(0.0f, 0.5f), 0.5f);
    const int bodies = world.GetBodyCount();

    testing::internal::CaptureStdout();
    for (int step = 0; step < 30; ++step)
        world.Step(kStep, 8, 3);
    const std::string printed = testing::internal::GetCapturedStdout();

    // One begin in 30 steps also shows that the contact was never destroyed and made anew.
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.createdInside, nullptr);
    EXPECT_EQ(listener.fixtureInside, nullptr);
    EXPECT_EQ(world.GetBodyCount(), bodies);
    EXPECT_TRUE(ball->IsActive());
    EXPECT_FALSE(ball->IsFixedRotation());
    EXPECT_EQ(ball->GetType(), b2_dynamicBody);
    EXPECT_EQ(world.GetContactCount(), 1);
    // No dump text (builds with debug assertions also log the refusals).
    EXPECT_EQ(printed.find("m_world->SetGravity"), std::string::npos);
    // The ball rests on the ground the callbacks could not take away.
    EXPECT_NEAR(ball->GetPosition().y, 0.505f, 0.01f);
    EXPECT_FALSE(world.IsLocked());

    // Outside the step the same calls act.
    ball->SetActive(false);
    // Deactivating the ball removes its contact and its proxy at once, without another step; the
    // edge's proxy is the one left.
    EXPECT_EQ(world.GetContactCount(), 0);
    EXPECT_EQ(world.GetProxyCount(), 1);
}

namespace
{
class FixedAnswerRayCast : public b2RayCastCallback
{
public:
    explicit FixedAnswerRayCast(int mode) : m_mode(mode) {}
    float ReportFixture(b2Fixture*, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        ++reports;
        farthestX = b2Max(farthestX, point.x);
        nearestX = b2Min(nearestX, point.x);
        // The return value steers the cast: 0 ends it, the hit's own fraction shortens the ray to
        // that hit, and 1 keeps its full length.
        return m_mode == 0 ? 0.0f : (m_mode == 1 ? fraction : 1.0f);
    }
    int reports = 0;
    // The extremes start reversed so that the first hit replaces both.
    float farthestX = -b2_maxFloat;
    float nearestX = b2_maxFloat;

private:
    int m_mode;
};
}

TEST_F(Physics2DWorldTest, RayCastAnswersSteerTheCast)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    for (int i = 0; i < 5; ++i)
        AddBox(world, b2_staticBody, b2Vec2(2.0f + 3.0f * float(i), 0.0f), 0.5f, 0.5f);
    struct Case
    {
        int mode;  // 0 ends the cast, 1 clips it to the hit, 2 goes on
        int minReports, maxReports;
    };
    // Fixtures are not reported in order of distance. Clipping may therefore take one report, if
    // the nearest box comes first, or up to five if they come from far to near.
    const Case cases[] = {{0, 1, 1}, {1, 1, 5}, {2, 5, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        FixedAnswerRayCast callback(c.mode);
        world.RayCast(&callback, b2Vec2(0.0f, 0.0f), b2Vec2(20.0f, 0.0f));
        EXPECT_GE(callback.reports, c.minReports);
        EXPECT_LE(callback.reports, c.maxReports);
        // Rays meet polygons at their faces: the contact skin is not part of the outline.
        if (c.mode == 1)
        {
            // The nearest box is never clipped away, so whatever the order its face at 2 - 0.5 =
            // 1.5 is reported.
            EXPECT_NEAR(callback.nearestX, 1.5f, 1e-4f);
        }
        if (c.mode == 2)
        {
            EXPECT_NEAR(callback.nearestX, 1.5f, 1e-4f);
            // The last box is centred at 2 + 3 x 4 = 14, so its near face is at 13.5.
            EXPECT_NEAR(callback.farthestX, 13.5f, 1e-4f);
        }
    }
}

namespace
{
// A 0.2 x 0.2 box 5 above a thin static edge, falling 10 units in one step of 1/60.
struct FastBoxScene
{
    explicit FastBoxScene(bool bullet) : world(b2Vec2(0.0f, 0.0f))
    {
        world.SetContactListener(&listener);
        AddGroundEdge(world, 0.0f, 5.0f);
        box = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 5.0f), 0.1f, 0.1f);
        box->SetBullet(bullet);
        // 600 / 60 = 10 units a step, well below the translation limit of 100, so the speed is not
        // cut.
        box->SetLinearVelocity(b2Vec2(0.0f, -600.0f));
    }
    b2World world;
    RecordingListener listener;
    b2Body* box;
};
}

TEST_F(Physics2DWorldTest, OnlyBulletsAreStoppedByContinuousCollision)
{
    FastBoxScene plain(false);
    plain.world.Step(kStep, 8, 3);
    // The box goes from 5 to -5 and is clear of the edge at both ends, so no contact begins.
    EXPECT_LT(plain.box->GetPosition().y, 0.0f);
    EXPECT_EQ(plain.listener.begins, 0);

    FastBoxScene bullet(true);
    bullet.world.Step(kStep, 8, 3);
    // The bullet is held at its time of impact, with its centre about its half height of 0.1 above
    // the edge.
    EXPECT_GT(bullet.box->GetPosition().y, 0.09f);
    EXPECT_LT(bullet.box->GetPosition().y, 0.2f);
    EXPECT_EQ(bullet.listener.begins, 1);
}

TEST_F(Physics2DWorldTest, SubSteppingResolvesOneImpactPerStep)
{
    struct Case
    {
        bool subStepping;
        int safeAfterFirstStep;
    };
    // The impacts fall at about 0.49 and 0.59 of the step. Without sub-stepping both are resolved
    // in one call; with it the call ends after the first, while the second bullet is still at 6 -
    // 10 = -4.
    for (const Case& c : {Case{false, 2}, Case{true, 1}})
    {
        SCOPED_TRACE(c.subStepping);
        b2World world(b2Vec2(0.0f, 0.0f));
        world.SetSubStepping(c.subStepping);
        AddGroundEdge(world, 0.0f, 10.0f);
        b2Body* bullets[2];
        for (int i = 0; i < 2; ++i)
        {
            // The nearer one meets the edge first.
            bullets[i] = AddBox(world, b2_dynamicBody, b2Vec2(-3.0f + 6.0f * float(i), 5.0f + float(i)), 0.1f, 0.1f);
            bullets[i]->SetBullet(true);
            bullets[i]->SetLinearVelocity(b2Vec2(0.0f, -600.0f));
        }
        world.Step(kStep, 8, 3);
        int safe = 0;
        for (b2Body* b : bullets)
            safe += b->GetPosition().y > 0.09f ? 1 : 0;
        EXPECT_EQ(safe, c.safeAfterFirstStep);
        EXPECT_GT(bullets[0]->GetPosition().y, 0.09f);
        // An unfinished step leaves this flag false, which tells the next Step to carry on with
        // the remaining impacts.
        EXPECT_EQ(world.m_stepComplete, !c.subStepping);

        // The next step resumes the events before solving again.
        world.Step(kStep, 8, 3);
        EXPECT_GT(bullets[1]->GetPosition().y, 0.09f);
    }
}

TEST_F(Physics2DWorldTest, AllowSleepingOffWakesDynamicBodiesButNotStaticOnes)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddGroundEdge(world);
    b2Body* box = AddBox(world, b2_dynamicBody, b2Vec2(0.0f, 0.515f), 0.5f, 0.5f);
    for (int step = 0; step < 120; ++step)
        world.Step(kStep, 8, 3);
    // The box has to be asleep here, or finding it awake after the switch would prove nothing.
    ASSERT_FALSE(box->IsAwake());
    world.SetAllowSleeping(false);
    EXPECT_TRUE(box->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
}

namespace
{
class CountingQuery : public b2QueryCallback
{
public:
    explicit CountingQuery(int stopAfter) : m_stopAfter(stopAfter) {}
    // Returns false on the report that reaches the limit, so a limit of 1 ends the query after one
    // fixture and 100 never stops it here.
    bool ReportFixture(b2Fixture*) override { return ++reports < m_stopAfter; }
    int reports = 0;

private:
    int m_stopAfter;
};

class ChildQuery : public b2ProxyQueryCallback
{
public:
    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        // One bit for each child index, so a child reported twice still counts once.
        childMask |= 1 << proxy->childIndex;
        return true;
    }
    int childMask = 0;
};
}

TEST_F(Physics2DWorldTest, AreaQueriesReportOverlappingFixturesAndChainChildrenUntilTold)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    for (int i = 0; i < 4; ++i)
        AddCircle(world, b2_staticBody, b2Vec2(float(i), 0.0f), 0.25f);
    b2AABB box;
    box.lowerBound.Set(-1.0f, -1.0f);
    box.upperBound.Set(10.0f, 1.0f);
    CountingQuery all(100), first(1);
    world.QueryAABB(&all, box);
    world.QueryAABB(&first, box);
    EXPECT_EQ(all.reports, 4);
    EXPECT_EQ(first.reports, 1);

    const b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    const b2Vec2 points[4] = {b2Vec2(0.0f, 5.0f), b2Vec2(2.0f, 5.0f), b2Vec2(4.0f, 5.0f), b2Vec2(6.0f, 5.0f)};
    b2ChainShape chain;
    chain.CreateChain(points, 4);
    const b2Fixture* fixture = ground->CreateFixture(&chain, 0.0f);
    // Four points make three segments, and each gets a proxy of its own.
    EXPECT_EQ(fixture->GetProxyCount(), 3);
    b2AABB middle;
    middle.lowerBound.Set(2.5f, 4.0f);
    middle.upperBound.Set(3.5f, 6.0f);
    ChildQuery children;
    world.QueryAABBProxies(&children, middle);
    // Child 1 spans x from 2 to 4. Its neighbours end at 2 and start at 4, too far from the range
    // 2.5 to 3.5 to be reached even by their fattened boxes.
    EXPECT_EQ(children.childMask, 1 << 1);
}

TEST(Physics2DDraw, FlagsStartClearAndCombine)
{
    // b2Draw is abstract, so each drawing call needs an empty body before the flags can be tested.
    struct NullDraw : b2Draw
    {
        void DrawPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
        void DrawSolidPolygon(const b2Vec2*, int32_t, const b2Color&) override {}
        void DrawCircle(const b2Vec2&, float, const b2Color&) override {}
        void DrawSolidCircle(const b2Vec2&, float, const b2Vec2&, const b2Color&) override {}
        void DrawCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
        void DrawSolidCapsule(const b2Vec2&, const b2Vec2&, float, const b2Color&) override {}
        void DrawSegment(const b2Vec2&, const b2Vec2&, const b2Color&) override {}
        void DrawTransform(const b2Transform&) override {}
    } draw;
    EXPECT_EQ(draw.GetFlags(), 0u);
    draw.AppendFlags(3);
    draw.ClearFlags(1);
    // 3 sets bits 0 and 1; clearing 1 leaves bit 1, which is 2.
    EXPECT_EQ(draw.GetFlags(), 2u);
}
