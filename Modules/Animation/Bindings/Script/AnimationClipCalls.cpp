// The script calls of clips: their queries, curve and event editing, and sampling a
// clip onto a game object. Events cross as managed AnimationEvent records.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/AnimationEventDispatch.h"
#include "Modules/Animation/Bindings/Script/AnimationAssetCalls.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Legacy/SampleAnimation.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/GameObject.h"

using animationscript::Receiver;

namespace clipcalls
{
// Resolves the managed self to its native clip. The calls below that work on an existing clip go
// through here, so the handling of a bad self stays in one place, Receiver.
AnimationClip& ClipReceiver(ScriptingObjectPtr self) { return Receiver<AnimationClip>(self); }

// Here self has no native clip to look up yet, so ClipReceiver is not used. The helper resets the
// new clip and ties it to self before awakening it; if no clip can be made, self stays unbound.
void Internal_CreateAnimationClip(ScriptingObjectPtr self) { animationscript::CreateAssetForScript<AnimationClip>(self); }

// Poses the game object with the clip at the given time, using the clip's own wrap mode. The inner
// call needs its leading :: because the plain name would find this function instead of the
// engine's.
void SampleAnimation(ScriptingObjectPtr self, ScriptingObjectPtr go, float time)
{
    GameObject& gameObject = animationscript::RequiredObjectArgument<GameObject>(go);
    AnimationClip& clip = ClipReceiver(self);
    ::SampleAnimation(gameObject, clip, time, clip.GetWrapMode());
}

float get_length(ScriptingObjectPtr self) { return ClipReceiver(self).GetLength(); }
float get_startTime(ScriptingObjectPtr self)
{
    // GetRange yields both ends at once and this getter passes on only the first. The zeros are
    // what a script reads if the range is left unwritten.
    float start = 0.0f, stop = 0.0f;
    ClipReceiver(self).GetRange(start, stop);
    return start;
}
float get_stopTime(ScriptingObjectPtr self)
{
    float start = 0.0f, stop = 0.0f;
    ClipReceiver(self).GetRange(start, stop);
    return stop;
}
float get_frameRate(ScriptingObjectPtr self) { return ClipReceiver(self).GetSampleRate(); }
void set_frameRate(ScriptingObjectPtr self, float rate) { ClipReceiver(self).SetSampleRate(rate); }
int32_t get_wrapMode(ScriptingObjectPtr self) { return ClipReceiver(self).GetWrapMode(); }
void set_wrapMode(ScriptingObjectPtr self, int32_t mode) { ClipReceiver(self).SetWrapMode(mode); }
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out)
{
    // The bounds are read before the out pointer is tested, so self is resolved even when there is
    // nowhere to store the result.
    const AABB bounds = ClipReceiver(self).GetBounds();
    if (out != nullptr)
        *out = bounds;
}
void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* bounds)
{
    AnimationClip& clip = ClipReceiver(self);
    if (bounds != nullptr)
        clip.SetBounds(*bounds);
}
uint8_t clip_get_legacy(ScriptingObjectPtr self) { return ClipReceiver(self).IsLegacy() ? 1 : 0; }
// Booleans cross the script boundary as one byte: any nonzero value counts as true on the way in,
// and the getters give back exactly 0 or 1.
void set_legacy(ScriptingObjectPtr self, uint8_t legacy) { ClipReceiver(self).SetLegacy(legacy != 0); }
uint8_t get_humanMotion(ScriptingObjectPtr self) { return ClipReceiver(self).IsHumanMotion() ? 1 : 0; }
uint8_t get_empty(ScriptingObjectPtr self) { return ClipReceiver(self).IsEmpty() ? 1 : 0; }
uint8_t get_hasRootMotion(ScriptingObjectPtr self)
{
    // A clip without a runtime constant reports no root motion. Otherwise either motion curves or
    // root curves are enough for 1.
    const ClipMuscleConstant* constant = ClipReceiver(self).GetRuntimeAsset();
    if (constant == nullptr)
        return 0;
    return HasMotionCurves(*constant) || HasRootCurves(*constant) ? 1 : 0;
}
void INTERNAL_CALL_EnsureQuaternionContinuity(ScriptingObjectPtr self) { ClipReceiver(self).EnsureQuaternionContinuity(); }
void INTERNAL_CALL_ClearCurves(ScriptingObjectPtr self) { ClipReceiver(self).ClearCurves(); }

void SetCurve(ScriptingObjectPtr self, ScriptingStringPtr relativePath, ScriptingSystemTypeObjectPtr type, ScriptingStringPtr propertyName,
    ScriptingObjectPtr curve)
{
    RaiseNullReferenceIfNull(type);
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(type);
    // For an engine class the type alone names the target. A script class maps to MonoBehaviour,
    // which many scripts share, so the block below also finds the script asset's instance id to
    // tell them apart.
    const RTTI* engineType = klass != nullptr ? GetEngineTypeForScriptingClass(klass) : nullptr;
    InstanceID script = kInstanceIDNone;
    if (engineType == MonoBehaviour::GetTypeStatic())
    {
        MonoScript* asset = GetMonoManager().FindScriptByClass(klass);
        // An unknown script class is logged and the call returns normally: the script sees no
        // exception and the clip keeps its curves.
        if (asset == nullptr)
        {
            ErrorString("The script class couldn't be found");
            return;
        }
        script = asset->GetInstanceID();
    }
    // A null managed curve is passed on as a null native curve rather than rejected here.
    const AnimationCurve* native = curve != nullptr ? static_cast<const AnimationCurve*>(GetScriptingObjectCachedPtr(curve)) : nullptr;
    AnimationClip& clip = ClipReceiver(self);
    const core::string path = ScriptingStringToUtf8(relativePath);
    const core::string property = ScriptingStringToUtf8(propertyName);
    clip.SetCurve(path, engineType, script, property, native, true);
}

ScriptingArrayPtr GetEventsInternal(ScriptingObjectPtr self)
{
    ScriptingClassPtr eventClass = GetAnimationScriptingClasses().animationEvent;
    AnimationClip& clip = ClipReceiver(self);
    const AnimationClip::Events& events = clip.GetEvents();
    // The elements are references, hence the pointer-sized element size. If the array can't be
    // created the loop is skipped and null is returned.
    ScriptingArrayPtr array = CreateScriptingArray(eventClass, int32_t(sizeof(void*)), int32_t(events.size()));
    for (size_t i = 0; array != nullptr && i < events.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), AnimationEventToScripting(events[i], nullptr, nullptr, nullptr));
    return array;
}

// Every element is checked before anything is converted, so a null element leaves the clip and
// the native heap as they were.
void SetEventsInternal(ScriptingObjectPtr self, ScriptingArrayPtr events)
{
    // A null array counts as zero events, so it reaches SetEvents as an empty list. With three
    // elements and the second null, the check loop raises "Element 1 is null" before the first is
    // converted.
    const int32_t count = events != nullptr ? GetScriptingArrayLength(events) : 0;
    for (int32_t i = 0; i < count; ++i)
        if (GetScriptingArrayObjectElement(events, i) == nullptr)
            RaiseNullReferenceException("Element %d is null", i);
    AnimationClip& clip = ClipReceiver(self);
    dynamic_array<AnimationEvent> converted(kMemAnimation);
    // Sized once up front so that element i is converted straight into slot i and the order of the
    // script's array is kept.
    converted.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        AnimationEventFromScripting(GetScriptingArrayObjectElement(events, i), converted[size_t(i)]);
    // The converted array is freed on return, so the pointer handed over is good only during this
    // call.
    clip.SetEvents(converted.data(), converted.size());
}

void AddEventInternal(ScriptingObjectPtr self, ScriptingObjectPtr event)
{
    // Checked before the receiver and the native event exist, so a null event leaves the clip
    // untouched.
    RaiseNullReferenceIfNull(event);
    AnimationClip& clip = ClipReceiver(self);
    AnimationEvent converted;
    AnimationEventFromScripting(event, converted);
    clip.AddEvent(converted);
}

// The function's name doubles as its script name, so renaming a function here also changes the
// name it registers under. The cast drops the signature: the compiler can't check it against the
// managed declaration, and both must be changed together.
#define CLIP_CALL(name) {"TovanEngine.AnimationClip::" #name, reinterpret_cast<const void*>(name)}
// The null pair marks the end and must stay last. The legacy getter is written out by hand because
// its C++ name carries a prefix that the macro would put into the script name.
const InternalCallEntry kAnimationClipCalls[] = {
    CLIP_CALL(Internal_CreateAnimationClip), CLIP_CALL(SampleAnimation), CLIP_CALL(get_length), CLIP_CALL(get_startTime),
    CLIP_CALL(get_stopTime), CLIP_CALL(get_frameRate), CLIP_CALL(set_frameRate), CLIP_CALL(get_wrapMode), CLIP_CALL(set_wrapMode),
    CLIP_CALL(INTERNAL_get_localBounds), CLIP_CALL(INTERNAL_set_localBounds),
    {"TovanEngine.AnimationClip::get_legacy", reinterpret_cast<const void*>(clip_get_legacy)}, CLIP_CALL(set_legacy),
    CLIP_CALL(get_humanMotion), CLIP_CALL(get_empty), CLIP_CALL(get_hasRootMotion), CLIP_CALL(INTERNAL_CALL_EnsureQuaternionContinuity),
    CLIP_CALL(INTERNAL_CALL_ClearCurves), CLIP_CALL(SetCurve), CLIP_CALL(GetEventsInternal), CLIP_CALL(SetEventsInternal),
    CLIP_CALL(AddEventInternal),
    {nullptr, nullptr},
};
#undef CLIP_CALL
}

// The table is static, so the pointer stays valid for the life of the program.
const InternalCallEntry* GetAnimationClipScriptBlock() { return clipcalls::kAnimationClipCalls; }
