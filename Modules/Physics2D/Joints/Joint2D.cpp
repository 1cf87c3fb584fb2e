/*
 * Ties a component's active life to one world joint. Enabling, awaking and changing the connected
 * body or collision flag lead, when the component is ready, to the kind's CreateJoint, which fills
 * a definition and hands it to CreateWorldJoint. Teardown goes through the virtual DestroyJoint,
 * where a kind can save state before the base drops the handle. m_Joint and the world joint's user
 * data point at each other, so both must be cleared when either side goes. The break limits stay
 * out of the definition and decide only whether the component sits on the manager's breakable
 * list.
 */
#include "Modules/Physics2D/Joints/Joint2D.h"

#include <cmath>
#include <limits>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Joint.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DerivedNameConversions.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

namespace
{
// Data stored under m_CollideConnected is read into m_EnableCollision for the classes derived from
// Joint2D.
void RegisterJoint2DNames() { RegisterAllowNameConversionInDerivedTypes("Joint2D", "m_CollideConnected", "m_EnableCollision"); }

constexpr float kMinimumReactionStep = 0.0001f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

IMPLEMENT_OBJECT_CLASS(Joint2D, {.persistentTypeID = 230, .isAbstract = true, .callbacks = {.initialize = RegisterJoint2DNames}})

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_BreakForce(kInfinity), m_BreakTorque(kInfinity)
{
    // The manager walks list nodes, and the owner is its way back from a node to the component.
    m_BreakableListNode.owner = this;
}

// Inside this destructor the virtual call resolves to Joint2D's own DestroyJoint; the overrides of
// derived kinds no longer run.
Joint2D::~Joint2D()
{
    // A joint destroyed without deactivation (its world still holds the joint) lets go of it, so
    // the world's user data never leads to a freed component.
    DestroyJoint(true);
    IntrusiveList2D<Joint2D>::Remove(m_BreakableListNode);
}

Joint2D* Joint2D::FromWorldJoint(b2Joint* joint) { return joint ? static_cast<Joint2D*>(joint->GetUserData()) : nullptr; }

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_OldConnectedRigidBody = kInstanceIDNone;
    m_EnableCollision = false;
    m_BreakForce = kInfinity;
    m_BreakTorque = kInfinity;
}

void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN compares false: it stays and never breaks the joint, as infinity would not.
    if (m_BreakForce < 0.0f)
        m_BreakForce = 0.0f;
    if (m_BreakTorque < 0.0f)
        m_BreakTorque = 0.0f;
}

void Joint2D::AddToManager()
{
    // Passing false lets a kind save the live joint's angle first, so the CreateJoint below can
    // start from the same zero.
    DestroyJoint(false);
    if (IsReadyToCreate())
        CreateJoint();
}

void Joint2D::RemoveFromManager() { DestroyJoint(false); }

void Joint2D::Deactivate(DeactivateOperation operation)
{
    // Cleared here as well because DestroyJoint returns early, without touching the flag, when
    // there is no world joint.
    m_JointCreated = false;
    // Only real destruction forgets the kept state. A plain deactivation passes false, so a later
    // activation continues from the old zero.
    DestroyJoint(operation == kWillDestroySingleComponentDeactivate || operation == kWillDestroyGameObjectDeactivate);
    Super::Deactivate(operation);
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Other awakes, such as one carrying only the animation flag, leave the world joint alone and
    // just note the connected body.
    if (mode != kDefaultAwakeFromLoad && (mode & kInstantiateOrCreateFromCodeAwakeFromLoad) == 0)
    {
        m_OldConnectedRigidBody = m_ConnectedRigidBody.GetInstanceID();
        return;
    }
    m_JointCreated = false;
    // A kept angle belongs to the old pair of bodies, so a changed connection discards it. With
    // the same connection, CreateWorldJoint replaces the old joint itself.
    if (m_ConnectedRigidBody.GetInstanceID() != m_OldConnectedRigidBody)
        DestroyJoint(true);
    if (IsReadyToCreate())
        CreateJoint();
    m_OldConnectedRigidBody = m_ConnectedRigidBody.GetInstanceID();
    if (mode != kDefaultAwakeFromLoad)
        return;
    // Existing contacts follow the new collide-connected rule.
    if (Rigidbody2D* own = GetAttachedRigidbody())
        own->RefreshContacts();
    if (Rigidbody2D* connected = GetConnectedRigidbody())
        connected->RefreshContacts();
}

bool Joint2D::IsReadyToCreate() const
{
    GameObject* go = GetGameObjectPtr();
    return go && go->IsActive() && GetEnabled();
}

void Joint2D::DestroyJoint(bool)
{
    if (!m_Joint)
        return;
    m_JointCreated = false;
    b2Joint* joint = m_Joint;
    // Both links are cut before the world is asked for anything, so a joint that has to wait for
    // the end of the step no longer leads to this component.
    m_Joint = nullptr;
    joint->SetUserData(nullptr);
    Physics2DManager* manager = GetPhysics2DManager();
    b2World* world = manager ? manager->GetWorld() : nullptr;
    if (!world)
        return;
    if (world->IsLocked())
    {
        // The world refuses to destroy inside its step: the manager does it once the step is over.
        DebugAssert(!"a 2D joint is destroyed while the world steps");
        manager->DestroyWorldJointAfterStep(joint);
        return;
    }
    world->DestroyJoint(joint);
}

// With the handle gone, a later DestroyJoint returns early and the joint the world frees is not
// destroyed a second time.
void Joint2D::ForgetWorldJoint()
{
    m_Joint = nullptr;
    m_JointCreated = false;
}

void Joint2D::RecreateJoint(bool resetKeptState)
{
    DestroyJoint(resetKeptState);
    if (IsReadyToCreate())
        CreateJoint();
}

Rigidbody2D* Joint2D::GetAttachedRigidbody() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Rigidbody2D>() : nullptr;
}

b2Body* Joint2D::GetAttachedWorldBody() const
{
    Rigidbody2D* body = GetAttachedRigidbody();
    if (!body)
        return nullptr;
    // A joint may be created before its Rigidbody2D has a world body, so the body is requested
    // first.
    body->CreateBody();
    return body->GetBody();
}

b2Body* Joint2D::GetConnectedWorldBody() const
{
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        connected->CreateBody();
        if (connected->GetBody())
            return connected->GetBody();
    }
    // Reached without a connected Rigidbody2D and also when that one has no world body: the joint
    // is then tied to the ground body.
    Physics2DManager* manager = GetPhysics2DManager();
    return manager ? manager->GetGroundBody() : nullptr;
}

JointMotor2D ClampedMotor2D(const JointMotor2D& motor)
{
    JointMotor2D clamped;
    // ClampToRange sends NaN to the low end, so a NaN speed becomes -1000000, whereas a NaN force
    // becomes 0.
    clamped.m_MotorSpeed = Joint2D::ClampToRange(motor.m_MotorSpeed, -Joint2D::kMaxJointValue, Joint2D::kMaxJointValue);
    clamped.m_MaximumMotorForce = Joint2D::ClampToRange(motor.m_MaximumMotorForce, 0.0f, Joint2D::kMaxJointValue);
    return clamped;
}

Vector3f Joint2D::LossyScaleOf(const Component* component)
{
    GameObject* go = component ? component->GetGameObjectPtr() : nullptr;
    Transform* transform = go ? go->QueryTransform() : nullptr;
    return transform ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

float Joint2D::GetRelativeBodyAngle() const
{
    b2Body* attached = GetAttachedWorldBody();
    b2Body* connected = GetConnectedWorldBody();
    // The difference is not wrapped: 350 minus -20 degrees stays 370, in radians. Asking for the
    // bodies may also create them.
    return attached && connected ? connected->GetAngle() - attached->GetAngle() : 0.0f;
}

// Does not look at the enabled state, which IsReadyToCreate covers. Having no connected body is
// accepted, since the ground body then stands in.
bool Joint2D::CanCreateJoint() const
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return false;
    if (Rigidbody2D* connected = GetConnectedRigidbody())
    {
        GameObject* other = connected->GetGameObjectPtr();
        if (!other || !other->IsActive())
            return false;
    }
    return true;
}

// Expects the kind's own values to be filled in already. If a body or the world is lacking, or
// both ends are one body, it returns before the older joint is touched. Replacing that joint calls
// Joint2D's version directly, so no override runs and the kept angle stays as it was.
void Joint2D::CreateWorldJoint(b2JointDef& definition)
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    b2Body* attached = GetAttachedWorldBody();
    b2Body* connected = GetConnectedWorldBody();
    Physics2DManager* manager = GetPhysics2DManager();
    if (!attached || !connected || !manager || !manager->GetWorld())
        return;
    if (attached == connected)
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "Cannot create 2D joint on '%s' as it connects to itself.\n", go->GetName());
        return;
    }
    // Enabling and awaking both create: a second creation replaces the first world joint, which
    // would otherwise stay in the world pointing at this component.
    Joint2D::DestroyJoint(false);
    // Stored as a Joint2D pointer, the exact type FromWorldJoint casts it back to.
    definition.userData = this;
    definition.collideConnected = m_EnableCollision;
    // Only the bodies are swapped here; a kind that reverses the order must fill its anchors and
    // angles to match.
    definition.bodyA = IsBodyOrderReversed() ? connected : attached;
    definition.bodyB = IsBodyOrderReversed() ? attached : connected;
    m_Joint = manager->GetWorld()->CreateJoint(&definition);
    // A sleeping body would not respond to the new joint until something else woke it.
    attached->SetAwake(true);
    connected->SetAwake(true);
    ApplyBreakableListRule();
    m_JointCreated = true;
}

void Joint2D::ApplyBreakableListRule()
{
    Physics2DManager* manager = GetPhysics2DManager();
    // Infinity in both limits means unbreakable, which spares the pass after each step. A force
    // limit of 50 with infinite torque is enough to be listed, and the IsLinked test keeps the
    // node from being added twice.
    if (m_BreakForce == kInfinity && m_BreakTorque == kInfinity)
        IntrusiveList2D<Joint2D>::Remove(m_BreakableListNode);
    else if (manager && !m_BreakableListNode.IsLinked())
        manager->AddBreakableJoint(*this);
}

void Joint2D::SetConnectedBody(InstanceID body)
{
    if (!AllowsConnectedBody())
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "The connected body for the '%s' type cannot be set.", GetType()->className);
        return;
    }
    m_ConnectedRigidBody = PPtr<Rigidbody2D>::FromInstanceID(body);
    // Noted at once, so that a later awake does not take this for a change and discard the kept
    // state.
    m_OldConnectedRigidBody = body;
    // Pending Transform changes must reach the bodies before CreateJoint reads their angles.
    if (Physics2DManager* manager = GetPhysics2DManager(); manager && manager->GetAutoSyncTransforms())
        manager->SyncTransforms();
    DestroyJoint(true);
    if (IsReadyToCreate())
        CreateJoint();
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!AllowsConnectedBody())
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "The enable collision flag for the '%s' type cannot be changed.", GetType()->className);
        return;
    }
    m_EnableCollision = enable;
    // The flag is handed over only in the definition, so a live joint has to be rebuilt. The
    // bodies are the same, hence the kept state survives.
    RecreateJoint(false);
}

void Joint2D::SetBreakForce(float force)
{
    if (RefuseNonFinite(!std::isnan(force), "breakForce"))
        return;
    // Infinity is let through because it is the value that switches the limit off.
    m_BreakForce = force < 0.0f ? 0.0f : force;
    ApplyBreakableListRule();
}

void Joint2D::SetBreakTorque(float torque)
{
    if (RefuseNonFinite(!std::isnan(torque), "breakTorque"))
        return;
    m_BreakTorque = torque < 0.0f ? 0.0f : torque;
    ApplyBreakableListRule();
}

bool Joint2D::RefuseNonFinite(bool finite, const char* what) const
{
    // The caller makes the test and passes its result; true in return tells it to leave the stored
    // value unchanged.
    if (finite)
        return false;
    LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "%s.%s cannot be set to a value that is not finite.", GetType()->className, what);
    return true;
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    if (!m_Joint || timeStep < kMinimumReactionStep)
        return Vector2f();
    // The world joint takes the inverse step: 0.02 s gives 50. The minimum step rules out a
    // division by zero and holds the factor to about 10000.
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (!m_Joint || timeStep < kMinimumReactionStep)
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

bool Joint2D::ShouldBreak(float timeStep) const
{
    // A reaction of (30, 40) has length 50: it breaks a limit of 49 but not one of 50. A listed
    // component without a world joint reads 0, which does not exceed even a limit of 0.
    if (m_BreakForce != kInfinity && std::hypot(GetReactionForce(timeStep).x, GetReactionForce(timeStep).y) > m_BreakForce)
        return true;
    return m_BreakTorque != kInfinity && GetReactionTorque(timeStep) > m_BreakTorque;
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // Kinds that refuse a connected body still transfer both fields, so the data layout stays the
    // same; the fields are only hidden in the editor.
    const TransferMetaFlags connectedFlags = AllowsConnectedBody() ? kNoTransferFlags : kHideInEditorMask;
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connectedFlags | kAlignBytesFlag);
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connectedFlags);
    TRANSFER(m_BreakForce);
    TRANSFER(m_BreakTorque);
}

IMPLEMENT_TRANSFERS(Joint2D)
