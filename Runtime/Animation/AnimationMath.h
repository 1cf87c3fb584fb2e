#pragma once
// The vector types of the animation run time: four single-precision lanes in one 16-byte slot,
// worked on four lanes at a time. float3 uses x, y, z (w carries no meaning); float4 is a
// vector or a quaternion (x, y, z, w); xform is translation, rotation and scale.
//
// Normalisation, reciprocals, sine, cosine and arc tangent are the fast forms below (hardware
// estimates refined by Newton steps, polynomials). Building with
// TOVAN_ANIMATION_C_LIBRARY_MATH=1 routes them through the C library instead, to cross-check
// results.
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <xmmintrin.h>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

#ifndef TOVAN_ANIMATION_C_LIBRARY_MATH
#define TOVAN_ANIMATION_C_LIBRARY_MATH 0
#endif

namespace math
{
inline constexpr bool kUsesCLibrary = TOVAN_ANIMATION_C_LIBRARY_MATH != 0;
}

// The meta flag the vector nodes of animation data carry in their type tree.
inline constexpr uint32_t kAnimationVectorNodeFlag = 0x200000;

struct alignas(16) float4
{
    float x, y, z, w;

    float4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    float4(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    explicit float4(__m128 v) { _mm_store_ps(&x, v); }
    __m128 Load() const { return _mm_load_ps(&x); }
    void Store(__m128 v) { _mm_store_ps(&x, v); }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }

    DECLARE_SERIALIZE_NO_PPTR(float4)
};

template<class TransferFunction>
void float4::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
    TRANSFER(w);
}

// Stored as x, y and z; the fourth lane reads as 0.
struct alignas(16) float3
{
    float x, y, z, w;

    float3() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    float3(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ), w(0.0f) {}
    explicit float3(__m128 v) { _mm_store_ps(&x, v); }
    __m128 Load() const { return _mm_load_ps(&x); }
    void Store(__m128 v) { _mm_store_ps(&x, v); }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    bool operator==(const float3& o) const { return x == o.x && y == o.y && z == o.z; }

    DECLARE_SERIALIZE_NO_PPTR(float3)
};

template<class TransferFunction>
void float3::Transfer(TransferFunction& transfer)
{
    TRANSFER(x);
    TRANSFER(y);
    TRANSFER(z);
}

struct alignas(16) xform
{
    float3 t;
    float4 q;
    float3 s;

    // The identity: no translation, no rotation, unit scale.
    xform() : t(0.0f, 0.0f, 0.0f), q(0.0f, 0.0f, 0.0f, 1.0f), s(1.0f, 1.0f, 1.0f) {}
    xform(const float3& inT, const float4& inQ, const float3& inS) : t(inT), q(inQ), s(inS) {}

    DECLARE_SERIALIZE_NO_PPTR(xform)
};

template<class TransferFunction>
void xform::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(t, kAnimationVectorNodeFlag);
    TRANSFER_WITH_FLAGS(q, kAnimationVectorNodeFlag);
    TRANSFER_WITH_FLAGS(s, kAnimationVectorNodeFlag);
}

namespace math
{
// ---- Lane arithmetic --------------------------------------------------------------------------

inline __m128 Splat(float v) { return _mm_set1_ps(v); }

// Sum of the four lanes' products, in every lane.
inline __m128 Dot4(__m128 a, __m128 b)
{
    __m128 m = _mm_mul_ps(a, b);
    __m128 s = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(1, 0, 3, 2)));
}

inline float Dot(const float4& a, const float4& b) { return _mm_cvtss_f32(Dot4(a.Load(), b.Load())); }

// Lanes x, y, z of `a`, lane w of `keep`.
inline __m128 SelectXYZ(__m128 a, __m128 keep)
{
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, keep));
}

// ---- Normalisation and reciprocals ------------------------------------------------------------

// 1 / sqrt(d) lane by lane: reciprocal square-root estimate (kept finite for d = 0) and one
// Newton step.
__attribute__((always_inline)) inline __m128 ReciprocalLength4(__m128 d)
{
    __m128 r = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(d), Splat(0.9999998f)), Splat(3.4028235e38f));
    __m128 rr = _mm_mul_ps(_mm_mul_ps(d, r), r);
    return _mm_mul_ps(_mm_mul_ps(r, Splat(0.5f)), _mm_sub_ps(Splat(3.0000002f), rr));
}

// x scaled to unit length (ReciprocalLength4 of its squared length).
__attribute__((always_inline)) inline __m128 Normalize4(__m128 v)
{
    __m128 d = Dot4(v, v);
    if constexpr (kUsesCLibrary)
    {
        float len = std::sqrt(_mm_cvtss_f32(d));
        return _mm_mul_ps(v, Splat(len > 0.0f ? 1.0f / len : FLT_MAX));
    }
    return _mm_mul_ps(v, ReciprocalLength4(d));
}

inline float4 Normalize(const float4& q) { return float4(Normalize4(q.Load())); }

// The reciprocal estimate refined by two Newton steps; a lane whose refined value is NaN (x
// infinite) keeps the estimate.
inline __m128 RefinedReciprocalEstimate4(__m128 x)
{
    __m128 e = _mm_rcp_ps(x);
    __m128 r = _mm_mul_ps(_mm_sub_ps(Splat(2.0000005f), _mm_mul_ps(x, e)), e);
    r = _mm_mul_ps(_mm_sub_ps(Splat(2.0f), _mm_mul_ps(x, r)), r);
    __m128 nan = _mm_cmpunord_ps(r, r);
    return _mm_or_ps(_mm_and_ps(nan, e), _mm_andnot_ps(nan, r));
}

// Per-lane 1 / x: estimate refined twice; lanes with |x| < 1e-9 give 0, a lane whose refined
// value is NaN (x infinite) keeps the estimate.
inline __m128 Reciprocal4(__m128 x)
{
    __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(Splat(-0.0f), x), Splat(1e-9f));
    __m128 r = kUsesCLibrary ? _mm_div_ps(Splat(1.0f), x) : RefinedReciprocalEstimate4(x);
    return _mm_andnot_ps(tiny, r);
}

// ---- Sine, cosine and arc tangent -------------------------------------------------------------

// sin(2 pi u) for u in [-0.25, 0.25].
inline __m128 SinTurnsPolynomial(__m128 u)
{
    __m128 u2 = _mm_mul_ps(u, u);
    __m128 p = Splat(39.657032f);
    p = _mm_add_ps(_mm_mul_ps(p, u2), Splat(-76.56862f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), Splat(81.60182f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), Splat(-41.34166f));
    p = _mm_add_ps(_mm_mul_ps(p, u2), Splat(6.283185f));
    return _mm_mul_ps(u, p);
}

inline __m128 RoundToNearestEven(__m128 f)
{
    return _mm_cvtepi32_ps(_mm_cvtps_epi32(f));
}

// Cosine of an angle in radians (lanes beyond 2^31 turns are not meaningful).
inline __m128 Cos4(__m128 angle)
{
    if constexpr (kUsesCLibrary)
    {
        float4 a(angle);
        return float4(std::cos(a.x), std::cos(a.y), std::cos(a.z), std::cos(a.w)).Load();
    }
    __m128 f = _mm_mul_ps(angle, Splat(0.15915494f));
    __m128 folded = _mm_andnot_ps(Splat(-0.0f), _mm_sub_ps(f, RoundToNearestEven(f)));
    return SinTurnsPolynomial(_mm_sub_ps(Splat(0.25f), folded));
}

inline __m128 Sin4(__m128 angle)
{
    if constexpr (kUsesCLibrary)
    {
        float4 a(angle);
        return float4(std::sin(a.x), std::sin(a.y), std::sin(a.z), std::sin(a.w)).Load();
    }
    __m128 f = _mm_sub_ps(_mm_mul_ps(angle, Splat(0.15915494f)), Splat(0.25f));
    __m128 folded = _mm_andnot_ps(Splat(-0.0f), _mm_sub_ps(f, RoundToNearestEven(f)));
    return SinTurnsPolynomial(_mm_sub_ps(Splat(0.25f), folded));
}

inline __m128 Tan4(__m128 angle) { return _mm_div_ps(Sin4(angle), Cos4(angle)); }

// Arc tangent of non-negative lanes.
inline __m128 AtanPositive4(__m128 x)
{
    if constexpr (kUsesCLibrary)
    {
        float4 a(x);
        return float4(std::atan(a.x), std::atan(a.y), std::atan(a.z), std::atan(a.w)).Load();
    }
    __m128 large = _mm_cmpgt_ps(x, Splat(1.0f));
    __m128 r = RefinedReciprocalEstimate4(x);
    __m128 v = _mm_or_ps(_mm_and_ps(large, r), _mm_andnot_ps(large, x));
    __m128 v2 = _mm_mul_ps(v, v);
    __m128 p = Splat(0.007862508f);
    p = _mm_add_ps(_mm_mul_ps(p, v2), Splat(-0.037013143f));
    p = _mm_add_ps(_mm_mul_ps(p, v2), Splat(0.08387136f));
    p = _mm_add_ps(_mm_mul_ps(p, v2), Splat(-0.13487266f));
    p = _mm_add_ps(_mm_mul_ps(p, v2), Splat(0.19881524f));
    p = _mm_add_ps(_mm_mul_ps(p, v2), Splat(-0.3332646f));
    p = _mm_add_ps(_mm_mul_ps(p, v2), Splat(0.99999946f));
    p = _mm_mul_ps(v, p);
    __m128 flipped = _mm_sub_ps(Splat(1.5707964f), p);
    return _mm_or_ps(_mm_and_ps(large, flipped), _mm_andnot_ps(large, p));
}

// ---- Quaternions and transforms ---------------------------------------------------------------

inline float4 Conjugate(const float4& q) { return float4(-q.x, -q.y, -q.z, q.w); }

// Hamilton product a b.
inline float4 QuatMul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// q turned into p's hemisphere: negated when their dot product is negative.
inline __m128 Hemisphere4(__m128 p, __m128 q)
{
    __m128 negative = _mm_cmplt_ps(Dot4(p, q), _mm_setzero_ps());
    return _mm_xor_ps(q, _mm_and_ps(negative, Splat(-0.0f)));
}

// q scaled towards the identity by w: normalise(x w, y w, z w, w-lane kept).
inline float4 QuatWeight(const float4& q, float w)
{
    return Normalize(float4(q.x * w, q.y * w, q.z * w, q.w));
}
}
