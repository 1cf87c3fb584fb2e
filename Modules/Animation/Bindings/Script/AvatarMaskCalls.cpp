// The script calls of avatar masks: body parts, transform entries and their paths. Index rules
// and their messages are the mask's own.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/AvatarMask.h"
#include "Modules/Animation/Bindings/Script/AnimationAssetCalls.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/Transform.h"

using animationscript::Receiver;

namespace maskcalls
{
// Forwards script calls on an avatar mask to the native mask, which MaskReceiver finds from the
// script object. Body parts and transform entries are addressed by index, and indices pass through
// unchecked. Scripts see a transform entry as on or off, while the mask stores a weight, so the
// calls convert between the two. The table near the end binds the functions to their script names.
AvatarMask& MaskReceiver(ScriptingObjectPtr self) { return Receiver<AvatarMask>(self); }

// The created mask is not used further, so a failed creation needs no check here.
void Internal_CreateAvatarMask(ScriptingObjectPtr self) { animationscript::CreateAssetForScript<AvatarMask>(self); }
uint8_t get_hasFeetIK(ScriptingObjectPtr self) { return MaskReceiver(self).HasFeetIK() ? 1 : 0; }
uint8_t GetHumanoidBodyPartActive(ScriptingObjectPtr self, int32_t index) { return MaskReceiver(self).GetHumanoidBodyPartActive(index) ? 1 : 0; }
void SetHumanoidBodyPartActive(ScriptingObjectPtr self, int32_t index, uint8_t active) { MaskReceiver(self).SetHumanoidBodyPartActive(index, active != 0); }
int32_t get_transformCount(ScriptingObjectPtr self) { return int32_t(MaskReceiver(self).GetTransformCount()); }
// The count stays signed on its way in, so a negative value reaches the mask as negative and not
// as a huge size.
void set_transformCount(ScriptingObjectPtr self, int32_t count) { MaskReceiver(self).SetTransformCount(count); }
ScriptingStringPtr GetTransformPath(ScriptingObjectPtr self, int32_t index)
{
    return animationscript::EngineStringToScripting(MaskReceiver(self).GetTransformPath(index));
}
void SetTransformPath(ScriptingObjectPtr self, int32_t index, ScriptingStringPtr path)
{
    AvatarMask& mask = MaskReceiver(self);
    // The mask is given the path as UTF-8 text, converted from the script string.
    mask.SetTransformPath(index, ScriptingStringToUtf8(path));
}
// Active means a weight above one half.
uint8_t GetTransformActive(ScriptingObjectPtr self, int32_t index) { return MaskReceiver(self).GetTransformWeight(index) > 0.5f ? 1 : 0; }
// Writes only 1.0 or 0.0, so an in-between weight does not survive a round trip: 0.7 reads as
// active, and writing that back stores 1.0. A weight of exactly 0.5 reads as inactive.
void SetTransformActive(ScriptingObjectPtr self, int32_t index, uint8_t active) { MaskReceiver(self).SetTransformWeight(index, active != 0 ? 1.0f : 0.0f); }

void Internal_AddTransformPath(ScriptingObjectPtr self, ScriptingObjectPtr transform, uint8_t recursive)
{
    // The transform is resolved before the mask, and as a required argument, because
    // AddTransformPath takes a reference and cannot be given null.
    Transform& native = animationscript::RequiredObjectArgument<Transform>(transform);
    MaskReceiver(self).AddTransformPath(native, recursive != 0);
}
void Internal_RemoveTransformPath(ScriptingObjectPtr self, ScriptingObjectPtr transform, uint8_t recursive)
{
    // Same order and same requirement as when adding.
    Transform& native = animationscript::RequiredObjectArgument<Transform>(transform);
    MaskReceiver(self).RemoveTransformPath(native, recursive != 0);
}

// The function name doubles as the script name, so renaming one of these functions changes what
// scripts bind to.
#define MASK_CALL(name) {"TovanEngine.AvatarMask::" #name, reinterpret_cast<const void*>(name)}
// The closing null pair is the only end mark, because the getter below returns no length.
const InternalCallEntry kAvatarMaskCalls[] = {
    MASK_CALL(Internal_CreateAvatarMask), MASK_CALL(get_hasFeetIK), MASK_CALL(GetHumanoidBodyPartActive),
    MASK_CALL(SetHumanoidBodyPartActive), MASK_CALL(get_transformCount), MASK_CALL(set_transformCount),
    MASK_CALL(GetTransformPath), MASK_CALL(SetTransformPath), MASK_CALL(GetTransformActive), MASK_CALL(SetTransformActive),
    MASK_CALL(Internal_AddTransformPath), MASK_CALL(Internal_RemoveTransformPath),
    {nullptr, nullptr},
};
#undef MASK_CALL
}

const InternalCallEntry* GetAvatarMaskScriptBlock() { return maskcalls::kAvatarMaskCalls; }
