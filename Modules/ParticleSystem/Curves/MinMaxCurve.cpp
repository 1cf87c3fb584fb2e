/*
 * Evaluates a number-valued particle property from its mode, two scalars and up to two curve
 * records, and bounds its values and integrals. Changes to mode, scalar or keys go through
 * CalculateIsOptimized, which in a curve mode rebuilds the two-piece polynomials and, if a curve
 * in use does not fit, the cubic of every key segment. Evaluate and Evaluate4 then read whichever
 * form the optimized flag selects, so the flag must be recomputed between an edit and the next
 * read. Integral ranges are found on local copies of the polynomials, which are integrated in
 * place.
 */
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Animation/KeyframeSegment.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

MinMaxCurveMode ValidatedCurveMode(int value)
{
    // Only values inside the enum's range reach the cast; 4 or -1, for example, warns and becomes
    // constant.
    if (value >= kCurveModeConstant && value <= kCurveModeRandomBetweenConstants)
        return MinMaxCurveMode(value);
    WarningStringFormat("Unknown particle curve mode %d; using the constant.", value);
    return kCurveModeConstant;
}

namespace
{
// Evaluates on a cache of the caller's, so concurrent readers never share the curve's own cache.
float EvaluateKeyframed(const AnimationCurve& curve, float t, CurveCache& cache)
{
    return const_cast<AnimationCurve&>(curve).Evaluate(t, &cache);
}

// A new cache is invalidated before use, so the first lookup cannot be answered from contents that
// were never computed.
CurveCache EmptyCache()
{
    CurveCache cache;
    cache.Invalidate();
    return cache;
}
}

void ParticleCurve::BuildSegments()
{
    // Cleared first, so each early return leaves no segments, and both evaluators then fall back
    // to the key-framed curve.
    segments.clear();
    int count = curve.GetKeyCount();
    for (int i = 0; i < count; ++i)
    {
        float t = curve.GetKey(i).time;
        // The negated comparison rejects equal times as well as decreasing ones: times 0, 0.5, 0.5
        // stop at the third key, since a zero-length segment could not hold any time.
        if (!std::isfinite(t) || (i > 0 && !(curve.GetKey(i - 1).time < t)))
            return;
    }
    if (count < 2)
        return;
    // Segment i spans keys i and i + 1, so the array is one shorter than the key list. The
    // evaluators use that relation to tell whether segments are available.
    segments.resize_initialized(size_t(count - 1));
    for (int i = 0; i + 1 < count; ++i)
        curve.CalculateCacheData(segments[i], i, i + 1, 0.0f);
}

float ParticleCurve::Evaluate(float t, CurveCache& cache) const
{
    const AnimationCurve::Keyframes& keys = curve.GetKeys();
    // The count >= 2 test is needed beside the size test: with one key and no segments, 0 + 1 == 1
    // would match. It also stands before the key reads, so an empty key list is never indexed. A
    // NaN time fails the comparisons and goes to the key-framed curve, as do times before the
    // first key and from the last key on.
    const int count = int(keys.size());
    // With finite, increasing key times the curve answers a time inside the keys from the
    // segment that holds it, with these same coefficients.
    if (int(segments.size()) + 1 == count && count >= 2 && keys[0].time <= t && t < keys[count - 1].time)
        return segments[keyframe_segment::UpperBoundIndex(keys.data(), count, t) - 1].Polynomial(t);
    return EvaluateKeyframed(curve, t, cache);
}

float ParticleCurve::EvaluateNear(float t, int32_t& hint, CurveCache& cache) const
{
    const AnimationCurve::Keyframes& keys = curve.GetKeys();
    const int count = int(keys.size());
    if (int(segments.size()) + 1 != count || count < 2 || !(keys[0].time <= t && t < keys[count - 1].time))
        return EvaluateKeyframed(curve, t, cache);
    // A negative hint turns into a huge size_t and fails the bound check, so any starting value is
    // accepted. The hint is rewritten only when its segment does not hold t; on the fallback path
    // above it stays as it was.
    if (!(size_t(hint) < segments.size() && segments[size_t(hint)].Contains(t)))
        hint = keyframe_segment::UpperBoundIndex(keys.data(), count, t) - 1;
    return segments[size_t(hint)].Polynomial(t);
}

MinMaxCurve::~MinMaxCurve()
{
    FreeCurve(m_MaxCurve);
    FreeCurve(m_MinCurve);
}

// Assignment can do the work because the member initializers have already set both record pointers
// to null, so EnsureCurve allocates new records instead of writing through garbage.
MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
{
    *this = other;
}

// Each record is copied whole, with its polynomial form and segments, so the copied optimized flag
// stays true to the data without a rebuild. The scalars are copied before EnsureCurve is called
// with them.
MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (this == &other)
        return *this;
    m_MinMaxState = other.m_MinMaxState;
    m_Flags = other.m_Flags;
    m_MinScalar = other.m_MinScalar;
    m_Scalar = other.m_Scalar;
    if (other.m_MinCurve)
        EnsureCurve(m_MinCurve, m_MinScalar) = *other.m_MinCurve;
    if (other.m_MaxCurve)
        EnsureCurve(m_MaxCurve, m_Scalar) = *other.m_MaxCurve;
    return *this;
}

ParticleCurve& MinMaxCurve::EnsureCurve(ParticleCurve*& record, float scalar)
{
    if (!record)
    {
        // A new record starts with a flat curve, but its polynomial form and segments are not
        // built here; CalculateIsOptimized does that. FreeCurve releases it under the same memory
        // label.
        record = TOVAN_NEW_ALIGNED(ParticleCurve, kMemParticles, 16)();
        SetToScalarDefault(record->curve, scalar);
    }
    return *record;
}

void MinMaxCurve::FreeCurve(ParticleCurve*& record)
{
    TOVAN_DELETE(record, kMemParticles);
    // Nulling the pointer lets a later EnsureCurve see that there is no record and allocate again.
    record = nullptr;
}

void MinMaxCurve::SetToScalarDefault(AnimationCurve& curve, float scalar)
{
    // The curve is multiplied by the scalar, so a flat 1 keeps a constant's value.
    float v = std::fabs(scalar) > 1e-6f ? 1.0f : 0.0f;
    AnimationCurve::Keyframes& keys = curve.GetKeys();
    keys.resize_initialized(2);
    keys[0] = Keyframe(0.0f, v);
    keys[1] = Keyframe(1.0f, v);
    curve.RemoveNonFiniteKeys();
    // The keys were replaced in place, so anything the curve cached from the old ones must be
    // dropped.
    curve.InvalidateCache();
}

void MinMaxCurve::SetUnitRamp(AnimationCurve& curve)
{
    AnimationCurve::Keyframes& keys = curve.GetKeys();
    keys.resize_initialized(2);
    keys[0] = Keyframe(0.0f, 0.0f);
    // Both slopes equal the rise of 1 over a time of 1, which makes the segment a straight line:
    // the curve gives 0.25 at time 0.25, and a scalar of 4 turns that into 1.
    keys[0].outSlope = 1.0f;
    keys[1] = Keyframe(1.0f, 1.0f);
    keys[1].inSlope = 1.0f;
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
}

// Both scalars are stored before the curves are touched, because the flat defaults depend on them.
// Records that already exist are flattened even if the new mode does not use them; a curve mode
// then replaces the flat keys of the curves it uses with the ramp. The forms are rebuilt last,
// from the final keys.
bool MinMaxCurve::Reset(MinMaxCurveMode mode, float value)
{
    m_Flags &= ~kOptimizedFlag;
    m_MinMaxState = ValidatedCurveMode(mode);
    m_MinScalar = value;
    m_Scalar = value;
    if (m_MinCurve)
        SetToScalarDefault(m_MinCurve->curve, m_MinScalar);
    if (m_MaxCurve)
        SetToScalarDefault(m_MaxCurve->curve, m_Scalar);
    if (IsCurveMode(m_MinMaxState))
    {
        SetUnitRamp(EnsureCurve(m_MaxCurve, m_Scalar).curve);
        if (m_MinMaxState == kCurveModeRandomBetweenCurves)
            SetUnitRamp(EnsureCurve(m_MinCurve, m_MinScalar).curve);
    }
    return CalculateIsOptimized();
}

bool MinMaxCurve::CalculateCurvesOptimized()
{
    const bool optimized = BuildCurves();
    if (!optimized)
    {
        // One flag covers the pair, so if either curve fails to fit, both are read from keys and
        // both need segments. The pointers are valid here because BuildCurves has created the
        // records in use.
        m_MaxCurve->BuildSegments();
        if (m_MinMaxState == kCurveModeRandomBetweenCurves)
            m_MinCurve->BuildSegments();
    }
    m_Flags = optimized ? (m_Flags | kOptimizedFlag) : (m_Flags & ~kOptimizedFlag);
    return optimized;
}

bool MinMaxCurve::BuildCurves()
{
    ParticleCurve& max = EnsureCurve(m_MaxCurve, m_Scalar);
    bool fits = max.optimized.BuildFromCurve(max.curve, m_Scalar);
    if (m_MinMaxState == kCurveModeRandomBetweenCurves)
    {
        // The min record is created even when the max curve did not fit, since
        // CalculateCurvesOptimized then builds its segments. Only the polynomial fit is skipped.
        ParticleCurve& min = EnsureCurve(m_MinCurve, m_MinScalar);
        // The min curve is multiplied by m_Scalar too; m_MinScalar only chooses the flat default
        // of a new record.
        if (fits)
            fits = min.optimized.BuildFromCurve(min.curve, m_Scalar);
    }
    return fits;
}

bool MinMaxCurve::IsValidForPolynomialCurve() const
{
    if (!IsCurveMode(m_MinMaxState))
        return true;
    // A record not built yet holds the flat default, which always converts.
    auto passes = [](const ParticleCurve* record) { return !record || PolynomialCurve::CheckCurve(record->curve) == 0; };
    if (!passes(m_MaxCurve))
        return false;
    return m_MinMaxState != kCurveModeRandomBetweenCurves || passes(m_MinCurve);
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (m_MinMaxState)
    {
        case kCurveModeRandomBetweenConstants:
            // With constants 2 and 6 and r = 0.25 this gives (6 - 2) * 0.25 + 2 = 3.
            return (m_Scalar - m_MinScalar) * r + m_MinScalar;
        case kCurveModeCurve:
        case kCurveModeRandomBetweenCurves:
            break;
        default:
            return m_Scalar;
    }
    // A curve mode whose records were never built evaluates as zero curves.
    if (!m_MaxCurve || (m_MinMaxState == kCurveModeRandomBetweenCurves && !m_MinCurve))
        return 0.0f;
    if (IsOptimized())
    {
        // The scalar is already folded into the polynomial, so it is not applied again, unlike on
        // the key-framed path below.
        float hi = m_MaxCurve->optimized.Evaluate(t);
        if (m_MinMaxState == kCurveModeCurve)
            return hi;
        float lo = m_MinCurve->optimized.Evaluate(t);
        return lo + (hi - lo) * r;
    }
    CurveCache cache = EmptyCache();
    float hi = m_MaxCurve->Evaluate(t, cache) * m_Scalar;
    if (m_MinMaxState == kCurveModeCurve)
        return hi;
    // The cache may hold a segment of the max curve, which must not answer for the min curve.
    cache.Invalidate();
    float lo = m_MinCurve->Evaluate(t, cache) * m_Scalar;
    return lo + (hi - lo) * r;
}

__m128 MinMaxCurve::Evaluate4(__m128 t, __m128 r) const
{
    switch (m_MinMaxState)
    {
        case kCurveModeRandomBetweenConstants:
        {
            __m128 lo = _mm_set1_ps(m_MinScalar);
            // The operations keep the order used in Evaluate, since regrouping them could change
            // the rounding and break the bit-for-bit match.
            return _mm_add_ps(_mm_mul_ps(_mm_set1_ps(m_Scalar - m_MinScalar), r), lo);
        }
        case kCurveModeCurve:
        case kCurveModeRandomBetweenCurves:
            break;
        default:
            return _mm_set1_ps(m_Scalar);
    }
    if (!m_MaxCurve || (m_MinMaxState == kCurveModeRandomBetweenCurves && !m_MinCurve))
        return _mm_setzero_ps();
    if (IsOptimized())
    {
        __m128 hi = EvaluateOptimizedCurve4(m_MaxCurve->optimized, t);
        if (m_MinMaxState == kCurveModeCurve)
            return hi;
        __m128 lo = EvaluateOptimizedCurve4(m_MinCurve->optimized, t);
        return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), r));
    }
    alignas(16) float times[4];
    alignas(16) float values[4];
    _mm_store_ps(times, t);
    // The lanes run one after another, so they can share one local cache; it is invalidated before
    // the second curve.
    CurveCache cache = EmptyCache();
    for (int lane = 0; lane < 4; ++lane)
        values[lane] = m_MaxCurve->Evaluate(times[lane], cache) * m_Scalar;
    __m128 hi = _mm_load_ps(values);
    if (m_MinMaxState == kCurveModeCurve)
        return hi;
    cache.Invalidate();
    for (int lane = 0; lane < 4; ++lane)
        values[lane] = m_MinCurve->Evaluate(times[lane], cache) * m_Scalar;
    __m128 lo = _mm_load_ps(values);
    return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), r));
}

// Extremes of a cubic piece lie at its ends or where its derivative 3ax² + 2bx + c is zero, with x
// measured from the segment's start. Both kinds of point are folded in for each segment. A curve
// without keys leaves the range untouched.
void FindAnimationCurveMinMax(CurveRange& range, const AnimationCurve& curve)
{
    auto fold = [&](float v) { range.min = std::min(range.min, v); range.max = std::max(range.max, v); };
    int keys = curve.GetKeyCount();
    if (keys == 0)
        return;
    fold(curve.GetKey(0).value);
    for (int i = 0; i + 1 < keys; ++i)
    {
        CurveCache cache = EmptyCache();
        curve.CalculateCacheData(cache, i, i + 1, 0.0f);
        const float a = cache.coefficients[0], b = cache.coefficients[1], c = cache.coefficients[2], d = cache.coefficients[3];
        auto at = [&](float x) { return ((a * x + b) * x + c) * x + d; };
        float start = curve.GetKey(i).time, end = curve.GetKey(i + 1).time;
        fold(at(end - start));
        float points[2];
        int count = 0;
        // With almost no cubic term the derivative is linear, and the quadratic formula would
        // divide by nearly zero. For a = 0, b = -1, c = 1, d = 0 the single root is -1 / -2 = 0.5,
        // where the value is 0.25. If b is negligible too, the piece is treated as straight and
        // its ends suffice.
        if (std::fabs(3.0f * a) < 1e-5f)
        {
            if (std::fabs(2.0f * b) > 1e-5f)
                points[count++] = -c / (2.0f * b);
        }
        else
        {
            float D = (2.0f * b) * (2.0f * b) - 4.0f * (3.0f * a) * c;
            // A negative discriminant means the derivative has no real root, so the piece is
            // monotonic and its ends already bound it.
            if (D >= 0.0f)
            {
                float root = std::sqrt(D);
                points[count++] = (root - 2.0f * b) / (2.0f * 3.0f * a);
                points[count++] = (-root - 2.0f * b) / (2.0f * 3.0f * a);
            }
        }
        for (int k = 0; k < count; ++k)
            if (points[k] >= 0.0f && start + points[k] < end)
                fold(at(points[k]));
    }
}

__m128 MinMaxCurve::FindMinMax() const
{
    float lo, hi;
    if (m_MinMaxState == kCurveModeRandomBetweenConstants)
    {
        lo = std::min(m_MinScalar, m_Scalar);
        hi = m_Scalar > m_MinScalar ? m_Scalar : m_MinScalar;
    }
    else if (!IsCurveMode(m_MinMaxState))
    {
        // A plain constant's range is widened to include zero: 5 gives 0 to 5, and -5 gives -5 to
        // 0.
        lo = m_Scalar > 0.0f ? 0.0f : m_Scalar;
        hi = m_Scalar > 0.0f ? m_Scalar : 0.0f;
    }
    else
    {
        // The inverted infinite range is the neutral start for folding: the first finite value
        // replaces both ends.
        CurveRange range{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
        if (m_MaxCurve)
            FindAnimationCurveMinMax(range, m_MaxCurve->curve);
        if (m_MinMaxState == kCurveModeRandomBetweenCurves && m_MinCurve)
            FindAnimationCurveMinMax(range, m_MinCurve->curve);
        // Keyless curves evaluate to 0; their empty range would otherwise turn into infinite
        // (or, times a zero scalar, NaN) bounds.
        if (range.min > range.max)
            range = CurveRange{0.0f, 0.0f};
        // The ends keep their order, so a negative scalar gives the larger value first.
        lo = range.min * m_Scalar;
        hi = range.max * m_Scalar;
    }
    return _mm_setr_ps(lo, hi, lo, hi);
}

namespace
{
CurveRange Union(const CurveRange& a, const CurveRange& b)
{
    return CurveRange{std::min(a.min, b.min), std::max(a.max, b.max)};
}

// The union of the ranges of a pair's two members.
template<class Form>
CurveRange UnionOf(const Form& max, const Form& min, void (Form::*find)(CurveRange&) const)
{
    CurveRange a, b;
    (max.*find)(a);
    (min.*find)(b);
    return Union(a, b);
}

// Over t in [0, 1] a constant c integrates to c * t, ending at c, and twice to c * t² / 2, ending
// at c / 2; hence the callers' factors 1 and 0.5. Constants 2 and 6 with factor 0.5 give 1 to 3.
CurveRange ConstantRange(int mode, float minScalar, float scalar, float factor)
{
    if (mode == kCurveModeRandomBetweenConstants)
        return scalar > minScalar ? CurveRange{minScalar * factor, scalar * factor} : CurveRange{scalar * factor, minScalar * factor};
    return scalar > 0.0f ? CurveRange{0.0f, scalar * factor} : CurveRange{scalar * factor, 0.0f};
}
}

namespace
{
// The range of the integral (or double integral) of a curve mode, from the two-piece forms when
// they are valid, else from the general ones.
template<bool Twice>
CurveRange CurveModeIntegralRange(const MinMaxCurve& curve)
{
    // Integration rewrites the pair's polynomials and must come before the matching range query.
    // The pair is a local copy, so the curve's own forms keep describing the value.
    auto range = [](auto& pair) {
        if constexpr (Twice)
        {
            pair.DoubleIntegrate();
            return pair.FindMinMaxDoubleIntegrated();
        }
        else
        {
            pair.Integrate();
            return pair.FindMinMaxIntegrated();
        }
    };
    if (curve.IsOptimized())
    {
        OptimizedMinMaxCurve pair(curve);
        return range(pair);
    }
    PolynomialMinMaxCurve pair;
    pair.BuildCurves(curve);
    return range(pair);
}
}

CurveRange MinMaxCurve::FindMinMaxIntegrated() const
{
    if (!IsCurveMode(m_MinMaxState))
        return ConstantRange(m_MinMaxState, m_MinScalar, m_Scalar, 1.0f);
    return CurveModeIntegralRange<false>(*this);
}

CurveRange MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    if (!IsCurveMode(m_MinMaxState))
        return ConstantRange(m_MinMaxState, m_MinScalar, m_Scalar, 0.5f);
    return CurveModeIntegralRange<true>(*this);
}

OptimizedMinMaxCurve::OptimizedMinMaxCurve(const MinMaxCurve& curve)
{
    if (const ParticleCurve* record = curve.GetMaxCurveRecord())
        max = record->optimized;
    const ParticleCurve* minRecord = curve.GetMinCurveRecord();
    // Outside the two-curve mode min repeats max, so the union of both ranges is simply the range
    // of max.
    min = curve.GetMode() == kCurveModeRandomBetweenCurves && minRecord ? minRecord->optimized : max;
}

CurveRange OptimizedMinMaxCurve::FindMinMaxIntegrated() const
{
    return UnionOf(max, min, &OptimizedPolynomialCurve::FindMinMaxIntegrated);
}

CurveRange OptimizedMinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    return UnionOf(max, min, &OptimizedPolynomialCurve::FindMinMaxDoubleIntegrated);
}

namespace
{
// A record not built yet stands for its flat default; built here, so range queries stay read-only.
void BuildFromRecord(PolynomialCurve& out, const ParticleCurve* record, float defaultScalar, float scalar)
{
    if (record)
    {
        out.BuildFromCurve(record->curve, scalar);
        return;
    }
    AnimationCurve flat;
    // A single key is enough for a constant curve. The default scalar picks 1 or 0 by the same
    // threshold as SetToScalarDefault, and the curve is then scaled by the other argument.
    flat.AddKey(Keyframe(0.0f, std::fabs(defaultScalar) > 1e-6f ? 1.0f : 0.0f));
    out.BuildFromCurve(flat, scalar);
}
}

void PolynomialMinMaxCurve::BuildCurves(const MinMaxCurve& curve)
{
    BuildFromRecord(max, curve.GetMaxCurveRecord(), curve.GetScalar(), curve.GetScalar());
    // The min curve's default depends on the min scalar, but its multiplier is the shared scalar,
    // matching MinMaxCurve::BuildCurves.
    if (curve.GetMode() == kCurveModeRandomBetweenCurves)
        BuildFromRecord(min, curve.GetMinCurveRecord(), curve.GetMinScalar(), curve.GetScalar());
    else
        min = max;
}

CurveRange PolynomialMinMaxCurve::FindMinMaxIntegrated() const
{
    return UnionOf(max, min, &PolynomialCurve::FindMinMaxIntegrated);
}

CurveRange PolynomialMinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    return UnionOf(max, min, &PolynomialCurve::FindMinMaxDoubleIntegrated);
}
