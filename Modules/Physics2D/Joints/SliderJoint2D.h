#pragma once
// Lets the two bodies slide along one axis, within translation limits and driven by a motor when
// asked; the axis angle can be taken from the anchors' world positions at creation.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/AnchoredJoint2D.h"

class SliderJoint2D : public AnchoredJoint2D
{
    DECLARE_OBJECT_CLASS(SliderJoint2D, AnchoredJoint2D)
public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;
    void DestroyJoint(bool resetKeptState) override;

    float GetAngle() const { return m_Angle; }
    void SetAngle(float degrees);
    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool value) { m_AutoConfigureAngle = value; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool value);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool value);
    JointMotor2D GetMotor() const { return m_Motor; }
    void SetMotor(const JointMotor2D& motor);
    JointTranslationLimits2D GetLimits() const { return m_TranslationLimits; }
    // The upper limit is never below the lower one.
    void SetLimits(const JointTranslationLimits2D& limits);

    int32_t GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointSpeed() const;
    float GetJointTranslation() const;
    float GetMotorForce(float timeStep) const;

private:
    bool m_AutoConfigureAngle = true;
    float m_Angle = 0.0f;
    bool m_UseMotor = false;
    JointMotor2D m_Motor;
    bool m_UseLimits = false;
    JointTranslationLimits2D m_TranslationLimits;
    KeptReferenceAngle2D m_Kept;
};
