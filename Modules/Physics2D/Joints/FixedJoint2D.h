#pragma once
// Welds the two bodies at their anchors, rigidly or through a spring; the relative angle of the
// first creation stays the joint's zero while it is only disabled and enabled again.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

class FixedJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(FixedJoint2D, AnchoredJoint2D)
public:
    FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;
    void DestroyJoint(bool resetKeptState) override;

    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    // Degrees; 0 without a world joint.
    float GetReferenceAngle() const;

private:
    void ClampValues();
    void WriteValues();

    float m_DampingRatio = 0.0f;
    float m_Frequency = 0.0f;
    KeptReferenceAngle2D m_Kept;
};
