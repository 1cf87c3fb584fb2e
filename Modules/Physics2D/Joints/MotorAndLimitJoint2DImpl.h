#pragma once
// The members of MotorAndLimitJoint2D, for the sources of the joints that instantiate it (with the
// kit's joint type complete there).
#include <cmath>
#include "Modules/Physics2D/Joints/MotorAndLimitJoint2D.h"

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::Reset()
{
    AnchoredJoint2D::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_Limits = Limits();
}

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Motor = ClampedMotor2D(m_Motor);
    m_Limits = Kind::AcceptedLimits(m_Limits);
}

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    if ((mode & kAnimatedValuesAwakeFromLoad) == 0)
        return;
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_Limits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::DestroyJoint(bool resetKeptState)
{
    m_Kept.Keep(resetKeptState, m_Joint != nullptr, m_Joint ? World()->GetReferenceAngle() : 0.0f);
    AnchoredJoint2D::DestroyJoint(resetKeptState);
}

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::SetUseMotor(bool value)
{
    m_UseMotor = value;
    if (m_Joint)
        World()->EnableMotor(value);
}

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::SetUseLimits(bool value)
{
    m_UseLimits = value;
    if (m_Joint)
        World()->EnableLimit(value);
}

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::SetMotor(const JointMotor2D& motor)
{
    if (RefuseNonFinite(!std::isnan(motor.m_MotorSpeed) && !std::isnan(motor.m_MaximumMotorForce), "motor"))
        return;
    m_Motor = ClampedMotor2D(motor);
    m_UseMotor = true;
    if (!m_Joint)
        return;
    World()->EnableMotor(true);
    Kind::WriteWorldMotor(*World(), m_Motor);
}

template<class Kind, class KitJoint, class Limits>
void MotorAndLimitJoint2D<Kind, KitJoint, Limits>::SetLimits(const Limits& limits)
{
    if (RefuseNonFinite(Kind::LimitsAreNumbers(limits), "limits"))
        return;
    m_Limits = Kind::AcceptedLimits(limits);
    m_UseLimits = true;
    if (!m_Joint)
        return;
    World()->EnableLimit(true);
    Kind::WriteWorldLimits(*World(), m_Limits);
}

template<class Kind, class KitJoint, class Limits>
int32_t MotorAndLimitJoint2D<Kind, KitJoint, Limits>::GetLimitState() const
{
    return m_Joint ? int32_t(World()->m_limitState) : 0;
}

template<class Kind, class KitJoint, class Limits>
float MotorAndLimitJoint2D<Kind, KitJoint, Limits>::GetReferenceAngle() const
{
    return m_Joint ? World()->GetReferenceAngle() * kDegreesPerRadian : 0.0f;
}

template<class Kind, class KitJoint, class Limits>
float MotorAndLimitJoint2D<Kind, KitJoint, Limits>::MotorOutput(float timeStep, float (KitJoint::*output)(float inverseStep) const) const
{
    if (!m_Joint || timeStep < 0.0001f)
        return 0.0f;
    return (World()->*output)(1.0f / timeStep);
}
