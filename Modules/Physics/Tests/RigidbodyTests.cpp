/*
 * Steps a small world and checks what a Rigidbody does over its life: falling, contacts and their
 * messages, mass and inertia, constraints, old stored data, and the rebuilding of its kit actor.
 * Objects come from the fixture's Make, and spies attached to them record each message into a
 * common list that the tests filter by name. Attaching a spy is not neutral, since the messages it
 * handles decide which pair flags the colliders ask for. Component state and actor state are
 * looked at separately, because the actor can be missing, refused or replaced while the component
 * lives on. The expected numbers rest on a step of 0.02 seconds.
 */
#include "Modules/Physics/Tests/PhysicsWorldFixture.h"

#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Shape.h"
#include "External/PhysicsKit/Physics.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/RigidbodyWriteBack.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"

namespace physicstests
{
namespace
{
// The body's first stored form froze all rotation with one flag.
class StoredRigidbodyVersion1 : public Object
{
    DECLARE_OBJECT_CLASS(StoredRigidbodyVersion1, Object)
public:
    StoredRigidbodyVersion1(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // Below the smallest mass allowed, so that loading it must raise it.
    float m_Mass = -2.0f;
    bool m_FreezeRotation = true;
    int32_t m_CollisionDetection = 1;
};

// The pair flags sit above the low 8 bits of word0. The collider must have a shape, as the pointer
// is not checked.
uint32_t PairFlagsOf(const Collider& collider) { return collider.GetShape()->getSimulationFilterData().word0 >> 8; }

void ExpectNear(const Vector3f& got, const Vector3f& want, float tolerance)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// Copies the matching deliveries in the order they were recorded, so index 0 is the first one
// sent.
std::vector<Delivery> Of(const char* message)
{
    std::vector<Delivery> out;
    for (const Delivery& d : Deliveries())
        if (d.message == message)
            out.push_back(d);
    return out;
}
} // namespace

template<class TransferFunction>
void StoredRigidbodyVersion1::Transfer(TransferFunction& transfer)
{
    // Marks the data as version 1, so that a Rigidbody reading it takes the path that turns the
    // single flag into constraint bits.
    transfer.SetVersion(1);
    TRANSFER(m_Mass);
    TRANSFER(m_FreezeRotation);
    TRANSFER(m_CollisionDetection);
}
IMPLEMENT_OBJECT_CLASS(StoredRigidbodyVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 3521})
IMPLEMENT_TRANSFERS(StoredRigidbodyVersion1)

class RigidbodyWorld : public PhysicsWorld
{
protected:
    // Centred on the origin and 1 high, so its top is at y = 0.5. A unit box at rest on it has its
    // centre at y = 1.
    GameObject& Ground()
    {
        GameObject& ground = Make("Ground", Vector3f(), {BoxCollider::GetTypeStatic()});
        Get<BoxCollider>(ground)->SetSize(Vector3f(10.0f, 1.0f, 10.0f));
        return ground;
    }
    GameObject& FallingBox(float y = 5.0f)
    {
        return Make("Box", Vector3f(0.0f, y, 0.0f), {Rigidbody::GetTypeStatic(), BoxCollider::GetTypeStatic()});
    }
};

// The box falls 4 units in about 0.9 seconds, or 45 steps. The 200 steps, 4 seconds in all, leave
// it time to settle and fall asleep.
TEST_F(RigidbodyWorld, FallingBoxLandsSleepsAndTellsBothSidesOnce)
{
    GameObject& ground = Ground();
    GameObject& box = FallingBox();
    AddSpy(ground, MessageBit(kOnCollisionEnter));
    AddSpy(box, MessageBit(kOnCollisionEnter));
    BoxCollider& boxCollider = *Get<BoxCollider>(box);
    ASSERT_NE(boxCollider.GetShape(), nullptr);
    EXPECT_EQ(boxCollider.GetRigidbody(), Get<Rigidbody>(box));
    // The flags are set as soon as a handler exists, before a step has run.
    EXPECT_EQ(PairFlagsOf(boxCollider), kPairFlagsTouchAndContacts);
    EXPECT_EQ(PairFlagsOf(*Get<BoxCollider>(ground)), kPairFlagsTouchAndContacts);

    Step(200);
    EXPECT_NEAR(TransformOf(box).GetPosition().y, 1.0f, 0.03f);
    EXPECT_TRUE(Get<Rigidbody>(box)->IsSleeping());

    const std::vector<Delivery> enters = Of("OnCollisionEnter");
    // One delivery for each side, and no second one from bouncing or settling.
    ASSERT_EQ(enters.size(), 2u);
    EXPECT_EQ(enters[0].view, 0);
    EXPECT_EQ(enters[1].view, 1);
    EXPECT_NE(enters[0].receiver, enters[1].receiver);
    // Each side reads the other: the body's own record names the ground's collider and back.
    EXPECT_EQ(enters[0].other->GetGameObjectPtr(), enters[1].receiver);
    EXPECT_EQ(enters[1].other->GetGameObjectPtr(), enters[0].receiver);
    // Relative velocity and normal change sign with the side that reads them, while the impulse is
    // given to both sides with the same sign.
    ExpectNear(enters[0].relativeVelocity, -enters[1].relativeVelocity, 1e-6f);
    ExpectNear(enters[0].impulse, enters[1].impulse, 1e-6f);
    ExpectNear(enters[0].firstNormal, -enters[1].firstNormal, 1e-6f);
    // Only the size is checked, because either side may be told first and the sign depends on
    // which.
    EXPECT_NEAR(std::fabs(enters[0].firstNormal.y), 1.0f, 1e-3f);
}

TEST_F(RigidbodyWorld, StayHandlerAsksForPersistingContactsAndGetsOneEveryTouchingStep)
{
    GameObject& ground = Ground();
    // The gap to the ground is 1.2 - 1.0 = 0.2, so the box lands after about 10 steps.
    GameObject& box = FallingBox(1.2f);
    AddSpy(box, MessageBit(kOnCollisionEnter));
    BoxCollider& collider = *Get<BoxCollider>(box);
    EXPECT_EQ(PairFlagsOf(collider), kPairFlagsTouchAndContacts);
    AddSpy(box, MessageBit(kOnCollisionStay));
    EXPECT_EQ(PairFlagsOf(collider), kPairFlagsTouchPersistsAndContacts);
    // The static ground asks for nothing of its own.
    EXPECT_EQ(PairFlagsOf(*Get<BoxCollider>(ground)), 0u);

    int touchingSteps = 0;
    // Ends when the body sleeps, since a sleeping body gets no more stay messages. The limit of
    // 200 keeps a body that never sleeps from hanging the test.
    for (int i = 0; i < 200 && !Get<Rigidbody>(box)->IsSleeping(); ++i)
    {
        const size_t before = Of("OnCollisionStay").size();
        // Read before the step, because the step that brings the enter message brings no stay
        // message yet.
        const bool touchedBefore = !Of("OnCollisionEnter").empty();
        Step();
        if (touchedBefore && !Get<Rigidbody>(box)->IsSleeping())
        {
            ++touchingSteps;
            // The box's spy hears it; the ground has none.
            EXPECT_EQ(Of("OnCollisionStay").size() - before, 1u) << "step " << i;
        }
    }
    // Without this the test would pass even if the check inside the loop had never run.
    EXPECT_GT(touchingSteps, 5);
    EXPECT_TRUE(Of("OnCollisionExit").empty());
}

TEST_F(RigidbodyWorld, SimulateFromInsideAContactMessageIsRefused)
{
    Ground();
    GameObject& box = FallingBox(1.2f);
    PhysicsSpy& spy = AddSpy(box, MessageBit(kOnCollisionEnter));
    // The action runs inside the step that delivers the message, so this is a nested call to
    // Simulate.
    spy.action = [this](const Delivery&) { manager->Simulate(0.02f); };
    LogCapture log;
    Step(30);
    // The box lands once within the 30 steps and its enter message comes once, so there is one
    // refusal.
    EXPECT_EQ(log.Count("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the simulation was not run."), 1u);
    // The refused inner call must not leave the manager marked as simulating after the outer step
    // ends.
    EXPECT_FALSE(manager->IsSimulating());
}

TEST_F(RigidbodyWorld, VelocityReceiversCannotDestroyBodiesDuringTheWriteBack)
{
    GameObject& first = FallingBox();
    GameObject& second = Make("Second", Vector3f(3.0f, 5.0f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    PhysicsSpy& spy = AddSpy(first, MessageBit(kOnDidVelocityChange));
    // The receiver also finds its own body's pose already written.
    float shownY = 5.0f;
    // Capturing locals by reference is enough here, as the action is run by the Step below while
    // they are still in scope.
    spy.action = [&](const Delivery&) {
        shownY = TransformOf(first).GetPosition().y;
        DestroyObjectChecked(&second);
    };
    LogCapture log;
    Step();
    EXPECT_LT(shownY, 5.0f);
    // The destruction is refused with a message, because the write-back may still have to visit
    // the second body.
    EXPECT_TRUE(log.Contains("Destroying GameObjects immediately is not permitted during physics trigger/contact"));
    const std::vector<Delivery> velocities = Of("OnDidVelocityChange");
    ASSERT_EQ(velocities.size(), 1u);
    // One step of gravity from rest: -9.81 * 0.02 = -0.1962. The spy puts the velocity into the
    // same field it uses for contacts.
    EXPECT_NEAR(velocities[0].relativeVelocity.y, -9.81f * 0.02f, 1e-4f);
    // Both bodies were written.
    EXPECT_LT(TransformOf(second).GetPosition().y, 5.0f);
    EXPECT_LT(TransformOf(first).GetPosition().y, 5.0f);
}

// A stored flag of true has to come back as all three rotation constraints, and the stored mass of
// -2 as the minimum mass.
TEST_F(RigidbodyWorld, OldStoredFormFreezesRotationAndALowMassIsRaised)
{
    Rigidbody* body = NewObject<Rigidbody>();
    body->Reset();
    StoredRigidbodyVersion1* old = NewObject<StoredRigidbodyVersion1>();
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    ASSERT_TRUE(storedlayout::SafeRead(stored, *body));
    // The mass is read only after this call, which brings loaded values into their allowed range.
    body->CheckConsistency();
    EXPECT_EQ(body->GetConstraints(), kFreezeRotation);
    EXPECT_EQ(body->GetCollisionDetectionMode(), 1);
    EXPECT_FLOAT_EQ(body->GetMass(), Rigidbody::kMinMass);
    // Both objects were made without a GameObject, so the test destroys them itself.
    DestroySingleObject(old);
    DestroySingleObject(body);
}

TEST_F(RigidbodyWorld, MassIsClampedAndInertiaComesFromTheSolidColliders)
{
    Rigidbody& body = *Get<Rigidbody>(FallingBox());
    // The order of the cases matters. GetMass still answers 2.5 for NaN because the case before it
    // left that value in the actor.
    struct MassCase
    {
        float given;
        float stored;
    } masses[] = {{0.0f, 1e-7f}, {-3.0f, 1e-7f}, {2e9f, 1e9f}, {2.5f, 2.5f}, {std::nanf(""), 2.5f}};
    for (const MassCase& c : masses)
    {
        body.SetMass(c.given);
        // A NaN is kept in the component but never reaches the kit.
        EXPECT_FLOAT_EQ(body.GetMass(), c.stored) << c.given;
    }

    body.SetMass(1.0f);
    // A solid unit cube of mass 1 has (1 + 1) / 12 = 1/6 about each axis.
    ExpectNear(body.GetInertiaTensor(), Vector3f(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f), 1e-5f);
    Rigidbody& ball = *Get<Rigidbody>(Make("Ball", Vector3f(5.0f, 5.0f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()}));
    // A solid sphere of mass 1 and radius 0.5 has 2/5 * 0.25 = 0.1.
    ExpectNear(ball.GetInertiaTensor(), Vector3f(0.1f, 0.1f, 0.1f), 1e-5f);

    GameObject& triggerOnly = Make("Triggers", Vector3f(-5.0f, 5.0f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    // The offset would pull the centre of mass to x = 1 if triggers were counted. With no solid
    // collider the inertia falls back to 1 on each axis and the centre to the origin.
    Get<SphereCollider>(triggerOnly)->SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    Get<SphereCollider>(triggerOnly)->SetIsTrigger(true);
    ExpectNear(Get<Rigidbody>(triggerOnly)->GetInertiaTensor(), Vector3f(1.0f, 1.0f, 1.0f), 1e-6f);
    ExpectNear(Get<Rigidbody>(triggerOnly)->GetCenterOfMass(), Vector3f(), 1e-6f);

    LogCapture log;
    // One zero component is enough to refuse the whole vector, and the tensor worked out from the
    // box stays in force.
    body.SetInertiaTensor(Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_TRUE(log.Contains("Inertia tensor must be larger then zero in all coordinates."));
    ExpectNear(body.GetInertiaTensor(), Vector3f(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f), 1e-5f);
}

TEST_F(RigidbodyWorld, FrozenRotationStopsASpinAndReEnablingKeepsTheVelocity)
{
    manager->SetGravity(Vector3f());
    GameObject& go = FallingBox();
    Rigidbody& body = *Get<Rigidbody>(go);
    // Set on the actor directly and before the constraint, so that there is a spin left for the
    // constraint to stop.
    body.GetActor()->setAngularVelocity(pk::Vec3(1.0f, 2.0f, 3.0f));
    body.SetConstraints(kFreezeRotation);
    Step();
    const pk::Vec3 spin = body.GetActor()->getAngularVelocity();
    EXPECT_EQ(spin, pk::Vec3());

    body.GetActor()->setLinearVelocity(pk::Vec3(1.0f, 0.0f, 0.0f));
    // Switching the object off takes the body out of the scene and drops the collider's shape. A
    // shape pointer taken earlier must not be used after this.
    go.SetActive(false);
    EXPECT_FALSE(body.IsInScene());
    EXPECT_EQ(Get<BoxCollider>(go)->GetShape(), nullptr);
    go.SetActive(true);
    ASSERT_TRUE(body.IsInScene());
    EXPECT_EQ(body.GetActor()->getLinearVelocity(), pk::Vec3(1.0f, 0.0f, 0.0f));
    ASSERT_NE(Get<BoxCollider>(go)->GetShape(), nullptr);
    EXPECT_EQ(Get<BoxCollider>(go)->GetRigidbody(), &body);
    const float x = TransformOf(go).GetPosition().x;
    Step(10);
    // Ten steps of 0.02 seconds at 1 unit per second move it 0.2.
    EXPECT_NEAR(TransformOf(go).GetPosition().x, x + 0.2f, 1e-3f);
}

TEST_F(RigidbodyWorld, CollidersAttachToTheNearestBodyUpTheHierarchyThatIsNotIgnored)
{
    GameObject& grandparent = Make("Grandparent", Vector3f(), {Rigidbody::GetTypeStatic()});
    // The parent has no body, so a search upwards has to pass over it to reach the grandparent.
    GameObject& parent = Make("Parent", Vector3f(), {}, &TransformOf(grandparent));
    GameObject& child = Make("Child", Vector3f(0.0f, 2.0f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()}, &TransformOf(parent));
    SphereCollider& collider = *Get<SphereCollider>(child);
    EXPECT_EQ(collider.GetRigidbody(), Get<Rigidbody>(child));
    EXPECT_EQ(collider.GetShape()->getLocalPose().p, pk::Vec3());

    // Its own body left out (as when that body rebuilds its actor), the grandparent's takes it,
    // placed where the child sits in the grandparent's frame.
    collider.Create(Get<Rigidbody>(child));
    EXPECT_EQ(collider.GetRigidbody(), Get<Rigidbody>(grandparent));
    EXPECT_EQ(collider.GetShape()->getLocalPose().p, pk::Vec3(0.0f, 2.0f, 0.0f));

    GameObject& alone = Make("Alone", Vector3f(), {SphereCollider::GetTypeStatic()});
    ASSERT_NE(Get<SphereCollider>(alone)->GetShape(), nullptr);
    // A collider without a body sits on an actor of its own whose userData is null, which is how
    // it can be told from one that belongs to a Rigidbody.
    EXPECT_EQ(Get<SphereCollider>(alone)->GetShape()->getActor()->userData, nullptr);
}

TEST_F(RigidbodyWorld, ContinuousDetectionStopsAFastSmallBodyAtAThinWall)
{
    manager->SetGravity(Vector3f());
    GameObject& wall = Make("Wall", Vector3f(0.0f, 0.0f, 5.0f), {BoxCollider::GetTypeStatic()});
    Get<BoxCollider>(wall)->SetSize(Vector3f(4.0f, 4.0f, 0.1f));
    for (int mode : {0, 1})
    {
        GameObject& bullet = Make("Bullet", Vector3f(), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
        Get<SphereCollider>(bullet)->SetRadius(0.1f);
        Rigidbody& body = *Get<Rigidbody>(bullet);
        body.SetCollisionDetectionMode(mode);
        // At 200 units per second a step covers 4 units: z goes 4, 8, 12. The wall spans 4.95 to
        // 5.05 and the sphere's radius is 0.1, so the two never overlap at the end of a step.
        body.GetActor()->setLinearVelocity(pk::Vec3(0.0f, 0.0f, 200.0f));
        Step(3);
        // Without it the body jumps 4 units a step, straight through the wall.
        if (mode == 0)
            EXPECT_GT(TransformOf(bullet).GetPosition().z, 5.0f);
        else
            EXPECT_LT(TransformOf(bullet).GetPosition().z, 5.0f);
        DestroyObjectChecked(&bullet);
        // The bullet was the last object made, so this removes its entry and the fixture's list
        // keeps no pointer to a destroyed object.
        created.pop_back();
    }
    // A wall on a layer the body does not collide with lets it through even when continuous.
    manager->IgnoreLayerCollision(0, 8, true);
    // The bullets are on layer 0, so the ignored pair 0 and 8 now covers bullet and wall.
    wall.SetLayer(8);
    GameObject& bullet = Make("Bullet", Vector3f(), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()});
    Get<SphereCollider>(bullet)->SetRadius(0.1f);
    Get<Rigidbody>(bullet)->SetCollisionDetectionMode(1);
    Get<Rigidbody>(bullet)->GetActor()->setLinearVelocity(pk::Vec3(0.0f, 0.0f, 200.0f));
    Step(3);
    EXPECT_GT(TransformOf(bullet).GetPosition().z, 5.0f);
}

TEST_F(RigidbodyWorld, KinematicBodiesStayWhereTheirTransformPutsThem)
{
    GameObject& go = FallingBox();
    Rigidbody& body = *Get<Rigidbody>(go);
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetActor()->isKinematic());
    Step(5);
    // Gravity does not move a kinematic body, so five steps leave the height exactly as it was.
    EXPECT_FLOAT_EQ(TransformOf(go).GetPosition().y, 5.0f);
    TransformOf(go).SetPosition(Vector3f(1.0f, 4.0f, 0.0f));
    Step();
    EXPECT_EQ(TransformOf(go).GetPosition(), Vector3f(1.0f, 4.0f, 0.0f));
    // The step carries the new transform pose to the actor, not the other way round.
    EXPECT_EQ(body.GetActor()->getGlobalPose().p, pk::Vec3(1.0f, 4.0f, 0.0f));
    body.SetIsKinematic(false);
    Step(5);
    EXPECT_LT(TransformOf(go).GetPosition().y, 4.0f);
}

TEST_F(RigidbodyWorld, AKitThatMakesNoActorIsReportedAndEveryOperationCopes)
{
    // Has to be set before the objects are made, because the actor is asked for while they are
    // being created.
    GetPhysicsSDK()->setRefuseActorsForTesting(true);
    LogCapture log;
    GameObject& go = FallingBox();
    Rigidbody& body = *Get<Rigidbody>(go);
    EXPECT_EQ(body.GetActor(), nullptr);
    EXPECT_EQ(Get<BoxCollider>(go)->GetShape(), nullptr);
    // The body's own refusal and its collider's, each under its own id (the collider asks the
    // body again on each of its attempts).
    bool bodyTold = false, colliderTold = false;
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.message.find("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?") == 0)
        {
            bodyTold |= entry.instanceId == body.GetInstanceID();
            colliderTold |= entry.instanceId == Get<BoxCollider>(go)->GetInstanceID();
        }
    EXPECT_TRUE(bodyTold);
    EXPECT_TRUE(colliderTold);
    body.SetMass(3.0f);
    body.SetDrag(1.0f);
    body.SetUseGravity(false);
    body.SetIsKinematic(true);
    body.SetConstraints(kFreezeRotation);
    body.SetCollisionDetectionMode(2);
    body.SetDetectCollisions(false);
    body.SetCenterOfMass(Vector3f(1.0f, 0.0f, 0.0f));
    body.ResetInertiaTensor();
    EXPECT_FALSE(body.IsSleeping());
    Step(2);
    go.SetActive(false);
    // Switching on again asks for an actor once more and is refused once more, which must be
    // survived too.
    go.SetActive(true);
    // The SDK object is shared, so a refusal left on would reach later tests. The checks above are
    // EXPECT and not ASSERT, so this line is reached even when one of them fails.
    GetPhysicsSDK()->setRefuseActorsForTesting(false);
}

TEST_F(RigidbodyWorld, DestroyingABodyLeavesItsCollidersStatic)
{
    GameObject& go = FallingBox();
    Rigidbody* body = Get<Rigidbody>(go);
    // Only the component is destroyed. Its collider must let go of the vanishing actor and move to
    // a static one, after which gravity no longer moves the object.
    DestroyObjectChecked(body);
    BoxCollider& collider = *Get<BoxCollider>(go);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.GetShape()->getActor()->isDynamic());
    EXPECT_EQ(collider.GetRigidbody(), nullptr);
    Step(5);
    EXPECT_FLOAT_EQ(TransformOf(go).GetPosition().y, 5.0f);
}

TEST_F(RigidbodyWorld, BodiesDeeperThanTheListsAreLoggedAndWrittenAfterTheirParents)
{
    GameObject& root = FallingBox();
    Transform* parent = &TransformOf(root);
    // The root is at depth 0 and the links at 1 to 69, so the deep body ends up at depth 70.
    for (int depth = 1; depth < 70; ++depth)
        parent = &TransformOf(Make("Link", Vector3f(0.0f, 5.0f, 0.0f), {}, parent));
    LogCapture log;
    GameObject& deep = Make("Deep", Vector3f(3.0f, 5.0f, 0.0f), {Rigidbody::GetTypeStatic(), SphereCollider::GetTypeStatic()}, parent);
    EXPECT_TRUE(log.Contains("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    // The depth counts transforms, not bodies, and is held at 63, the last list.
    EXPECT_EQ(Get<Rigidbody>(deep)->m_DepthList, 63);
    EXPECT_EQ(Get<Rigidbody>(root)->m_DepthList, 0);
    // Both fall freely: the deep body's own pose is written last, so the parent's move under it
    // does not carry it twice.
    Step(10);
    // Ten steps of free fall are about 0.2 units. A parent written after the deep body would carry
    // it down by that much again, far beyond the tolerance.
    EXPECT_NEAR(TransformOf(deep).GetPosition().y, TransformOf(root).GetPosition().y, 1e-3f);
}
} // namespace physicstests

namespace physicstests
{
// What only the actor keeps: counts clamped, a density that changes the mass but not m_Mass, and
// all of it carried to the new actor when the object is switched off and on again.
TEST_F(RigidbodyWorld, ActorOnlySettingsAreClampedAndSurviveARebuild)
{
    GameObject& go = FallingBox();
    Rigidbody& body = *Get<Rigidbody>(go);
    // Counts are held between 1 and 255. The case of 12 comes last because the check after the
    // rebuild expects that value.
    struct IterationCase
    {
        int given;
        int stored;
    } counts[] = {{0, 1}, {-5, 1}, {1000, 255}, {12, 12}};
    for (const IterationCase& c : counts)
    {
        body.SetSolverIterations(c.given);
        body.SetSolverVelocityIterations(c.given);
        EXPECT_EQ(body.GetSolverIterations(), c.stored) << c.given;
        EXPECT_EQ(body.GetSolverVelocityIterations(), c.stored) << c.given;
    }
    body.SetSleepThreshold(0.25f);
    body.SetMaxAngularVelocity(30.0f);
    body.SetMaxDepenetrationVelocity(3.0f);
    body.SetDensity(2.0f);
    // The box has a volume of 1, so a density of 2 gives a mass of 2.
    EXPECT_NEAR(body.GetMass(), 2.0f, 1e-5f);

    // Off and on again replaces the actor, so values kept nowhere but there have to be carried
    // over by the body.
    go.SetActive(false);
    go.SetActive(true);
    EXPECT_EQ(body.GetSolverIterations(), 12);
    EXPECT_EQ(body.GetSolverVelocityIterations(), 12);
    EXPECT_EQ(body.GetSleepThreshold(), 0.25f);
    EXPECT_EQ(body.GetMaxAngularVelocity(), 30.0f);
    EXPECT_EQ(body.GetMaxDepenetrationVelocity(), 3.0f);
    // The stored mass was never changed by the density: the new actor weighs it again.
    EXPECT_NEAR(body.GetMass(), 1.0f, 1e-6f);
}

TEST_F(RigidbodyWorld, SpinIsLimitedAndTheWorldCentreFollowsThePose)
{
    manager->SetGravity(Vector3f());
    GameObject& go = FallingBox();
    Rigidbody& body = *Get<Rigidbody>(go);
    EXPECT_EQ(body.GetMaxAngularVelocity(), 7.0f);
    body.SetAngularVelocity(Vector3f(0.0f, 50.0f, 0.0f));
    Step();
    // Cut to 7 rad/s, then a step of the default angular drag.
    EXPECT_LE(body.GetAngularVelocity().y, 7.0f);
    // The lower bound shows that the spin was cut to the limit and not thrown away, with drag
    // taking only a little.
    EXPECT_GT(body.GetAngularVelocity().y, 6.9f);

    body.SetCenterOfMass(Vector3f(1.0f, 0.0f, 0.0f));
    body.SetAngularVelocity(Vector3f());
    body.SetRotation(Quaternionf(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    // The quarter turn carries the local centre (1, 0, 0) to (0, 0, -1), and the body's position
    // (0, 5, 0) is added. No step is needed after SetRotation.
    ExpectNear(body.GetWorldCenterOfMass(), Vector3f(0.0f, 5.0f, -1.0f), 1e-5f);
}
} // namespace physicstests
