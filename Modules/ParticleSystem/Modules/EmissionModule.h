#pragma once
// The emission settings: the rate over time, the rate over distance and up to eight bursts, each
// repeating `cycleCount` times (0: without end) every `repeatInterval` seconds. The counting that
// reads them is in EmissionCounting.h.
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

struct ParticleSystemEmissionBurst
{
    float time = 0.0f;
    MinMaxCurve countCurve;
    uint32_t cycleCount = 1;
    float repeatInterval = 0.01f;
};

class EmissionModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "EmissionModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kMaxBursts = 8;

    // On; rate over time the constant 10, over distance 0; no burst in use, and every slot
    // (time 0, constant 30, one cycle, 0.01 s).
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { ParticleModule::Transfer(transfer); }

    // Slots in use: the stored count limited to 0..8.
    int GetBurstsInUse() const { return m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount); }

    MinMaxCurve m_RateOverTime;
    MinMaxCurve m_RateOverDistance;
    ParticleSystemEmissionBurst m_Bursts[kMaxBursts];
    int32_t m_BurstCount = 0;
};
