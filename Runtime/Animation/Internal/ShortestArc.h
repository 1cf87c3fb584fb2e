#pragma once
// The one shortest-arc rotation of the humanoid solvers. Animation data and scripts do produce
// the degenerate cases (a target at the eye point or on a bone, coinciding bones, a limb aimed
// straight back), and a non-finite rotation spreads through the whole skeleton into bounds and
// physics, so both get a defined answer here instead of at every call site.
#include <cmath>
#include "Runtime/Animation/Internal/XformKernels.h"

namespace math
{
// A unit axis perpendicular to u (u not zero): u crossed with the coordinate axis it is least
// aligned with.
inline __m128 PerpendicularAxis4(__m128 u)
{
    float4 a(u);
    float ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
    float4 other = ax <= ay && ax <= az ? float4(1, 0, 0, 0) : (ay <= az ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0));
    __m128 axis = Cross4(u, other.Load());
    return _mm_div_ps(axis, _mm_set1_ps(Length3(axis)));
}

// The unit rotation turning direction u onto direction v (x, y, z read). A zero or non-finite
// vector gives the identity; exactly (or numerically) opposite vectors turn 180 degrees about
// an axis perpendicular to u.
inline __m128 ShortestArc4(__m128 u, __m128 v)
{
    float uu = _mm_cvtss_f32(Dot3(u, u));
    float vv = _mm_cvtss_f32(Dot3(v, v));
    if (!(uu > 1e-20f) || !(vv > 1e-20f) || !std::isfinite(uu) || !std::isfinite(vv))
        return _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
    float w = _mm_cvtss_f32(Dot3(u, v)) + std::sqrt(uu * vv);
    float4 m(Cross4(u, v));
    m.w = w;
    __m128 turn = m.Load();
    float mm = _mm_cvtss_f32(Dot4(turn, turn));
    // |m|^2 = 2 |u||v| (|u||v| + u.v): relative to |u|^2|v|^2 it vanishes only when opposite.
    if (!(mm > 1e-12f * uu * vv))
        return PerpendicularAxis4(u);
    return Normalize4(turn);
}

inline float4 ShortestArc(const float3& u, const float3& v) { return float4(ShortestArc4(u.Load(), v.Load())); }
}
