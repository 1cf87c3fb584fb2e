// The curve over float, Vector3f and Quaternionf keys: editing and evaluation, instantiated at
// the end for the three value types. Evaluation answers repeated times inside one segment from a
// cached cubic and searches for the next segment starting from the last one, so sweeping a curve
// forward costs no binary search.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include <algorithm>
#include <cmath>

using key_value::Channels;
using key_value::ChannelCount;

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp), m_RotationOrder(kDefaultRotationOrder)
{
    // The cache structs give their fields no initial values, so without this the first evaluation
    // would test its time against indeterminate bounds.
    InvalidateCache();
}

// Only the curve's own two caches are reset. A cache that a caller passes to Evaluate keeps its
// segment, so the caller has to invalidate it after an edit.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

// ---- Editing

template<class T>
void AnimationCurveTpl<T>::GetRange(float& first, float& last) const
{
    if (m_Curve.empty())
    {
        first = std::numeric_limits<float>::infinity();
        last = -std::numeric_limits<float>::infinity();
        return;
    }
    first = m_Curve[0].time;
    last = m_Curve[m_Curve.size() - 1].time;
}

// Inserting in front of the first key that is not earlier keeps the order. With keys at 0, 1 and
// 2, a key at 1.5 lands before the one at 2 and gets index 2. An empty curve has nothing to
// compare with, so there even a NaN time is accepted.
template<class T>
int AnimationCurveTpl<T>::AddKey(const KeyframeType& key)
{
    // Comes before the refusal test because MoveKey and ReplaceKey have already erased a key by
    // now; their caches must be invalid even when the answer is -1.
    InvalidateCache();
    KeyframeType* at = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, keyframe_segment::TimeLess());
    // Not less and not greater: the same time, or a NaN on either side.
    if (at != m_Curve.end() && !(at->time > key.time))
        return -1;
    int index = int(at - m_Curve.begin());
    m_Curve.insert(at, key);
    return index;
}

template<class T>
void AnimationCurveTpl<T>::RemoveKeys(int first, int last)
{
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::RemoveNonFiniteKeys()
{
    // The index advances only past a kept key: after an erase the next key has moved into slot i
    // and still needs its test.
    for (size_t i = 0; i < m_Curve.size();)
    {
        bool finite = std::isfinite(m_Curve[i].time);
        for (int c = 0; c < ChannelCount<T>(); ++c)
            finite = finite && std::isfinite(Channels(m_Curve[i].value)[c]);
        if (finite)
            ++i;
        else
            m_Curve.erase(m_Curve.begin() + i);
    }
}

template<class T>
int AnimationCurveTpl<T>::FindClosestKeyIndex(float time) const
{
    // Only the first key not before `time` and the one in front of it can be nearest. With keys at
    // 0 and 1, time 0.6 compares 0.6 with 0.4 and answers 1.
    const KeyframeType* at = std::lower_bound(m_Curve.begin(), m_Curve.end(), time, keyframe_segment::TimeLess());
    int n = int(at - m_Curve.begin());
    // Without keys n and the count are both 0, which gives -1. The return also keeps the read of
    // m_Curve[n] below in range.
    if (n == GetKeyCount())
        return n - 1;
    int p = std::max(n - 1, 0);
    return std::fabs(m_Curve[p].time - time) > std::fabs(m_Curve[n].time - time) ? n : p;
}

int32_t WrapCodeFromScriptMode(int mode)
{
    // The two numberings overlap with different meanings: 2 is repeat as a mode but clamp as a
    // code. Mode 1 is stored as code 2 and reads back as 8.
    switch (mode)
    {
        case 0: return AnimationCurve::kWrapDefault;
        case 2: return AnimationCurve::kWrapRepeat;
        case 4: return AnimationCurve::kWrapPingPong;
        default: return AnimationCurve::kWrapClamp;
    }
}

int ScriptModeFromWrapCode(int32_t code)
{
    switch (code)
    {
        case AnimationCurve::kWrapDefault: return 0;
        case AnimationCurve::kWrapRepeat: return 2;
        case AnimationCurve::kWrapPingPong: return 4;
        default: return 8;
    }
}

template<class T>
void AnimationCurveTpl<T>::SetPreInfinity(int scriptMode)
{
    m_PreInfinity = WrapCodeFromScriptMode(scriptMode);
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::SetPostInfinity(int scriptMode)
{
    m_PostInfinity = WrapCodeFromScriptMode(scriptMode);
    // A clamped hold is cached from the last key to infinity; left valid, it would go on answering
    // after a switch to repeat.
    InvalidateCache();
}

template<class T>
int AnimationCurveTpl<T>::GetPreInfinity() const { return ScriptModeFromWrapCode(m_PreInfinity); }
template<class T>
int AnimationCurveTpl<T>::GetPostInfinity() const { return ScriptModeFromWrapCode(m_PostInfinity); }

// The key is taken out first so that the new time is compared with the other keys and not with
// itself. With keys at 0, 1 and 2, moving key 1 to 1.999995 comes within 1e-5 of the key at 2, so
// the time goes back to 1 while the new value and slopes are still applied.
template<class T>
int AnimationCurveTpl<T>::MoveKey(int index, const KeyframeType& key)
{
    const KeyframeType old = m_Curve[index];
    m_Curve.erase(m_Curve.begin() + index);
    KeyframeType moved = key;
    // This is -1 unless the time lies strictly inside the remaining keys; the distance test is
    // then skipped and only AddKey's test for an equal time applies.
    int s = FindSegment(moved.time);
    if (s >= 0)
    {
        // A time this close to a neighbour would make a segment too short to evaluate; the key
        // keeps where it was instead.
        int n = GetKeyCount();
        auto near = [&](int i) { return std::fabs(m_Curve[i].time - moved.time) < 1e-5f; };
        if ((s > 0 && near(std::min(s - 1, n - 1))) || near(std::min(s, n - 1)) || (s + 1 < n && near(std::min(s + 1, n - 1))) || near(n - 1))
            moved.time = old.time;
    }
    int result = AddKey(moved);
    // A refused time must not cost the caller the key it asked to move.
    if (result < 0)
        m_Curve.insert(m_Curve.begin() + index, old);
    return result;
}

// With keys at 0, 1 and 2, key 1 set to 1.5 is overwritten in place, set to 3 it goes through
// AddKey and answers 2, and set to 2 it is refused, so the old key returns to its slot.
template<class T>
int AnimationCurveTpl<T>::ReplaceKey(int index, const KeyframeType& key)
{
    int last = GetKeyCount() - 1;
    if ((index == 0 || key.time > m_Curve[index - 1].time) && (index == last || key.time < m_Curve[index + 1].time))
    {
        m_Curve[index] = key;
        InvalidateCache();
        return index;
    }
    const KeyframeType old = m_Curve[index];
    m_Curve.erase(m_Curve.begin() + index);
    int result = AddKey(key);
    if (result < 0)
        m_Curve.insert(m_Curve.begin() + index, old);
    return result;
}

namespace
{
// Per channel, so the bodies below compile for every value type: some compilers instantiate
// constrained members with the class.
template<class T, class Op>
void ForEachChannel(T& v, Op op)
{
    for (int c = 0; c < ChannelCount<T>(); ++c)
        op(Channels(v)[c]);
}
}

template<class T>
void AnimationCurveTpl<T>::OffsetTimes(float offset) requires std::is_same_v<T, float>
{
    for (KeyframeType& key : m_Curve)
        key.time += offset;
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::ScaleTimes(float factor) requires std::is_same_v<T, float>
{
    // The negated comparison also refuses NaN, which a plain `factor <= 0` would let through.
    if (!(factor > 0.0f) || !std::isfinite(factor))
    {
        ErrorStringFormat("Curve times cannot be scaled by %g: the factor must be finite and positive", double(factor));
        return;
    }
    for (KeyframeType& key : m_Curve)
    {
        // A slope is value per time, so it shrinks as time stretches: factor 2 turns length 1 and
        // slope 3 into length 2 and slope 1.5, and their product, which shapes the cubic, stays 3.
        key.time *= factor;
        ForEachChannel(key.inSlope, [=](float& s) { s /= factor; });
        ForEachChannel(key.outSlope, [=](float& s) { s /= factor; });
    }
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::OffsetValues(float offset) requires std::is_same_v<T, float>
{
    for (KeyframeType& key : m_Curve)
        ForEachChannel(key.value, [=](float& v) { v += offset; });
    InvalidateCache();
}

template<class T>
void AnimationCurveTpl<T>::ScaleValues(float factor) requires std::is_same_v<T, float>
{
    // Slopes scale along with the values. Key order does not depend on values, so a negative
    // factor is accepted here and mirrors the curve.
    for (KeyframeType& key : m_Curve)
    {
        for (T* v : {&key.value, &key.inSlope, &key.outSlope})
            ForEachChannel(*v, [=](float& c) { c *= factor; });
    }
    InvalidateCache();
}

// ---- Evaluation

namespace
{
template<class T>
void HoldValue(CurveCacheTpl<T>& cache, float start, float end, const T& value)
{
    cache.startTime = start;
    cache.endTime = end;
    cache.coefficients[0] = cache.coefficients[1] = cache.coefficients[2] = key_value::Zero<T>();
    cache.coefficients[3] = value;
}
}

// A time equal to an inner key counts to the segment that ends there: with keys at 0, 1 and 2,
// time 1 gives 0 and 1.5 gives 1. The negated comparisons send NaN to -1.
template<class T>
int AnimationCurveTpl<T>::FindSegment(float time) const
{
    int count = GetKeyCount();
    if (count < 2 || !(time > m_Curve[0].time) || !(time < m_Curve[count - 1].time))
        return -1;
    int n = int(std::lower_bound(m_Curve.begin(), m_Curve.end(), time, keyframe_segment::TimeLess()) - m_Curve.begin());
    return std::clamp(n - 1, 0, count - 2);
}

template<class T>
int AnimationCurveTpl<T>::FindSegmentWithHint(int hint, float time) const
{
    int count = GetKeyCount();
    if (hint >= 0 && hint < count)
    {
        if (time > m_Curve[hint].time)
        {
            // The probes run only when all three are in range, otherwise the binary search
            // decides. With keys at 0 to 5 and hint 1, time 3.5 passes the keys at 2 and 3, stops
            // at 4 and answers 3.
            if (hint + 3 < count)
                for (int k = 1; k <= 3; ++k)
                    if (time < m_Curve[hint + k].time)
                        return hint + k - 1;
        }
        else if (hint >= 3)
        {
            for (int k = 1; k <= 3; ++k)
                if (time > m_Curve[hint - k].time)
                    return hint - k;
        }
    }
    int n = int(std::lower_bound(m_Curve.begin(), m_Curve.end(), time, keyframe_segment::TimeLess()) - m_Curve.begin());
    // With fewer than two keys count - 2 is negative, and std::clamp must not get an upper bound
    // below the lower one.
    return std::clamp(n - 1, 0, std::max(count - 2, 0));
}

// The hinted pair satisfies left time <= `time` < right time, so an inner key starts its segment
// here, unlike in FindSegment. The curve must have a key; both evaluation paths return earlier
// without one.
template<class T>
void AnimationCurveTpl<T>::FindIndexForSampling(int hint, float time, int& left, int& right) const
{
    int count = GetKeyCount();
    // A caller's cache may hold the hint of another curve.
    if (hint >= count)
        hint = -1;
    if (hint >= 0)
    {
        if (time > m_Curve[hint].time)
        {
            for (int k = 1; k <= 3; ++k)
            {
                if (hint + k < count && time < m_Curve[hint + k].time)
                {
                    left = hint + k - 1;
                    right = std::min(hint + k, count - 1);
                    return;
                }
            }
        }
        else
        {
            for (int k = 0; k <= 2; ++k)
            {
                if (hint - k >= 0 && time >= m_Curve[hint - k].time)
                {
                    left = hint - k;
                    right = std::min(hint - k + 1, count - 1);
                    return;
                }
            }
        }
    }
    int i = keyframe_segment::UpperBoundIndex(m_Curve.data(), count, time);
    left = std::max(i - 1, 0);
    right = std::min(i, count - 1);
}

// Rewrites the Hermite segment as a cubic in u, the time since the left key. Going from value 0 to
// 1 over dx = 2 with flat slopes, the coefficients are -0.25, 0.75, 0 and 0, which gives 0.5 at u
// = 1 and 1 at u = 2.
template<class T>
void AnimationCurveTpl<T>::CalculateCacheData(Cache& cache, int left, int right, float offset) const
{
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];
    cache.segmentIndex = left;
    cache.startTime = l.time + offset;
    cache.endTime = r.time + offset;
    // A minimum width keeps the coefficients finite for keys that nearly coincide.
    float dx = std::max(r.time - l.time, 0.0001f);
    // Despite its name this is one over the squared segment length.
    float length = 1.0f / (dx * dx);
    for (int i = 0; i < ChannelCount<T>(); ++i)
    {
        float dy = Channels(r.value)[i] - Channels(l.value)[i];
        float m1 = Channels(l.outSlope)[i], m2 = Channels(r.inSlope)[i];
        float d1 = m1 * dx, d2 = m2 * dx;
        Channels(cache.coefficients[0])[i] = ((d1 + d2 - dy - dy) * length) / dx;
        Channels(cache.coefficients[1])[i] = (dy + dy + dy - d1 - d1 - d2) * length;
        Channels(cache.coefficients[2])[i] = m1;
        Channels(cache.coefficients[3])[i] = Channels(l.value)[i];
    }
    // Has to follow the loop, which writes all four coefficients and would undo what is set here
    // for a stepped pair.
    keyframe_segment::ApplySteppedCache(l, r, cache.coefficients);
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float time) const
{
    int count = GetKeyCount();
    if (count == 0)
        return time;
    float first = m_Curve[0].time;
    float last = m_Curve[count - 1].time;
    int32_t code;
    if (time < first)
        code = m_PreInfinity;
    else if (time > last)
        code = m_PostInfinity;
    else
        return time;
    if (code == kWrapClamp)
        return time < first ? first : last;
    float length = last - first;
    // A single key or coinciding end keys have no period to wrap into.
    if (!(length > 0.0f))
        return first;
    float t = time - first;
    if (code == kWrapPingPong)
    {
        // r is the signed distance from the turning point. With keys from 1 to 3, time 4 has t = 3
        // and r = 1 and maps to 2, one unit back from the end.
        float r = t - 2.0f * length * std::floor(t / (2.0f * length)) - length;
        return length - std::fabs(r) + first;
    }
    // Codes other than clamp and ping-pong end here, kWrapDefault included. floor rounds down, so
    // times before the first key wrap as well: t = -1 with a period of 2 becomes 1.
    return t - length * std::floor(t / length) + first;
}

template<class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    int count = GetKeyCount();
    if (count == 0)
        return key_value::Zero<T>();
    if (count == 1)
        return m_Curve[0].value;
    float wrapped = WrapTime(time);
    // No hint from the curve's cache: another thread may be filling it.
    int left, right;
    FindIndexForSampling(-1, wrapped, left, right);
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];
    T v = keyframe_segment::HermiteInterpolate(l, r, wrapped);
    keyframe_segment::ApplySteppedValue(l, r, v);
    return v;
}

// On a miss the cache is refilled with a held end value, a repeated segment shifted to `time`, or
// the segment around `time`, and then answers. Ping-pong may run a segment backwards, which a
// shift cannot express, so it goes to EvaluateWithoutCache and leaves the cache as it was.
template<class T>
T AnimationCurveTpl<T>::EvaluateCached(float time, Cache& cache, bool wrap)
{
    int count = GetKeyCount();
    // Tested before the cache, so a single key answers its value whatever segment a caller's cache
    // still holds.
    if (count == 1)
        return m_Curve[0].value;
    if (cache.startTime <= time && time < cache.endTime)
        return cache.Polynomial(time);
    if (count == 0)
        return key_value::Zero<T>();
    float first = m_Curve[0].time;
    float last = m_Curve[count - 1].time;
    if (!std::isfinite(first) || !std::isfinite(last))
        return key_value::Zero<T>();

    // The flag changes what is cached outside the keys, so one cache must not serve both Evaluate
    // and EvaluateClamp: a repeated segment would be a false hit for the clamped form.
    const int32_t after = wrap ? m_PostInfinity : kWrapClamp;
    const int32_t before = wrap ? m_PreInfinity : kWrapClamp;
    // Evaluate holds from the last key on; the clamped form only beyond it, the last key time
    // itself being answered by the last segment.
    bool isAfter = wrap ? time >= last : time > last;
    if (isAfter)
    {
        if (after == kWrapClamp)
            HoldValue(cache, last, std::numeric_limits<float>::infinity(), m_Curve[count - 1].value);
        else if (after == kWrapRepeat && last > first)
        {
            float length = last - first;
            // With keys at 0, 1 and 2, time 5 gives w = 1 and offset 4, so segment 1 is cached for
            // times from 5 to 6.
            float w = (time - first) - length * std::floor((time - first) / length) + first;
            w = std::clamp(w, first, last);
            int left, right;
            FindIndexForSampling(cache.segmentIndex, w, left, right);
            CalculateCacheData(cache, left, right, time - w);
        }
        else
            return EvaluateWithoutCache(time);
    }
    else if (time < first)
    {
        // The start must be finite: from -infinity u would be infinite, and zero times infinity is
        // NaN. For time -5 and a first key at 0 the hold covers -1005 to 0.
        if (before == kWrapClamp)
            HoldValue(cache, time - 1000.0f, first, m_Curve[0].value);
        else if (before == kWrapRepeat && last > first)
        {
            float length = last - first;
            float w = (time - first) - length * std::floor((time - first) / length) + first;
            int left, right;
            FindIndexForSampling(cache.segmentIndex, w, left, right);
            CalculateCacheData(cache, left, right, time - w);
        }
        else
            return EvaluateWithoutCache(time);
    }
    else
    {
        int left, right;
        FindIndexForSampling(cache.segmentIndex, time, left, right);
        CalculateCacheData(cache, left, right, 0.0f);
    }
    return cache.Polynomial(time);
}

template<class T>
T AnimationCurveTpl<T>::EvaluateClamp(float time, Cache* cache)
{
    return EvaluateCached(time, cache ? *cache : m_ClampCache, false);
}

// The header declares these instantiations extern, so their code is emitted here; a further value
// type needs a line in both places.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
