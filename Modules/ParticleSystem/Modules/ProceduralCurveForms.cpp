/*
 * Evaluates a curve's integral and double integral at a normalised age. Prepare sorts the curve
 * into one of four kinds and fills the members that kind reads; the evaluators switch on the kind,
 * so Prepare has to run before them. Separate helpers recover lifetimes from their inverses and
 * carry displacement boxes into local space.
 */
#include "Modules/ParticleSystem/Modules/ProceduralCurveForms.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Math/Matrix4x4f.h"

void ProceduralCurveForms::Prepare(const MinMaxCurve& curve, bool doubleIntegral)
{
    m_Max = curve.GetScalar();
    m_Min = curve.GetMinScalar();
    switch (curve.GetMode())
    {
        case kCurveModeConstant:
            m_Kind = kConstant;
            return;
        case kCurveModeRandomBetweenConstants:
            m_Kind = kTwoConstants;
            return;
        default:
            break;
    }
    if (curve.IsOptimized())
    {
        m_Kind = kOptimized;
        m_Optimized = OptimizedMinMaxCurve(curve);
        // Copied before Integrate changes m_Optimized, because the double integral starts from the
        // original polynomials. Without `doubleIntegral` the copy stays unintegrated, so
        // DoubleIntegral must not be asked of this kind.
        m_OptimizedTwice = m_Optimized;
        m_Optimized.Integrate();
        if (doubleIntegral)
            m_OptimizedTwice.DoubleIntegrate();
        return;
    }
    m_Kind = kSegmented;
    m_Segmented.BuildCurves(curve);
    m_SegmentedTwice = m_Segmented;
    m_Segmented.Integrate();
    if (doubleIntegral)
        m_SegmentedTwice.DoubleIntegrate();
}

float ProceduralCurveForms::Integral(float t, float r) const
{
    switch (m_Kind)
    {
        case kConstant:
            return m_Max * t;
        case kTwoConstants:
            // r blends from minimum to maximum: with m_Min 2, m_Max 6, r 0.25 and t 0.5 the rate
            // is 3 and the integral 1.5.
            return (r * (m_Max - m_Min) + m_Min) * t;
        case kOptimized:
        {
            const float lo = m_Optimized.min.EvaluateIntegrated(t);
            return r * (m_Optimized.max.EvaluateIntegrated(t) - lo) + lo;
        }
        case kSegmented:
        {
            const float lo = m_Segmented.min.EvaluateIntegrated(t);
            return r * (m_Segmented.max.EvaluateIntegrated(t) - lo) + lo;
        }
    }
    return 0.0f;
}

float ProceduralCurveForms::DoubleIntegral(float t, float r) const
{
    switch (m_Kind)
    {
        case kConstant:
            // The one-piece form (0, 0, 0, c) integrated twice.
            return (m_Max * 0.5f) * t * t;
        case kTwoConstants:
        {
            // The same blend on c·t²/2: m_Min 2, m_Max 6 and t 0.5 give 0.25 and 0.75, and r 0.25
            // lands on 0.375.
            const float lo = (m_Min * 0.5f) * t * t;
            return r * ((m_Max * 0.5f) * t * t - lo) + lo;
        }
        case kOptimized:
        {
            const float lo = m_OptimizedTwice.min.EvaluateDoubleIntegrated(t);
            return r * (m_OptimizedTwice.max.EvaluateDoubleIntegrated(t) - lo) + lo;
        }
        case kSegmented:
        {
            const float lo = m_SegmentedTwice.min.EvaluateDoubleIntegrated(t);
            return r * (m_SegmentedTwice.max.EvaluateDoubleIntegrated(t) - lo) + lo;
        }
    }
    return 0.0f;
}

__m128 ProceduralCurveForms::Integral4(__m128 t, __m128 r) const
{
    // The aligned store and load below need 16-byte addresses, hence alignas.
    alignas(16) float ts[4], rs[4], out[4];
    _mm_store_ps(ts, t);
    _mm_store_ps(rs, r);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = Integral(ts[lane], rs[lane]);
    return _mm_load_ps(out);
}

__m128 ProceduralCurveForms::DoubleIntegral4(__m128 t, __m128 r) const
{
    alignas(16) float ts[4], rs[4], out[4];
    _mm_store_ps(ts, t);
    _mm_store_ps(rs, r);
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = DoubleIntegral(ts[lane], rs[lane]);
    return _mm_load_ps(out);
}

__m128 StartLifetimeFromInverse4(__m128 inverse)
{
    const __m128 r0 = _mm_rcp_ps(inverse);
    // 2.0000005 is the float with bits 0x40000002: it evens out the estimate's bias.
    const __m128 r1 = _mm_mul_ps(r0, _mm_sub_ps(_mm_set1_ps(2.0000005f), _mm_mul_ps(inverse, r0)));
    const __m128 r2 = _mm_mul_ps(r1, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(inverse, r1)));
    // An inverse of 0 makes r0 infinite, and 0 times infinity in the refinement is NaN. NaN
    // compares unordered with itself, so those lanes fall back to r0.
    const __m128 isNumber = _mm_cmpord_ps(r2, r2);
    return _mm_or_ps(_mm_and_ps(isNumber, r2), _mm_andnot_ps(isNumber, r0));
}

MinMaxAABB DisplacementBoxToLocal(const MinMaxAABB& box, const Matrix4x4f& worldToLocal)
{
    Matrix4x4f m = worldToLocal;
    // With the translation kept, even a box of zero displacement would come out shifted by the
    // transform's offset.
    m.Get(0, 3) = 0.0f;
    m.Get(1, 3) = 0.0f;
    m.Get(2, 3) = 0.0f;
    return TransformMinMaxAABB(box, m);
}
