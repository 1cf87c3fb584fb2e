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

template<bool Lit>
uint8_t* WriteVertex(uint8_t* out, const Matrix4x4f& viewToWorld, const Vector3f& p, uint32_t color, float u, const Vector2f& tangentSide, float v)
{
    if constexpr (Lit)
        return WriteLineVertexWithLighting(out, viewToWorld, p, color, u, tangentSide, v);
    else
        return WriteLineVertex(out, viewToWorld, p, color, u, v);
}

template<bool Lit>
uint8_t* BuildStrip(uint8_t* out, LineSegments& s, const TrailStripParams& params, const Matrix4x4f& pointsToView, const Matrix4x4f& viewToWorld,
                    const Vector3f* points, int32_t n)
{
    ComputeLineSegments(s, pointsToView, points, n, false, params.width, 0);
    const int32_t mode = params.textureMode;
    const bool perSegment = mode == kTrailTextureDistributePerSegment || mode == kTrailTextureRepeatPerSegment;
    const float invD = Reciprocal(s.totalLength);
    const float invSeg = perSegment ? Reciprocal(float(n - 1)) : 0.0f;
    const float uScale = mode == kTrailTextureTile ? s.totalLength : (mode == kTrailTextureRepeatPerSegment ? float(n - 1) : 1.0f);
    const int32_t last = n - 1;
    float distance = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        distance += s.segmentLengths[i];
        const float along = perSegment ? float(i) * invSeg : distance * invD;
        const float u = along * uScale;
        const float t = std::clamp(along, 0.0f, 1.0f);
        const ColorRGBA32 overTrail = colorpass::EvaluateOne(*params.colorOverTrail, t, params.colorRandom);
        const uint32_t color = PackColor(colorlookup8::Mul256(params.color, overTrail), params.swapColorBytes);
        const float half = 0.5f * params.widthOverTrail->Evaluate(t, params.widthRandom) * params.width;
        const Vector3f p = s.Position(i);
        const Vector2f tangentSide = s.Normal(std::min(i + 1, last));
        auto offset = [&](const Vector2f& d, float sign) { return Vector3f(p.x + sign * half * d.x, p.y + sign * half * d.y, p.z); };
        if (i == 0)
        {
            const Vector2f side = s.Normal(std::min(1, last));
            out = WriteVertex<Lit>(out, viewToWorld, offset(side, 1.0f), color, u, tangentSide, 1.0f);
            out = WriteVertex<Lit>(out, viewToWorld, offset(side, 1.0f), color, u, tangentSide, 1.0f);
            out = WriteVertex<Lit>(out, viewToWorld, offset(side, -1.0f), color, u, tangentSide, 0.0f);
        }
        else if (i < last)
        {
            // The builder's inner offsets point the other way from its side directions, so the
            // first vertex of every pair stays on one side of the ribbon.
            const Vector2f inner = s.Miter(i - 1);
            out = WriteVertex<Lit>(out, viewToWorld, offset(inner, -1.0f), color, u, tangentSide, 1.0f);
            out = WriteVertex<Lit>(out, viewToWorld, offset(inner, 1.0f), color, u, tangentSide, 0.0f);
        }
        else
        {
            const Vector2f side = s.Normal(last);
            out = WriteVertex<Lit>(out, viewToWorld, offset(side, 1.0f), color, u, tangentSide, 1.0f);
            out = WriteVertex<Lit>(out, viewToWorld, offset(side, -1.0f), color, u, tangentSide, 0.0f);
            out = WriteVertex<Lit>(out, viewToWorld, offset(side, -1.0f), color, u, tangentSide, 0.0f);
        }
    }
    return out;
}
}

uint8_t* BuildTrailStrip(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                         const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount)
{
    return BuildStrip<false>(out, segments, params, pointsToView, viewToWorld, points, pointCount);
}

uint8_t* BuildTrailStripLit(uint8_t* out, LineSegments& segments, const TrailStripParams& params, const Matrix4x4f& pointsToView,
                            const Matrix4x4f& viewToWorld, const Vector3f* points, int32_t pointCount)
{
    return BuildStrip<true>(out, segments, params, pointsToView, viewToWorld, points, pointCount);
}
