// The per-frame writes of bound animation values into the scene, and how the bindings let go of
// destroyed targets.
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/Internal/SetBindingSupport.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace setbinding
{
namespace
{
// The targets of a rig lie apart in memory and are mostly cold when an Animator rebinds: each is
// fetched a few targets ahead of its visit, so that their misses overlap.
template<class Visit>
void ForEachTargetIn(CurveTarget* targets, uint64_t count, Visit&& visit)
{
    // The distance is in entries, not bytes. With 10 targets, the visits to entries 0 and 1 fetch
    // entries 8 and 9, and the later visits fetch nothing. The bound check keeps the look-ahead
    // from reading past the array.
    const uint64_t kAhead = 8;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (i + kAhead < count && targets[i + kAhead].targetObject != nullptr)
            __builtin_prefetch(targets[i + kAhead].targetObject);
        visit(targets[i]);
    }
}

template<class Visit>
void ForEachTarget(AnimationSetBindings& bindings, Visit&& visit)
{
    // The callable is passed on as an lvalue each time, so all three arrays share one visitor and
    // whatever state it captures.
    ForEachTargetIn(bindings.transforms, bindings.transformCount, visit);
    ForEachTargetIn(bindings.floats, bindings.floatCount, visit);
    ForEachTargetIn(bindings.ints, bindings.intCount, visit);
}
}

void OnBoundTargetEvent(void* user, Object* sender, int32_t kind)
{
    if (kind != kObjectEventWillDestroy)
        return;
    AnimationSetBindings& bindings = *static_cast<AnimationSetBindings*>(user);
    // Only the target is nulled and the kind stays: ApplyTransformValues advances its slot counter
    // by the kind of unbound entries too, so clearing it would shift the slots of later entries.
    // The scan doesn't stop at the first match, because one transform can hold position, rotation
    // and scale entries.
    for (uint64_t i = 0; i < bindings.transformCount; ++i)
        if (bindings.transforms[i].targetObject == sender)
            bindings.transforms[i].targetObject = nullptr;
    // A curve keeps nothing of a destroyed target: its field pointer points into it.
    for (uint64_t i = 0; i < bindings.floatCount; ++i)
        if (bindings.floats[i].targetObject == sender)
            bindings.floats[i] = CurveTarget();
    // The entry is reset in place rather than removed, since a curve's index is also its slot in
    // the value array.
    for (uint64_t i = 0; i < bindings.intCount; ++i)
        if (bindings.ints[i].targetObject == sender)
            bindings.ints[i] = CurveTarget();
}

// The callback is identified by the function and the record's address, so the record must stay at
// that address until it is unregistered. An object bound by several entries is registered once.
void RegisterTargetCallbacks(AnimationSetBindings& bindings)
{
    ForEachTarget(bindings, [&bindings](CurveTarget& target) {
        if (target.targetObject != nullptr && !target.targetObject->HasEvent(OnBoundTargetEvent, &bindings))
            target.targetObject->AddEvent(OnBoundTargetEvent, &bindings);
    });
}

// Must run before the record is freed, because the targets hold its address. Targets already
// destroyed were nulled by OnBoundTargetEvent and are not touched here.
void UnregisterTargetCallbacks(AnimationSetBindings& bindings)
{
    ForEachTarget(bindings, [&bindings](CurveTarget& target) {
        // Removing finds the entry itself and leaves a list without one alone.
        if (target.targetObject != nullptr)
            target.targetObject->RemoveEvent(OnBoundTargetEvent, &bindings);
    });
}
}

namespace
{
// Custom bindings and kinds below the material floats go through the target's own setter, the rest
// through the free function. The result tells the caller whether the object needs to be told.
bool WriteFloat(CurveTarget& target, float value)
{
    if (target.customBinding != nullptr || target.kind < kCurveTargetMaterialFloat)
        return target.SetFloatValue(value);
    return SetCurveTargetValue(target, value);
}

// Tells an object once per run of consecutive changed writes on it, not once per write.
class ChangedTargets
{
public:
    // Changes on A, A, B, A tell A when B arrives, B when A returns, and A again in the final
    // Flush: three calls for four writes.
    void Changed(Object* target)
    {
        if (target == m_Last)
            return;
        Flush();
        m_Last = target;
    }
    // The last run is told only here, so a pass must end with this call. Clearing the pointer
    // makes a repeated call do nothing.
    void Flush()
    {
        if (m_Last != nullptr)
            CurveTarget::AwakeTarget(*m_Last);
        m_Last = nullptr;
    }

private:
    // The object whose changes have not been told yet, null when none is waiting.
    Object* m_Last = nullptr;
};

Vector3f ToVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
}

void ApplyFloatBindings(const AnimationSetBindings& bindings, const ValueArray& values)
{
    ChangedTargets changed;
    // Curve i reads slot i. If the counts differ, the surplus curves or values are ignored.
    const uint64_t count = bindings.floatCount < values.m_FloatCount ? bindings.floatCount : values.m_FloatCount;
    for (uint64_t i = 0; i < count; ++i)
    {
        CurveTarget& target = bindings.floats[i];
        // An unchanged write doesn't end a run: A changed, B unchanged, A changed tells A once.
        if (target.targetObject != nullptr && WriteFloat(target, values.m_FloatValues[i]))
            changed.Changed(target.targetObject);
    }
    changed.Flush();
}

void ApplyIntBindings(const AnimationSetBindings& bindings, const ValueArray& values)
{
    ChangedTargets changed;
    const uint64_t count = bindings.intCount < values.m_IntCount ? bindings.intCount : values.m_IntCount;
    for (uint64_t i = 0; i < count; ++i)
    {
        CurveTarget& target = bindings.ints[i];
        if (target.targetObject != nullptr && target.SetObjectReference(values.m_IntValues[i]))
            changed.Changed(target.targetObject);
    }
    changed.Flush();
}

void ApplyTransformValues(const AnimationSetBindings& bindings, const ValueArray& values, const Transform& root, uint64_t changeMask)
{
    setbinding::KindCounters counters;
    for (uint64_t i = 0; i < bindings.transformCount; ++i)
    {
        const CurveTarget& entry = bindings.transforms[i];
        // The slot is counted, not stored, so this call must come before any skip. If the first of
        // two position entries is unbound, it still uses up its number, and the second reads its
        // own value.
        const int32_t slot = counters.Next(uint32_t(entry.kind));
        // The root is left to ApplyRootTransformValues, which uses the stored root slots.
        if (entry.targetObject == nullptr || entry.targetObject == &root || slot < 0)
            continue;
        Transform& transform = static_cast<Transform&>(*entry.targetObject);
        switch (entry.kind)
        {
        case kBindTransformPosition:
            if (uint32_t(slot) < values.m_PositionCount)
                transform.SetLocalPositionWithoutNotification(ToVector(values.m_PositionValues[slot]), changeMask);
            break;
        case kBindTransformRotation:
        // Euler bindings also read the quaternion values, so no conversion from angles happens
        // here.
        case kBindTransformEuler:
            if (uint32_t(slot) < values.m_QuaternionCount)
                transform.SetLocalRotationWithoutNotification(ToQuaternion(values.m_QuaternionValues[slot]), changeMask);
            break;
        case kBindTransformScale:
            if (uint32_t(slot) < values.m_ScaleCount)
                transform.SetLocalScaleWithoutNotification(ToVector(values.m_ScaleValues[slot]), changeMask);
            break;
        default:
            break;
        }
    }
}

bool HasRootTransformValues(const AnimationSetBindings& bindings, bool scaleOnly)
{
    // With a position slot of 4 and no scale slot, the result is false for scaleOnly and true
    // otherwise.
    if (scaleOnly || (bindings.rootPositionSlot == -1 && bindings.rootRotationSlot == -1))
        return bindings.rootScaleSlot != -1;
    return true;
}

void ApplyRootTransformValues(const AnimationSetBindings& bindings, const ValueArray& values, Transform& root,
    bool skipPositionAndRotation, bool notify)
{
    const uint64_t changeMask = notify ? TransformChangeDispatch::Get().GetInterestMask(kTransformAnimationWriteChange) : 0;
    if (!skipPositionAndRotation)
    {
        if (bindings.rootPositionSlot != -1 && uint32_t(bindings.rootPositionSlot) < values.m_PositionCount)
            root.SetLocalPositionWithoutNotification(ToVector(values.m_PositionValues[bindings.rootPositionSlot]), changeMask);
        if (bindings.rootRotationSlot != -1 && uint32_t(bindings.rootRotationSlot) < values.m_QuaternionCount)
            root.SetLocalRotationWithoutNotification(ToQuaternion(values.m_QuaternionValues[bindings.rootRotationSlot]), changeMask);
    }
    // Scale is written even when position and rotation are skipped.
    if (bindings.rootScaleSlot != -1 && uint32_t(bindings.rootScaleSlot) < values.m_ScaleCount)
        root.SetLocalScaleWithoutNotification(ToVector(values.m_ScaleValues[bindings.rootScaleSlot]), changeMask);
    // The writes above send nothing themselves, so this one call follows them all. It runs even if
    // no slot was written.
    root.SendPendingTransformChanged(notify ? uint32_t(kTransformAnimationWriteChange) : 0u);
}
