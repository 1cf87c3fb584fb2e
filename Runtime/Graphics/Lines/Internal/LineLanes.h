#pragma once
// Four-lane helpers of the line analysis (SSE2 only). Each one gives, lane by lane, the bits of
// the scalar expression named beside it, NaN included, so that the four-lane analysis and the
// scalar rule of a single point agree exactly.
#include <emmintrin.h>

namespace linelanes
{
// mask ? a : b
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128 SignBits()
{
    return _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u)));
}

// std::fabs(x)
inline __m128 Abs(__m128 x)
{
    return _mm_andnot_ps(SignBits(), x);
}

// std::max(a, b): a < b ? b : a (a NaN a keeps it).
inline __m128 MaxLikeStd(__m128 a, __m128 b)
{
    return _mm_max_ps(b, a);
}

// std::copysign(std::max(std::fabs(x), floor), x)
inline __m128 AwayFromZero(__m128 x, __m128 floor)
{
    return _mm_or_ps(_mm_and_ps(SignBits(), x), MaxLikeStd(Abs(x), floor));
}

// std::clamp(x, lo, hi): x < lo ? lo : (hi < x ? hi : x).
inline __m128 ClampLikeStd(__m128 x, __m128 lo, __m128 hi)
{
    const __m128 upper = Select(_mm_cmplt_ps(hi, x), hi, x);
    return Select(_mm_cmplt_ps(x, lo), lo, upper);
}

// x > 0 ? (x < 1 ? x : 1) : 0
inline __m128 Clamp01(__m128 x)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 below = Select(_mm_cmplt_ps(x, one), x, one);
    return _mm_and_ps(_mm_cmpgt_ps(x, _mm_setzero_ps()), below);
}

// length > 0 ? (x * (1 / length), y * (1 / length)) : (0, 0) with length = sqrt(x * x + y * y):
// one division for both coordinates.
inline void NormalizeLanes(__m128& x, __m128& y)
{
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
    const __m128 positive = _mm_cmpgt_ps(length, _mm_setzero_ps());
    const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), length);
    x = _mm_and_ps(positive, _mm_mul_ps(x, inverse));
    y = _mm_and_ps(positive, _mm_mul_ps(y, inverse));
}
}
