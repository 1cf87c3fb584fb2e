#include "Modules/Physics2D/Joints/SliderJoint2D.h"

#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/PrismaticJoint.h"
#include "Modules/Physics2D/Joints/MotorAndLimitJoint2DImpl.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

template class MotorAndLimitJoint2D<SliderJoint2D, b2PrismaticJoint, JointTranslationLimits2D>;

IMPLEMENT_OBJECT_CLASS(SliderJoint2D, {.persistentTypeID = 234})

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Angle = ClampToRange(m_Angle, -kMaxJointValue, kMaxJointValue);
}

bool SliderJoint2D::LimitsAreNumbers(const JointTranslationLimits2D& limits)
{
    return !std::isnan(limits.m_LowerTranslation) && !std::isnan(limits.m_UpperTranslation);
}

JointTranslationLimits2D SliderJoint2D::AcceptedLimits(const JointTranslationLimits2D& limits)
{
    JointTranslationLimits2D clamped;
    clamped.m_LowerTranslation = ClampToRange(limits.m_LowerTranslation, -kMaxJointValue, kMaxJointValue);
    clamped.m_UpperTranslation = std::max(clamped.m_LowerTranslation, ClampToRange(limits.m_UpperTranslation, -kMaxJointValue, kMaxJointValue));
    return clamped;
}

void SliderJoint2D::WriteWorldMotor(b2PrismaticJoint& joint, const JointMotor2D& motor)
{
    joint.SetMotorSpeed(motor.m_MotorSpeed);
    joint.SetMaxMotorForce(motor.m_MaximumMotorForce);
}

void SliderJoint2D::WriteWorldLimits(b2PrismaticJoint& joint, const JointTranslationLimits2D& limits)
{
    joint.SetLimits(limits.m_LowerTranslation, limits.m_UpperTranslation);
}

void SliderJoint2D::SetAngle(float degrees)
{
    if (RefuseNonFinite(!std::isnan(degrees), "angle"))
        return;
    m_Angle = ClampToRange(degrees, -kMaxJointValue, kMaxJointValue);
    if (m_Joint)
        RecreateJoint(true);
}

float SliderJoint2D::GetJointSpeed() const { return m_Joint ? World()->GetJointSpeed() : 0.0f; }
float SliderJoint2D::GetJointTranslation() const { return m_Joint ? World()->GetJointTranslation() : 0.0f; }
float SliderJoint2D::GetMotorForce(float timeStep) const { return MotorOutput(timeStep, &b2PrismaticJoint::GetMotorForce); }

void SliderJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2PrismaticJointDef definition;
    definition.enableLimit = m_UseLimits;
    definition.lowerTranslation = std::min(m_Limits.m_LowerTranslation, m_Limits.m_UpperTranslation);
    definition.upperTranslation = std::max(m_Limits.m_LowerTranslation, m_Limits.m_UpperTranslation);
    definition.enableMotor = m_UseMotor;
    definition.maxMotorForce = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed;
    definition.referenceAngle = m_Kept.Or(GetRelativeBodyAngle());
    CalculateLocalAnchors(definition.localAnchorA, definition.localAnchorB);
    if (m_AutoConfigureAngle && !m_JointCreated)
    {
        b2Body* attached = GetAttachedWorldBody();
        b2Body* connected = GetConnectedWorldBody();
        const b2Vec2 a = attached ? attached->GetWorldPoint(definition.localAnchorA) : definition.localAnchorA;
        const b2Vec2 b = connected ? connected->GetWorldPoint(definition.localAnchorB) : definition.localAnchorB;
        const float dx = b.x - a.x, dy = b.y - a.y;
        m_Angle = dx == 0.0f && dy == 0.0f ? 0.0f : ClampToRange(std::atan2(dy, dx) * kDegreesPerRadian, -kMaxJointValue, kMaxJointValue);
    }
    const float r = m_Angle * kDegreesToRadians2D;
    definition.localAxisA = b2Vec2(std::cos(r), std::sin(r));
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle", kAlignBytesFlag);
    TRANSFER(m_Angle);
    TransferMotorAndLimits(transfer, "m_TranslationLimits");
    // The first form measured the axis from the vertical; later forms up to 3 stored the motor
    // speed in degrees and had no automatic angle.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_Angle -= 90.0f;
    else if (transfer.IsVersionSmallerOrEqual(3))
    {
        m_AutoConfigureAngle = false;
        m_Motor.m_MotorSpeed *= kDegreesToRadians2D;
    }
}

IMPLEMENT_TRANSFERS(SliderJoint2D)
