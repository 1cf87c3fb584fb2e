#include "Modules/Physics2D/Tests/Physics2DWorldFixture.h"

#include <cmath>
#include <limits>
#include <vector>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Joint.h"
#include "External/Physics2DKit/RopeJoint.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "External/Physics2DKit/RevoluteJoint.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

namespace physics2dtests
{
// Notes each "OnJointBreak2D" its game object hears; it may destroy the joint the way a script's
// Destroy does.
class JointBreakListener2D : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(JointBreakListener2D, Component)
public:
    JointBreakListener2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // Naming Joint2D as the payload type goes with the cast in Receive, which takes the message's
    // pointer as a Joint2D; the two must change together.
    static void InitializeClass() { GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnJointBreak2D, &Receive, Joint2D::GetTypeStatic()); }
    // Records the joint's ID before any destruction is tried, so the record does not depend on
    // what the destroy calls do to the joint.
    static void Receive(Object* receiver, int32_t, MessageData& data)
    {
        JointBreakListener2D& self = *static_cast<JointBreakListener2D*>(receiver);
        Joint2D* joint = static_cast<Joint2D*>(data.pointerValue);
        self.broken.push_back(joint->GetInstanceID());
        if (self.destroyInCallback)
        {
            // Refused at once inside the callback, so it is what a script's Destroy does.
            DestroyObjectChecked(joint);
            // Queues the destruction with no delay. The joint is destroyed by its break in that
            // same step, so this request can outlive its target; the break test clears the queue
            // for that reason.
            DestroyObjectDelayed(joint, 0.0f);
        }
    }
    // IDs rather than pointers, since the tests compare them after the joints are gone.
    std::vector<InstanceID> broken;
    bool destroyInCallback = false;
};
// The four classes registered here take the separate offsets 5310 to 5313; a new one needs an
// offset of its own. The initialize callback is what hooks Receive up to the message.
IMPLEMENT_OBJECT_CLASS(JointBreakListener2D, {.persistentTypeID = kFirstTestPersistentTypeID + 5310, .callbacks = {.initialize = JointBreakListener2D::InitializeClass}})

// A world joint of fixed reaction, owned by the test rather than the world.
class FixedReactionJoint : public b2Joint
{
public:
    explicit FixedReactionJoint(const b2JointDef& def) : b2Joint(&def) {}
    b2Vec2 GetAnchorA() const override { return b2Vec2(0.0f, 0.0f); }
    b2Vec2 GetAnchorB() const override { return b2Vec2(0.0f, 0.0f); }
    // The stored force is really an impulse per step and becomes a force through the inverse step:
    // 1 at a step of 0.02 s gives 1 * 50 = 50. The torque below works the same way.
    b2Vec2 GetReactionForce(float inv_dt) const override { return b2Vec2(force.x * inv_dt, force.y * inv_dt); }
    float GetReactionTorque(float inv_dt) const override { return torque * inv_dt; }
    void InitVelocityConstraints(const b2SolverData&) override {}
    void SolveVelocityConstraints(const b2SolverData&) override {}
    // True reports the position constraint as satisfied, so a solver would ask for no further
    // correction.
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }
    b2Vec2 force = b2Vec2(0.0f, 0.0f);
    float torque = 0.0f;
};

// A joint kind whose world joint reports the reaction a test sets.
class FixedReactionJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(FixedReactionJoint2D, Joint2D)
public:
    FixedReactionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Fixed(b2JointDef()) {}
    // Hands out the member itself; nothing is allocated and the world is not told of it, so it
    // does not appear in the world's joint list.
    void CreateJoint() override { m_Joint = &m_Fixed; }
    // Just drops the handle. The joint is a member of the component, so it must not be freed here
    // or handed to the world to free, and a repeated call does no harm.
    void DestroyJoint(bool) override { m_Joint = nullptr; }
    FixedReactionJoint& Fixed() { return m_Fixed; }

private:
    FixedReactionJoint m_Fixed;
};
IMPLEMENT_OBJECT_CLASS(FixedReactionJoint2D, {.persistentTypeID = kFirstTestPersistentTypeID + 5311})

// A slider of an older form: the angle measured from the vertical, the motor speed in degrees.
class StoredSliderJoint2DOldForm : public Object
{
    DECLARE_OBJECT_CLASS(StoredSliderJoint2DOldForm, Object)
public:
    StoredSliderJoint2DOldForm(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    // Set by the test before storing; it picks which conversions the real slider applies when it
    // reads the data.
    int32_t version = 1;
    bool m_AutoConfigureAngle = true;
    // 90 is chosen so that the two conventions differ visibly: a version 1 reading turns it into
    // 0, a version 3 reading leaves it at 90.
    float m_Angle = 90.0f;
    JointMotor2D m_Motor;
};
template<class TransferFunction>
void StoredSliderJoint2DOldForm::Transfer(TransferFunction& transfer)
{
    // The version has to go out with the data, because the reading class decides from it whether
    // to convert.
    transfer.SetVersion(version);
    // The flag pads after the one-byte bool, so the float that follows starts on an aligned
    // offset.
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle", kAlignBytesFlag);
    TRANSFER(m_Angle);
    TRANSFER(m_Motor);
}
IMPLEMENT_OBJECT_CLASS(StoredSliderJoint2DOldForm, {.persistentTypeID = kFirstTestPersistentTypeID + 5313})
IMPLEMENT_TRANSFERS(StoredSliderJoint2DOldForm)

// The connected-body reference under the field's name of an older form, and a version-3 form.
class StoredJoint2DOldForm : public Object
{
    DECLARE_OBJECT_CLASS(StoredJoint2DOldForm, Object)
public:
    StoredJoint2DOldForm(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    int32_t version = 4;
    // True, so that a lost or unconverted flag would show up as collision being off, given a joint
    // that starts with it off.
    bool m_CollideConnected = true;
    PPtr<Object> m_ConnectedRigidBody;
    bool m_AutoConfigureConnectedAnchor = true;
    // Values unlike any default position in the test, so reading 3 back shows that the stored
    // anchor arrived and was not recomputed.
    Vector2f m_ConnectedAnchor = Vector2f(3.0f, 4.0f);
    bool m_AutoConfigureDistance = true;
};
template<class TransferFunction>
void StoredJoint2DOldForm::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    transfer.Transfer(m_CollideConnected, "m_CollideConnected", kAlignBytesFlag);
    TRANSFER(m_ConnectedRigidBody);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kAlignBytesFlag);
    TRANSFER(m_ConnectedAnchor);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance", kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(StoredJoint2DOldForm, {.persistentTypeID = kFirstTestPersistentTypeID + 5312})
IMPLEMENT_TRANSFERS(StoredJoint2DOldForm)

namespace
{
// An infinite limit means the joint cannot break, which takes it off the breakable list. The
// relative joint test also uses it as a non-finite input.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();

class Joints2D : public Physics2DWorld
{
protected:
    // A dynamic body of mass 1 with the joint kind on it.
    template<class T>
    T& Jointed(const char* name, const Vector3f& position)
    {
        // The body is listed before the joint, so the joint finds a body on its game object when
        // it is added.
        GameObject& go = Make(name, position, {Rigidbody2D::GetTypeStatic(), T::GetTypeStatic()});
        Get<Rigidbody2D>(go)->SetMass(1.0f);
        return *Get<T>(go);
    }
    // Reads the transform and not the physics body, so the tests see the pose that a step has
    // written back to the scene.
    static Vector2f PositionOf(Component& component)
    {
        const Vector3f p = TransformOf(component.GetGameObject()).GetPosition();
        return Vector2f(p.x, p.y);
    }
};
} // namespace

TEST_F(Joints2D, AJointWithoutConnectedBodyHoldsToTheGroundAtTheAnchorsWorldPosition)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Hung", Vector3f(0.0f, -2.0f, 0.0f));
    joint.SetAutoConfigureConnectedAnchor(true);
    // With automatic configuration on, moving the anchor also moves the connected anchor: the body
    // at (0, -2) plus the local (0.5, 0) gives the world point (0.5, -2) expected below.
    joint.SetAnchor(Vector2f(0.5f, 0.0f));
    ASSERT_NE(joint.GetWorldJoint(), nullptr);
    EXPECT_EQ(joint.GetWorldJoint()->GetBodyB(), manager->GetGroundBody());
    // The user data is the way back from a world joint to its component.
    EXPECT_EQ(joint.GetWorldJoint()->GetUserData(), &joint);
    // Enabling and awaking both create the joint; only one stays in the world.
    EXPECT_EQ(World().GetJointCount(), 1);
    EXPECT_FLOAT_EQ(joint.GetConnectedAnchor().x, 0.5f);
    EXPECT_FLOAT_EQ(joint.GetConnectedAnchor().y, -2.0f);
    // Both anchors lie on the same point, so the measured distance is 0 and is raised to the
    // minimum.
    EXPECT_FLOAT_EQ(joint.GetDistance(), DistanceJoint2D::kMinDistance);
}

TEST_F(Joints2D, AJointConnectedToItsOwnBodyWarnsAndHasNoWorldJoint)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("G", Vector3f());
    LogCapture log;
    // The capture has to exist before this call, since the warning comes from the attempt to build
    // the joint inside it.
    joint.SetConnectedBody(joint.GetAttachedRigidbody()->GetInstanceID());
    EXPECT_EQ(log.Count("Cannot create 2D joint on 'G' as it connects to itself.\n"), 1u);
    EXPECT_EQ(joint.GetWorldJoint(), nullptr);
}

TEST_F(Joints2D, AReferenceToAnObjectOfAnotherClassUsesTheGroundBody)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Hung", Vector3f());
    PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>();
    // A valid ID whose object is not a rigidbody. It is treated like no connection at all, so a
    // joint still gets built.
    joint.SetConnectedBody(material->GetInstanceID());
    ASSERT_NE(joint.GetWorldJoint(), nullptr);
    EXPECT_EQ(joint.GetWorldJoint()->GetBodyB(), manager->GetGroundBody());
    DestroySingleObject(material);
}

TEST_F(Joints2D, BreakLimitsAreClampedAndDecideTheBreakableList)
{
    FixedReactionJoint2D& joint = Jointed<FixedReactionJoint2D>("Held", Vector3f());
    EXPECT_FALSE(joint.GetBreakableNode().IsLinked());
    joint.SetBreakForce(-5.0f);
    EXPECT_EQ(joint.GetBreakForce(), 0.0f);
    // The -5 became 0, which is a finite limit, so the joint can now break and must be on the
    // list.
    EXPECT_TRUE(joint.GetBreakableNode().IsLinked());
    joint.SetBreakForce(kNoLimit);
    EXPECT_FALSE(joint.GetBreakableNode().IsLinked());
    joint.SetBreakTorque(3.0f);
    // One finite limit is enough: the force limit is still infinite here and the torque limit
    // alone links the joint.
    EXPECT_TRUE(joint.GetBreakableNode().IsLinked());
    // A step too short to divide by reports no reaction; 0.02 s is an inverse step of 50.
    joint.Fixed().force = b2Vec2(1.0f, 0.0f);
    EXPECT_EQ(joint.GetReactionForce(0.00005f).x, 0.0f);
    EXPECT_FLOAT_EQ(joint.GetReactionForce(0.02f).x, 50.0f);
}

TEST_F(Joints2D, TorqueBreaksOnlyAboveTheLimitAsTheWorldSignsIt)
{
    struct Case
    {
        float torque;
        bool breaks;
    };
    // The comparison is signed and strict. 11 exceeds the limit of 10 and breaks; -11 is larger in
    // size but lies below 10 and holds; exactly 10 holds too.
    for (const Case& c : {Case{11.0f, true}, Case{-11.0f, false}, Case{10.0f, false}})
    {
        FixedReactionJoint2D& joint = Jointed<FixedReactionJoint2D>("Held", Vector3f());
        // Taken beforehand, because the joint may no longer exist when the result is checked.
        const InstanceID id = joint.GetInstanceID();
        joint.SetBreakTorque(10.0f);
        // Scaled by the step length so that the reaction comes out as the case's value: 11 * 0.02
        // = 0.22, and 0.22 times the inverse step of 50 is 11 again.
        joint.Fixed().torque = c.torque * 0.02f;
        // Runs the break check alone, without simulating, so nothing but the torque set above
        // decides the outcome.
        manager->BreakJoints(0.02f);
        EXPECT_EQ(FindObjectInIdMap(id) == nullptr, c.breaks) << c.torque;
    }
}

TEST_F(Joints2D, AnOverloadedJointHearsOfItsBreakAndIsDestroyedOnceInThatStep)
{
    for (bool destroyInCallback : {false, true})
    {
        DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Hung", Vector3f(0.0f, -2.0f, 0.0f));
        GameObject& go = joint.GetGameObject();
        JointBreakListener2D& listener = static_cast<JointBreakListener2D&>(GetOrAddTestComponent(go, JointBreakListener2D::GetTypeStatic()));
        listener.destroyInCallback = destroyInCallback;
        const InstanceID id = joint.GetInstanceID();
        // With a limit of 0, the weight of the hanging body is already enough to break the joint
        // in the next step.
        joint.SetBreakForce(0.0f);
        LogCapture log;
        Step();
        EXPECT_EQ(listener.broken, std::vector<InstanceID>{id});
        EXPECT_EQ(FindObjectInIdMap(id), nullptr);
        // The delayed destruction a script asked for finds nothing left to destroy.
        if (DelayedCallManager* calls = GetDelayedCallManager())
            calls->ClearAll();
        Step();
        // Still one message after a second step: the broken joint left the breakable list and is
        // not reported again.
        EXPECT_EQ(listener.broken.size(), 1u);
        // The single error is the immediate destruction being refused inside the callback. The
        // capture is made anew in each round, so the counts do not add up.
        EXPECT_EQ(log.CountOfType(kLogTypeError), destroyInCallback ? 1u : 0u) << log.All();
    }
}

// Under the address sanitizer: every way the world frees a joint leaves the component without a
// handle, so disabling or destroying it later touches nothing freed.
TEST_F(Joints2D, TheWorldFreeingAJointLeavesItsComponentWithoutAHandle)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Hung", Vector3f(0.0f, -2.0f, 0.0f));
    GameObject& anchor = Make("Anchor", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    Get<Rigidbody2D>(anchor)->SetBodyType(kRigidbodyStatic);
    joint.SetConnectedBody(Get<Rigidbody2D>(anchor)->GetInstanceID());
    ASSERT_NE(joint.GetWorldJoint(), nullptr);

    // The connected body goes.
    DestroyObjectChecked(Get<Rigidbody2D>(anchor));
    EXPECT_EQ(joint.GetWorldJoint(), nullptr);
    joint.SetEnabled(false);
    // Switching off and on builds a new joint. The stored reference now leads to no body, so the
    // ground takes its place.
    joint.SetEnabled(true);
    ASSERT_NE(joint.GetWorldJoint(), nullptr);
    EXPECT_EQ(joint.GetWorldJoint()->GetBodyB(), manager->GetGroundBody());

    // The own body goes.
    Rigidbody2D* own = joint.GetAttachedRigidbody();
    own->DestroyBody();
    EXPECT_EQ(joint.GetWorldJoint(), nullptr);
    // The body has to exist again before the joint can be rebuilt on it.
    own->CreateBody();
    joint.RecreateJoint(false);
    ASSERT_NE(joint.GetWorldJoint(), nullptr);

    // The whole world goes with the joint to its ground body.
    manager->DestroyWorld();
    EXPECT_EQ(joint.GetWorldJoint(), nullptr);
    // Disabling and destroying both run the joint's teardown with no world left, which must work
    // on the null handle alone.
    joint.SetEnabled(false);
    DestroyObjectChecked(&joint);
}

TEST_F(Joints2D, AJointDestroyedWithItsGameObjectLeavesNoUserDataBehind)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Hung", Vector3f(0.0f, -2.0f, 0.0f));
    GameObject& go = joint.GetGameObject();
    // Taken out first, so the fixture's list does not keep a pointer to a destroyed game object.
    created.erase(std::find(created.begin(), created.end(), &go));
    DestroyObjectChecked(&go);
    EXPECT_EQ(World().GetJointCount(), 0);
    // A joint left in the world with user data pointing at the destroyed component would be met
    // during these steps.
    Step(2);
}

TEST_F(Joints2D, StoredFormsConvertTheCollisionFlagAndTheVersion3Anchors)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Loaded", Vector3f());
    struct Case
    {
        int32_t version;
        bool autoConfigure;
    };
    // Both forms store the automatic flags as true. Version 4 keeps them; version 3 comes back
    // with both off, so the stored anchor (3, 4) stays in force.
    for (const Case& c : {Case{4, true}, Case{3, false}})
    {
        StoredJoint2DOldForm* old = NewObject<StoredJoint2DOldForm>();
        old->version = c.version;
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        ASSERT_TRUE(storedlayout::SafeRead(stored, joint));
        EXPECT_TRUE(joint.GetEnableCollision()) << c.version;
        EXPECT_EQ(joint.GetAutoConfigureConnectedAnchor(), c.autoConfigure) << c.version;
        EXPECT_EQ(joint.GetAutoConfigureDistance(), c.autoConfigure) << c.version;
        EXPECT_FLOAT_EQ(joint.GetConnectedAnchor().x, 3.0f);
        DestroySingleObject(old);
    }
}

TEST_F(Joints2D, APendulumOnADistanceJointKeepsItsLength)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Pendulum", Vector3f(2.0f, 0.0f, 0.0f));
    // The connected anchor is at the world origin here, so the body at (2, 0) measures a length of
    // 2, and its distance from the origin is the pendulum's length.
    ASSERT_FLOAT_EQ(joint.GetDistance(), 2.0f);
    float worst = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        Step();
        const Vector2f p = PositionOf(joint);
        worst = std::max(worst, std::fabs(std::hypot(p.x, p.y) - 2.0f));
    }
    EXPECT_LT(worst, 0.01f);
    // Shows that the body really swung; one that never moved from y = 0 would also have kept its
    // length.
    EXPECT_LT(PositionOf(joint).y, -0.5f);
}

TEST_F(Joints2D, DistancesAreClampedAndMaxDistanceOnlyMakesARope)
{
    DistanceJoint2D& joint = Jointed<DistanceJoint2D>("Roped", Vector3f(0.0f, -3.0f, 0.0f));
    for (float distance : {0.0f, -1.0f})
    {
        joint.SetDistance(distance);
        EXPECT_FLOAT_EQ(joint.GetDistance(), DistanceJoint2D::kMinDistance);
    }
    joint.SetDistance(2000000.0f);
    EXPECT_FLOAT_EQ(joint.GetDistance(), DistanceJoint2D::kMaxDistance);
    joint.SetDistance(3.0f);
    b2Joint* before = joint.GetWorldJoint();
    joint.SetMaxDistanceOnly(false);
    // The flag was already off, so setting it again must leave the world joint as it is; the same
    // pointer shows it was not rebuilt.
    EXPECT_EQ(joint.GetWorldJoint(), before);
    joint.SetMaxDistanceOnly(true);
    ASSERT_NE(joint.GetWorldJoint(), nullptr);
    // The rope is a different kind of world joint, so changing the mode replaces the joint. Any
    // pointer taken earlier, such as the one above, is stale from here on.
    ASSERT_EQ(joint.GetWorldJoint()->GetType(), e_ropeJoint);
    EXPECT_FLOAT_EQ(static_cast<b2RopeJoint*>(joint.GetWorldJoint())->GetMaxLength(), 3.0f);
    // The rope only stops the body going further: it falls freely towards the anchor first.
    Get<Rigidbody2D>(joint.GetGameObject())->SetVelocity(Vector2f(0.0f, 5.0f));
    Step();
    EXPECT_GT(PositionOf(joint).y, -3.0f);
}

TEST_F(Joints2D, ASpringPullsTowardsItsRestDistanceAndClampsItsValues)
{
    SpringJoint2D& spring = Jointed<SpringJoint2D>("Sprung", Vector3f(0.0f, -1.0f, 0.0f));
    spring.SetDampingRatio(2.0f);
    spring.SetFrequency(-1.0f);
    EXPECT_EQ(spring.GetDampingRatio(), 1.0f);
    EXPECT_EQ(spring.GetFrequency(), 0.0f);
    spring.SetFrequency(3.0f);
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    // Gravity is cleared in the settings and in the running world, so the resting place depends on
    // the spring length alone.
    World().SetGravity(b2Vec2(0.0f, 0.0f));
    // The body starts 1 below the anchor and the rest length is 3, so the spring pushes it down to
    // y = -3.
    spring.SetDistance(3.0f);
    Step(100);
    EXPECT_NEAR(PositionOf(spring).y, -3.0f, 0.05f);
}
TEST_F(Joints2D, ATargetJointHasNoConnectedBodyAndPullsItsBodyToTheTarget)
{
    TargetJoint2D& joint = Jointed<TargetJoint2D>("Pulled", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& other = Make("Other", Vector3f(5.0f, 0.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
    LogCapture log;
    joint.SetConnectedBody(Get<Rigidbody2D>(other)->GetInstanceID());
    joint.SetEnableCollision(false);
    EXPECT_EQ(log.Count("The connected body for the 'TargetJoint2D' type cannot be set."), 1u);
    EXPECT_EQ(log.Count("The enable collision flag for the 'TargetJoint2D' type cannot be changed."), 1u);
    EXPECT_EQ(joint.GetConnectedBody(), kInstanceIDNone);
    EXPECT_TRUE(joint.GetEnableCollision());
    ASSERT_NE(joint.GetWorldJoint(), nullptr);
    // The ground is body A for this kind, whereas the distance joint has it as body B. Code that
    // tells the two ends apart must allow for both.
    EXPECT_EQ(joint.GetWorldJoint()->GetBodyA(), manager->GetGroundBody());
    joint.SetTarget(Vector2f(1.0f, 1.0f));
    Step(100);
    const Vector2f p = PositionOf(joint);
    EXPECT_LT(std::hypot(p.x - 1.0f, p.y - 1.0f), 0.05f);
}

TEST_F(Joints2D, SettersOfTheMotorlessKindsKeepTheirRanges)
{
    FrictionJoint2D& friction = Jointed<FrictionJoint2D>("Friction", Vector3f());
    friction.SetMaxTorque(-1.0f);
    friction.SetMaxForce(2000000.0f);
    EXPECT_EQ(friction.GetMaxTorque(), 0.0f);
    EXPECT_EQ(friction.GetMaxForce(), Joint2D::kMaxJointValue);
    RelativeJoint2D& relative = Jointed<RelativeJoint2D>("Relative", Vector3f());
    relative.SetCorrectionScale(1.5f);
    EXPECT_EQ(relative.GetCorrectionScale(), 1.0f);
    // Started after the clamped setters, so the count covers the two offsets below: one warning
    // for the NaN and one for the infinity. Both are refused and not clamped, which leaves the
    // angle at 0.
    LogCapture log;
    relative.SetLinearOffset(Vector2f(std::nanf(""), 0.0f));
    relative.SetAngularOffset(kNoLimit);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 2u);
    EXPECT_EQ(relative.GetAngularOffset(), 0.0f);
    FixedJoint2D& fixed = Jointed<FixedJoint2D>("Fixed", Vector3f());
    fixed.SetDampingRatio(-1.0f);
    fixed.SetFrequency(-1.0f);
    EXPECT_EQ(fixed.GetDampingRatio(), 0.0f);
    EXPECT_EQ(fixed.GetFrequency(), 0.0f);
}

TEST_F(Joints2D, ARelativeJointTurnsTheConnectedBodyByItsAngularOffset)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    World().SetGravity(b2Vec2(0.0f, 0.0f));
    GameObject& base = Make("Base", Vector3f(), {Rigidbody2D::GetTypeStatic()});
    Get<Rigidbody2D>(base)->SetBodyType(kRigidbodyStatic);
    RelativeJoint2D& joint = Jointed<RelativeJoint2D>("Driven", Vector3f(2.0f, 0.0f, 0.0f));
    // Turned off before connecting, so the offsets are the ones set below and are not taken from
    // how the bodies happen to lie.
    joint.SetAutoConfigureOffset(false);
    joint.SetConnectedBody(Get<Rigidbody2D>(base)->GetInstanceID());
    // A zero offset asks for both bodies at the same point, so the driven body has to travel from
    // x = 2 to x = 0; the base is static and cannot come to meet it.
    joint.SetLinearOffset(Vector2f());
    joint.SetAngularOffset(90.0f);
    EXPECT_FLOAT_EQ(joint.GetAngularOffset(), 90.0f);
    Step(200);
    // The joint drives the own body A so that the connected base sits at the offsets from it.
    EXPECT_NEAR(std::fabs(Get<Rigidbody2D>(joint.GetGameObject())->GetRotation()), 90.0f, 1.0f);
    EXPECT_NEAR(PositionOf(joint).x, 0.0f, 0.05f);
}

TEST_F(Joints2D, AReEnabledFixedJointReturnsToItsFirstRelativeAngle)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    World().SetGravity(b2Vec2(0.0f, 0.0f));
    FixedJoint2D& joint = Jointed<FixedJoint2D>("Welded", Vector3f());
    Rigidbody2D& body = *joint.GetAttachedRigidbody();
    EXPECT_FLOAT_EQ(joint.GetReferenceAngle(), 0.0f);
    // With the joint off, nothing resists the turn to 45 degrees.
    joint.SetEnabled(false);
    body.SetRotation(45.0f);
    joint.SetEnabled(true);
    // Enabling reuses the angle kept from the first creation. Measuring afresh would give -45
    // here, and the body would then stay turned instead of being pulled back to 0.
    EXPECT_FLOAT_EQ(joint.GetReferenceAngle(), 0.0f);
    Step(100);
    EXPECT_NEAR(body.GetRotation(), 0.0f, 1.0f);
    // A new connected body forgets the kept angle.
    joint.SetConnectedBody(kInstanceIDNone);
    EXPECT_NEAR(joint.GetReferenceAngle(), -body.GetRotation(), 0.01f);
}
TEST_F(Joints2D, HingeLimitsAreOrderedInTheWorldAndItsMotorTurnsAtItsSpeed)
{
    HingeJoint2D& hinge = Jointed<HingeJoint2D>("Hinged", Vector3f());
    JointAngleLimits2D limits;
    limits.m_LowerAngle = 30.0f;
    limits.m_UpperAngle = -30.0f;
    // Setting limits also switches them on. The component gives back 30 and -30 as they were set,
    // while the world joint receives them sorted and in radians, about -0.52 to 0.52.
    hinge.SetLimits(limits);
    EXPECT_TRUE(hinge.GetUseLimits());
    EXPECT_EQ(hinge.GetLimits().m_LowerAngle, 30.0f);
    ASSERT_NE(hinge.GetWorldJoint(), nullptr);
    b2RevoluteJoint* revolute = static_cast<b2RevoluteJoint*>(hinge.GetWorldJoint());
    EXPECT_FLOAT_EQ(revolute->GetLowerLimit(), -30.0f * 0.017453292f);
    EXPECT_FLOAT_EQ(revolute->GetUpperLimit(), 30.0f * 0.017453292f);
    // The limits would otherwise stop the hinge at 30 degrees before the motor's speed could be
    // measured.
    hinge.SetUseLimits(false);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    motor.m_MaximumMotorForce = 10000.0f;
    hinge.SetMotor(motor);
    EXPECT_TRUE(hinge.GetUseMotor());
    Step(20);
    EXPECT_NEAR(hinge.GetJointSpeed(), 90.0f, 1.0f);
}

TEST_F(Joints2D, AHingeKeepsItsReferenceAngleUntilItsConnectedBodyChanges)
{
    settings->SetGravity(Vector2f(0.0f, 0.0f));
    World().SetGravity(b2Vec2(0.0f, 0.0f));
    HingeJoint2D& hinge = Jointed<HingeJoint2D>("Hinged", Vector3f());
    Rigidbody2D& body = *hinge.GetAttachedRigidbody();
    hinge.SetEnabled(false);
    body.SetRotation(30.0f);
    Step();
    hinge.SetEnabled(true);
    // Body A is the own body: turning it turns the joint the other way.
    EXPECT_NEAR(hinge.GetJointAngle(), -30.0f, 0.01f);
    // Assigning the connection takes a new reference at the present pose, so the same 30 degree
    // turn now reads as 0.
    hinge.SetConnectedBody(kInstanceIDNone);
    EXPECT_NEAR(hinge.GetJointAngle(), 0.0f, 0.01f);
}

TEST_F(Joints2D, SliderLimitsKeepTheirOrderAndOldAnglesAreMeasuredFromTheAxis)
{
    SliderJoint2D& slider = Jointed<SliderJoint2D>("Sliding", Vector3f());
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = 5.0f;
    limits.m_UpperTranslation = 2.0f;
    slider.SetLimits(limits);
    // Given 5 and 2, the component itself reports 5 as the upper limit; the hinge, in contrast,
    // keeps reversed limits as set and sorts them for the world.
    EXPECT_EQ(slider.GetLimits().m_UpperTranslation, 5.0f);
    struct Case
    {
        int32_t version;
        float angle;
        float speed;
        bool autoConfigure;
    };
    // Version 1 turns the stored 90 into 0 and keeps the speed of 10 and the automatic flag.
    // Version 3 keeps the angle, turns the speed into 10 * 0.01745 = 0.1745 and comes back with
    // the flag off.
    for (const Case& c : {Case{1, 0.0f, 10.0f, true}, Case{3, 90.0f, 10.0f * 0.017453292f, false}})
    {
        StoredSliderJoint2DOldForm* old = NewObject<StoredSliderJoint2DOldForm>();
        old->version = c.version;
        old->m_Motor.m_MotorSpeed = 10.0f;
        storedlayout::StoredObject stored;
        storedlayout::Store(*old, stored);
        ASSERT_TRUE(storedlayout::SafeRead(stored, slider));
        EXPECT_FLOAT_EQ(slider.GetAngle(), c.angle) << c.version;
        EXPECT_FLOAT_EQ(slider.GetMotor().m_MotorSpeed, c.speed) << c.version;
        EXPECT_EQ(slider.GetAutoConfigureAngle(), c.autoConfigure) << c.version;
        DestroySingleObject(old);
    }
}

TEST_F(Joints2D, AWheelNeedsItsChassisAndRefusesANegativeSuspension)
{
    WheelJoint2D& wheel = Jointed<WheelJoint2D>("Wheel", Vector3f());
    // Unlike the distance joint, a wheel does not fall back to the ground body: without a
    // connected body it has no world joint.
    EXPECT_EQ(wheel.GetWorldJoint(), nullptr);
    // These getters have to answer 0 while there is no world joint to ask.
    for (float answer : {wheel.GetJointAngle(), wheel.GetJointSpeed(), wheel.GetJointTranslation(), wheel.GetJointLinearSpeed(), wheel.GetMotorTorque(0.02f)})
        EXPECT_EQ(answer, 0.0f);
    GameObject& chassis = Make("Chassis", Vector3f(0.0f, 1.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
    wheel.SetConnectedBody(Get<Rigidbody2D>(chassis)->GetInstanceID());
    EXPECT_NE(wheel.GetWorldJoint(), nullptr);
    LogCapture log;
    JointSuspension2D suspension;
    suspension.m_Frequency = -1.0f;
    wheel.SetSuspension(suspension);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);
    // The negative frequency is refused with a warning and the earlier 2 stays, while the negative
    // motor force below is clamped to 0.
    EXPECT_EQ(wheel.GetSuspension().m_Frequency, 2.0f);
    JointMotor2D motor;
    motor.m_MaximumMotorForce = -5.0f;
    wheel.SetMotor(motor);
    EXPECT_EQ(wheel.GetMotor().m_MaximumMotorForce, 0.0f);
}
} // namespace physics2dtests
