/*
 * Keeps the settings of a joint whose six axes are governed separately and mirrors them onto a kit
 * D6 joint. Setters store the value, clamped where a range applies, and touch the kit joint only
 * when one is live, so Create can later push the whole state from the fields. Motions, limits,
 * drives and projection are rewritten together by ApplySettings; the target setters patch just
 * their own part and wake the bodies; frame and body-order changes go through SetupFrames or
 * Create. CheckConsistency puts the stored fields through the same clamps.
 */
#include "Modules/Physics/ConfigurableJoint.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/KitConversions.h"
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
const float kMaxTwist = 177.0f;

// NaN becomes kJointRecordMax, not zero; other values are held within plus or minus that bound.
float ClampTarget(float value) { return std::isnan(value) ? kJointRecordMax : ClampJointValue(value, -kJointRecordMax, kJointRecordMax); }
Vector3f ClampTarget(const Vector3f& v) { return Vector3f(ClampTarget(v.x), ClampTarget(v.y), ClampTarget(v.z)); }
// One non-finite component discards the whole rotation for the identity. A finite one passes as it
// is, without being normalized here.
Quaternionf ClampTarget(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) ? q : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

SoftJointLimit ClampTwistEnd(const SoftJointLimit& limit)
{
    SoftJointLimit out = ClampLimitExtras(limit);
    out.limit = ClampJointValue(limit.limit, -kMaxTwist, kMaxTwist);
    return out;
}
} // namespace

// Zero skips the range, because ApplySettings reads an exact zero as a lock for limited axes.
// Other values end at 0.001 or more, so 0.0002 is raised and does not turn into a lock.
SoftJointLimit ClampLinearLimit(const SoftJointLimit& limit)
{
    SoftJointLimit out = ClampLimitExtras(limit);
    if (limit.limit != 0.0f)
        out.limit = ClampJointValue(limit.limit, 0.001f, kJointRecordMax);
    return out;
}

// Same rule in degrees: zero bypasses the range and later locks a limited swing axis, while 1
// becomes 3 and 180 becomes 177.
SoftJointLimit ClampSwingLimit(const SoftJointLimit& limit)
{
    SoftJointLimit out = ClampLimitExtras(limit);
    if (limit.limit != 0.0f)
        out.limit = ClampJointValue(limit.limit, 3.0f, 177.0f);
    return out;
}

// The low end gives way: low 50 with high 20 returns 20. The high end is clamped here too, since
// CheckConsistency passes one that has not been clamped yet.
SoftJointLimit ClampLowTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high)
{
    SoftJointLimit out = ClampTwistEnd(low);
    out.limit = std::min(out.limit, ClampJointValue(high.limit, -kMaxTwist, kMaxTwist));
    return out;
}

// Here the high end gives way: low 50 with high 20 returns 50.
SoftJointLimit ClampHighTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high)
{
    SoftJointLimit out = ClampTwistEnd(high);
    out.limit = std::max(ClampJointValue(low.limit, -kMaxTwist, kMaxTwist), out.limit);
    return out;
}

void ConfigurableJoint::Reset()
{
    Super::Reset();
    for (int32_t& motion : m_Motions)
        motion = kFree;
    m_LinearLimitSpring = m_AngularXLimitSpring = m_AngularYZLimitSpring = SoftJointLimitSpring();
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    for (JointDrive& drive : m_Drives)
        drive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
}

void ConfigurableJoint::CheckConsistency()
{
    Super::CheckConsistency();
    m_LinearLimit = ClampLinearLimit(m_LinearLimit);
    // The order decides which end wins. Stored values 50 and 20 become 20 and 20; with the high
    // end first they would become 50 and 50.
    m_LowAngularXLimit = ClampLowTwistLimit(m_LowAngularXLimit, m_HighAngularXLimit);
    m_HighAngularXLimit = ClampHighTwistLimit(m_LowAngularXLimit, m_HighAngularXLimit);
    m_AngularYLimit = ClampSwingLimit(m_AngularYLimit);
    m_AngularZLimit = ClampSwingLimit(m_AngularZLimit);
    m_LinearLimitSpring = ClampLimitSpring(m_LinearLimitSpring);
    m_AngularXLimitSpring = ClampLimitSpring(m_AngularXLimitSpring);
    m_AngularYZLimitSpring = ClampLimitSpring(m_AngularYZLimitSpring);
    for (JointDrive& drive : m_Drives)
        drive = ClampJointDrive(drive);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointRecordMax);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampTarget(m_TargetPosition);
    m_TargetRotation = ClampTarget(m_TargetRotation);
    m_TargetVelocity = ClampTarget(m_TargetVelocity);
    m_TargetAngularVelocity = ClampTarget(m_TargetAngularVelocity);
}

// Checks the kit type before the downcast, so one null test covers both no joint and a joint of
// another kind.
pk::D6Joint* ConfigurableJoint::LiveD6() const
{
    pk::Joint* joint = LiveKitJoint();
    return joint && joint->getType() == pk::kJointD6 ? static_cast<pk::D6Joint*>(joint) : nullptr;
}

// Without a live joint the new value waits in its field until Create runs ApplySettings.
void ConfigurableJoint::ApplyIfLive()
{
    if (LiveD6())
        ApplySettings();
}

void ConfigurableJoint::Create()
{
    // A joint the kit refused leaves the component without one.
    if (!EnsureKitJoint(kKitJointD6))
        return;
    ApplySettings();
    // m_SwapBodies reaches the kit only through this call, which is why its setter runs Create
    // again.
    AttachToActors(m_SwapBodies);
}

// Motions go in first as stored; the limits below then overrule a limited axis with a lock when
// they leave it no range. Moving the loop after them would undo those locks. Axes that are not
// limited keep their stored motion whatever the limits say.
void ConfigurableJoint::ApplySettings()
{
    pk::D6Joint* joint = LiveD6();
    if (!joint)
        return;
    // Indexed by Axis, so the entries must follow that enum: angular X is the kit's twist, Y its
    // first swing and Z its second.
    const pk::D6Axis axes[kAxisCount] = {pk::kD6AxisX, pk::kD6AxisY, pk::kD6AxisZ, pk::kD6AxisTwist, pk::kD6AxisSwing1, pk::kD6AxisSwing2};
    const int order[kAxisCount] = {kX, kY, kZ, kAngularY, kAngularZ, kAngularX};
    for (int i : order)
        joint->setMotion(axes[i], uint32_t(m_Motions[i]));
    // One limit serves the three linear axes. At zero it is not handed to the kit; with X limited
    // and Y free, only X is locked.
    if (m_LinearLimit.limit == 0.0f)
    {
        for (int i = kX; i <= kZ; ++i)
            if (m_Motions[i] == kLimited)
                joint->setMotion(axes[i], pk::kD6Locked);
    }
    else
        joint->setLinearLimit(LinearLimitFor(m_LinearLimit, m_LinearLimitSpring));
    // Y and Z share one kit limit and spring, yet lock separately: with both limited, Y at 0 and Z
    // at 30 lock only the first swing.
    joint->setSwingLimit(SwingLimitFor(m_AngularYLimit, m_AngularZLimit, m_AngularYZLimitSpring));
    if (m_AngularYLimit.limit == 0.0f && m_Motions[kAngularY] == kLimited)
        joint->setMotion(pk::kD6AxisSwing1, pk::kD6Locked);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[kAngularZ] == kLimited)
        joint->setMotion(pk::kD6AxisSwing2, pk::kD6Locked);
    joint->setTwistLimit(TwistLimitFor(m_LowAngularXLimit, m_HighAngularXLimit, m_AngularXLimitSpring, true));
    // Equal ends leave no room to turn, so 20 and 20 lock a limited twist just as 0 and 0 do.
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_Motions[kAngularX] == kLimited)
        joint->setMotion(pk::kD6AxisTwist, pk::kD6Locked);
    joint->setDrive(pk::kD6DriveX, KitDrive(m_Drives[kXDrive]));
    joint->setDrive(pk::kD6DriveY, KitDrive(m_Drives[kYDrive]));
    joint->setDrive(pk::kD6DriveZ, KitDrive(m_Drives[kZDrive]));
    // Mode 0 drives rotation as twist about X plus swing for Y and Z; other modes use the single
    // slerp drive.
    if (m_RotationDriveMode != 0)
        joint->setDrive(pk::kD6DriveSlerp, KitDrive(m_Drives[kSlerpDrive]));
    else
    {
        joint->setDrive(pk::kD6DriveTwist, KitDrive(m_Drives[kAngularXDrive]));
        joint->setDrive(pk::kD6DriveSwing, KitDrive(m_Drives[kAngularYZDrive]));
    }
    joint->setDrivePosition(pk::Transform(ToKit(m_TargetPosition), ToKit(m_TargetRotation)));
    joint->setDriveVelocity(ToKit(m_TargetVelocity), ToKit(m_TargetAngularVelocity));
    joint->setProjectionLinearTolerance(m_ProjectionDistance);
    // The stored angle is in degrees. The tolerances are written even when the mode leaves
    // projection off.
    joint->setProjectionAngularTolerance(JointRadians(m_ProjectionAngle));
    joint->setConstraintFlag(pk::kConstraintProjection, m_ProjectionMode == 1);
}

void ConfigurableJoint::CalculateWorldFrame(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal)
{
    // An axis shorter than about 0.003 has no usable direction and becomes x. Only these copies
    // are made perpendicular and unit length; the stored axes stay as given.
    Vector3f axis = SqrMagnitude(m_Axis) < 9.99999975e-6f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    Vector3f normal = m_SecondaryAxis;
    OrthoNormalize(axis, normal);
    Transform& own = *GetGameObject().QueryComponent<Transform>();
    // The anchor is local to the transform in both cases; the world-space flag covers the two
    // directions alone.
    worldAnchor = own.TransformPoint(m_Anchor);
    worldAxis = m_ConfiguredInWorldSpace ? axis : own.TransformDirection(axis);
    worldNormal = m_ConfiguredInWorldSpace ? normal : own.TransformDirection(normal);
}

void ConfigurableJoint::SetMotion(Axis axis, int32_t motion)
{
    m_Motions[axis] = motion;
    ApplyIfLive();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = ClampLinearLimit(limit);
    ApplyIfLive();
}

// Only the low end moves. To shift -10..20 to 30..50, set the high end first; low first stops at
// 20 and ends as 20..50.
void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = ClampLowTwistLimit(limit, m_HighAngularXLimit);
    ApplyIfLive();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = ClampHighTwistLimit(m_LowAngularXLimit, limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = ClampSwingLimit(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = ClampSwingLimit(limit);
    ApplyIfLive();
}

void ConfigurableJoint::SetLinearLimitSpring(const SoftJointLimitSpring& spring)
{
    m_LinearLimitSpring = ClampLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularXLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularXLimitSpring = ClampLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetAngularYZLimitSpring(const SoftJointLimitSpring& spring)
{
    m_AngularYZLimitSpring = ClampLimitSpring(spring);
    ApplyIfLive();
}

void ConfigurableJoint::SetDrive(DriveIndex index, const JointDrive& drive)
{
    m_Drives[index] = ClampJointDrive(drive);
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionMode(int32_t mode)
{
    m_ProjectionMode = mode;
    ApplyIfLive();
}

void ConfigurableJoint::SetRotationDriveMode(int32_t mode)
{
    m_RotationDriveMode = mode;
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionDistance(float value)
{
    m_ProjectionDistance = ClampJointValue(value, 0.0f, kJointRecordMax);
    ApplyIfLive();
}

void ConfigurableJoint::SetProjectionAngle(float value)
{
    m_ProjectionAngle = ClampJointValue(value, 0.0f, 180.0f);
    ApplyIfLive();
}

// Replaces only the position half of the drive pose and keeps the rotation the kit joint holds.
// The wake is needed because a sleeping body would not act on the new target.
void ConfigurableJoint::SetTargetPosition(const Vector3f& value)
{
    m_TargetPosition = ClampTarget(value);
    if (pk::D6Joint* joint = LiveD6())
    {
        pk::Transform pose = joint->getDrivePosition();
        pose.p = ToKit(m_TargetPosition);
        joint->setDrivePosition(pose);
        WakeJointActors();
    }
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& value)
{
    m_TargetRotation = ClampTarget(value);
    if (pk::D6Joint* joint = LiveD6())
    {
        pk::Transform pose = joint->getDrivePosition();
        pose.q = ToKit(m_TargetRotation);
        joint->setDrivePosition(pose);
        WakeJointActors();
    }
}

// The kit takes both drive velocities in one call, so the angular one is read back and passed on
// unchanged.
void ConfigurableJoint::SetTargetVelocity(const Vector3f& value)
{
    m_TargetVelocity = ClampTarget(value);
    if (pk::D6Joint* joint = LiveD6())
    {
        pk::Vec3 linear, angular;
        joint->getDriveVelocity(linear, angular);
        joint->setDriveVelocity(ToKit(m_TargetVelocity), angular);
        WakeJointActors();
    }
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& value)
{
    m_TargetAngularVelocity = ClampTarget(value);
    if (pk::D6Joint* joint = LiveD6())
    {
        pk::Vec3 linear, angular;
        joint->getDriveVelocity(linear, angular);
        joint->setDriveVelocity(linear, ToKit(m_TargetAngularVelocity));
        WakeJointActors();
    }
}

// The flag changes how CalculateWorldFrame reads the axes, which ApplySettings does not cover, so
// the joint goes through Create. On an inactive object only the field changes.
void ConfigurableJoint::SetConfiguredInWorldSpace(bool value)
{
    m_ConfiguredInWorldSpace = value;
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        Create();
}

void ConfigurableJoint::SetSwapBodies(bool value)
{
    m_SwapBodies = value;
    if (GetGameObjectPtr() && GetGameObject().IsActive())
        Create();
}

// Stored without normalizing, since CalculateWorldFrame does that on a copy. Only the frames'
// rotation is redone, because the anchor does not depend on this axis.
void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    if (GetGameObjectPtr() && GetGameObject().IsActive() && LiveKitJoint())
        SetupFrames(kFrameRotation);
}
} // namespace Tovan

namespace Tovan
{
// The call order and the names are the stored format. Elements of m_Motions and m_Drives go out
// one by one under their own names, so the arrays' layout in memory is not part of it.
template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    TransferHead(transfer, true);
    TRANSFER_WITH_FLAGS(m_SecondaryAxis, kJointVectorFlags);
    transfer.Transfer(m_Motions[kX], "m_XMotion");
    transfer.Transfer(m_Motions[kY], "m_YMotion");
    transfer.Transfer(m_Motions[kZ], "m_ZMotion");
    transfer.Transfer(m_Motions[kAngularX], "m_AngularXMotion");
    transfer.Transfer(m_Motions[kAngularY], "m_AngularYMotion");
    transfer.Transfer(m_Motions[kAngularZ], "m_AngularZMotion");
    if (IsStoredFormOlderThan(transfer, 1))
    {
        // The first stored form kept each limit's spring inside it.
        SoftJointLimitOld linear, low, high, y, z;
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
        m_LinearLimit = FromOldLimit(linear);
        m_LinearLimitSpring = SoftJointLimitSpring{linear.spring, linear.damper};
        m_LowAngularXLimit = FromOldLimit(low);
        m_HighAngularXLimit = FromOldLimit(high);
        // Two old springs fold into one, as the current form keeps a single spring for both twist
        // ends and another for both swing limits.
        m_AngularXLimitSpring = SpringOfOldLimits(low, high);
        m_AngularYLimit = FromOldLimit(y);
        m_AngularZLimit = FromOldLimit(z);
        m_AngularYZLimitSpring = SpringOfOldLimits(y, z);
    }
    else
    {
        TRANSFER(m_LinearLimitSpring);
        TRANSFER(m_LinearLimit);
        TRANSFER(m_AngularXLimitSpring);
        TRANSFER(m_LowAngularXLimit);
        TRANSFER(m_HighAngularXLimit);
        TRANSFER(m_AngularYZLimitSpring);
        TRANSFER(m_AngularYLimit);
        TRANSFER(m_AngularZLimit);
    }
    TRANSFER_WITH_FLAGS(m_TargetPosition, kJointVectorFlags);
    TRANSFER_WITH_FLAGS(m_TargetVelocity, kJointVectorFlags);
    transfer.Transfer(m_Drives[kXDrive], "m_XDrive");
    transfer.Transfer(m_Drives[kYDrive], "m_YDrive");
    transfer.Transfer(m_Drives[kZDrive], "m_ZDrive");
    TRANSFER_WITH_FLAGS(m_TargetRotation, kJointVectorFlags);
    TRANSFER_WITH_FLAGS(m_TargetAngularVelocity, kJointVectorFlags);
    TRANSFER(m_RotationDriveMode);
    transfer.Transfer(m_Drives[kAngularXDrive], "m_AngularXDrive");
    transfer.Transfer(m_Drives[kAngularYZDrive], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[kSlerpDrive], "m_SlerpDrive");
    TRANSFER(m_ProjectionMode);
    TRANSFER(m_ProjectionDistance);
    TRANSFER(m_ProjectionAngle);
    TRANSFER(m_ConfiguredInWorldSpace);
    TRANSFER(m_SwapBodies);
    // The bool flags just before can leave the stream off a word boundary, so it is padded before
    // the tail.
    transfer.Align();
    TransferTail(transfer);
}
IMPLEMENT_TRANSFERS(ConfigurableJoint)
} // namespace Tovan
