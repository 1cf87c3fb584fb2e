#include "Modules/ParticleSystem/Modules/EmissionModule.h"

void EmissionModule::Reset()
{
    m_Enabled = true;
    m_RateOverTime.Reset(kCurveModeConstant, 10.0f);
    m_RateOverDistance.Reset(kCurveModeConstant, 0.0f);
    m_BurstCount = 0;
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
    {
        burst.countCurve.Reset(kCurveModeConstant, 30.0f);
        burst.time = 0.0f;
        burst.repeatInterval = 0.01f;
        burst.cycleCount = 1;
    }
}
