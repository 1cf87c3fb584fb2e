/*
 * Keeps a rigidbody's stored settings and the kit actor that simulates it in step. Setters write
 * the field and, if there is one, the actor; Create builds a new actor whenever the body enters or
 * leaves the scene and carries the state across. Values without a field, such as solver iterations
 * and the sleep threshold, live on the actor alone and must be copied from old to new. Mass, shape
 * and constraint changes meet in UpdateMassDistribution, where m_AutoCenterOfMass and
 * m_AutoInertiaTensor say what may be recomputed and ApplyConstraints then freezes axes again.
 */
#include "Modules/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Joint.h"
#include "External/PhysicsKit/MassProperties.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsContactReporter.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/RigidbodyWriteBack.h"
#include "Modules/Physics/StoredFormChecks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VehiclesInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(Rigidbody, {.persistentTypeID = 54, .isSealed = true, .callbacks = {.initialize = Rigidbody::InitializeClass}})

namespace
{
const char* const kCouldNotCreateActor = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
const char* const kInertiaNotPositive = "Inertia tensor must be larger then zero in all coordinates.";
// 2^-23: the smallest inertia component the kit is given.
const float kMinInertia = 1.1920929e-7f;

// NaN fails both comparisons and comes back unchanged, which is why ApplyMass and
// UpdateMassDistribution still test for a finite mass.
float ClampMass(float mass) { return mass < Rigidbody::kMinMass ? Rigidbody::kMinMass : mass > Rigidbody::kMaxMass ? Rigidbody::kMaxMass : mass; }
// The 64-bit parameter takes both the signed counts from callers and the kit's unsigned ones
// without wrapping: -5 becomes 1 and 1000 becomes 255.
uint32_t ClampSolverIterationCount(int64_t count) { return uint32_t(std::clamp<int64_t>(count, 1, 255)); }
// What an actor-less body answers: a fresh actor's values.
const float kDefaultMaxAngularVelocity = 7.0f;
const float kDefaultMaxDepenetrationVelocity = 1e32f;
const int kDefaultSolverIterations = 4;
const int kDefaultSolverVelocityIterations = 1;
const float kDefaultSleepThreshold = 0.005f;
bool InertiaIsPositive(const pk::Vec3& v) { return v.x > kMinInertia && v.y > kMinInertia && v.z > kMinInertia; }

// The actor's shapes, gathered before any is changed: a collider's call may change the list.
void ShapesOf(pk::RigidActor& actor, dynamic_array<pk::Shape*>& out)
{
    out.resize_uninitialized(actor.getNbShapes());
    out.resize_uninitialized(actor.getShapes(out.data(), uint32_t(out.size())));
}

// The function may destroy the collider it is given, as ReleaseActor does, but not the shapes of
// the others: their pointers are still to be read from the gathered list. Shapes without a
// collider are skipped.
template<class Function>
void ForEachAttachedCollider(pk::RigidActor& actor, Function function)
{
    dynamic_array<pk::Shape*> shapes(kMemTempAlloc);
    ShapesOf(actor, shapes);
    for (pk::Shape* shape : shapes)
        if (Collider* collider = static_cast<Collider*>(shape->userData))
            function(*collider);
}
// The joints that hold `body`, on its own game object or connected to it, are attached again once
// it has a new actor: the kit drops the old actor from them as it goes, which would leave the other
// body held by the world from then on. A broken joint waits for its break to be dispatched.
void ReattachJointsOf(const Rigidbody& body)
{
    pk::Physics* sdk = GetPhysicsSDK();
    if (!sdk)
        return;
    // Gathered first: attaching may rebuild kit joints, which changes the kit's list.
    dynamic_array<Tovan::Joint*> joints(kMemTempAlloc);
    for (pk::Joint* kitJoint : sdk->joints())
    {
        Tovan::Joint* joint = static_cast<Tovan::Joint*>(kitJoint->userData);
        if (joint == nullptr || (kitJoint->getConstraintFlags() & pk::kConstraintBroken) != 0)
            continue;
        if (joint->GetGameObjectPtr() == body.GetGameObjectPtr() || joint->GetConnectedBodyInstanceID() == body.GetInstanceID())
            joints.push_back(joint);
    }
    for (Tovan::Joint* joint : joints)
        if (GameObject* go = joint->GetGameObjectPtr(); go != nullptr && go->IsActive())
            joint->Create();
}
} // namespace

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_Mass);
    TRANSFER(m_Drag);
    TRANSFER(m_AngularDrag);
    TRANSFER(m_UseGravity);
    TRANSFER(m_IsKinematic);
    TRANSFER_WITH_FLAGS(m_Interpolate, kAlignBytesFlag);
    // The first stored form froze all rotation or none.
    if (IsStoredFormOlderThan(transfer, 1))
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
        TRANSFER_WITH_FLAGS(m_Constraints, TransferMetaFlags(0x400001));
    TRANSFER(m_CollisionDetection);
}
IMPLEMENT_TRANSFERS(Rigidbody)

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that a NaN mass also becomes the minimum. The upper limit
    // is applied later, by ApplyMass.
    if (!(m_Mass > kMinMass))
        m_Mass = kMinMass;
}

void Rigidbody::Reset()
{
    Super::Reset();
    // Without an actor the fields are simply overwritten; with one, the setters are used so that
    // the actor follows.
    if (!m_Actor)
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_Constraints = 0;
        m_CollisionDetection = 0;
        // The applied copy has to follow the setting. Left at 1, it would make a later
        // SetCollisionDetectionMode(1) return early while the setting stayed 0.
        m_AppliedCollisionDetection = 0;
        m_DetectCollisions = m_AppliedDetectCollisions = true;
        m_Interpolate = 0;
        UpdateInterpolationNode();
        return;
    }
    SetMass(1.0f);
    SetAngularDrag(0.05f);
    SetDrag(0.0f);
    if (m_Constraints != 0)
    {
        WakeUpIfSleeping();
        m_Constraints = 0;
        UpdateMassDistribution();
    }
    SetIsKinematic(false);
    SetUseGravity(true);
    SetCollisionDetectionMode(0);
    SetInterpolation(kInterpolateNone);
}

// ---- Actor lifetime ----------------------------------------------------------------------------

void Rigidbody::Create(bool inScene)
{
    // Nothing to do if the actor is already where it is wanted. Otherwise a whole new actor is
    // built, even for a mere move into or out of the scene.
    if (m_Actor && m_InScene == inScene)
        return;
    pk::Physics* sdk = GetPhysicsSDK();
    pk::RigidDynamic* actor = sdk ? sdk->createRigidDynamic(pk::Transform()) : nullptr;
    // Nothing has been released yet, so on failure an existing actor stays in use as it was.
    if (!actor)
    {
        ErrorStringObject(kCouldNotCreateActor, GetInstanceID());
        return;
    }
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager)
    {
        actor->setSolverIterationCounts(ClampSolverIterationCount(manager->GetDefaultSolverIterations()), ClampSolverIterationCount(manager->GetDefaultSolverVelocityIterations()));
        // An unusable threshold in the settings is skipped, and the new actor keeps the kit's own
        // value.
        if (std::isfinite(manager->GetSleepThreshold()) && manager->GetSleepThreshold() >= 0.0f)
            actor->setSleepThreshold(manager->GetSleepThreshold());
    }
    // The way back from a kit actor to its body; the query filter reads it to find bodies that
    // detect no collisions.
    actor->userData = this;
    actor->setCcdEnabled(m_CollisionDetection != 0);

    const bool rebuilt = m_Actor != nullptr;
    if (!m_Actor)
    {
        m_Actor = actor;
        m_InScene = inScene;
        // A first actor has no shapes yet to derive inertia from, so it starts with a unit tensor
        // until UpdateMassDistribution computes one.
        actor->setMassSpaceInertiaTensor(pk::Vec3(1.0f, 1.0f, 1.0f));
        // The consistency check has raised a low mass already; the kit refuses what is not finite.
        actor->setMass(m_Mass);
        if (m_Drag >= 0.0f)
            actor->setLinearDamping(m_Drag);
        if (m_AngularDrag >= 0.0f)
            actor->setAngularDamping(m_AngularDrag);
        actor->setGravityDisabled(!m_UseGravity);
        actor->setKinematic(m_IsKinematic);
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    else
    {
        // Entering or leaving the scene: the new actor takes over what only the old one knew.
        pk::RigidDynamic& old = *m_Actor;
        // Everything is copied out before ReleaseActor, after which this reference dangles.
        const pk::Transform massPose = old.getCMassLocalPose();
        const pk::Vec3 inertia = old.getMassSpaceInertiaTensor();
        pk::Vec3 velocity = old.getLinearVelocity();
        Vector3f angular = FromKit(old.getAngularVelocity());
        const uint32_t positionIterations = old.getPositionIterations();
        const uint32_t velocityIterations = old.getVelocityIterations();
        const float sleepThreshold = old.getSleepThreshold();
        const float maxAngularVelocity = old.getMaxAngularVelocity();
        const float maxDepenetrationVelocity = old.getMaxDepenetrationVelocity();
        ReleaseActor(true);
        m_InScene = inScene;
        m_Actor = actor;
        // The mass pose is restored in halves because each half has its own flag: the rotation
        // belongs to the inertia tensor, the position to the centre of mass. An automatic half is
        // left to be computed from the shapes.
        if (!m_AutoInertiaTensor)
        {
            actor->setCMassLocalPose(pk::Transform(actor->getCMassLocalPose().p, massPose.q));
            if (InertiaIsPositive(inertia))
                actor->setMassSpaceInertiaTensor(inertia);
            else
                ErrorStringObject(kInertiaNotPositive, GetInstanceID());
        }
        if (!m_AutoCenterOfMass)
        {
            actor->setCMassLocalPose(pk::Transform(massPose.p, actor->getCMassLocalPose().q));
            UpdateMassDistribution();
        }
        if (m_Constraints & kFreezePositionX) velocity.x = 0.0f;
        if (m_Constraints & kFreezePositionY) velocity.y = 0.0f;
        if (m_Constraints & kFreezePositionZ) velocity.z = 0.0f;
        // Shifting the x flag by the axis number reaches y and z, so the three rotation flags must
        // stay neighbouring bits in that order. ApplyConstraints counts on the same for the
        // position flags.
        for (int axis = 0; axis < 3; ++axis)
            if (m_Constraints & (kFreezeRotationX << axis))
                angular[axis] = 0.0f;
        // The velocities go in before SetIsKinematic below marks the actor kinematic;
        // ApplyConstraints likewise sets none on a kinematic body.
        actor->setLinearVelocity(velocity, true);
        actor->setAngularVelocity(ToKit(angular), true);
        actor->setSolverIterationCounts(ClampSolverIterationCount(positionIterations), ClampSolverIterationCount(velocityIterations));
        actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        ApplyMass();
        if (m_Drag >= 0.0f)
            actor->setLinearDamping(m_Drag);
        if (m_AngularDrag >= 0.0f)
            actor->setAngularDamping(m_AngularDrag);
        actor->setGravityDisabled(!m_UseGravity);
        actor->setMaxAngularVelocity(maxAngularVelocity);
        actor->setMaxDepenetrationVelocity(maxDepenetrationVelocity);
    }
    if (inScene)
    {
        // Added to the scene last, once mass, damping and velocities are set, so the scene does
        // not receive a half-prepared actor.
        if (pk::Scene* scene = GetPhysicsScene())
            scene->addActor(*m_Actor);
        if (GameObject* go = GetGameObjectPtr())
            SupportedMessagesDidChange(go->GetSupportedMessages());
    }
    UpdateInterpolationNode();
    // A first actor had no predecessor for joints to lose, so just a replacement needs this.
    if (rebuilt)
        ReattachJointsOf(*this);
}

void Rigidbody::ReleaseActor(bool reattachColliders)
{
    if (m_Actor)
    {
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        // Each collider is noted before it is destroyed, because its shape, the link from actor to
        // collider, goes with it and the list is needed again below.
        ForEachAttachedCollider(*m_Actor, [&colliders](Collider& collider) {
            colliders.push_back(&collider);
            collider.Destroy();
        });
        // The wheels go too; the last one takes the vehicle with it, so they are listed first.
        const size_t shapeColliders = colliders.size();
        VehiclesInterface* vehicles = GetVehiclesInterface();
        if (vehicle && vehicles)
        {
            uint32_t slotCount = 0;
            // This call is made for the slot count alone; its collider is ignored.
            vehicles->GetWheelCollider(*vehicle, 0, slotCount);
            for (uint32_t slot = 0; slot < slotCount; ++slot)
                if (Collider* wheel = vehicles->GetWheelCollider(*vehicle, slot, slotCount))
                    colliders.push_back(wheel);
            for (size_t i = shapeColliders; i < colliders.size(); ++i)
                colliders[i]->Destroy();
        }
        // Releasing the actor takes it out of the scene too.
        m_Actor->release();
        // Cleared before the colliders are created again, so that nothing they call on this body
        // reaches the released actor.
        m_Actor = nullptr;
        if (reattachColliders)
            for (Collider* collider : colliders)
                collider->CreateIfActiveAndEnabled(this);
        // With the old actor gone, no difference between setting and applied state is left to
        // push; Create sets up the next actor from the settings.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    UpdateInterpolationNode();
    UnlinkRigidbodyDepth(*this);
}

void Rigidbody::MainThreadCleanup()
{
    // The links of the mesh colliders point at a list head inside this body, so they are cut
    // before the body goes. The colliders are not created again, as there is no body left to
    // serve.
    UnlinkMeshColliders();
    ReleaseActor(false);
    if (wheelQueryResults)
        TOVAN_FREE(kMemPhysics, wheelQueryResults);
    wheelQueryResults = nullptr;
    wheelQueryResultCount = 0;
    Super::MainThreadCleanup();
}

void Rigidbody::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    const bool active = go && go->IsActive();
    SetRigidbodyTransformInterest(*this, active);
    // The actor must exist before the settings and the pose are written to it. On a reload Create
    // finds it in place and returns at once, so it is ApplyStoredSettings that carries the loaded
    // values over.
    Create(active);
    if ((mode & 1) == 0)
        ApplyStoredSettings();
    if (active)
        SetPoseFromTransform();
    if (!m_IsKinematic)
        m_KinematicFollowsTransform = false;
    // Sent after Create, so that colliders below this transform which rebuild on the message find
    // the new actor.
    if ((mode & kActivateAwakeFromLoad) != 0 && go)
        if (Transform* transform = go->QueryComponent<Transform>())
            transform->SendMessageToHierarchy(kForceRecreateCollider);
    UpdateDepthRegistration();
}

void Rigidbody::ApplyStoredSettings()
{
    SetIsKinematic(m_IsKinematic);
    ApplyMass();
    if (m_Actor)
    {
        if (m_Drag >= 0.0f)
            m_Actor->setLinearDamping(m_Drag);
        if (m_AngularDrag >= 0.0f)
            m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setGravityDisabled(!m_UseGravity);
    }
    // These setters compare with the applied copies and not with the fields, so passing a field to
    // its own setter still works: with 0 applied and 1 just loaded, the change goes through.
    SetCollisionDetectionMode(m_CollisionDetection);
    SetDetectCollisions(m_DetectCollisions);
}

void Rigidbody::Deactivate(DeactivateOperation operation)
{
    ForgetTriggerPairsOfRigidbody(*this);
    SetRigidbodyTransformInterest(*this, false);
    // A deactivated body keeps an actor outside the scene, so its velocities and mass state are
    // there for the next activation. When the whole object is going away that would be wasted
    // work, as MainThreadCleanup releases the actor.
    if (operation != kWillDestroyGameObjectDeactivate)
        Create(false);
    UnlinkRigidbodyDepth(*this);
}

void Rigidbody::UpdateDepthRegistration()
{
    // Unlinked first, so the call can be repeated after a change of depth. A body outside the
    // scene stays unlinked.
    UnlinkRigidbodyDepth(*this);
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (m_InScene && m_Actor && transform)
        SetRigidbodyDepth(*this, transform->GetDepth());
}

// ---- Mass --------------------------------------------------------------------------------------

void Rigidbody::ApplyMass()
{
    // The clamped value is stored back, so the field and the actor agree.
    m_Mass = ClampMass(m_Mass);
    if (!m_Actor)
        return;
    // Automatic inertia grows with the mass and needs the full recomputation; inertia set by hand
    // stays, and just the mass is written.
    if (m_AutoInertiaTensor)
        UpdateMassDistribution();
    else if (std::isfinite(m_Mass))
        m_Actor->setMass(m_Mass);
    NotifyVehicleMass();
}

void Rigidbody::NotifyVehicleMass()
{
    if (vehicle)
        GetVehicles().UpdateSprungMasses(*vehicle, m_Mass);
}

void Rigidbody::NotifyVehicleShapesChanged()
{
    if (vehicleIndex != -1)
        GetVehicles().FlagVehicleDirty(vehicleIndex);
}

// The actor is asked first because SetDensity changes the mass there and not in the field.
float Rigidbody::GetMass() const { return m_Actor ? m_Actor->getMass() : m_Mass; }

void Rigidbody::SetMass(float value)
{
    m_Mass = value;
    ApplyMass();
}

// Gives the actor its mass and recomputes those parts of the mass distribution that are still
// automatic. Trigger shapes carry no mass; a body with no other shapes gets its centre at the
// origin and unit inertia, where these are automatic. Call it after a change to shapes, mass or
// constraints.
void Rigidbody::UpdateMassDistribution()
{
    if (!m_Actor || !std::isfinite(m_Mass))
        return;
    // Forces do not move a kinematic body, so its inertia can wait; SetIsKinematic comes back here
    // when the body turns dynamic.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    // With both parts set by hand there is nothing to derive from shapes. ApplyMass has written
    // the mass itself in that case.
    if (!m_AutoInertiaTensor && !m_AutoCenterOfMass)
    {
        NotifyVehicleMass();
        return;
    }
    dynamic_array<pk::Shape*> shapes(kMemTempAlloc);
    ShapesOf(*m_Actor, shapes);
    const bool anySolid = std::any_of(shapes.begin(), shapes.end(), [](pk::Shape* s) { return (s->getFlags() & pk::kTriggerShape) == 0; });
    const pk::Transform oldPose = m_Actor->getCMassLocalPose();
    if (anySolid)
    {
        const pk::Vec3 oldInertia = m_Actor->getMassSpaceInertiaTensor();
        // A centre set by hand is passed in, so that the inertia is taken about it; null lets the
        // kit find the centre.
        pk::setMassAndUpdateInertia(*m_Actor, m_Mass, m_AutoCenterOfMass ? nullptr : &oldPose.p);
        // The kit has just overwritten the tensor and its axes. They belong together, so both are
        // put back, while the centre keeps its new position.
        if (!m_AutoInertiaTensor)
        {
            m_Actor->setCMassLocalPose(pk::Transform(m_Actor->getCMassLocalPose().p, oldPose.q));
            m_Actor->setMassSpaceInertiaTensor(oldInertia);
        }
        // Has to come after the recomputation, which fills in again the components that frozen
        // axes need at zero.
        if (m_Constraints != 0)
            ApplyConstraints();
        return;
    }
    if (m_AutoCenterOfMass)
        m_Actor->setCMassLocalPose(pk::Transform(pk::Vec3(), oldPose.q));
    if (m_AutoInertiaTensor)
    {
        m_Actor->setMass(m_Mass);
        m_Actor->setMassSpaceInertiaTensor(pk::Vec3(1.0f, 1.0f, 1.0f));
        if (m_Constraints != 0)
            ApplyConstraints();
    }
}

void Rigidbody::ApplyConstraints()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (!m_Actor || !transform)
        return;
    const pk::Transform massPose = m_Actor->getCMassLocalPose();
    const pk::Transform global = m_Actor->getGlobalPose();
    const Quaternionf gq = FromKit(global.q);
    const Vector3f cp = FromKit(massPose.p);
    // Where the transform places the centre of mass. With x frozen, no rotation, the transform at
    // 2, the actor at 2.3 and a centre offset of 0.5, this is 2.5 against the actor's 2.8; the
    // centre is set to 2.5 and the actor ends up at 2.
    const Vector3f wanted = transform->GetPosition() + RotateVectorByQuaternion(transform->GetRotation(), cp);
    Vector3f centre = FromKit(global.p) + RotateVectorByQuaternion(gq, cp);
    Vector3f velocity = FromKit(m_Actor->getLinearVelocity());
    for (int axis = 0; axis < 3; ++axis)
        if (m_Constraints & (kFreezePositionX << axis))
        {
            velocity[axis] = 0.0f;
            centre[axis] = wanted[axis];
        }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(ToKit(velocity), false);
    if (m_Constraints & kFreezeRotation)
    {
        // Zero inertia about a principal axis is infinite inertia: nothing turns the body there.
        const Quaternionf massFrame = gq * FromKit(massPose.q);
        // The tensor's components lie along the axes of the mass frame, so the spin is turned into
        // that frame, cleared on the frozen axes and turned back below.
        Vector3f local = RotateVectorByQuaternion(Conjugate(massFrame), FromKit(m_Actor->getAngularVelocity()));
        pk::Vec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        float* components[3] = {&inertia.x, &inertia.y, &inertia.z};
        bool changed = false;
        // An axis already at zero is skipped, so a repeated call does not write the tensor and the
        // spin anew.
        for (int axis = 0; axis < 3; ++axis)
            if ((m_Constraints & (kFreezeRotationX << axis)) && *components[axis] > 0.0f)
            {
                *components[axis] = 0.0f;
                local[axis] = 0.0f;
                changed = true;
            }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(ToKit(RotateVectorByQuaternion(massFrame, local)), true);
        }
    }
    // Back from centre of mass to actor origin, with the rotation unchanged. A pose made invalid
    // by bad input is dropped.
    const pk::Transform pose(ToKit(centre - RotateVectorByQuaternion(gq, cp)), global.q);
    if (pose.isValid())
        m_Actor->setGlobalPose(pose, false);
}

Vector3f Rigidbody::GetCenterOfMass() const { return m_Actor ? FromKit(m_Actor->getCMassLocalPose().p) : Vector3f(); }

void Rigidbody::SetCenterOfMass(const Vector3f& value)
{
    // No field keeps the centre of mass, so without an actor the value is dropped. A value that is
    // not finite leaves the centre automatic.
    if (!m_Actor || !ToKit(value).isFinite())
        return;
    // The pose goes in before the update, which reads the centre back from the actor and holds it
    // fixed once the flag is cleared.
    m_Actor->setCMassLocalPose(pk::Transform(ToKit(value), m_Actor->getCMassLocalPose().q));
    m_AutoCenterOfMass = false;
    UpdateMassDistribution();
    NotifyVehicleMass();
}

void Rigidbody::SetDensity(float density)
{
    if (m_Actor)
        pk::updateMassAndInertia(*m_Actor, density);
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (!m_Actor)
        return Vector3f();
    const pk::Transform pose = m_Actor->getGlobalPose();
    return FromKit(pose.p) + RotateVectorByQuaternion(FromKit(pose.q), FromKit(m_Actor->getCMassLocalPose().p));
}

float Rigidbody::GetMaxAngularVelocity() const { return m_Actor ? m_Actor->getMaxAngularVelocity() : kDefaultMaxAngularVelocity; }

void Rigidbody::SetMaxAngularVelocity(float value)
{
    if (m_Actor)
        m_Actor->setMaxAngularVelocity(value);
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return m_Actor ? m_Actor->getMaxDepenetrationVelocity() : kDefaultMaxDepenetrationVelocity;
}

void Rigidbody::SetMaxDepenetrationVelocity(float value)
{
    if (m_Actor)
        m_Actor->setMaxDepenetrationVelocity(value);
}

int Rigidbody::GetSolverIterations() const { return m_Actor ? int(m_Actor->getPositionIterations()) : kDefaultSolverIterations; }

void Rigidbody::SetSolverIterations(int count)
{
    // The kit takes both counts in one call, so the other one is read back and passed along
    // unchanged.
    if (m_Actor)
        m_Actor->setSolverIterationCounts(ClampSolverIterationCount(count), m_Actor->getVelocityIterations());
}

int Rigidbody::GetSolverVelocityIterations() const
{
    return m_Actor ? int(m_Actor->getVelocityIterations()) : kDefaultSolverVelocityIterations;
}

void Rigidbody::SetSolverVelocityIterations(int count)
{
    if (m_Actor)
        m_Actor->setSolverIterationCounts(m_Actor->getPositionIterations(), ClampSolverIterationCount(count));
}

float Rigidbody::GetSleepThreshold() const { return m_Actor ? m_Actor->getSleepThreshold() : kDefaultSleepThreshold; }

void Rigidbody::SetSleepThreshold(float value)
{
    if (m_Actor)
        m_Actor->setSleepThreshold(value);
}

Vector3f Rigidbody::GetInertiaTensor() const { return m_Actor ? FromKit(m_Actor->getMassSpaceInertiaTensor()) : Vector3f(); }

void Rigidbody::SetInertiaTensor(const Vector3f& value)
{
    m_AutoInertiaTensor = false;
    const pk::Vec3 inertia = ToKit(value);
    // The first test turns away NaN as well as small and negative values, but infinity passes it,
    // hence the second.
    if (!InertiaIsPositive(inertia) || !inertia.isFinite())
    {
        ErrorStringObject(kInertiaNotPositive, GetInstanceID());
        return;
    }
    if (m_Actor)
        m_Actor->setMassSpaceInertiaTensor(inertia);
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const { return m_Actor ? FromKit(m_Actor->getCMassLocalPose().q) : Quaternionf(0, 0, 0, 1); }

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& value)
{
    m_AutoInertiaTensor = false;
    // Just the axes of the tensor change; the centre of mass keeps its position.
    const pk::Transform pose(m_Actor ? m_Actor->getCMassLocalPose().p : pk::Vec3(), ToKit(value));
    if (m_Actor && pose.isValid())
        m_Actor->setCMassLocalPose(pose);
    NotifyVehicleMass();
}

void Rigidbody::ResetCenterOfMass()
{
    m_AutoCenterOfMass = true;
    UpdateMassDistribution();
}

void Rigidbody::ResetInertiaTensor()
{
    // Set before the update, which would otherwise put the tensor set by hand back in place.
    m_AutoInertiaTensor = true;
    UpdateMassDistribution();
}

// ---- Settings ----------------------------------------------------------------------------------

void Rigidbody::WakeUpIfSleeping()
{
    // Kinematic actors and those outside a scene are left alone, so setters can call this whatever
    // state the body is in.
    if (m_Actor && !m_Actor->isKinematic() && m_Actor->getScene() && m_Actor->isSleeping())
        m_Actor->wakeUp();
}

bool Rigidbody::IsSleeping() const { return m_Actor && m_Actor->isSleeping(); }

void Rigidbody::SetDrag(float value)
{
    m_Drag = value;
    if (m_Actor && value >= 0.0f && std::isfinite(value))
        m_Actor->setLinearDamping(value);
}

void Rigidbody::SetAngularDrag(float value)
{
    m_AngularDrag = value;
    if (m_Actor && value >= 0.0f && std::isfinite(value))
        m_Actor->setAngularDamping(value);
}

void Rigidbody::SetUseGravity(bool value)
{
    // A sleeping body is not simulated and would stay hanging in the air when gravity comes back.
    if (value && !m_UseGravity)
        WakeUpIfSleeping();
    if (m_Actor)
        m_Actor->setGravityDisabled(!value);
    m_UseGravity = value;
}

void Rigidbody::SetIsKinematic(bool value)
{
    m_IsKinematic = value;
    // Compared with the actor and not with the field, so that Create and ApplyStoredSettings can
    // pass the field itself and still reach an actor that differs.
    if (!m_Actor || m_Actor->isKinematic() == value)
        return;
    // Mesh colliders that need a kinematic body come with mesh shapes; primitives go either way.
    m_Actor->setKinematic(value);
    UpdateMassDistribution();
    m_KinematicFollowsTransform = false;
    // Read back from the actor, so the field states what the kit really took on.
    m_IsKinematic = m_Actor->isKinematic();
    if (!m_IsKinematic)
        WakeUpIfSleeping();
    RecreateMeshColliders();
}

void Rigidbody::RecreateMeshColliders()
{
    // Each re-creation unlinks its node and links it again at the end, so the walk takes the
    // current members first.
    std::vector<Collider*> colliders;
    // The list is a ring through its head, so the walk ends on returning there; a null next is an
    // empty list too.
    if (m_MeshColliders.next)
        for (MeshColliderLink* link = m_MeshColliders.next; link != &m_MeshColliders; link = link->next)
            colliders.push_back(link->owner);
    for (Collider* collider : colliders)
        collider->CreateIfActiveAndEnabled(nullptr);
}

void Rigidbody::UnlinkMeshColliders()
{
    // Unlinking the first member moves the head on to the next, so the loop runs until the ring is
    // empty.
    while (m_MeshColliders.next && m_MeshColliders.next != &m_MeshColliders)
        m_MeshColliders.next->Unlink();
}

void Rigidbody::SetConstraints(int value)
{
    if (value == m_Constraints)
        return;
    // Tests for flags that are being cleared: going from binary 110 to 100 leaves 010, so a
    // sleeping body is woken to move along the freed axis. Adding flags alone does not wake it.
    if (m_Constraints & ~value)
        WakeUpIfSleeping();
    m_Constraints = value;
    // With automatic inertia, this first recomputes the full tensor, which gives freed axes their
    // inertia back, and then zeroes those still frozen.
    UpdateMassDistribution();
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    if (!m_Actor)
        return;
    m_Actor->setCcdEnabled(mode != 0);
    // The shapes' colliders are told as well, since the actor's own switch does not update them.
    ForEachAttachedCollider(*m_Actor, [mode](Collider& collider) { collider.SetCollisionDetectionMode(mode); });
}

void Rigidbody::SetDetectCollisions(bool value)
{
    if (value == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = m_AppliedDetectCollisions = value;
    if (m_Actor)
        ForEachAttachedCollider(*m_Actor, [value](Collider& collider) { collider.SetCollisionsDisabled(!value); });
}

void Rigidbody::SupportedMessagesDidChange(uint32_t mask)
{
    if (!m_Actor)
        return;
    const uint32_t flags = Collider::PairFlagsForMask(mask);
    if (Collider::MaskHolds(mask, kOnTriggerStay))
        EnableTriggerStayForRigidbody(*this);
    dynamic_array<pk::Shape*> shapes(kMemTempAlloc);
    ShapesOf(*m_Actor, shapes);
    for (pk::Shape* shape : shapes)
    {
        pk::FilterData data = shape->getSimulationFilterData();
        // The low 8 bits are kept and the message flags replace what lies above them: 0x305 with
        // flags 0x4 becomes 0x405.
        const uint32_t word0 = (data.word0 & 0xFFu) | (flags << 8);
        // An unchanged record is not written: writing makes the scene filter the pairs anew.
        if (word0 == data.word0)
            continue;
        data.word0 = word0;
        shape->setSimulationFilterData(data);
    }
}
