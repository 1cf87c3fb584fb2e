#pragma once
// Short-form line vertices (position, colour, u, v: 24 bytes) written from vector registers,
// shared by the line strip builder and the particle trails. A strip's vertices come in pairs
// either side of a point, p + o and p - o: the output transform is affine, so the point is carried
// to the output once and the offset through the linear part alone, instead of every vertex whole
// (the two differ by rounding only).
#include <cstdint>
#include <emmintrin.h>
#include "Runtime/Math/Matrix4x4f.h"

namespace linevertex
{
// The output matrix by columns, held in registers.
struct OutputFrame
{
    explicit OutputFrame(const Matrix4x4f& m)
        : c0(_mm_loadu_ps(m.m_Data)), c1(_mm_loadu_ps(m.m_Data + 4)), c2(_mm_loadu_ps(m.m_Data + 8)), c3(_mm_loadu_ps(m.m_Data + 12))
    {
    }
    // The point (x, y, z, 1) in the output space: ((c0 x + c1 y) + c2 z) + c3, the order of the
    // scalar point transform (so the same bits); the fourth lane holds 1.
    __m128 Place(float x, float y, float z) const
    {
        const __m128 r = _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(x)), _mm_mul_ps(c1, _mm_set1_ps(y)));
        return _mm_add_ps(_mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(z))), c3);
    }
    // The offset (x, y, 0) in the output space: the linear part only, fourth lane 0.
    __m128 Offset(float x, float y) const { return _mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(x)), _mm_mul_ps(c1, _mm_set1_ps(y))); }
    __m128 c0, c1, c2, c3;
};

// The colour word in the fourth lane, where a placed point has its w.
inline __m128 ColorLane(uint32_t color)
{
    return _mm_castsi128_ps(_mm_slli_si128(_mm_cvtsi32_si128(int32_t(color)), 12));
}

// A placed position with the colour word in place of its w.
inline __m128 WithColor(__m128 position, __m128 colorLane)
{
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    return _mm_or_ps(_mm_and_ps(position, xyz), colorLane);
}

// (u, v) in the low half of a register.
inline __m128 TextureLanes(float u, float v)
{
    return _mm_setr_ps(u, v, 0.0f, 0.0f);
}

// One vertex: position and colour in one 16-byte store, u and v in one 8-byte store. Answers the
// address after it.
inline uint8_t* StoreVertex(uint8_t* out, __m128 positionAndColor, __m128 uv)
{
    _mm_storeu_ps(reinterpret_cast<float*>(out), positionAndColor);
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 16), uv);
    return out + 24;
}
}
