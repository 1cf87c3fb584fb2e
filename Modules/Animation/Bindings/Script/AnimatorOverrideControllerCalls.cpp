// The script calls of override controllers. Clips cross by instance id; results are resolved on
// demand.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Bindings/Script/AnimationAssetCalls.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"

using animationscript::ClipToScripting;
using animationscript::InstanceIDOf;
using animationscript::ObjectArgument;

namespace overridecalls
{
// Carries script calls on override controllers to the native object, which OverrideReceiver finds
// from the script object in self. Clip arguments are reduced to instance ids before the controller
// sees them, and the ids it answers with become script objects only in the last step, through
// ClipToScripting. Flags arrive as bytes, and a nonzero byte counts as true. The table near the
// end ties the functions to their script names, and GetAnimatorOverrideControllerScriptBlock hands
// it out.
AnimatorOverrideController& OverrideReceiver(ScriptingObjectPtr self) { return Receiver<AnimatorOverrideController>(self); }

void Internal_CreateAnimatorOverrideController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    AnimatorOverrideController* created = animationscript::CreateAssetForScript<AnimatorOverrideController>(self);
    // Without a native object there is nothing to configure, so the controller argument is not
    // even converted.
    if (created == nullptr)
        return;
    // The first controller of the chain that is not itself an override controller.
    RuntimeAnimatorController* base = GetEffectiveAnimatorController(ObjectArgument<RuntimeAnimatorController>(controller));
    // Only the id of the resolved base is stored. If B overrides A and A overrides the plain
    // controller C, creating from B stores C's id, whereas the property setter below would pass on
    // B's own id.
    created->SetController(InstanceIDOf(base));
}

ScriptingObjectPtr get_runtimeAnimatorController(ScriptingObjectPtr self)
{
    const InstanceID id = OverrideReceiver(self).GetControllerID();
    // The controller is held as an id, so the object is looked up on each read. The none id gives
    // null without any lookup.
    return id != kInstanceIDNone ? GetScriptingWrapper(PPtr<RuntimeAnimatorController>::FromInstanceID(id).Get()) : nullptr;
}

// The id goes in unchanged: an override controller is refused by the controller itself, with its
// nesting error.
void set_runtimeAnimatorController(ScriptingObjectPtr self, ScriptingObjectPtr controller)
{
    // Resolving the receiver in its own statement fixes the order: receiver first, then argument.
    // Before C++17 a single nested expression would leave that order to the compiler.
    AnimatorOverrideController& receiver = OverrideReceiver(self);
    receiver.SetController(InstanceIDOf(ObjectArgument<RuntimeAnimatorController>(controller)));
}

// Counts the original clips, not the replacements made for them, so the number matches the list
// that Internal_GetOriginalClip indexes.
int32_t get_overridesCount(ScriptingObjectPtr self) { return int32_t(OverrideReceiver(self).GetOriginalClips().size()); }

ScriptingObjectPtr Internal_GetOriginalClip(ScriptingObjectPtr self, int32_t index)
{
    // The index is passed on as the script gave it, negative values included; GetOriginalClip
    // decides what an index out of range yields.
    return ClipToScripting(OverrideReceiver(self).GetOriginalClip(index));
}

ScriptingObjectPtr Internal_GetOverrideClip(ScriptingObjectPtr self, ScriptingObjectPtr originalClip)
{
    AnimatorOverrideController& receiver = OverrideReceiver(self);
    return ClipToScripting(receiver.GetOverrideClip(InstanceIDOf(ObjectArgument<AnimationClip>(originalClip))));
}

ScriptingObjectPtr Internal_GetClip(ScriptingObjectPtr self, ScriptingObjectPtr originalClip, uint8_t returnEffectiveClip)
{
    AnimatorOverrideController& receiver = OverrideReceiver(self);
    return ClipToScripting(receiver.GetClip(InstanceIDOf(ObjectArgument<AnimationClip>(originalClip)), returnEffectiveClip != 0));
}

ScriptingObjectPtr Internal_GetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name, uint8_t returnEffectiveClip)
{
    AnimatorOverrideController& receiver = OverrideReceiver(self);
    // Declared outside the block so that the id outlives the converted name, whose scope ends
    // before the clip is turned into a script object.
    InstanceID clip = kInstanceIDNone;
    {
        ScriptingStringArgumentText text(name);
        clip = receiver.GetClipByName(text.c_str(), returnEffectiveClip != 0);
    }
    return ClipToScripting(clip);
}

void Internal_SetClip(ScriptingObjectPtr self, ScriptingObjectPtr originalClip, ScriptingObjectPtr overrideClip, uint8_t notify)
{
    AnimatorOverrideController& receiver = OverrideReceiver(self);
    // Here the caller chooses whether to notify, while Internal_SetClipByName always passes true.
    // SendNotification is the separate call for a script that passed zero.
    receiver.SetClip(InstanceIDOf(ObjectArgument<AnimationClip>(originalClip)), InstanceIDOf(ObjectArgument<AnimationClip>(overrideClip)), notify != 0);
}

void Internal_SetClipByName(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr overrideClip)
{
    AnimatorOverrideController& receiver = OverrideReceiver(self);
    const InstanceID replacement = InstanceIDOf(ObjectArgument<AnimationClip>(overrideClip));
    // The text must stay alive through the call below, because c_str() points into it.
    ScriptingStringArgumentText text(name);
    receiver.SetClipByName(text.c_str(), replacement, true);
}

void SendNotification(ScriptingObjectPtr self) { OverrideReceiver(self).SendNotification(); }

// The script name is built from the C++ function name, so SendNotification becomes
// "TovanEngine.AnimatorOverrideController::SendNotification". Renaming a function therefore
// renames its binding. The cast drops the signature, so the compiler cannot check it against the
// script declaration.
#define OVERRIDE_CALL(name) {"TovanEngine.AnimatorOverrideController::" #name, reinterpret_cast<const void*>(name)}
// The pair of nulls marks the end, since the table is handed out as a bare pointer without a
// length. New entries go before it.
const InternalCallEntry kAnimatorOverrideControllerCalls[] = {
    OVERRIDE_CALL(Internal_CreateAnimatorOverrideController), OVERRIDE_CALL(get_runtimeAnimatorController),
    OVERRIDE_CALL(set_runtimeAnimatorController), OVERRIDE_CALL(get_overridesCount), OVERRIDE_CALL(Internal_GetOriginalClip),
    OVERRIDE_CALL(Internal_GetOverrideClip), OVERRIDE_CALL(Internal_GetClip), OVERRIDE_CALL(Internal_GetClipByName),
    OVERRIDE_CALL(Internal_SetClip), OVERRIDE_CALL(Internal_SetClipByName), OVERRIDE_CALL(SendNotification),
    {nullptr, nullptr},
};
#undef OVERRIDE_CALL
}

const InternalCallEntry* GetAnimatorOverrideControllerScriptBlock() { return overridecalls::kAnimatorOverrideControllerCalls; }
