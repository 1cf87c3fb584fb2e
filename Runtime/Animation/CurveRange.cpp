/*
 * Cuts new keys into existing curve segments and copies a time span out of a curve. InterpolateKey
 * evaluates value and slope of the cubic between two keys; ExtractRange uses it for the ends of
 * the span that do not fall on a key, and copies the keys between them unchanged. ExtractRange
 * builds the result in a local list and assigns it to the output only after its checks have
 * passed.
 */
#include "Runtime/Animation/CurveRange.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include <algorithm>
#include <cmath>

using key_value::Channels;
using key_value::ChannelCount;

template<class T>
KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>& left, const KeyframeTpl<T>& right, float time)
{
    bool flat = true;
    for (int c = 0; c < ChannelCount<T>(); ++c)
        flat = flat && Channels(left.value)[c] == Channels(right.value)[c] && Channels(left.inSlope)[c] == 0.0f && Channels(left.outSlope)[c] == 0.0f;
    if (flat)
    {
        KeyframeTpl<T> key = left;
        key.time = time;
        return key;
    }
    float dt = right.time - left.time;
    float s = (time - left.time) / dt;
    // The position is a fraction of the segment, and the small tolerance lets rounding errors at
    // the ends still take the regular path.
    if (s < -0.00001f)
        return KeyframeTpl<T>(time, left.value);
    if (s > 1.00001f)
        return KeyframeTpl<T>(time, right.value);

    T derivative;
    double ss = s;
    // These are the derivatives of the four Hermite basis functions by the fraction `ss`; dividing
    // by dt below turns the result into a slope per second. At the middle of a segment of 2
    // seconds from 0 to 1 with flat slopes, that is 1.5 / 2 = 0.75.
    double d00 = 6 * ss * ss - 6 * ss, d10 = 3 * ss * ss - 4 * ss + 1, d11 = 3 * ss * ss - 2 * ss, d01 = -6 * ss * ss + 6 * ss;
    for (int c = 0; c < ChannelCount<T>(); ++c)
    {
        // Shorter segments have no usable derivative; a steep fixed slope stands in.
        Channels(derivative)[c] = dt > 1.7453293e-7f
            ? float((d00 * Channels(left.value)[c] + d10 * dt * Channels(left.outSlope)[c] + d11 * dt * Channels(right.inSlope)[c] + d01 * Channels(right.value)[c]) / dt)
            : 5729578.0f;
    }
    keyframe_segment::ApplySteppedDerivative(left, right, derivative);
    T value = keyframe_segment::HermiteInterpolate(left, right, time);
    keyframe_segment::ApplySteppedValue(left, right, value);
    KeyframeTpl<T> key(time, value);
    key.inSlope = derivative;
    key.outSlope = derivative;
    return key;
}

template<class T>
bool ExtractRange(const AnimationCurveTpl<T>& source, AnimationCurveTpl<T>& output, float start, float end)
{
    int count = source.GetKeyCount();
    if (count == 0)
        return false;
    float first, last;
    source.GetRange(first, last);
    if (!std::isfinite(first) || !std::isfinite(last))
        return false;
    float l = std::clamp(start, first, last);
    float o = std::clamp(end, first, last);
    if (std::fabs(l - o) <= 0.001f)
        return false;
    // The closest key may lie on either side of the time, which the adjustments of `m` and `e`
    // below sort out.
    int m = source.FindClosestKeyIndex(l);
    int e = source.FindClosestKeyIndex(o);

    auto keyAt = [&](float t) {
        int s = std::max(source.FindSegment(t), 0);
        return InterpolateKey(source.GetKey(s), source.GetKey(std::min(s + 1, count - 1)), t);
    };
    typename AnimationCurveTpl<T>::Keyframes keys;
    // Room for the start key, the end key and one more inner key, because `e` may still grow by
    // one.
    keys.reserve(std::max(e - m, 0) + 3);
    KeyframeTpl<T> startKey;
    // A key this close to the start is used as it is, and `m` moves on so that the loop does not
    // copy it twice.
    if (std::fabs(l - source.GetKey(m).time) <= 0.001f)
        startKey = source.GetKey(m++);
    else
    {
        startKey = keyAt(l);
        // With keys at 0, 1 and 2, a start of 0.4 is closest to key 0, which lies before the span,
        // so `m` becomes 1. A start of 0.6 is closest to key 1, which is inside and stays.
        if (l > source.GetKey(m).time)
            ++m;
    }
    KeyframeTpl<T> endKey;
    if (std::fabs(o - source.GetKey(e).time) <= 0.001f)
        endKey = source.GetKey(e);
    else
    {
        endKey = keyAt(o);
        // The copy loop excludes `e`. For an end of 1.4 the closest key, at 1, lies inside the
        // span, so `e` moves past it; for 1.6 the closest key, at 2, is outside already.
        if (o > source.GetKey(e).time)
            ++e;
    }
    keys.push_back(startKey);
    for (int i = m; i < e; ++i)
        keys.push_back(source.GetKey(i));
    keys.push_back(endKey);
    // The shift uses the requested start and not the clamped one, so a gap before the first key
    // survives: with start 1 and a first key at 2, the output begins at 1.
    for (auto& key : keys)
        key.time -= start;

    output.GetKeys() = keys;
    output.RemoveNonFiniteKeys();
    output.InvalidateCache();
    float outFirst, outLast;
    output.GetRange(outFirst, outLast);
    return output.GetKeyCount() > 0 && std::isfinite(outFirst) && std::isfinite(outLast);
}

// The templates are defined in a source file, so each value type used elsewhere needs an
// instantiation line below.
#define INSTANTIATE_CURVE_RANGE(T)                                                                                     \
    template KeyframeTpl<T> InterpolateKey(const KeyframeTpl<T>&, const KeyframeTpl<T>&, float);                       \
    template bool ExtractRange(const AnimationCurveTpl<T>&, AnimationCurveTpl<T>&, float, float);
INSTANTIATE_CURVE_RANGE(float)
INSTANTIATE_CURVE_RANGE(Vector3f)
INSTANTIATE_CURVE_RANGE(Quaternionf)
