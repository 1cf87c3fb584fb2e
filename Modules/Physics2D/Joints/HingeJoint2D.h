#pragma once
// Lets the two bodies turn about a shared anchor, within angle limits and driven by a motor when
// asked; the first relative angle stays its zero while it is only disabled and enabled again.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

class HingeJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(HingeJoint2D, AnchoredJoint2D)
public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;
    void DestroyJoint(bool resetKeptState) override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    JointMotor2D GetMotor() const { return m_Motor; }
    // Also turns the motor on.
    void SetMotor(const JointMotor2D& motor);
    JointAngleLimits2D GetLimits() const { return m_AngleLimits; }
    // Also turns the limits on; the two angles keep their order.
    void SetLimits(const JointAngleLimits2D& limits);

    // Answers 0 without a world joint; angles in degrees.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointAngleLimits2D m_AngleLimits;
    KeptReferenceAngle2D m_Kept;
};
