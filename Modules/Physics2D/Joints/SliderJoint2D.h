#pragma once
// Lets the two bodies slide along one axis, within translation limits and driven by a motor when
// asked; the axis angle can be taken from the anchors' world positions at creation.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/MotorAndLimitJoint2D.h"

namespace Physics2DKit
{
class b2PrismaticJoint;
}
class SliderJoint2D;
extern template class MotorAndLimitJoint2D<SliderJoint2D, Physics2DKit::b2PrismaticJoint, JointTranslationLimits2D>;
using SliderJoint2DBase = MotorAndLimitJoint2D<SliderJoint2D, Physics2DKit::b2PrismaticJoint, JointTranslationLimits2D>;

// The upper limit is never below the lower one.
class SliderJoint2D : public SliderJoint2DBase
{
    DECLARE_OBJECT_CLASS(SliderJoint2D, SliderJoint2DBase)
public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void CreateJoint() override;

    float GetAngle() const { return m_Angle; }
    void SetAngle(float degrees);
    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool value) { m_AutoConfigureAngle = value; }
    float GetJointSpeed() const;
    float GetJointTranslation() const;
    float GetMotorForce(float timeStep) const;

private:
    friend SliderJoint2DBase;
    static bool LimitsAreNumbers(const JointTranslationLimits2D& limits);
    static JointTranslationLimits2D AcceptedLimits(const JointTranslationLimits2D& limits);
    static void WriteWorldMotor(Physics2DKit::b2PrismaticJoint& joint, const JointMotor2D& motor);
    static void WriteWorldLimits(Physics2DKit::b2PrismaticJoint& joint, const JointTranslationLimits2D& limits);

    bool m_AutoConfigureAngle = true;
    float m_Angle = 0.0f;
};
