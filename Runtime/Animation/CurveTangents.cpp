/*
 * Computes key slopes in several styles (smoothed, looped, clamped and linear), fits slopes
 * through given points and keeps quaternion keys on one hemisphere. The smoothing functions build
 * on secants to the neighbouring keys, and WeightedSecants blends the two sides. Quaternions q and
 * -q are the same rotation but lie far apart when interpolated per component, so signs are aligned
 * before slopes are taken from the values. A smoothed slope depends only on key times and values,
 * so it has to be recomputed after those change.
 */
#include "Runtime/Animation/CurveTangents.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include <cmath>

namespace
{
// The secant, or 0 across keys too close to divide by.
float GuardedSlope(float dv, float dt)
{
    return std::fabs(dt) > 1e-5f ? dv / dt : 0.0f;
}

template<class T>
void SetBothSlopes(KeyframeTpl<T>& key, const T& slope)
{
    key.inSlope = slope;
    key.outSlope = slope;
}

// The weighted mean of the incoming and outgoing secant of one channel.
float WeightedSecants(float dvPrevious, float dtPrevious, float dvNext, float dtNext, float weight)
{
    float prev = GuardedSlope(dvPrevious, dtPrevious);
    float next = GuardedSlope(dvNext, dtNext);
    // The weight shifts the balance between the sides: for secants 2 and 4, weight 0 gives 3,
    // weight 1 gives 2 and weight -1 gives 4.
    return (1.0f + weight) * 0.5f * prev + (1.0f - weight) * 0.5f * next;
}

// Sets both slopes of one key. An inner key blends its two secants, while the first and last keys
// have one neighbour and take that secant, whatever the weight. Curves with fewer than two keys
// are left alone.
template<class T>
void SmoothTangentsOf(AnimationCurveTpl<T>& curve, int index, float weight)
{
    int n = curve.GetKeyCount();
    if (n < 2)
        return;
    auto& keys = curve.GetKeys();
    T slope;
    for (int c = 0; c < key_value::ChannelCount<T>(); ++c)
    {
        auto v = [&](int i) { return key_value::Channels(keys[i].value)[c]; };
        float s;
        if (index == 0)
            s = (v(1) - v(0)) / (keys[1].time - keys[0].time);
        else if (index == n - 1)
            s = (v(index) - v(index - 1)) / (keys[index].time - keys[index - 1].time);
        else
            s = WeightedSecants(v(index) - v(index - 1), keys[index].time - keys[index - 1].time, v(index + 1) - v(index), keys[index + 1].time - keys[index].time, weight);
        key_value::Channels(slope)[c] = s;
    }
    SetBothSlopes(keys[index], slope);
    curve.InvalidateCache();
}
}

void SmoothTangents(AnimationCurve& curve, int index, float weight)
{
    SmoothTangentsOf(curve, index, weight);
}

// The weight is accepted but has no effect here: rotation keys use both neighbours equally.
void SmoothTangents(AnimationCurveQuat& curve, int index, float)
{
    SmoothTangentsOf(curve, index, 0.0f);
}

namespace
{
template<class T>
void SmoothAllTangentsOf(AnimationCurveTpl<T>& curve)
{
    if (curve.GetKeyCount() < 2)
        return;
    // The order of the keys doesn't matter, because smoothing reads times and values and writes
    // only slopes.
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        SmoothTangentsOf(curve, i, 0.0f);
}
}

void SmoothAllTangents(AnimationCurve& curve)
{
    SmoothAllTangentsOf(curve);
}

void SmoothAllTangents(AnimationCurveVec3& curve)
{
    SmoothAllTangentsOf(curve);
}

template<class T>
void SmoothTangentsLooped(AnimationCurveTpl<T>& curve, int index, float weight)
{
    int n = curve.GetKeyCount();
    if (n < 2)
        return;
    auto& keys = curve.GetKeys();
    // The last key stands for the first, so the neighbours across the loop skip it. Their time
    // distance is measured through the loop (one period on), not between the stored times, which
    // would turn the secant's sign and leave a kink where the loop closes.
    int previous = index == 0 ? n - 2 : index - 1;
    // With keys at 0, 1 and 3, both the first and the last key use the key at 1 as their neighbour
    // across the loop, with distances 2 before and 1 after. If their values are equal they get the
    // same slope, so the loop closes smoothly.
    int next = index == n - 1 ? 1 : index + 1;
    float dtPrevious = index == 0 ? keys[n - 1].time - keys[n - 2].time : keys[index].time - keys[previous].time;
    float dtNext = index == n - 1 ? keys[1].time - keys[0].time : keys[next].time - keys[index].time;
    T slope;
    for (int c = 0; c < key_value::ChannelCount<T>(); ++c)
    {
        auto v = [&](int i) { return key_value::Channels(keys[i].value)[c]; };
        key_value::Channels(slope)[c] = WeightedSecants(v(index) - v(previous), dtPrevious, v(next) - v(index), dtNext, weight);
    }
    SetBothSlopes(keys[index], slope);
    curve.InvalidateCache();
}
template void SmoothTangentsLooped(AnimationCurve&, int, float);
template void SmoothTangentsLooped(AnimationCurveVec3&, int, float);
template void SmoothTangentsLooped(AnimationCurveQuat&, int, float);

// Picks a slope that flattens near peaks and plateaus to hold back overshoot. End keys, and inner
// keys where the curve turns or stays level on one side, get slope 0. Otherwise the secant across
// both neighbours is scaled down the more unevenly the key divides the total change.
void SetClampedAutoTangent(AnimationCurve& curve, int index, float weight)
{
    int n = curve.GetKeyCount();
    if (n < 2)
        return;
    auto& keys = curve.GetKeys();
    float slope = 0.0f;
    if (index > 0 && index < n - 1)
    {
        float dtp = keys[index].time - keys[index - 1].time;
        float dtn = keys[index + 1].time - keys[index].time;
        float dvp = keys[index].value - keys[index - 1].value;
        float dvn = keys[index + 1].value - keys[index].value;
        float sp = GuardedSlope(dvp, dtp);
        float sn = GuardedSlope(dvn, dtn);
        float s = GuardedSlope(dvp + dvn, dtp + dtn);
        if ((sp > 0 && sn > 0) || (sp < 0 && sn < 0))
        {
            float d = dvp + dvn;
            // The total change is split into two shares by the weight, and `dvp` is compared with
            // them. For values 0, 3, 4 at times 0, 1, 2 and weight 0, both shares are 2 and the
            // overall secant is 2, so the slope is 2 * (1 - 1 / 2) = 1. Values 0, 1, 4 give 2 * 1
            // / 2 = 1 in the second branch.
            float a = (1.0f + weight) * 0.5f * d;
            float b = (1.0f - weight) * 0.5f * d;
            if (std::fabs(dvp) >= std::fabs(a))
                slope = s * (1.0f - (std::fabs(b) > 1e-5f ? (dvp - a) / b : 0.0f));
            else if (std::fabs(b) > std::fabs(dvp))
                slope = s * (std::fabs(b) > 1e-5f ? dvp / b : 0.0f);
            else
                slope = s;
        }
    }
    SetBothSlopes(keys[index], slope);
    curve.InvalidateCache();
}

void SetAllLinearTangents(AnimationCurve& curve)
{
    // Each step sets the two slopes inside one segment, so the first key's inSlope and the last
    // key's outSlope keep their values.
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
        SetLinearTangents(curve, i);
}

void SetLinearTangents(AnimationCurve& curve, int index)
{
    if (curve.GetKeyCount() < 2)
        return;
    auto& keys = curve.GetKeys();
    // Both differences are taken left minus right, so the signs cancel. `index` names the left key
    // of the segment and must not be the last key.
    float slope = (keys[index].value - keys[index + 1].value) / (keys[index].time - keys[index + 1].time);
    keys[index].outSlope = slope;
    keys[index + 1].inSlope = slope;
    curve.InvalidateCache();
}

int AddKeySmoothNeighbours(AnimationCurve& curve, float time, float value)
{
    int index = curve.AddKey(Keyframe(time, value));
    // A negative index means that no key was added, so there is nothing to smooth.
    if (index < 0)
        return -1;
    // The new key changes the secants of its neighbours, so they are smoothed too, where they
    // exist.
    if (index > 0)
        SmoothTangents(curve, index - 1, 0.0f);
    SmoothTangents(curve, index, 0.0f);
    if (index + 1 < curve.GetKeyCount())
        SmoothTangents(curve, index + 1, 0.0f);
    return index;
}

// Finds the left outSlope and right inSlope that make the segment pass through `p` at fraction
// `s1` and `q` at fraction `s2`. The fractions must differ and lie strictly between 0 and 1;
// otherwise the divisions below meet a zero.
template<class T>
void FitTangentsThroughPoints(KeyframeTpl<T>& left, KeyframeTpl<T>& right, const T& p, float s1, const T& q, float s2)
{
    double dt = double(right.time) - left.time;
    // Without a usable duration no slope can be expressed per second, so both become zero.
    if (std::fabs(dt) < 1.1920929e-7)
    {
        left.outSlope = key_value::Zero<T>();
        right.inSlope = key_value::Zero<T>();
        return;
    }
    double h1[4], h2[4];
    keyframe_segment::HermiteBasis(s1, h1);
    keyframe_segment::HermiteBasis(s2, h2);
    for (int c = 0; c < key_value::ChannelCount<T>(); ++c)
    {
        double lv = key_value::Channels(left.value)[c], rv = key_value::Channels(right.value)[c];
        // Subtracting the share of the two end values leaves what the slopes must contribute. That
        // makes two linear equations per channel, with m0 and m1 as unknowns.
        double pp = key_value::Channels(p)[c] - h1[0] * lv - h1[3] * rv;
        double qq = key_value::Channels(q)[c] - h2[0] * lv - h2[3] * rv;
        // Dividing each equation by its right-slope factor and subtracting removes m1. For a line
        // from 0 to 1 with points 1/3 and 2/3 at those fractions, this gives (-1 - 0.5) / (-2 +
        // 0.5) = 1, and m1 comes out as 1 too.
        double m0 = (pp / h1[2] - qq / h2[2]) / (h1[1] / h1[2] - h2[1] / h2[2]);
        double m1 = (pp - m0 * h1[1]) / h1[2];
        // The solved values are slopes per whole segment, so dividing by the duration makes them
        // slopes per second.
        key_value::Channels(left.outSlope)[c] = float(m0 / dt);
        key_value::Channels(right.inSlope)[c] = float(m1 / dt);
    }
}
template void FitTangentsThroughPoints(Keyframe&, Keyframe&, const float&, float, const float&, float);
template void FitTangentsThroughPoints(KeyframeTpl<Vector3f>&, KeyframeTpl<Vector3f>&, const Vector3f&, float, const Vector3f&, float);
template void FitTangentsThroughPoints(KeyframeTpl<Quaternionf>&, KeyframeTpl<Quaternionf>&, const Quaternionf&, float, const Quaternionf&, float);

namespace
{
// Walks the rotations from the first to the last, comparing each with the one before and the
// first with the last, and calls `flip(i)` for each rotation on the other hemisphere.
template<class Read, class Flip>
void AlignHemispheres(int count, Read read, Flip flip)
{
    // Starting from the last rotation needs a count of at least 1, which the callers check.
    Quaternionf previous = read(count - 1);
    for (int i = 0; i < count; ++i)
    {
        if (Dot(previous, read(i)) < 0.0f)
            flip(i);
        // Read again after a possible flip, so the next rotation is compared with the corrected
        // sign and a flip carries on along the curve.
        previous = read(i);
    }
}

bool HasFiniteEnds(const AnimationCurveQuat& curve)
{
    int n = curve.GetKeyCount();
    return n > 0 && std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(n - 1).time);
}
}

void EnsureQuaternionContinuity(AnimationCurveQuat& curve)
{
    if (!HasFiniteEnds(curve))
        return;
    auto& keys = curve.GetKeys();
    AlignHemispheres(
        curve.GetKeyCount(), [&](int i) { return keys[i].value; },
        [&](int i) {
            // Value and slopes change sign together, so the key describes the same motion as
            // before on the other hemisphere.
            for (Quaternionf* q : {&keys[i].value, &keys[i].inSlope, &keys[i].outSlope})
                *q = -*q;
        });
}

void EnsureQuaternionContinuityAndSmooth(AnimationCurveQuat& curve)
{
    if (!HasFiniteEnds(curve))
        return;
    auto& keys = curve.GetKeys();
    // Only the values are negated here, since the loop below computes the slopes anew. It has to
    // wait until all flips are done, because each slope reads neighbouring values.
    AlignHemispheres(curve.GetKeyCount(), [&](int i) { return keys[i].value; }, [&](int i) { keys[i].value = -keys[i].value; });
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        SmoothTangents(curve, i, 0.0f);
}

void EnsureQuaternionContinuityOfComponentCurves(AnimationCurve* x, AnimationCurve* y, AnimationCurve* z, AnimationCurve* w)
{
    if (!x || !y || !z || !w)
        return;
    int n = x->GetKeyCount();
    // The four curves are read as one quaternion per index, so they need equal key counts. Key
    // times are not compared.
    if (n == 0 || y->GetKeyCount() != n || z->GetKeyCount() != n || w->GetKeyCount() != n)
        return;
    AnimationCurve* curves[4] = {x, y, z, w};
    AlignHemispheres(
        n, [&](int i) { return Quaternionf(x->GetKey(i).value, y->GetKey(i).value, z->GetKey(i).value, w->GetKey(i).value); },
        [&](int i) {
            for (AnimationCurve* c : curves)
                c->GetKeys()[i].value = -c->GetKeys()[i].value;
        });
    for (AnimationCurve* c : curves)
        for (int i = 0; i < n; ++i)
            SmoothTangents(*c, i, 0.0f);
}

void AlignAndSmoothLastKey(AnimationCurveQuat& curve)
{
    int n = curve.GetKeyCount();
    if (n < 2)
        return;
    auto& keys = curve.GetKeys();
    // Only the last key may change sign, so the rest of the curve stays as it was while a key is
    // appended.
    if (Dot(keys[n - 2].value, keys[n - 1].value) < 0.0f)
        keys[n - 1].value = -keys[n - 1].value;
    SmoothTangentsLooped(curve, n - 1, 0.0f);
}

template<class T>
void AddLoopKey(AnimationCurveTpl<T>& curve, float time)
{
    int n = curve.GetKeyCount();
    if (n == 0 || !std::isfinite(curve.GetKey(0).time) || !std::isfinite(curve.GetKey(n - 1).time))
        return;
    // The loop key repeats the first key's value, so the curve ends where it began. `time` must
    // lie after the existing keys, because the code below treats the first and last keys as the
    // two ends of the loop.
    KeyframeTpl<T> loop = curve.GetKey(0);
    loop.time = time;
    loop.inSlope = loop.outSlope;
    curve.AddKey(loop);
    // Both ends are smoothed across the loop once the new key is in place, which gives them
    // matching slopes.
    SmoothTangentsLooped(curve, 0, 0.0f);
    SmoothTangentsLooped(curve, curve.GetKeyCount() - 1, 0.0f);
}
template void AddLoopKey(AnimationCurve&, float);
template void AddLoopKey(AnimationCurveVec3&, float);
template void AddLoopKey(AnimationCurveQuat&, float);
