/*
 * Gathers the animation module's tables of script calls into one null-terminated list and
 * registers them one by one in that order. A new table takes effect only once it is listed here,
 * before the final null.
 */
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilderBindings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

const InternalCallEntry* const* GetAnimationScriptBlocks()
{
    // The list is static because its address is returned; it is filled on the first call and
    // reused afterwards.
    static const InternalCallEntry* const blocks[] = {
        GetRuntimeAnimatorControllerScriptBlock(),
        GetAnimatorScriptBlock(),
        GetAnimatorBodyScriptBlock(),
        GetAnimatorSettingsScriptBlock(),
        GetAnimatorUtilityScriptBlock(),
        GetAnimationClipScriptBlock(),
        GetAnimationComponentScriptBlock(),
        GetAnimationStateScriptBlock(),
        kAvatarBuilderCalls,
        GetHumanoidScriptBlock(),
        GetAvatarMaskScriptBlock(),
        GetAnimatorOverrideControllerScriptBlock(),
        GetAnimationPlayableGraphScriptBlock(),
        GetAnimationPlayableOutputScriptBlock(),
        GetAnimationMixerPlayableScriptBlock(),
        GetAnimationLayerMixerPlayableScriptBlock(),
        GetAnimationClipPlayableScriptBlock(),
        GetAnimatorControllerPlayableScriptBlock(),
        GetAnimationOffsetPlayableScriptBlock(),
        GetHumanPoseHandlerScriptBlock(),
        GetMotionScriptBlock(),
        nullptr,
    };
    return blocks;
}

void RegisterAnimationScriptBlocks()
{
    // The loop stops at the first null, so an accessor returning null would cut off all blocks
    // after it.
    for (const InternalCallEntry* const* block = GetAnimationScriptBlocks(); *block != nullptr; ++block)
        RegisterInternalCallBlock(*block);
}
