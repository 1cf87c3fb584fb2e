#include "Modules/Physics2D/Joints/SliderJoint2D.h"

#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/PrismaticJoint.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(SliderJoint2D, {.persistentTypeID = 234})

namespace
{
b2PrismaticJoint* Prismatic(b2Joint* joint) { return static_cast<b2PrismaticJoint*>(joint); }

JointTranslationLimits2D OrderedLimits(const JointTranslationLimits2D& limits)
{
    JointTranslationLimits2D clamped;
    clamped.m_LowerTranslation = Joint2D::ClampToRange(limits.m_LowerTranslation, -Joint2D::kMaxJointValue, Joint2D::kMaxJointValue);
    clamped.m_UpperTranslation = std::max(clamped.m_LowerTranslation, Joint2D::ClampToRange(limits.m_UpperTranslation, -Joint2D::kMaxJointValue, Joint2D::kMaxJointValue));
    return clamped;
}
} // namespace

SliderJoint2D::SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void SliderJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Angle = ClampToRange(m_Angle, -kMaxJointValue, kMaxJointValue);
    m_Motor = ClampedMotor2D(m_Motor);
    m_TranslationLimits = OrderedLimits(m_TranslationLimits);
}

void SliderJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

void SliderJoint2D::SetAngle(float degrees)
{
    if (RefuseNonFinite(!std::isnan(degrees), "angle"))
        return;
    m_Angle = ClampToRange(degrees, -kMaxJointValue, kMaxJointValue);
    if (m_Joint)
        RecreateJoint(true);
}

void SliderJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint)
        Prismatic(m_Joint)->EnableMotor(value);
}

void SliderJoint2D::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint)
        Prismatic(m_Joint)->EnableLimit(value);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    if (RefuseNonFinite(!std::isnan(motor.m_MotorSpeed) && !std::isnan(motor.m_MaximumMotorForce), "motor"))
        return;
    m_Motor = ClampedMotor2D(motor);
    m_UseMotor = true;
    if (!m_Joint)
        return;
    Prismatic(m_Joint)->EnableMotor(true);
    Prismatic(m_Joint)->SetMotorSpeed(m_Motor.m_MotorSpeed);
    Prismatic(m_Joint)->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    if (RefuseNonFinite(!std::isnan(limits.m_LowerTranslation) && !std::isnan(limits.m_UpperTranslation), "limits"))
        return;
    m_TranslationLimits = OrderedLimits(limits);
    m_UseLimits = true;
    if (!m_Joint)
        return;
    Prismatic(m_Joint)->EnableLimit(true);
    Prismatic(m_Joint)->SetLimits(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
}

int32_t SliderJoint2D::GetLimitState() const { return m_Joint ? int32_t(Prismatic(m_Joint)->m_limitState) : 0; }
float SliderJoint2D::GetReferenceAngle() const { return m_Joint ? Prismatic(m_Joint)->GetReferenceAngle() * kDegreesPerRadian : 0.0f; }
float SliderJoint2D::GetJointSpeed() const { return m_Joint ? Prismatic(m_Joint)->GetJointSpeed() : 0.0f; }
float SliderJoint2D::GetJointTranslation() const { return m_Joint ? Prismatic(m_Joint)->GetJointTranslation() : 0.0f; }

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    if (!m_Joint || timeStep < 0.0001f)
        return 0.0f;
    return Prismatic(m_Joint)->GetMotorForce(1.0f / timeStep);
}

void SliderJoint2D::DestroyJoint(bool resetKeptState)
{
    m_Kept.Keep(resetKeptState, m_Joint != nullptr, m_Joint ? Prismatic(m_Joint)->GetReferenceAngle() : 0.0f);
    Super::DestroyJoint(resetKeptState);
}

void SliderJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2PrismaticJointDef definition;
    definition.enableLimit = m_UseLimits;
    definition.lowerTranslation = std::min(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    definition.upperTranslation = std::max(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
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
    transfer.Transfer(m_UseMotor, "m_UseMotor", kAlignBytesFlag);
    TRANSFER(m_Motor);
    transfer.Transfer(m_UseLimits, "m_UseLimits", kAlignBytesFlag);
    TRANSFER(m_TranslationLimits);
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
