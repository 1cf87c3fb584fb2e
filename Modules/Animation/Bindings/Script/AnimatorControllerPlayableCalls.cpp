// The script calls of a controller playable a script put into its own graph. Every call checks
// its handle, the parameter calls too (a stale handle would name freed memory), and refuses a
// handle of another playable class.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"

using animationscript::HashOfScriptingString;
using animationscript::PlayableArgument;

namespace
{
// Both codes have the same values as those in AnimatorCalls.cpp but are declared separately, so a
// change to the numbers has to be made in both places.
constexpr uint32_t kControllerParameterSucceeded = 1;
constexpr uint32_t kControllerParameterDrivenByCurve = 16;

// A null result means the handle was refused. The functions below test for it and answer with a
// neutral value such as 0, null or an empty list, so a new call must do so too.
AnimatorControllerPlayable* Controller(const PlayableHandle* handle) { return PlayableArgument<AnimatorControllerPlayable>(handle); }

// The two overloads share a name on purpose: the macros below write the same call for both forms,
// and the type of the last argument, string or int32_t, selects the report.
void ReportControllerResult(const AnimatorControllerPlayable& playable, uint32_t code, ScriptingStringPtr name)
{
    if (code == kControllerParameterSucceeded)
        return;
    // The name is converted on failure alone, and the local object has to outlive the report that
    // reads its text.
    ScriptingStringArgumentText text(name);
    playable.ReportParameterResult(code, text.c_str());
}

void ReportControllerResult(const AnimatorControllerPlayable& playable, uint32_t code, int32_t id)
{
    if (code != kControllerParameterSucceeded)
        playable.ReportParameterResult(code, id);
}

// One String form and one ID form per parameter operation: the name is hashed, the operation
// runs, and a failure goes to the playable's report with the name or the hash it was asked by.
#define CONTROLLER_SETTER(Name, Type, Convert)                                                                   \
    void INTERNAL_CALL_##Name##String(const PlayableHandle* handle, ScriptingStringPtr name, Type value)           \
    {                                                                                                              \
        if (AnimatorControllerPlayable* playable = Controller(handle))                                             \
            ReportControllerResult(*playable, playable->Name(HashOfScriptingString(name), Convert(value)), name);  \
    }                                                                                                              \
    void INTERNAL_CALL_##Name##ID(const PlayableHandle* handle, int32_t id, Type value)                            \
    {                                                                                                              \
        if (AnimatorControllerPlayable* playable = Controller(handle))                                             \
            ReportControllerResult(*playable, playable->Name(id, Convert(value)), id);                             \
    }
// Native is the type the playable writes into and Type the one script receives; they differ for
// GetBool, which needs a bool inside and a byte outside. Native() starts the value at zero or
// false, and that start value is the answer for a refused handle, where neither the operation nor
// the report runs.
#define CONTROLLER_GETTER(Name, Type, Native, Convert)                                                           \
    Type INTERNAL_CALL_##Name##String(const PlayableHandle* handle, ScriptingStringPtr name)                       \
    {                                                                                                              \
        Native value = Native();                                                                                   \
        if (AnimatorControllerPlayable* playable = Controller(handle))                                             \
            ReportControllerResult(*playable, playable->Name(HashOfScriptingString(name), value), name);           \
        return Convert(value);                                                                                     \
    }                                                                                                              \
    Type INTERNAL_CALL_##Name##ID(const PlayableHandle* handle, int32_t id)                                        \
    {                                                                                                              \
        Native value = Native();                                                                                   \
        if (AnimatorControllerPlayable* playable = Controller(handle))                                             \
            ReportControllerResult(*playable, playable->Name(id, value), id);                                      \
        return Convert(value);                                                                                     \
    }
// Triggers take no value, so this variant needs no conversion. As in the other two macros, the
// name is hashed after the handle has been accepted, whereas the Animator's String forms hash
// first.
#define CONTROLLER_ACTION(Name)                                                                                  \
    void INTERNAL_CALL_##Name##String(const PlayableHandle* handle, ScriptingStringPtr name)                       \
    {                                                                                                              \
        if (AnimatorControllerPlayable* playable = Controller(handle))                                             \
            ReportControllerResult(*playable, playable->Name(HashOfScriptingString(name)), name);                  \
    }                                                                                                              \
    void INTERNAL_CALL_##Name##ID(const PlayableHandle* handle, int32_t id)                                        \
    {                                                                                                              \
        if (AnimatorControllerPlayable* playable = Controller(handle))                                             \
            ReportControllerResult(*playable, playable->Name(id), id);                                             \
    }

// The macros need some function to apply, so values that require no change go through these. The
// two overloads keep float and int32_t apart; a single float version would round large integers,
// for example 16777217 to 16777216.
inline float AsIs(float value) { return value; }
inline int32_t AsIs(int32_t value) { return value; }
// Any non-zero byte from script counts as true.
inline bool AsBool(uint8_t value) { return value != 0; }
inline uint8_t AsByte(bool value) { return value ? 1 : 0; }

// Each line makes two functions by pasting names together: this one yields
// INTERNAL_CALL_SetFloatString and INTERNAL_CALL_SetFloatID. The eight lines give the sixteen
// parameter calls listed first in the table, so a search for those full names finds no definition.
CONTROLLER_SETTER(SetFloat, float, AsIs)
CONTROLLER_GETTER(GetFloat, float, float, AsIs)
CONTROLLER_SETTER(SetInteger, int32_t, AsIs)
CONTROLLER_GETTER(GetInteger, int32_t, int32_t, AsIs)
CONTROLLER_SETTER(SetBool, uint8_t, AsBool)
CONTROLLER_GETTER(GetBool, uint8_t, bool, AsByte)
CONTROLLER_ACTION(SetTrigger)
CONTROLLER_ACTION(ResetTrigger)
#undef CONTROLLER_SETTER
#undef CONTROLLER_GETTER
#undef CONTROLLER_ACTION

uint8_t INTERNAL_CALL_IsParameterControlledByCurveString(const PlayableHandle* handle, ScriptingStringPtr name)
{
    // This query is written out by hand because one failing code is its positive answer, which the
    // macros would send to the report.
    AnimatorControllerPlayable* playable = Controller(handle);
    if (playable == nullptr)
        return 0;
    const uint32_t code = playable->IsParameterControlledByCurve(HashOfScriptingString(name));
    // The test has to precede the report, since 16 differs from the success code. Code 16 answers
    // 1, code 1 answers 0 quietly, and the rest are reported and answer 0.
    if (code == kControllerParameterDrivenByCurve)
        return 1;
    ReportControllerResult(*playable, code, name);
    return 0;
}
uint8_t INTERNAL_CALL_IsParameterControlledByCurveID(const PlayableHandle* handle, int32_t id)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    if (playable == nullptr)
        return 0;
    const uint32_t code = playable->IsParameterControlledByCurve(id);
    if (code == kControllerParameterDrivenByCurve)
        return 1;
    ReportControllerResult(*playable, code, id);
    return 0;
}

uint8_t INTERNAL_CALL_CreateHandleInternal(const PlayableGraphHandle* graphHandle, ScriptingObjectPtr controller, PlayableHandle* handle)
{
    // The graph is checked before anything is allocated, so a refused graph returns 0 with nothing
    // to undo and the handle not written by this function.
    PlayableGraph* graph = animationscript::GraphArgument(graphHandle);
    if (graph == nullptr)
        return 0;
    // The controller is unwrapped before the playable exists, so a raise at this point would not
    // leave an allocated playable behind.
    RuntimeAnimatorController* native = animationscript::ObjectArgument<RuntimeAnimatorController>(controller);
    // The playable is allocated under the director's memory label. This function has no matching
    // delete: the next line passes the object to the graph, and afterwards it is reached through
    // the graph and the handle.
    AnimatorControllerPlayable* playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
    // The playable joins the graph and the handle is passed along before the controller is set, so
    // SetController runs on a playable that is already part of its graph.
    animationscript::AddScriptPlayable(*graph, *playable, handle);
    playable->SetController(native);
    return 1;
}

ScriptingObjectPtr INTERNAL_CALL_GetAnimatorControllerInternal(const PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // A refused handle answers null without touching a controller.
    return playable != nullptr ? GetScriptingWrapper(playable->GetController()) : nullptr;
}
int32_t INTERNAL_CALL_GetLayerCountInternal(const PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // With 0 as the answer, a script loop over the layers of a refused handle runs no iterations.
    return playable != nullptr ? playable->GetLayerCount() : 0;
}
ScriptingStringPtr INTERNAL_CALL_GetLayerNameInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // A refused handle takes the same conversion as a real name, starting from an empty engine
    // string.
    return animationscript::EngineStringToScripting(playable != nullptr ? playable->GetLayerName(layer) : core::string());
}
int32_t INTERNAL_CALL_GetLayerIndexInternal(const PlayableHandle* handle, ScriptingStringPtr layerName)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // The answer is -1 and not 0, because 0 is the index of the first layer and would look like a
    // match.
    if (playable == nullptr)
        return -1;
    ScriptingStringArgumentText text(layerName);
    return playable->GetLayerIndex(text.c_str());
}
float INTERNAL_CALL_GetLayerWeightInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // A refused handle gives 0 here. That differs from the Animator's own call, which answers -1
    // when it has no layers, so scripts cannot use one test for both.
    return playable != nullptr ? playable->GetLayerWeight(layer) : 0.0f;
}
void INTERNAL_CALL_SetLayerWeightInternal(const PlayableHandle* handle, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* playable = Controller(handle))
        playable->SetLayerWeight(layer, weight);
}

// The kind is a number, 0 for the current state and 1 for the next. The Animator's counterpart
// takes a bool in which true means current, so copying an argument from one to the other would
// swap the states.
AnimatorStateInfo StateInfoOf(const PlayableHandle* handle, int32_t layer, int32_t kind)
{
    AnimatorStateInfo info;
    AnimatorControllerPlayable* playable = Controller(handle);
    // The null test comes first and stops the evaluation, so the playable is not called through a
    // null pointer. Both a refused handle and a failed query end in a default record.
    if (playable == nullptr || !playable->GetAnimatorStateInfo(layer, kind, info))
        info = AnimatorStateInfo();
    return info;
}
AnimatorStateInfo INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal(const PlayableHandle* handle, int32_t layer) { return StateInfoOf(handle, layer, 0); }
AnimatorStateInfo INTERNAL_CALL_GetNextAnimatorStateInfoInternal(const PlayableHandle* handle, int32_t layer) { return StateInfoOf(handle, layer, 1); }
AnimatorTransitionInfo INTERNAL_CALL_GetAnimatorTransitionInfoInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorTransitionInfo info;
    AnimatorControllerPlayable* playable = Controller(handle);
    // The reset also covers a query that wrote part of the record before it failed.
    if (playable == nullptr || !playable->GetAnimatorTransitionInfo(layer, info))
        info = AnimatorTransitionInfo();
    return info;
}
uint8_t INTERNAL_CALL_IsInTransitionInternal(const PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // The && binds tighter than the conditional, so the whole condition picks 1 or 0; a refused
    // handle counts as not in transition.
    return playable != nullptr && playable->IsInTransition(layer) ? 1 : 0;
}
uint8_t INTERNAL_CALL_HasStateInternal(const PlayableHandle* handle, int32_t layer, int32_t stateId)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    return playable != nullptr && playable->HasState(layer, stateId) ? 1 : 0;
}
int32_t INTERNAL_CALL_GetAnimatorClipInfoCountInternal(const PlayableHandle* handle, int32_t layer, uint8_t current)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // Here the script chooses between current and next with a byte, so one call does what the
    // Animator splits into two.
    return playable != nullptr ? playable->GetAnimatorClipInfoCount(layer, current != 0) : 0;
}
// The two array calls below share this function. The list is made before the handle is tested, so
// a refused handle converts an empty list and the script gets whatever an animator without clips
// would give.
ScriptingArrayPtr ClipInfoOf(const PlayableHandle* handle, int32_t layer, bool current)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    if (playable != nullptr)
        playable->GetAnimatorClipInfo(layer, current, clips);
    return animationscript::ClipInfoToScriptingArray(clips);
}
ScriptingArrayPtr INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer) { return ClipInfoOf(handle, layer, true); }
ScriptingArrayPtr INTERNAL_CALL_GetNextAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer) { return ClipInfoOf(handle, layer, false); }
void INTERNAL_CALL_GetAnimatorClipInfoInternal(const PlayableHandle* handle, int32_t layer, uint8_t current, ScriptingObjectPtr list)
{
    // The null list is raised ahead of the handle check and before the temporary array exists, so
    // the raise happens with nothing held.
    RaiseNullReferenceIfNull(list);
    AnimatorControllerPlayable* playable = Controller(handle);
    // With a refused handle the list is not handed to the filling code, so it keeps whatever the
    // script had in it. A script that reuses one list would still see its earlier clips.
    if (playable == nullptr)
        return;
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    playable->GetAnimatorClipInfo(layer, current != 0, clips);
    animationscript::ClipInfoToScriptingList(clips, list);
}
int32_t INTERNAL_CALL_GetParameterCountInternal(const PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // The playable supplies a count directly, where the Animator's call measures its parameter
    // list.
    return playable != nullptr ? playable->GetParameterCount() : 0;
}
ScriptingArrayPtr INTERNAL_CALL_GetParametersArrayInternal(const PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // Both branches produce a list by value, so a refused handle runs through the same conversion
    // with no records in it.
    return animationscript::ParametersToScripting(
        playable != nullptr ? playable->GetParameters() : dynamic_array<AnimatorControllerParameterRecord>(kMemTempAlloc));
}
ScriptingStringPtr INTERNAL_CALL_ResolveHashInternal(const PlayableHandle* handle, int32_t hash)
{
    AnimatorControllerPlayable* playable = Controller(handle);
    // An empty string is the answer for a refused handle, prepared the same way as a layer name.
    return animationscript::EngineStringToScripting(playable != nullptr ? playable->ResolveHash(hash) : core::string());
}
void INTERNAL_CALL_PlayInternal(const PlayableHandle* handle, int32_t stateNameHash, int32_t layer, float normalizedTime)
{
    if (AnimatorControllerPlayable* playable = Controller(handle))
        playable->GotoStateNormalized(layer, stateNameHash, normalizedTime, 0.0f, 0.0f);
}
void INTERNAL_CALL_CrossFadeInternal(const PlayableHandle* handle, int32_t stateNameHash, int32_t layer, float duration, float normalizedTime)
{
    // Script order is state, layer, duration, time, and the playable wants layer, state, time,
    // duration. Layer 1, duration 0.2 and time 0.5 become GotoStateNormalized(1, hash, 0.5, 0.2,
    // 0); a mix-up within either pair would still compile.
    if (AnimatorControllerPlayable* playable = Controller(handle))
        playable->GotoStateNormalized(layer, stateNameHash, normalizedTime, duration, 0.0f);
}
void INTERNAL_CALL_PlayInFixedTimeInternal(const PlayableHandle* handle, int32_t stateNameHash, int32_t layer, float fixedTime)
{
    // Fixed time is chosen by calling a different method, not by a flag as on the Animator, so the
    // time must match the method it is given to.
    if (AnimatorControllerPlayable* playable = Controller(handle))
        playable->GotoStateFixed(layer, stateNameHash, fixedTime, 0.0f, 0.0f);
}
void INTERNAL_CALL_CrossFadeInFixedTimeInternal(const PlayableHandle* handle, int32_t stateNameHash, int32_t layer, float duration, float fixedTime)
{
    // The arguments are reordered as in the normalized cross-fade; the method alone decides that
    // fixedTime is not a fraction of the state.
    if (AnimatorControllerPlayable* playable = Controller(handle))
        playable->GotoStateFixed(layer, stateNameHash, fixedTime, duration, 0.0f);
}

// The prefix includes the Animations namespace, which the Animator tables do not have. The string
// repeats the C++ identifier, INTERNAL_CALL_ included, so that prefix is part of the registered
// name.
#define CONTROLLER_CALL(name) {"TovanEngine.Animations.AnimatorControllerPlayable::" #name, reinterpret_cast<const void*>(name)}
// These functions take a pointer to a handle where the Animator's take the managed object. The
// casts hide such differences from the compiler, so a function's parameters and its managed
// declaration must be kept in step by hand. The null pair has to stay last, as it ends the table.
const InternalCallEntry kAnimatorControllerPlayableCalls[] = {
    CONTROLLER_CALL(INTERNAL_CALL_SetFloatString), CONTROLLER_CALL(INTERNAL_CALL_SetFloatID),
    CONTROLLER_CALL(INTERNAL_CALL_GetFloatString), CONTROLLER_CALL(INTERNAL_CALL_GetFloatID),
    CONTROLLER_CALL(INTERNAL_CALL_SetIntegerString), CONTROLLER_CALL(INTERNAL_CALL_SetIntegerID),
    CONTROLLER_CALL(INTERNAL_CALL_GetIntegerString), CONTROLLER_CALL(INTERNAL_CALL_GetIntegerID),
    CONTROLLER_CALL(INTERNAL_CALL_SetBoolString), CONTROLLER_CALL(INTERNAL_CALL_SetBoolID),
    CONTROLLER_CALL(INTERNAL_CALL_GetBoolString), CONTROLLER_CALL(INTERNAL_CALL_GetBoolID),
    CONTROLLER_CALL(INTERNAL_CALL_SetTriggerString), CONTROLLER_CALL(INTERNAL_CALL_SetTriggerID),
    CONTROLLER_CALL(INTERNAL_CALL_ResetTriggerString), CONTROLLER_CALL(INTERNAL_CALL_ResetTriggerID),
    CONTROLLER_CALL(INTERNAL_CALL_IsParameterControlledByCurveString), CONTROLLER_CALL(INTERNAL_CALL_IsParameterControlledByCurveID),
    {"TovanEngine.Animations.AnimatorControllerPlayable::StringToHash", reinterpret_cast<const void*>(&HashOfScriptingString)},
    CONTROLLER_CALL(INTERNAL_CALL_CreateHandleInternal),
    CONTROLLER_CALL(INTERNAL_CALL_GetAnimatorControllerInternal), CONTROLLER_CALL(INTERNAL_CALL_GetLayerCountInternal),
    CONTROLLER_CALL(INTERNAL_CALL_GetLayerNameInternal), CONTROLLER_CALL(INTERNAL_CALL_GetLayerIndexInternal),
    CONTROLLER_CALL(INTERNAL_CALL_GetLayerWeightInternal), CONTROLLER_CALL(INTERNAL_CALL_SetLayerWeightInternal),
    CONTROLLER_CALL(INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal), CONTROLLER_CALL(INTERNAL_CALL_GetNextAnimatorStateInfoInternal),
    CONTROLLER_CALL(INTERNAL_CALL_GetAnimatorTransitionInfoInternal), CONTROLLER_CALL(INTERNAL_CALL_IsInTransitionInternal),
    CONTROLLER_CALL(INTERNAL_CALL_HasStateInternal), CONTROLLER_CALL(INTERNAL_CALL_GetAnimatorClipInfoCountInternal),
    CONTROLLER_CALL(INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal), CONTROLLER_CALL(INTERNAL_CALL_GetNextAnimatorClipInfoInternal),
    CONTROLLER_CALL(INTERNAL_CALL_GetAnimatorClipInfoInternal), CONTROLLER_CALL(INTERNAL_CALL_GetParameterCountInternal), CONTROLLER_CALL(INTERNAL_CALL_GetParametersArrayInternal),
    CONTROLLER_CALL(INTERNAL_CALL_ResolveHashInternal), CONTROLLER_CALL(INTERNAL_CALL_PlayInternal),
    CONTROLLER_CALL(INTERNAL_CALL_CrossFadeInternal), CONTROLLER_CALL(INTERNAL_CALL_PlayInFixedTimeInternal),
    CONTROLLER_CALL(INTERNAL_CALL_CrossFadeInFixedTimeInternal),
    {nullptr, nullptr},
};
#undef CONTROLLER_CALL
}

// Returns the static table, which the caller reads but does not own.
const InternalCallEntry* GetAnimatorControllerPlayableScriptBlock() { return kAnimatorControllerPlayableCalls; }
