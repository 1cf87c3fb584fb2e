#pragma once
// The key-framed curve over float, Vector3f or Quaternionf values: keys sorted by time, joined by cubic segments, with a wrap code for
// times before the first and after the last key. Evaluation fills the two segment caches; every
// change of the keys (a read included) invalidates them.
//
// Stored under "AnimationCurve", version 2: "m_Curve" (the keys), "m_PreInfinity",
// "m_PostInfinity", "m_RotationOrder". In a binary stream the keys are a 32-bit count and one
// block of 16-, 40- or 52-byte keys; a count larger than the bytes left fails the read before anything is
// allocated for it.
#include <cstdint>
#include <limits>
#include <type_traits>
#include "Runtime/Animation/Keyframe.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// The cached cubic of one segment: answers times in [startTime, endTime). An invalid cache
// starts at +infinity, so no time hits it.
template<class T>
struct CurveCacheTpl
{
    int32_t segmentIndex;
    float startTime;
    float endTime;
    T coefficients[4];

    void Invalidate()
    {
        segmentIndex = 0;
        startTime = std::numeric_limits<float>::infinity();
        endTime = 0.0f;
        for (T& c : coefficients)
            c = key_value::Zero<T>();
    }
    bool IsValid() const { return startTime <= endTime; }
    bool Contains(float time) const { return startTime <= time && time < endTime; }
    // The cubic at `time`, per channel.
    T Polynomial(float time) const
    {
        float u = time - startTime;
        T v;
        for (int i = 0; i < key_value::ChannelCount<T>(); ++i)
        {
            const float* a = key_value::Channels(coefficients[0]);
            const float* b = key_value::Channels(coefficients[1]);
            const float* c = key_value::Channels(coefficients[2]);
            const float* d = key_value::Channels(coefficients[3]);
            key_value::Channels(v)[i] = ((a[i] * u + b[i]) * u + c[i]) * u + d[i];
        }
        return v;
    }
};
typedef CurveCacheTpl<float> CurveCache;

template<class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> KeyframeType;
    typedef CurveCacheTpl<T> Cache;
    typedef dynamic_array<KeyframeType> Keyframes;

    // Wrap codes as stored.
    static constexpr int32_t kWrapPingPong = 0;
    static constexpr int32_t kWrapRepeat = 1;
    static constexpr int32_t kWrapClamp = 2;
    static constexpr int32_t kWrapDefault = 3;
    static constexpr int32_t kDefaultRotationOrder = 4;

    // No keys, clamped on both sides, rotation order 4, both caches invalid.
    AnimationCurveTpl();
    // Copies hold keys of their own.
    AnimationCurveTpl(const AnimationCurveTpl& other) = default;
    AnimationCurveTpl& operator=(const AnimationCurveTpl& other) = default;

    int GetKeyCount() const { return int(m_Curve.size()); }
    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }
    // Direct access; call InvalidateCache after changing keys.
    Keyframes& GetKeys() { return m_Curve; }
    const Keyframes& GetKeys() const { return m_Curve; }

    int32_t GetPreInfinityCode() const { return m_PreInfinity; }
    int32_t GetPostInfinityCode() const { return m_PostInfinity; }
    void SetInfinityCodes(int32_t pre, int32_t post) { m_PreInfinity = pre; m_PostInfinity = post; InvalidateCache(); }
    int32_t GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int32_t order) { m_RotationOrder = order; }

    // Sets both evaluation caches invalid.
    void InvalidateCache();

    // Editing. Every edit but RemoveNonFiniteKeys invalidates both caches. Indices are not checked;
    // callers test them against the key count.
    // (first key time, last key time); (+infinity, -infinity) without keys.
    void GetRange(float& first, float& last) const;
    // Inserts in time order and answers the index, or -1 when a key of that time exists.
    int AddKey(const KeyframeType& key);
    // Removes the keys in [first, last).
    void RemoveKeys(int first, int last);
    // Drops keys whose time or value is infinite or NaN; slopes are not examined.
    void RemoveNonFiniteKeys();
    // The key nearest in time (the earlier one on a tie); -1 without keys.
    int FindClosestKeyIndex(float time) const;
    // Takes a script wrap mode; modes without a code of their own clamp.
    void SetPreInfinity(int scriptMode);
    void SetPostInfinity(int scriptMode);
    int GetPreInfinity() const;
    int GetPostInfinity() const;
    // Replaces key `index` by `key` and answers its new index. A new time within 1e-5 of a
    // neighbour keeps the old time. When the new time collides with a remaining key the curve is
    // left as it was and the answer is -1.
    int MoveKey(int index, const KeyframeType& key);
    // Overwrites in place when the order allows, else moves the key (no time protection).
    int ReplaceKey(int index, const KeyframeType& key);
    // Shift or stretch a float curve in time or value; slopes follow so the shape is kept.
    void OffsetTimes(float offset) requires std::is_same_v<T, float>;
    // A factor that is not finite and positive would fold every key onto one time or reverse
    // their order, so it is refused with an error and the curve is left as it was.
    void ScaleTimes(float factor) requires std::is_same_v<T, float>;
    void OffsetValues(float offset) requires std::is_same_v<T, float>;
    void ScaleValues(float factor) requires std::is_same_v<T, float>;

    // Evaluation. A curve without keys answers 0, one key answers its value, at every time.
    // Evaluate wraps by the infinity codes and fills `cache` (the curve's own when null).
    T Evaluate(float time, Cache* cache = nullptr)
    {
        // A hit costs one range test and the cubic; everything else is out of line.
        Cache& c = cache ? *cache : m_Cache;
        if (m_Curve.size() != 1 && c.Contains(time))
            return c.Polynomial(time);
        return EvaluateCached(time, c, true);
    }
    // Holds the end values outside the keys.
    T EvaluateClamp(float time, Cache* cache = nullptr);
    // Wraps and interpolates without touching any cache; safe from several threads.
    T EvaluateWithoutCache(float time) const;
    // The time mapped into the key range by the infinity codes.
    float WrapTime(float time) const;
    // Segment (left key index) holding `time`, -1 unless strictly inside the key range.
    int FindSegment(float time) const;
    // Segment holding `time`, trying the three after or before `hint` (-1 for none) first; times
    // outside the keys land in the first or last segment.
    int FindSegmentWithHint(int hint, float time) const;
    // Left and right key for a time within the key range; `hint` is a segment index or -1.
    void FindIndexForSampling(int hint, float time, int& left, int& right) const;
    // Fills `cache` with the cubic of the segment from key `left` to key `right`, shifted by `offset`.
    void CalculateCacheData(Cache& cache, int left, int right, float offset) const;
    const Cache& GetEvaluationCache() const { return m_Cache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

    DECLARE_SERIALIZE_NO_PPTR(AnimationCurve)

private:
    T EvaluateCached(float time, Cache& cache, bool wrap);

    Cache m_Cache;
    Cache m_ClampCache;
    Keyframes m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

template<class T>
template<class TransferFunction>
void AnimationCurveTpl<T>::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Curve, "m_Curve");
    transfer.Align();
    TRANSFER(m_PreInfinity);
    TRANSFER(m_PostInfinity);
    TRANSFER(m_RotationOrder);
    if constexpr (TransferFunction::kIsReading)
        InvalidateCache();
}

// Stored wrap codes and the script's wrap modes: 0 default, 1 and 8 clamp, 2 repeat, 4 ping-pong.
// Modes without a code of their own clamp; codes other than 0, 1 and 3 read back as clamp (8).
int32_t WrapCodeFromScriptMode(int scriptMode);
int ScriptModeFromWrapCode(int32_t code);

// Defined in AnimationCurve.cpp and its neighbours for these three value types.
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;
