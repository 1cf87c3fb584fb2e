#pragma once
// A slope of +infinity on either side of a segment makes that channel a step that holds the left
// key's value until the right key. Only +infinity steps: -infinity and NaN interpolate as usual.
// A rotation with any stepped channel holds the whole left rotation, so it never mixes held and
// interpolated components.
#include <limits>
#include <type_traits>
#include "Runtime/Animation/Keyframe.h"

namespace keyframe_segment
{
// Orders keys against a time for the binary searches.
struct TimeLess
{
    template<class K> bool operator()(const K& k, float t) const { return k.time < t; }
    template<class K> bool operator()(float t, const K& k) const { return t < k.time; }
};

// Index of the first key whose time is greater than `t` (`count` when none is, a NaN time
// included), as std::upper_bound finds it. Each halving picks its side with a conditional move
// rather than a branch, so times that jump around the curve cost no mispredicted branches.
template<class K>
int UpperBoundIndex(const K* keys, int count, float t)
{
    if (count <= 0)
        return 0;
    const K* base = keys;
    int n = count;
    while (n > 1)
    {
        int half = n / 2;
        base = !(t < base[half].time) ? base + half : base;
        n -= half;
    }
    return int(base - keys) + (!(t < base->time) ? 1 : 0);
}

template<class T>
bool IsChannelStepped(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, int channel)
{
    const float inf = std::numeric_limits<float>::infinity();
    return key_value::Channels(left.outSlope)[channel] == inf || key_value::Channels(right.inSlope)[channel] == inf;
}

template<class T>
bool IsAnyChannelStepped(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right)
{
    for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
        if (IsChannelStepped(left, right, i))
            return true;
    return false;
}

// Value form: `v` was computed for a time inside the segment.
template<class T>
void ApplySteppedValue(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T& v)
{
    if constexpr (std::is_same_v<T, Quaternionf>)
    {
        if (IsAnyChannelStepped(left, right))
            v = left.value;
    }
    else
    {
        for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
            if (IsChannelStepped(left, right, i))
                key_value::Channels(v)[i] = key_value::Channels(left.value)[i];
    }
}

// Derivative form: a stepped channel has an infinite derivative.
template<class T>
void ApplySteppedDerivative(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T& d)
{
    for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
        if (IsChannelStepped(left, right, i))
            key_value::Channels(d)[i] = std::numeric_limits<float>::infinity();
}

// Cache form: the stepped channels of the cubic a, b, c, d become the constant left value.
template<class T>
void ApplySteppedCache(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, T (&coefficients)[4])
{
    const bool whole = std::is_same_v<T, Quaternionf> && IsAnyChannelStepped(left, right);
    for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
    {
        if (!whole && !IsChannelStepped(left, right, i))
            continue;
        for (int k = 0; k < 3; ++k)
            key_value::Channels(coefficients[k])[i] = 0.0f;
        key_value::Channels(coefficients[3])[i] = key_value::Channels(left.value)[i];
    }
}

// Hermite basis h00, h10, h11, h01 at s.
inline void HermiteBasis(double s, double (&h)[4])
{
    double s2 = s * s, s3 = s2 * s;
    h[0] = 2 * s3 - 3 * s2 + 1;
    h[1] = s3 - 2 * s2 + s;
    h[2] = s3 - s2;
    h[3] = -2 * s3 + 3 * s2;
}

// Cubic Hermite value between two keys, without the stepped rule; a zero-length segment answers
// the left value.
template<class T>
T HermiteInterpolate(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    float dt = right.time - left.time;
    if (dt == 0.0f)
        return left.value;
    double h[4];
    HermiteBasis((time - left.time) / dt, h);
    T v;
    for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
    {
        key_value::Channels(v)[i] = float(h[0] * key_value::Channels(left.value)[i] + h[1] * (dt * key_value::Channels(left.outSlope)[i])
            + h[2] * (dt * key_value::Channels(right.inSlope)[i]) + h[3] * key_value::Channels(right.value)[i]);
    }
    return v;
}
}
