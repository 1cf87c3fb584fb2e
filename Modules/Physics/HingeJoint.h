#pragma once
// Lets the body turn about one axis (the joint's axis through the anchor) relative to the
// connected body or the world, with optional angle limits, a spring towards a target angle and a
// motor towards a target angular velocity. The hinge angle turns the opposite way to the kit's
// joint angle: every angle and angular velocity sent to the kit is negated and the limit range
// mirrored.
#include "External/PhysicsKit/KitMath.h"
#include "Modules/Physics/Joint.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

namespace pk
{
class D6Joint;
class RevoluteJoint;
}

namespace Tovan
{
struct JointSpring
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;  // degrees
    DECLARE_SERIALIZE_NO_PPTR(JointSpring)
};

// In the header: wheel colliders store the same record.
template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    TRANSFER(spring);
    TRANSFER(damper);
    TRANSFER(targetPosition);
}

struct JointMotor
{
    float targetVelocity = 0.0f;  // degrees per second
    float force = 0.0f;
    int32_t freeSpin = 0;
    DECLARE_SERIALIZE_NO_PPTR(JointMotor)
};

struct JointLimits
{
    float min = 0.0f;  // degrees
    float max = 0.0f;
    float bounciness = 0.0f;
    float bounceMinVelocity = 0.2f;
    float contactDistance = 0.0f;  // degrees; 0 or less: automatic
    DECLARE_SERIALIZE_NO_PPTR(JointLimits)
};

class HingeJoint : public Joint
{
    DECLARE_OBJECT_CLASS(HingeJoint, Joint)
public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void CheckConsistency() override;
    void Create() override;

    const JointMotor& GetMotor() const { return m_Motor; }
    const JointLimits& GetLimits() const { return m_Limits; }
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetMotor(const JointMotor& motor);
    void SetLimits(const JointLimits& limits);
    void SetSpring(const JointSpring& spring);
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseSpring() const { return m_UseSpring; }
    void SetUseMotor(bool value);
    void SetUseLimits(bool value);
    void SetUseSpring(bool value);
    // Degrees per second; 0 without a kit joint.
    float GetVelocity() const;
    // Degrees in (-180, 180] from the rest pose; 0 without a kit joint.
    float GetAngle() const;

private:
    bool Build();
    void Apply(const pk::Transform& pose0, const pk::Transform& pose1);
    void KindSwitch();
    void SendLimits();
    void SendLimitSwitch();
    void SendMotorValues();
    void SendSpringDrive();
    pk::D6Joint* LiveD6() const;
    pk::RevoluteJoint* LiveRevolute() const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_RestRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
    bool m_SpringMode = false;
};

// The clamped records that the setters and the consistency check store.
JointMotor ClampJointMotor(const JointMotor& motor);
JointSpring ClampJointSpring(const JointSpring& spring);
JointLimits SanitizeJointLimits(const JointLimits& limits);
} // namespace Tovan
