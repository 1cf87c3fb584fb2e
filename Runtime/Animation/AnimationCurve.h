#pragma once
// The key-framed float curve: keys sorted by time, joined by cubic segments, with a wrap code for
// times before the first and after the last key. Evaluation fills the two segment caches; every
// change of the keys (a read included) invalidates them.
//
// Stored under "AnimationCurve", version 2: "m_Curve" (the keys), "m_PreInfinity",
// "m_PostInfinity", "m_RotationOrder". In a binary stream the keys are a 32-bit count and one
// block of 16-byte keys; a count larger than the bytes left fails the read before anything is
// allocated for it.
#include <cstdint>
#include "Runtime/Animation/Keyframe.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// The cached cubic of one segment: answers times in [startTime, endTime). An invalid cache
// starts at +infinity, so no time hits it.
struct CurveCache
{
    int32_t segmentIndex;
    float startTime;
    float endTime;
    float coefficients[4];

    void Invalidate();
    bool IsValid() const { return startTime <= endTime; }
};

class AnimationCurve
{
public:
    typedef dynamic_array<Keyframe> Keyframes;

    // Wrap codes as stored.
    static constexpr int32_t kWrapPingPong = 0;
    static constexpr int32_t kWrapRepeat = 1;
    static constexpr int32_t kWrapClamp = 2;
    static constexpr int32_t kWrapDefault = 3;
    static constexpr int32_t kDefaultRotationOrder = 4;

    // No keys, clamped on both sides, rotation order 4, both caches invalid.
    AnimationCurve();
    // Copies hold keys of their own.
    AnimationCurve(const AnimationCurve& other) = default;
    AnimationCurve& operator=(const AnimationCurve& other) = default;

    int GetKeyCount() const { return int(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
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
    const CurveCache& GetEvaluationCache() const { return m_Cache; }
    const CurveCache& GetClampCache() const { return m_ClampCache; }

    DECLARE_SERIALIZE_NO_PPTR(AnimationCurve)

private:
    CurveCache m_Cache;
    CurveCache m_ClampCache;
    Keyframes m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

template<class TransferFunction>
void AnimationCurve::Transfer(TransferFunction& transfer)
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
