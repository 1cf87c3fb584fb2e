/*
 * Turns the stored settings of a six-axis joint into limits, springs and motors on a Bullet
 * btGeneric6DofSpring2Constraint. The setters check, store and log a value without touching the
 * constraint; applySettings copies the stored state over in one pass, so a change takes effect
 * when that runs. build fixes the constraint's type and rotation order, and applySettings relies
 * on both. Axes 0 to 2 are linear and 3 to 5 are the rotations about X, Y and Z, whose sign in the
 * library is opposite to the kit's.
 */
#include <algorithm>
#include <cmath>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/JointCommon.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Joint.h"

namespace pk
{
namespace
{
const float kD6Pi = 3.1415927f;

// Infinity fails here as well as NaN, so the two settings that may be unbounded, the linear
// limit's value and the drive's forceLimit, are tested without this helper.
bool NonNegative(float value) { return std::isfinite(value) && value >= 0.0f; }
bool Restitution(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

// The library frees an axis whose lower bound is above its upper one.
void SetRange(btGeneric6DofSpring2Constraint& c, int axis, D6Motion motion, float lo, float hi)
{
    // Locked is a range with both ends at 0. lo and hi are read for the limited motion alone, so
    // callers may pass them whatever the motion is.
    if (motion == kD6Locked)
        c.setLimit(axis, 0, 0);
    else if (motion == kD6Limited)
        c.setLimit(axis, lo, hi);
    else
        c.setLimit(axis, 1, -1);
}

// Spring towards the target and motor towards the target velocity, as the library offers them.
void SetDriveOnAxis(btGeneric6DofSpring2Constraint& c, int axis, const D6JointDrive& drive, float target, float velocity)
{
    // Damping alone is enough to turn the spring on. The off state is written too, because the
    // constraint is reused and would otherwise keep the spring of an earlier drive.
    const bool spring = drive.stiffness > 0.0f || drive.damping > 0.0f;
    c.enableSpring(axis, spring);
    if (spring)
    {
        c.setStiffness(axis, drive.stiffness);
        c.setDamping(axis, drive.damping);
        c.setEquilibriumPoint(axis, target);
    }
    // A motor needs a velocity to reach and a force to reach it with: velocity 2 with forceLimit 0
    // leaves it off. At zero velocity it stays off as well, so it does not brake an axis that its
    // spring is moving.
    const bool motor = velocity != 0.0f && drive.forceLimit > 0.0f;
    c.enableMotor(axis, motor);
    if (motor)
    {
        c.setTargetVelocity(axis, velocity);
        // An infinite forceLimit is valid, so it is cut to a finite 1e30 for the solver.
        c.setMaxMotorForce(axis, std::min(drive.forceLimit, 1e30f));
    }
}

// The rotation's angles about X, Y and Z in the library's rotation order (X first).
btVector3 EulerXYZ(const Quat& q)
{
    btMatrix3x3 m(btQuaternion(q.x, q.y, q.z, q.w));
    btScalar x, y, z;
    // The call hands back the Z angle first, hence the reversed arguments. The matrix equals
    // Rz*Ry*Rx, whose inverse is Rx(-x)*Ry(-y)*Rz(-z), so applySettings can change to the
    // library's direction by negating each angle on its own.
    m.getEulerZYX(z, y, x);
    return btVector3(x, y, z);
}
} // namespace

bool JointLinearLimit::isValid() const
{
    // An infinite value passes and stands for no bound; applySettings cuts it to 1e30.
    return !std::isnan(value) && value >= 0.0f && Restitution(restitution) && NonNegative(bounceThreshold) && NonNegative(stiffness) &&
           NonNegative(damping) && NonNegative(contactDistance);
}

bool JointLimitCone::isValid() const
{
    // Both angles must lie strictly between 0 and pi. A cone of angle 0 is refused; an axis that
    // must not turn is given the locked motion instead.
    return std::isfinite(yAngle) && yAngle > 0.0f && yAngle < kD6Pi && std::isfinite(zAngle) && zAngle > 0.0f && zAngle < kD6Pi &&
           Restitution(restitution) && NonNegative(bounceThreshold) && NonNegative(stiffness) && NonNegative(damping) && NonNegative(contactDistance);
}

bool D6JointDrive::isValid() const { return NonNegative(stiffness) && NonNegative(damping) && !std::isnan(forceLimit) && forceLimit >= 0.0f; }

void D6Joint::setMotion(D6Axis axis, uint32_t motion)
{
    PK_CHECK_PARAM(axis <= kD6AxisSwing2, "D6Joint::setMotion");
    // An unknown motion still changes the joint: the axis becomes free, even if it was locked
    // before, and then the error is reported. The axis is checked first because it indexes
    // m_Motion.
    if (motion > kD6Free)
    {
        m_Motion[axis] = kD6Free;
        PK_REPORT(kInvalidParameter, "D6Joint::setMotion: invalid parameter");
        return;
    }
    m_Motion[axis] = D6Motion(motion);
    PK_CALL_LOG("D6Joint::setMotion(%u, %u)", uint32_t(axis), motion);
}

void D6Joint::setLinearLimit(const JointLinearLimit& limit)
{
    PK_CHECK_PARAM(limit.isValid(), "D6Joint::setLinearLimit");
    m_LinearLimit = limit;
    PK_CALL_LOG("D6Joint::setLinearLimit(%.9g; restitution %g, bounce %g, stiffness %g, damping %g, contact %.9g)", limit.value, limit.restitution,
                limit.bounceThreshold, limit.stiffness, limit.damping, limit.contactDistance);
}

void D6Joint::setTwistLimit(const JointAngularLimitPair& limit)
{
    PK_CHECK_PARAM(limit.isValid(), "D6Joint::setTwistLimit");
    m_TwistLimit = limit;
    PK_CALL_LOG("D6Joint::setTwistLimit(%.9g, %.9g; restitution %g, bounce %g, stiffness %g, damping %g, contact %.9g)", limit.lower, limit.upper,
                limit.restitution, limit.bounceThreshold, limit.stiffness, limit.damping, limit.contactDistance);
}

void D6Joint::setSwingLimit(const JointLimitCone& limit)
{
    PK_CHECK_PARAM(limit.isValid(), "D6Joint::setSwingLimit");
    m_SwingLimit = limit;
    PK_CALL_LOG("D6Joint::setSwingLimit(%.9g, %.9g; restitution %g, bounce %g, stiffness %g, damping %g, contact %.9g)", limit.yAngle, limit.zAngle,
                limit.restitution, limit.bounceThreshold, limit.stiffness, limit.damping, limit.contactDistance);
}

void D6Joint::setDrive(D6Drive index, const D6JointDrive& drive)
{
    // The bound on index keeps the write inside m_Drives, where the slerp drive has the highest
    // index accepted.
    PK_CHECK_PARAM(index <= kD6DriveSlerp && drive.isValid(), "D6Joint::setDrive");
    m_Drives[index] = drive;
    PK_CALL_LOG("D6Joint::setDrive(%u; %.9g, %.9g, %.9g, %u)", uint32_t(index), drive.stiffness, drive.damping, drive.forceLimit, drive.flags);
}

void D6Joint::setDrivePosition(const Transform& pose)
{
    PK_CHECK_PARAM(pose.isValid(), "D6Joint::setDrivePosition");
    // applySettings takes the linear spring targets from the position and the angular ones from
    // the rotation.
    m_DrivePose = pose;
    PK_CALL_LOG("D6Joint::setDrivePosition(%g, %g, %g; %g, %g, %g, %g)", pose.p.x, pose.p.y, pose.p.z, pose.q.x, pose.q.y, pose.q.z, pose.q.w);
}

void D6Joint::setDriveVelocity(const Vec3& linear, const Vec3& angular)
{
    PK_CHECK_PARAM(linear.isFinite() && angular.isFinite(), "D6Joint::setDriveVelocity");
    m_DriveLinearVelocity = linear;
    m_DriveAngularVelocity = angular;
    PK_CALL_LOG("D6Joint::setDriveVelocity(%g, %g, %g; %g, %g, %g)", linear.x, linear.y, linear.z, angular.x, angular.y, angular.z);
}

void D6Joint::getDriveVelocity(Vec3& linear, Vec3& angular) const
{
    linear = m_DriveLinearVelocity;
    angular = m_DriveAngularVelocity;
}

void D6Joint::setProjectionLinearTolerance(float tolerance)
{
    PK_CHECK_PARAM(NonNegative(tolerance), "D6Joint::setProjectionLinearTolerance");
    m_ProjectionLinear = tolerance;
    PK_CALL_LOG("D6Joint::setProjectionLinearTolerance(%.9g)", tolerance);
}

void D6Joint::setProjectionAngularTolerance(float tolerance)
{
    PK_CHECK_PARAM(NonNegative(tolerance), "D6Joint::setProjectionAngularTolerance");
    m_ProjectionAngular = tolerance;
    PK_CALL_LOG("D6Joint::setProjectionAngularTolerance(%.9g)", tolerance);
}

float D6Joint::getTwist() const
{
    const btQuaternion q0 = ToBullet(globalFrame(0)).getRotation();
    const btQuaternion q1 = ToBullet(globalFrame(1)).getRotation();
    // Frame 1 as seen from frame 0, which is the kit's sense of rotation.
    const btQuaternion relative = q0.inverse() * q1;
    // The x and w parts alone give the turn about X, whatever the swing. A half turn of pure swing
    // has both at 0 and yields 0.
    float angle = 2.0f * std::atan2(float(relative.x()), float(relative.w()));
    // Twice atan2 spans two full turns, since q and -q are the same rotation. With x = 0.707 and w
    // = -0.707 the angle is 270 degrees, brought back here to -90; results lie above -pi and up to
    // pi.
    while (angle > kD6Pi)
        angle -= 2.0f * kD6Pi;
    while (angle <= -kD6Pi)
        angle += 2.0f * kD6Pi;
    return angle;
}

btTypedConstraint* D6Joint::build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1)
{
    // applySettings casts to this type without a check, so the two must change together. RO_XYZ is
    // the order that EulerXYZ prepares its angles for.
    return new btGeneric6DofSpring2Constraint(body0, body1, frame0, frame1, RO_XYZ);
}

void D6Joint::applySettings(float)
{
    btGeneric6DofSpring2Constraint& c = *static_cast<btGeneric6DofSpring2Constraint*>(constraint());
    const float linear = std::min(m_LinearLimit.value, 1e30f);
    for (int i = 0; i < 3; ++i)
        SetRange(c, i, m_Motion[i], -linear, linear);
    // The library measures rotations of actor 0's frame relative to actor 1's: the kit's negated.
    SetRange(c, 3, m_Motion[kD6AxisTwist], -m_TwistLimit.upper, -m_TwistLimit.lower);
    // Negating a symmetric range gives the same range, so swing needs no swap. Twist does: lower
    // -0.5 and upper 1 become -1 and 0.5.
    SetRange(c, 4, m_Motion[kD6AxisSwing1], -m_SwingLimit.yAngle, m_SwingLimit.yAngle);
    SetRange(c, 5, m_Motion[kD6AxisSwing2], -m_SwingLimit.zAngle, m_SwingLimit.zAngle);
    const float targets[3] = {m_DrivePose.p.x, m_DrivePose.p.y, m_DrivePose.p.z};
    const float velocities[3] = {m_DriveLinearVelocity.x, m_DriveLinearVelocity.y, m_DriveLinearVelocity.z};
    // The linear drives are read by axis number, so they must be the first three entries of
    // m_Drives, in X, Y, Z order.
    for (int i = 0; i < 3; ++i)
        SetDriveOnAxis(c, i, m_Drives[i], targets[i], velocities[i]);
    const btVector3 angles = EulerXYZ(m_DrivePose.q);
    const float spins[3] = {m_DriveAngularVelocity.x, m_DriveAngularVelocity.y, m_DriveAngularVelocity.z};
    // The slerp drive acts on all three rotations; otherwise twist about X and swing about Y, Z.
    const bool slerp = m_Drives[kD6DriveSlerp].stiffness > 0.0f || m_Drives[kD6DriveSlerp].damping > 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        // A slerp drive with stiffness or damping replaces the twist and swing drives completely;
        // they are not added together.
        const D6JointDrive& drive = slerp ? m_Drives[kD6DriveSlerp] : m_Drives[i == 0 ? kD6DriveTwist : kD6DriveSwing];
        // Target and velocity are both negated to match the library's direction. A spin of 0
        // becomes -0, which still compares equal to 0 and leaves the motor off.
        SetDriveOnAxis(c, 3 + i, drive, -float(angles[i]), -spins[i]);
    }
}

D6Joint* createD6Joint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1)
{
    // A refused pair returns null before the call is logged or memory is taken.
    if (!CanJoin(actor0, localFrame0, actor1, localFrame1, "createD6Joint"))
        return nullptr;
    PK_CALL_LOG("createD6Joint");
    return kitNew<D6Joint>(physics, actor0, localFrame0, actor1, localFrame1);
}
} // namespace pk
