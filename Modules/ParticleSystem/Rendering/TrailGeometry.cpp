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
#include "Runtime/Graphics/Lines/LineRegisterLanes.h"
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
    const ColorRGBA32 overTrail = params.oneColorOverTrail ? params.colorOverTrailOnce : colorpass::EvaluateOne(*params.colorOverTrail, t, params.colorRandom);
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
// The short-form strip a register of points at a time. Every point gives a pair of vertices
// either side of it, A = p + h s and B = p - h s, where the side s is the point's normal at the
// two ends and the reversed miter inside (so the first vertex of every pair stays on one side of
// the ribbon); the strip is A of the first point, the pairs, and B of the last point. Every value
// is what the point-at-a-time form computes (the same operations in the same order, lane by
// lane): a reversed side gives the reversed offset exactly.

// What one trail's short strip needs besides its points, worked out once per trail.
struct ShortStripScalars
{
    int32_t last;
    bool perSegment, oneColor, oneWidth;
    float invD, invSeg, uScale;
    uint32_t color;
    float half;
};

// Inlined into the strip, which would otherwise take the scalars back from memory after the call.
inline __attribute__((always_inline)) ShortStripScalars ShortStripScalarsOf(const LineSegments& s, const TrailStripParams& params)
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

// The strip's last vertex: the last pair's B again at `end`, the address after that pair. Answers
// the address after the strip.
uint8_t* RepeatStripEnd(uint8_t* end)
{
    std::memcpy(end, end - kUnlitTrailVertexStride, kUnlitTrailVertexStride);
    return end + kUnlitTrailVertexStride;
}

// Lane types of TrailStripGroups.inc: four points a register (SSE2), or eight (AVX2), with what
// the strip needs beyond the arithmetic.
struct StripLanes4 : RegisterLanes4
{
    using I = __m128i;
    static V LoadWords(const uint32_t* p) { return _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(p))); }
    static void StoreWords(uint32_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }
    static V SplatWord(uint32_t w) { return _mm_castsi128_ps(_mm_set1_epi32(int32_t(w))); }
    // The point indices i0 .. i0 + 3, and tests on them.
    static I Index(int32_t i0) { return _mm_add_epi32(_mm_set1_epi32(i0), _mm_setr_epi32(0, 1, 2, 3)); }
    static V ToFloat(I i) { return _mm_cvtepi32_ps(i); }
    static V IndexIs(I i, int32_t v) { return _mm_castsi128_ps(_mm_cmpeq_epi32(i, _mm_set1_epi32(v))); }
    static V IndexBelow(I i, int32_t v) { return _mm_castsi128_ps(_mm_cmplt_epi32(i, _mm_set1_epi32(v))); }
    // The group's pairs, pair k from a[k], middle[k] and end[k].
    static void StoreGroup(uint8_t* pairs, int32_t lanes, const V* a, const V* middle, const V* end)
    {
        for (int32_t k = 0; k < 4 && k < lanes; ++k)
        {
            float* f = reinterpret_cast<float*>(pairs + 48 * k);
            _mm_storeu_ps(f, a[k]);
            _mm_storeu_ps(f + 4, middle[k]);
            _mm_storeu_ps(f + 8, end[k]);
        }
    }
};

namespace strip4
{
using L = StripLanes4;
#define TOVAN_STRIP
#define TOVAN_STRIP_INLINE inline __attribute__((always_inline))
#include "Modules/ParticleSystem/Internal/TrailStripGroups.inc"
#undef TOVAN_STRIP
#undef TOVAN_STRIP_INLINE
}

// Everything of the eight-lane form is built for AVX2 and called only when the processor has it.
struct StripLanes8 : RegisterLanes8
{
    using I = __m256i;
    TOVAN_LANES8_INLINE static V LoadWords(const uint32_t* p) { return _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(p))); }
    TOVAN_LANES8_INLINE static void StoreWords(uint32_t* p, V v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), _mm256_castps_si256(v)); }
    TOVAN_LANES8_INLINE static V SplatWord(uint32_t w) { return _mm256_castsi256_ps(_mm256_set1_epi32(int32_t(w))); }
    TOVAN_LANES8_INLINE static I Index(int32_t i0) { return _mm256_add_epi32(_mm256_set1_epi32(i0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
    TOVAN_LANES8_INLINE static V ToFloat(I i) { return _mm256_cvtepi32_ps(i); }
    TOVAN_LANES8_INLINE static V IndexIs(I i, int32_t v) { return _mm256_castsi256_ps(_mm256_cmpeq_epi32(i, _mm256_set1_epi32(v))); }
    TOVAN_LANES8_INLINE static V IndexBelow(I i, int32_t v) { return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(v), i)); }
    // The group's pairs: pair k from the low halves of a[k], middle[k] and end[k], pair k + 4
    // from their high halves. Two pairs side by side are 96 bytes, (A, middle) of the first, (end,
    // A) across the two and (middle, end) of the second: a full group leaves in twelve 32-byte
    // stores, each put together from two halves by one shuffle, where 16-byte ones would take
    // twenty-four stores, twelve of them each with an extract of a high half.
    TOVAN_LANES8_INLINE static void StoreGroup(uint8_t* pairs, int32_t lanes, const V* a, const V* middle, const V* end)
    {
        if (lanes == kWidth)
        {
#pragma GCC unroll 2
            for (int32_t k = 0; k < 4; k += 2)
            {
                float* f = reinterpret_cast<float*>(pairs + 48 * k);
                float* h = reinterpret_cast<float*>(pairs + 48 * (k + 4));
                _mm256_storeu_ps(f, _mm256_permute2f128_ps(a[k], middle[k], 0x20));
                _mm256_storeu_ps(f + 8, _mm256_permute2f128_ps(end[k], a[k + 1], 0x20));
                _mm256_storeu_ps(f + 16, _mm256_permute2f128_ps(middle[k + 1], end[k + 1], 0x20));
                _mm256_storeu_ps(h, _mm256_permute2f128_ps(a[k], middle[k], 0x31));
                _mm256_storeu_ps(h + 8, _mm256_permute2f128_ps(end[k], a[k + 1], 0x31));
                _mm256_storeu_ps(h + 16, _mm256_permute2f128_ps(middle[k + 1], end[k + 1], 0x31));
            }
            return;
        }
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4 && k < lanes; ++k)
        {
            float* f = reinterpret_cast<float*>(pairs + 48 * k);
            _mm_storeu_ps(f, _mm256_castps256_ps128(a[k]));
            _mm_storeu_ps(f + 4, _mm256_castps256_ps128(middle[k]));
            _mm_storeu_ps(f + 8, _mm256_castps256_ps128(end[k]));
            if (k + 4 < lanes)
            {
                float* h = reinterpret_cast<float*>(pairs + 48 * (k + 4));
                _mm_storeu_ps(h, _mm256_extractf128_ps(a[k], 1));
                _mm_storeu_ps(h + 4, _mm256_extractf128_ps(middle[k], 1));
                _mm_storeu_ps(h + 8, _mm256_extractf128_ps(end[k], 1));
            }
        }
    }
};

namespace strip8
{
using L = StripLanes8;
#define TOVAN_STRIP __attribute__((target("avx2"), noinline))
#define TOVAN_STRIP_INLINE TOVAN_LANES8_INLINE
#include "Modules/ParticleSystem/Internal/TrailStripGroups.inc"
#undef TOVAN_STRIP
#undef TOVAN_STRIP_INLINE
}

uint8_t* EmitShortStrips(uint8_t* out, const LineSegments* const* segments, const TrailStripParams* params, int32_t count, const Matrix4x4f& viewToWorld)
{
    return LineSegmentsUseEightLanes() ? strip8::EmitShortStrips(out, segments, params, count, viewToWorld)
                                       : strip4::EmitShortStrips(out, segments, params, count, viewToWorld);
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
    if (segments.count < 2)
        return EmitStrip<false>(out, segments, params, viewToWorld);
    const LineSegments* one = &segments;
    return EmitShortStrips(out, &one, &params, 1, viewToWorld);
}

uint8_t* WriteTrailStrips(uint8_t* out, const LineSegments* const* segments, const TrailStripParams* params, int32_t count, const Matrix4x4f& viewToWorld,
                          bool lit)
{
    for (int32_t t = 0; t < count;)
    {
        // Runs of short strips are written in one call, the rest one at a time.
        int32_t run = 0;
        while (!lit && t + run < count && segments[t + run]->count >= 2)
            ++run;
        if (run == 0)
        {
            out = WriteTrailStrip(out, *segments[t], params[t], viewToWorld, lit);
            ++t;
            continue;
        }
        out = EmitShortStrips(out, segments + t, params + t, run, viewToWorld);
        t += run;
    }
    return out;
}
