/*
 * Implements joints as wrappers around Bullet constraints. The setters mostly just store values:
 * those that affect how the constraint is built mark the joint dirty, and the rest are read at the
 * next step or break check. Before a step, prepareStep rebuilds the constraint if needed, pushes
 * the kind's settings through applySettings, then adds it to the scene's world. After the step,
 * checkBreak compares the solver's feedback with the thresholds and takes a broken joint out. The
 * feedback belongs to the joint, not to the constraint, so the last forces outlive a rebuild or a
 * break.
 */
#include "External/PhysicsKit/Joint.h"

#include <algorithm>
#include <cmath>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/JointCommon.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Internal/SceneState.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"

namespace pk
{
namespace
{
const float kJointPi = 3.1415927f;

// The library's hinge turns about its frame's Z axis; the kit's joints about X. A quarter turn
// about Y takes Z onto X.
btTransform HingeFrame(const btTransform& frame)
{
    // Multiplying on the right turns the frame's own axes and leaves its origin in place.
    return frame * btTransform(btQuaternion(btVector3(0, 1, 0), btScalar(kJointPi * 0.5f)));
}

// Brings an angle into (-pi, pi], so -pi itself becomes pi. For example, 4.0 becomes about -2.283.
// It moves one turn per pass and needs a finite input; getAngle passes at most two pi either way,
// so one pass is enough there.
float WrapAngle(float angle)
{
    while (angle > kJointPi)
        angle -= 2.0f * kJointPi;
    while (angle <= -kJointPi)
        angle += 2.0f * kJointPi;
    return angle;
}

// This is the inverse rotation only for a unit quaternion.
Quat QuatConjugate(const Quat& q) { return Quat(-q.x, -q.y, -q.z, q.w); }
// Hamilton product: the result applies b first, then a.
Quat QuatMultiply(const Quat& a, const Quat& b)
{
    return Quat(a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y,
                a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
                a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x,
                a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
} // namespace

// The feedback the solver writes and the joint's own stand-in for the world: the library's
// shared fixed body keeps constraint references in a global that outlives the physics object.
struct Joint::Feedback : btJointFeedback
{
    // Zero mass makes the body static, and with no motion state it sits at the identity pose. That
    // is why the local pose of a missing actor can be used directly as a world pose.
    Feedback() : world(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, nullptr)) {}
    btRigidBody world;
};

Joint::Joint(Physics& physics, JointType type, RigidActor* actor0, const Transform& pose0, RigidActor* actor1, const Transform& pose1)
    : m_Physics(physics), m_Type(type)
{
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    m_LocalPoses[0] = pose0;
    m_LocalPoses[1] = pose1;
    m_Feedback = kitNew<Feedback>();
    // btJointFeedback does not clear its vectors itself, and getForce must answer zero before the
    // first step.
    m_Feedback->m_appliedForceBodyA.setZero();
    m_Feedback->m_appliedTorqueBodyA.setZero();
    // Registration comes last, when the base fields are set. The derived part is not constructed
    // yet, so build and applySettings must not be called from here.
    physics.onJointCreated(*this);
}

Joint::~Joint()
{
    removeFromWorld();
    delete m_Constraint;
    kitDelete(m_Feedback);
}

void Joint::release()
{
    PK_CALL_LOG("Joint::release");
    // The physics object is told while the joint is still whole. The joint's pointer is invalid
    // once release returns.
    m_Physics.onJointReleased(*this);
    kitDelete(this);
}

void Joint::setActors(RigidActor* actor0, RigidActor* actor1)
{
    if (!actor0 && !actor1)
    {
        PK_REPORT(kInvalidParameter, "Joint::setActors: at least one actor must be given");
        return;
    }
    m_Actors[0] = actor0;
    m_Actors[1] = actor1;
    m_Dirty = true;
    PK_CALL_LOG("Joint::setActors(%s, %s)", actor0 ? "actor" : "none", actor1 ? "actor" : "none");
}

void Joint::getActors(RigidActor*& actor0, RigidActor*& actor1) const
{
    actor0 = m_Actors[0];
    actor1 = m_Actors[1];
}

void Joint::setLocalPose(uint32_t actorIndex, const Transform& pose)
{
    PK_CHECK_PARAM(actorIndex < 2 && pose.isValid(), "Joint::setLocalPose");
    m_LocalPoses[actorIndex] = pose;
    m_Dirty = true;
    PK_CALL_LOG("Joint::setLocalPose(%u; %g, %g, %g; %g, %g, %g, %g)", actorIndex, pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w);
}

// An index other than 0 or 1 answers the identity pose.
Transform Joint::getLocalPose(uint32_t actorIndex) const { return actorIndex < 2 ? m_LocalPoses[actorIndex] : Transform(); }

// Needs no rebuild, because checkBreak reads the thresholds directly. Infinity is accepted, but
// NaN is refused since no force compares greater than it.
void Joint::setBreakForce(float force, float torque)
{
    PK_CHECK_PARAM(!std::isnan(force) && !std::isnan(torque), "Joint::setBreakForce");
    m_BreakForce = force;
    m_BreakTorque = torque;
    PK_CALL_LOG("Joint::setBreakForce(%.9g, %.9g)", force, torque);
}

void Joint::getBreakForce(float& force, float& torque) const
{
    force = m_BreakForce;
    torque = m_BreakTorque;
}

void Joint::setConstraintFlag(uint32_t flag, bool value)
{
    // The old flags are kept so that setting a bit to the value it already has causes no rebuild.
    // Clearing the broken bit lets prepareStep add the joint again.
    const uint32_t old = m_Flags;
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~flag);
    // The library takes the collision choice when the constraint enters the world: the pair is
    // added again with it.
    if ((old ^ m_Flags) & kConstraintCollisionEnabled)
        m_Dirty = true;
    PK_CALL_LOG("Joint::setConstraintFlag(%u, %d)", flag, value ? 1 : 0);
}

void Joint::getForce(Vec3& force, Vec3& torque) const
{
    force = FromBullet(m_Feedback->m_appliedForceBodyA);
    torque = FromBullet(m_Feedback->m_appliedTorqueBodyA);
}

void Joint::onActorGone(const RigidActor& actor)
{
    for (RigidActor*& entry : m_Actors)
        if (entry == &actor)
        {
            // The constraint still refers to the actor's body, so it has to leave the world before
            // the entry is cleared. The dirty mark then makes the next prepareStep discard it
            // before any further use.
            removeFromWorld();
            entry = nullptr;
            m_Dirty = true;
        }
}

// May be called repeatedly: m_World is set only while the constraint is in that scene's world. The
// constraint itself is kept so that it can be added again, and the scene must still exist here.
void Joint::removeFromWorld()
{
    if (m_World && m_Constraint)
        m_World->state().world.removeConstraint(m_Constraint);
    m_World = nullptr;
}

// A missing actor stands for the world and so fits whichever scene is asked about, but at least
// one real actor is required.
bool Joint::simulatedIn(const Scene& scene) const
{
    if (m_Flags & kConstraintBroken)
        return false;
    if (!m_Actors[0] && !m_Actors[1])
        return false;
    for (const RigidActor* actor : m_Actors)
        if (actor && actor->getScene() != &scene)
            return false;
    return true;
}

// Converts a pose in the actor's frame to the body's centre-of-mass frame by undoing the body
// offset. Without rotation, an offset of (0, 1, 0) and a joint at (0, 3, 0) give (0, 2, 0).
Transform Joint::bodyFrame(uint32_t index) const
{
    const RigidActor* actor = m_Actors[index];
    if (!actor)
        return m_LocalPoses[index];
    return FromBullet(ToBullet(actor->bodyOffsetInternal()).inverse() * ToBullet(m_LocalPoses[index]));
}

Transform Joint::globalFrame(uint32_t index) const
{
    const RigidActor* actor = m_Actors[index];
    if (!actor)
        return m_LocalPoses[index];
    return FromBullet(ToBullet(actor->getGlobalPose()) * ToBullet(m_LocalPoses[index]));
}

void Joint::prepareStep(Scene& scene, float elapsedTime)
{
    if (!simulatedIn(scene))
    {
        removeFromWorld();
        return;
    }
    // A body whose centre of mass moved carries its frames along with the offset.
    for (uint32_t i = 0; i < 2; ++i)
        if (m_Actors[i])
        {
            const Transform offset = m_Actors[i]->bodyOffsetInternal();
            // Exact comparison is enough, because m_BuiltOffsets holds plain copies taken at the
            // last build.
            if (!(offset.p == m_BuiltOffsets[i].p) || offset.q.x != m_BuiltOffsets[i].q.x || offset.q.y != m_BuiltOffsets[i].q.y ||
                offset.q.z != m_BuiltOffsets[i].q.z || offset.q.w != m_BuiltOffsets[i].q.w)
                m_Dirty = true;
        }
    if (m_Dirty || !m_Constraint)
    {
        // Also clears m_World, so the rebuilt constraint goes through the add branch below.
        removeFromWorld();
        delete m_Constraint;
        btRigidBody& body0 = m_Actors[0] ? *m_Actors[0]->body() : m_Feedback->world;
        btRigidBody& body1 = m_Actors[1] ? *m_Actors[1]->body() : m_Feedback->world;
        m_Constraint = build(body0, body1, ToBullet(bodyFrame(0)), ToBullet(bodyFrame(1)));
        m_Constraint->setJointFeedback(m_Feedback);
        m_Constraint->enableFeedback(true);
        for (uint32_t i = 0; i < 2; ++i)
            m_BuiltOffsets[i] = m_Actors[i] ? m_Actors[i]->bodyOffsetInternal() : Transform();
        m_Dirty = false;
    }
    // Runs every step, not only after a rebuild, since settings may depend on the current angle
    // and step length. It needs the constraint to exist, hence its place after the build.
    applySettings(elapsedTime);
    if (!m_World)
    {
        // The second argument turns off collision between the joined bodies, so it is true when
        // the flag is clear.
        scene.state().world.addConstraint(m_Constraint, (m_Flags & kConstraintCollisionEnabled) == 0);
        m_World = &scene;
        // A sleeping body would not feel a joint made while it slept.
        for (RigidActor* actor : m_Actors)
            if (actor && actor->isDynamic())
            {
                actor->body()->activate(true);
                noteMotionChange();
            }
    }
}

bool Joint::checkBreak()
{
    if (!m_World || (m_Flags & kConstraintBroken))
        return false;
    const float force = m_Feedback->m_appliedForceBodyA.length();
    const float torque = m_Feedback->m_appliedTorqueBodyA.length();
    // Only a value strictly above its threshold breaks the joint. With a break force of 100, a
    // force of (60, 80, 0) has length 100 and holds. The broken flag set below makes later calls
    // return false, so a break is answered once.
    if (!(force > m_BreakForce) && !(torque > m_BreakTorque))
        return false;
    m_Flags |= kConstraintBroken;
    removeFromWorld();
    return true;
}

btTypedConstraint* FixedJoint::build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1)
{
    // The caller, prepareStep, takes ownership; the base class frees it with plain delete, so it
    // must come from plain new.
    return new btFixedConstraint(body0, body1, frame0, frame1);
}

bool JointAngularLimitPair::isValid() const
{
    // Equal ends are allowed, while both ends must lie strictly inside two pi either way.
    return std::isfinite(upper) && std::isfinite(lower) && lower <= upper && lower > -2.0f * kJointPi && upper < 2.0f * kJointPi &&
           std::isfinite(restitution) && restitution >= 0.0f && restitution <= 1.0f && std::isfinite(bounceThreshold) &&
           bounceThreshold >= 0.0f && std::isfinite(stiffness) && stiffness >= 0.0f && std::isfinite(damping) &&
           damping >= 0.0f && std::isfinite(contactDistance) && contactDistance >= 0.0f;
}

void RevoluteJoint::setLimit(const JointAngularLimitPair& limit)
{
    PK_CHECK_PARAM(limit.isValid(), "RevoluteJoint::setLimit");
    // No dirty mark is needed, as applySettings passes the limit to the hinge before each step.
    m_Limit = limit;
    PK_CALL_LOG("RevoluteJoint::setLimit(%.9g, %.9g; restitution %g, bounce %g, stiffness %g, damping %g, contact %.9g)", limit.lower,
                limit.upper, limit.restitution, limit.bounceThreshold, limit.stiffness, limit.damping, limit.contactDistance);
}

void RevoluteJoint::setDriveVelocity(float velocity)
{
    PK_CHECK_PARAM(std::isfinite(velocity), "RevoluteJoint::setDriveVelocity");
    m_DriveVelocity = velocity;
    PK_CALL_LOG("RevoluteJoint::setDriveVelocity(%.9g)", velocity);
}

void RevoluteJoint::setDriveForceLimit(float limit)
{
    PK_CHECK_PARAM(!std::isnan(limit) && limit >= 0.0f, "RevoluteJoint::setDriveForceLimit");
    m_DriveForceLimit = limit;
    PK_CALL_LOG("RevoluteJoint::setDriveForceLimit(%.9g)", limit);
}

void RevoluteJoint::setRevoluteJointFlag(RevoluteJointFlag flag, bool value)
{
    m_RevoluteFlags = value ? (m_RevoluteFlags | flag) : (m_RevoluteFlags & ~uint32_t(flag));
    PK_CALL_LOG("RevoluteJoint::setRevoluteJointFlag(%u, %d)", uint32_t(flag), value ? 1 : 0);
}

float RevoluteJoint::getAngle() const
{
    // Rotation of frame 1 as seen from frame 0. A turn t about X has x = sin(t/2) and w =
    // cos(t/2), so x = w = 0.7071 gives 2 * 0.7854 = 1.5708. The negated quaternion is the same
    // rotation but gives -4.7124, which WrapAngle brings back to 1.5708.
    const Quat relative = QuatMultiply(QuatConjugate(globalFrame(0).q), globalFrame(1).q);
    return WrapAngle(2.0f * std::atan2(relative.x, relative.w));
}

float RevoluteJoint::getVelocity() const
{
    RigidActor* actor0;
    RigidActor* actor1;
    getActors(actor0, actor1);
    const btVector3 w0 = actor0 ? actor0->body()->getAngularVelocity() : btVector3(0, 0, 0);
    const btVector3 w1 = actor1 ? actor1->body()->getAngularVelocity() : btVector3(0, 0, 0);
    // Column 0 is the joint's X axis in world space, the space of the bodies' angular velocities.
    // The dot product drops any motion about other axes.
    const btVector3 axis = ToBullet(globalFrame(0)).getBasis().getColumn(0);
    return float((w1 - w0).dot(axis));
}

btTypedConstraint* RevoluteJoint::build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1)
{
    return new btHingeConstraint(body0, body1, HingeFrame(frame0), HingeFrame(frame1));
}

void RevoluteJoint::applySettings(float elapsedTime)
{
    btHingeConstraint& hinge = *static_cast<btHingeConstraint*>(constraint());
    // The library's hinge angle is that of body 0 relative to body 1: the kit's, negated.
    if (m_RevoluteFlags & kRevoluteLimitEnabled)
    {
        // The library's limit acts only once passed, so a fast hinge would overshoot by up to a
        // step's turn: a limit the hinge would pass within this step holds it where it is.
        float lower = m_Limit.lower, upper = m_Limit.upper;
        const float angle = getAngle();
        const float next = angle + getVelocity() * elapsedTime;
        // With upper 1.0, angle 0.95, velocity 6 and a step of 1/60, next is 1.05, so upper
        // becomes 0.949 and the hinge already counts as past it. Clamping to the other end keeps
        // the range from inverting, which the library would read as no limit.
        if (angle < upper && next > upper)
            upper = std::max(angle - 1e-3f, lower);
        if (angle > lower && next < lower)
            lower = std::min(angle + 1e-3f, upper);
        // Negating the angle swaps the ends: a kit range of [-0.5, 1.0] becomes [-1.0, 0.5]. The
        // other branch passes a low end above the high end to free the hinge.
        hinge.setLimit(-upper, -lower, 1.0f, 0.3f, m_Limit.restitution);
    }
    else
        hinge.setLimit(1.0f, -1.0f);
    const bool drive = (m_RevoluteFlags & kRevoluteDriveEnabled) != 0;
    // The motor takes an impulse per step, so a force limit of 120 over 1/60 s gives 2. The
    // largest float means unlimited and is not scaled down by the step.
    const float impulse = m_DriveForceLimit >= 3.4028235e38f ? SIMD_INFINITY : m_DriveForceLimit * elapsedTime;
    hinge.enableAngularMotor(drive, -m_DriveVelocity, impulse);
}

// Shared check of the create functions, run before anything is allocated, so a refused call leaves
// no joint behind.
bool CanJoin(RigidActor* actor0, const Transform& pose0, RigidActor* actor1, const Transform& pose1, const char* call)
{
    if ((!actor0 && !actor1) || actor0 == actor1 || !pose0.isValid() || !pose1.isValid())
    {
        PK_REPORT(kInvalidParameter, "%s: invalid parameter", call);
        return false;
    }
    return true;
}

FixedJoint* createFixedJoint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1)
{
    if (!CanJoin(actor0, localFrame0, actor1, localFrame1, "createFixedJoint"))
        return nullptr;
    PK_CALL_LOG("createFixedJoint");
    // The constructor registers the joint with the physics object; it enters a world only at a
    // later prepareStep. It is allocated with kitNew to match the kitDelete in release.
    return kitNew<FixedJoint>(physics, actor0, localFrame0, actor1, localFrame1);
}

RevoluteJoint* createRevoluteJoint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1)
{
    if (!CanJoin(actor0, localFrame0, actor1, localFrame1, "createRevoluteJoint"))
        return nullptr;
    PK_CALL_LOG("createRevoluteJoint");
    // Limit and drive flags start clear, so the new hinge turns freely until they are set.
    return kitNew<RevoluteJoint>(physics, actor0, localFrame0, actor1, localFrame1);
}
} // namespace pk
