/*
 * Keeps the distance between two anchor points within a range, either rigidly or by a spring. The
 * setters only check, store and log; applySettings copies the values into a custom Bullet
 * constraint and picks one of two paths. On the hard path the solver asks getInfo1 whether a row
 * is needed and getInfo2 fills it. On the spring path the constraint offers no rows and
 * applySpring puts forces on the bodies instead, so the two never act together.
 */
#include <algorithm>
#include <cmath>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/CallLog.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/JointCommon.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Joint.h"

namespace pk
{
namespace
{
// One row along the line between the two anchors, one-sided, present only while the distance is
// outside the range by more than the tolerance. The library has no such constraint.
class DistanceConstraint : public btTypedConstraint
{
public:
    DistanceConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA, const btTransform& frameB)
        : btTypedConstraint(POINT2POINT_CONSTRAINT_TYPE, a, b), m_PivotA(frameA.getOrigin()), m_PivotB(frameB.getOrigin())
    {
    }
    void getInfo1(btConstraintInfo1* info) override
    {
        info->m_numConstraintRows = 0;
        info->nub = 6;
        const float d = distance();
        // Tolerance widens the range before a row appears: with maximum 2 and tolerance 0.1, a
        // distance of 2.05 gets none and 2.2 gets one. The minimum end also needs a distance above
        // 1e-6, because coinciding anchors give no direction to push along.
        if ((hard && (flags & kDistanceMaxEnabled) && d > maxDistance + tolerance) ||
            (hard && (flags & kDistanceMinEnabled) && d < minDistance - tolerance && d > 1e-6f))
        {
            info->m_numConstraintRows = 1;
            info->nub = 5;
        }
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        const btVector3 a = m_rbA.getCenterOfMassTransform() * m_PivotA;
        const btVector3 b = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 delta = a - b;
        const btScalar d = delta.length();
        if (d < btScalar(1e-6))
            return;
        // n points from the anchor on B to the one on A, so a positive speed along it means that
        // the anchors are moving apart. The Jacobian below measures exactly that speed, including
        // the part that comes from each body's spin.
        const btVector3 n = delta / d;
        const btVector3 ra = a - m_rbA.getCenterOfMassPosition();
        const btVector3 rb = b - m_rbB.getCenterOfMassPosition();
        const btVector3 angularA = ra.cross(n);
        const btVector3 angularB = rb.cross(n);
        for (int i = 0; i < 3; ++i)
        {
            info->m_J1linearAxis[i] = n[i];
            info->m_J1angularAxis[i] = angularA[i];
            if (info->m_J2linearAxis)
                info->m_J2linearAxis[i] = -n[i];
            info->m_J2angularAxis[i] = -angularB[i];
        }
        // Turns a distance error into the speed that corrects the erp share of it in one step. At
        // 60 steps a second and erp 0.2, k is 12; a distance of 2.5 against a maximum of 2 asks
        // for -6, closing at 6 units a second.
        const btScalar k = info->fps * info->erp;
        if (d > maxDistance && (flags & kDistanceMaxEnabled))
        {
            info->m_constraintError[0] = k * (maxDistance - d);
            // The impulse may be negative only, so the row can pull the bodies together but never
            // hold them apart. The minimum end below has the mirrored limits and can only push.
            info->m_lowerLimit[0] = -SIMD_INFINITY;
            info->m_upperLimit[0] = 0;
        }
        else
        {
            info->m_constraintError[0] = k * (minDistance - d);
            info->m_lowerLimit[0] = 0;
            info->m_upperLimit[0] = SIMD_INFINITY;
        }
    }
    // The base class declares both as pure virtual, so they must exist. Settings come in through
    // the public fields instead.
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }

    float distance() const
    {
        return float(((m_rbA.getCenterOfMassTransform() * m_PivotA) - (m_rbB.getCenterOfMassTransform() * m_PivotB)).length());
    }
    // Pushes the spring force of the ends onto the bodies for the coming step.
    void applySpring(float stiffness, float damping)
    {
        const btVector3 a = m_rbA.getCenterOfMassTransform() * m_PivotA;
        const btVector3 b = m_rbB.getCenterOfMassTransform() * m_PivotB;
        const btVector3 delta = a - b;
        const btScalar d = delta.length();
        if (d < btScalar(1e-6))
            return;
        // Stretch is measured from the range's end, not from the edge of the tolerance, so the
        // force starts with a small jump. It is positive beyond the maximum and negative below the
        // minimum; inside the range neither spring nor damping acts.
        btScalar stretch = 0;
        if ((flags & kDistanceMaxEnabled) && d > maxDistance + tolerance)
            stretch = d - maxDistance;
        else if ((flags & kDistanceMinEnabled) && d < minDistance - tolerance)
            stretch = d - minDistance;
        else
            return;
        const btVector3 n = delta / d;
        const btVector3 ra = a - m_rbA.getCenterOfMassPosition();
        const btVector3 rb = b - m_rbB.getCenterOfMassPosition();
        // Speed of the anchors relative to each other along n, with the bodies' spin included.
        const btScalar speed = (m_rbA.getVelocityInLocalPoint(ra) - m_rbB.getVelocityInLocalPoint(rb)).dot(n);
        // With stiffness 100, damping 5, stretch 0.5 and speed 1 this is -55 along n, which pulls
        // A towards B while B gets the opposite force. Bullet adds up applied forces until they
        // are cleared, so a second call before a step would double the pull.
        const btVector3 force = n * (-stiffness * stretch - damping * speed);
        // Static and kinematic bodies have zero inverse mass and take no force.
        if (m_rbA.getInvMass() > 0)
            m_rbA.applyForce(force, ra);
        if (m_rbB.getInvMass() > 0)
            m_rbB.applyForce(-force, rb);
    }

    float minDistance = 0.0f, maxDistance = 0.0f, tolerance = 0.0f;
    // With no flags set neither end is active, so a new constraint does nothing until
    // applySettings fills these fields.
    uint32_t flags = 0;
    bool hard = true;

private:
    btVector3 m_PivotA, m_PivotB;
};
} // namespace

void DistanceJoint::setMinDistance(float distance)
{
    PK_CHECK_PARAM(std::isfinite(distance) && distance >= 0.0f, "DistanceJoint::setMinDistance");
    m_Min = distance;
    PK_CALL_LOG("DistanceJoint::setMinDistance(%.9g)", distance);
}

void DistanceJoint::setMaxDistance(float distance)
{
    PK_CHECK_PARAM(std::isfinite(distance) && distance >= 0.0f, "DistanceJoint::setMaxDistance");
    m_Max = distance;
    PK_CALL_LOG("DistanceJoint::setMaxDistance(%.9g)", distance);
}

void DistanceJoint::setTolerance(float tolerance)
{
    PK_CHECK_PARAM(std::isfinite(tolerance) && tolerance >= 0.0f, "DistanceJoint::setTolerance");
    m_Tolerance = tolerance;
    PK_CALL_LOG("DistanceJoint::setTolerance(%.9g)", tolerance);
}

void DistanceJoint::setStiffness(float stiffness)
{
    PK_CHECK_PARAM(std::isfinite(stiffness) && stiffness >= 0.0f, "DistanceJoint::setStiffness");
    m_Stiffness = stiffness;
    PK_CALL_LOG("DistanceJoint::setStiffness(%.9g)", stiffness);
}

void DistanceJoint::setDamping(float damping)
{
    PK_CHECK_PARAM(std::isfinite(damping) && damping >= 0.0f, "DistanceJoint::setDamping");
    m_Damping = damping;
    PK_CALL_LOG("DistanceJoint::setDamping(%.9g)", damping);
}

void DistanceJoint::setDistanceJointFlags(uint32_t flags)
{
    // The bits are stored unchecked; they enable each end of the range and choose between spring
    // and hard row.
    m_DistanceFlags = flags;
    PK_CALL_LOG("DistanceJoint::setDistanceJointFlags(0x%x)", flags);
}

float DistanceJoint::getDistance() const
{
    // Works from the joint's global frames and not from the constraint.
    const Vec3 a = globalFrame(0).p;
    const Vec3 b = globalFrame(1).p;
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

btTypedConstraint* DistanceJoint::build(btRigidBody& body0, btRigidBody& body1, const btTransform& frame0, const btTransform& frame1)
{
    return new DistanceConstraint(body0, body1, frame0, frame1);
}

void DistanceJoint::applySettings(float)
{
    // The cast is unchecked and relies on build making a DistanceConstraint.
    DistanceConstraint& row = *static_cast<DistanceConstraint*>(constraint());
    row.minDistance = m_Min;
    row.maxDistance = m_Max;
    row.tolerance = m_Tolerance;
    row.flags = m_DistanceFlags;
    // A spring end pulls back softly through a force; a hard end is the solver's row.
    row.hard = (m_DistanceFlags & kDistanceSpringEnabled) == 0;
    // This must follow the assignments above, since applySpring reads the range, tolerance and
    // flags from the row.
    if (!row.hard)
        row.applySpring(m_Stiffness, m_Damping);
}

DistanceJoint* createDistanceJoint(Physics& physics, RigidActor* actor0, const Transform& localFrame0, RigidActor* actor1, const Transform& localFrame1)
{
    if (!CanJoin(actor0, localFrame0, actor1, localFrame1, "createDistanceJoint"))
        return nullptr;
    PK_CALL_LOG("createDistanceJoint");
    return kitNew<DistanceJoint>(physics, actor0, localFrame0, actor1, localFrame1);
}
} // namespace pk
