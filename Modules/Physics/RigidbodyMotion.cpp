// What moves a body or reads its motion: forces and torques, explosions, velocities, poses,
// kinematic targets, the reaction to moves of its transform, root motion, sleep and the
// interpolation node.
#include "Modules/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/RaycastHit.h"
#include "Modules/Physics/RigidbodyInterpolation.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// Logged by SetRotation and MoveRotation when IsValidRotation turns a quaternion down; the body
// then keeps the rotation it had.
const char* const kRotationNotUnit = "Rotation quaternions must be unit length.";
// Compared with squared distances, so two positions count as the same within 1e-5 units.
// RotationMatchesTransform applies it to the squared difference of the four quaternion components
// as well.
const float kSamePositionSquared = 1e-10f;
const float kExplosionEpsilon = 1e-5f;
// Shape lists shorter than this stay on the stack.
const uint32_t kStackShapeCount = 250;

// The kit's mode for a force: the two modes that do not scale with mass become an impulse or a
// force times m_Mass, as forces at a point accept only those two.
pk::ForceMode KitForceMode(int mode, float mass, Vector3f& force)
{
    // Indexed by mode - 1. Modes 3 and 4 both give a plain force.
    static const pk::ForceMode kTable[5] = {pk::kForceModeImpulse, pk::kForceModeVelocityChange, pk::kForceModeForce,
                                            pk::kForceModeForce, pk::kForceModeAcceleration};
    // Any mode outside 1 to 5, zero included, falls back to a plain force.
    const pk::ForceMode kit = mode >= 1 && mode <= 5 ? kTable[mode - 1] : pk::kForceModeForce;
    if (kit == pk::kForceModeVelocityChange || kit == pk::kForceModeAcceleration)
    {
        // Changes the caller's vector in place, so callers pass a copy and must read it only after
        // this call. For example, mode 2 with mass 3 turns (0, 2, 0) into an impulse of (0, 6, 0).
        force = force * mass;
        return kit == pk::kForceModeVelocityChange ? pk::kForceModeImpulse : pk::kForceModeForce;
    }
    return kit;
}

// Reads the same mode numbers as KitForceMode but scales nothing by mass: addTorque is handed
// velocity changes and accelerations as they are, and the answer to a torque depends on the
// inertia, not on the mass alone.
pk::ForceMode KitTorqueMode(int mode)
{
    static const pk::ForceMode kTable[5] = {pk::kForceModeImpulse, pk::kForceModeVelocityChange, pk::kForceModeForce,
                                            pk::kForceModeForce, pk::kForceModeAcceleration};
    return mode >= 1 && mode <= 5 ? kTable[mode - 1] : pk::kForceModeForce;
}

// An exact test without tolerance: negative zero counts as zero, while the smallest non-zero force
// and a NaN do not.
bool IsZeroVector(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The three axis flags must be adjacent bits in x, y, z order: axis 0 tests firstBit, axis 1 twice
// that value and axis 2 four times it.
Vector3f ZeroFrozen(Vector3f v, int constraints, int firstBit)
{
    for (int axis = 0; axis < 3; ++axis)
        if (constraints & (firstBit << axis))
            v[axis] = 0.0f;
    return v;
}

// Null when the body has no game object or that object has no Transform; callers check before
// using it.
Transform* TransformOfBody(const Rigidbody& body)
{
    GameObject* go = body.GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void AutoSyncBeforePoseRead()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
}

// A point inside the box comes back unchanged, at distance zero; AddExplosionForce relies on this
// to notice that a blast starts within the bounds. std::clamp needs minimum <= maximum on each
// axis.
Vector3f ClosestPointInBox(const pk::Bounds3& box, const Vector3f& p)
{
    return Vector3f(std::clamp(p.x, box.minimum.x, box.maximum.x), std::clamp(p.y, box.minimum.y, box.maximum.y),
                    std::clamp(p.z, box.minimum.z, box.maximum.z));
}

// The kit keeps the centre of mass in the actor's own frame, so it is turned by the actor's
// rotation before the actor's position is added.
Vector3f WorldCentreOfMass(const pk::RigidDynamic& actor)
{
    const pk::Transform pose = actor.getGlobalPose();
    return FromKit(pose.p) + RotateVectorByQuaternion(FromKit(pose.q), FromKit(actor.getCMassLocalPose().p));
}
} // namespace

bool IsValidRotation(const Quaternionf& q)
{
    const float limit = 3.4028235e38f;
    // Written as a negated "within limit" test because every comparison with NaN is false: NaN and
    // infinity both end up rejected here.
    if (!(std::fabs(q.x) <= limit && std::fabs(q.y) <= limit && std::fabs(q.z) <= limit && std::fabs(q.w) <= limit))
        return false;
    // Large finite components can overflow to infinity when squared; the length test below then
    // fails and rejects them too. Lengths between about 0.99 and 1.01 pass, and the all-zero
    // quaternion does not.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return std::fabs(length - 1.0f) < 0.01f;
}

bool RotationMatchesTransform(const Transform& transform, const Quaternionf& q)
{
    // The cast is needed because GetRotation is not const on Transform.
    const Quaternionf r = const_cast<Transform&>(transform).GetRotation();
    const Quaternionf d(q.x - r.x, q.y - r.y, q.z - r.z, q.w - r.w);
    const Quaternionf s(q.x + r.x, q.y + r.y, q.z + r.z, q.w + r.w);
    // q and -q are the same rotation, so either a vanishing difference or a vanishing sum is a
    // match. With q = (0, 0, 0, 1) and r = (0, 0, 0, -1), d has squared length 4 but s has 0.
    return Dot(d, d) <= kSamePositionSquared || Dot(s, s) <= kSamePositionSquared;
}

// ---- Forces ------------------------------------------------------------------------------------

pk::RigidDynamic* Rigidbody::ActorForForces(const Vector3f& value) const
{
    // Checked before any kit call, so that pushing a sleeping or kinematic body every frame
    // neither wakes it nor costs a kit call.
    if (!m_InScene || !m_Actor || IsZeroVector(value) || m_Actor->isKinematic())
        return nullptr;
    // A caller that gets an actor may rely on it being in the scene and not kinematic, and on the
    // value being non-zero.
    return m_Actor;
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    pk::RigidDynamic* actor = ActorForForces(force);
    if (!actor)
        return;
    // A copy, since KitForceMode may multiply it by the mass.
    Vector3f value = force;
    const pk::ForceMode kit = KitForceMode(mode, m_Mass, value);
    actor->addForce(ToKit(value), kit, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& localForce, int mode)
{
    pk::RigidDynamic* actor = ActorForForces(localForce);
    if (!actor)
        return;
    Vector3f value = localForce;
    const pk::ForceMode kit = KitForceMode(mode, m_Mass, value);
    // At the centre of mass: no torque.
    pk::addLocalForceAtLocalPos(*actor, ToKit(value), actor->getCMassLocalPose().p, kit, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (pk::RigidDynamic* actor = ActorForForces(torque))
        actor->addTorque(ToKit(torque), KitTorqueMode(mode), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& localTorque, int mode)
{
    pk::RigidDynamic* actor = ActorForForces(localTorque);
    if (!actor)
        return;
    // addTorque takes world axes, so the local torque is turned by the actor's rotation first.
    // Turning keeps the length, which is why testing the local vector for zero was enough.
    const Vector3f world = RotateVectorByQuaternion(FromKit(actor->getGlobalPose().q), localTorque);
    actor->addTorque(ToKit(world), KitTorqueMode(mode), true);
}

// The position is in world space; a force whose line misses the centre of mass also spins the
// body.
void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    pk::RigidDynamic* actor = ActorForForces(force);
    if (!actor)
        return;
    Vector3f value = force;
    const pk::ForceMode kit = KitForceMode(mode, m_Mass, value);
    pk::addForceAtPos(*actor, ToKit(value), ToKit(position), kit, true);
}

// Finds the nearest point to the given one on or in the world boxes of the body's shapes, not on
// the shapes themselves, and returns the squared distance through the second argument.
Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const
{
    if (!m_Actor)
    {
        // Without an actor the answer is the world origin and the distance to it.
        squaredDistance = SqrMagnitude(point);
        return Vector3f();
    }
    const uint32_t count = m_Actor->getNbShapes();
    if (count == 0)
    {
        // Without shapes there are no boxes, so the centre of mass stands in for them.
        const Vector3f centre = WorldCentreOfMass(*m_Actor);
        squaredDistance = SqrMagnitude(point - centre);
        return centre;
    }
    pk::Shape* stackShapes[kStackShapeCount];
    dynamic_array<pk::Shape*> heapShapes(kMemTempAlloc);
    pk::Shape** shapes = stackShapes;
    if (count >= kStackShapeCount)
    {
        heapShapes.resize_uninitialized(count);
        shapes = heapShapes.data();
    }
    // Only the first "written" entries may be read: neither array is initialised beforehand.
    const uint32_t written = m_Actor->getShapes(shapes, count);
    Vector3f closest;
    // Starts at infinity so that the first box with a finite distance is taken.
    squaredDistance = INFINITY;
    for (uint32_t i = 0; i < written; ++i)
    {
        const pk::Bounds3 box = pk::getWorldBounds(shapes[i]->getGeometry(), pk::getShapeGlobalPose(*shapes[i]), 1.0f);
        const Vector3f c = ClosestPointInBox(box, point);
        const float d = SqrMagnitude(point - c);
        // Strictly less, so among boxes at equal distance the first one listed wins.
        if (d < squaredDistance)
        {
            squaredDistance = d;
            closest = c;
        }
    }
    return closest;
}

// Distance and direction are worked out separately: the distance from the real blast position sets
// the strength, while the push points from a origin lowered by upwardsModifier, which tilts it
// upwards without weakening it.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    if (!m_InScene || !m_Actor)
        return;
    Vector3f origin = position;
    origin.y -= upwardsModifier;
    float squaredDistance = 0.0f;
    Vector3f closest = ClosestPointOnBounds(position, squaredDistance);
    // With a lowered origin the point of attack is looked up again from there. The distance of
    // this second search is dropped, as the falloff must keep using the one from the real
    // position.
    if (upwardsModifier != 0.0f)
    {
        float unused = 0.0f;
        closest = ClosestPointOnBounds(origin, unused);
    }
    // Falls linearly from 1 at the bounds to 0 at the radius: with radius 10 and squared distance
    // 16 the ratio is 0.4 and the attenuation 0.6. Beyond the radius the ratio is held at 1,
    // giving 0. A radius of zero or less means full strength at any distance, and also avoids the
    // division.
    const float attenuation = radius > kExplosionEpsilon ? 1.0f - std::min(std::max(std::sqrt(squaredDistance) / radius, 0.0f), 1.0f) : 1.0f;
    Vector3f direction = closest - origin;
    const float length = Magnitude(direction);
    if (length > kExplosionEpsilon)
        direction = direction / length;
    else
    {
        // Inside the bounds: away from the centre of mass, or straight up from it.
        direction = WorldCentreOfMass(*m_Actor) - origin;
        if (Magnitude(direction) <= kExplosionEpsilon)
            direction = Vector3f(0.0f, 1.0f, 0.0f);
    }
    Vector3f value = direction * force * attenuation;
    // The checks of ActorForForces come this late because the force is known only after the
    // falloff. A body beyond the radius gets a zero value and so no kit call.
    if (IsZeroVector(value) || m_Actor->isKinematic())
        return;
    const pk::ForceMode kit = KitForceMode(mode, m_Mass, value);
    pk::addForceAtPos(*m_Actor, ToKit(value), ToKit(closest), kit, true);
}

// ---- Velocities --------------------------------------------------------------------------------

Vector3f Rigidbody::GetVelocity() const { return m_Actor ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(); }

void Rigidbody::SetVelocity(const Vector3f& value)
{
    // Frozen axes are cleared before the kit sees the value. Without an actor the velocity is
    // dropped, not kept for later.
    if (m_Actor)
        m_Actor->setLinearVelocity(ToKit(ZeroFrozen(value, m_Constraints, kFreezePositionX)), true);
}

Vector3f Rigidbody::GetAngularVelocity() const { return m_Actor ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(); }

void Rigidbody::SetAngularVelocity(const Vector3f& value)
{
    if (m_Actor)
        m_Actor->setAngularVelocity(ToKit(ZeroFrozen(value, m_Constraints, kFreezeRotationX)), true);
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    return m_Actor ? FromKit(pk::getVelocityAtPos(*m_Actor, ToKit(worldPoint))) : Vector3f();
}

// The offset is counted from the actor's position along world axes and is not turned with the
// body: for a body at (5, 0, 0) an offset of (1, 0, 0) asks about (6, 0, 0) whatever its rotation.
Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    if (!m_Actor)
        return Vector3f();
    return FromKit(pk::getVelocityAtPos(*m_Actor, ToKit(FromKit(m_Actor->getGlobalPose().p) + offset)));
}

// ---- Pose --------------------------------------------------------------------------------------

Vector3f Rigidbody::GetPosition() const
{
    // The sync has to come before the read, so that the pose returned reflects what it brought in.
    AutoSyncBeforePoseRead();
    return m_Actor ? FromKit(m_Actor->getGlobalPose().p) : Vector3f();
}

Quaternionf Rigidbody::GetRotation() const
{
    AutoSyncBeforePoseRead();
    return m_Actor ? FromKit(m_Actor->getGlobalPose().q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// Unlike GetPosition and GetRotation this does not sync transforms: RecordPreviousPoses calls it
// from job threads while the step runs, where the scene must not be touched.
void Rigidbody::GetActorPose(Vector3f& position, Quaternionf& rotation) const
{
    const pk::Transform pose = m_Actor ? m_Actor->getGlobalPose() : pk::Transform();
    position = FromKit(pose.p);
    rotation = FromKit(pose.q);
}

// Places the body at once. A null argument leaves that half of the pose as the actor has it, which
// is why the whole pose is read first.
void Rigidbody::SetPoseParts(const Vector3f* position, const Quaternionf* rotation)
{
    if (!m_Actor)
        return;
    pk::Transform pose = m_Actor->getGlobalPose();
    if (position)
        pose.p = ToKit(*position);
    if (rotation)
        pose.q = ToKit(*rotation);
    if (m_Actor->isKinematic())
    {
        // A kinematic body in the scene gets its target moved along with its pose; otherwise a
        // target set earlier would pull it away again in the next step.
        if (m_InScene)
        {
            if (position)
                SetKinematicTargetPosition(*position);
            if (rotation)
                SetKinematicTargetRotation(*rotation);
        }
        // The pose now comes from the program and not from the transform; SetPoseFromTransform and
        // TransformChanged set the flag again.
        m_KinematicFollowsTransform = false;
    }
    else
        ResetInterpolation();
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetPosition(const Vector3f& value) { SetPoseParts(&value, nullptr); }

void Rigidbody::SetRotation(const Quaternionf& value)
{
    if (!IsValidRotation(value))
    {
        ErrorStringObject(kRotationNotUnit, GetInstanceID());
        return;
    }
    SetPoseParts(nullptr, &value);
}

// For a kinematic body this sets only a target, which the next step carries it to. Other bodies
// are placed at once, but unlike in SetPoseParts their interpolation record is not reset, so the
// smoothing still blends from the pose recorded before the step.
void Rigidbody::MovePoseParts(const Vector3f* position, const Quaternionf* rotation)
{
    if (!m_Actor)
        return;
    if (m_Actor->isKinematic())
    {
        if (m_InScene)
        {
            if (position)
                SetKinematicTargetPosition(*position);
            if (rotation)
                SetKinematicTargetRotation(*rotation);
        }
        m_KinematicFollowsTransform = false;
        // Leaves before setGlobalPose, which would make the kinematic body jump instead of travel.
        return;
    }
    pk::Transform pose = m_Actor->getGlobalPose();
    if (position)
        pose.p = ToKit(*position);
    if (rotation)
        pose.q = ToKit(*rotation);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MovePosition(const Vector3f& value) { MovePoseParts(&value, nullptr); }

void Rigidbody::MoveRotation(const Quaternionf& value)
{
    if (!IsValidRotation(value))
    {
        ErrorStringObject(kRotationNotUnit, GetInstanceID());
        return;
    }
    MovePoseParts(nullptr, &value);
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& value)
{
    if (!m_Actor)
        return;
    pk::Transform target;
    // Starting from a pending target keeps its other half: MovePosition followed by MoveRotation
    // before a step gives one target with both changes. Only when there is none does the actor's
    // present pose fill in the rotation.
    if (!m_Actor->getKinematicTarget(target))
    {
        AutoSyncBeforePoseRead();
        target = m_Actor->getGlobalPose();
    }
    target.p = ToKit(value);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& value)
{
    if (!m_Actor)
        return;
    pk::Transform target;
    // The mirror of SetKinematicTargetPosition: a position already targeted is kept and only the
    // rotation replaced.
    if (!m_Actor->getKinematicTarget(target))
    {
        AutoSyncBeforePoseRead();
        target = m_Actor->getGlobalPose();
    }
    target.q = ToKit(value);
    m_Actor->setKinematicTarget(target);
}

// Takes over the transform's pose without comparing it with the actor's first, as TransformChanged
// does.
void Rigidbody::SetPoseFromTransform()
{
    Transform* transform = TransformOfBody(*this);
    if (!m_Actor || !transform)
        return;
    const pk::Transform pose(ToKit(transform->GetPosition()), ToKit(transform->GetRotation()));
    // A transform that is not finite leaves the body where it was; the colliders report it.
    if (!pose.isValid())
        return;
    if (m_Actor->isKinematic())
    {
        // The target follows too, so that the next step does not carry the body off to an older
        // one.
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_KinematicFollowsTransform = true;
    }
    m_Actor->setGlobalPose(pose, true);
}

// With teleport false the actor itself is not placed here: a kinematic body only gets a new target
// to travel to, and any other body only has its interpolation record reset.
void Rigidbody::TransformChanged(bool teleport)
{
    Transform* transform = TransformOfBody(*this);
    if (!m_Actor || !transform)
        return;
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    const pk::Transform target(ToKit(position), ToKit(rotation));
    if (!target.isValid())
        return;
    if (m_Actor->isKinematic())
    {
        // Compared with where the body is heading, or where it is when it has no target, so a
        // transform that already agrees does not send the target again.
        pk::Transform reference;
        if (!m_Actor->getKinematicTarget(reference))
            reference = m_Actor->getGlobalPose();
        const bool moved = SqrMagnitude(FromKit(reference.p) - position) > kSamePositionSquared ||
                           !RotationMatchesTransform(*transform, FromKit(reference.q));
        if (moved && m_InScene)
            m_Actor->setKinematicTarget(target);
        m_KinematicFollowsTransform = true;
    }
    else
        ResetInterpolation();
    if (!teleport)
        return;
    // Read again from the actor, since the reference above may have been a target it has not
    // reached. An actor already at the transform's pose is left alone.
    const pk::Transform pose = m_Actor->getGlobalPose();
    if (SqrMagnitude(FromKit(pose.p) - position) <= kSamePositionSquared && RotationMatchesTransform(*transform, FromKit(pose.q)))
        return;
    m_Actor->setGlobalPose(target, true);
}

// ---- Root motion -------------------------------------------------------------------------------

namespace
{
// The cast holds because InitializeClass registers this callback for the Rigidbody type only. A
// message without root motion data is ignored.
void HandleRootMotion(Object* receiver, int32_t, MessageData& data)
{
    if (RootMotionData* message = data.GetPointer<RootMotionData>())
        static_cast<Rigidbody*>(receiver)->AnimatorMove(*message);
}
} // namespace

void Rigidbody::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorMoveBuiltin, &HandleRootMotion, GetRootMotionDataMessageParameterType());
}

void Rigidbody::AnimatorMove(RootMotionData& message)
{
    // A message marked handled was already applied by another receiver; applying it twice would
    // double the motion.
    if (!m_Actor || message.handled)
        return;
    AutoSyncBeforePoseRead();
    if (m_Actor->isKinematic())
    {
        // The delta is added to the actor's pose, and a kinematic body is placed there at once
        // through SetPoseParts.
        const Vector3f position = FromKit(m_Actor->getGlobalPose().p) + message.deltaPosition;
        SetPoseParts(&position, nullptr);
        // A rotation that is not unit length is logged and skipped, while the position change
        // stays and the message still counts as handled.
        SetRotation(message.targetRotation);
        message.handled = true;
        return;
    }
    const Quaternionf q = FromKit(m_Actor->getGlobalPose().q);
    const Vector3f v = FromKit(m_Actor->getLinearVelocity());
    const TimeManager* time = GetTimeManagerPtr();
    // Turns the frame's displacement into a velocity: 0.1 units at an inverse delta time of 50
    // gives 5 units per second. Without a time manager the displacement is used as the velocity
    // itself.
    const Vector3f wanted = message.deltaPosition * (time ? time->GetInverseDeltaTime() : 1.0f);
    const Quaternionf inverse = Conjugate(q);
    // Both velocities go into the body's own frame, so that the blend below acts along the body's
    // up axis and not the world's.
    const Vector3f vl = RotateVectorByQuaternion(inverse, v);
    const Vector3f wl = RotateVectorByQuaternion(inverse, wanted);
    const float g = message.gravityWeight;
    // Sideways motion comes wholly from the animation; the up axis is a mix. With g = 0.25, a body
    // velocity of -4 and a wanted one of 2, it becomes -1 + 1.5 = 0.5. At g = 1 the body keeps its
    // own vertical velocity.
    const Vector3f local(wl.x, g * vl.y + (1.0f - g) * wl.y, wl.z);
    if (!m_Actor->isGravityDisabled() && m_InScene)
    {
        // Sent as a plain force, not scaled by the mass.
        const Vector3f gravity = GetPhysicsManagerPtr() ? GetPhysicsManagerPtr()->GetGravity() : Vector3f();
        // Points against gravity and grows as g shrinks: at g = 0 it is the full gravity vector
        // reversed, and at g = 1 it compares equal to zero, so no force is sent.
        const Vector3f f = gravity * -(1.0f - g);
        if (!IsZeroVector(f) && !m_Actor->isKinematic())
            m_Actor->addForce(ToKit(f), pk::kForceModeForce, true);
    }
    // Frozen axes are cleared after turning back to world space, the same space in which
    // SetVelocity applies the constraints.
    m_Actor->setLinearVelocity(ToKit(ZeroFrozen(RotateVectorByQuaternion(q, local), m_Constraints, kFreezePositionX)), true);
    MoveRotation(message.targetRotation);
    message.handled = true;
}

// ---- Sleep, sweeps, interpolation --------------------------------------------------------------

void Rigidbody::Sleep()
{
    // Asks the actor for its scene instead of reading m_InScene; kinematic bodies are left out.
    if (m_Actor && m_Actor->getScene() && !m_Actor->isKinematic())
        m_Actor->putToSleep();
}

void Rigidbody::WakeUp() { WakeUpIfSleeping(); }

namespace
{
// The layers the body's own layer collides with; every layer but 2 for a layer the matrix lacks.
uint32_t SweepLayerMask(const Rigidbody& body)
{
    const uint32_t layer = body.GetGameObject().GetLayer();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // -5 is 0xFFFFFFFB, every bit set but bit 2. It is also the answer when there is no physics
    // manager.
    if (layer > 31 || !manager)
        return uint32_t(-5);
    return manager->GetLayerCollisionMask(int(layer));
}
} // namespace

bool Rigidbody::SweepTest(const Vector3f& direction, RaycastHit& hit, float distance, int triggerRule)
{
    // The mask is worked out on each call, so a change of the object's layer or of the collision
    // matrix counts from the next sweep.
    return GetPhysicsQuery().SweepTest(this, direction, hit, distance, SweepLayerMask(*this), triggerRule);
}

void Rigidbody::SweepTestAll(const Vector3f& direction, float distance, int triggerRule, dynamic_array<RaycastHit>& hits)
{
    GetPhysicsQuery().SweepTestAll(this, direction, distance, SweepLayerMask(*this), triggerRule, hits);
}

void Rigidbody::SetInterpolation(int mode)
{
    // Stored without a range check. A mode that is neither interpolating nor extrapolating, yet
    // not kInterpolateNone, still gets a record, but the smoothing passes over it.
    m_Interpolate = uint8_t(mode);
    UpdateInterpolationNode();
}

// Marks the recorded pose as unusable after a jump, so the body is not drawn sliding across the
// gap. The smoothing skips it until RecordPreviousPoses clears the mark in a later step.
void Rigidbody::ResetInterpolation()
{
    if (m_InterpolationRecord != kNoInterpolationRecord)
        ResetInterpolationRecord(m_InterpolationRecord);
}

void Rigidbody::UpdateInterpolationNode()
{
    // The mode may have changed with or without the record.
    ForgetSimulatedPoses();
    // A record needs all three, so this must run again whenever the mode, the scene membership or
    // the actor changes. Calling it with nothing changed adds or removes no record.
    const bool wanted = m_Interpolate != kInterpolateNone && m_InScene && m_Actor;
    const bool has = m_InterpolationRecord != kNoInterpolationRecord;
    if (wanted && !has)
        m_InterpolationRecord = AddInterpolationRecord(*this);
    else if (!wanted && has)
    {
        // May move the last record into the freed place and tell that other body its new index, so
        // an index must not be kept elsewhere across this call.
        RemoveInterpolationRecord(m_InterpolationRecord);
        // Without this a later ResetInterpolation or removal would hit whichever body's record now
        // has the old index.
        m_InterpolationRecord = kNoInterpolationRecord;
    }
}
