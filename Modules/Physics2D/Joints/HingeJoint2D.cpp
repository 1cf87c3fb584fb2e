#include "Modules/Physics2D/Joints/HingeJoint2D.h"

#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/RevoluteJoint.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(HingeJoint2D, {.persistentTypeID = 233})

namespace
{
b2RevoluteJoint* Revolute(b2Joint* joint) { return static_cast<b2RevoluteJoint*>(joint); }

JointAngleLimits2D ClampedAngles(const JointAngleLimits2D& limits)
{
    JointAngleLimits2D clamped;
    clamped.m_LowerAngle = Joint2D::ClampToRange(limits.m_LowerAngle, -Joint2D::kMaxJointValue, Joint2D::kMaxJointValue);
    clamped.m_UpperAngle = Joint2D::ClampToRange(limits.m_UpperAngle, -Joint2D::kMaxJointValue, Joint2D::kMaxJointValue);
    return clamped;
}
} // namespace

HingeJoint2D::HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Motor = ClampedMotor2D(m_Motor);
    m_AngleLimits = ClampedAngles(m_AngleLimits);
}

void HingeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void HingeJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint)
        Revolute(m_Joint)->EnableMotor(value);
}

void HingeJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint)
        Revolute(m_Joint)->EnableLimit(value);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    if (RefuseNonFinite(!std::isnan(motor.m_MotorSpeed) && !std::isnan(motor.m_MaximumMotorForce), "motor"))
        return;
    m_Motor = ClampedMotor2D(motor);
    m_UseMotor = true;
    if (!m_Joint)
        return;
    Revolute(m_Joint)->EnableMotor(true);
    Revolute(m_Joint)->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians2D);
    Revolute(m_Joint)->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    if (RefuseNonFinite(!std::isnan(limits.m_LowerAngle) && !std::isnan(limits.m_UpperAngle), "limits"))
        return;
    m_AngleLimits = ClampedAngles(limits);
    m_UseLimits = true;
    if (!m_Joint)
        return;
    Revolute(m_Joint)->EnableLimit(true);
    const float a = m_AngleLimits.m_LowerAngle * kDegreesToRadians2D, b = m_AngleLimits.m_UpperAngle * kDegreesToRadians2D;
    Revolute(m_Joint)->SetLimits(std::min(a, b), std::max(a, b));
}

int32_t HingeJoint2D::GetLimitState() const { return m_Joint ? int32_t(Revolute(m_Joint)->m_limitState) : 0; }
float HingeJoint2D::GetReferenceAngle() const { return m_Joint ? Revolute(m_Joint)->GetReferenceAngle() * kDegreesPerRadian : 0.0f; }
float HingeJoint2D::GetJointAngle() const { return m_Joint ? Revolute(m_Joint)->GetJointAngle() * kDegreesPerRadian : 0.0f; }
float HingeJoint2D::GetJointSpeed() const { return m_Joint ? Revolute(m_Joint)->GetJointSpeed() * kDegreesPerRadian : 0.0f; }

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    if (!m_Joint || timeStep < 0.0001f)
        return 0.0f;
    return Revolute(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

void HingeJoint2D::DestroyJoint(bool resetKeptState)
{
    m_Kept.Keep(resetKeptState, m_Joint != nullptr, m_Joint ? Revolute(m_Joint)->GetReferenceAngle() : 0.0f);
    Super::DestroyJoint(resetKeptState);
}

void HingeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2RevoluteJointDef definition;
    definition.enableLimit = m_UseLimits;
    const float a = m_AngleLimits.m_LowerAngle * kDegreesToRadians2D, b = m_AngleLimits.m_UpperAngle * kDegreesToRadians2D;
    definition.lowerAngle = std::min(a, b);
    definition.upperAngle = std::max(a, b);
    definition.enableMotor = m_UseMotor;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.referenceAngle = m_Kept.Or(GetRelativeBodyAngle());
    CalculateLocalAnchors(definition.localAnchorA, definition.localAnchorB);
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor", kAlignBytesFlag);
    TRANSFER(m_Motor);
    transfer.Transfer(m_UseLimits, "m_UseLimits", kAlignBytesFlag);
    TRANSFER(m_AngleLimits);
}

IMPLEMENT_TRANSFERS(HingeJoint2D)
