// The script calls of the animation playables a script builds graphs from: creation into a
// checked graph, and the settings of each class behind a checked handle of that class.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"
#include "Modules/Animation/Animator/AnimationOffsetPlayable.h"
#include "Modules/Animation/Animator/AvatarMask.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

using animationscript::AddScriptPlayable;
using animationscript::GraphArgument;
using animationscript::ObjectArgument;
using animationscript::PlayableArgument;

namespace
{
// ---- Mixer --------------------------------------------------------------------------------------
// The third argument is part of the managed signature and carries nothing.
uint8_t Mixer_CreateHandle(const PlayableGraphHandle* graphHandle, int32_t inputCount, uint8_t, PlayableHandle* handle)
{
    // The graph is checked before the mixer is allocated, so a refused record returns 0 with
    // nothing created and the script's handle left as it was.
    PlayableGraph* graph = GraphArgument(graphHandle);
    if (graph == nullptr)
        return 0;
    AnimationMixerPlayable* mixer = TOVAN_NEW(AnimationMixerPlayable, kMemDirector)();
    // The handle is written in this step too, so when the count below raises, the call never
    // reaches its return value but the handle already names the mixer.
    AddScriptPlayable(*graph, *mixer, handle);
    // A negative count raises here, once the mixer belongs to the graph.
    mixer->SetInputCount(inputCount);
    return 1;
}

// ---- Layer mixer --------------------------------------------------------------------------------
uint8_t LayerMixer_CreateHandle(const PlayableGraphHandle* graphHandle, PlayableHandle* handle)
{
    PlayableGraph* graph = GraphArgument(graphHandle);
    if (graph == nullptr)
        return 0;
    // No input count comes with this call, so the layer mixer keeps whatever inputs its
    // constructor gives it.
    AddScriptPlayable(*graph, *TOVAN_NEW(AnimationLayerMixerPlayable, kMemDirector)(), handle);
    return 1;
}
// The layer arrives unsigned and is cast to a signed index, so 4294967295 reaches the mixer as -1.
// A refused handle short-circuits to 0, the same answer as for a layer that is not additive.
uint8_t LayerMixer_IsLayerAdditive(const PlayableHandle* handle, uint32_t layer)
{
    AnimationLayerMixerPlayable* mixer = PlayableArgument<AnimationLayerMixerPlayable>(handle);
    return mixer != nullptr && mixer->IsLayerAdditive(int32_t(layer)) ? 1 : 0;
}
// The managed bool comes as one byte, and any nonzero value counts as true: 2 switches the layer
// to additive just as 1 does.
void LayerMixer_SetLayerAdditive(const PlayableHandle* handle, uint32_t layer, uint8_t additive)
{
    if (AnimationLayerMixerPlayable* mixer = PlayableArgument<AnimationLayerMixerPlayable>(handle))
        mixer->SetLayerAdditive(int32_t(layer), additive != 0);
}
void LayerMixer_SetLayerMaskFromAvatarMask(const PlayableHandle* handle, uint32_t layer, ScriptingObjectPtr mask)
{
    // The playable is checked before the mask, so when both arguments are bad the script sees the
    // error about the playable.
    AnimationLayerMixerPlayable* mixer = PlayableArgument<AnimationLayerMixerPlayable>(handle);
    if (mixer == nullptr)
        return;
    // A null mask, one without an engine object and an object of another kind all come back as
    // null here and raise alike. The mixer takes the mask by reference, so this call offers no way
    // to pass "no mask".
    AvatarMask* native = ObjectArgument<AvatarMask>(mask);
    if (native == nullptr)
        RaiseNullException();
    mixer->SetLayerMaskFromAvatarMask(int32_t(layer), *native);
}

// ---- Clip ---------------------------------------------------------------------------------------
uint8_t Clip_CreateHandle(const PlayableGraphHandle* graphHandle, ScriptingObjectPtr clip, PlayableHandle* handle)
{
    PlayableGraph* graph = GraphArgument(graphHandle);
    if (graph == nullptr)
        return 0;
    // ObjectArgument does not raise, so a null clip or an object of another kind still creates a
    // playable, which is then given a null clip.
    AnimationClip* native = ObjectArgument<AnimationClip>(clip);
    AnimationClipPlayable* playable = TOVAN_NEW(AnimationClipPlayable, kMemDirector)();
    // The playable joins the graph before its clip is set, the same order as for the mixer: from
    // here on the graph holds it, whatever happens in the later steps.
    AddScriptPlayable(*graph, *playable, handle);
    playable->SetClip(native);
    return 1;
}
ScriptingObjectPtr Clip_GetAnimationClip(const PlayableHandle* handle)
{
    AnimationClipPlayable* playable = PlayableArgument<AnimationClipPlayable>(handle);
    // The script gets the managed wrapper of the clip, not the native pointer; a refused handle
    // reads as null.
    return playable != nullptr ? GetScriptingWrapper(playable->GetLiveClip()) : nullptr;
}
uint8_t Clip_GetApplyFootIK(const PlayableHandle* handle)
{
    AnimationClipPlayable* playable = PlayableArgument<AnimationClipPlayable>(handle);
    // The conditional operator binds last, so a null playable and a cleared flag both give 0.
    return playable != nullptr && playable->applyFootIK ? 1 : 0;
}
void Clip_SetApplyFootIK(const PlayableHandle* handle, uint8_t value)
{
    // The byte is reduced to a real bool before it is stored, so the getter's 1 or 0 does not
    // depend on which nonzero value the script passed.
    if (AnimationClipPlayable* playable = PlayableArgument<AnimationClipPlayable>(handle))
        playable->applyFootIK = value != 0;
}
uint8_t Clip_GetRemoveStartOffset(const PlayableHandle* handle)
{
    // Passing a handle to a playable of another class raises in this lookup, before the flag is
    // read.
    AnimationClipPlayable* playable = PlayableArgument<AnimationClipPlayable>(handle);
    return playable != nullptr && playable->removeStartOffset ? 1 : 0;
}
void Clip_SetRemoveStartOffset(const PlayableHandle* handle, uint8_t value)
{
    // With a refused handle the assignment is skipped and nothing changes; the call has no result
    // to report that.
    if (AnimationClipPlayable* playable = PlayableArgument<AnimationClipPlayable>(handle))
        playable->removeStartOffset = value != 0;
}

// ---- Offset -------------------------------------------------------------------------------------
uint8_t Offset_CreateHandle(const PlayableGraphHandle* graphHandle, const Vector3f* position, const Quaternionf* rotation, PlayableHandle* handle)
{
    PlayableGraph* graph = GraphArgument(graphHandle);
    if (graph == nullptr)
        return 0;
    AnimationOffsetPlayable* offset = TOVAN_NEW(AnimationOffsetPlayable, kMemDirector)();
    AddScriptPlayable(*graph, *offset, handle);
    // Position and rotation are optional and independent: a null pointer leaves the value the new
    // playable was constructed with, and the call still returns 1.
    if (position != nullptr)
        offset->SetPosition(*position);
    if (rotation != nullptr)
        offset->SetRotation(*rotation);
    return 1;
}
// The result goes through the pointer, since the call itself returns nothing. If the handle is
// refused or the pointer is null, nothing is written, so the caller's vector keeps its earlier
// content.
void Offset_GetPosition(const PlayableHandle* handle, Vector3f* position)
{
    AnimationOffsetPlayable* offset = PlayableArgument<AnimationOffsetPlayable>(handle);
    if (offset != nullptr && position != nullptr)
        *position = offset->GetPosition();
}
void Offset_SetPosition(const PlayableHandle* handle, const Vector3f* position)
{
    // The handle is checked even when the position is null, so a bad handle still raises; a null
    // position with a good handle is ignored without an error.
    AnimationOffsetPlayable* offset = PlayableArgument<AnimationOffsetPlayable>(handle);
    if (offset != nullptr && position != nullptr)
        offset->SetPosition(*position);
}
void Offset_GetRotation(const PlayableHandle* handle, Quaternionf* rotation)
{
    AnimationOffsetPlayable* offset = PlayableArgument<AnimationOffsetPlayable>(handle);
    if (offset != nullptr && rotation != nullptr)
        *rotation = offset->GetRotation();
}
void Offset_SetRotation(const PlayableHandle* handle, const Quaternionf* rotation)
{
    // The quaternion is handed on as it came; this call does not normalize it.
    AnimationOffsetPlayable* offset = PlayableArgument<AnimationOffsetPlayable>(handle);
    if (offset != nullptr && rotation != nullptr)
        offset->SetRotation(*rotation);
}

// Adjacent string literals join into one name, so Clip_GetApplyFootIK is listed as
// "TovanEngine.Animations.AnimationClipPlayable::INTERNAL_CALL_GetApplyFootIKInternal". The cast
// drops the function's signature, so the compiler cannot notice when a parameter list here and its
// managed declaration drift apart; change both together.
#define PLAYABLE_CALL(Class, name, function) {"TovanEngine.Animations." #Class "::" name, reinterpret_cast<const void*>(function)}
// The accessors at the end of the file return a bare pointer without a count, so the null pair is
// what marks the end of a table and has to stay last.
const InternalCallEntry kMixerCalls[] = {
    PLAYABLE_CALL(AnimationMixerPlayable, "INTERNAL_CALL_CreateHandleInternal", Mixer_CreateHandle),
    {nullptr, nullptr},
};
const InternalCallEntry kLayerMixerCalls[] = {
    PLAYABLE_CALL(AnimationLayerMixerPlayable, "INTERNAL_CALL_CreateHandleInternal", LayerMixer_CreateHandle),
    PLAYABLE_CALL(AnimationLayerMixerPlayable, "INTERNAL_CALL_IsLayerAdditiveInternal", LayerMixer_IsLayerAdditive),
    PLAYABLE_CALL(AnimationLayerMixerPlayable, "INTERNAL_CALL_SetLayerAdditiveInternal", LayerMixer_SetLayerAdditive),
    PLAYABLE_CALL(AnimationLayerMixerPlayable, "INTERNAL_CALL_SetLayerMaskFromAvatarMaskInternal", LayerMixer_SetLayerMaskFromAvatarMask),
    {nullptr, nullptr},
};
const InternalCallEntry kClipCalls[] = {
    PLAYABLE_CALL(AnimationClipPlayable, "INTERNAL_CALL_CreateHandleInternal", Clip_CreateHandle),
    PLAYABLE_CALL(AnimationClipPlayable, "INTERNAL_CALL_GetAnimationClipInternal", Clip_GetAnimationClip),
    PLAYABLE_CALL(AnimationClipPlayable, "INTERNAL_CALL_GetApplyFootIKInternal", Clip_GetApplyFootIK),
    PLAYABLE_CALL(AnimationClipPlayable, "INTERNAL_CALL_SetApplyFootIKInternal", Clip_SetApplyFootIK),
    PLAYABLE_CALL(AnimationClipPlayable, "INTERNAL_CALL_GetRemoveStartOffsetInternal", Clip_GetRemoveStartOffset),
    PLAYABLE_CALL(AnimationClipPlayable, "INTERNAL_CALL_SetRemoveStartOffsetInternal", Clip_SetRemoveStartOffset),
    {nullptr, nullptr},
};
// Both names in a row are typed by hand: pairing a getter's name with a setter's function would
// still compile.
const InternalCallEntry kOffsetCalls[] = {
    PLAYABLE_CALL(AnimationOffsetPlayable, "INTERNAL_CALL_CreateHandleInternal", Offset_CreateHandle),
    PLAYABLE_CALL(AnimationOffsetPlayable, "INTERNAL_CALL_GetPositionInternal", Offset_GetPosition),
    PLAYABLE_CALL(AnimationOffsetPlayable, "INTERNAL_CALL_SetPositionInternal", Offset_SetPosition),
    PLAYABLE_CALL(AnimationOffsetPlayable, "INTERNAL_CALL_GetRotationInternal", Offset_GetRotation),
    PLAYABLE_CALL(AnimationOffsetPlayable, "INTERNAL_CALL_SetRotationInternal", Offset_SetRotation),
    {nullptr, nullptr},
};
#undef PLAYABLE_CALL
}

// The tables sit in the unnamed namespace, so other source files reach them through these
// accessors. They have static storage, and the pointers stay valid for the whole run.
const InternalCallEntry* GetAnimationMixerPlayableScriptBlock() { return kMixerCalls; }
const InternalCallEntry* GetAnimationLayerMixerPlayableScriptBlock() { return kLayerMixerCalls; }
const InternalCallEntry* GetAnimationClipPlayableScriptBlock() { return kClipCalls; }
const InternalCallEntry* GetAnimationOffsetPlayableScriptBlock() { return kOffsetCalls; }
