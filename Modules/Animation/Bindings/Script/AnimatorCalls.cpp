// The Animator's script calls: its parameters, layers, states and clips. The String forms hash
// the name before the receiver check; a failed parameter operation goes to the Animator's report
// and never raises, so reads of a missing parameter answer 0 or false.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/PPtr.h"

using animationscript::HashOfScriptingString;
using animationscript::Receiver;

namespace
{
// Parameter operations answer with a code, and this is the one value the two report helpers stay
// silent on.
constexpr uint32_t kParameterSucceeded = 1;
// Just the two curve queries treat this code as an answer. Coming back from any other parameter
// operation it would be reported like a failure.
constexpr uint32_t kParameterDrivenByCurve = 16;

// The name is converted again only for the report: most calls succeed.
void ReportByName(const Animator& animator, uint32_t code, ScriptingStringPtr name)
{
    // Leaving here keeps the common path free of a string conversion.
    if (code == kParameterSucceeded)
        return;
    // The converted text belongs to this local object, so it must live until the report has
    // returned; c_str() points into it.
    ScriptingStringArgumentText text(name);
    animator.ReportParameterError(code, text.c_str());
}

// With the ID forms the name is unknown, so the report is given the hash and picks the Animator's
// overload for numbers.
void ReportByHash(const Animator& animator, uint32_t code, int32_t id)
{
    if (code != kParameterSucceeded)
        animator.ReportParameterError(code, id);
}

// ---- Parameters ---------------------------------------------------------------------------------
void SetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    // The hash is the key that the ID forms take directly. StringToHash is registered to this same
    // function, so a script can hash a name once, keep the number and reach the same parameter
    // through SetFloatID.
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    // The operation is an argument of the report helper, so it runs first and its code is judged
    // afterwards. The String and ID forms below follow this shape.
    ReportByName(animator, animator.SetFloat(id, value), name);
}
void SetFloatID(ScriptingObjectPtr self, int32_t id, float value)
{
    Animator& animator = Receiver<Animator>(self);
    ReportByHash(animator, animator.SetFloat(id, value), id);
}
void SetFloatStringDamp(ScriptingObjectPtr self, ScriptingStringPtr name, float value, float dampTime, float deltaTime)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    // The four-argument overload of SetFloat is the damped one; leaving out dampTime and deltaTime
    // would still compile and set the value outright.
    ReportByName(animator, animator.SetFloat(id, value, dampTime, deltaTime), name);
}
void SetFloatIDDamp(ScriptingObjectPtr self, int32_t id, float value, float dampTime, float deltaTime)
{
    Animator& animator = Receiver<Animator>(self);
    ReportByHash(animator, animator.SetFloat(id, value, dampTime, deltaTime), id);
}
float GetFloatString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    // The Animator writes through a reference, and this start value is what the script gets when
    // nothing was written. Without it a failed read would return an indeterminate float.
    float value = 0.0f;
    ReportByName(animator, animator.GetFloat(id, value), name);
    return value;
}
float GetFloatID(ScriptingObjectPtr self, int32_t id)
{
    Animator& animator = Receiver<Animator>(self);
    float value = 0.0f;
    ReportByHash(animator, animator.GetFloat(id, value), id);
    return value;
}
void SetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name, uint8_t value)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    // The byte from script is reduced to true or false before it is stored, so 1 and 255 set the
    // same value.
    ReportByName(animator, animator.SetBool(id, value != 0), name);
}
void SetBoolID(ScriptingObjectPtr self, int32_t id, uint8_t value)
{
    Animator& animator = Receiver<Animator>(self);
    ReportByHash(animator, animator.SetBool(id, value != 0), id);
}
uint8_t GetBoolString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    // The Animator needs a real bool to write into, so the result is held as one here and turned
    // into a byte on return.
    bool value = false;
    ReportByName(animator, animator.GetBool(id, value), name);
    return value ? 1 : 0;
}
uint8_t GetBoolID(ScriptingObjectPtr self, int32_t id)
{
    Animator& animator = Receiver<Animator>(self);
    bool value = false;
    ReportByHash(animator, animator.GetBool(id, value), id);
    return value ? 1 : 0;
}
void SetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t value)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    ReportByName(animator, animator.SetInteger(id, value), name);
}
void SetIntegerID(ScriptingObjectPtr self, int32_t id, int32_t value)
{
    Animator& animator = Receiver<Animator>(self);
    ReportByHash(animator, animator.SetInteger(id, value), id);
}
int32_t GetIntegerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    int32_t value = 0;
    ReportByName(animator, animator.GetInteger(id, value), name);
    return value;
}
int32_t GetIntegerID(ScriptingObjectPtr self, int32_t id)
{
    Animator& animator = Receiver<Animator>(self);
    int32_t value = 0;
    ReportByHash(animator, animator.GetInteger(id, value), id);
    return value;
}
// Triggers have no value to pass: one call sets them and another resets them, and the block offers
// no read of its own for them.
void SetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    ReportByName(animator, animator.SetTrigger(id), name);
}
void SetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    Animator& animator = Receiver<Animator>(self);
    ReportByHash(animator, animator.SetTrigger(id), id);
}
void ResetTriggerString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    ReportByName(animator, animator.ResetTrigger(id), name);
}
void ResetTriggerID(ScriptingObjectPtr self, int32_t id)
{
    Animator& animator = Receiver<Animator>(self);
    ReportByHash(animator, animator.ResetTrigger(id), id);
}
uint8_t IsParameterControlledByCurveString(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t id = HashOfScriptingString(name);
    Animator& animator = Receiver<Animator>(self);
    const uint32_t code = animator.IsParameterControlledByCurve(id);
    // This test must come before the report, because 16 is not the success code and would be
    // reported as an error. Code 16 answers 1, code 1 answers 0 silently, and any other code is
    // reported and answers 0.
    if (code == kParameterDrivenByCurve)
        return 1;
    ReportByName(animator, code, name);
    return 0;
}
uint8_t IsParameterControlledByCurveID(ScriptingObjectPtr self, int32_t id)
{
    Animator& animator = Receiver<Animator>(self);
    const uint32_t code = animator.IsParameterControlledByCurve(id);
    if (code == kParameterDrivenByCurve)
        return 1;
    ReportByHash(animator, code, id);
    return 0;
}

ScriptingArrayPtr get_parameters(ScriptingObjectPtr self) { return animationscript::ParametersToScripting(Receiver<Animator>(self).GetParameters()); }

// The count is taken from the same list that get_parameters converts, so the two agree as long as
// the parameters do not change in between.
int32_t get_parameterCount(ScriptingObjectPtr self) { return int32_t(Receiver<Animator>(self).GetParameters().size()); }

ScriptingStringPtr ResolveHash(ScriptingObjectPtr self, int32_t hash)
{
    // The engine string is kept in a local so that it is still alive while the managed string is
    // made from it.
    const core::string name = Receiver<Animator>(self).ResolveHash(hash);
    return animationscript::EngineStringToScripting(name);
}

// ---- Playing states -----------------------------------------------------------------------------
void Play(ScriptingObjectPtr self, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    // Scripts pass the state before the layer and GotoState takes the layer first. Both are
    // int32_t, so a swap would compile unnoticed. The false flag says that the time is normalized,
    // and a transition duration of 0 makes this a direct jump.
    Receiver<Animator>(self).GotoState(layer, stateNameHash, false, normalizedTime, 0.0f, 0.0f);
}
void PlayInFixedTime(ScriptingObjectPtr self, int32_t stateNameHash, int32_t layer, float fixedTime)
{
    // The true flag is what separates this from Play: the same float is then taken as fixed time
    // and not as a fraction of the state.
    Receiver<Animator>(self).GotoState(layer, stateNameHash, true, fixedTime, 0.0f, 0.0f);
}
void CrossFade(ScriptingObjectPtr self, int32_t stateNameHash, int32_t layer, float transitionDuration, float normalizedTime)
{
    // Duration and time change places as well, and both are floats. CrossFade with layer 0,
    // duration 0.25 and time 0.5 becomes GotoState(0, hash, false, 0.5, 0.25, 0).
    Receiver<Animator>(self).GotoState(layer, stateNameHash, false, normalizedTime, transitionDuration, 0.0f);
}
void CrossFadeInFixedTime(ScriptingObjectPtr self, int32_t stateNameHash, int32_t layer, float transitionDuration, float fixedTime)
{
    Receiver<Animator>(self).GotoState(layer, stateNameHash, true, fixedTime, transitionDuration, 0.0f);
}

// ---- Layers and states --------------------------------------------------------------------------
int32_t get_layerCount(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetLayerCount(); }

ScriptingStringPtr GetLayerName(ScriptingObjectPtr self, int32_t layer)
{
    const core::string name = Receiver<Animator>(self).GetLayerName(layer);
    return animationscript::EngineStringToScripting(name);
}

int32_t GetLayerIndex(ScriptingObjectPtr self, ScriptingStringPtr layerName)
{
    // The receiver comes before the name here, the reverse of the String parameter forms, and the
    // name is passed as text because the lookup is not by hash.
    Animator& animator = Receiver<Animator>(self);
    ScriptingStringArgumentText text(layerName);
    return animator.GetLayerIndex(text.c_str());
}

// Scripts tell "no controller" from a weight by -1; the Animator itself answers 0 there.
float GetLayerWeight(ScriptingObjectPtr self, int32_t layer)
{
    const Animator& animator = Receiver<Animator>(self);
    // A layer count of 0 stands for having no controller. With at least one layer the number is
    // forwarded as it came and the Animator's answer is returned unchanged.
    return animator.GetLayerCount() > 0 ? animator.GetLayerWeight(layer) : -1.0f;
}
void SetLayerWeight(ScriptingObjectPtr self, int32_t layer, float weight) { Receiver<Animator>(self).SetLayerWeight(layer, weight); }

// Both state queries end here and differ in the flag: true asks for the current state and false
// for the next one.
AnimatorStateInfo StateInfo(ScriptingObjectPtr self, int32_t layer, bool current)
{
    const Animator& animator = Receiver<Animator>(self);
    AnimatorStateInfo info;
    // When the Animator has no state to describe, anything it may have written is replaced by a
    // default record, so a script does not see a half-filled one. The struct is returned by value,
    // which makes its layout part of the agreement with the managed type.
    if (!animator.GetAnimatorStateInfo(layer, current, info))
        info = AnimatorStateInfo();
    return info;
}
AnimatorStateInfo GetCurrentAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer) { return StateInfo(self, layer, true); }
AnimatorStateInfo GetNextAnimatorStateInfo(ScriptingObjectPtr self, int32_t layer) { return StateInfo(self, layer, false); }

AnimatorTransitionInfo GetAnimatorTransitionInfo(ScriptingObjectPtr self, int32_t layer)
{
    const Animator& animator = Receiver<Animator>(self);
    AnimatorTransitionInfo info;
    // The same rule as for states: a refused query yields a default record and raises nothing.
    if (!animator.GetAnimatorTransitionInfo(layer, info))
        info = AnimatorTransitionInfo();
    return info;
}

uint8_t IsInTransition(ScriptingObjectPtr self, int32_t layer) { return Receiver<Animator>(self).IsInTransition(layer) ? 1 : 0; }
uint8_t HasState(ScriptingObjectPtr self, int32_t layer, int32_t stateId) { return Receiver<Animator>(self).HasState(layer, stateId) ? 1 : 0; }

// ---- Clips of the current and next state ------------------------------------------------------
int32_t GetCurrentAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer) { return Receiver<Animator>(self).GetAnimatorClipInfoCount(layer, true); }
// The count is asked for directly, without building the clip list that the array forms need.
int32_t GetNextAnimatorClipInfoCount(ScriptingObjectPtr self, int32_t layer) { return Receiver<Animator>(self).GetAnimatorClipInfoCount(layer, false); }

ScriptingArrayPtr ClipInfoArray(ScriptingObjectPtr self, int32_t layer, bool current)
{
    const Animator& animator = Receiver<Animator>(self);
    // This list is scratch memory that goes away on return, so the managed array has to be filled
    // before then. If the Animator adds no clips, the empty list is converted all the same.
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    animator.GetAnimatorClipInfo(layer, current, clips);
    return animationscript::ClipInfoToScriptingArray(clips);
}
ScriptingArrayPtr GetCurrentAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer) { return ClipInfoArray(self, layer, true); }
ScriptingArrayPtr GetNextAnimatorClipInfo(ScriptingObjectPtr self, int32_t layer) { return ClipInfoArray(self, layer, false); }

void GetAnimatorClipInfoInternal(ScriptingObjectPtr self, int32_t layer, uint8_t current, ScriptingObjectPtr list)
{
    // A null list would be written through: refuse it before anything is held.
    RaiseNullReferenceIfNull(list);
    const Animator& animator = Receiver<Animator>(self);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    // In contrast to the array forms, the script picks current or next with a byte and supplies
    // the list itself, so the clips go into an object it already owns.
    animator.GetAnimatorClipInfo(layer, current != 0, clips);
    animationscript::ClipInfoToScriptingList(clips, list);
}

// ---- Behaviours ---------------------------------------------------------------------------------
ScriptingClassPtr BehaviourClass(ScriptingSystemTypeObjectPtr type)
{
    // A null type is refused here, before it is used to look up a class.
    RaiseNullReferenceIfNull(type);
    return GetScriptingClassFromSystemType(type);
}

ScriptingObjectPtr GetBehaviour(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type)
{
    // The type is resolved ahead of the receiver, so when both are bad it is the null type that
    // gets raised.
    ScriptingClassPtr klass = BehaviourClass(type);
    MonoBehaviour* behaviour = Receiver<Animator>(self).GetBehaviour(klass);
    // No matching behaviour is an ordinary result and answers null. The array forms are stricter
    // and raise when a listed behaviour has no managed object.
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

// The managed objects of the behaviours into an array of their class; false when one has none,
// for the caller to raise once nothing is held any more.
bool BehavioursToScripting(const dynamic_array<InstanceID>& ids, ScriptingClassPtr klass, ScriptingArrayPtr& array)
{
    // The managed objects are gathered first and the array is made when all were found. A failure
    // halfway therefore leaves the caller's array untouched.
    dynamic_array<ScriptingObjectPtr> objects(kMemTempAlloc);
    objects.reserve(ids.size());
    for (InstanceID id : ids)
    {
        PPtr<MonoBehaviour> reference;
        reference.SetInstanceID(id);
        MonoBehaviour* behaviour = reference.Get();
        ScriptingObjectPtr object = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        // A behaviour that cannot be loaded and one without a managed object are treated alike:
        // one of them fails the whole request.
        if (object == nullptr)
            return false;
        objects.push_back(object);
    }
    // The elements are references, so the element size is that of a pointer, 8 bytes on a 64-bit
    // platform. With no ids the loop above is skipped and the result is an array of length 0, not
    // null.
    array = CreateScriptingArray(klass, int32_t(sizeof(void*)), int32_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), objects[i]);
    return true;
}

ScriptingArrayPtr InternalGetBehaviours(ScriptingObjectPtr self, ScriptingSystemTypeObjectPtr type)
{
    ScriptingClassPtr klass = BehaviourClass(type);
    const Animator& animator = Receiver<Animator>(self);
    ScriptingArrayPtr array = nullptr;
    bool complete;
    {
        // The inner block exists for its closing brace: the list of ids is released there, before
        // the raise below, so that an exception leaves nothing behind.
        const dynamic_array<InstanceID> ids = animator.GetBehaviours(klass);
        complete = BehavioursToScripting(ids, klass, array);
    }
    if (!complete)
        RaiseNullReferenceException("(null)");
    return array;
}

ScriptingArrayPtr InternalGetBehavioursByKey(ScriptingObjectPtr self, int32_t fullPathHash, int32_t layer, ScriptingSystemTypeObjectPtr type)
{
    ScriptingClassPtr klass = BehaviourClass(type);
    const Animator& animator = Receiver<Animator>(self);
    ScriptingArrayPtr array = nullptr;
    bool complete;
    {
        // The cast keeps the bits and changes the reading, as scripts have the hash as a signed
        // number: -1 goes in as 4294967295.
        const dynamic_array<InstanceID> ids = animator.GetBehavioursByKey(uint32_t(fullPathHash), layer);
        complete = BehavioursToScripting(ids, klass, array);
    }
    if (!complete)
        RaiseNullReferenceException("(null)");
    return array;
}

// A clip record names its clip by instance id: the clip, loaded on demand, or null.
ScriptingObjectPtr ClipInstanceToScriptingObject(int32_t instanceID)
{
    // Id 0 means no clip, so it is answered without a lookup. An id whose clip cannot be found
    // gives null as well, so the script cannot tell the two apart.
    if (instanceID == 0)
        return nullptr;
    AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(instanceID).Get();
    return clip != nullptr ? GetScriptingWrapper(clip) : nullptr;
}

// The macro ties the registered string to the identifier, so it serves just for functions named
// exactly like their managed counterpart on Animator.
#define ANIMATOR_CALL(name) {"TovanEngine.Animator::" #name, reinterpret_cast<const void*>(name)}
// Two entries are spelled out because the macro would give them the wrong string: StringToHash
// points at the shared hash function, and the clip lookup is registered under AnimatorClipInfo.
// New entries go before the closing null pair, which marks the end.
const InternalCallEntry kAnimatorCalls[] = {
    ANIMATOR_CALL(SetFloatString), ANIMATOR_CALL(SetFloatID), ANIMATOR_CALL(SetFloatStringDamp), ANIMATOR_CALL(SetFloatIDDamp),
    ANIMATOR_CALL(GetFloatString), ANIMATOR_CALL(GetFloatID), ANIMATOR_CALL(SetBoolString), ANIMATOR_CALL(SetBoolID),
    ANIMATOR_CALL(GetBoolString), ANIMATOR_CALL(GetBoolID), ANIMATOR_CALL(SetIntegerString), ANIMATOR_CALL(SetIntegerID),
    ANIMATOR_CALL(GetIntegerString), ANIMATOR_CALL(GetIntegerID), ANIMATOR_CALL(SetTriggerString), ANIMATOR_CALL(SetTriggerID),
    ANIMATOR_CALL(ResetTriggerString), ANIMATOR_CALL(ResetTriggerID), ANIMATOR_CALL(IsParameterControlledByCurveString),
    ANIMATOR_CALL(IsParameterControlledByCurveID), {"TovanEngine.Animator::StringToHash", reinterpret_cast<const void*>(&HashOfScriptingString)}, ANIMATOR_CALL(get_parameters), ANIMATOR_CALL(get_parameterCount),
    ANIMATOR_CALL(ResolveHash), ANIMATOR_CALL(Play), ANIMATOR_CALL(PlayInFixedTime), ANIMATOR_CALL(CrossFade),
    ANIMATOR_CALL(CrossFadeInFixedTime), ANIMATOR_CALL(get_layerCount), ANIMATOR_CALL(GetLayerName), ANIMATOR_CALL(GetLayerIndex),
    ANIMATOR_CALL(GetLayerWeight), ANIMATOR_CALL(SetLayerWeight), ANIMATOR_CALL(GetCurrentAnimatorStateInfo),
    ANIMATOR_CALL(GetNextAnimatorStateInfo), ANIMATOR_CALL(GetAnimatorTransitionInfo), ANIMATOR_CALL(IsInTransition),
    ANIMATOR_CALL(HasState), ANIMATOR_CALL(GetCurrentAnimatorClipInfoCount), ANIMATOR_CALL(GetNextAnimatorClipInfoCount),
    ANIMATOR_CALL(GetCurrentAnimatorClipInfo), ANIMATOR_CALL(GetNextAnimatorClipInfo), ANIMATOR_CALL(GetAnimatorClipInfoInternal),
    ANIMATOR_CALL(GetBehaviour), ANIMATOR_CALL(InternalGetBehaviours), ANIMATOR_CALL(InternalGetBehavioursByKey),
    {"TovanEngine.AnimatorClipInfo::ClipInstanceToScriptingObject", reinterpret_cast<const void*>(&ClipInstanceToScriptingObject)},
    {nullptr, nullptr},
};
#undef ANIMATOR_CALL
}

// Hands out the static table itself; the reader walks it up to the null entry, as no length is
// given.
const InternalCallEntry* GetAnimatorScriptBlock() { return kAnimatorCalls; }
