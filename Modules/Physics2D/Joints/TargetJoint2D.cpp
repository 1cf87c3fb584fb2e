#include "Modules/Physics2D/Joints/TargetJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/MouseJoint.h"
#include "Modules/Physics2D/PrimitiveColliderRules2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(TargetJoint2D, {.persistentTypeID = 257})

TargetJoint2D::TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) { m_EnableCollision = true; }

void TargetJoint2D::Reset()
{
    Super::Reset();
    m_EnableCollision = true;
    m_Anchor = Vector2f();
    m_Target = Vector2f();
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

bool TargetJoint2D::GetTransformPosition(Vector2f& out) const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go ? go->QueryTransform() : nullptr;
    if (!transform)
        return false;
    const Vector3f position = transform->GetPosition();
    out = Vector2f(position.x, position.y);
    return true;
}

void TargetJoint2D::SmartReset()
{
    Super::SmartReset();
    GetTransformPosition(m_Target);
}

void TargetJoint2D::ClampValues()
{
    m_MaxForce = ClampToRange(m_MaxForce, 0.0f, kMaxJointValue);
    m_DampingRatio = ClampToRange(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampToRange(m_Frequency, 0.0f, kMaxJointValue);
}

void TargetJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    if (!primitive2d::IsFinite(m_Anchor))
        m_Anchor = Vector2f();
    if (!primitive2d::IsFinite(m_Target))
        m_Target = Vector2f();
    ClampValues();
}

void TargetJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    ClampValues();
    if (m_Joint)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(m_Target.x, m_Target.y));
    WriteValues();
}

void TargetJoint2D::WriteValues()
{
    if (!m_Joint)
        return;
    b2MouseJoint* joint = static_cast<b2MouseJoint*>(m_Joint);
    joint->SetMaxForce(m_MaxForce);
    joint->SetDampingRatio(m_DampingRatio);
    joint->SetFrequency(m_Frequency);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    if (RefuseNonFinite(primitive2d::IsFinite(anchor), "anchor"))
        return;
    m_Anchor = anchor;
    if (m_Joint)
        RecreateJoint(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    if (RefuseNonFinite(primitive2d::IsFinite(target), "target"))
        return;
    m_Target = target;
    if (m_Joint)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    if (RefuseNonFinite(!std::isnan(force), "maxForce"))
        return;
    m_MaxForce = ClampToRange(force, 0.0f, kMaxJointValue);
    WriteValues();
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    if (RefuseNonFinite(!std::isnan(ratio), "dampingRatio"))
        return;
    m_DampingRatio = ClampToRange(ratio, 0.0f, 1.0f);
    WriteValues();
}

void TargetJoint2D::SetFrequency(float frequency)
{
    if (RefuseNonFinite(!std::isnan(frequency), "frequency"))
        return;
    m_Frequency = ClampToRange(frequency, 0.0f, kMaxJointValue);
    WriteValues();
}

void TargetJoint2D::CreateJoint()
{
    GameObject* go = GetGameObjectPtr();
    if (!go || !go->IsActive())
        return;
    if (m_AutoConfigureTarget && !m_JointCreated)
        GetTransformPosition(m_Target);
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    const Vector3f scale = LossyScaleOf(this);
    b2MouseJointDef definition;
    definition.target = b2Vec2(m_Target.x, m_Target.y);
    definition.localAnchorB = b2Vec2(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    definition.maxForce = m_MaxForce;
    definition.frequencyHz = m_Frequency;
    definition.dampingRatio = m_DampingRatio;
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Anchor);
    TRANSFER(m_Target);
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget", kAlignBytesFlag);
    TRANSFER(m_MaxForce);
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
}

IMPLEMENT_TRANSFERS(TargetJoint2D)
