#pragma once
// Couples a wheel body to its connected chassis through a sprung suspension along one axis, with
// a motor about the wheel when asked. Without a connected body it has no world joint.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

class WheelJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(WheelJoint2D, AnchoredJoint2D)
public:
    WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;

    JointSuspension2D GetSuspension() const { return m_Suspension; }
    // Held to the stored ranges: a negative frequency or damping would feed the wheel energy.
    void SetSuspension(const JointSuspension2D& suspension);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    JointMotor2D GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);

    // Answer 0 without a world joint; angles in degrees.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetJointTranslation() const;
    float GetJointLinearSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    void WriteMotor();

    JointSuspension2D m_Suspension;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
};
