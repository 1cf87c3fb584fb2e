/*
 * Edits the time-ordered keys of a float curve and translates script wrap modes to and from the
 * stored codes. The binary searches depend on that order, so AddKey finds the slot and refuses a
 * time already present, and MoveKey and ReplaceKey erase the old key, insert through AddKey and
 * restore the old key on refusal. Adding or removing keys and setting a wrap mode invalidate both
 * evaluation caches, which hold coefficients and time ranges derived from the former state.
 * Indices are used as given, so they must be valid beforehand.
 */
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/KeyframeSegment.h"
#include <algorithm>
#include <cmath>
#include <limits>

void AnimationCurve::GetRange(float& first, float& last) const
{
    if (m_Curve.empty())
    {
        // The bounds are inverted so that merging ranges by minimum and maximum needs no special
        // case for an empty curve.
        first = std::numeric_limits<float>::infinity();
        last = -std::numeric_limits<float>::infinity();
        return;
    }
    first = m_Curve[0].time;
    last = m_Curve[m_Curve.size() - 1].time;
}

int AnimationCurve::AddKey(const Keyframe& key)
{
    InvalidateCache();
    Keyframe* at = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time, keyframe_segment::TimeLess());
    // Not less and not greater: the same time, or a NaN on either side.
    if (at != m_Curve.end() && !(at->time > key.time))
        return -1;
    int index = int(at - m_Curve.begin());
    m_Curve.insert(at, key);
    return index;
}

void AnimationCurve::RemoveKeys(int first, int last)
{
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

void AnimationCurve::RemoveNonFiniteKeys()
{
    for (size_t i = 0; i < m_Curve.size();)
    {
        // Slopes are left out of the test, so a key with an infinite slope is kept.
        if (std::isfinite(m_Curve[i].time) && std::isfinite(m_Curve[i].value))
            ++i;
        else
            m_Curve.erase(m_Curve.begin() + i);
    }
}

int AnimationCurve::FindClosestKeyIndex(float time) const
{
    const Keyframe* at = std::lower_bound(m_Curve.begin(), m_Curve.end(), time, keyframe_segment::TimeLess());
    int n = int(at - m_Curve.begin());
    if (n == GetKeyCount())
        return n - 1;
    // At or before the first key n is 0 and has no predecessor; both candidates are then key 0.
    int p = std::max(n - 1, 0);
    return std::fabs(m_Curve[p].time - time) > std::fabs(m_Curve[n].time - time) ? n : p;
}

namespace
{
int32_t WrapCodeFromScriptMode(int mode)
{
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
}

void AnimationCurve::SetPreInfinity(int scriptMode)
{
    m_PreInfinity = WrapCodeFromScriptMode(scriptMode);
    InvalidateCache();
}

void AnimationCurve::SetPostInfinity(int scriptMode)
{
    m_PostInfinity = WrapCodeFromScriptMode(scriptMode);
    InvalidateCache();
}

int AnimationCurve::GetPreInfinity() const { return ScriptModeFromWrapCode(m_PreInfinity); }
int AnimationCurve::GetPostInfinity() const { return ScriptModeFromWrapCode(m_PostInfinity); }

int AnimationCurve::MoveKey(int index, const Keyframe& key)
{
    const Keyframe old = m_Curve[index];
    m_Curve.erase(m_Curve.begin() + index);
    Keyframe moved = key;
    // Runs on the list without the moved key, so s and the neighbours below are positions in the
    // shortened list.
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
    // A refusal leaves the other keys where they were, so `index` is still the right slot for the
    // old key.
    int result = AddKey(moved);
    // A refused time must not cost the caller the key it asked to move.
    if (result < 0)
        m_Curve.insert(m_Curve.begin() + index, old);
    return result;
}

int AnimationCurve::ReplaceKey(int index, const Keyframe& key)
{
    int last = GetKeyCount() - 1;
    // The index tests come first so that the missing neighbour of an end key is not read. A time
    // equal to a neighbour's fails here and is then refused by AddKey.
    if ((index == 0 || key.time > m_Curve[index - 1].time) && (index == last || key.time < m_Curve[index + 1].time))
    {
        m_Curve[index] = key;
        InvalidateCache();
        return index;
    }
    const Keyframe old = m_Curve[index];
    m_Curve.erase(m_Curve.begin() + index);
    int result = AddKey(key);
    if (result < 0)
        m_Curve.insert(m_Curve.begin() + index, old);
    return result;
}
