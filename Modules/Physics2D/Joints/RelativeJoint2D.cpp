#include "Modules/Physics2D/Joints/RelativeJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/MotorJoint.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(RelativeJoint2D, {.persistentTypeID = 254})

RelativeJoint2D::RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void RelativeJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f();
    m_AngularOffset = 0.0f;
}

void RelativeJoint2D::ClampValues()
{
    m_MaxForce = ClampToRange(m_MaxForce, 0.0f, kMaxJointValue);
    m_MaxTorque = ClampToRange(m_MaxTorque, 0.0f, kMaxJointValue);
    m_CorrectionScale = ClampToRange(m_CorrectionScale, 0.0f, 1.0f);
}

void RelativeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampValues();
    if (!primitive2d::IsFinite(m_LinearOffset))
        m_LinearOffset = Vector2f();
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

void RelativeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    ClampValues();
    WriteValues();
    if (m_Joint)
    {
        static_cast<b2MotorJoint*>(m_Joint)->SetLinearOffset(b2Vec2(m_LinearOffset.x, m_LinearOffset.y));
        static_cast<b2MotorJoint*>(m_Joint)->SetAngularOffset(m_AngularOffset * kDegreesToRadians2D);
    }
}

void RelativeJoint2D::WriteValues()
{
    if (!m_Joint)
        return;
    b2MotorJoint* joint = static_cast<b2MotorJoint*>(m_Joint);
    joint->SetMaxForce(m_MaxForce);
    joint->SetMaxTorque(m_MaxTorque);
    joint->SetCorrectionFactor(m_CorrectionScale);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    if (RefuseNonFinite(!std::isnan(force), "maxForce"))
        return;
    m_MaxForce = ClampToRange(force, 0.0f, kMaxJointValue);
    WriteValues();
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    if (RefuseNonFinite(!std::isnan(torque), "maxTorque"))
        return;
    m_MaxTorque = ClampToRange(torque, 0.0f, kMaxJointValue);
    WriteValues();
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    if (RefuseNonFinite(!std::isnan(scale), "correctionScale"))
        return;
    m_CorrectionScale = ClampToRange(scale, 0.0f, 1.0f);
    WriteValues();
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    if (!m_Joint)
        return m_LinearOffset;
    const b2Vec2& offset = static_cast<b2MotorJoint*>(m_Joint)->GetLinearOffset();
    return Vector2f(offset.x, offset.y);
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    if (RefuseNonFinite(primitive2d::IsFinite(offset), "linearOffset"))
        return;
    m_LinearOffset = offset;
    if (m_Joint)
        static_cast<b2MotorJoint*>(m_Joint)->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

float RelativeJoint2D::GetAngularOffset() const
{
    return m_Joint ? static_cast<b2MotorJoint*>(m_Joint)->GetAngularOffset() * kDegreesPerRadian : m_AngularOffset;
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    if (RefuseNonFinite(std::isfinite(degrees), "angularOffset"))
        return;
    m_AngularOffset = degrees;
    if (m_Joint)
        static_cast<b2MotorJoint*>(m_Joint)->SetAngularOffset(degrees * kDegreesToRadians2D);
}

Vector2f RelativeJoint2D::GetTarget() const
{
    if (!m_Joint)
        return Vector2f();
    const b2MotorJoint* joint = static_cast<const b2MotorJoint*>(m_Joint);
    const b2Body* connected = m_Joint->m_bodyB;
    const b2Vec2& offset = joint->GetLinearOffset();
    const float turn = connected->GetAngle() - joint->GetAngularOffset();
    const float c = std::cos(turn), s = std::sin(turn);
    const b2Vec2& p = connected->GetPosition();
    return Vector2f(p.x - (c * offset.x - s * offset.y), p.y - (s * offset.x + c * offset.y));
}

void RelativeJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2MotorJointDef definition;
    definition.maxForce = m_MaxForce;
    definition.maxTorque = m_MaxTorque;
    definition.correctionFactor = m_CorrectionScale;
    if (m_AutoConfigureOffset && !m_JointCreated)
    {
        b2Body* a = GetAttachedWorldBody();
        b2Body* b = GetConnectedWorldBody();
        if (a && b)
        {
            const b2Vec2 d = b->GetPosition() - a->GetPosition();
            const float c = std::cos(-a->GetAngle()), s = std::sin(-a->GetAngle());
            m_LinearOffset = Vector2f(c * d.x - s * d.y, s * d.x + c * d.y);
            m_AngularOffset = (b->GetAngle() - a->GetAngle()) * kDegreesPerRadian;
        }
    }
    definition.linearOffset = b2Vec2(m_LinearOffset.x, m_LinearOffset.y);
    definition.angularOffset = m_AngularOffset * kDegreesToRadians2D;
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_MaxForce);
    TRANSFER(m_MaxTorque);
    TRANSFER(m_CorrectionScale);
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset", kAlignBytesFlag);
    TRANSFER(m_LinearOffset);
    TRANSFER(m_AngularOffset);
}

IMPLEMENT_TRANSFERS(RelativeJoint2D)
