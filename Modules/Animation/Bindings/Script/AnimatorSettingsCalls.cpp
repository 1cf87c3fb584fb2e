// The Animator's script calls for its settings, its controller and avatar, evaluation by hand,
// its own graph, and recording and playback.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"

using animationscript::ObjectArgument;
using animationscript::Receiver;

namespace
{

// Carries script reads and writes of an Animator's settings, controller, avatar, graph and
// recorder to the native object, keeping no state of its own. Booleans cross as bytes, 0 or 1 on
// the way out and nonzero for true on the way in. Some setters compare with the current value
// first and leave the Animator alone when nothing changes, while others always forward.
// IsControlled and the two recorder time setters never resolve the receiver. The table near the
// end binds the functions to their script names.
int32_t get_updateMode(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetUpdateMode(); }
void set_updateMode(ScriptingObjectPtr self, int32_t mode)
{
    Animator& animator = Receiver<Animator>(self);
    // Assigning the mode already in force does not reach SetUpdateMode, so whatever work that
    // setter does is not repeated. The value is not range checked here.
    if (animator.GetUpdateMode() != mode)
        animator.SetUpdateMode(mode);
}
int32_t get_cullingMode(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetCullingMode(); }
void set_cullingMode(ScriptingObjectPtr self, int32_t mode)
{
    Animator& animator = Receiver<Animator>(self);
    // Same rule as for the update mode: only a real change reaches the setter.
    if (animator.GetCullingMode() != mode)
        animator.SetCullingMode(mode);
}

float get_speed(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetSpeed(); }
// Forwards without comparing or clamping, so zero, negative and NaN speeds reach SetSpeedForScript
// as given.
void set_speed(ScriptingObjectPtr self, float speed) { Receiver<Animator>(self).SetSpeedForScript(speed); }

void ClearInternalControllerPlayable(ScriptingObjectPtr self) { Receiver<Animator>(self).ClearInternalControllerPlayable(); }

uint8_t get_hasTransformHierarchy(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetHasTransformHierarchy() ? 1 : 0; }
uint8_t get_allowConstantClipSamplingOptimization(ScriptingObjectPtr self)
{
    return Receiver<Animator>(self).GetAllowConstantClipSamplingOptimization() ? 1 : 0;
}
void set_allowConstantClipSamplingOptimization(ScriptingObjectPtr self, uint8_t allow)
{
    Animator& animator = Receiver<Animator>(self);
    // The byte is turned into a bool before the comparison. With the option already on, a byte of
    // 2 counts as true and changes nothing; compared raw, 2 would differ from 1 and call the
    // setter.
    if (animator.GetAllowConstantClipSamplingOptimization() != (allow != 0))
        animator.SetAllowConstantClipSamplingOptimization(allow != 0);
}
uint8_t get_isOptimizable(ScriptingObjectPtr self)
{
    const Avatar* avatar = Receiver<Animator>(self).GetAvatar();
    // The answer depends on the avatar alone. The null test must come first, as it guards the
    // IsValid call, and an Animator without an avatar answers 0.
    return avatar != nullptr && avatar->IsValid() ? 1 : 0;
}
// Initialized here means bound with curves, the same condition that set_playbackTime requires.
uint8_t get_isInitialized(ScriptingObjectPtr self) { return Receiver<Animator>(self).IsBoundWithCurves() ? 1 : 0; }
uint8_t get_fireEvents(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetFireEvents() ? 1 : 0; }
void set_fireEvents(ScriptingObjectPtr self, uint8_t fire) { Receiver<Animator>(self).SetFireEvents(fire != 0); }
uint8_t get_logWarnings(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetLogWarnings() ? 1 : 0; }
void set_logWarnings(ScriptingObjectPtr self, uint8_t log) { Receiver<Animator>(self).SetLogWarnings(log != 0); }

ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    return GetScriptingWrapper(Receiver<Animator>(self).GetRuntimeAnimatorController());
}
void set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    RuntimeAnimatorController* native = ObjectArgument<RuntimeAnimatorController>(controller);
    // There is no comparison here, unlike in set_avatar, so assigning the current controller again
    // still runs the native setter.
    Receiver<Animator>(self).SetRuntimeAnimatorController(native);
}
ScriptingObjectPtr get_avatar(ScriptingObjectPtr self) { return GetScriptingWrapper(Receiver<Animator>(self).GetAvatar()); }
void set_avatar(ScriptingObjectPtr self, ScriptingObjectPtr avatar)
{
    Avatar* native = ObjectArgument<Avatar>(avatar);
    Animator& animator = Receiver<Animator>(self);
    // Compares object identity, so only a different Avatar object, or a change to or from null,
    // reaches SetAvatar.
    if (animator.GetAvatar() != native)
        animator.SetAvatar(native);
}
// The test is inverted: an empty list gives 0, and one or more bound playables give 1.
uint8_t get_hasBoundPlayables(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetBoundPlayables().empty() ? 0 : 1; }

// Answers for any receiver, a destroyed one too: nothing is looked at.
uint8_t IsControlled(ScriptingObjectPtr, ScriptingObjectPtr) { return 0; }
ScriptingStringPtr GetStats(ScriptingObjectPtr self) { return animationscript::EngineStringToScripting(Receiver<Animator>(self).GetStats()); }

// The handle goes back through the graph pointer rather than as a return value. The receiver is
// resolved before that pointer is tested, so a null pointer does not skip the receiver lookup.
void INTERNAL_CALL_InternalGetCurrentGraph(ScriptingObjectPtr self, PlayableGraphHandle* graph)
{
    const PlayableGraphHandle handle = Receiver<Animator>(self).GetGraphHandle();
    if (graph == nullptr)
        return;
    *graph = PlayableGraphHandle();
    // The default handle written above stays in place when the Animator's handle is not valid, so
    // the caller sees neither its own old contents nor a stale handle.
    if (handle.IsValid())
        *graph = handle;
}

void Update(ScriptingObjectPtr self, float deltaTime) { Receiver<Animator>(self).Update(deltaTime); }
// Scripts have no say in the flag: this entry always passes true.
void Rebind(ScriptingObjectPtr self) { Receiver<Animator>(self).Rebind(true); }

void StartPlayback(ScriptingObjectPtr self) { Receiver<Animator>(self).StartPlayback(); }
void StopPlayback(ScriptingObjectPtr self) { Receiver<Animator>(self).StopPlayback(); }
float get_playbackTime(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetPlaybackTime(); }
void set_playbackTime(ScriptingObjectPtr self, float time)
{
    Animator& animator = Receiver<Animator>(self);
    // The time is forwarded only in playback mode, with curves bound and a controller set.
    // Otherwise the assignment is dropped without a message: setting 1.5 while the recorder is in
    // another mode leaves the playback time as it was.
    if (animator.GetRecorderMode() == Animator::kRecorderPlayback && animator.IsBoundWithCurves()
        && animator.GetRuntimeAnimatorController() != nullptr)
        animator.SetPlaybackTime(time);
}
// The frame count goes through unchecked, so zero and negative counts are left to StartRecording
// to interpret.
void StartRecording(ScriptingObjectPtr self, int32_t frameCount) { Receiver<Animator>(self).StartRecording(frameCount); }
void StopRecording(ScriptingObjectPtr self) { Receiver<Animator>(self).StopRecording(); }
float get_recorderStartTime(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetRecorderStartTime(); }
float get_recorderStopTime(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetRecorderStopTime(); }
// The recorded span is the recorder's own: scripts cannot move it.
void set_recorderStartTime(ScriptingObjectPtr, float) {}
// The empty setters are still listed in the table, so a script assignment finds a function to call
// and simply has no effect.
void set_recorderStopTime(ScriptingObjectPtr, float) {}
// The mode crosses as its plain number, so renumbering the native modes would change what scripts
// read.
int32_t get_recorderMode(ScriptingObjectPtr self) { return Receiver<Animator>(self).GetRecorderMode(); }

// One name supplies both the script name and the function pointer, so the two cannot drift apart.
// The pointer's type is lost in the cast, so parameter types must be matched to the script side by
// hand.
#define ANIMATOR_CALL(name) {"TovanEngine.Animator::" #name, reinterpret_cast<const void*>(name)}
// A new call needs both its function above and an entry here, ahead of the null pair that ends the
// list.
const InternalCallEntry kAnimatorSettingsCalls[] = {
    ANIMATOR_CALL(get_updateMode), ANIMATOR_CALL(set_updateMode), ANIMATOR_CALL(get_cullingMode), ANIMATOR_CALL(set_cullingMode),
    ANIMATOR_CALL(get_speed), ANIMATOR_CALL(set_speed), ANIMATOR_CALL(get_hasTransformHierarchy),
    ANIMATOR_CALL(get_allowConstantClipSamplingOptimization), ANIMATOR_CALL(set_allowConstantClipSamplingOptimization),
    ANIMATOR_CALL(get_isOptimizable), ANIMATOR_CALL(get_isInitialized), ANIMATOR_CALL(get_fireEvents), ANIMATOR_CALL(set_fireEvents),
    ANIMATOR_CALL(get_logWarnings), ANIMATOR_CALL(set_logWarnings), ANIMATOR_CALL(get_runtimeAnimatorController),
    ANIMATOR_CALL(set_runtimeAnimatorController), ANIMATOR_CALL(get_avatar), ANIMATOR_CALL(set_avatar),
    ANIMATOR_CALL(get_hasBoundPlayables), ANIMATOR_CALL(ClearInternalControllerPlayable), ANIMATOR_CALL(IsControlled), ANIMATOR_CALL(GetStats),
    ANIMATOR_CALL(INTERNAL_CALL_InternalGetCurrentGraph), ANIMATOR_CALL(Update), ANIMATOR_CALL(Rebind),
    ANIMATOR_CALL(StartPlayback), ANIMATOR_CALL(StopPlayback), ANIMATOR_CALL(get_playbackTime), ANIMATOR_CALL(set_playbackTime),
    ANIMATOR_CALL(StartRecording), ANIMATOR_CALL(StopRecording), ANIMATOR_CALL(get_recorderStartTime),
    ANIMATOR_CALL(get_recorderStopTime), ANIMATOR_CALL(set_recorderStartTime), ANIMATOR_CALL(set_recorderStopTime),
    ANIMATOR_CALL(get_recorderMode),
    {nullptr, nullptr},
};
#undef ANIMATOR_CALL
}

// The table is a constant with static lifetime, so the pointer stays valid and the caller must not
// free it.
const InternalCallEntry* GetAnimatorSettingsScriptBlock() { return kAnimatorSettingsCalls; }
