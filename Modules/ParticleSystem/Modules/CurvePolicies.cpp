#include "Modules/ParticleSystem/Modules/CurvePolicies.h"

CurvePolicyRow CurvePolicyRowOf(const MinMaxCurve& curve)
{
    switch (curve.GetMode())
    {
        case kCurveModeConstant: return CurvePolicyRow::kConstant;
        case kCurveModeRandomBetweenConstants: return CurvePolicyRow::kTwoConstants;
        default: break;
    }
    if (!curve.IsOptimized())
        return CurvePolicyRow::kGeneral;
    return curve.GetMode() == kCurveModeRandomBetweenCurves ? CurvePolicyRow::kTwoOptimized : CurvePolicyRow::kOptimized;
}

CurvePolicyRow SharedCurvePolicyRow(const MinMaxCurve* const* curves, int count)
{
    const CurvePolicyRow row = CurvePolicyRowOf(*curves[0]);
    for (int i = 1; i < count; ++i)
    {
        // The optimized rows need every curve optimized; a general curve among them, or any
        // other difference, sends all of them through the general row.
        if (CurvePolicyRowOf(*curves[i]) != row)
            return CurvePolicyRow::kGeneral;
    }
    return row;
}

void RandomFactors3FromSeeds4(const uint32_t* seeds, uint32_t offset, __m128& rx, __m128& ry, __m128& rz)
{
    alignas(16) float x[4], y[4], z[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        // The generator's seeding and three steps, written out so the loop needs no calls.
        uint32_t a = seeds[lane] + offset;
        uint32_t b = a * 1812433253u + 1u;
        uint32_t c = b * 1812433253u + 1u;
        uint32_t d = c * 1812433253u + 1u;
        uint32_t words[3];
        for (uint32_t& word : words)
        {
            const uint32_t t = a ^ (a << 11);
            a = b;
            b = c;
            c = d;
            d = d ^ (d >> 19) ^ t ^ (t >> 8);
            word = d;
        }
        z[lane] = RandomWordToUnit(words[0]);
        y[lane] = RandomWordToUnit(words[1]);
        x[lane] = RandomWordToUnit(words[2]);
    }
    rx = _mm_load_ps(x);
    ry = _mm_load_ps(y);
    rz = _mm_load_ps(z);
}
