/*
 * Converts between curves of vectors or rotations and sets of float curves, one per channel or one
 * per Euler axis. Splitting copies keys channel by channel; merging is called once per channel and
 * first gives the target the key times it lacks, then samples the source at each target key. The
 * Euler conversions can't copy slopes, because angles do not depend linearly on quaternion
 * components, so they derive slopes from small steps along the curve. Code that writes keys
 * directly calls InvalidateCache afterwards, so that no later evaluation uses data cached from the
 * old keys.
 */
#include "Runtime/Animation/CurveConversion.h"
#include "Runtime/Animation/CurveRange.h"
#include "Runtime/Animation/CurveTangents.h"
#include "Runtime/Math/Rotation.h"
#include <cmath>

using key_value::Channels;
using key_value::ChannelCount;

namespace
{
template<class Source, class Target>
void TakeWrapModes(const Source& source, Target& target)
{
    target.SetPreInfinity(source.GetPreInfinity());
    target.SetPostInfinity(source.GetPostInfinity());
}

template<class T>
void Split(const AnimationCurveTpl<T>& source, AnimationCurve** outputs)
{
    for (int c = 0; c < ChannelCount<T>(); ++c)
    {
        AnimationCurve& out = *outputs[c];
        // The resized keys hold no defined contents, so the loop below has to write the time, the
        // value and both slopes of each one.
        out.GetKeys().resize_uninitialized(source.GetKeyCount());
        for (int j = 0; j < source.GetKeyCount(); ++j)
        {
            const KeyframeTpl<T>& k = source.GetKey(j);
            Keyframe& o = out.GetKeys()[j];
            o.time = k.time;
            o.value = Channels(k.value)[c];
            o.inSlope = Channels(k.inSlope)[c];
            o.outSlope = Channels(k.outSlope)[c];
        }
        TakeWrapModes(source, out);
        out.InvalidateCache();
        out.SetRotationOrder(source.GetRotationOrder());
    }
}

// Times closer than this count as the same key, which keeps rounding from producing two keys
// almost on top of each other.
bool Near(float a, float b) { return std::fabs(a - b) < 2e-6f; }

// The source's value and slopes at `time`, as a float key.
Keyframe SampleSource(const AnimationCurve& source, float time, int& hint)
{
    int n = source.GetKeyCount();
    // A source without keys yields 0 at the asked time, and a source with one key yields that
    // key's value for any time.
    if (n == 0)
        return Keyframe(time, 0.0f);
    float first, last;
    source.GetRange(first, last);
    if (!std::isfinite(first))
        return Keyframe(time, n == 1 ? source.GetKey(0).value : 0.0f);
    if (n == 1)
        return Keyframe(time, source.GetKey(0).value);
    if (!std::isfinite(last))
        return Keyframe(time, 0.0f);
    int s = source.FindSegmentWithHint(hint, time);
    hint = s;
    // A key that sits at the asked time is returned whole, because its two slopes may differ,
    // while an interpolated key has one slope for both sides. The returned time can be off by the
    // tolerance, so Merge takes only the value and slopes.
    if (Near(source.GetKey(s).time, time))
        return source.GetKey(s);
    if (Near(source.GetKey(s + 1).time, time))
        return source.GetKey(s + 1);
    return InterpolateKey(source.GetKey(s), source.GetKey(s + 1), time);
}

template<class T>
void Merge(const AnimationCurve& source, int channel, AnimationCurveTpl<T>& target, const T& defaultValue)
{
    // Wrap modes belong to the whole curve, so just one channel may decide them: channel 0 sets
    // them and the others leave them alone.
    if (channel == 0)
        TakeWrapModes(source, target);
    // For an empty target the source's keys become the target's keys. Merging y = 5 into an empty
    // vector curve with default (1, 1, 1) gives a key value of (1, 5, 1).
    if (target.GetKeyCount() == 0)
    {
        for (int j = 0; j < source.GetKeyCount(); ++j)
        {
            const Keyframe& k = source.GetKey(j);
            KeyframeTpl<T> key(k.time, defaultValue);
            Channels(key.value)[channel] = k.value;
            Channels(key.inSlope)[channel] = k.inSlope;
            Channels(key.outSlope)[channel] = k.outSlope;
            target.GetKeys().push_back(key);
        }
        target.InvalidateCache();
        target.SetRotationOrder(source.GetRotationOrder());
        return;
    }
    int hint = 0;
    // This first pass only makes sure that the target has a key at each source time. New keys are
    // cut into the existing segments, so the other channels keep their shape.
    for (int j = 0; j < source.GetKeyCount(); ++j)
    {
        float time = source.GetKey(j).time;
        float first, last;
        target.GetRange(first, last);
        if (target.GetKeyCount() > 1 && std::isfinite(first) && std::isfinite(last))
        {
            int s = target.FindSegmentWithHint(hint, time);
            hint = s;
            if (!Near(target.GetKey(s).time, time) && !Near(target.GetKey(s + 1).time, time))
            {
                target.AddKey(InterpolateKey(target.GetKey(s), target.GetKey(s + 1), time));
                // An insertion shifts the indices of later keys, so the remembered segment may be
                // wrong and the search starts afresh.
                hint = 0;
            }
        }
        else
        {
            // A lone key has no segment to interpolate on, so it is repeated at the new time and
            // the other channels keep their value.
            KeyframeTpl<T> copy = target.GetKey(0);
            copy.time = time;
            target.AddKey(copy);
            hint = 0;
        }
    }
    int sourceHint = 0;
    // The second pass covers all target keys, including those at times the source has no key for,
    // which get an interpolated sample. The other channels are not touched.
    for (KeyframeTpl<T>& key : target.GetKeys())
    {
        Keyframe sample = SampleSource(source, key.time, sourceHint);
        Channels(key.value)[channel] = sample.value;
        Channels(key.inSlope)[channel] = sample.inSlope;
        Channels(key.outSlope)[channel] = sample.outSlope;
    }
    target.InvalidateCache();
}

Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    // A quaternion of nearly zero length has no direction, and dividing by its length would blow
    // up, so it becomes the identity rotation.
    float length = Magnitude(q);
    return length < 1e-5f ? Quaternionf(0, 0, 0, 1) : q * (1.0f / length);
}

// A difference of angles wrapped into [-180, 180).
float WrapDegrees(float x)
{
    // For 350 this gives 530 - 360 - 180 = -10, and for 180 it gives 360 - 360 - 180 = -180, which
    // is why the upper bound is excluded.
    return (x + 180.0f) - 360.0f * std::floor((x + 180.0f) / 360.0f) - 180.0f;
}
}

void SplitIntoComponentCurves(const AnimationCurveVec3& source, AnimationCurve* outputs[3]) { Split(source, outputs); }
void SplitIntoComponentCurves(const AnimationCurveQuat& source, AnimationCurve* outputs[4]) { Split(source, outputs); }

void MergeComponentCurve(const AnimationCurve& source, int channel, AnimationCurveVec3& target, const Vector3f& defaultValue)
{
    Merge(source, channel, target, defaultValue);
}

void MergeComponentCurve(const AnimationCurve& source, int channel, AnimationCurveQuat& target, const Quaternionf& defaultValue)
{
    Merge(source, channel, target, defaultValue);
}

void QuaternionCurveToEulerCurves(const AnimationCurveQuat& source, AnimationCurve& x, AnimationCurve& y, AnimationCurve& z)
{
    AnimationCurve* outputs[3] = {&x, &y, &z};
    int n = source.GetKeyCount();
    // All three curves get their full key count first, since the loop below writes keys by index.
    for (AnimationCurve* out : outputs)
        out->GetKeys().resize_initialized(n);
    const RotationOrder order = RotationOrder(source.GetRotationOrder());
    const float kDegrees = 57.295776f;
    for (int i = 0; i < n; ++i)
    {
        const KeyframeTpl<Quaternionf>& k = source.GetKey(i);
        // A single key has no neighbour to take its slope interval from: it gets flat slopes.
        if (n == 1)
        {
            Vector3f e = QuaternionToEuler(NormalizedOrIdentity(k.value), order);
            for (int axis = 0; axis < 3; ++axis)
                outputs[axis]->GetKeys()[i] = Keyframe(k.time, e[axis] * kDegrees);
            break;
        }
        // The end keys lack a neighbour on one side and borrow the interval of the other. With
        // keys at 0 and 0.5, both intervals are 0.5 for either key.
        float dp = i == 0 ? source.GetKey(1).time - source.GetKey(0).time : k.time - source.GetKey(i - 1).time;
        float dn = i == n - 1 ? k.time - source.GetKey(i - 1).time : source.GetKey(i + 1).time - k.time;
        Vector3f e = QuaternionToEuler(NormalizedOrIdentity(k.value), order);
        // Slopes are carried over by stepping a third of the interval along the quaternion slope,
        // converting that point to angles and scaling the change back by 3 / interval. Over an
        // interval of 0.5, a change of 5 degrees becomes a slope of 30 degrees per second.
        Vector3f ei = QuaternionToEuler(NormalizedOrIdentity(k.value + k.inSlope * (dp / 3.0f)), order);
        Vector3f eo = QuaternionToEuler(NormalizedOrIdentity(k.value + k.outSlope * (dn / 3.0f)), order);
        for (int axis = 0; axis < 3; ++axis)
        {
            Keyframe& o = outputs[axis]->GetKeys()[i];
            o.time = k.time;
            o.value = e[axis] * kDegrees;
            // Angles jump at the half turn: going from 179 to -179 is a difference of -358, which
            // wraps to 2. Without the wrap the slope would describe almost a full turn backwards.
            o.inSlope = WrapDegrees((ei[axis] - e[axis]) * kDegrees) * 3.0f / dp;
            o.outSlope = WrapDegrees((eo[axis] - e[axis]) * kDegrees) * 3.0f / dn;
        }
    }
    for (AnimationCurve* out : outputs)
    {
        TakeWrapModes(source, *out);
        out->InvalidateCache();
    }
}

Quaternionf EvaluateEulerCurves(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, float time)
{
    const float kRadians = 0.017453294f;
    Vector3f euler(x.Evaluate(time) * kRadians, y.Evaluate(time) * kRadians, z.Evaluate(time) * kRadians);
    return EulerToQuaternion(euler, RotationOrder(x.GetRotationOrder()));
}

void EulerCurvesToQuaternionCurve(AnimationCurve& x, AnimationCurve& y, AnimationCurve& z, AnimationCurveQuat& output)
{
    const Quaternionf zero = key_value::Zero<Quaternionf>();
    // The first pass gathers the key times of all three curves with zero values as placeholders.
    // Values follow in a second pass, because each rotation needs all three angles at that time.
    // Keys already in `output` are evaluated anew too.
    for (AnimationCurve* curve : {&x, &y, &z})
        for (const Keyframe& k : curve->GetKeys())
            output.AddKey(KeyframeTpl<Quaternionf>(k.time, zero));
    auto& keys = output.GetKeys();
    for (auto& key : keys)
        key.value = EvaluateEulerCurves(x, y, z, key.time);
    for (int i = 0; i + 1 < output.GetKeyCount(); ++i)
    {
        float t0 = keys[i].time, t1 = keys[i + 1].time;
        // Slopes are secants over a thousandth of the segment, taken just inside each end. For a
        // segment from 0 to 0.5 the first sample lies at 0.0005 and the scale is 2000.
        float scale = 1000.0f / (t1 - t0);
        Quaternionf qa = EvaluateEulerCurves(x, y, z, 0.999f * t0 + 0.001f * t1);
        Quaternionf qb = EvaluateEulerCurves(x, y, z, 0.001f * t0 + 0.999f * t1);
        keys[i].outSlope = (qa + keys[i].value * -1.0f) * scale;
        keys[i + 1].inSlope = (keys[i + 1].value + qb * -1.0f) * scale;
    }
    TakeWrapModes(x, output);
    output.InvalidateCache();
    // Converting key by key can give neighbours opposite signs for nearly the same rotation. This
    // runs last because it negates values and slopes together, so the slopes must already be
    // there.
    EnsureQuaternionContinuity(output);
}
