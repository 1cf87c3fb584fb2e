/*
 * Holds two anchors at a set distance, or within it, by creating one of two Box2D joints: a rope
 * joint when only the maximum counts, otherwise a rigid distance joint. The distance can be
 * measured from the anchors at the first creation. Later changes of distance are written into the
 * existing joint, but switching between the two kinds requires a new one.
 */
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/DistanceJoint.h"
#include "External/Physics2DKit/RopeJoint.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(DistanceJoint2D, {.persistentTypeID = 232})

DistanceJoint2D::DistanceJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void DistanceJoint2D::Reset()
{
    Super::Reset();
    // Must come after the base reset, which turns this on.
    m_AutoConfigureConnectedAnchor = false;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
    m_AutoConfigureDistance = true;
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampToRange(m_Distance, kMinDistance, kMaxDistance);
}

void DistanceJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    // Animation can change the field without going through SetDistance, so the value is clamped
    // and passed on to the joint here.
    m_Distance = ClampToRange(m_Distance, kMinDistance, kMaxDistance);
    WriteDistance();
}

void DistanceJoint2D::SetDistance(float distance)
{
    // Only NaN is refused; an infinite distance goes on to the clamp.
    if (RefuseNonFinite(!std::isnan(distance), "distance"))
        return;
    m_Distance = ClampToRange(distance, kMinDistance, kMaxDistance);
    WriteDistance();
}

void DistanceJoint2D::WriteDistance()
{
    if (!m_Joint)
        return;
    // The joint's own type chooses the cast, so the cast matches the joint that actually exists.
    if (m_Joint->GetType() == e_ropeJoint)
        static_cast<b2RopeJoint*>(m_Joint)->SetMaxLength(m_Distance);
    else
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void DistanceJoint2D::SetMaxDistanceOnly(bool value)
{
    // Avoids recreating the joint when nothing changes.
    if (value == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = value;
    if (m_Joint)
        RecreateJoint(false);
}

void DistanceJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2RopeJointDef rope;
    b2DistanceJointDef rigid;
    // The references pick the definition that will be used, so the anchors are computed only once.
    b2Vec2& localA = m_MaxDistanceOnly ? rope.localAnchorA : rigid.localAnchorA;
    b2Vec2& localB = m_MaxDistanceOnly ? rope.localAnchorB : rigid.localAnchorB;
    CalculateLocalAnchors(localA, localB);
    // Needs the anchors from the line above. Anchors 3 apart in x and 4 in y give a distance of 5.
    // Once the joint has been created, the stored distance is kept.
    if (m_AutoConfigureDistance && !m_JointCreated)
        m_Distance = ClampToRange(GetWorldAnchorDistance(localA, localB), kMinDistance, kMaxDistance);
    if (m_MaxDistanceOnly)
    {
        rope.maxLength = m_Distance;
        CreateWorldJoint(rope);
        return;
    }
    rigid.length = m_Distance;
    // In Box2D a frequency of zero makes the joint rigid instead of a spring.
    rigid.frequencyHz = 0.0f;
    rigid.dampingRatio = 1.0f;
    CreateWorldJoint(rigid);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance", kAlignBytesFlag);
    TRANSFER(m_Distance);
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly", kAlignBytesFlag);
    // Keeps the stored distance of such data from being replaced by a measured one.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
}

IMPLEMENT_TRANSFERS(DistanceJoint2D)
