/*
 * Holds a weld's damping ratio and spring frequency in range and carries them into the world
 * joint, either pushed into a live one or read by CreateJoint. A value set while no world joint
 * exists therefore takes effect at the next creation. The reference angle goes round through
 * m_Kept in radians: DestroyJoint saves it and the next CreateJoint prefers it to a fresh one.
 */
#include "Modules/Physics2D/Joints/FixedJoint2D.h"

#include <cmath>
#include "External/Physics2DKit/WeldJoint.h"
#include "Runtime/Transfer/Transfer.h"

using namespace Physics2DKit;

IMPLEMENT_OBJECT_CLASS(FixedJoint2D, {.persistentTypeID = 255})

FixedJoint2D::FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

void FixedJoint2D::Reset()
{
    Super::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::ClampValues()
{
    m_DampingRatio = ClampToRange(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = ClampToRange(m_Frequency, 0.0f, kMaxJointValue);
}

void FixedJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampValues();
}

void FixedJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Other modes need no push: where the base call creates a joint, CreateJoint has already read
    // the fields.
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    ClampValues();
    WriteValues();
}

void FixedJoint2D::WriteValues()
{
    if (!m_Joint)
        return;
    static_cast<b2WeldJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
    static_cast<b2WeldJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    if (RefuseNonFinite(!std::isnan(ratio), "dampingRatio"))
        return;
    m_DampingRatio = ClampToRange(ratio, 0.0f, 1.0f);
    WriteValues();
}

void FixedJoint2D::SetFrequency(float frequency)
{
    // Infinity passes this test and is then stored as 1000000.
    if (RefuseNonFinite(!std::isnan(frequency), "frequency"))
        return;
    m_Frequency = ClampToRange(frequency, 0.0f, kMaxJointValue);
    WriteValues();
}

float FixedJoint2D::GetReferenceAngle() const { return m_Joint ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() * kDegreesPerRadian : 0.0f; }

void FixedJoint2D::DestroyJoint(bool resetKeptState)
{
    // The angle is read before the base call, which clears m_Joint. A second destroy finds no live
    // joint and leaves the saved angle alone.
    m_Kept.Keep(resetKeptState, m_Joint != nullptr, m_Joint ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() : 0.0f);
    Super::DestroyJoint(resetKeptState);
}

void FixedJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2WeldJointDef definition;
    CalculateLocalAnchors(definition.localAnchorA, definition.localAnchorB);
    // Bodies first joined 30 degrees apart and enabled again at 50 still get the kept 30, so the
    // weld pulls them back.
    definition.referenceAngle = m_Kept.Or(GetRelativeBodyAngle());
    definition.frequencyHz = m_Frequency;
    definition.dampingRatio = m_DampingRatio;
    CreateWorldJoint(definition);
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
}

IMPLEMENT_TRANSFERS(FixedJoint2D)
