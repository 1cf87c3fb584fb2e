#pragma once
// Four-lane kernels of transform arithmetic shared by the pose conversions and the solvers.
#include "Runtime/Animation/AnimationMath.h"

namespace math
{
// x, y, z of a x b; lane w is 0.
inline __m128 Cross4(__m128 a, __m128 b)
{
    __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYZX), _mm_mul_ps(aYZX, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}

inline __m128 SplatW(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)); }

// Sum of the x, y, z products, in every lane.
inline __m128 Dot3(__m128 a, __m128 b)
{
    __m128 m = _mm_mul_ps(a, b);
    __m128 x = _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 0, 0, 0));
    __m128 y = _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 z = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(x, y), z);
}

// Hamilton product a b.
__attribute__((always_inline)) inline __m128 QuatMul4(__m128 a, __m128 b)
{
    const __m128 wOnly = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(SplatW(a), b), _mm_mul_ps(SplatW(b), a)), Cross4(a, b));
    // Lane w now holds 2 a.w b.w; the product's w is a.w b.w minus the dot product of x, y, z.
    return _mm_sub_ps(r, _mm_and_ps(wOnly, Dot4(a, b)));
}

inline __m128 QuatConjugate4(__m128 q)
{
    return _mm_xor_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), int(0x80000000), int(0x80000000))));
}

// q v q*, lane w of v kept.
inline __m128 QuatRotate4(__m128 q, __m128 v)
{
    __m128 t = Cross4(q, v);
    t = _mm_add_ps(t, t);
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(SplatW(q), t)), Cross4(q, t));
}

inline float3 QuatRotate(const float4& q, const float3& v) { return float3(QuatRotate4(q.Load(), v.Load())); }

inline float Length3(__m128 v) { return std::sqrt(_mm_cvtss_f32(Dot3(v, v))); }

// The parent's transform applied to a child's: translation through the parent's scale and
// rotation, rotation and scale composed (the rotation not normalised).
inline void ComposeXform(const xform& parent, const xform& local, xform& global)
{
    __m128 ps = parent.s.Load();
    __m128 pq = parent.q.Load();
    global.t.Store(_mm_add_ps(parent.t.Load(), QuatRotate4(pq, _mm_mul_ps(ps, local.t.Load()))));
    global.q.Store(QuatMul4(pq, local.q.Load()));
    global.s.Store(_mm_mul_ps(local.s.Load(), ps));
}

// The inverse step: a child's transform relative to its parent. A scale lane below 1e-9 gives 0.
inline void RelativeXform(const xform& parent, const xform& global, xform& local)
{
    __m128 inverseScale = Reciprocal4(parent.s.Load());
    __m128 inverseQ = QuatConjugate4(parent.q.Load());
    local.t.Store(_mm_mul_ps(QuatRotate4(inverseQ, _mm_sub_ps(global.t.Load(), parent.t.Load())), inverseScale));
    local.q.Store(QuatMul4(inverseQ, global.q.Load()));
    local.s.Store(_mm_mul_ps(global.s.Load(), inverseScale));
}
}
