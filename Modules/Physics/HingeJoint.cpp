/*
 * Turns a hinge's limits, motor and spring into a kit joint and reads angle and velocity back from
 * its two actors. The kit joint is one of two kinds: a revolute joint, which can carry the motor,
 * or a D6 joint locked except for twist, which carries the spring. m_SpringMode picks the kind and
 * must be set before Build. Create and KindSwitch both run Build, Apply and AttachToActors in that
 * order, while the setters store their value first and then send it to whichever kind is live.
 * Angles are degrees in the component, but radians with the opposite sign in the kit.
 */
#include "Modules/Physics/HingeJoint.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Modules/Physics/JointTransfer.h"
#include <bit>

namespace Tovan
{
namespace
{
const float kHingePi = 3.1415927f;
// Just under the largest float, so an infinite setting is clamped to a finite one.
const float kHingeValueMax = 3.4028233e38f;
const float kMaxLimitAngle = 177.0f;

// For example, 90 degrees gives 90 / 360 * 2 * pi = 1.5708.
float Radians(float degrees) { return degrees / 360.0f * 2.0f * kHingePi; }
float Degrees(float radians) { return radians * 0.5f / kHingePi * 360.0f; }
// NaN passes: every comparison with it is false.
float ClampHinge(float value, float lo, float hi) { return value < lo ? lo : value > hi ? hi : value; }

Quaternionf ActorRotation(pk::RigidActor* actor) { return actor ? FromKit(actor->getGlobalPose().q) : Quaternionf(); }

// A missing or non-dynamic actor counts as standing still. The isDynamic test has to come before
// the cast.
Vector3f ActorAngularVelocity(pk::RigidActor* actor)
{
    return actor && actor->isDynamic() ? FromKit(static_cast<pk::RigidDynamic*>(actor)->getAngularVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

// The kit's limit pair for the hinge's limits: mirrored, each end within the kit's angle bound.
pk::JointAngularLimitPair KitLimits(const JointLimits& limits)
{
    pk::JointAngularLimitPair pair;
    // Negating swaps the ends, so max feeds lower and min feeds upper: -30 to 90 becomes -90 to 30
    // degrees, and lower stays at or below upper.
    pair.lower = Radians(ClampHinge(-limits.max, -kMaxLimitAngle, kMaxLimitAngle));
    pair.upper = Radians(ClampHinge(-limits.min, -kMaxLimitAngle, kMaxLimitAngle));
    const float range = pair.upper - pair.lower;
    const float c = Radians(limits.contactDistance);
    const float t = c < 0.0f ? 0.0f : std::min(range, c);
    // Without bounciness the result is at least 0.2 radians: a contact distance of 0 gives at most
    // 0.1 here and is then raised to 0.2, while 20 degrees stays 0.349 if the range is that wide.
    // Bounciness above 0 replaces it with about 0.00001.
    float distance = limits.contactDistance > 0.0f && t != -1.0f ? t : std::min(0.1f, 0.49f * range);
    distance = limits.bounciness > 0.0f ? 9.99999975e-6f : std::max(0.2f, distance);
    pair.restitution = limits.bounciness;
    pair.bounceThreshold = limits.bounceMinVelocity;
    pair.contactDistance = distance;
    return pair;
}
} // namespace

JointMotor ClampJointMotor(const JointMotor& motor)
{
    // Starting from a copy carries freeSpin over unchanged.
    JointMotor out = motor;
    out.targetVelocity = ClampHinge(motor.targetVelocity, -kHingeValueMax, kHingeValueMax);
    out.force = ClampHinge(motor.force, 0.0f, kHingeValueMax);
    return out;
}

JointSpring ClampJointSpring(const JointSpring& spring)
{
    JointSpring out = spring;
    out.spring = ClampHinge(spring.spring, 0.0f, kHingeValueMax);
    out.damper = ClampHinge(spring.damper, 0.0f, kHingeValueMax);
    out.targetPosition = ClampHinge(spring.targetPosition, -180.0f, 180.0f);
    return out;
}

JointLimits SanitizeJointLimits(const JointLimits& limits)
{
    JointLimits out = limits;
    out.min = ClampHinge(limits.min, -kHingeValueMax, kHingeValueMax);
    out.max = ClampHinge(limits.max, -kHingeValueMax, kHingeValueMax);
    // Ends given the wrong way round are swapped, not rejected: 50 and -20 become -20 and 50.
    // KitLimits relies on this order for a range that is not negative.
    if (out.min > out.max)
        std::swap(out.min, out.max);
    out.bounciness = ClampHinge(limits.bounciness, 0.0f, kHingeValueMax);
    out.bounceMinVelocity = ClampHinge(limits.bounceMinVelocity, 0.0f, kHingeValueMax);
    out.contactDistance = ClampHinge(limits.contactDistance, 0.0f, kHingeValueMax);
    return out;
}

// Puts stored values through the same clamps as the setters, for those that did not come in
// through a setter. Nothing is sent to the kit joint here.
void HingeJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampJointMotor(m_Motor);
    m_Limits = SanitizeJointLimits(m_Limits);
    m_Spring = ClampJointSpring(m_Spring);
}

// Null both for no live joint and for the D6 kind, so callers use it as the test for the kind as
// well as for the typed pointer.
pk::RevoluteJoint* HingeJoint::LiveRevolute() const
{
    pk::Joint* joint = LiveKitJoint();
    return joint && joint->getType() == pk::kJointRevolute ? static_cast<pk::RevoluteJoint*>(joint) : nullptr;
}

// Replaces the kit joint with a new one of the kind m_SpringMode asks for. The new joint has
// default frames and none of the hinge's limit, motor or spring values, so success must be
// followed by Apply and AttachToActors. On failure m_KitJoint is null.
bool HingeJoint::Build()
{
    pk::RigidActor* previous[2] = {nullptr, nullptr};
    if (m_KitJoint)
    {
        // The old actors must be read before the release, as they are compared with the new pair
        // below.
        m_KitJoint->getActors(previous[0], previous[1]);
        m_KitJoint->release();
        m_KitJoint = nullptr;
    }
    pk::Physics* physics = GetPhysicsSDK();
    if (Rigidbody* own = OwnBody())
        own->Create(true);
    if (physics && m_SpringMode)
    {
        pk::D6Joint* d6 = pk::createD6Joint(*physics, OwnActor(), pk::Transform(), ConnectedActor(), pk::Transform());
        if (d6)
        {
            d6->setMotion(pk::kD6AxisX, pk::kD6Locked);
            d6->setMotion(pk::kD6AxisY, pk::kD6Locked);
            d6->setMotion(pk::kD6AxisZ, pk::kD6Locked);
            d6->setMotion(pk::kD6AxisTwist, m_UseLimits ? pk::kD6Limited : pk::kD6Free);
            d6->setMotion(pk::kD6AxisSwing1, pk::kD6Locked);
            d6->setMotion(pk::kD6AxisSwing2, pk::kD6Locked);
        }
        m_KitJoint = d6;
    }
    else if (physics)
        m_KitJoint = pk::createRevoluteJoint(*physics, OwnActor(), pk::Transform(), ConnectedActor(), pk::Transform());
    // A joint the kit refused: the steps after creation are skipped and the component holds none.
    if (!m_KitJoint)
    {
        m_FramesPending = true;
        return false;
    }
    pk::RigidActor* actors[2];
    m_KitJoint->getActors(actors[0], actors[1]);
    // With the same pair the caller's saved poses still fit. A different pair needs new frames,
    // and on a first build the previous actors are null, so any actor counts as a change.
    if (actors[0] != previous[0] || actors[1] != previous[1])
        m_FramesPending = true;
    WakeJointActors();
    return true;
}

pk::D6Joint* HingeJoint::LiveD6() const
{
    pk::Joint* joint = LiveKitJoint();
    return joint && joint->getType() == pk::kJointD6 ? static_cast<pk::D6Joint*>(joint) : nullptr;
}

void HingeJoint::SendLimitSwitch()
{
    if (pk::RevoluteJoint* joint = LiveRevolute())
        joint->setRevoluteJointFlag(pk::kRevoluteLimitEnabled, m_UseLimits);
    else if (pk::D6Joint* d6 = LiveD6())
    {
        const pk::JointAngularLimitPair pair = KitLimits(m_Limits);
        // The D6 kind has no limit flag, so the twist motion serves as the switch. Equal ends
        // leave no room to move and lock the twist instead.
        d6->setMotion(pk::kD6AxisTwist, !m_UseLimits ? pk::kD6Free : pair.lower == pair.upper ? pk::kD6Locked : pk::kD6Limited);
    }
    else
        return;
    WakeJointActors();
}

void HingeJoint::SendLimits()
{
    const pk::JointAngularLimitPair pair = KitLimits(m_Limits);
    if (pk::RevoluteJoint* joint = LiveRevolute())
        joint->setLimit(pair);
    else if (pk::D6Joint* d6 = LiveD6())
    {
        // This limits or locks the twist without looking at m_UseLimits, so a caller that may have
        // limits off has to call SendLimitSwitch afterwards.
        d6->setMotion(pk::kD6AxisTwist, pair.lower == pair.upper ? pk::kD6Locked : pk::kD6Limited);
        d6->setTwistLimit(pair);
    }
    else
        return;
    WakeJointActors();
}

void HingeJoint::SendSpringDrive()
{
    pk::D6Joint* d6 = LiveD6();
    if (!d6)
        return;
    pk::D6JointDrive drive;
    // The largest float, so in effect the drive's force is not capped.
    drive.forceLimit = 3.4028235e38f;
    if (m_SpringMode)
    {
        drive.stiffness = m_Spring.spring;
        drive.damping = m_Spring.damper;
        d6->setDrive(pk::kD6DriveTwist, drive);
        // Half the mirrored angle, as a quaternion about X needs: a target of 90 degrees gives h =
        // -45 degrees and the quaternion (-0.707, 0, 0, 0.707).
        const float h = Radians(-m_Spring.targetPosition) * 0.5f;
        d6->setDrivePosition(pk::Transform(pk::Vec3(), pk::Quat(std::sin(h), 0.0f, 0.0f, std::cos(h))));
    }
    else
        d6->setDrive(pk::kD6DriveTwist, drive);
    WakeJointActors();
}

// Does nothing on the D6 kind. The values stay in m_Motor, and Apply sends them once a revolute
// joint is built.
void HingeJoint::SendMotorValues()
{
    if (pk::RevoluteJoint* joint = LiveRevolute())
    {
        joint->setDriveVelocity(Radians(-m_Motor.targetVelocity));
        joint->setDriveForceLimit(m_Motor.force);
        joint->setRevoluteJointFlag(pk::kRevoluteDriveFreeSpin, m_Motor.freeSpin != 0);
        WakeJointActors();
    }
}

// Brings a newly built joint up to the stored settings, then puts back the local poses the caller
// saved from the old one.
void HingeJoint::Apply(const pk::Transform& pose0, const pk::Transform& pose1)
{
    SendLimitSwitch();
    if (m_UseLimits)
        SendLimits();
    if (m_SpringMode)
        SendSpringDrive();
    pk::RevoluteJoint* joint = LiveRevolute();
    if (m_UseMotor && joint)
    {
        joint->setRevoluteJointFlag(pk::kRevoluteDriveEnabled, true);
        WakeJointActors();
    }
    // Sent even with the motor off, so SetUseMotor later only has to flip the enable flag.
    SendMotorValues();
    if (pk::Joint* live = LiveKitJoint())
    {
        live->setLocalPose(0, pose0);
        live->setLocalPose(1, pose1);
        WakeJointActors();
    }
}

void HingeJoint::Create()
{
    // The motor wins when both are on, since the two need different kinds of joint.
    m_SpringMode = m_UseSpring && !m_UseMotor;
    pk::Transform pose0, pose1;
    if (m_KitJoint)
    {
        // Read now because Build releases the joint that holds them.
        pose0 = m_KitJoint->getLocalPose(0);
        pose1 = m_KitJoint->getLocalPose(1);
    }
    if (!Build())
        return;
    Apply(pose0, pose1);
    AttachToActors(false);
    pk::RigidActor* actors[2];
    m_KitJoint->getActors(actors[0], actors[1]);
    // The pose at creation is the hinge's zero angle; GetAngle measures against it.
    m_RestRotation = ActorRotation(actors[1]) * Conjugate(ActorRotation(actors[0]));
}

// Rebuilds the joint as the other kind. The caller must have set m_SpringMode and made sure a
// joint exists. m_RestRotation is not taken again here, so the angle does not restart from zero.
void HingeJoint::KindSwitch()
{
    const pk::Transform pose0 = m_KitJoint->getLocalPose(0);
    const pk::Transform pose1 = m_KitJoint->getLocalPose(1);
    if (!Build())
        return;
    Apply(pose0, pose1);
    // The new kit joint needs the break thresholds, flags, mass scales and the link back to this
    // component like any other: without them it could never break, nor be reported.
    AttachToActors(false);
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ClampJointMotor(motor);
    SendMotorValues();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = SanitizeJointLimits(limits);
    SendLimits();
    // Must come second: on the D6 kind SendLimits has just restricted the twist, and this frees it
    // again if limits are off.
    SendLimitSwitch();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    // Only the twist-driven joint carries the spring; a revolute one keeps it for later.
    m_Spring = ClampJointSpring(spring);
    SendSpringDrive();
}

void HingeJoint::SetUseLimits(bool value)
{
    m_UseLimits = value;
    // The stored limits go with the switch: the kit joint's own default range is not the hinge's.
    if (value)
        SendLimits();
    SendLimitSwitch();
}

void HingeJoint::SetUseMotor(bool value)
{
    m_UseMotor = value;
    m_SpringMode = m_UseSpring && !m_UseMotor;
    pk::Joint* live = LiveKitJoint();
    if (!live)
        return;
    const bool isD6 = live->getType() == pk::kJointD6;
    // The two modes are never both on, so they differ when exactly one is. Turning the motor on
    // over a spring rebuilds the D6 as a revolute joint; turning it off with the spring still
    // wanted goes back.
    if (m_UseMotor != m_SpringMode && m_SpringMode != isD6)
        KindSwitch();
    else if (pk::RevoluteJoint* joint = LiveRevolute())
    {
        joint->setRevoluteJointFlag(pk::kRevoluteDriveEnabled, m_UseMotor);
        WakeJointActors();
    }
}

void HingeJoint::SetUseSpring(bool value)
{
    m_UseSpring = value;
    m_SpringMode = m_UseMotor ? false : value;
    pk::Joint* live = LiveKitJoint();
    if (!live)
        return;
    const bool isD6 = live->getType() == pk::kJointD6;
    // Turning the spring off with no motor makes both modes false, so the D6 joint is kept and
    // SendSpringDrive gives it a drive without the spring's values.
    if (m_SpringMode != m_UseMotor && m_SpringMode != isD6)
        KindSwitch();
    else
        SendSpringDrive();
}

float HingeJoint::GetVelocity() const
{
    if (!m_KitJoint)
        return 0.0f;
    pk::RigidActor* actors[2];
    m_KitJoint->getActors(actors[0], actors[1]);
    // m_Axis is in the own body's space, so actor 0's rotation takes it to world space, where the
    // angular velocities are. The result is the own body's spin relative to the other, in degrees
    // per second.
    const Vector3f axis = RotateVectorByQuaternion(ActorRotation(actors[0]), m_Axis);
    return Degrees(Dot(ActorAngularVelocity(actors[0]) - ActorAngularVelocity(actors[1]), axis));
}

float HingeJoint::GetAngle() const
{
    if (!m_KitJoint)
        return 0.0f;
    pk::RigidActor* actors[2];
    m_KitJoint->getActors(actors[0], actors[1]);
    const Quaternionf q0 = ActorRotation(actors[0]);
    // The turn of actor 0 relative to actor 1 since the rest pose. With the actors as they were in
    // Create the product cancels to the identity, and the length test below returns 0.
    const Quaternionf d = q0 * Conjugate(ActorRotation(actors[1])) * m_RestRotation;
    const Vector3f v(d.x, d.y, d.z);
    const float lengthSqr = SqrMagnitude(v);
    if (lengthSqr < 1e-16f)
        return 0.0f;
    const float length = std::sqrt(lengthSqr);
    // The length is positive here, so theta lies between 0 and a full turn.
    const float theta = std::fabs(d.w) < 1e-8f ? kHingePi : 2.0f * std::atan2(length, d.w);
    const Vector3f u = v / length;
    float angle = Degrees(theta);
    // A turn about the opposite direction is counted the other way round: 30 degrees against the
    // axis gives 330, which the wrap below makes -30. The negated quaternion of the same turn ends
    // at the same angle.
    if (Dot(u, RotateVectorByQuaternion(q0, m_Axis)) < 0.0f)
        angle = 360.0f - angle;
    if (angle > 180.0f)
        angle -= 360.0f;
    return angle;
}
} // namespace Tovan

namespace Tovan
{
template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    TRANSFER(targetVelocity);
    TRANSFER(force);
    TRANSFER_WITH_FLAGS(freeSpin, TransferMetaFlags(0x100));
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    TRANSFER(min);
    TRANSFER(max);
    // Older records kept a bounce for each end and no bounciness: the larger one is taken. A
    // sentinel tells whether the read found the field.
    const bool safeRead = requires { transfer.IsOldVersion(1); };
    // The bit pattern of a NaN, which equals nothing, itself included. That is why the test below
    // compares bits and not floats.
    const uint32_t kMissingBits = 0x7fc0beefu;
    if (safeRead)
        bounciness = std::bit_cast<float>(kMissingBits);
    TRANSFER(bounciness);
    if (safeRead && std::bit_cast<uint32_t>(bounciness) == kMissingBits)
    {
        float minBounce = 0.0f, maxBounce = 0.0f;
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
        // For example, 0.2 and 0.5 give a bounciness of 0.5.
        bounciness = std::max(minBounce, maxBounce);
    }
    TRANSFER(bounceMinVelocity);
    TRANSFER(contactDistance);
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    // Goes straight to Component, with the shared joint fields written by TransferHead and
    // TransferTail around the hinge's own. m_SpringMode is not stored, as Create derives it from
    // the two switches.
    Component::Transfer(transfer);
    TransferHead(transfer, true);
    TRANSFER(m_UseSpring);
    transfer.Align();
    TRANSFER(m_Spring);
    TRANSFER(m_UseMotor);
    transfer.Align();
    TRANSFER(m_Motor);
    TRANSFER(m_UseLimits);
    transfer.Align();
    TRANSFER(m_Limits);
    TransferTail(transfer);
}
IMPLEMENT_TRANSFERS(HingeJoint)
} // namespace Tovan
