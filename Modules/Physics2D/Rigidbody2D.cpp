/*
 * Ties a component's stored settings to a body in the physics world. CreateBody builds the body
 * from those settings when the component awakes on an active game object, setters store a value
 * and pass it on if a body exists, and DestroyBody takes the body down again. MovePosition and
 * MoveRotation lend the body a velocity for one step and keep its own in m_MotionState, from where
 * the Restore methods give it back. Attached colliders are found through the body's fixtures, and
 * changes that affect their shapes rebuild them. Teardown has a fixed order: colliders, then
 * joints, then the body.
 */
#include "Modules/Physics2D/Rigidbody2D.h"

#include <cmath>
#include "External/Physics2DKit/WheelJoint.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "External/Physics2DKit/World.h"
#include <algorithm>
#include "External/Physics2DKit/Fixture.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Rigidbody2D, {.persistentTypeID = 50, .awakeQueueList = kAwakeQueueRigidbodies, .callbacks = {.initialize = Rigidbody2D::InitializeClass}})

using namespace Physics2DKit;

namespace
{
const float kDegreesToRadians = 0.017453292f;
const TransferMetaFlags kBodyTypeMetaFlag = 0x800000;
const TransferMetaFlags kConstraintsMetaFlag = 0x400000;

// NaN fails both comparisons and comes back unchanged, so callers that may hold one must test for
// it first.
float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }
bool IsFinite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The stored order is dynamic, kinematic, static. The unsigned comparison turns a negative type
// into a huge number, so -1 and 3 both fall back to entry 0, dynamic.
b2BodyType KitType(int32_t type)
{
    static const b2BodyType kTypes[3] = {b2_dynamicBody, b2_kinematicBody, b2_staticBody};
    return kTypes[uint32_t(type) <= 2u ? type : 0];
}

// Returns true when the value is refused, so a setter can warn and leave in one condition.
bool RefuseNonFinite(bool finite, const char* what)
{
    if (!finite)
        WarningStringFormat("Rigidbody2D.%s must be finite; the value was not changed.", what);
    return !finite;
}
} // namespace

// The angle about z in radians, read from z and w alone. q and -q are the same rotation, and
// choosing the one with w >= 0 keeps the result between -pi and pi. A turn of 270 degrees has z =
// 0.707 and w = -0.707; negated, it gives 2 * atan2(-0.707, 0.707), which is -90 degrees.
float AngleOfRotation2D(Quaternionf q)
{
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    return 2.0f * std::atan2(q.z, q.w);
}

// Holds interpolation off until BeginStep turns it on again. With copyPoses, previous and latest
// both become the synced pose, so there is no old motion left to blend from.
void Rigidbody2DMotionState::ResetPoses(bool copyPoses)
{
    interpolationReady = false;
    if (copyPoses)
        previous = latest = synced;
}

// The pose that was latest becomes the start of the new interval.
void Rigidbody2DMotionState::BeginStep()
{
    interpolationReady = true;
    previous = latest;
}

void Rigidbody2DMotionState::RestoreLinearMove()
{
    b2Body* kitBody = body->GetBody();
    if (!kitBody)
        return;
    if (linearMovePending)
    {
        // Cleared before the type is tested, so a body that has become static drops its saved
        // velocity and does not get it back later.
        linearMovePending = false;
        if (kitBody->GetType() != b2_staticBody)
        {
            kitBody->SetLinearVelocity(b2Vec2(savedLinearVelocity.x, savedLinearVelocity.y));
            // A zero velocity gives no reason to wake a sleeping body.
            if (savedLinearVelocity.x != 0.0f || savedLinearVelocity.y != 0.0f)
                kitBody->SetAwake(true);
        }
    }
}

// The angular counterpart of RestoreLinearMove. A body whose rotation is now fixed also loses the
// saved velocity, since it cannot turn.
void Rigidbody2DMotionState::RestoreAngularMove()
{
    b2Body* kitBody = body->GetBody();
    if (!kitBody || !angularMovePending)
        return;
    angularMovePending = false;
    if (kitBody->GetType() != b2_staticBody && !kitBody->IsFixedRotation())
    {
        kitBody->SetAngularVelocity(savedAngularVelocity);
        if (savedAngularVelocity != 0.0f)
            kitBody->SetAwake(true);
    }
}

Rigidbody2D::Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_MotionState(*this)
{
    m_DepthLink.owner = this;
    SetDefaults();
}

// Does nothing if Deactivate or MainThreadCleanup has already destroyed the body.
Rigidbody2D::~Rigidbody2D() { DestroyBody(kWillDestroySingleComponentDeactivate); }

// Changes the stored values alone; an existing body is not told.
void Rigidbody2D::SetDefaults()
{
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Simulated = true;
    m_UseAutoMass = false;
    m_UseFullKinematicContacts = false;
    m_Constraints = 0;
    m_Interpolate = kInterpolate2DNone;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
    m_BodyType = kRigidbodyDynamic;
    m_Material = PPtr<PhysicsMaterial2D>();
}

void Rigidbody2D::Reset()
{
    Super::Reset();
    SetDefaults();
}

// Loaded data reaches the fields without passing through the setters, so their ranges are enforced
// here. Out-of-range modes return to their defaults, and so do NaN numbers; other numbers are
// clamped. A drag of -5 becomes 0, and a NaN mass becomes 1.
void Rigidbody2D::ClampStoredValues()
{
    // Compared unsigned, so that a negative stored value cannot index the mappings.
    if (uint32_t(m_BodyType) > 2u)
        m_BodyType = kRigidbodyDynamic;
    if (uint32_t(m_Interpolate) > 2u)
        m_Interpolate = kInterpolate2DNone;
    if (uint32_t(m_SleepingMode) > 2u)
        m_SleepingMode = 1;
    if (uint32_t(m_CollisionDetection) > 1u)
        m_CollisionDetection = 0;
    // NaN is replaced first because Clamp would let it through.
    m_Mass = Clamp(std::isnan(m_Mass) ? 1.0f : m_Mass, kMinMass, kMaxValue);
    m_LinearDrag = Clamp(std::isnan(m_LinearDrag) ? 0.0f : m_LinearDrag, 0.0f, kMaxValue);
    m_AngularDrag = Clamp(std::isnan(m_AngularDrag) ? 0.05f : m_AngularDrag, 0.0f, kMaxValue);
    m_GravityScale = Clamp(std::isnan(m_GravityScale) ? 1.0f : m_GravityScale, -kMaxValue, kMaxValue);
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampStoredValues();
}

Transform* Rigidbody2D::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

// May run again on a component that already has a body: CreateBody then returns at once, and the
// steps below bring the colliders up to date.
void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ClampStoredValues();
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    CreateBody();
    const int32_t bits = int32_t(mode);
    // Done before the material and contact steps, which work on the colliders attached to the body
    // and would otherwise miss these.
    if ((bits & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
        AttachChildColliders();
    if (bits == 0 || (bits & kInstantiateOrCreateFromCodeAwakeFromLoad) != 0)
    {
        // Setting the material to its own value makes each attached collider refresh the material
        // it uses.
        SetSharedMaterial(m_Material);
        RefreshContacts();
        FindParentBody();
    }
}

void Rigidbody2D::Deactivate(DeactivateOperation operation)
{
    DestroyBody(operation);
    Super::Deactivate(operation);
}

void Rigidbody2D::MainThreadCleanup()
{
    DestroyBody(kWillDestroySingleComponentDeactivate);
    Super::MainThreadCleanup();
}

// Without a manager, world or transform no body is made, and the settings wait in the fields for a
// later call. An existing body is left as it is.
void Rigidbody2D::CreateBody()
{
    Physics2DManager* manager = GetPhysics2DManager();
    Transform* transform = GetTransformPtr();
    if (m_Body || !manager || !manager->GetWorld() || !transform)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    b2BodyDef def;
    def.type = KitType(m_BodyType);
    def.position = b2Vec2(position.x, position.y);
    def.angle = AngleOfRotation2D(rotation);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.active = m_Simulated;
    def.bullet = m_CollisionDetection == 1;
    def.fixedRotation = (m_Constraints & kFreezeRotation2D) != 0;
    // A static body starts asleep whatever its sleeping mode. For the other types mode 0 forbids
    // sleep and starts awake, mode 1 allows sleep and starts awake, and mode 2 allows sleep and
    // starts asleep.
    if (m_BodyType == kRigidbodyStatic)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != 0;
        def.awake = m_SleepingMode != 2;
    }
    def.userData = this;
    def.owner = this;
    m_Body = manager->GetWorld()->CreateBody(&def);
    if (!m_Body)
        return;
    // The definition above carries no mass, so it is worked out once the body exists.
    m_Body->ResetMassData();
    // The synced pose starts as the Transform's, with the rotation's sign chosen as in
    // AngleOfRotation2D. It must be set before ResetPoses, which copies it into the other two
    // poses.
    m_MotionState.synced.position = position;
    m_MotionState.synced.rotation = rotation.w < 0.0f ? Quaternionf(-rotation.x, -rotation.y, -rotation.z, -rotation.w) : rotation;
    m_MotionState.ResetPoses(true);
    manager->AddRigidbody(*this);
    FindParentBody();
}

bool Rigidbody2D::RefuseNonFiniteValue(bool finite, const char* what) { return RefuseNonFinite(finite, what); }

// Finds the nearest ancestor that has a Rigidbody2D. The old parent is cleared first, so a static
// body or one without such an ancestor ends up with none.
void Rigidbody2D::FindParentBody()
{
    m_ParentBody = PPtr<Rigidbody2D>();
    Transform* transform = GetTransformPtr();
    if (m_BodyType == kRigidbodyStatic || !transform)
        return;
    for (Transform* parent = transform->GetParent(); parent; parent = parent->GetParent())
    {
        GameObject* go = parent->GetGameObjectPtr();
        if (Rigidbody2D* body = go ? go->QueryComponent<Rigidbody2D>() : nullptr)
        {
            m_ParentBody = PPtr<Rigidbody2D>(body);
            return;
        }
    }
}

void Rigidbody2D::WakeUp()
{
    if (m_Body)
        m_Body->SetAwake(true);
}

// Appends to out and returns how many were added. A collider may own several fixtures, so the
// pointers are sorted to bring duplicates together and then made unique: fixtures of A, B and A
// give two colliders. The order is by address and has no other meaning. Without a body nothing is
// added.
int32_t Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& out) const
{
    if (!m_Body)
        return 0;
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture; fixture = fixture->GetNext())
        if (Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData()))
            found.push_back(collider);
    std::sort(found.begin(), found.end());
    Collider2D** end = std::unique(found.begin(), found.end());
    for (Collider2D** it = found.begin(); it != end; ++it)
        out.push_back(*it);
    return int32_t(end - found.begin());
}

namespace
{
// Depth first through the hierarchy. An inactive game object ends its whole branch, and colliders
// not yet added to the manager are passed over.
void AttachCollidersBelow(Transform& transform, Rigidbody2D& body)
{
    GameObject* go = transform.GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentPtrAtIndex(i);
        if (component && component->Is<Collider2D>() && static_cast<Collider2D*>(component)->IsAddedToManager())
            static_cast<Collider2D*>(component)->AttachToRigidbody(body);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        AttachCollidersBelow(transform.GetChild(i), body);
}
} // namespace

void Rigidbody2D::AttachChildColliders()
{
    if (Transform* transform = GetTransformPtr())
        AttachCollidersBelow(*transform, *this);
}

void Rigidbody2D::KeepTrackedContacts()
{
    Physics2DManager* manager = GetPhysics2DManager();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        if (manager)
            manager->KeepContacts(*collider);
}

// The colliders are collected before the first is rebuilt, because recreating shapes changes the
// fixture list that GetAttachedColliders walks.
void Rigidbody2D::RebuildAttachedColliders()
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(nullptr);
}

// Disabled colliders, those used by an effector and those without shapes are skipped. A static
// body does not move by itself, so the bodies touching it are woken to respond to the change.
void Rigidbody2D::RefreshContacts()
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
    {
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || collider->GetShapeCount() == 0)
            continue;
        collider->Refilter();
        if (m_BodyType == kRigidbodyStatic)
            collider->WakeTouchingBodies();
    }
    WakeUp();
}

void Rigidbody2D::SetSharedMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RefreshMaterial();
}

void Rigidbody2D::SetUseAutoMass(bool value)
{
    m_UseAutoMass = value;
    if (!m_Body)
        return;
    // Fixture densities follow the mode: the colliders' own under auto-mass, else 1.
    RebuildAttachedColliders();
    // Comes after the rebuild because the mass may be computed from the densities of the new
    // fixtures.
    m_Body->ResetMassData();
}

void Rigidbody2D::SetUseFullKinematicContacts(bool value)
{
    m_UseFullKinematicContacts = value;
    if (!m_Body)
        return;
    RebuildAttachedColliders();
    RefreshContacts();
}

// The operation decides what becomes of the colliders and joints. Calling it without a body is
// harmless, which lets the destructor, Deactivate and MainThreadCleanup each call it.
void Rigidbody2D::DestroyBody(DeactivateOperation operation)
{
    if (!m_Body)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager || !manager->GetWorld())
    {
        // The world went first and took the body, its fixtures and joints with it.
        if (manager)
            manager->RemoveRigidbody(*this);
        m_Body = nullptr;
        // The freeze joints went with the world, so their pointers are dropped and not destroyed.
        m_FreezeXJoint = m_FreezeYJoint = nullptr;
        return;
    }
    if (m_Body->GetFixtureList())
    {
        GameObject* go = GetGameObjectPtr();
        // If this component alone is destroyed on an active game object, its colliders live on and
        // recreate their shapes with this body passed along. In other cases their shapes are
        // destroyed.
        const bool stays = go && go->IsActive() && operation == kWillDestroySingleComponentDeactivate;
        dynamic_array<Collider2D*> colliders(kMemTempAlloc);
        GetAttachedColliders(colliders);
        for (Collider2D* collider : colliders)
        {
            if (stays)
                collider->RecreateShapes(this);
            else
                collider->DestroyShapes(kColliderDeactivate, operation != kWillDestroyGameObjectDeactivate);
        }
    }
    if (manager)
        manager->RemoveRigidbody(*this);
    // The velocities saved for pending moves belong to a body that is about to go.
    m_MotionState.linearMovePending = m_MotionState.angularMovePending = false;
    // Destroys the freeze joints and clears their pointers while the body still exists. Destroying
    // the body would take its joints with it and leave m_FreezeXJoint and m_FreezeYJoint dangling.
    ApplyConstraints(true);
    DestroyAttachedJoints(operation != kNormalDeactivate);
    if (manager && manager->GetWorld())
        manager->GetWorld()->DestroyBody(m_Body);
    m_Body = nullptr;
}

// The joints are gathered first, because destroying one unlinks its edge from the list being
// walked. World joints that belong to no Joint2D are left out.
void Rigidbody2D::DestroyAttachedJoints(bool resetKeptState)
{
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    for (b2JointEdge* edge = m_Body->GetJointList(); edge; edge = edge->next)
        if (Joint2D* joint = Joint2D::FromWorldJoint(edge->joint))
            joints.push_back(joint);
    for (Joint2D* joint : joints)
        joint->DestroyJoint(resetKeptState);
}

// Stores the clamped mass without touching the body, and unlike SetMassValue does not ask about
// auto-mass.
void Rigidbody2D::SetMass(float mass) { m_Mass = Clamp(mass, kMinMass, kMaxValue); }

void Rigidbody2D::SetMassValue(float mass)
{
    if (m_UseAutoMass)
    {
        WarningStringObject("Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
        return;
    }
    // NaN is the one value refused here; an infinite mass is clamped to kMaxValue.
    if (RefuseNonFinite(!std::isnan(mass), "mass"))
        return;
    m_Mass = Clamp(mass, kMinMass, kMaxValue);
    if (m_Body)
        m_Body->ResetMassData();
}

void Rigidbody2D::UpdateConstraints(b2Body* body, bool) { ApplyConstraints(false); }

// Brings the rotation lock and the two freeze joints in line with m_Constraints. The joints are
// removed and made anew on each call, because they are anchored at the body's centre at that
// moment. With removeOnly, or on a static body, none are made again.
void Rigidbody2D::ApplyConstraints(bool removeOnly)
{
    if (!m_Body)
        return;
    const bool fixed = (m_Constraints & kFreezeRotation2D) != 0;
    if (m_Body->IsFixedRotation() != fixed)
        m_Body->SetFixedRotation(fixed);
    b2World* world = m_Body->GetWorld();
    for (b2Joint** joint : {&m_FreezeXJoint, &m_FreezeYJoint})
    {
        if (*joint)
            world->DestroyJoint(*joint);
        *joint = nullptr;
    }
    Physics2DManager* manager = GetPhysics2DManager();
    if (removeOnly || m_BodyType == kRigidbodyStatic || !manager || !manager->GetGroundBody())
        return;
    // A wheel joint without spring holds the centre on the line of its axis through where it is.
    auto freeze = [&](const b2Vec2& axis) {
        b2WheelJointDef def;
        def.Initialize(manager->GetGroundBody(), m_Body, m_Body->GetWorldCenter(), axis);
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.7f;
        def.collideConnected = true;
        return world->CreateJoint(&def);
    };
    // Freezing one axis means sliding along the other: with the centre at (3, 5), the axis (0, 1)
    // keeps x at 3 and leaves y free. With both bits set the two joints together hold the centre
    // in place.
    if ((m_Constraints & kFreezePositionX2D) != 0)
        m_FreezeXJoint = freeze(b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kFreezePositionY2D) != 0)
        m_FreezeYJoint = freeze(b2Vec2(1.0f, 0.0f));
}

// An unchanged value returns early, so the freeze joints keep their anchors. On a static body the
// value is stored despite the warning and takes effect when SetBodyType makes the body movable.
void Rigidbody2D::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    ApplyConstraints(false);
    if (constraints != 0 && m_BodyType == kRigidbodyStatic)
        WarningString("Cannot use constraints on a static body.");
}

void Rigidbody2D::SetBodyType(int32_t type)
{
    if (uint32_t(type) > 2u)
    {
        WarningString("Rigidbody2D.bodyType must be Dynamic, Kinematic or Static; the value was not changed.");
        return;
    }
    const bool changed = type != m_BodyType;
    // Stored before the steps below, since ApplyConstraints, RefreshContacts and FindParentBody
    // read it.
    m_BodyType = type;
    if (!m_Body || !changed)
        return;
    KeepTrackedContacts();
    RebuildAttachedColliders();
    // Must come before the pending moves are restored: they look at the kit body's type, and a
    // body turned static drops its saved velocities.
    m_Body->SetType(KitType(type));
    m_MotionState.ResetPoses(true);
    m_MotionState.RestoreLinearMove();
    m_MotionState.RestoreAngularMove();
    ApplyConstraints(false);
    RefreshContacts();
    FindParentBody();
}

// The poses restart from the synced one, so the new mode does not blend from poses kept under the
// old one.
void Rigidbody2D::SetInterpolation(int32_t mode)
{
    if (uint32_t(mode) > 2u)
    {
        WarningString("Rigidbody2D.interpolation must be None, Interpolate or Extrapolate; the value was not changed.");
        return;
    }
    m_Interpolate = mode;
    m_MotionState.ResetPoses(true);
    if (Physics2DManager* manager = GetPhysics2DManager(); manager && m_Body)
        manager->MarkInterpolationListDirty();
}

// An existing body learns only whether it may sleep, so modes 1 and 2 mean the same to it. The
// difference between starting awake and asleep is applied in CreateBody.
void Rigidbody2D::SetSleepMode(int32_t mode)
{
    if (uint32_t(mode) > 2u)
    {
        WarningString("Rigidbody2D.sleepMode must be NeverSleep, StartAwake or StartAsleep; the value was not changed.");
        return;
    }
    m_SleepingMode = mode;
    if (m_Body)
        m_Body->SetSleepingAllowed(mode != 0);
}

void Rigidbody2D::SetCollisionDetection(int32_t mode)
{
    if (uint32_t(mode) > 1u)
    {
        WarningString("Rigidbody2D.collisionDetectionMode must be Discrete or Continuous; the value was not changed.");
        return;
    }
    m_CollisionDetection = mode;
    if (m_Body)
        m_Body->SetBullet(mode == 1);
}

void Rigidbody2D::SetGravityScale(float scale)
{
    if (RefuseNonFinite(!std::isnan(scale), "gravityScale"))
        return;
    m_GravityScale = Clamp(scale, -kMaxValue, kMaxValue);
    // Differences up to 0.000001 are not passed on, which spares a sleeping body from being woken
    // for nothing. A real change to a nonzero scale must wake it, since a sleeping body would not
    // start to fall.
    if (m_Body && std::fabs(m_Body->GetGravityScale() - m_GravityScale) > 0.000001f)
    {
        m_Body->SetGravityScale(m_GravityScale);
        if (m_GravityScale != 0.0f)
            m_Body->SetAwake(true);
    }
}

// Pending Transform changes are synced first so that the body's answer includes them. Without a
// body the Transform answers directly.
Vector2f Rigidbody2D::GetPosition()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AutoSyncTransforms();
    if (m_Body)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    Transform* transform = GetTransformPtr();
    const Vector3f p = transform ? transform->GetPosition() : Vector3f();
    return Vector2f(p.x, p.y);
}

// Moves the body at once, keeping its angle; without a body nothing is stored. A pending
// MovePosition is cancelled and the body's own velocity returned, since the lent one was aimed
// from the old position. Interpolation is switched off until the next step, so the jump is not
// drawn as a slide.
void Rigidbody2D::SetPosition(const Vector2f& position)
{
    if (!m_Body || RefuseNonFinite(IsFinite(position), "position"))
        return;
    m_Body->SetTransform(b2Vec2(Clamp(position.x, -kMaxValue, kMaxValue), Clamp(position.y, -kMaxValue, kMaxValue)), m_Body->GetAngle());
    m_Body->SetAwake(true);
    m_MotionState.RestoreLinearMove();
    m_MotionState.interpolationReady = false;
}

float Rigidbody2D::GetRotation()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AutoSyncTransforms();
    if (m_Body)
        return m_Body->GetAngle() * kDegreesPerRadian;
    Transform* transform = GetTransformPtr();
    return transform ? AngleOfRotation2D(transform->GetRotation()) * kDegreesPerRadian : 0.0f;
}

void Rigidbody2D::SetRotation(float degrees)
{
    if (!m_Body || RefuseNonFinite(std::isfinite(degrees), "rotation"))
        return;
    // The public angle is in degrees and the body's in radians. The position is passed back
    // unchanged because SetTransform sets both.
    m_Body->SetTransform(m_Body->GetPosition(), Clamp(degrees, -kMaxValue, kMaxValue) * kDegreesToRadians);
    m_Body->SetAwake(true);
    m_MotionState.RestoreAngularMove();
    m_MotionState.interpolationReady = false;
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (!m_Body || m_Body->GetType() == b2_staticBody)
        return Vector2f();
    // During a pending move the body carries the velocity lent by MovePosition, so the caller is
    // given the saved one.
    if (m_MotionState.linearMovePending)
        return m_MotionState.savedLinearVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningString("Cannot use 'velocity' on a static body.");
        return;
    }
    if (!m_Body || RefuseNonFinite(IsFinite(velocity), "velocity"))
        return;
    // Written to the saved value so that the move still reaches its target; RestoreLinearMove then
    // hands this velocity to the body.
    if (m_MotionState.linearMovePending)
    {
        m_MotionState.savedLinearVelocity = velocity;
        return;
    }
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        m_Body->SetAwake(true);
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (!m_Body || m_Body->GetType() == b2_staticBody)
        return 0.0f;
    // Both sources are in radians per second and are converted together.
    return (m_MotionState.angularMovePending ? m_MotionState.savedAngularVelocity : m_Body->GetAngularVelocity()) * kDegreesPerRadian;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningString("Cannot use 'angularVelocity' on a static body.");
        return;
    }
    if (!m_Body || RefuseNonFinite(std::isfinite(degreesPerSecond), "angularVelocity"))
        return;
    const float radians = degreesPerSecond * kDegreesToRadians;
    // As in SetVelocity, a pending MoveRotation keeps its lent velocity and the new one waits.
    if (m_MotionState.angularMovePending)
    {
        m_MotionState.savedAngularVelocity = radians;
        return;
    }
    if (m_Body->IsFixedRotation())
        return;
    m_Body->SetAngularVelocity(radians);
    if (radians != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::MovePosition(const Vector2f& position)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningString("Cannot use 'MovePosition' on a static body.");
        return;
    }
    if (!m_Body || RefuseNonFinite(IsFinite(position), "MovePosition target"))
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    const float step = manager ? manager->GetMoveStep() : 0.0f;
    // Without a positive step there is nothing to divide by, so the move is ignored.
    if (!(step > 0.0f))
        return;
    // The velocity that reaches the target in one step replaces the body's own until the step
    // is over; a second move before the step only changes the target.
    if (!m_MotionState.linearMovePending)
    {
        m_MotionState.savedLinearVelocity = Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
        m_MotionState.linearMovePending = true;
    }
    const b2Vec2 current = m_Body->GetPosition();
    // With a step of 0.02, going from (1, 0) to (2, 0) needs a velocity of (50, 0).
    m_Body->SetLinearVelocity(b2Vec2((position.x - current.x) / step, (position.y - current.y) / step));
    // Damping would slow the body during the step and leave it short of the target.
    m_Body->SetLinearDamping(0.0f);
    m_Body->SetAwake(true);
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningString("Cannot use 'MoveRotation' on a static body.");
        return;
    }
    if (!m_Body || RefuseNonFinite(std::isfinite(degrees), "MoveRotation target") || m_Body->IsFixedRotation())
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    const float step = manager ? manager->GetMoveStep() : 0.0f;
    if (!(step > 0.0f))
        return;
    // Saved on the first move alone; a second one would otherwise save the lent velocity as if it
    // were the body's own.
    if (!m_MotionState.angularMovePending)
    {
        m_MotionState.savedAngularVelocity = m_Body->GetAngularVelocity();
        m_MotionState.angularMovePending = true;
    }
    // The difference is not wrapped to the shorter way round: from 10 to 350 degrees the body
    // turns 340 degrees forward, not 20 back.
    m_Body->SetAngularVelocity((degrees * kDegreesToRadians - m_Body->GetAngle()) / step);
    m_Body->SetAngularDamping(0.0f);
    m_Body->SetAwake(true);
}

// Reads and writes the stored settings, converting older layouts on the way. Ranges are not
// checked here; ClampStoredValues does that afterwards.
template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // The first forms kept a rotation flag and a kinematic flag in place of constraints and type.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool fixedAngle = false;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        // Changes the rotation bit alone and keeps the other constraint bits.
        m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation2D) : (m_Constraints & ~kFreezeRotation2D);
    }
    // Data of version 1 passes through this branch as well as the one above. The old flag knows
    // two types: true becomes kinematic and false dynamic, so static cannot come from it.
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        bool isKinematic = false;
        transfer.Transfer(isKinematic, "m_IsKinematic");
        m_BodyType = isKinematic ? kRigidbodyKinematic : kRigidbodyDynamic;
    }
    else
        transfer.Transfer(m_BodyType, "m_BodyType", kBodyTypeMetaFlag);
    TRANSFER(m_Simulated);
    TRANSFER(m_UseFullKinematicContacts);
    // The align flag sits on the last of three bools, ahead of the floats that follow.
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass", kAlignBytesFlag);
    TRANSFER(m_Mass);
    TRANSFER(m_LinearDrag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_GravityScale);
    TRANSFER(m_Material);
    TRANSFER(m_Interpolate);
    TRANSFER(m_SleepingMode);
    TRANSFER(m_CollisionDetection);
    transfer.Transfer(m_Constraints, "m_Constraints", kConstraintsMetaFlag);
}

IMPLEMENT_TRANSFERS(Rigidbody2D)
