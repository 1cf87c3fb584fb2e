#pragma once
// The animation module's blocks of script internal calls, one per group of managed classes, and
// their registration in block order.
struct InternalCallEntry;

const InternalCallEntry* GetRuntimeAnimatorControllerScriptBlock();
// The Animator's block comes in parts, registered one after the other, as does the block of
// clips, the legacy component and its states.
const InternalCallEntry* GetAnimatorScriptBlock();
const InternalCallEntry* GetAnimatorBodyScriptBlock();
const InternalCallEntry* GetAnimatorSettingsScriptBlock();
const InternalCallEntry* GetAnimatorUtilityScriptBlock();
const InternalCallEntry* GetAnimationClipScriptBlock();
const InternalCallEntry* GetAnimationComponentScriptBlock();
const InternalCallEntry* GetAnimationStateScriptBlock();
const InternalCallEntry* GetHumanoidScriptBlock();
const InternalCallEntry* GetAvatarMaskScriptBlock();
const InternalCallEntry* GetAnimatorOverrideControllerScriptBlock();
const InternalCallEntry* GetAnimationPlayableGraphScriptBlock();
const InternalCallEntry* GetAnimationPlayableOutputScriptBlock();
const InternalCallEntry* GetAnimationMixerPlayableScriptBlock();
const InternalCallEntry* GetAnimationLayerMixerPlayableScriptBlock();
const InternalCallEntry* GetAnimationClipPlayableScriptBlock();
const InternalCallEntry* GetAnimatorControllerPlayableScriptBlock();
const InternalCallEntry* GetAnimationOffsetPlayableScriptBlock();
const InternalCallEntry* GetHumanPoseHandlerScriptBlock();
const InternalCallEntry* GetMotionScriptBlock();

// Null-terminated, in registration order.
const InternalCallEntry* const* GetAnimationScriptBlocks();
// Registers every block; the module's internal-call registration runs it once at start.
void RegisterAnimationScriptBlocks();
