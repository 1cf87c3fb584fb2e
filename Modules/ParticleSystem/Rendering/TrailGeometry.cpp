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

uint8_t* BuildTrailStrip(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                         const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount)
{
    ComputeLineSegments(segments, pointsToView, points, pointCount, false, params.width, 0);
    return EmitStrip<false>(out, segments, params, viewToWorld);
}

uint8_t* BuildTrailStripLit(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                            const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount)
{
    ComputeLineSegments(segments, pointsToView, points, pointCount, false, params.width, 0);
    return EmitStrip<true>(out, segments, params, viewToWorld);
}

uint8_t* WriteTrailStrip(uint8_t* out, const LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& viewToWorld, bool lit)
{
    return lit ? EmitStrip<true>(out, segments, params, viewToWorld) : EmitStrip<false>(out, segments, params, viewToWorld);
}
