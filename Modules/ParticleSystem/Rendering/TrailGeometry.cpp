#include "Modules/ParticleSystem/Rendering/TrailGeometry.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Internal/ColorLookup8.h"
#include "Modules/ParticleSystem/Internal/GradientColorPass.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Graphics/Lines/LineVertexLanes.h"

uint64_t CountTrailVertices(const ParticleSystemParticles& particles)
{
    if (!particles.UsesTrails() || particles.GetTrailRingLength() == 0)
        return 0;
    const size_t rows = std::min(particles.GetCount(), particles.GetTrailRows());
    uint64_t total = 0;
    for (size_t i = 0; i < rows; ++i)
        total += TrailStripVertexCount(particles.TrailCounts()[i]);
    return total;
}

namespace
{
// 1/x by the estimate refined twice; the estimate alone where the refinement is not a number.
float Reciprocal(float x)
{
    const float e0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
    uint32_t bits = 0x40000002u;
    float almostTwo;
    std::memcpy(&almostTwo, &bits, 4);
    const float e1 = (almostTwo - x * e0) * e0;
    const float e2 = (2.0f - x * e1) * e1;
    return std::isnan(e2) ? e0 : e2;
}

uint32_t PackColor(ColorRGBA32 c, bool swap)
{
    if (swap)
        std::swap(c.r, c.b);
    uint32_t word;
    std::memcpy(&word, &c, 4);
    return word;
}

// The colour over the trail of a gradient mode that does not vary along it (one colour, or a
// random pick between two colours per particle).
bool ColorIsOneAlongTheTrail(const MinMaxGradient& gradient)
{
    return gradient.GetMode() == kGradientModeColor || gradient.GetMode() == kGradientModeRandomBetweenColors;
}

// The same for the width: one constant, or a random pick between two constants.
bool WidthIsOneAlongTheTrail(const MinMaxCurve& curve)
{
    return curve.GetMode() == kCurveModeConstant || curve.GetMode() == kCurveModeRandomBetweenConstants;
}

uint32_t PointColor(const TrailStripParams& params, float t)
{
    const ColorRGBA32 overTrail = colorpass::EvaluateOne(*params.colorOverTrail, t, params.colorRandom);
    return PackColor(colorlookup8::Mul256(params.color, overTrail), params.swapColorBytes);
}

float HalfWidth(const TrailStripParams& params, float t)
{
    return 0.5f * params.widthOverTrail->Evaluate(t, params.widthRandom) * params.width;
}

// The vertices of one trail point in the short form: the point placed once, its offset carried
// through the linear part of the output matrix (p +- a in camera space, up to rounding).
inline uint8_t* WritePointShort(uint8_t* out, const linevertex::OutputFrame& frame, const Vector3f& p, const Vector2f& side, float half,
                                __m128 colorLane, float u, int32_t i, int32_t last)
{
    using namespace linevertex;
    const __m128 world = frame.Place(p.x, p.y, p.z);
    const __m128 offset = frame.Offset(half * side.x, half * side.y);
    const __m128 plus = WithColor(_mm_add_ps(world, offset), colorLane);
    const __m128 minus = WithColor(_mm_sub_ps(world, offset), colorLane);
    const __m128 upper = TextureLanes(u, 1.0f);
    const __m128 lower = TextureLanes(u, 0.0f);
    if (i == 0)
    {
        out = StoreVertex(out, plus, upper);
        out = StoreVertex(out, plus, upper);
        return StoreVertex(out, minus, lower);
    }
    if (i < last)
    {
        // The builder's inner offsets point the other way from its side directions, so the
        // first vertex of every pair stays on one side of the ribbon.
        out = StoreVertex(out, minus, upper);
        return StoreVertex(out, plus, lower);
    }
    out = StoreVertex(out, plus, upper);
    out = StoreVertex(out, minus, lower);
    return StoreVertex(out, minus, lower);
}

// The vertices of one trail point in the long form, each carried to the output whole.
inline uint8_t* WritePointLit(uint8_t* out, const Matrix4x4f& viewToWorld, const Vector3f& p, const Vector2f& side, float half, uint32_t color,
                              float u, const Vector2f& tangentSide, int32_t i, int32_t last)
{
    const Vector3f plus(p.x + half * side.x, p.y + half * side.y, p.z);
    const Vector3f minus(p.x + -1.0f * half * side.x, p.y + -1.0f * half * side.y, p.z);
    if (i == 0)
    {
        out = WriteLineVertexWithLighting(out, viewToWorld, plus, color, u, tangentSide, 1.0f);
        out = WriteLineVertexWithLighting(out, viewToWorld, plus, color, u, tangentSide, 1.0f);
        return WriteLineVertexWithLighting(out, viewToWorld, minus, color, u, tangentSide, 0.0f);
    }
    if (i < last)
    {
        out = WriteLineVertexWithLighting(out, viewToWorld, minus, color, u, tangentSide, 1.0f);
        return WriteLineVertexWithLighting(out, viewToWorld, plus, color, u, tangentSide, 0.0f);
    }
    out = WriteLineVertexWithLighting(out, viewToWorld, plus, color, u, tangentSide, 1.0f);
    out = WriteLineVertexWithLighting(out, viewToWorld, minus, color, u, tangentSide, 0.0f);
    return WriteLineVertexWithLighting(out, viewToWorld, minus, color, u, tangentSide, 0.0f);
}

template<bool Lit>
uint8_t* EmitStrip(uint8_t* out, const LineSegments& s, const TrailStripParams& params, const Matrix4x4f& viewToWorld)
{
    const int32_t n = s.count;
    const int32_t mode = params.textureMode;
    const bool perSegment = mode == kTrailTextureDistributePerSegment || mode == kTrailTextureRepeatPerSegment;
    const float invD = Reciprocal(s.totalLength);
    const float invSeg = perSegment ? Reciprocal(float(n - 1)) : 0.0f;
    const float uScale = mode == kTrailTextureTile ? s.totalLength : (mode == kTrailTextureRepeatPerSegment ? float(n - 1) : 1.0f);
    const int32_t last = n - 1;
    // What does not vary along the trail is evaluated once.
    const bool oneColor = ColorIsOneAlongTheTrail(*params.colorOverTrail);
    const bool oneWidth = WidthIsOneAlongTheTrail(*params.widthOverTrail);
    uint32_t color = oneColor ? PointColor(params, 0.0f) : 0;
    float half = oneWidth ? HalfWidth(params, 0.0f) : 0.0f;
    const linevertex::OutputFrame frame(viewToWorld);
    __m128 colorLane = linevertex::ColorLane(color);
    float distance = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        distance += s.segmentLengths[i];
        const float along = perSegment ? float(i) * invSeg : distance * invD;
        const float u = along * uScale;
        const float t = std::clamp(along, 0.0f, 1.0f);
        if (!oneColor)
        {
            color = PointColor(params, t);
            colorLane = linevertex::ColorLane(color);
        }
        if (!oneWidth)
            half = HalfWidth(params, t);
        const Vector3f p = s.Position(i);
        const Vector2f side = i == 0 ? s.Normal(std::min(1, last)) : (i < last ? s.Miter(i - 1) : s.Normal(last));
        if constexpr (Lit)
            out = WritePointLit(out, viewToWorld, p, side, half, color, u, s.Normal(std::min(i + 1, last)), i, last);
        else
            out = WritePointShort(out, frame, p, side, half, colorLane, u, i, last);
    }
    return out;
}
}

namespace
{
// The short-form strip a group of points at a time. Every point gives a pair of vertices either side of
// it, A = p + h s and B = p - h s, where the side s is the point's normal at the two ends and the
// reversed miter inside (so the first vertex of every pair stays on one side of the ribbon); the
// strip is A of the first point, the pairs, and B of the last point. Every value is what the
// point-at-a-time form computes (the same operations in the same order, lane by lane): a reversed
// side gives the reversed offset exactly.

// What one trail's short strip needs besides its points, worked out once per trail.
struct ShortStripScalars
{
    int32_t last;
    bool perSegment, oneColor, oneWidth;
    float invD, invSeg, uScale;
    uint32_t color;
    float half;
};

ShortStripScalars ShortStripScalarsOf(const LineSegments& s, const TrailStripParams& params)
{
    const int32_t n = s.count;
    const int32_t mode = params.textureMode;
    ShortStripScalars c;
    c.last = n - 1;
    c.perSegment = mode == kTrailTextureDistributePerSegment || mode == kTrailTextureRepeatPerSegment;
    c.invD = Reciprocal(s.totalLength);
    c.invSeg = c.perSegment ? Reciprocal(float(n - 1)) : 0.0f;
    c.uScale = mode == kTrailTextureTile ? s.totalLength : (mode == kTrailTextureRepeatPerSegment ? float(n - 1) : 1.0f);
    // What does not vary along the trail is evaluated once.
    c.oneColor = ColorIsOneAlongTheTrail(*params.colorOverTrail);
    c.oneWidth = WidthIsOneAlongTheTrail(*params.widthOverTrail);
    c.color = c.oneColor ? PointColor(params, 0.0f) : 0u;
    c.half = c.oneWidth ? HalfWidth(params, 0.0f) : 0.0f;
    return c;
}

// The colours and half widths of the lanes that vary along the trail, point by point.
template<int32_t kLanes>
inline __attribute__((always_inline)) void PointColorsAndWidths(const ShortStripScalars& c, const TrailStripParams& params, const float* along,
                                                                int32_t lanes, uint32_t* colors, float* halves)
{
    for (int32_t k = 0; k < lanes && k < kLanes; ++k)
    {
        const float t = std::clamp(along[k], 0.0f, 1.0f);
        if (!c.oneColor)
            colors[k] = PointColor(params, t);
        if (!c.oneWidth)
            halves[k] = HalfWidth(params, t);
    }
}

struct ShortStripSetup
{
    const LineSegments* s;
    const TrailStripParams* params;
    ShortStripScalars c;
    __m128 color, half;
    __m128 c0x, c0y, c0z, c1x, c1y, c1z, c2x, c2y, c2z, c3x, c3y, c3z;
    __m128 firstSideX, firstSideY, lastSideX, lastSideY;
};

inline __m128 Splat(float v)
{
    return _mm_set1_ps(v);
}

inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The reversed miters of points i0 .. i0 + 3: miter k belongs to point k + 1.
inline __m128 ReversedMiters(const float* miters, int32_t i0)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    if (i0 > 0)
        return _mm_xor_ps(_mm_loadu_ps(miters + i0 - 1), sign);
    return _mm_xor_ps(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(_mm_loadu_ps(miters)), 4)), sign);
}

// The pairs of points i0 .. i0 + lanes - 1 at `pairs`.
inline __attribute__((always_inline)) void WriteShortGroup(const ShortStripSetup& g, int32_t i0, int32_t lanes, uint8_t* pairs)
{
    const LineSegments& s = *g.s;
    const __m128i index = _mm_add_epi32(_mm_set1_epi32(i0), _mm_setr_epi32(0, 1, 2, 3));
    const __m128 a = g.c.perSegment ? _mm_mul_ps(_mm_cvtepi32_ps(index), Splat(g.c.invSeg)) : _mm_mul_ps(_mm_loadu_ps(s.distances + i0), Splat(g.c.invD));
    const __m128 u = _mm_mul_ps(a, Splat(g.c.uScale));
    __m128 color = g.color, half = g.half;
    if (!g.c.oneColor || !g.c.oneWidth)
    {
        alignas(16) float along[4], halves[4];
        alignas(16) uint32_t colors[4];
        _mm_store_ps(along, a);
        _mm_store_ps(halves, half);
        _mm_store_si128(reinterpret_cast<__m128i*>(colors), _mm_castps_si128(color));
        PointColorsAndWidths<4>(g.c, *g.params, along, lanes, colors, halves);
        color = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(colors)));
        half = _mm_load_ps(halves);
    }
    const __m128 isFirst = _mm_castsi128_ps(_mm_cmpeq_epi32(index, _mm_setzero_si128()));
    const __m128 isLast = _mm_castsi128_ps(_mm_cmpeq_epi32(index, _mm_set1_epi32(g.c.last)));
    const __m128 inside = _mm_castsi128_ps(_mm_cmplt_epi32(index, _mm_set1_epi32(g.c.last)));
    // Lanes past the last point are never stored; their sides are kept at 0.
    __m128 sideX = _mm_and_ps(inside, ReversedMiters(s.miterX, i0));
    __m128 sideY = _mm_and_ps(inside, ReversedMiters(s.miterY, i0));
    sideX = Select(isFirst, g.firstSideX, Select(isLast, g.lastSideX, sideX));
    sideY = Select(isFirst, g.firstSideY, Select(isLast, g.lastSideY, sideY));

    const __m128 x = _mm_loadu_ps(s.x + i0), y = _mm_loadu_ps(s.y + i0), z = _mm_loadu_ps(s.z + i0);
    const __m128 wx = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(g.c0x, x), _mm_mul_ps(g.c1x, y)), _mm_mul_ps(g.c2x, z)), g.c3x);
    const __m128 wy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(g.c0y, x), _mm_mul_ps(g.c1y, y)), _mm_mul_ps(g.c2y, z)), g.c3y);
    const __m128 wz = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(g.c0z, x), _mm_mul_ps(g.c1z, y)), _mm_mul_ps(g.c2z, z)), g.c3z);
    const __m128 hx = _mm_mul_ps(half, sideX), hy = _mm_mul_ps(half, sideY);
    const __m128 ox = _mm_add_ps(_mm_mul_ps(g.c0x, hx), _mm_mul_ps(g.c1x, hy));
    const __m128 oy = _mm_add_ps(_mm_mul_ps(g.c0y, hx), _mm_mul_ps(g.c1y, hy));
    const __m128 oz = _mm_add_ps(_mm_mul_ps(g.c0z, hx), _mm_mul_ps(g.c1z, hy));
    __m128 a0 = _mm_add_ps(wx, ox), a1 = _mm_add_ps(wy, oy), a2 = _mm_add_ps(wz, oz), a3 = color;
    __m128 b0 = _mm_sub_ps(wx, ox), b1 = _mm_sub_ps(wy, oy), b2 = _mm_sub_ps(wz, oz), b3 = color;
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    const __m128 vertexA[4] = {a0, a1, a2, a3};
    const __m128 vertexB[4] = {b0, b1, b2, b3};
    // (u, 1) of A and (u, 0) of B, two points a register.
    const __m128 upper[2] = {_mm_unpacklo_ps(u, Splat(1.0f)), _mm_unpackhi_ps(u, Splat(1.0f))};
    const __m128 lower[2] = {_mm_unpacklo_ps(u, _mm_setzero_ps()), _mm_unpackhi_ps(u, _mm_setzero_ps())};
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4 && k < lanes; ++k)
    {
        // 48 bytes a pair: A's position and colour, then (u, 1, B.x, B.y), then (B.z, colour, u, 0).
        float* f = reinterpret_cast<float*>(pairs + 48 * k);
        const __m128 up = upper[k >> 1], low = lower[k >> 1];
        const __m128 middle = (k & 1) == 0 ? _mm_shuffle_ps(up, vertexB[k], _MM_SHUFFLE(1, 0, 1, 0)) : _mm_shuffle_ps(up, vertexB[k], _MM_SHUFFLE(1, 0, 3, 2));
        const __m128 end = (k & 1) == 0 ? _mm_shuffle_ps(vertexB[k], low, _MM_SHUFFLE(1, 0, 3, 2)) : _mm_shuffle_ps(vertexB[k], low, _MM_SHUFFLE(3, 2, 3, 2));
        _mm_storeu_ps(f, vertexA[k]);
        _mm_storeu_ps(f + 4, middle);
        _mm_storeu_ps(f + 8, end);
    }
}

// The strip's ends repeat the first pair's A and the last pair's B.
uint8_t* RepeatStripEnds(uint8_t* out, int32_t n)
{
    uint8_t* const end = out + kUnlitTrailVertexStride + 48 * n;
    std::memcpy(out, out + kUnlitTrailVertexStride, kUnlitTrailVertexStride);
    std::memcpy(end, end - kUnlitTrailVertexStride, kUnlitTrailVertexStride);
    return end + kUnlitTrailVertexStride;
}

uint8_t* EmitShortStripSse(uint8_t* out, const LineSegments& s, const TrailStripParams& params, const Matrix4x4f& viewToWorld)
{
    const int32_t n = s.count;
    ShortStripSetup g;
    g.s = &s;
    g.params = &params;
    g.c = ShortStripScalarsOf(s, params);
    g.color = _mm_castsi128_ps(_mm_set1_epi32(int32_t(g.c.color)));
    g.half = Splat(g.c.half);
    const float* m = viewToWorld.m_Data;
    g.c0x = Splat(m[0]), g.c0y = Splat(m[1]), g.c0z = Splat(m[2]);
    g.c1x = Splat(m[4]), g.c1y = Splat(m[5]), g.c1z = Splat(m[6]);
    g.c2x = Splat(m[8]), g.c2y = Splat(m[9]), g.c2z = Splat(m[10]);
    g.c3x = Splat(m[12]), g.c3y = Splat(m[13]), g.c3z = Splat(m[14]);
    g.firstSideX = Splat(s.normalX[1]), g.firstSideY = Splat(s.normalY[1]);
    g.lastSideX = Splat(s.normalX[g.c.last]), g.lastSideY = Splat(s.normalY[g.c.last]);

    uint8_t* const pairs = out + kUnlitTrailVertexStride;
    for (int32_t i0 = 0; i0 < n; i0 += 4)
        WriteShortGroup(g, i0, std::min(4, n - i0), pairs + 48 * i0);
    return RepeatStripEnds(out, n);
}

#pragma GCC push_options
#pragma GCC target("avx2")
// The same strip eight points a register: each half of a register holds four points, as the
// four-point form's register does, and every lane runs the same operations, so the same bytes.
struct ShortStripSetup8
{
    const LineSegments* s;
    const TrailStripParams* params;
    ShortStripScalars c;
    __m256 color, half;
    __m256 c0x, c0y, c0z, c1x, c1y, c1z, c2x, c2y, c2z, c3x, c3y, c3z;
    __m256 firstSideX, firstSideY, lastSideX, lastSideY;
};

inline __m256 Splat8(float v)
{
    return _mm256_set1_ps(v);
}

inline __m256 Select8(__m256 mask, __m256 a, __m256 b)
{
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

// The reversed miters of points i0 .. i0 + 7 (lane 0 of the first group is replaced by the first
// point's side).
inline __m256 ReversedMiters8(const float* miters, int32_t i0)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    if (i0 > 0)
        return _mm256_xor_ps(_mm256_loadu_ps(miters + i0 - 1), sign);
    return _mm256_xor_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(miters), _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6)), sign);
}

// Two 4x4 transposes, one per half, as _MM_TRANSPOSE4_PS does them.
inline __attribute__((always_inline)) void TransposeHalves(__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

inline __attribute__((always_inline)) void WriteShortGroup8(const ShortStripSetup8& g, int32_t i0, int32_t lanes, uint8_t* pairs)
{
    const LineSegments& s = *g.s;
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 a =
        g.c.perSegment ? _mm256_mul_ps(_mm256_cvtepi32_ps(index), Splat8(g.c.invSeg)) : _mm256_mul_ps(_mm256_loadu_ps(s.distances + i0), Splat8(g.c.invD));
    const __m256 u = _mm256_mul_ps(a, Splat8(g.c.uScale));
    __m256 color = g.color, half = g.half;
    if (!g.c.oneColor || !g.c.oneWidth)
    {
        alignas(32) float along[8], halves[8];
        alignas(32) uint32_t colors[8];
        _mm256_store_ps(along, a);
        _mm256_store_ps(halves, half);
        _mm256_store_ps(reinterpret_cast<float*>(colors), color);
        PointColorsAndWidths<8>(g.c, *g.params, along, lanes, colors, halves);
        color = _mm256_load_ps(reinterpret_cast<const float*>(colors));
        half = _mm256_load_ps(halves);
    }
    const __m256 isFirst = _mm256_castsi256_ps(_mm256_cmpeq_epi32(index, _mm256_setzero_si256()));
    const __m256 isLast = _mm256_castsi256_ps(_mm256_cmpeq_epi32(index, _mm256_set1_epi32(g.c.last)));
    const __m256 inside = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(g.c.last), index));
    // Lanes past the last point are never stored; their sides are kept at 0.
    __m256 sideX = _mm256_and_ps(inside, ReversedMiters8(s.miterX, i0));
    __m256 sideY = _mm256_and_ps(inside, ReversedMiters8(s.miterY, i0));
    sideX = Select8(isFirst, g.firstSideX, Select8(isLast, g.lastSideX, sideX));
    sideY = Select8(isFirst, g.firstSideY, Select8(isLast, g.lastSideY, sideY));

    const __m256 x = _mm256_loadu_ps(s.x + i0), y = _mm256_loadu_ps(s.y + i0), z = _mm256_loadu_ps(s.z + i0);
    const __m256 wx = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(g.c0x, x), _mm256_mul_ps(g.c1x, y)), _mm256_mul_ps(g.c2x, z)), g.c3x);
    const __m256 wy = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(g.c0y, x), _mm256_mul_ps(g.c1y, y)), _mm256_mul_ps(g.c2y, z)), g.c3y);
    const __m256 wz = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(g.c0z, x), _mm256_mul_ps(g.c1z, y)), _mm256_mul_ps(g.c2z, z)), g.c3z);
    const __m256 hx = _mm256_mul_ps(half, sideX), hy = _mm256_mul_ps(half, sideY);
    const __m256 ox = _mm256_add_ps(_mm256_mul_ps(g.c0x, hx), _mm256_mul_ps(g.c1x, hy));
    const __m256 oy = _mm256_add_ps(_mm256_mul_ps(g.c0y, hx), _mm256_mul_ps(g.c1y, hy));
    const __m256 oz = _mm256_add_ps(_mm256_mul_ps(g.c0z, hx), _mm256_mul_ps(g.c1z, hy));
    __m256 a0 = _mm256_add_ps(wx, ox), a1 = _mm256_add_ps(wy, oy), a2 = _mm256_add_ps(wz, oz), a3 = color;
    __m256 b0 = _mm256_sub_ps(wx, ox), b1 = _mm256_sub_ps(wy, oy), b2 = _mm256_sub_ps(wz, oz), b3 = color;
    TransposeHalves(a0, a1, a2, a3);
    TransposeHalves(b0, b1, b2, b3);
    const __m256 vertexA[4] = {a0, a1, a2, a3};
    const __m256 vertexB[4] = {b0, b1, b2, b3};
    const __m256 upper[2] = {_mm256_unpacklo_ps(u, Splat8(1.0f)), _mm256_unpackhi_ps(u, Splat8(1.0f))};
    const __m256 lower[2] = {_mm256_unpacklo_ps(u, _mm256_setzero_ps()), _mm256_unpackhi_ps(u, _mm256_setzero_ps())};
#pragma GCC unroll 4
    for (int32_t k = 0; k < 4 && k < lanes; ++k)
    {
        // Register k holds point k in its low half and point k + 4 in its high half.
        const __m256 up = upper[k >> 1], low = lower[k >> 1];
        const __m256 middle =
            (k & 1) == 0 ? _mm256_shuffle_ps(up, vertexB[k], _MM_SHUFFLE(1, 0, 1, 0)) : _mm256_shuffle_ps(up, vertexB[k], _MM_SHUFFLE(1, 0, 3, 2));
        const __m256 end =
            (k & 1) == 0 ? _mm256_shuffle_ps(vertexB[k], low, _MM_SHUFFLE(1, 0, 3, 2)) : _mm256_shuffle_ps(vertexB[k], low, _MM_SHUFFLE(3, 2, 3, 2));
        float* f = reinterpret_cast<float*>(pairs + 48 * k);
        _mm_storeu_ps(f, _mm256_castps256_ps128(vertexA[k]));
        _mm_storeu_ps(f + 4, _mm256_castps256_ps128(middle));
        _mm_storeu_ps(f + 8, _mm256_castps256_ps128(end));
        if (k + 4 < lanes)
        {
            float* h = reinterpret_cast<float*>(pairs + 48 * (k + 4));
            _mm_storeu_ps(h, _mm256_extractf128_ps(vertexA[k], 1));
            _mm_storeu_ps(h + 4, _mm256_extractf128_ps(middle, 1));
            _mm_storeu_ps(h + 8, _mm256_extractf128_ps(end, 1));
        }
    }
}

__attribute__((noinline)) uint8_t* EmitShortStripAvx2(uint8_t* out, const LineSegments& s, const TrailStripParams& params, const Matrix4x4f& viewToWorld)
{
    const int32_t n = s.count;
    ShortStripSetup8 g;
    g.s = &s;
    g.params = &params;
    g.c = ShortStripScalarsOf(s, params);
    g.color = _mm256_castsi256_ps(_mm256_set1_epi32(int32_t(g.c.color)));
    g.half = Splat8(g.c.half);
    const float* m = viewToWorld.m_Data;
    g.c0x = Splat8(m[0]), g.c0y = Splat8(m[1]), g.c0z = Splat8(m[2]);
    g.c1x = Splat8(m[4]), g.c1y = Splat8(m[5]), g.c1z = Splat8(m[6]);
    g.c2x = Splat8(m[8]), g.c2y = Splat8(m[9]), g.c2z = Splat8(m[10]);
    g.c3x = Splat8(m[12]), g.c3y = Splat8(m[13]), g.c3z = Splat8(m[14]);
    g.firstSideX = Splat8(s.normalX[1]), g.firstSideY = Splat8(s.normalY[1]);
    g.lastSideX = Splat8(s.normalX[g.c.last]), g.lastSideY = Splat8(s.normalY[g.c.last]);

    uint8_t* const pairs = out + kUnlitTrailVertexStride;
    for (int32_t i0 = 0; i0 < n; i0 += 8)
        WriteShortGroup8(g, i0, std::min(8, n - i0), pairs + 48 * i0);
    return RepeatStripEnds(out, n);
}
#pragma GCC pop_options

uint8_t* EmitShortStrip(uint8_t* out, const LineSegments& s, const TrailStripParams& params, const Matrix4x4f& viewToWorld)
{
    return LineSegmentsUseEightLanes() ? EmitShortStripAvx2(out, s, params, viewToWorld) : EmitShortStripSse(out, s, params, viewToWorld);
}
}

uint8_t* BuildTrailStrip(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                         const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount)
{
    ComputeLineSegments(segments, pointsToView, points, pointCount, false, params.width, 0);
    return WriteTrailStrip(out, segments, params, viewToWorld, false);
}

uint8_t* BuildTrailStripLit(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                            const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount)
{
    ComputeLineSegments(segments, pointsToView, points, pointCount, false, params.width, 0);
    return EmitStrip<true>(out, segments, params, viewToWorld);
}

uint8_t* WriteTrailStrip(uint8_t* out, const LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& viewToWorld, bool lit)
{
    if (lit)
        return EmitStrip<true>(out, segments, params, viewToWorld);
    return segments.count >= 2 ? EmitShortStrip(out, segments, params, viewToWorld) : EmitStrip<false>(out, segments, params, viewToWorld);
}
