#pragma once
// One value's step of each blend operation, shared by the whole-array operations and those on a
// single transform binding, so that both follow the same rules. `o` is the output value, `s` the
// source, `ww` its weight and `wr` its written flag.
#include "Runtime/Animation/AnimationMath.h"

namespace blend_kernels
{
// The value part of an accumulation step; `first` starts the output from zero.
// Positions and scales: x, y, z are values, w is kept where the rule says so.
inline void AddVectorInto(float3& o, const float3& s, __m128 w, bool first)
{
    __m128 current = first ? _mm_setzero_ps() : o.Load();
    o.Store(math::SelectXYZ(_mm_add_ps(current, _mm_mul_ps(s.Load(), w)), current));
}

// Rotations: every lane, turned into the output's hemisphere, left unnormalised.
inline void AddRotationInto(float4& o, const float4& s, __m128 w, bool first)
{
    __m128 current = first ? _mm_setzero_ps() : o.Load();
    o.Store(_mm_add_ps(current, _mm_mul_ps(math::Hemisphere4(current, s.Load()), w)));
}

inline void AccumulateVector(float3& o, const float3& s, float& ww, bool& wr, float w)
{
    bool first = !wr;
    ww = (first ? 0.0f : ww) + w;
    wr = true;
    AddVectorInto(o, s, math::Splat(w), first);
}

inline void AccumulateRotation(float4& o, const float4& s, float& ww, bool& wr, float w)
{
    bool first = !wr;
    ww = (first ? 0.0f : ww) + w;
    wr = true;
    AddRotationInto(o, s, math::Splat(w), first);
}

inline void AccumulateFloat(float& o, float s, float& ww, bool& wr, float w)
{
    if (!wr)
    {
        ww = 0.0f;
        o = 0.0f;
        wr = true;
    }
    ww += w;
    o += w * s;
}

// The heaviest input wins; the earlier one on a tie.
inline void AccumulateInt(int32_t& o, int32_t s, float& ww, bool& wr, float w)
{
    if (!wr)
    {
        ww = -1.0f;
        o = 0;
        wr = true;
    }
    if (w > ww)
    {
        ww = w;
        o = s;
    }
}

// Completion of a value whose weight ww is below 1 with the default d, weighted by `rest`
// (1 - ww in every lane).
inline void AddVectorDefault(float3& o, const float3& d, __m128 rest)
{
    __m128 current = o.Load();
    o.Store(math::SelectXYZ(_mm_add_ps(current, _mm_mul_ps(d.Load(), rest)), current));
}

// With no default (null) only the normalisation remains.
inline void FillRotationWith(float4& o, const float4* d, __m128 rest)
{
    __m128 current = o.Load();
    if (d != nullptr)
        current = _mm_add_ps(current, _mm_mul_ps(math::Hemisphere4(current, d->Load()), rest));
    o.Store(math::Normalize4(current));
}

inline void FillVector(float3& o, const float3& d, float ww)
{
    if (ww < 1.0f)
        AddVectorDefault(o, d, math::Splat(1.0f - ww));
}

inline void FillRotation(float4& o, const float4* d, float ww)
{
    FillRotationWith(o, ww < 1.0f ? d : nullptr, math::Splat(1.0f - ww));
}

inline void FillFloat(float& o, float d, float ww)
{
    if (ww < 1.0f)
        o += (1.0f - ww) * d;
}

// Layer blend of a position or scale over the previous value p (all four lanes).
inline void BlendVector(float3& o, const float3& p, const float3& s, float w, bool additive)
{
    __m128 pv = p.Load(), sv = s.Load();
    if (additive)
        o.Store(_mm_add_ps(_mm_mul_ps(sv, math::Splat(w)), pv));
    else if (w < 1.0f)
        o.Store(_mm_add_ps(pv, _mm_mul_ps(_mm_sub_ps(sv, pv), math::Splat(w))));
    else
        o = s;
}

inline void BlendRotation(float4& o, const float4& p, const float4& s, float w, bool additive)
{
    if (additive)
        o = math::QuatMul(p, math::QuatWeight(s, w));
    else if (w < 1.0f)
    {
        __m128 pv = p.Load();
        __m128 aligned = math::Hemisphere4(pv, s.Load());
        o.Store(math::Normalize4(_mm_add_ps(pv, _mm_mul_ps(_mm_sub_ps(aligned, pv), math::Splat(w)))));
    }
    else
        o = s;
}

inline void BlendFloat(float& o, float p, float s, float w, bool additive)
{
    if (additive)
        o = s * w + p;
    else if (w < 1.0f)
        o = (1.0f - w) * p + w * s;
    else
        o = s;
}

inline void SubtractVector(float3& o, const float3& r)
{
    o.Store(math::SelectXYZ(_mm_sub_ps(o.Load(), r.Load()), o.Load()));
}

inline void SubtractRotation(float4& o, const float4& r)
{
    o = math::Normalize(math::QuatMul(math::Conjugate(r), o));
}

inline void AddVectorDelta(float3& o, const float3& a, const float3& b, float w)
{
    __m128 delta = _mm_mul_ps(_mm_sub_ps(a.Load(), b.Load()), math::Splat(w));
    o.Store(math::SelectXYZ(_mm_add_ps(o.Load(), delta), o.Load()));
}

inline void AddRotationDelta(float4& o, const float4& a, const float4& b, float w)
{
    float4 d = math::QuatMul(math::Conjugate(b), a);
    o = math::Normalize(math::QuatMul(o, math::QuatWeight(d, w)));
}
}
