/*
 * Supplies the revolute-joint side of the shared motor-and-limit base: the NaN test, the clamping
 * and the writes into a live world joint. CreateJoint builds a new world joint from the same
 * stored fields. Angles and speeds are stored in degrees and become radians only on the way to the
 * world joint.
 */
#include "Modules/Physics2D/Joints/HingeJoint2D.h"

#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/RevoluteJoint.h"
#include "Modules/Physics2D/Joints/MotorAndLimitJoint2DImpl.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

// The header declares this instantiation extern, so the base's member code is generated here;
// without this line its users would not link.
template class MotorAndLimitJoint2D<HingeJoint2D, b2RevoluteJoint, JointAngleLimits2D>;

IMPLEMENT_OBJECT_CLASS(HingeJoint2D, {.persistentTypeID = 233})

HingeJoint2D::HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

bool HingeJoint2D::LimitsAreNumbers(const JointAngleLimits2D& limits)
{
    return !std::isnan(limits.m_LowerAngle) && !std::isnan(limits.m_UpperAngle);
}

// Each angle is clamped by itself and the pair is not sorted, so a lower 90 with an upper -30 is
// kept as given.
JointAngleLimits2D HingeJoint2D::AcceptedLimits(const JointAngleLimits2D& limits)
{
    JointAngleLimits2D clamped;
    clamped.m_LowerAngle = ClampToRange(limits.m_LowerAngle, -kMaxJointValue, kMaxJointValue);
    clamped.m_UpperAngle = ClampToRange(limits.m_UpperAngle, -kMaxJointValue, kMaxJointValue);
    return clamped;
}

void HingeJoint2D::WriteWorldMotor(b2RevoluteJoint& joint, const JointMotor2D& motor)
{
    joint.SetMotorSpeed(motor.m_MotorSpeed * kDegreesToRadians2D);
    // The motor's force field serves as a torque here, so it takes no degree conversion.
    joint.SetMaxMotorTorque(motor.m_MaximumMotorForce);
}

void HingeJoint2D::WriteWorldLimits(b2RevoluteJoint& joint, const JointAngleLimits2D& limits)
{
    const float a = limits.m_LowerAngle * kDegreesToRadians2D, b = limits.m_UpperAngle * kDegreesToRadians2D;
    // The stored pair may be reversed, so it is sorted here: 90 and -30 degrees arrive as about
    // -0.524 and 1.571 radians.
    joint.SetLimits(std::min(a, b), std::max(a, b));
}

float HingeJoint2D::GetJointAngle() const { return m_Joint ? World()->GetJointAngle() * kDegreesPerRadian : 0.0f; }
float HingeJoint2D::GetJointSpeed() const { return m_Joint ? World()->GetJointSpeed() * kDegreesPerRadian : 0.0f; }
float HingeJoint2D::GetMotorTorque(float timeStep) const { return MotorOutput(timeStep, &b2RevoluteJoint::GetMotorTorque); }

void HingeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2RevoluteJointDef definition;
    definition.enableLimit = m_UseLimits;
    const float a = m_Limits.m_LowerAngle * kDegreesToRadians2D, b = m_Limits.m_UpperAngle * kDegreesToRadians2D;
    definition.lowerAngle = std::min(a, b);
    definition.upperAngle = std::max(a, b);
    definition.enableMotor = m_UseMotor;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // The limits are measured from this angle. Taking a fresh one after each disable would shift
    // the allowed range along with the bodies.
    definition.referenceAngle = m_Kept.Or(GetRelativeBodyAngle());
    CalculateLocalAnchors(definition.localAnchorA, definition.localAnchorB);
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferMotorAndLimits(transfer, "m_AngleLimits");
}

IMPLEMENT_TRANSFERS(HingeJoint2D)
