#pragma once
// Lets the two bodies turn about a shared anchor, within angle limits and driven by a motor when
// asked; the first relative angle stays its zero while it is only disabled and enabled again.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/MotorAndLimitJoint2D.h"

namespace Physics2DKit
{
class b2RevoluteJoint;
}
class HingeJoint2D;
extern template class MotorAndLimitJoint2D<HingeJoint2D, Physics2DKit::b2RevoluteJoint, JointAngleLimits2D>;
using HingeJoint2DBase = MotorAndLimitJoint2D<HingeJoint2D, Physics2DKit::b2RevoluteJoint, JointAngleLimits2D>;

// The limits' two angles keep their order.
class HingeJoint2D : public HingeJoint2DBase
{
    DECLARE_OBJECT_CLASS(HingeJoint2D, HingeJoint2DBase)
public:
    HingeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void CreateJoint() override;

    // Answers 0 without a world joint; angles in degrees.
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    friend HingeJoint2DBase;
    static bool LimitsAreNumbers(const JointAngleLimits2D& limits);
    static JointAngleLimits2D AcceptedLimits(const JointAngleLimits2D& limits);
    static void WriteWorldMotor(Physics2DKit::b2RevoluteJoint& joint, const JointMotor2D& motor);
    static void WriteWorldLimits(Physics2DKit::b2RevoluteJoint& joint, const JointAngleLimits2D& limits);
};
