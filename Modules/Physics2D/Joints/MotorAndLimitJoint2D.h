#pragma once
// The motor and limit switches of the anchored joints that have both (hinge and slider): stored
// settings, their checks and their writes to the world joint, the animated values applied again
// after an animation wrote them, the stored fields and the reference angle kept over a rebuild.
// Kind names the joint whose static functions convert its settings for the kit's joint KitJoint:
// LimitsAreNumbers, AcceptedLimits, WriteWorldMotor and WriteWorldLimits. The object model knows
// only the joints themselves, directly below AnchoredJoint2D. The members are defined in
// MotorAndLimitJoint2DImpl.h and instantiated by each joint's source.
// Threads: main thread only.
#include "Modules/Physics2D/AngleUnits2D.h"
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

template<class Kind, class KitJoint, class Limits>
class MotorAndLimitJoint2D : public AnchoredJoint2D
{
public:
    MotorAndLimitJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    // Values an animation wrote reach the world joint through the setters, switches as they were.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void DestroyJoint(bool resetKeptState) override;

    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    JointMotor2D GetMotor() const { return m_Motor; }
    // Also turns the motor on.
    void SetMotor(const JointMotor2D& motor);
    Limits GetLimits() const { return m_Limits; }
    // Also turns the limits on.
    void SetLimits(const Limits& limits);

    // Answers 0 without a world joint; angles in degrees.
    int32_t GetLimitState() const;
    float GetReferenceAngle() const;

protected:
    KitJoint* World() const { return static_cast<KitJoint*>(m_Joint); }
    // The motor's torque or force over the step, 0 without a world joint or for a step too short.
    float MotorOutput(float timeStep, float (KitJoint::*output)(float inverseStep) const) const;
    template<class TransferFunction>
    void TransferMotorAndLimits(TransferFunction& transfer, const char* limitsName)
    {
        transfer.Transfer(m_UseMotor, "m_UseMotor", kAlignBytesFlag);
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits", kAlignBytesFlag);
        transfer.Transfer(m_Limits, limitsName);
    }

    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    Limits m_Limits;
    KeptReferenceAngle2D m_Kept;
};
