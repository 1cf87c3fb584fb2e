#pragma once
// The value of a number-valued particle property: a constant, one curve over the particle's
// normalized age, a random pick between two curves, or between two constants. Curves are
// multiplied by `scalar`; when every curve in use fits the two-piece polynomial form, that form
// (with the scalar folded in) is evaluated instead of the key-framed curve.
//
// Stored version 2: "minMaxState" (UInt16, aligned after it), "scalar", "minScalar", "maxCurve",
// "minCurve"; both curves are always present in the stream.
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurve.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

enum MinMaxCurveMode : int16_t
{
    kCurveModeConstant = 0,
    kCurveModeCurve = 1,
    kCurveModeRandomBetweenCurves = 2,
    kCurveModeRandomBetweenConstants = 3,
};

// One curve record: the key-framed curve, its two-piece form (valid while the owner's optimized
// flag is set) and, for a curve that does not fit that form, the cubic of every key segment, so
// that times inside the keys need no cache and the curve can be read from several jobs at once.
struct ParticleCurve
{
    AnimationCurve curve;
    OptimizedPolynomialCurve optimized;
    dynamic_array<CurveCache> segments{kMemParticles};

    // Fills `segments` when the key times are finite and strictly increasing; empties it otherwise.
    void BuildSegments();
    // The curve at t: from `segments` inside the keys, else through the curve with `cache`.
    // Equal to AnimationCurve::Evaluate bit for bit.
    float Evaluate(float t, CurveCache& cache) const;
    // Evaluate, trying first the segment `hint` names and leaving in it the segment used: loops
    // over particles of similar ages then skip the search. Equal to Evaluate bit for bit.
    float EvaluateNear(float t, int32_t& hint, CurveCache& cache) const;
};

// Stored or scripted modes outside 0 to 3 are read as constant, with one warning, so no
// evaluation ever dispatches on an unknown mode.
MinMaxCurveMode ValidatedCurveMode(int value);

class MinMaxCurve
{
public:
    MinMaxCurve() = default;
    ~MinMaxCurve();
    // Copies own curve records of their own.
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);

    MinMaxCurveMode GetMode() const { return MinMaxCurveMode(m_MinMaxState); }
    // Out-of-range values become constant (see ValidatedCurveMode). Recompute the optimized flag after.
    void SetMode(int mode) { m_MinMaxState = ValidatedCurveMode(mode); }
    float GetScalar() const { return m_Scalar; }
    float GetMinScalar() const { return m_MinScalar; }
    void SetScalar(float v) { m_Scalar = v; }
    void SetMinScalar(float v) { m_MinScalar = v; }
    bool IsOptimized() const { return (m_Flags & kOptimizedFlag) != 0; }
    static bool IsCurveMode(int mode) { return mode > 0 && mode < 3; }

    // Curve records exist once a curve mode needed them; null before. After editing keys, call
    // CalculateIsOptimized before the next evaluation.
    AnimationCurve* GetMaxCurve() { return m_MaxCurve ? &m_MaxCurve->curve : nullptr; }
    AnimationCurve* GetMinCurve() { return m_MinCurve ? &m_MinCurve->curve : nullptr; }
    AnimationCurve& EditMaxCurve() { return EnsureCurve(m_MaxCurve, m_Scalar).curve; }
    AnimationCurve& EditMinCurve() { return EnsureCurve(m_MinCurve, m_MinScalar).curve; }
    const ParticleCurve* GetMaxCurveRecord() const { return m_MaxCurve; }
    const ParticleCurve* GetMinCurveRecord() const { return m_MinCurve; }

    // Mode and both constants set to `value`; curve modes get the unit ramp. Returns the optimized flag.
    bool Reset(MinMaxCurveMode mode, float value);
    // Recomputes and stores the optimized flag; call after any change of keys, scalar or mode.
    // Inline for the modes without curves, which script setters change many times a frame.
    bool CalculateIsOptimized()
    {
        if (IsCurveMode(m_MinMaxState))
            return CalculateCurvesOptimized();
        m_Flags &= uint8_t(~kOptimizedFlag);
        return false;
    }
    // Builds the polynomial forms of the curves in use; true when all fit.
    bool BuildCurves();
    void SetMaxCurveToScalarDefault() { SetToScalarDefault(EnsureCurve(m_MaxCurve, m_Scalar).curve, m_Scalar); }
    void SetMinCurveToScalarDefault() { SetToScalarDefault(EnsureCurve(m_MinCurve, m_MinScalar).curve, m_MinScalar); }
    bool IsValidForPolynomialCurve() const;

    // Not const: the key-framed path fills the curves' evaluation caches.
    float Evaluate(float t, float r) const;
    // Four lanes (time, random) at once; each lane equals Evaluate bit for bit.
    __m128 Evaluate4(__m128 t, __m128 r) const;

    // (min, max, min, max) of the value over t in [0, 1].
    __m128 FindMinMax() const;
    CurveRange FindMinMaxIntegrated() const;
    CurveRange FindMinMaxDoubleIntegrated() const;

    DECLARE_SERIALIZE_NO_PPTR(MinMaxCurve)

private:
    // CalculateIsOptimized in a curve mode.
    bool CalculateCurvesOptimized();
    static constexpr uint8_t kOptimizedFlag = 1;
    static ParticleCurve& EnsureCurve(ParticleCurve*& record, float scalar);
    static void SetToScalarDefault(AnimationCurve& curve, float scalar);
    static void SetUnitRamp(AnimationCurve& curve);
    static void FreeCurve(ParticleCurve*& record);
    template<class TransferFunction> void TransferCurve(TransferFunction& transfer, ParticleCurve*& record, float scalar, bool inUse, const char* name);
    template<class TransferFunction> void TransferOldConstants(TransferFunction& transfer);

    int16_t m_MinMaxState = kCurveModeConstant;
    uint8_t m_Flags = 0;
    float m_MinScalar = 0.0f;
    float m_Scalar = 0.0f;
    ParticleCurve* m_MinCurve = nullptr;
    ParticleCurve* m_MaxCurve = nullptr;
};

// Folds a curve's values over its key span (its wrap modes are not considered) into range.
void FindAnimationCurveMinMax(CurveRange& range, const AnimationCurve& curve);

// The two-piece forms of a curve's max and min curves, for integrating velocities and forces.
// Only for an optimized MinMaxCurve; outside mode 2 the min member copies the max member.
struct OptimizedMinMaxCurve
{
    OptimizedPolynomialCurve max;
    OptimizedPolynomialCurve min;
    explicit OptimizedMinMaxCurve(const MinMaxCurve& curve);
    void Integrate() { max.Integrate(); min.Integrate(); }
    void DoubleIntegrate() { max.DoubleIntegrate(); min.DoubleIntegrate(); }
    CurveRange FindMinMaxIntegrated() const;
    CurveRange FindMinMaxDoubleIntegrated() const;
};

struct PolynomialMinMaxCurve
{
    PolynomialCurve max;
    PolynomialCurve min;
    void BuildCurves(const MinMaxCurve& curve);
    void Integrate() { max.Integrate(); min.Integrate(); }
    void DoubleIntegrate() { max.DoubleIntegrate(); min.DoubleIntegrate(); }
    CurveRange FindMinMaxIntegrated() const;
    CurveRange FindMinMaxDoubleIntegrated() const;
};

// Four lanes of the two-piece form: t <= split takes piece A, else piece B at t - split.
inline __m128 EvaluateOptimizedCurve4(const OptimizedPolynomialCurve& c, __m128 t)
{
    __m128 split = _mm_set1_ps(c.split);
    __m128 useB = _mm_cmplt_ps(split, t);
    __m128 u = _mm_sub_ps(t, split);
    __m128 x = _mm_or_ps(_mm_and_ps(useB, u), _mm_andnot_ps(useB, t));
    __m128 a = _mm_or_ps(_mm_and_ps(useB, _mm_set1_ps(c.segmentB[0])), _mm_andnot_ps(useB, _mm_set1_ps(c.segmentA[0])));
    __m128 b = _mm_or_ps(_mm_and_ps(useB, _mm_set1_ps(c.segmentB[1])), _mm_andnot_ps(useB, _mm_set1_ps(c.segmentA[1])));
    __m128 cc = _mm_or_ps(_mm_and_ps(useB, _mm_set1_ps(c.segmentB[2])), _mm_andnot_ps(useB, _mm_set1_ps(c.segmentA[2])));
    __m128 d = _mm_or_ps(_mm_and_ps(useB, _mm_set1_ps(c.segmentB[3])), _mm_andnot_ps(useB, _mm_set1_ps(c.segmentA[3])));
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, x), b), x), cc), x), d);
}

template<class TransferFunction>
void MinMaxCurve::TransferCurve(TransferFunction& transfer, ParticleCurve*& record, float scalar, bool inUse, const char* name)
{
    if (inUse)
    {
        transfer.Transfer(EnsureCurve(record, scalar).curve, name);
        return;
    }
    // A curve not in use is stored as an empty default curve; reading it leaves the record alone.
    AnimationCurve unused;
    transfer.Transfer(unused, name);
}

template<class TransferFunction>
void MinMaxCurve::TransferOldConstants(TransferFunction& transfer)
{
    // Version 1 stored the two constants of mode 3 as the first keys of the two curves.
    AnimationCurve oldMin, oldMax;
    transfer.Transfer(oldMin, "minCurve");
    m_MinScalar = oldMin.GetKeyCount() > 0 ? oldMin.GetKey(0).value * m_Scalar : 0.0f;
    transfer.Transfer(oldMax, "maxCurve");
    m_Scalar = oldMax.GetKeyCount() > 0 ? oldMax.GetKey(0).value * m_Scalar : 0.0f;
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    uint16_t state = uint16_t(m_MinMaxState);
    transfer.Transfer(state, "minMaxState");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        m_MinMaxState = ValidatedCurveMode(int16_t(state));
    transfer.Transfer(m_Scalar, "scalar");
    transfer.Transfer(m_MinScalar, "minScalar");
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsVersionSmallerOrEqual(1) && m_MinMaxState == kCurveModeRandomBetweenConstants)
            TransferOldConstants(transfer);
    }
    TransferCurve(transfer, m_MaxCurve, m_Scalar, IsCurveMode(m_MinMaxState), "maxCurve");
    TransferCurve(transfer, m_MinCurve, m_MinScalar, m_MinMaxState == kCurveModeRandomBetweenCurves, "minCurve");
    if constexpr (TransferFunction::kIsReading)
        CalculateIsOptimized();
}
