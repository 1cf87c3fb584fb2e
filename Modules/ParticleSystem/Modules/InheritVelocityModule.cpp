#include "Modules/ParticleSystem/Modules/InheritVelocityModule.h"

void InheritVelocityModule::Reset()
{
    m_Enabled = false;
    m_Mode = kInheritModeInitial;
    m_Curve.Reset(kCurveModeConstant, 0.0f);
}

void InheritVelocityModule::CheckConsistency()
{
    float share = m_Curve.GetScalar();
    // NaN fails the first test and takes the lower bound.
    if (!(share >= -kMaxShare))
        share = -kMaxShare;
    else if (share > kMaxShare)
        share = kMaxShare;
    m_Curve.SetScalar(share);
    m_Curve.CalculateIsOptimized();
}

void InheritVelocityModule::ApplyOldInheritVelocity(float share)
{
    if (!(share > 0.0f))
        return;
    m_Enabled = true;
    m_Curve.Reset(kCurveModeConstant, share);
}
