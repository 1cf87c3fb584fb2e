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

bool CurvesNeedRandom(const MinMaxCurve* const* curves, int count)
{
    for (int i = 0; i < count; ++i)
        if (curves[i]->GetMode() == kCurveModeRandomBetweenCurves || curves[i]->GetMode() == kCurveModeRandomBetweenConstants)
            return true;
    return false;
}

