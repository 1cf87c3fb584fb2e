#pragma once
// Four-lane float arithmetic for the particle quads: one lane per particle of a group of four.
// The operators keep the quad formulas readable while every step stays one SSE instruction.
// Reciprocal square roots and sine/cosine are the fast estimates the quads are defined with, so
// results agree with an exact computation only to about 1e-6 relative.
#include <cfloat>
#include <immintrin.h>

// The quad steps of one group are compiled into one function per generator instance, so their
// lanes stay in registers from one step to the next. The sanitizer builds check behaviour, not
// speed, and their instrumentation of one such function per instance takes the compiler minutes:
// there the compiler chooses what to inline.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUAD_INLINE inline
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUAD_INLINE inline
#endif
#endif
#ifndef QUAD_INLINE
#define QUAD_INLINE inline __attribute__((always_inline))
#endif

// The quad code is compiled once per instruction set it runs with. Each build lives in its own
// namespace, so that no out-of-line copy of one build's functions can stand in for the other's at
// link time.
#ifndef PARTICLE_QUAD_ISA
#define PARTICLE_QUAD_ISA Sse
#endif

namespace ParticleQuadDetail::PARTICLE_QUAD_ISA
{

struct F4
{
    __m128 v;
};

inline F4 Splat(float x) { return F4{_mm_set1_ps(x)}; }
inline F4 Load4(const float* p) { return F4{_mm_loadu_ps(p)}; }
inline void Store4(float* p, F4 a) { _mm_store_ps(p, a.v); }
inline F4 operator+(F4 a, F4 b) { return F4{_mm_add_ps(a.v, b.v)}; }
inline F4 operator-(F4 a, F4 b) { return F4{_mm_sub_ps(a.v, b.v)}; }
inline F4 operator*(F4 a, F4 b) { return F4{_mm_mul_ps(a.v, b.v)}; }
inline F4 operator/(F4 a, F4 b) { return F4{_mm_div_ps(a.v, b.v)}; }
inline F4 operator-(F4 a) { return F4{_mm_xor_ps(a.v, _mm_set1_ps(-0.0f))}; }
// With a NaN in `a` these give `b`: a NaN size or bound then falls back to the other operand.
inline F4 Max(F4 a, F4 b) { return F4{_mm_max_ps(a.v, b.v)}; }
inline F4 Min(F4 a, F4 b) { return F4{_mm_min_ps(a.v, b.v)}; }
inline F4 Abs(F4 a) { return F4{_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
// Lane masks: all bits set where the comparison holds (false for NaN).
inline F4 Less(F4 a, F4 b) { return F4{_mm_cmplt_ps(a.v, b.v)}; }
inline F4 LessEqual(F4 a, F4 b) { return F4{_mm_cmple_ps(a.v, b.v)}; }
inline F4 GreaterEqual(F4 a, F4 b) { return F4{_mm_cmpge_ps(a.v, b.v)}; }
// mask ? a : b per lane.
inline F4 Select(F4 mask, F4 a, F4 b) { return F4{_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))}; }
// Round to nearest even (the default rounding mode); lanes beyond the 32-bit range come out wrong
// but defined.
inline F4 RoundNearest(F4 a) { return F4{_mm_cvtepi32_ps(_mm_cvtps_epi32(a.v))}; }

struct V3
{
    F4 x, y, z;
};

inline V3 operator+(const V3& a, const V3& b) { return V3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(const V3& a, const V3& b) { return V3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(const V3& a) { return V3{-a.x, -a.y, -a.z}; }
inline V3 operator*(const V3& a, F4 s) { return V3{a.x * s, a.y * s, a.z * s}; }
inline F4 Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 Cross(const V3& a, const V3& b) { return V3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline V3 Select(F4 mask, const V3& a, const V3& b) { return V3{Select(mask, a.x, b.x), Select(mask, a.y, b.y), Select(mask, a.z, b.z)}; }
inline V3 SplatV3(float x, float y, float z) { return V3{Splat(x), Splat(y), Splat(z)}; }

// A vector's squared length at or below this counts as zero.
inline constexpr float kQuadZeroSquaredLength = 1e-30f;

// 1/sqrt(x): the hardware estimate, capped at the largest float, refined by one Newton step.
inline F4 ReciprocalSqrt(F4 x)
{
    F4 r = Min(F4{_mm_rsqrt_ps(x.v)} * Splat(0.9999998f), Splat(FLT_MAX));
    return r * Splat(0.5f) * (Splat(3.0000002f) - x * r * r);
}

// The unit vector along v, or `fallback` where v is too short to have a direction.
inline V3 NormalizeOr(const V3& v, const V3& fallback)
{
    const F4 sq = Dot(v, v);
    return Select(LessEqual(sq, Splat(kQuadZeroSquaredLength)), fallback, v * ReciprocalSqrt(sq));
}

inline V3 NormalizeOrZero(const V3& v)
{
    return NormalizeOr(v, SplatV3(0.0f, 0.0f, 0.0f));
}

// sin(2 pi x) on [-0.25, 0.25].
inline F4 SinPolynomial(F4 x)
{
    const F4 y = x * x;
    return x * (Splat(6.28318501f) + y * (Splat(-41.3416595f) + y * (Splat(81.6018219f) + y * (Splat(-76.5686188f) + y * Splat(39.657032f)))));
}

inline void SinCos(F4 angle, F4& s, F4& c)
{
    const F4 t = angle * Splat(0.159154937f);
    const F4 quarter = Splat(0.25f);
    c = SinPolynomial(quarter - Abs(t - RoundNearest(t)));
    const F4 shifted = t - quarter;
    s = SinPolynomial(quarter - Abs(shifted - RoundNearest(shifted)));
}

// Rows 0-2 of a 4 x 4 matrix, each entry broadcast to four lanes.
struct M34
{
    F4 m[3][4];

    template<class Matrix>
    void Set(const Matrix& matrix)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = Splat(matrix.Get(r, c));
    }
    V3 MultiplyPoint(const V3& p) const
    {
        return V3{m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3], m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                  m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    V3 MultiplyVector(const V3& p) const
    {
        return V3{m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z, m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z,
                  m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z};
    }
    V3 Column(int c) const { return V3{m[0][c], m[1][c], m[2][c]}; }
};
} // namespace ParticleQuadDetail::PARTICLE_QUAD_ISA
