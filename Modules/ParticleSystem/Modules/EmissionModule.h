#pragma once
// The emission settings: the rate over time, the rate over distance and up to eight bursts, each
// repeating `cycleCount` times (0: without end) every `repeatInterval` seconds. The counting that
// reads them is in EmissionCounting.h.
//
// Stored version 4: "enabled", "rateOverTime", "rateOverDistance", "m_BurstCount" (aligned), then
// "m_Bursts" with the bursts in use (element version 2). Older data is converted on a safe read:
// version 3 kept four bursts as "cnt0".."cnt3", "cntmax0".."cntmax3" and "time0".."time3",
// version 2 one "rate" whose "m_Type" said over time or over distance, version 1 only "cnt0"..
// "cnt3"; burst elements of version 1 had "minCount" and "maxCount".
#include <cstdint>
#include <type_traits>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class SafeBinaryRead;

struct ParticleSystemEmissionBurst
{
    float time = 0.0f;
    MinMaxCurve countCurve;
    uint32_t cycleCount = 1;
    float repeatInterval = 0.01f;

    DECLARE_SERIALIZE_NO_PPTR(ParticleSystemEmissionBurst)
};

class EmissionModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "EmissionModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kMaxBursts = 8;
    static constexpr int kStoredVersion = 4;

    // On; rate over time the constant 10, over distance 0; no burst in use, and every slot
    // (time 0, constant 30, one cycle, 0.01 s).
    void Reset();
    // Rates not below 0, burst times within the cycle, whole non-negative counts, repeat intervals
    // of at least 0.01 s.
    void CheckConsistency(float duration);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Slots in use: the stored count limited to 0..8.
    int GetBurstsInUse() const { return m_BurstCount < 0 ? 0 : (m_BurstCount > kMaxBursts ? kMaxBursts : m_BurstCount); }
    // Every write of the count keeps it within the eight slots.
    void SetBurstCount(int32_t count) { m_BurstCount = count < 0 ? 0 : (count > kMaxBursts ? kMaxBursts : count); }
    // Truncated toward zero, then limited as above; NaN and values beyond any integer change nothing.
    void SetBurstCountFromFloat(float value);

    MinMaxCurve m_RateOverTime;
    MinMaxCurve m_RateOverDistance;
    ParticleSystemEmissionBurst m_Bursts[kMaxBursts];
    int32_t m_BurstCount = 0;

private:
    template<class TransferFunction>
    void TransferBursts(TransferFunction& transfer);
    void ConvertOldData(SafeBinaryRead& transfer);
};

// The main road of every animated or script write of a burst's cycle count: truncated toward
// zero keeping the low 32 bits; NaN and values beyond any integer change nothing.
void SetCycleCountFromFloat(ParticleSystemEmissionBurst& burst, float value);

template<class Module>
class ParticleModuleRowsHandler;
// The module's 46 animated values: enabled, both rates, and for each of the eight slots its
// count, time, cycle count and repeat interval, then the count in use.
extern ParticleModuleRowsHandler<EmissionModule> g_EmissionModulePropertyHandler;

template<class TransferFunction>
void ParticleSystemEmissionBurst::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(time);
    TRANSFER(countCurve);
    TRANSFER(cycleCount);
    TRANSFER(repeatInterval);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            uint32_t minCount = 0, maxCount = 0;
            transfer.Transfer(minCount, "minCount");
            transfer.Transfer(maxCount, "maxCount");
            if (minCount == maxCount)
                countCurve.Reset(kCurveModeConstant, float(minCount));
            else
            {
                countCurve.SetMode(kCurveModeRandomBetweenConstants);
                countCurve.SetMinScalar(float(minCount));
                countCurve.SetScalar(float(maxCount));
                countCurve.CalculateIsOptimized();
            }
        }
    }
}

template<class TransferFunction>
void EmissionModule::TransferBursts(TransferFunction& transfer)
{
    // The bursts go through a growable array so that the stored count is checked against the
    // bytes left like any array's, and at most the eight slots are ever filled. A read starts
    // from the slots' values, so a field that older data lacks keeps them.
    dynamic_array<ParticleSystemEmissionBurst> bursts(kMemParticles);
    const int slots = TransferFunction::kIsReading ? kMaxBursts : GetBurstsInUse();
    for (int i = 0; i < slots; ++i)
        bursts.push_back(m_Bursts[i]);
    transfer.Transfer(bursts, "m_Bursts");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        const size_t stored = bursts.size();
        for (size_t i = 0; i < stored && i < size_t(kMaxBursts); ++i)
            m_Bursts[i] = bursts[i];
        SetBurstCount(m_BurstCount > 0 && size_t(m_BurstCount) > stored ? int32_t(stored) : m_BurstCount);
    }
}

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredVersion);
    ParticleModule::Transfer(transfer);
    transfer.Transfer(m_RateOverTime, "rateOverTime");
    transfer.Transfer(m_RateOverDistance, "rateOverDistance");
    if constexpr (!TransferFunction::kIsReading)
        SetBurstCount(m_BurstCount);
    TRANSFER(m_BurstCount);
    transfer.Align();
    TransferBursts(transfer);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        ConvertOldData(transfer);
    SetBurstCount(m_BurstCount);
}
