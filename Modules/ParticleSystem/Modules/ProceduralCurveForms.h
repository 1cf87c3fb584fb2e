#pragma once
// The integrals of one curve over the normalised age, prepared once per call for the closed-form
// (procedural) updates: a constant force or velocity integrates to c·t and c·t²/2, curves through
// their polynomial forms integrated once and twice. Each curve is prepared in its own mode, so a
// module whose curves disagree in mode never reads a curve record a curve does not have.
#include <immintrin.h>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"

struct MinMaxAABB;
struct Matrix4x4f;

class ProceduralCurveForms
{
public:
    // `doubleIntegral`: also prepare the double integral (forces, which move positions twice removed).
    void Prepare(const MinMaxCurve& curve, bool doubleIntegral);
    // The integral from 0 to t and the double integral, lane by lane, with random factors r.
    __m128 Integral4(__m128 t, __m128 r) const;
    __m128 DoubleIntegral4(__m128 t, __m128 r) const;

private:
    enum Kind
    {
        kConstant,
        kTwoConstants,
        kOptimized,
        kSegmented,
    };
    float Integral(float t, float r) const;
    float DoubleIntegral(float t, float r) const;

    Kind m_Kind = kConstant;
    float m_Max = 0.0f;
    float m_Min = 0.0f;
    OptimizedMinMaxCurve m_Optimized{MinMaxCurve()};
    OptimizedMinMaxCurve m_OptimizedTwice{MinMaxCurve()};
    PolynomialMinMaxCurve m_Segmented;
    PolynomialMinMaxCurve m_SegmentedTwice;
};

// A particle's start lifetime from its inverse: a reciprocal estimate refined twice; where that
// is not a number (an inverse of 0 or infinity) the estimate itself, infinity or 0.
__m128 StartLifetimeFromInverse4(__m128 inverse);

// A displacement box of a world-space module carried into the local space: the box enclosing its
// corners through worldToLocal without the translation (a displacement, not a place).
MinMaxAABB DisplacementBoxToLocal(const MinMaxAABB& box, const Matrix4x4f& worldToLocal);
