#include "Modules/Physics2D/Joints/WheelJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/WheelJoint.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(WheelJoint2D, {.persistentTypeID = 235})

namespace
{
b2WheelJoint* Wheel(b2Joint* joint) { return static_cast<b2WheelJoint*>(joint); }

JointSuspension2D ClampedSuspension(const JointSuspension2D& suspension)
{
    JointSuspension2D clamped;
    clamped.m_DampingRatio = Joint2D::ClampToRange(suspension.m_DampingRatio, 0.0f, 1.0f);
    clamped.m_Frequency = Joint2D::ClampToRange(suspension.m_Frequency, 0.0f, Joint2D::kMaxJointValue);
    clamped.m_Angle = Joint2D::ClampToRange(suspension.m_Angle, -Joint2D::kMaxJointValue, Joint2D::kMaxJointValue);
    return clamped;
}
} // namespace

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Suspension = ClampedSuspension(m_Suspension);
    m_Motor = ClampedMotor2D(m_Motor);
}

void WheelJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    m_Motor = ClampedMotor2D(m_Motor);
    WriteMotor();
    if (m_Joint)
        Wheel(m_Joint)->EnableMotor(m_UseMotor);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    if (RefuseNonFinite(std::isfinite(suspension.m_DampingRatio) && std::isfinite(suspension.m_Frequency) && std::isfinite(suspension.m_Angle), "suspension"))
        return;
    if (suspension.m_DampingRatio < 0.0f || suspension.m_Frequency < 0.0f)
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, GetInstanceID(), "WheelJoint2D.suspension cannot have a negative frequency or damping ratio.");
        return;
    }
    m_Suspension = ClampedSuspension(suspension);
    if (m_Joint)
        RecreateJoint(false);
}

void WheelJoint2D::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint)
        Wheel(m_Joint)->EnableMotor(value);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    if (RefuseNonFinite(!std::isnan(motor.m_MotorSpeed) && !std::isnan(motor.m_MaximumMotorForce), "motor"))
        return;
    m_Motor = ClampedMotor2D(motor);
    m_UseMotor = true;
    WriteMotor();
}

void WheelJoint2D::WriteMotor()
{
    if (!m_Joint)
        return;
    Wheel(m_Joint)->EnableMotor(true);
    Wheel(m_Joint)->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians2D);
    Wheel(m_Joint)->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

float WheelJoint2D::GetJointAngle() const
{
    return m_Joint ? (m_Joint->m_bodyB->GetAngle() - m_Joint->m_bodyA->GetAngle()) * kDegreesPerRadian : 0.0f;
}
float WheelJoint2D::GetJointSpeed() const { return m_Joint ? Wheel(m_Joint)->GetJointAngularSpeed() * kDegreesPerRadian : 0.0f; }
float WheelJoint2D::GetJointTranslation() const { return m_Joint ? Wheel(m_Joint)->GetJointTranslation() : 0.0f; }
float WheelJoint2D::GetJointLinearSpeed() const { return m_Joint ? Wheel(m_Joint)->GetJointLinearSpeed() : 0.0f; }

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    if (!m_Joint || timeStep < 0.0001f)
        return 0.0f;
    return Wheel(m_Joint)->GetMotorTorque(1.0f / timeStep);
}

void WheelJoint2D::CreateJoint()
{
    // A wheel needs its chassis: no connected body, or one not loaded or inactive, gives no joint.
    Rigidbody2D* connected = GetConnectedRigidbody();
    GameObject* connectedObject = connected ? connected->GetGameObjectPtr() : nullptr;
    if (!connectedObject || !connectedObject->IsActive() || !CanCreateJoint())
        return;
    b2WheelJointDef definition;
    definition.enableMotor = m_UseMotor;
    definition.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    definition.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    definition.frequencyHz = m_Suspension.m_Frequency;
    definition.dampingRatio = m_Suspension.m_DampingRatio;
    const float r = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    definition.localAxisA = b2Vec2(std::cos(r), std::sin(r));
    const Vector3f ownScale = LossyScaleOf(this);
    const Vector3f connectedScale = LossyScaleOf(connected);
    definition.localAnchorA = b2Vec2(m_Anchor.x * ownScale.x, m_Anchor.y * ownScale.y);
    definition.localAnchorB = b2Vec2(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Suspension);
    transfer.Transfer(m_UseMotor, "m_UseMotor", kAlignBytesFlag);
    TRANSFER(m_Motor);
}

IMPLEMENT_TRANSFERS(WheelJoint2D)
