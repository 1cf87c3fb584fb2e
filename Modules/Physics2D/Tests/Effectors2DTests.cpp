/*
 * Puts effectors and balls into a 2D world, steps it and compares forces, velocities and resting
 * places with numbers worked out by hand. Gravity is off after SetUp, so what moves a ball comes
 * from the effector unless a test turns gravity on. An area effector's force is left on the body
 * at the end of a step and changes the velocity in the next one, which is why tests read Force
 * first and the velocity a step later. RecordsAreLive compares an effector's contact records with
 * the world's contact list, for the tests that swap or remove effectors.
 */
#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/Effectors/ContactEffectors2D.h"
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"

namespace physics2dtests
{
// The first area effector form: the angle stored as "m_ForceDirection", always global.
class StoredAreaEffectorVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredAreaEffectorVersion1, Object)
public:
    StoredAreaEffectorVersion1(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // The 45 here and the 3 below differ from what a new AreaEffector2D acts with in these tests,
    // angle 0 and magnitude 10, so a load that skipped a field would show.
    float m_ForceDirection = 45.0f;
    float m_ForceMagnitude = 3.0f;
};

template<class TransferFunction>
void StoredAreaEffectorVersion1::Transfer(TransferFunction& transfer)
{
    // The version and the old field name both go into the stored layout, and the loading effector
    // has only these to recognise the old form by.
    transfer.SetVersion(1);
    TRANSFER(m_ForceDirection);
    TRANSFER(m_ForceMagnitude);
}
IMPLEMENT_OBJECT_CLASS(StoredAreaEffectorVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 5380})
IMPLEMENT_TRANSFERS(StoredAreaEffectorVersion1)

namespace
{
using namespace Physics2DKit;
const float kStep = 0.02f;

class Effectors2D : public Physics2DWorld
{
protected:
    void SetUp() override
    {
        // The base comes first: Gravity needs the settings and the manager's world.
        Physics2DWorld::SetUp();
        Gravity(Vector2f(0.0f, 0.0f));
    }
    // Writes the same vector to the settings and to the live world, so that the two agree in the
    // middle of a test as well.
    void Gravity(const Vector2f& g)
    {
        settings->SetGravity(g);
        manager->GetWorld()->SetGravity(b2Vec2(g.x, g.y));
    }
    // A static trigger circle with the effector kind, used by it.
    template<class Kind>
    Kind& MakeEffector(const Vector3f& position, float radius, bool trigger = true)
    {
        GameObject& go = Make("Effector", position, {CircleCollider2D::GetTypeStatic(), Kind::GetTypeStatic()});
        CircleCollider2D& circle = *Get<CircleCollider2D>(go);
        circle.SetRadius(radius);
        circle.SetIsTrigger(trigger);
        circle.SetUsedByEffector(true);
        return *Get<Kind>(go);
    }
    // A dynamic body of mass 1 with a circle.
    Rigidbody2D& MakeBall(const Vector3f& position, float radius = 0.5f)
    {
        GameObject& go = Make("Ball", position, {Rigidbody2D::GetTypeStatic(), CircleCollider2D::GetTypeStatic()});
        Get<CircleCollider2D>(go)->SetRadius(radius);
        Rigidbody2D& body = *Get<Rigidbody2D>(go);
        // With mass 1 a force f changes the velocity by f * kStep in one step, so 10 gives 0.2.
        body.SetMass(1.0f);
        return body;
    }
    void StepOnce() { manager->Simulate(kStep); }
    // The force waiting on the body. After a step this is what the effectors have just added, not
    // yet turned into velocity.
    static b2Vec2 Force(const Rigidbody2D& body) { return body.GetBody()->m_force; }
    // Every record of the effector names a contact the world still holds.
    bool RecordsAreLive(const Effector2D& effector)
    {
        // A record's contact may already have been freed when this check has something to find, so
        // its address is only compared and never followed. An effector without records passes.
        for (const EffectorContact& record : effector.GetContacts())
        {
            bool found = false;
            for (b2Contact* c = World().GetContactList(); c && !found; c = c->GetNext())
                found = c == record.contact;
            if (!found)
                return false;
        }
        return true;
    }
};
} // namespace

TEST_F(Effectors2D, TheRandomGeneratorDrawsTheEffectorsSequence)
{
    Xorshift128Random random;
    // The first draw returns in the variation test below: a magnitude of 10 plus 1 * 0.58413965
    // gives the 10.584140 expected there.
    EXPECT_NEAR(random.NextFloat(), 0.58413965f, 1e-7f);
    EXPECT_NEAR(random.NextFloat(), 0.58408242f, 1e-7f);
    EXPECT_NEAR(random.NextFloat(), 0.67360693f, 1e-7f);
}

TEST_F(Effectors2D, AnAreaEffectorPushesEachTouchingBodyOncePerStep)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(), 5.0f);
    area.SetForceAngle(90.0f);
    Rigidbody2D& ball = MakeBall(Vector3f(0.0f, 0.0f, 0.0f));
    // Two more shapes on the same body: still one force per step.
    GameObject& go = *ball.GetGameObjectPtr();
    for (float x : {0.2f, -0.2f})
    {
        CircleCollider2D& extra = static_cast<CircleCollider2D&>(*AddComponentWithRequirements(go, CircleCollider2D::GetTypeStatic(), nullptr));
        extra.SetOffset(Vector2f(x, 0.0f));
        // Density 0 keeps the extra circles from adding mass, and the mass is set to 1 once more
        // after the loop so that the velocities can be read as force times time.
        extra.SetDensity(0.0f);
    }
    ball.SetMass(1.0f);
    StepOnce();
    // Three circles make three records but one push: a force for each record would give 30 instead
    // of 10.
    EXPECT_EQ(area.GetContacts().size(), 3u);
    EXPECT_NEAR(Force(ball).y, 10.0f, 1e-5f);
    EXPECT_NEAR(Force(ball).x, 0.0f, 1e-5f);
    // The force arrived after this step had solved its velocities. The second step turns it into
    // 10 * 0.02 = 0.2, and the third adds another 0.2.
    EXPECT_NEAR(ball.GetVelocity().y, 0.0f, 1e-6f);
    StepOnce();
    EXPECT_NEAR(ball.GetVelocity().y, 0.2f, 1e-5f);
    StepOnce();
    EXPECT_NEAR(ball.GetVelocity().y, 0.4f, 1e-5f);
}

TEST_F(Effectors2D, TheFirstAreaFormLoadsItsDirectionAsAGlobalAngle)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(), 1.0f);
    StoredAreaEffectorVersion1* old = NewObject<StoredAreaEffectorVersion1>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    // The data was written by another class, so it is matched by field name and version and
    // converted on the way: the direction becomes the force angle and the global flag is set.
    ASSERT_TRUE(storedlayout::SafeRead(stored, area));
    EXPECT_EQ(area.GetForceAngle(), 45.0f);
    EXPECT_EQ(area.GetForceMagnitude(), 3.0f);
    EXPECT_TRUE(area.GetUseGlobalAngle());
    // This object belongs to no game object, so the test destroys it itself.
    DestroySingleObject(old);
}

TEST_F(Effectors2D, AreaVariationDrawsOneMagnitudePerStep)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(), 5.0f);
    area.SetForceAngle(90.0f);
    area.SetForceVariation(1.0f);
    Rigidbody2D& ball = MakeBall(Vector3f());
    StepOnce();
    EXPECT_NEAR(Force(ball).y, 10.584140f, 1e-5f);
    StepOnce();
    // The second step moves the ball by the force of the first, 10.584140 * 0.02 = 0.2116828, and
    // not by a newly drawn one.
    EXPECT_NEAR(ball.GetVelocity().y, 10.584140f * kStep, 1e-6f);
}

// A disabled effector keeps recording its contacts but neither hears of them nor pushes.
TEST_F(Effectors2D, ADisabledEffectorRecordsButDoesNotAct)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(), 5.0f);
    area.SetEnabled(false);
    Rigidbody2D& ball = MakeBall(Vector3f());
    StepOnce();
    StepOnce();
    EXPECT_EQ(area.GetContacts().size(), 1u);
    EXPECT_NEAR(Force(ball).x, 0.0f, 1e-6f);
    EXPECT_NEAR(ball.GetVelocity().x, 0.0f, 1e-6f);
    area.SetEnabled(true);
    StepOnce();
    // The contact began while the effector was disabled. Its record is enough for the effector to
    // push at the first step after enabling, without the ball leaving and entering again.
    EXPECT_NEAR(Force(ball).x, 10.0f, 1e-5f);
}

TEST_F(Effectors2D, APointEffectorFollowsItsDistanceLaw)
{
    struct Case
    {
        float distance;
        float expected;
    };
    // At distance 4 the force is 10 / 16 = 0.625. At 0.5 the plain law would give 10 / 0.25 = 40,
    // but 10 is expected: the force does not grow beyond its magnitude close to the source.
    const Case cases[] = {{4.0f, 0.625f}, {0.5f, 10.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        // The sources stand at x 400 and 50, far more than their radius of 10 apart, so the balls
        // of one case stay out of reach of the other.
        PointEffector2D& point = MakeEffector<PointEffector2D>(Vector3f(100.0f * c.distance, 0.0f, 0.0f), 10.0f);
        point.SetForceMode(kEffectorForceInverseSquared);
        Rigidbody2D& ball = MakeBall(Vector3f(100.0f * c.distance + c.distance, 0.0f, 0.0f), 0.1f);
        StepOnce();
        // Pulled towards the source.
        EXPECT_NEAR(Force(ball).x, -c.expected, 1e-5f);
        EXPECT_NEAR(Force(ball).y, 0.0f, 1e-5f);
    }
    // An unknown mode is refused and changes nothing.
    PointEffector2D& point = MakeEffector<PointEffector2D>(Vector3f(-50.0f, 0.0f, 0.0f), 1.0f);
    point.SetForceMode(7);
    EXPECT_EQ(point.GetForceMode(), kEffectorForceConstant);
}

TEST_F(Effectors2D, BuoyancyActsAtTheSubmergedCentroid)
{
    Gravity(Vector2f(0.0f, -9.81f));
    GameObject& water = Make("Water", Vector3f(0.0f, -5.0f, 0.0f), {BoxCollider2D::GetTypeStatic(), BuoyancyEffector2D::GetTypeStatic()});
    BoxCollider2D& box = *Get<BoxCollider2D>(water);
    box.SetSize(Vector2f(20.0f, 10.0f));
    box.SetIsTrigger(true);
    box.SetUsedByEffector(true);
    BuoyancyEffector2D& buoyancy = *Get<BuoyancyEffector2D>(water);
    // The surface at y = 0.
    buoyancy.SetSurfaceLevel(5.0f);
    buoyancy.SetFlowMagnitude(1.0f);
    Rigidbody2D& ball = MakeBall(Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    // Without gravity the ball stays at y 0 during the step that creates the contact. The scale is
    // 1 again before the update whose numbers are checked.
    ball.SetGravityScale(0.0f);
    StepOnce();
    ASSERT_EQ(buoyancy.GetContacts().size(), 1u);
    // Clear what the step left and apply one update to the ball at rest.
    b2Body& body = *ball.GetBody();
    body.m_force.SetZero();
    body.m_torque = 0.0f;
    body.m_linearVelocity.SetZero();
    body.m_angularVelocity = 0.0f;
    ball.SetGravityScale(1.0f);
    // Called directly instead of through a step, so that no solver uses up the force before it is
    // read.
    buoyancy.UpdateEffector(kStep);
    // Half of a disc of radius 1, pi / 2. The flow of magnitude 1 pushes with this area, and the
    // lift is 2 * 9.81 * 1.5707964 = 30.819.
    const float halfArea = 1.5707964f;
    EXPECT_NEAR(body.m_force.y, 30.819f, 1e-3f);
    EXPECT_NEAR(body.m_force.x, halfArea, 1e-4f);
    // The flow force acts 4 / (3 pi) = 0.4244 below the centre.
    EXPECT_NEAR(body.m_torque / body.m_force.x, 0.4244f, 1e-3f);
}

TEST_F(Effectors2D, AOneWayPlatformHoldsFromAboveAndPassesFromBelow)
{
    Gravity(Vector2f(0.0f, -9.81f));
    GameObject& platformObject = Make("Platform", Vector3f(), {BoxCollider2D::GetTypeStatic(), PlatformEffector2D::GetTypeStatic()});
    Get<BoxCollider2D>(platformObject)->SetSize(Vector2f(10.0f, 0.5f));
    Get<BoxCollider2D>(platformObject)->SetUsedByEffector(true);
    PlatformEffector2D& platform = *Get<PlatformEffector2D>(platformObject);
    Rigidbody2D& falling = MakeBall(Vector3f(-3.0f, 2.0f, 0.0f));
    Rigidbody2D& rising = MakeBall(Vector3f(3.0f, -2.0f, 0.0f));
    // At 12 upwards the ball climbs about 7.3, from -2 to above 5, and is back on the platform
    // after some 2.2 of the 3 seconds simulated.
    rising.SetVelocity(Vector2f(0.0f, 12.0f));
    for (int i = 0; i < 150; ++i)
        StepOnce();
    // The falling ball rests on the top (0.25 + radius); the rising one passed and lies on it too.
    EXPECT_NEAR(falling.GetBody()->GetPosition().y, 0.75f, 0.02f);
    EXPECT_NEAR(rising.GetBody()->GetPosition().y, 0.75f, 0.02f);
    EXPECT_TRUE(RecordsAreLive(platform));

    // Turned upside down, the platform holds from below.
    platform.SetRotationalOffset(180.0f);
    Rigidbody2D& underneath = MakeBall(Vector3f(0.0f, -0.75f, 0.0f));
    // Reversed gravity presses this ball up against the underside at -0.25, so its centre rests at
    // -0.25 - 0.5 = -0.75.
    underneath.SetGravityScale(-1.0f);
    for (int i = 0; i < 100; ++i)
        StepOnce();
    EXPECT_NEAR(underneath.GetBody()->GetPosition().y, -0.75f, 0.02f);
    // The side that held this ball before the turn now lets it through.
    EXPECT_LT(falling.GetBody()->GetPosition().y, 0.0f);
}

TEST_F(Effectors2D, ASurfaceEffectorDrivesBodiesAlongIt)
{
    struct Case
    {
        float scale;
        float impulse;
    };
    // The full impulse brings the mass of 3 to the speed of 2, 3 * 2 = 6, and the scale takes its
    // share: 0.1 gives 0.6.
    const Case cases[] = {{1.0f, 6.0f}, {0.1f, 0.6f}};
    float x = 0.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        GameObject& belt = Make("Belt", Vector3f(x, 0.0f, 0.0f), {BoxCollider2D::GetTypeStatic(), SurfaceEffector2D::GetTypeStatic()});
        Get<BoxCollider2D>(belt)->SetSize(Vector2f(4.0f, 1.0f));
        Get<BoxCollider2D>(belt)->SetUsedByEffector(true);
        SurfaceEffector2D& surface = *Get<SurfaceEffector2D>(belt);
        surface.SetSpeed(2.0f);
        surface.SetForceScale(c.scale);
        // Resting height would be 0.5 + 0.5 = 1.0. Starting at 0.99 the ball overlaps the belt
        // slightly, so the contact exists in the one step that is simulated.
        Rigidbody2D& box = MakeBall(Vector3f(x, 0.99f, 0.0f));
        box.SetMass(3.0f);
        StepOnce();
        ASSERT_EQ(surface.GetContacts().size(), 1u);
        // The tangent of an upward normal points along +x... turned clockwise: (n.y, -n.x).
        EXPECT_NEAR(box.GetVelocity().x * 3.0f, c.impulse, 1e-4f);
        // Belts are 4 wide, so a distance of 20 keeps the cases apart.
        x += 20.0f;
    }
}

TEST_F(Effectors2D, AColliderMaskOfZeroTouchesNothing)
{
    Gravity(Vector2f(0.0f, -9.81f));
    GameObject& ground = Make("Ground", Vector3f(), {BoxCollider2D::GetTypeStatic(), SurfaceEffector2D::GetTypeStatic()});
    Get<BoxCollider2D>(ground)->SetSize(Vector2f(10.0f, 1.0f));
    Get<BoxCollider2D>(ground)->SetUsedByEffector(true);
    SurfaceEffector2D& surface = *Get<SurfaceEffector2D>(ground);
    surface.SetColliderMask(0);
    Rigidbody2D& ball = MakeBall(Vector3f(0.0f, 1.5f, 0.0f));
    for (int i = 0; i < 60; ++i)
        StepOnce();
    EXPECT_LT(ball.GetBody()->GetPosition().y, 0.0f);
    // The mask keeps the contact from arising at all, so there is nothing to record; it does not
    // merely silence the effector.
    EXPECT_TRUE(surface.GetContacts().empty());
    // Without the mask the layer matrix applies again.
    surface.SetUseColliderMask(false);
    Rigidbody2D& second = MakeBall(Vector3f(3.0f, 1.5f, 0.0f));
    for (int i = 0; i < 60; ++i)
        StepOnce();
    EXPECT_NEAR(second.GetBody()->GetPosition().y, 1.0f, 0.02f);
}

// Records leave with their contacts even when the collider's effector changes while they live.
TEST_F(Effectors2D, NoEffectorKeepsARecordOfAContactThatIsGone)
{
    Gravity(Vector2f(0.0f, -9.81f));
    GameObject& ground = Make("Ground", Vector3f(), {BoxCollider2D::GetTypeStatic(), SurfaceEffector2D::GetTypeStatic()});
    Get<BoxCollider2D>(ground)->SetSize(Vector2f(30.0f, 1.0f));
    Get<BoxCollider2D>(ground)->SetUsedByEffector(true);
    std::vector<Rigidbody2D*> balls;
    // The balls start at x -13 to 12.2, all above the ground of width 30, and 2.8 apart so that
    // they do not touch each other. Their heights rise from 1.0 to 3.7, so they do not all meet
    // the ground at the same step.
    for (int i = 0; i < 10; ++i)
        balls.push_back(&MakeBall(Vector3f(-13.0f + 2.8f * float(i), 1.0f + 0.3f * float(i), 0.0f)));
    // Follows whichever effector is on the ground now. After the exchange it must point to the new
    // one before the check at the end of the step reads through it.
    Effector2D* current = Get<SurfaceEffector2D>(ground);
    for (int step = 0; step < 200; ++step)
    {
        if (step % 7 == 0)
            for (Rigidbody2D* ball : balls)
                ball->SetVelocity(Vector2f(0.0f, 3.0f));
        if (step == 50)
        {
            // The effector goes while its contacts live, and another takes its place.
            DestroyObjectChecked(current);
            core::string error;
            Component* added = AddComponentWithRequirements(ground, PlatformEffector2D::GetTypeStatic(), &error);
            ASSERT_NE(added, nullptr) << error.c_str();
            current = ground.QueryComponent<PlatformEffector2D>();
            ASSERT_NE(current, nullptr);
        }
        StepOnce();
        ASSERT_TRUE(RecordsAreLive(*current)) << "step " << step;
    }
    // The collider was not touched during the exchange, yet it has to name the new effector and
    // not the destroyed one.
    EXPECT_EQ(Get<BoxCollider2D>(ground)->GetEffector(), current);

    // Two effectors on one game object, as a file may hold them: the colliders act through the
    // first; removing it leaves them without one, and neither keeps a stale record.
    Effector2D* second = static_cast<Effector2D*>(AttachNewComponentUnchecked(ground, AreaEffector2D::GetTypeStatic()));
    ASSERT_NE(second, nullptr);
    for (int step = 0; step < 20; ++step)
        StepOnce();
    DestroyObjectChecked(current);
    // The second effector is still on the object here, but the collider does not pass on to it.
    // From now on only the second may be read, since current is destroyed.
    EXPECT_EQ(Get<BoxCollider2D>(ground)->GetEffector(), nullptr);
    for (int step = 0; step < 50; ++step)
    {
        if (step % 7 == 0)
            for (Rigidbody2D* ball : balls)
                ball->SetVelocity(Vector2f(0.0f, 3.0f));
        StepOnce();
        ASSERT_TRUE(RecordsAreLive(*second)) << "step " << step;
    }
}
} // namespace physics2dtests
