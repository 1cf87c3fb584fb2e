#pragma once
// The ragdoll joint: a ball and socket whose rotation is free within a twist range about the
// axis and a swing cone about the swing axis and the normal to both, over the kit's six-axis
// joint with its linear axes locked.
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/JointRecords.h"

namespace Tovan
{
class CharacterJoint : public Joint
{
    DECLARE_OBJECT_CLASS(CharacterJoint, Joint)
public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void CalculateWorldFrame(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal) override;
    virtual void SetSwingAxis(const Vector3f& axis);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetEnableProjection(bool value);
    void SetProjectionDistance(float value);
    void SetProjectionAngle(float value);

private:
    pk::D6Joint* LiveD6() const;
    void SendTwistEnd(bool high);
    void SendSwing(bool second);

    Vector3f m_SwingAxis = Vector3f(0.0f, 1.0f, 0.0f);
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};

// The twist clamp: both ends within ±177; the low side takes the smaller limit with a's extras,
// the high side the larger with b's.
SoftJointLimit CharacterTwistLow(const SoftJointLimit& a, const SoftJointLimit& b);
SoftJointLimit CharacterTwistHigh(const SoftJointLimit& a, const SoftJointLimit& b);
} // namespace Tovan
