#pragma once
// The per-particle kernels of the curve-driven modules are one loop each, written against a
// curve policy: an object that turns four curve times and four random factors into four values.
// The dispatch below picks the policy once per call from the curves' modes, so each loop is
// compiled once per policy row with the mode test outside the particle loop.
//
// Rows, tested in this order: constant (mode 0), two constants (mode 3), general (a curve mode
// whose curves are not all in the optimized form), two optimized curves (mode 2), one optimized
// curve (mode 1). Curves that disagree in mode (script setters write one curve at a time) take
// the general row, which evaluates each curve in its own mode and never reads a curve record the
// curve does not have.
#include <immintrin.h>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Runtime/Math/Vector2f.h"

enum class CurvePolicyRow
{
    kConstant,
    kTwoConstants,
    kGeneral,
    kTwoOptimized,
    kOptimized,
};

struct ConstantCurve4
{
    static constexpr bool kUsesRandom = false;
    __m128 value;
    explicit ConstantCurve4(const MinMaxCurve& c) : value(_mm_set1_ps(c.GetScalar())) {}
    __m128 operator()(__m128, __m128) const { return value; }
};

struct TwoConstantsCurve4
{
    static constexpr bool kUsesRandom = true;
    __m128 lo, span;
    explicit TwoConstantsCurve4(const MinMaxCurve& c)
        : lo(_mm_set1_ps(c.GetMinScalar())), span(_mm_set1_ps(c.GetScalar() - c.GetMinScalar())) {}
    __m128 operator()(__m128, __m128 r) const { return _mm_add_ps(_mm_mul_ps(span, r), lo); }
};

// The two-piece form with its coefficients spread over the lanes once; the same operations as
// EvaluateOptimizedCurve4, so the values agree bit for bit.
struct OptimizedCurveLanes
{
    __m128 split;
    __m128 a[4];
    __m128 b[4];
    explicit OptimizedCurveLanes(const OptimizedPolynomialCurve& c) : split(_mm_set1_ps(c.split))
    {
        for (int k = 0; k < 4; ++k)
        {
            a[k] = _mm_set1_ps(c.segmentA[k]);
            b[k] = _mm_set1_ps(c.segmentB[k]);
        }
    }
    __m128 PieceA(__m128 t) const { return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a[0], t), a[1]), t), a[2]), t), a[3]); }
    __m128 PieceB(__m128 t) const
    {
        const __m128 u = _mm_sub_ps(t, split);
        return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(b[0], u), b[1]), u), b[2]), u), b[3]);
    }
    [[gnu::always_inline]] __m128 operator()(__m128 t) const
    {
        // Neighbouring particles have near ages, so the four lanes mostly share a piece: then
        // only that one is evaluated. Otherwise both, and each lane takes its own: cheaper than
        // selecting four coefficients.
        const __m128 useB = _mm_cmplt_ps(split, t);
        const int lanesOnB = _mm_movemask_ps(useB);
        if (lanesOnB == 0)
            return PieceA(t);
        if (lanesOnB == 0xF)
            return PieceB(t);
        return _mm_or_ps(_mm_and_ps(useB, PieceB(t)), _mm_andnot_ps(useB, PieceA(t)));
    }
};

// Only for a curve whose optimized flag is set: its records then exist.
struct OptimizedCurve4
{
    static constexpr bool kUsesRandom = false;
    OptimizedCurveLanes max;
    explicit OptimizedCurve4(const MinMaxCurve& c) : max(c.GetMaxCurveRecord()->optimized) {}
    __m128 operator()(__m128 t, __m128) const { return max(t); }
};

struct TwoOptimizedCurves4
{
    static constexpr bool kUsesRandom = true;
    OptimizedCurveLanes max, min;
    explicit TwoOptimizedCurves4(const MinMaxCurve& c) : max(c.GetMaxCurveRecord()->optimized), min(c.GetMinCurveRecord()->optimized) {}
    __m128 operator()(__m128 t, __m128 r) const
    {
        const __m128 lo = min(t);
        return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(max(t), lo), r), lo);
    }
};

// Each curve in its own mode, lane by lane for key-framed curves. The loops draw random factors
// for it only when some curve of the call picks between two (CurvesNeedRandom). A key-framed
// curve keeps the segment of the last lane between groups, as neighbouring particles mostly
// share one; the values are those of MinMaxCurve::Evaluate4.
struct GeneralCurve4
{
    static constexpr bool kUsesRandom = true;
    const MinMaxCurve* curve;
    const ParticleCurve* max = nullptr;
    const ParticleCurve* min = nullptr;
    mutable CurveCache maxCache, minCache;
    mutable int32_t maxSegment = 0, minSegment = 0;
    explicit GeneralCurve4(const MinMaxCurve& c);
    // The hinted segment inline; a miss, or segments out of step with the keys, searches.
    [[gnu::always_inline]] static float Near(const ParticleCurve& c, float t, int32_t& hint, CurveCache& cache)
    {
        if (size_t(hint) < c.segments.size() && c.segments.size() + 1 == c.curve.GetKeys().size() && c.segments[size_t(hint)].Contains(t))
            return c.segments[size_t(hint)].Polynomial(t);
        return c.EvaluateNear(t, hint, cache);
    }
    // Always inline: called out of line from the kernels that instantiate many rows, its
    // lane loop would spill the kernel's state on every call.
    [[gnu::always_inline]] __m128 operator()(__m128 t, __m128 r) const
    {
        if (max == nullptr)
            return curve->Evaluate4(t, r);
        alignas(16) float times[4];
        alignas(16) float values[4];
        _mm_store_ps(times, t);
        const float scalar = curve->GetScalar();
        for (int lane = 0; lane < 4; ++lane)
            values[lane] = Near(*max, times[lane], maxSegment, maxCache) * scalar;
        const __m128 hi = _mm_load_ps(values);
        if (min == nullptr)
            return hi;
        for (int lane = 0; lane < 4; ++lane)
            values[lane] = Near(*min, times[lane], minSegment, minCache) * scalar;
        const __m128 lo = _mm_load_ps(values);
        return _mm_add_ps(lo, _mm_mul_ps(_mm_sub_ps(hi, lo), r));
    }
};

// The row of one curve.
CurvePolicyRow CurvePolicyRowOf(const MinMaxCurve& curve);
// The row shared by several curves: a shared mode (and, for the optimized rows, every curve
// optimized), else general.
CurvePolicyRow SharedCurvePolicyRow(const MinMaxCurve* const* curves, int count);

// Calls f(policy) with the policy of one curve.
template<class F>
void WithCurvePolicy(const MinMaxCurve& c, F&& f)
{
    switch (CurvePolicyRowOf(c))
    {
        case CurvePolicyRow::kConstant: f(ConstantCurve4(c)); return;
        case CurvePolicyRow::kTwoConstants: f(TwoConstantsCurve4(c)); return;
        case CurvePolicyRow::kGeneral: f(GeneralCurve4(c)); return;
        case CurvePolicyRow::kTwoOptimized: f(TwoOptimizedCurves4(c)); return;
        case CurvePolicyRow::kOptimized: f(OptimizedCurve4(c)); return;
    }
}

// Calls f(px, py, pz) with one policy type for all three axes, the shared row of x, y and z.
template<class F>
void WithCurvePolicies3(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, F&& f)
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    switch (SharedCurvePolicyRow(curves, 3))
    {
        case CurvePolicyRow::kConstant: f(ConstantCurve4(x), ConstantCurve4(y), ConstantCurve4(z)); return;
        case CurvePolicyRow::kTwoConstants: f(TwoConstantsCurve4(x), TwoConstantsCurve4(y), TwoConstantsCurve4(z)); return;
        case CurvePolicyRow::kGeneral: f(GeneralCurve4(x), GeneralCurve4(y), GeneralCurve4(z)); return;
        case CurvePolicyRow::kTwoOptimized: f(TwoOptimizedCurves4(x), TwoOptimizedCurves4(y), TwoOptimizedCurves4(z)); return;
        case CurvePolicyRow::kOptimized: f(OptimizedCurve4(x), OptimizedCurve4(y), OptimizedCurve4(z)); return;
    }
}

// Maps speeds onto curve time: s = clamp(speed · scale + offset, 0, 1), x to 0 and y to 1.
// A range narrower than 1e-6 (rows and scripts store it as it comes) would divide by almost
// nothing and spread infinities and NaNs into the particles: it maps as a step instead, 0 below
// x and 1 at or above it.
struct SpeedRangeMapping
{
    __m128 scale, offset, start;
    bool step;
    explicit SpeedRangeMapping(const Vector2f& range);
    __m128 operator()(__m128 speed) const;
};

// The speeds of four particles: the length of velocity plus animated velocity.
__m128 SpeedOf4(const float* const velocity[3], const float* const animatedVelocity[3], size_t i);

// Whether any of the curves uses its random factor (modes 2 and 3).
bool CurvesNeedRandom(const MinMaxCurve* const* curves, int count);

// a · b per 32-bit lane, modulo 2^32, with SSE2's two 32×32→64 multiplies.
inline __m128i MultiplyLow32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128 WordsToUnit(__m128i words)
{
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(words, _mm_set1_epi32(0x7FFFFF))), _mm_set1_ps(kRandomWordToUnit));
}

// Per-particle random factors of the three axes: the first three draws of one stream seeded
// from the particle's seed and the module's offset; x takes the third, y the second, z the first.
// Always inline: the kernels call it for every group of four, and out of line its results go
// through memory.
[[gnu::always_inline]] inline void RandomFactors3FromSeeds4(const uint32_t* seeds, uint32_t offset, __m128& rx, __m128& ry, __m128& rz)
{
    // The generator's seeding (each word the previous · 1812433253 + 1) and three steps, for the
    // four seeds at once.
    // With k = 1812433253: b = a·k + 1, c = a·k² + (k + 1), d = a·k³ + (k² + k + 1), all modulo
    // 2^32: three products that do not wait for each other.
    constexpr uint32_t k = 1812433253u;
    __m128i a = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
    __m128i b = _mm_add_epi32(MultiplyLow32(a, _mm_set1_epi32(int32_t(k))), _mm_set1_epi32(1));
    __m128i c = _mm_add_epi32(MultiplyLow32(a, _mm_set1_epi32(int32_t(k * k))), _mm_set1_epi32(int32_t(k + 1u)));
    __m128i d = _mm_add_epi32(MultiplyLow32(a, _mm_set1_epi32(int32_t(k * k * k))), _mm_set1_epi32(int32_t(k * k + k + 1u)));
    __m128i words[3];
    for (__m128i& word : words)
    {
        __m128i t = _mm_xor_si128(a, _mm_slli_epi32(a, 11));
        t = _mm_xor_si128(t, _mm_srli_epi32(t, 8));
        a = b;
        b = c;
        c = d;
        d = _mm_xor_si128(_mm_xor_si128(d, _mm_srli_epi32(d, 19)), t);
        word = d;
    }
    rz = WordsToUnit(words[0]);
    ry = WordsToUnit(words[1]);
    rx = WordsToUnit(words[2]);
}

// The particle random values of four particles for one offset (the first draw of each stream).
inline __m128 RandomUnit4(const uint32_t* seeds, uint32_t offset)
{
    const __m128i s = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds)), _mm_set1_epi32(int32_t(offset)));
    // w after seeding is s · 1812433253³ + (1812433253² + 1812433253 + 1), all modulo 2^32.
    const __m128i w = _mm_add_epi32(MultiplyLow32(s, _mm_set1_epi32(int32_t(1790253981u))), _mm_set1_epi32(int32_t(1900727103u)));
    __m128i t = _mm_xor_si128(s, _mm_slli_epi32(s, 11));
    t = _mm_xor_si128(t, _mm_srli_epi32(t, 8));
    return WordsToUnit(_mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), t));
}

// Time sources of the curve loops: the normalised age, or the speed mapped through a range.
struct AgeTime4
{
    const float* agePercent;
    __m128 operator()(size_t i) const { return _mm_mul_ps(_mm_load_ps(agePercent + i), _mm_set1_ps(0.01f)); }
};

struct SpeedTime4
{
    SpeedRangeMapping mapping;
    const float* velocity[3];
    const float* animatedVelocity[3];
    __m128 operator()(size_t i) const { return mapping(SpeedOf4(velocity, animatedVelocity, i)); }
};

// One pass of a size curve over [first, end): size = max(0, curve(time, r)) × source, with r the
// particle's random value for `offset` where the curve picks between two. Streaming stores for a
// pass whose output is not read again soon.
template<bool kStream, class Time, class Curve>
void ScaleSizes4(float* size, const float* source, const uint32_t* seeds, uint32_t offset, size_t first, size_t end, const Time time, const Curve curve)
{
    for (size_t i = first; i < end; i += 4)
    {
        __m128 r = _mm_setzero_ps();
        if constexpr (Curve::kUsesRandom)
            r = RandomUnit4(seeds + i, offset);
        const __m128 value = _mm_mul_ps(_mm_max_ps(curve(time(i), r), _mm_setzero_ps()), _mm_load_ps(source + i));
        if constexpr (kStream)
            _mm_stream_ps(size + i, value);
        else
            _mm_store_ps(size + i, value);
    }
    if constexpr (kStream)
        _mm_sfence();
}
