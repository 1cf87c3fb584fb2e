#pragma once
// Resists the relative linear and angular motion of its two anchors up to a maximum force and
// torque: friction seen from above.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

class FrictionJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(FrictionJoint2D, AnchoredJoint2D)
public:
    FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);

private:
    void WriteValues();

    float m_MaxForce = 1.0f;
    float m_MaxTorque = 1.0f;
};
