/*
 * Keeps a ragdoll joint's limits, springs and projection as plain fields and mirrors them onto a
 * six-axis kit joint. A limit or spring setter clamps into its field and then pushes to the live
 * joint if there is one, so values set earlier are not lost. Create makes the joint, replays the
 * fields through those same setters and attaches the actors last. Stored data enters through
 * Transfer, which also converts the oldest layout, and CheckConsistency brings the fields back
 * into range.
 */
#include "Modules/Physics/CharacterJoint.h"

#include <algorithm>
#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/JointTransfer.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace Tovan
{
namespace
{
// Both twist helpers pass each end through here before comparing, so an out-of-range value cannot
// win: 300 counts as 177.
SoftJointLimit TwistEnd(const SoftJointLimit& limit)
{
    SoftJointLimit out = ClampLimitExtras(limit);
    out.limit = ClampJointValue(limit.limit, -177.0f, 177.0f);
    return out;
}
} // namespace

SoftJointLimit CharacterTwistLow(const SoftJointLimit& a, const SoftJointLimit& b)
{
    SoftJointLimit out = TwistEnd(a);
    out.limit = std::min(out.limit, TwistEnd(b).limit);
    return out;
}

SoftJointLimit CharacterTwistHigh(const SoftJointLimit& a, const SoftJointLimit& b)
{
    SoftJointLimit out = TwistEnd(b);
    out.limit = std::max(TwistEnd(a).limit, out.limit);
    return out;
}

void CharacterJoint::Reset()
{
    Super::Reset();
    m_TwistLimitSpring = m_SwingLimitSpring = SoftJointLimitSpring();
    // Together the ends give a 90 degree twist range, from -20 to 70. These lines fill fields; the
    // kit joint gets the values when Create or a setter sends them.
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_Swing1Limit = m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowTwistLimit = CharacterTwistLow(m_LowTwistLimit, m_HighTwistLimit);
    // Uses the low end just corrected, so crossed ends collapse onto the smaller value: low 50 and
    // high 20 become low 20, then high max(20, 20) = 20.
    m_HighTwistLimit = CharacterTwistHigh(m_LowTwistLimit, m_HighTwistLimit);
    m_Swing1Limit = ClampSwingLimit(m_Swing1Limit);
    m_Swing2Limit = ClampSwingLimit(m_Swing2Limit);
    m_TwistLimitSpring = ClampLimitSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampLimitSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointRecordMax);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
}

// Null when there is no live joint or it is of another type. The setters rely on this to skip the
// kit and keep just the field.
pk::D6Joint* CharacterJoint::LiveD6() const
{
    pk::Joint* joint = LiveKitJoint();
    return joint && joint->getType() == pk::kJointD6 ? static_cast<pk::D6Joint*>(joint) : nullptr;
}

void CharacterJoint::Create()
{
    // A joint the kit refused leaves the component without one.
    bool made = false;
    if (!EnsureKitJoint(kKitJointD6, &made))
        return;
    if (made)
        m_KitJoint->setConstraintFlag(pk::kConstraintVisualization, true);
    if (pk::D6Joint* joint = LiveD6())
    {
        joint->setMotion(pk::kD6AxisX, pk::kD6Locked);
        joint->setMotion(pk::kD6AxisY, pk::kD6Locked);
        joint->setMotion(pk::kD6AxisZ, pk::kD6Locked);
        joint->setMotion(pk::kD6AxisTwist, pk::kD6Limited);
        joint->setMotion(pk::kD6AxisSwing1, pk::kD6Limited);
        joint->setMotion(pk::kD6AxisSwing2, pk::kD6Limited);
        // The stored projection values as they are; the kit refuses what it cannot take.
        joint->setProjectionLinearTolerance(m_ProjectionDistance);
        joint->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
        joint->setConstraintFlag(pk::kConstraintProjection, m_EnableProjection);
        // The limits go before the springs: the twist spring setter derives a contact distance
        // from the range it reads back from the joint, so both ends must be there by then.
        SetLowTwistLimit(m_LowTwistLimit);
        SetHighTwistLimit(m_HighTwistLimit);
        SetSwing1Limit(m_Swing1Limit);
        SetSwing2Limit(m_Swing2Limit);
        SetTwistLimitSpring(m_TwistLimitSpring);
        SetSwingLimitSpring(m_SwingLimitSpring);
    }
    AttachToActors(false);
}

void CharacterJoint::CalculateWorldFrame(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal)
{
    // The threshold applies to the squared length, so an axis shorter than about 0.003 is replaced
    // by x; it has no usable direction.
    Vector3f axis = SqrMagnitude(m_Axis) < 9.99999975e-6f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    Vector3f normal = m_SwingAxis;
    // Works on local copies, so the stored axes stay exactly as they were set.
    OrthoNormalize(axis, normal);
    Transform& own = *GetGameObject().QueryComponent<Transform>();
    worldAnchor = own.TransformPoint(m_Anchor);
    worldAxis = own.TransformDirection(axis);
    worldNormal = own.TransformDirection(normal);
}

// The axis is stored unnormalized; CalculateWorldFrame makes it fit the main axis. Only the
// rotation part of the frames is set up again.
void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    if (GetGameObjectPtr() && GetGameObject().IsActive() && LiveKitJoint())
        SetupFrames(kFrameRotation);
}

// Starts from the pair the joint holds, so the other end and the spring survive. Both ends share
// one bounciness and one contact distance in the kit, so the end sent last decides them; in Create
// that is the high end.
void CharacterJoint::SendTwistEnd(bool high)
{
    pk::D6Joint* joint = LiveD6();
    if (!joint)
        return;
    const SoftJointLimit& end = high ? m_HighTwistLimit : m_LowTwistLimit;
    pk::JointAngularLimitPair pair = joint->getTwistLimit();
    (high ? pair.upper : pair.lower) = JointRadians(end.limit);
    pair.restitution = end.bounciness;
    const float range = pair.upper - pair.lower;
    // Without a contact distance of its own, the limit gets 0.1 radians or just under half the
    // range. For 0 to 5 degrees, 0.49 * 0.0873 gives about 0.043; for -20 to 70 the 0.1 cap
    // applies.
    const float candidate = end.contactDistance > 0.0f ? JointRadians(end.contactDistance) : std::min(0.1f, 0.49f * range);
    pair.contactDistance = FinalContactDistance(pair.restitution, candidate);
    // An earlier call with equal ends may have locked the axis, so it is set to limited again
    // before the new pair is judged.
    joint->setMotion(pk::kD6AxisTwist, pk::kD6Limited);
    joint->setTwistLimit(pair);
    // Equal ends leave no room to twist, which is expressed as a locked axis instead of an empty
    // range.
    if (pair.upper == pair.lower)
        joint->setMotion(pk::kD6AxisTwist, pk::kD6Locked);
}

// Both swing limits live in one kit cone, so it is read, changed on one angle and written back.
// Bounciness and contact distance are shared, and the swing sent last decides them.
void CharacterJoint::SendSwing(bool second)
{
    pk::D6Joint* joint = LiveD6();
    if (!joint)
        return;
    const SoftJointLimit& limit = second ? m_Swing2Limit : m_Swing1Limit;
    pk::JointLimitCone cone = joint->getSwingLimit();
    // A zero limit means a locked axis. The cone still gets a quarter turn for it, because a zero
    // angle would pull the smaller-angle term below, and with it the contact distance, down to
    // zero for both swings.
    cone.restitution = limit.bounciness;
    (second ? cone.zAngle : cone.yAngle) = limit.limit == 0.0f ? 1.5707964f : JointRadians(limit.limit);
    const float candidate = limit.contactDistance > 0.0f ? JointRadians(limit.contactDistance) : std::min(0.1f, 0.49f * std::min(cone.yAngle, cone.zAngle));
    cone.contactDistance = FinalContactDistance(cone.restitution, candidate);
    const pk::D6Axis axis = second ? pk::kD6AxisSwing2 : pk::kD6AxisSwing1;
    joint->setMotion(axis, pk::kD6Limited);
    joint->setSwingLimit(cone);
    if (limit.limit == 0.0f)
        joint->setMotion(axis, pk::kD6Locked);
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    // The low end gives way to the stored high end: asking for 90 while high is 70 stores 70, and
    // the now equal ends lock the twist.
    m_LowTwistLimit = CharacterTwistLow(limit, m_HighTwistLimit);
    SendTwistEnd(false);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    // Here the high end gives way: asking for -30 while low is -20 stores -20.
    m_HighTwistLimit = CharacterTwistHigh(m_LowTwistLimit, limit);
    SendTwistEnd(true);
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = ClampSwingLimit(limit);
    SendSwing(false);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = ClampSwingLimit(limit);
    SendSwing(true);
}

void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = ClampLimitSpring(spring);
    pk::D6Joint* joint = LiveD6();
    if (!joint)
        return;
    pk::JointAngularLimitPair pair = joint->getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // The contact distance is worked out again from the range the joint currently holds, since the
    // pair is written back as a whole.
    const float range = pair.upper - pair.lower;
    const float candidate = m_LowTwistLimit.contactDistance > 0.0f ? JointRadians(m_LowTwistLimit.contactDistance) : std::min(0.1f, 0.49f * range);
    pair.contactDistance = FinalContactDistance(pair.restitution, candidate);
    joint->setTwistLimit(pair);
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = ClampLimitSpring(spring);
    pk::D6Joint* joint = LiveD6();
    if (!joint)
        return;
    // Angles, bounciness and contact distance stay as SendSwing left them; just the spring part
    // changes.
    pk::JointLimitCone cone = joint->getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    joint->setSwingLimit(cone);
}

void CharacterJoint::SetEnableProjection(bool value)
{
    m_EnableProjection = value;
    if (pk::D6Joint* joint = LiveD6())
        joint->setConstraintFlag(pk::kConstraintProjection, value);
}

void CharacterJoint::SetProjectionDistance(float value)
{
    m_ProjectionDistance = ClampJointValue(value, 0.0f, 3.4028235e38f);
    if (pk::D6Joint* joint = LiveD6())
        joint->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float value)
{
    m_ProjectionAngle = ClampJointValue(value, 0.0f, 180.0f);
    if (pk::D6Joint* joint = LiveD6())
        joint->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
}
} // namespace Tovan

namespace Tovan
{
template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    // Goes past Joint's own Transfer to Component; the head and tail helpers are called around
    // this class's fields instead, so the order of the calls here is the stored order.
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, true);
    TRANSFER_WITH_FLAGS(m_SwingAxis, kJointVectorFlags);
    if (IsStoredFormOlderThan(transfer, 1))
    {
        // The first stored form kept each limit's spring inside it.
        SoftJointLimitOld low, high, swing1, swing2;
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        m_LowTwistLimit = FromOldLimit(low);
        m_HighTwistLimit = FromOldLimit(high);
        // The springs must come from the old records, since the converted limits carry just limit,
        // bounciness and contact distance.
        m_TwistLimitSpring = SpringOfOldLimits(low, high);
        m_Swing1Limit = FromOldLimit(swing1);
        m_Swing2Limit = FromOldLimit(swing2);
        m_SwingLimitSpring = SpringOfOldLimits(swing1, swing2);
    }
    else
    {
        TRANSFER(m_TwistLimitSpring);
        TRANSFER(m_LowTwistLimit);
        TRANSFER(m_HighTwistLimit);
        TRANSFER(m_SwingLimitSpring);
        TRANSFER(m_Swing1Limit);
        TRANSFER(m_Swing2Limit);
    }
    TRANSFER(m_EnableProjection);
    // The single bool before this would leave the following floats off their alignment.
    transfer.Align();
    TRANSFER(m_ProjectionDistance);
    TRANSFER(m_ProjectionAngle);
    TransferTail(transfer);
}
IMPLEMENT_TRANSFERS(CharacterJoint)
} // namespace Tovan
