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
// The short-form strip four points at a time. Every point gives a pair of vertices either side of
// it, A = p + h s and B = p - h s, where the side s is the point's normal at the two ends and the
// reversed miter inside (so the first vertex of every pair stays on one side of the ribbon); the
// strip is A of the first point, the pairs, and B of the last point. Every value is what the
// point-at-a-time form computes (the same operations in the same order, lane by lane): a reversed
// side gives the reversed offset exactly.
struct ShortStripSetup
{
    const LineSegments* s;
    const TrailStripParams* params;
    int32_t last;
    bool perSegment, oneColor, oneWidth;
    float invD, invSeg, uScale;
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

// The pairs of points i0 .. i0 + lanes - 1 at `pairs`; `distance` runs on over their segments.
inline __attribute__((always_inline)) void WriteShortGroup(const ShortStripSetup& g, int32_t i0, int32_t lanes, float& distance, uint8_t* pairs)
{
    const LineSegments& s = *g.s;
    // The running distance one point after the other, kept in registers (a vector load of values
    // just stored one by one would wait for the stores).
    const float* lengths = s.segmentLengths + i0;
    const float d0 = distance + lengths[0];
    const float d1 = lanes > 1 ? d0 + lengths[1] : d0;
    const float d2 = lanes > 2 ? d1 + lengths[2] : d1;
    const float d3 = lanes > 3 ? d2 + lengths[3] : d2;
    distance = d3;
    const __m128i index = _mm_add_epi32(_mm_set1_epi32(i0), _mm_setr_epi32(0, 1, 2, 3));
    const __m128 running = _mm_movelh_ps(_mm_unpacklo_ps(_mm_set_ss(d0), _mm_set_ss(d1)), _mm_unpacklo_ps(_mm_set_ss(d2), _mm_set_ss(d3)));
    const __m128 a = g.perSegment ? _mm_mul_ps(_mm_cvtepi32_ps(index), Splat(g.invSeg)) : _mm_mul_ps(running, Splat(g.invD));
    const __m128 u = _mm_mul_ps(a, Splat(g.uScale));
    __m128 color = g.color, half = g.half;
    if (!g.oneColor || !g.oneWidth)
    {
        alignas(16) float along[4], halves[4];
        alignas(16) uint32_t colors[4];
        _mm_store_ps(along, a);
        _mm_store_ps(halves, half);
        _mm_store_si128(reinterpret_cast<__m128i*>(colors), _mm_castps_si128(color));
        for (int32_t k = 0; k < lanes; ++k)
        {
            const float t = std::clamp(along[k], 0.0f, 1.0f);
            if (!g.oneColor)
                colors[k] = PointColor(*g.params, t);
            if (!g.oneWidth)
                halves[k] = HalfWidth(*g.params, t);
        }
        color = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(colors)));
        half = _mm_load_ps(halves);
    }
    const __m128 isFirst = _mm_castsi128_ps(_mm_cmpeq_epi32(index, _mm_setzero_si128()));
    const __m128 isLast = _mm_castsi128_ps(_mm_cmpeq_epi32(index, _mm_set1_epi32(g.last)));
    const __m128 inside = _mm_castsi128_ps(_mm_cmplt_epi32(index, _mm_set1_epi32(g.last)));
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

inline __attribute__((always_inline)) uint8_t* EmitShortStripBody(uint8_t* out, const LineSegments& s, const TrailStripParams& params,
                                                                  const Matrix4x4f& viewToWorld)
{
    const int32_t n = s.count;
    const int32_t mode = params.textureMode;
    ShortStripSetup g;
    g.s = &s;
    g.params = &params;
    g.last = n - 1;
    g.perSegment = mode == kTrailTextureDistributePerSegment || mode == kTrailTextureRepeatPerSegment;
    g.invD = Reciprocal(s.totalLength);
    g.invSeg = g.perSegment ? Reciprocal(float(n - 1)) : 0.0f;
    g.uScale = mode == kTrailTextureTile ? s.totalLength : (mode == kTrailTextureRepeatPerSegment ? float(n - 1) : 1.0f);
    // What does not vary along the trail is evaluated once.
    g.oneColor = ColorIsOneAlongTheTrail(*params.colorOverTrail);
    g.oneWidth = WidthIsOneAlongTheTrail(*params.widthOverTrail);
    g.color = _mm_castsi128_ps(_mm_set1_epi32(int32_t(g.oneColor ? PointColor(params, 0.0f) : 0u)));
    g.half = Splat(g.oneWidth ? HalfWidth(params, 0.0f) : 0.0f);
    const float* m = viewToWorld.m_Data;
    g.c0x = Splat(m[0]), g.c0y = Splat(m[1]), g.c0z = Splat(m[2]);
    g.c1x = Splat(m[4]), g.c1y = Splat(m[5]), g.c1z = Splat(m[6]);
    g.c2x = Splat(m[8]), g.c2y = Splat(m[9]), g.c2z = Splat(m[10]);
    g.c3x = Splat(m[12]), g.c3y = Splat(m[13]), g.c3z = Splat(m[14]);
    g.firstSideX = Splat(s.normalX[1]), g.firstSideY = Splat(s.normalY[1]);
    g.lastSideX = Splat(s.normalX[g.last]), g.lastSideY = Splat(s.normalY[g.last]);

    uint8_t* const pairs = out + kUnlitTrailVertexStride;
    float distance = 0.0f;
    int32_t i0 = 0;
    for (; i0 + 4 <= n; i0 += 4)
        WriteShortGroup(g, i0, 4, distance, pairs + 48 * i0);
    if (i0 < n)
        WriteShortGroup(g, i0, n - i0, distance, pairs + 48 * i0);
    // The strip's ends repeat the first pair's A and the last pair's B.
    uint8_t* const end = pairs + 48 * n;
    std::memcpy(out, pairs, kUnlitTrailVertexStride);
    std::memcpy(end, end - kUnlitTrailVertexStride, kUnlitTrailVertexStride);
    return end + kUnlitTrailVertexStride;
}

// The same operations in either encoding (the AVX copy only gets the three-operand forms), so the
// same bytes.
__attribute__((target("avx"), noinline)) uint8_t* EmitShortStripAvx(uint8_t* out, const LineSegments& s, const TrailStripParams& params,
                                                                     const Matrix4x4f& viewToWorld)
{
    return EmitShortStripBody(out, s, params, viewToWorld);
}

__attribute__((noinline)) uint8_t* EmitShortStripSse(uint8_t* out, const LineSegments& s, const TrailStripParams& params, const Matrix4x4f& viewToWorld)
{
    return EmitShortStripBody(out, s, params, viewToWorld);
}

uint8_t* EmitShortStrip(uint8_t* out, const LineSegments& s, const TrailStripParams& params, const Matrix4x4f& viewToWorld)
{
    static const bool s_Avx = __builtin_cpu_supports("avx");
    return s_Avx ? EmitShortStripAvx(out, s, params, viewToWorld) : EmitShortStripSse(out, s, params, viewToWorld);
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
