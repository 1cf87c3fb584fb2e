// Script calls of AnimationCurve, a handle class: the managed object owns one curve record
// through its native-pointer field, made by Init and freed by Cleanup. Cleanup clears the field,
// so a later call (a second Cleanup or the finalizer included) finds no record and raises
// "GetRef" instead of reaching freed memory. Raises happen before anything is changed.
#include <algorithm>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/CurveTangents.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/CurveScriptObjects.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingObjects.h"

// Keys are copied whole between managed array elements and native storage, so a field added on one
// side only would shift every key after the first.
static_assert(sizeof(AnimationCurve::KeyframeType) == 16, "script keyframes are four floats");

namespace
{
typedef AnimationCurve::KeyframeType CurveKey;

// The label must be the one the records are allocated with in Init and CreateScriptAnimationCurve.
// This function is also the template argument that selects the table in HeldCurves.
void DeleteCurveRecord(void* curve)
{
    TOVAN_DELETE(static_cast<AnimationCurve*>(curve), kMemScriptingNativeRuntime);
}

ScriptHeldRecords& HeldCurves() { return ScriptHeldRecordsOf<&DeleteCurveRecord>(); }

// Turns the receiver into its record or raises "GetRef". The raise unwinds past the calling
// function as well, so callers use this before they hold anything that needs a destructor.
AnimationCurve& CurveRecord(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    void* record = ResolveHandleReceiver(self, pending);
    // Does not return when an exception is pending, so the dereference below only sees a record
    // that exists.
    RaisePending(pending);
    return *static_cast<AnimationCurve*>(record);
}

// Index checks come first: a negative index raises with the call's name even without a record.
AnimationCurve& CurveRecordAtIndex(ScriptingObjectPtr self, int32_t index, const char* call)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("%s", call);
    AnimationCurve& curve = CurveRecord(self);
    // Valid indices run from 0 to the key count minus one: with three keys, 2 passes and 3 raises.
    // An empty curve refuses every index.
    if (index >= curve.GetKeyCount())
        RaiseIndexOutOfRangeException("%s", call);
    return curve;
}

// Overwrites all keys with the script's array; a null or empty array leaves the curve without
// keys. Init and SetKeys both come through here, so both give the same cleaned and sorted result.
void ReplaceCurveKeys(AnimationCurve& curve, ScriptingArrayPtr keys)
{
    const int32_t count = keys != nullptr ? GetScriptingArrayLength(keys) : 0;
    AnimationCurve::Keyframes& stored = curve.GetKeys();
    // The new elements hold no meaningful values until the loop below has written every one of
    // them.
    stored.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        stored[size_t(i)] = *static_cast<const CurveKey*>(GetScriptingArrayElementPtr(keys, i, int32_t(sizeof(CurveKey))));
    // Must come before the sort: a NaN time compares false with everything, which breaks the
    // ordering std::sort requires. Times 2, NaN, 1 become 2, 1 here and 1, 2 after the sort.
    curve.RemoveNonFiniteKeys();
    curve.InvalidateCache();
    // std::sort is not stable, so keys with equal times may end up in either order.
    std::sort(stored.begin(), stored.end(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
    // The sort moves keys through the reference, unseen by the curve, so anything cached from the
    // earlier order has to be dropped again.
    curve.InvalidateCache();
}

void AnimationCurve_Init(ScriptingObjectPtr self, ScriptingArrayPtr keys)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    AnimationCurve* curve = static_cast<AnimationCurve*>(GetScriptingObjectCachedPtr(self));
    // A second Init on the same object keeps its record and only replaces the keys, so no record
    // is leaked.
    if (curve == nullptr)
    {
        curve = TOVAN_NEW(AnimationCurve, kMemScriptingNativeRuntime)();
        HeldCurves().AdoptFor(self, curve);
    }
    ReplaceCurveKeys(*curve, keys);
}

// Runs on the finalizer thread too; the field is cleared before the record goes, and a record
// the runtime's shutdown already freed is left alone.
void AnimationCurve_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // A null object or a cleared field returns quietly here, unlike the other calls, which raise.
    // That makes a finalizer running after an explicit Cleanup harmless.
    AnimationCurve* curve = static_cast<AnimationCurve*>(GetScriptingObjectCachedPtr(self));
    if (curve == nullptr)
        return;
    SetScriptingObjectCachedPtr(self, nullptr);
    // Remove tells whether the table still held the record. Only then does this call own the
    // deletion, which keeps the finalizer and the shutdown release from freeing the same curve
    // twice.
    if (HeldCurves().Remove(curve))
        DeleteCurveRecord(curve);
}

// The receiver is resolved before ReplaceCurveKeys runs, so a missing record raises with no key
// touched.
void AnimationCurve_SetKeys(ScriptingObjectPtr self, ScriptingArrayPtr keys) { ReplaceCurveKeys(CurveRecord(self), keys); }

ScriptingArrayPtr AnimationCurve_GetKeys(ScriptingObjectPtr self)
{
    const AnimationCurve& curve = CurveRecord(self);
    const int32_t count = curve.GetKeyCount();
    ScriptingArrayPtr keys = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreKeyframe), int32_t(sizeof(CurveKey)), count);
    // The null test covers a failed array creation, in which case the script receives null.
    // Otherwise each key is copied by value, so later edits to the array do not reach the curve.
    for (int32_t i = 0; i < count && keys != nullptr; ++i)
        *static_cast<CurveKey*>(GetScriptingArrayElementPtr(keys, i, int32_t(sizeof(CurveKey)))) = curve.GetKey(i);
    return keys;
}

int32_t AnimationCurve_get_length(ScriptingObjectPtr self) { return CurveRecord(self).GetKeyCount(); }
float AnimationCurve_Evaluate(ScriptingObjectPtr self, float time) { return CurveRecord(self).Evaluate(time); }

// Adds a key from time and value alone, then derives tangents for it and for its neighbours, whose
// slopes depend on the new key.
int32_t AnimationCurve_AddKey(ScriptingObjectPtr self, float time, float value)
{
    AnimationCurve& curve = CurveRecord(self);
    CurveKey key;
    key.time = time;
    key.value = value;
    const int index = curve.AddKey(key);
    // A negative index means the curve took no key, so there is nothing to smooth.
    if (index < 0)
        return -1;
    // Visits the new key and one on each side, skipping indices off the ends: a key added at index
    // 0 of three visits 0 and 1, one added at index 2 visits 1 and 2.
    for (int i = index - 1; i <= index + 1; ++i)
        if (i >= 0 && i < curve.GetKeyCount())
            SmoothTangents(curve, i, 0.0f);
    return index;
}

// Takes a complete key from the script, so its tangents are kept as given and the neighbours are
// not smoothed, unlike AddKey above.
int32_t AnimationCurve_INTERNAL_CALL_AddKey_Internal(ScriptingObjectPtr self, const CurveKey* key) { return CurveRecord(self).AddKey(*key); }

int32_t AnimationCurve_INTERNAL_CALL_MoveKey(ScriptingObjectPtr self, int32_t index, const CurveKey* key)
{
    return CurveRecordAtIndex(self, index, "MoveKey").MoveKey(index, *key);
}

void AnimationCurve_INTERNAL_CALL_GetKey_Internal(ScriptingObjectPtr self, int32_t index, CurveKey* out)
{
    *out = CurveRecordAtIndex(self, index, "GetKey").GetKey(index);
}

// RemoveKeys takes a half-open range, so index 2 becomes 2 to 3 and removes that one key.
void AnimationCurve_RemoveKey(ScriptingObjectPtr self, int32_t index) { CurveRecordAtIndex(self, index, "RemoveKey").RemoveKeys(index, index + 1); }

void AnimationCurve_SmoothTangents(ScriptingObjectPtr self, int32_t index, float weight)
{
    SmoothTangents(CurveRecordAtIndex(self, index, "SmoothTangents"), index, weight);
}

int32_t AnimationCurve_get_preWrapMode(ScriptingObjectPtr self) { return CurveRecord(self).GetPreInfinity(); }
int32_t AnimationCurve_get_postWrapMode(ScriptingObjectPtr self) { return CurveRecord(self).GetPostInfinity(); }
// The mode is passed on as a plain integer; no range check is made at this level.
void AnimationCurve_set_preWrapMode(ScriptingObjectPtr self, int32_t mode) { CurveRecord(self).SetPreInfinity(mode); }
void AnimationCurve_set_postWrapMode(ScriptingObjectPtr self, int32_t mode) { CurveRecord(self).SetPostInfinity(mode); }

// One token gives both the script name and the native function, so the two cannot drift apart. The
// cast drops the signature, so parameter types must be kept equal to the script's declaration by
// hand.
#define CURVE_CALL(name) {"TovanEngine.AnimationCurve::" #name, reinterpret_cast<const void*>(AnimationCurve_##name)}
const InternalCallEntry kAnimationCurveCalls[] = {
    CURVE_CALL(Init),
    CURVE_CALL(Cleanup),
    CURVE_CALL(SetKeys),
    CURVE_CALL(GetKeys),
    CURVE_CALL(get_length),
    CURVE_CALL(Evaluate),
    CURVE_CALL(AddKey),
    CURVE_CALL(INTERNAL_CALL_AddKey_Internal),
    CURVE_CALL(INTERNAL_CALL_MoveKey),
    CURVE_CALL(INTERNAL_CALL_GetKey_Internal),
    CURVE_CALL(RemoveKey),
    CURVE_CALL(SmoothTangents),
    CURVE_CALL(get_preWrapMode),
    CURVE_CALL(set_preWrapMode),
    CURVE_CALL(get_postWrapMode),
    CURVE_CALL(set_postWrapMode),
    {nullptr, nullptr},
};
#undef CURVE_CALL
}

// Makes a managed curve with its own record: a copy of the source, or a default curve when the
// source is null. If the managed object cannot be created, no record is allocated and null is
// returned.
ScriptingObjectPtr CreateScriptAnimationCurve(const AnimationCurve* source)
{
    ScriptingObjectPtr object = CreateScriptingObject(GetCoreScriptingClasses().Class(kCoreAnimationCurve));
    if (object != nullptr)
        HeldCurves().AdoptFor(object, source != nullptr ? TOVAN_NEW(AnimationCurve, kMemScriptingNativeRuntime)(*source)
                                                        : TOVAN_NEW(AnimationCurve, kMemScriptingNativeRuntime)());
    return object;
}

// Once this has run, a late Cleanup finds its curve no longer in the table and leaves it alone.
void ReleaseScriptAnimationCurvesAtShutdown()
{
    ReleaseScriptHeldRecordsAtShutdown(HeldCurves());
}

const InternalCallEntry* GetAnimationCurveInternalCalls()
{
    return kAnimationCurveCalls;
}
