/*
 * Stores a force cap and a torque cap, holds both between 0 and kMaxJointValue, and hands them to
 * a friction world joint. A changed cap is written into the live joint instead of rebuilding it.
 * CreateJoint reads the same fields, so caps set without a world joint apply from the next
 * creation.
 */
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/FrictionJoint.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(FrictionJoint2D, {.persistentTypeID = 256})

FrictionJoint2D::FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void FrictionJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxForce = ClampToRange(m_MaxForce, 0.0f, kMaxJointValue);
    m_MaxTorque = ClampToRange(m_MaxTorque, 0.0f, kMaxJointValue);
}

void FrictionJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    // This path does not pass through the setters, so the caps are clamped again before the push:
    // an animated -5 reaches the world joint as 0.
    m_MaxForce = ClampToRange(m_MaxForce, 0.0f, kMaxJointValue);
    m_MaxTorque = ClampToRange(m_MaxTorque, 0.0f, kMaxJointValue);
    WriteValues();
}

void FrictionJoint2D::WriteValues()
{
    if (!m_Joint)
        return;
    static_cast<b2FrictionJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
    static_cast<b2FrictionJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    if (RefuseNonFinite(!std::isnan(force), "maxForce"))
        return;
    // Only NaN was refused above. Infinity ends as 1000000 and a negative force as 0, which leaves
    // the joint no force to resist with.
    m_MaxForce = ClampToRange(force, 0.0f, kMaxJointValue);
    WriteValues();
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    if (RefuseNonFinite(!std::isnan(torque), "maxTorque"))
        return;
    m_MaxTorque = ClampToRange(torque, 0.0f, kMaxJointValue);
    WriteValues();
}

void FrictionJoint2D::CreateJoint()
{
    // Tested before the anchors are worked out, so an inactive game object on either side ends the
    // creation early.
    if (!CanCreateJoint())
        return;
    b2FrictionJointDef definition;
    CalculateLocalAnchors(definition.localAnchorA, definition.localAnchorB);
    definition.maxForce = m_MaxForce;
    definition.maxTorque = m_MaxTorque;
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_MaxForce);
    TRANSFER(m_MaxTorque);
}

IMPLEMENT_TRANSFERS(FrictionJoint2D)
