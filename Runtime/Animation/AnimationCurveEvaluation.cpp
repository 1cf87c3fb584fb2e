// Evaluation answers repeated times inside one segment from a cached cubic and searches for the
// next segment starting from the last one, so sweeping a curve forward costs no binary search.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The cubic is evaluated relative to the start of the cached range, so a segment shifted by whole
// periods needs no change to its coefficients.
float Polynomial(const CurveCache& cache, float time)
{
    float u = time - cache.startTime;
    return ((cache.coefficients[0] * u + cache.coefficients[1]) * u + cache.coefficients[2]) * u + cache.coefficients[3];
}

// With the upper three coefficients zero the cubic gives `value` at finite times. segmentIndex is
// not touched and stays the hint for the next search.
void HoldValue(CurveCache& cache, float start, float end, float value)
{
    cache.startTime = start;
    cache.endTime = end;
    cache.coefficients[0] = cache.coefficients[1] = cache.coefficients[2] = 0.0f;
    cache.coefficients[3] = value;
}
}

int AnimationCurve::FindSegment(float time) const
{
    int count = GetKeyCount();
    if (count < 2 || !(time > m_Curve[0].time) || !(time < m_Curve[count - 1].time))
        return -1;
    int n = int(std::lower_bound(m_Curve.begin(), m_Curve.end(), time, keyframe_segment::TimeLess()) - m_Curve.begin());
    return std::clamp(n - 1, 0, count - 2);
}

void AnimationCurve::FindIndexForSampling(int hint, float time, int& left, int& right) const
{
    int count = GetKeyCount();
    // The cache may come from a caller and carry an index from a longer curve; such a hint is
    // dropped before it is used to read a key.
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
            // Starts at 0 because `time` may equal the hint key's own time, which makes that key
            // the left one.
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
    // Finds the first key later than `time`. At the last key's time there is none, so left and
    // right both become the last key; the range cached from that pair is empty and hits no later
    // time.
    int i = int(std::upper_bound(m_Curve.begin(), m_Curve.end(), time, keyframe_segment::TimeLess()) - m_Curve.begin());
    left = std::max(i - 1, 0);
    right = std::min(i, count - 1);
}

void AnimationCurve::CalculateCacheData(CurveCache& cache, int left, int right, float offset) const
{
    const Keyframe& l = m_Curve[left];
    const Keyframe& r = m_Curve[right];
    cache.segmentIndex = left;
    cache.startTime = l.time + offset;
    cache.endTime = r.time + offset;
    // A minimum width keeps the coefficients finite for keys that nearly coincide.
    float dx = std::max(r.time - l.time, 0.0001f);
    float dy = r.value - l.value;
    float length = 1.0f / (dx * dx);
    float m1 = l.outSlope, m2 = r.inSlope;
    float d1 = m1 * dx, d2 = m2 * dx;
    cache.coefficients[0] = ((d1 + d2 - dy - dy) * length) / dx;
    cache.coefficients[1] = (dy + dy + dy - d1 - d1 - d2) * length;
    cache.coefficients[2] = m1;
    cache.coefficients[3] = l.value;
    // Replaces the cubic by a constant, so the left key's value holds until the right key's time.
    if (keyframe_segment::IsStepped(l, r))
    {
        cache.coefficients[0] = cache.coefficients[1] = cache.coefficients[2] = 0.0f;
        cache.coefficients[3] = l.value;
    }
}

float AnimationCurve::WrapTime(float time) const
{
    int count = GetKeyCount();
    if (count == 0)
        return time;
    float first = m_Curve[0].time;
    float last = m_Curve[count - 1].time;
    int32_t code;
    // A NaN time fails both comparisons and is returned unchanged, as is a time inside the keys.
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
        // Subtracting whole double periods and one length measures from the turning point: with
        // keys from 0 to 4, time 5 gives r = 1 and maps to 3.
        float r = t - 2.0f * length * std::floor(t / (2.0f * length)) - length;
        return length - std::fabs(r) + first;
    }
    return t - length * std::floor(t / length) + first;
}

float AnimationCurve::EvaluateWithoutCache(float time) const
{
    int count = GetKeyCount();
    if (count == 0)
        return 0.0f;
    if (count == 1)
        return m_Curve[0].value;
    float wrapped = WrapTime(time);
    // No hint from the curve's cache: another thread may be filling it.
    int left, right;
    FindIndexForSampling(-1, wrapped, left, right);
    const Keyframe& l = m_Curve[left];
    const Keyframe& r = m_Curve[right];
    // Tested before interpolating, so a stepped pair does not reach the Hermite formula.
    if (keyframe_segment::IsStepped(l, r))
        return l.value;
    return keyframe_segment::HermiteInterpolate(l, r, wrapped);
}

float AnimationCurve::EvaluateCached(float time, CurveCache& cache, bool wrap)
{
    int count = GetKeyCount();
    if (count == 1)
        return m_Curve[0].value;
    // Precedes the checks on the end keys, so a hit costs no look at the key list beyond its
    // count.
    if (cache.startTime <= time && time < cache.endTime)
        return Polynomial(cache, time);
    if (count == 0)
        return 0.0f;
    float first = m_Curve[0].time;
    float last = m_Curve[count - 1].time;
    // Infinite or NaN end times would spoil the period and the offset computed below.
    if (!std::isfinite(first) || !std::isfinite(last))
        return 0.0f;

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
            // With keys from 1 to 4, time 9 is 8 past the first key; two periods of 3 come off, so
            // w is 3 and the segment is cached with an offset of 6.
            float w = (time - first) - length * std::floor((time - first) / length) + first;
            // Rounding can leave w slightly outside the keys, so it is pulled back to the end
            // times.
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
        if (before == kWrapClamp)
            HoldValue(cache, time - 1000.0f, first, m_Curve[0].value);
        else if (before == kWrapRepeat && last > first)
        {
            float length = last - first;
            // floor of a negative quotient still lands w in range: with keys from 0 to 2, time
            // -0.5 gives w = 1.5 and an offset of -2.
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
        // The index from the previous fill is the hint, so moving on by up to three segments
        // avoids the binary search.
        FindIndexForSampling(cache.segmentIndex, time, left, right);
        CalculateCacheData(cache, left, right, 0.0f);
    }
    return Polynomial(cache, time);
}

float AnimationCurve::Evaluate(float time, CurveCache* cache)
{
    return EvaluateCached(time, cache ? *cache : m_Cache, true);
}

// Uses a cache member of its own because Evaluate may have cached a repeated segment for the same
// times outside the keys.
float AnimationCurve::EvaluateClamp(float time, CurveCache* cache)
{
    return EvaluateCached(time, cache ? *cache : m_ClampCache, false);
}
