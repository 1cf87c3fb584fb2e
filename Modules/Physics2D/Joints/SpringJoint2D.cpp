#include "Modules/Physics2D/Joints/SpringJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/DistanceJoint.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(SpringJoint2D, {.persistentTypeID = 231})

SpringJoint2D::SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void SpringJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
    m_AutoConfigureDistance = true;
}

void SpringJoint2D::ClampValues()
{
    m_Distance = ClampToRange(m_Distance, DistanceJoint2D::kMinDistance, DistanceJoint2D::kMaxDistance);
    m_DampingRatio = ClampToRange(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampToRange(m_Frequency, 0.0f, kMaxJointValue);
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampValues();
}

void SpringJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    ClampValues();
    WriteValues();
}

void SpringJoint2D::WriteValues()
{
    if (!m_Joint)
        return;
    b2DistanceJoint* joint = static_cast<b2DistanceJoint*>(m_Joint);
    joint->SetLength(m_Distance);
    joint->SetDampingRatio(m_DampingRatio);
    joint->SetFrequency(m_Frequency);
}

void SpringJoint2D::SetDistance(float distance)
{
    if (RefuseNonFinite(!std::isnan(distance), "distance"))
        return;
    m_Distance = ClampToRange(distance, DistanceJoint2D::kMinDistance, DistanceJoint2D::kMaxDistance);
    if (m_Joint)
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    if (RefuseNonFinite(!std::isnan(ratio), "dampingRatio"))
        return;
    m_DampingRatio = ClampToRange(ratio, 0.0f, 1.0f);
    if (m_Joint)
        static_cast<b2DistanceJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void SpringJoint2D::SetFrequency(float frequency)
{
    if (RefuseNonFinite(!std::isnan(frequency), "frequency"))
        return;
    m_Frequency = ClampToRange(frequency, 0.0f, kMaxJointValue);
    if (m_Joint)
        static_cast<b2DistanceJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

void SpringJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2DistanceJointDef definition;
    CalculateLocalAnchors(definition.localAnchorA, definition.localAnchorB);
    if (m_AutoConfigureDistance && !m_JointCreated)
        m_Distance = ClampToRange(GetWorldAnchorDistance(definition.localAnchorA, definition.localAnchorB), DistanceJoint2D::kMinDistance, DistanceJoint2D::kMaxDistance);
    definition.length = m_Distance;
    definition.frequencyHz = m_Frequency;
    definition.dampingRatio = m_DampingRatio;
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance", kAlignBytesFlag);
    TRANSFER(m_Distance);
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
    if (transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

IMPLEMENT_TRANSFERS(SpringJoint2D)
