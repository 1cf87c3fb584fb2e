/*
 * Fills, repairs and upgrades the emission settings and exposes them as animated float values. A
 * stored read fills the fields first and then passes through ConvertOldData, which overwrites them
 * from the older field names when the data's version is low enough. Animated writes come in
 * through the row table at the end, where the burst count and the cycle counts take a checked
 * conversion from float. CheckConsistency needs the cycle's duration and brings rates and the
 * bursts in use into range.
 */
#include "Modules/ParticleSystem/Modules/EmissionModule.h"
#include <cmath>
#include <cstdio>
#include "Modules/ParticleSystem/Internal/CheckedConversion.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// A whole number of particles: truncated toward zero, negative and NaN as 0.
float WholeCount(float v)
{
    return v > 0.0f ? std::trunc(v) : 0.0f;
}

// `lo` goes to the min scalar and `hi` to the main scalar, the same layout the burst's own version
// 1 conversion uses.
void SetRandomBetweenConstants(MinMaxCurve& curve, float lo, float hi)
{
    curve.SetMode(kCurveModeRandomBetweenConstants);
    curve.SetMinScalar(lo);
    curve.SetScalar(hi);
    curve.CalculateIsOptimized();
}

// The result tells a stored 0 from a missing field. It refers to the latest transfer, so nothing
// may be read between the two calls.
bool ReadFloat(SafeBinaryRead& transfer, const char* name, float& value)
{
    transfer.Transfer(value, name);
    return transfer.DidReadLastProperty();
}

// The name lives in the caller's buffer and is replaced by the next call with the same buffer. The
// longest one used here, "cntmax3", takes 8 of the 16 bytes with its terminator.
const char* IndexedName(char (&buffer)[16], const char* stem, int k)
{
    std::snprintf(buffer, sizeof(buffer), "%s%d", stem, k);
    return buffer;
}
}

void EmissionModule::Reset()
{
    m_Enabled = true;
    m_RateOverTime.Reset(kCurveModeConstant, 10.0f);
    m_RateOverDistance.Reset(kCurveModeConstant, 0.0f);
    m_BurstCount = 0;
    // All eight slots are reset, not just those in use, so raising the count later brings up a
    // burst with defined values.
    for (ParticleSystemEmissionBurst& burst : m_Bursts)
    {
        burst.countCurve.Reset(kCurveModeConstant, 30.0f);
        burst.time = 0.0f;
        burst.repeatInterval = 0.01f;
        burst.cycleCount = 1;
    }
}

void EmissionModule::SetBurstCountFromFloat(float value)
{
    int64_t count = 0;
    // The limits are applied in 64 bits before narrowing. 4294967297 would narrow to 1, but here
    // it becomes 8; 2.7 gives 2 and -3 gives 0.
    if (TruncateToInt64(value, count))
        SetBurstCount(count < 0 ? 0 : (count > kMaxBursts ? kMaxBursts : int32_t(count)));
}

void SetCycleCountFromFloat(ParticleSystemEmissionBurst& burst, float value)
{
    int64_t count = 0;
    // A negative value wraps: -1 is stored as 4294967295, which CheckConsistency later reads as
    // negative and turns into 0.
    if (TruncateToInt64(value, count))
        burst.cycleCount = uint32_t(uint64_t(count));
}

void EmissionModule::CheckConsistency(float duration)
{
    // A NaN rate fails the comparison and becomes 0 as well. The optimized state is worked out
    // again because the scalar may have changed.
    for (MinMaxCurve* rate : {&m_RateOverTime, &m_RateOverDistance})
    {
        rate->SetScalar(rate->GetScalar() > 0.0f ? rate->GetScalar() : 0.0f);
        rate->CalculateIsOptimized();
    }
    // The count is a public field, so it is limited again before it bounds the loop over the eight
    // slots.
    SetBurstCount(m_BurstCount);
    for (int i = 0; i < m_BurstCount; ++i)
    {
        ParticleSystemEmissionBurst& burst = m_Bursts[i];
        // With a duration of 5, a time of 7 becomes 5 and -1 becomes 0. NaN fails both comparisons
        // and ends at the duration.
        burst.time = burst.time < 0.0f ? 0.0f : (burst.time < duration ? burst.time : duration);
        burst.countCurve.SetScalar(WholeCount(burst.countCurve.GetScalar()));
        burst.countCurve.CalculateIsOptimized();
        burst.countCurve.SetMinScalar(WholeCount(burst.countCurve.GetMinScalar()));
        // Counts of 2147483648 and above are negative as signed values; they become 0, which means
        // repeating without end.
        if (int32_t(burst.cycleCount) < 0)
            burst.cycleCount = 0;
        if (burst.repeatInterval < 0.01f)
            burst.repeatInterval = 0.01f;
    }
}

// The blocks add up: version 1 data runs through all three, from the newest format to the oldest,
// so the last block has the final word on its burst counts.
void EmissionModule::ConvertOldData(SafeBinaryRead& transfer)
{
    // Version 2 and older: one rate, over time or over distance by "m_Type".
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        int32_t type = 0;
        transfer.Transfer(type, "m_Type");
        const bool typeStored = transfer.DidReadLastProperty();
        // Starts from the current rate over time, so a missing "rate" leaves that value to be
        // assigned below.
        MinMaxCurve rate = m_RateOverTime;
        transfer.Transfer(rate, "rate");
        // Type 0 is over time and any other stored type is over distance. Without a stored type
        // both rates stay as they were.
        if (typeStored && type == 0)
        {
            m_RateOverTime = rate;
            m_RateOverDistance.Reset(kCurveModeConstant, 0.0f);
        }
        else if (typeStored)
        {
            m_RateOverDistance = rate;
            m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
            m_BurstCount = 0;
        }
    }
    // Version 3 and older: four bursts as separate fields.
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        char name[16];
        // The old format had four bursts, so slots 4 to 7 are not touched.
        for (int k = 0; k < 4; ++k)
        {
            float lo = 0.0f, hi = 0.0f;
            const bool hasLo = ReadFloat(transfer, IndexedName(name, "cnt", k), lo);
            const bool hasHi = ReadFloat(transfer, IndexedName(name, "cntmax", k), hi);
            // Both ends must be present. 30 and 30 become the constant 30, while 10 and 30 become
            // a random count between them.
            if (hasLo && hasHi)
            {
                if (lo == hi)
                    m_Bursts[k].countCurve.Reset(kCurveModeConstant, lo);
                else
                    SetRandomBetweenConstants(m_Bursts[k].countCurve, lo, hi);
            }
        }
        for (int k = 0; k < 4; ++k)
        {
            float time = 0.0f;
            if (ReadFloat(transfer, IndexedName(name, "time", k), time))
                m_Bursts[k].time = time;
        }
    }
    // Version 1: constant burst counts only.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        char name[16];
        for (int k = 0; k < 4; ++k)
        {
            float count = 0.0f;
            // Whether the field was found is ignored here: a missing count leaves 0, and the slot
            // becomes a constant 0.
            ReadFloat(transfer, IndexedName(name, "cnt", k), count);
            m_Bursts[k].countCurve.Reset(kCurveModeConstant, count);
        }
    }
}

// ---- Animated properties ------------------------------------------------------------------------

namespace
{
using EmissionRow = ParticlePropertyRow<EmissionModule>;

#define CURVE_ROWS(field, stored)                                                                 \
    EmissionRow{"EmissionModule." stored ".scalar", ParticlePropertyKind::kFloat,                         \
        [](const EmissionModule& m) { return m.field.GetScalar(); },                             \
        [](EmissionModule& m, float v) { SetCurveScalarFromProperty(m.field, v); }},             \
    EmissionRow{"EmissionModule." stored ".minScalar", ParticlePropertyKind::kFloat,                      \
        [](const EmissionModule& m) { return m.field.GetMinScalar(); },                          \
        [](EmissionModule& m, float v) { m.field.SetMinScalar(v); }}
#define BURST(k) "EmissionModule.m_Bursts.Array.data[" #k "]."
// Slot 3 yields the names "EmissionModule.m_Bursts.Array.data[3].countCurve.scalar" and the same
// with ".minScalar". The index is pasted in as a literal, so the lambdas capture nothing.
#define COUNT_ROWS(k) CURVE_ROWS(m_Bursts[k].countCurve, "m_Bursts.Array.data[" #k "].countCurve")
#define TIME_ROW(k)                                                                               \
    EmissionRow{BURST(k) "time", ParticlePropertyKind::kFloat, [](const EmissionModule& m) { return m.m_Bursts[k].time; }, \
        [](EmissionModule& m, float v) { m.m_Bursts[k].time = v; }}
// Read back as a float, a count above 16777216 may be rounded.
#define CYCLE_ROW(k)                                                                              \
    EmissionRow{BURST(k) "cycleCount", ParticlePropertyKind::kFloat,                                      \
        [](const EmissionModule& m) { return float(m.m_Bursts[k].cycleCount); },                 \
        [](EmissionModule& m, float v) { SetCycleCountFromFloat(m.m_Bursts[k], v); }}
#define INTERVAL_ROW(k)                                                                           \
    EmissionRow{BURST(k) "repeatInterval", ParticlePropertyKind::kFloat,                                  \
        [](const EmissionModule& m) { return m.m_Bursts[k].repeatInterval; },                    \
        [](EmissionModule& m, float v) { m.m_Bursts[k].repeatInterval = v; }}
// Written out by hand, so it has to change together with kMaxBursts.
#define EIGHT(ROW) ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7)

// Every slot has its rows whatever the count in use.
const EmissionRow kEmissionRows[] = {
    EnabledPropertyRow<EmissionModule>("EmissionModule.enabled"),
    CURVE_ROWS(m_RateOverTime, "rateOverTime"),
    CURVE_ROWS(m_RateOverDistance, "rateOverDistance"),
    EIGHT(COUNT_ROWS),
    EIGHT(TIME_ROW),
    EIGHT(CYCLE_ROW),
    EIGHT(INTERVAL_ROW),
    EmissionRow{"EmissionModule.m_BurstCount", ParticlePropertyKind::kFloat, [](const EmissionModule& m) { return float(m.m_BurstCount); },
        [](EmissionModule& m, float v) { m.SetBurstCountFromFloat(v); }},
};
// 1 for enabled, 4 for the two rates, 16 for the count curves, 24 for times, cycles and intervals,
// and 1 for the burst count.
static_assert(sizeof(kEmissionRows) / sizeof(kEmissionRows[0]) == 46, "the emission module animates 46 values");
#undef CURVE_ROWS
#undef BURST
#undef COUNT_ROWS
#undef TIME_ROW
#undef CYCLE_ROW
#undef INTERVAL_ROW
#undef EIGHT

// Null when the target has no modules.
EmissionModule* EmissionModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_EmissionModule : nullptr;
}
}

ParticleModuleRowsHandler<EmissionModule> g_EmissionModulePropertyHandler(kEmissionRows, &EmissionModuleOf);
