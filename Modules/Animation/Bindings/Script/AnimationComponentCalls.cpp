// The script calls of the legacy Animation component and of its states. A state reaches scripts
// as a tracked reference: one managed object per native state, kept by the state and reused while
// it lives; the state's destructor unlinks it, so a held managed state then raises "GetRef".
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/Transform.h"

using animationscript::ObjectArgument;
using animationscript::Receiver;

namespace legacycalls
{
// Gives scripts the managed object of a state, and null for no state or when the managed class is
// not available. It passes the address of the handle inside the state, not the state itself;
// StateReceiver makes the way back from that address.
ScriptingObjectPtr StateToScripting(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    ScriptingClassPtr klass = GetAnimationScriptingClasses().animationState;
    return klass != nullptr ? GetOrCreateTrackedReference(&state->GetScriptingHandle(), klass) : nullptr;
}

// ---- Animation ----------------------------------------------------------------------------------

Animation& AnimationReceiver(ScriptingObjectPtr self) { return Receiver<Animation>(self); }

// The getters and setters below are thin: they resolve self, convert the value and forward it.
// Rules on the values themselves belong to the component.
ScriptingObjectPtr get_clip(ScriptingObjectPtr self) { return GetScriptingWrapper(AnimationReceiver(self).GetClip()); }
void set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip) { AnimationReceiver(self).SetClip(ObjectArgument<AnimationClip>(clip)); }
uint8_t get_playAutomatically(ScriptingObjectPtr self) { return AnimationReceiver(self).GetPlayAutomatically() ? 1 : 0; }
void set_playAutomatically(ScriptingObjectPtr self, uint8_t play) { AnimationReceiver(self).SetPlayAutomatically(play != 0); }
// The wrap mode crosses as a plain integer and is not range-checked here in either direction.
int32_t get_wrapMode(ScriptingObjectPtr self) { return AnimationReceiver(self).GetWrapMode(); }
void set_wrapMode(ScriptingObjectPtr self, int32_t mode) { AnimationReceiver(self).SetWrapMode(mode); }
uint8_t get_animatePhysics(ScriptingObjectPtr self) { return AnimationReceiver(self).GetAnimatePhysics() ? 1 : 0; }
void set_animatePhysics(ScriptingObjectPtr self, uint8_t animatePhysics) { AnimationReceiver(self).SetAnimatePhysics(animatePhysics != 0); }
int32_t get_cullingType(ScriptingObjectPtr self) { return AnimationReceiver(self).GetCullingType(); }
void set_cullingType(ScriptingObjectPtr self, int32_t type) { AnimationReceiver(self).SetCullingType(type); }
// A boolean view of the culling type, with no state of its own: type 1 reads as true and every
// other type as false.
uint8_t get_animateOnlyIfVisible(ScriptingObjectPtr self) { return AnimationReceiver(self).GetCullingType() == 1 ? 1 : 0; }
// Writes the same field as set_cullingType. With type 2 set, the getter reads 0, and writing that
// 0 back changes the type to 0, so the two properties should not be mixed carelessly.
void set_animateOnlyIfVisible(ScriptingObjectPtr self, uint8_t onlyIfVisible) { AnimationReceiver(self).SetCullingType(onlyIfVisible != 0 ? 1 : 0); }
// The component keeps no bounds of its own: they always read as empty and writes are dropped.
void INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out)
{
    // The result is not used, but self is still resolved so that a bad receiver is handled as in
    // the other calls.
    AnimationReceiver(self);
    if (out != nullptr)
        *out = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
// The bounds parameter is unnamed because it is ignored; resolving self is the whole effect.
void INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB*) { AnimationReceiver(self); }
uint8_t get_isPlaying(ScriptingObjectPtr self) { return AnimationReceiver(self).IsPlaying() ? 1 : 0; }
uint8_t IsPlaying(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The calls that take a name resolve self in a statement of its own before converting the
    // string. If resolving raises, no native string has been created yet, so keep this order when
    // adding calls.
    Animation& animation = AnimationReceiver(self);
    return animation.IsPlayingByName(ScriptingStringToUtf8(name)) ? 1 : 0;
}
// Returns the component's own answer as 0 or 1, so a script can tell whether the play request
// succeeded. The mode is forwarded unchecked.
uint8_t Play(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t mode)
{
    Animation& animation = AnimationReceiver(self);
    return animation.Play(ScriptingStringToUtf8(name), mode) ? 1 : 0;
}
// Takes no name: the choice of clip is left to the component.
uint8_t PlayDefaultAnimation(ScriptingObjectPtr self, int32_t mode) { return AnimationReceiver(self).PlayDefault(mode) ? 1 : 0; }
void CrossFade(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t mode)
{
    Animation& animation = AnimationReceiver(self);
    // The script passes fade length before mode, while the native call takes mode first. Integers
    // and floats convert into each other silently, so a swap here would still compile.
    animation.CrossFadeByName(ScriptingStringToUtf8(name), mode, fadeLength);
}
void Blend(ScriptingObjectPtr self, ScriptingStringPtr name, float targetWeight, float fadeLength)
{
    Animation& animation = AnimationReceiver(self);
    // Weight and fade length are both floats and keep the script's order; the compiler would not
    // notice them exchanged.
    animation.BlendByName(ScriptingStringToUtf8(name), targetWeight, fadeLength);
}
// Shares the queued cross-fade with CrossFadeQueued and differs only in its fade length of zero.
// Both return the queued state as a managed object, or null when the component yields no state.
ScriptingObjectPtr PlayQueued(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t queue, int32_t mode)
{
    Animation& animation = AnimationReceiver(self);
    return StateToScripting(animation.QueueCrossFadeByName(ScriptingStringToUtf8(name), queue, mode, 0.0f));
}
ScriptingObjectPtr CrossFadeQueued(ScriptingObjectPtr self, ScriptingStringPtr name, float fadeLength, int32_t queue, int32_t mode)
{
    Animation& animation = AnimationReceiver(self);
    // The fade length moves from second place in the script call to last in the native one.
    return StateToScripting(animation.QueueCrossFadeByName(ScriptingStringToUtf8(name), queue, mode, fadeLength));
}
void INTERNAL_CALL_Stop(ScriptingObjectPtr self) { AnimationReceiver(self).Stop(); }
// The stop and rewind calls come in pairs, one for the whole component and one by name. They are
// separate functions because each script entry needs its own function address.
void Internal_StopByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationReceiver(self);
    animation.StopByName(ScriptingStringToUtf8(name));
}
void INTERNAL_CALL_Rewind(ScriptingObjectPtr self) { AnimationReceiver(self).Rewind(); }
void Internal_RewindByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationReceiver(self);
    animation.RewindByName(ScriptingStringToUtf8(name));
}
void INTERNAL_CALL_Sample(ScriptingObjectPtr self) { AnimationReceiver(self).Sample(); }
// Adds the layer to the synced ones; there is no call in this table that takes a layer out again.
void INTERNAL_CALL_SyncLayer(ScriptingObjectPtr self, int32_t layer) { AnimationReceiver(self).AddSyncedLayer(layer); }

void AddClip(ScriptingObjectPtr self, ScriptingObjectPtr clip, ScriptingStringPtr newName, int32_t firstFrame, int32_t lastFrame, uint8_t addLoopFrame)
{
    // The clip is resolved before the component, so when both arguments are bad it is the clip
    // that is dealt with first. Frame numbers are forwarded as given, without a check of their
    // order.
    AnimationClip& native = animationscript::RequiredObjectArgument<AnimationClip>(clip);
    Animation& animation = AnimationReceiver(self);
    animation.AddClip(&native, ScriptingStringToUtf8(newName), firstFrame, lastFrame, addLoopFrame != 0);
}
void RemoveClip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AnimationClip& native = animationscript::RequiredObjectArgument<AnimationClip>(clip);
    AnimationReceiver(self).RemoveClip(&native);
}
// Removal by name instead of by clip object. The digit is part of the registered script name, so
// it can't be dropped on this side alone.
void RemoveClip2(ScriptingObjectPtr self, ScriptingStringPtr clipName)
{
    Animation& animation = AnimationReceiver(self);
    animation.RemoveClipByName(ScriptingStringToUtf8(clipName));
}
int32_t GetClipCount(ScriptingObjectPtr self) { return AnimationReceiver(self).GetClipCount(); }
int32_t GetStateCount(ScriptingObjectPtr self) { return AnimationReceiver(self).GetStateCount(); }
ScriptingObjectPtr GetState(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Animation& animation = AnimationReceiver(self);
    AnimationState* state = nullptr;
    {
        // The inner scope frees the UTF-8 copy before the managed state object is requested, so no
        // native string is held while the scripting side may allocate or raise.
        const core::string text = ScriptingStringToUtf8(name);
        state = animation.GetState(text);
    }
    return StateToScripting(state);
}
ScriptingObjectPtr GetStateAtIndex(ScriptingObjectPtr self, int32_t index)
{
    Animation& animation = AnimationReceiver(self);
    const int32_t count = animation.GetStateCount();
    // With three states, indices 0 to 2 pass while -1 and 3 raise. The lookup below has no check
    // of its own here, so it depends on the raise leaving this function.
    if (index < 0 || index >= count)
        RaiseTovanException("Animation State out of bounds!");
    return StateToScripting(animation.GetStateAtIndex(index));
}

// Builds the script name from the function name, so the two must match letter for letter. The
// signature is lost in the cast and has to be kept equal to the managed declaration by hand.
#define ANIMATION_CALL(name) {"TovanEngine.Animation::" #name, reinterpret_cast<const void*>(name)}
// Ends with a null pair instead of carrying a count, so new entries go before it.
const InternalCallEntry kAnimationCalls[] = {
    ANIMATION_CALL(get_clip), ANIMATION_CALL(set_clip), ANIMATION_CALL(get_playAutomatically), ANIMATION_CALL(set_playAutomatically),
    ANIMATION_CALL(get_wrapMode), ANIMATION_CALL(set_wrapMode), ANIMATION_CALL(get_animatePhysics), ANIMATION_CALL(set_animatePhysics),
    ANIMATION_CALL(get_cullingType), ANIMATION_CALL(set_cullingType), ANIMATION_CALL(get_animateOnlyIfVisible),
    ANIMATION_CALL(set_animateOnlyIfVisible), ANIMATION_CALL(INTERNAL_get_localBounds), ANIMATION_CALL(INTERNAL_set_localBounds),
    ANIMATION_CALL(get_isPlaying), ANIMATION_CALL(IsPlaying), ANIMATION_CALL(Play), ANIMATION_CALL(PlayDefaultAnimation),
    ANIMATION_CALL(CrossFade), ANIMATION_CALL(Blend), ANIMATION_CALL(PlayQueued), ANIMATION_CALL(CrossFadeQueued),
    ANIMATION_CALL(INTERNAL_CALL_Stop), ANIMATION_CALL(Internal_StopByName), ANIMATION_CALL(INTERNAL_CALL_Rewind),
    ANIMATION_CALL(Internal_RewindByName), ANIMATION_CALL(INTERNAL_CALL_Sample), ANIMATION_CALL(INTERNAL_CALL_SyncLayer),
    ANIMATION_CALL(AddClip), ANIMATION_CALL(RemoveClip), ANIMATION_CALL(RemoveClip2), ANIMATION_CALL(GetClipCount),
    ANIMATION_CALL(GetStateCount), ANIMATION_CALL(GetState), ANIMATION_CALL(GetStateAtIndex),
    {nullptr, nullptr},
};
#undef ANIMATION_CALL

// ---- AnimationState -----------------------------------------------------------------------------

AnimationState& StateReceiver(ScriptingObjectPtr self)
{
    // A null self and a managed state whose native state is gone end in the same exception, since
    // both leave no holder.
    void* holder = self != nullptr ? GetScriptingObjectCachedPtr(self) : nullptr;
    if (holder == nullptr)
        RaiseNullReferenceException("GetRef");
    // The holder is the handle's address inside the state, as passed by StateToScripting, so it
    // must be converted back and not cast to AnimationState directly. This line relies on the
    // raise above not returning.
    return *AnimationState::FromScriptingHandle(holder);
}

// The state accessors look up the native state anew on each call and keep no pointer, so a state
// destroyed between two calls is noticed by StateReceiver.
uint8_t state_get_enabled(ScriptingObjectPtr self) { return StateReceiver(self).IsEnabled() ? 1 : 0; }
void state_set_enabled(ScriptingObjectPtr self, uint8_t enabled) { StateReceiver(self).SetEnabled(enabled != 0); }
float state_get_weight(ScriptingObjectPtr self) { return StateReceiver(self).GetWeight(); }
// The weight is not clamped at this level; the script's value reaches the state as it is.
void state_set_weight(ScriptingObjectPtr self, float weight) { StateReceiver(self).SetWeight(weight); }
int32_t state_get_wrapMode(ScriptingObjectPtr self) { return StateReceiver(self).GetWrapMode(); }
void state_set_wrapMode(ScriptingObjectPtr self, int32_t mode) { StateReceiver(self).SetWrapMode(mode); }
// Scripts see time as a float, so any finer precision in the native value is dropped here, and
// writing back a time that was read can shift it slightly.
float state_get_time(ScriptingObjectPtr self) { return float(StateReceiver(self).GetTime()); }
void state_set_time(ScriptingObjectPtr self, float time) { StateReceiver(self).SetTime(time); }
float state_get_normalizedTime(ScriptingObjectPtr self) { return StateReceiver(self).GetNormalizedTime(); }
void state_set_normalizedTime(ScriptingObjectPtr self, float time) { StateReceiver(self).SetNormalizedTime(time); }
float state_get_speed(ScriptingObjectPtr self) { return StateReceiver(self).GetSpeed(); }
void state_set_speed(ScriptingObjectPtr self, float speed) { StateReceiver(self).SetSpeed(speed); }
float state_get_normalizedSpeed(ScriptingObjectPtr self) { return StateReceiver(self).GetNormalizedSpeed(); }
void state_set_normalizedSpeed(ScriptingObjectPtr self, float speed) { StateReceiver(self).SetNormalizedSpeed(speed); }
// Length has no setter in the table below, and neither has the clip, so scripts can only read
// them.
float state_get_length(ScriptingObjectPtr self) { return StateReceiver(self).GetLength(); }
int32_t state_get_layer(ScriptingObjectPtr self) { return StateReceiver(self).GetLayer(); }
void state_set_layer(ScriptingObjectPtr self, int32_t layer) { StateReceiver(self).SetLayer(layer); }
int32_t state_get_blendMode(ScriptingObjectPtr self) { return StateReceiver(self).GetBlendMode(); }
void state_set_blendMode(ScriptingObjectPtr self, int32_t mode) { StateReceiver(self).SetBlendMode(mode); }
ScriptingObjectPtr state_get_clip(ScriptingObjectPtr self) { return GetScriptingWrapper(StateReceiver(self).GetClip()); }
ScriptingStringPtr state_get_name(ScriptingObjectPtr self) { return animationscript::EngineStringToScripting(StateReceiver(self).GetName()); }
void state_set_name(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // The state is resolved before the name is converted, so a dead state raises "GetRef" with no
    // native string pending.
    AnimationState& state = StateReceiver(self);
    state.SetName(ScriptingStringToUtf8(name));
}
void state_AddMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr mix, uint8_t recursive)
{
    // The transform is resolved before the state, so a bad transform is dealt with first even if
    // the state is dead too.
    Transform& transform = animationscript::RequiredObjectArgument<Transform>(mix);
    StateReceiver(self).AddMixingTransform(&transform, recursive != 0);
}
// Unlike adding, removal takes no recursive flag; only the given transform is handed to the state.
void state_RemoveMixingTransform(ScriptingObjectPtr self, ScriptingObjectPtr mix)
{
    Transform& transform = animationscript::RequiredObjectArgument<Transform>(mix);
    StateReceiver(self).RemoveMixingTransform(&transform);
}

// Pastes state_ onto the function but leaves it out of the script name: get_wrapMode registers
// state_get_wrapMode. The prefix is needed because the component's get_wrapMode, with the same
// signature, lives in this namespace as well.
#define STATE_CALL(name) {"TovanEngine.AnimationState::" #name, reinterpret_cast<const void*>(state_##name)}
// Separate from the component's table because its entries belong to another managed class; it is
// ended by a null pair too.
const InternalCallEntry kAnimationStateCalls[] = {
    STATE_CALL(get_enabled), STATE_CALL(set_enabled), STATE_CALL(get_weight), STATE_CALL(set_weight), STATE_CALL(get_wrapMode),
    STATE_CALL(set_wrapMode), STATE_CALL(get_time), STATE_CALL(set_time), STATE_CALL(get_normalizedTime), STATE_CALL(set_normalizedTime),
    STATE_CALL(get_speed), STATE_CALL(set_speed), STATE_CALL(get_normalizedSpeed), STATE_CALL(set_normalizedSpeed),
    STATE_CALL(get_length), STATE_CALL(get_layer), STATE_CALL(set_layer), STATE_CALL(get_blendMode), STATE_CALL(set_blendMode),
    STATE_CALL(get_clip), STATE_CALL(get_name), STATE_CALL(set_name), STATE_CALL(AddMixingTransform), STATE_CALL(RemoveMixingTransform),
    {nullptr, nullptr},
};
#undef STATE_CALL
}

const InternalCallEntry* GetAnimationComponentScriptBlock() { return legacycalls::kAnimationCalls; }
// The states have a block of their own, so registering only the component's block would leave the
// calls on states unbound.
const InternalCallEntry* GetAnimationStateScriptBlock() { return legacycalls::kAnimationStateCalls; }
