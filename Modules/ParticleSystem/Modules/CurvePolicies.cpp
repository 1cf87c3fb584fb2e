/*
 * Sorts curves into evaluation policies and supplies four-wide helpers for reading them and for
 * turning speeds into curve times. A group of curves shares a specialized policy only when all its
 * members agree; otherwise it takes the general one. SpeedOf4 yields the speeds that
 * SpeedRangeMapping can then bring into 0 to 1.
 */
#include "Modules/ParticleSystem/Modules/CurvePolicies.h"
#include <cmath>

namespace
{
constexpr float kStepRangeWidth = 1e-6f;
}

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

// Reads curves[0] unconditionally, so count must be at least 1. A constant beside a two-constant
// curve already gives kGeneral.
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

// Keeps a pointer to the curve, which must outlive this object. Both records are checked before
// either is stored, so a two-curve setting never ends up with max set and min missing.
GeneralCurve4::GeneralCurve4(const MinMaxCurve& c) : curve(&c)
{
    maxCache.Invalidate();
    minCache.Invalidate();
    const MinMaxCurveMode mode = c.GetMode();
    // Constants, optimized curves and curves without their records go through Evaluate4 as they are.
    if (c.IsOptimized() || (mode != kCurveModeCurve && mode != kCurveModeRandomBetweenCurves) || c.GetMaxCurveRecord() == nullptr)
        return;
    if (mode == kCurveModeRandomBetweenCurves && c.GetMinCurveRecord() == nullptr)
        return;
    max = c.GetMaxCurveRecord();
    if (mode == kCurveModeRandomBetweenCurves)
        min = c.GetMinCurveRecord();
}

bool CurvesNeedRandom(const MinMaxCurve* const* curves, int count)
{
    for (int i = 0; i < count; ++i)
        if (curves[i]->GetMode() == kCurveModeRandomBetweenCurves || curves[i]->GetMode() == kCurveModeRandomBetweenConstants)
            return true;
    return false;
}


SpeedRangeMapping::SpeedRangeMapping(const Vector2f& range)
{
    // The width keeps its sign, so reversed ranges work: (6, 2) gives scale -0.25 and offset 1.5,
    // mapping speed 6 to 0 and speed 2 to 1.
    const float width = range.y - range.x;
    // NaN ends fail the test too and take the step, which stays finite.
    step = !(std::fabs(width) >= kStepRangeWidth);
    const float s = step ? 0.0f : 1.0f / width;
    scale = _mm_set1_ps(s);
    offset = _mm_set1_ps(-range.x * s);
    start = _mm_set1_ps(range.x);
}

__m128 SpeedRangeMapping::operator()(__m128 speed) const
{
    if (step)
        return _mm_and_ps(_mm_cmpge_ps(speed, start), _mm_set1_ps(1.0f));
    // Zero is the second operand of the max, so a NaN lane comes out as 0.
    const __m128 s = _mm_max_ps(_mm_add_ps(_mm_mul_ps(speed, scale), offset), _mm_setzero_ps());
    return _mm_min_ps(s, _mm_set1_ps(1.0f));
}

// Aligned loads need i to be a multiple of four and all six channels 16-byte aligned.
__m128 SpeedOf4(const float* const velocity[3], const float* const animatedVelocity[3], size_t i)
{
    __m128 squared = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis)
    {
        const __m128 c = _mm_add_ps(_mm_load_ps(velocity[axis] + i), _mm_load_ps(animatedVelocity[axis] + i));
        squared = _mm_add_ps(squared, _mm_mul_ps(c, c));
    }
    return _mm_sqrt_ps(squared);
}
