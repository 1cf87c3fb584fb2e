#pragma once
// The managed classes of the animation module's script assembly that native animation code needs,
// looked up once per scripting domain: built on first use, freed before each domain unload and
// built again on the next use. Classes the running domain lacks stay null. Main thread.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// One pointer-sized slot per class, in lookup order.
struct AnimationScriptingClasses
{
    ScriptingClassPtr animationEvent;
    ScriptingClassPtr animationClipPlayable;
    ScriptingClassPtr animationLayerMixerPlayable;
    ScriptingClassPtr animationMixerPlayable;
    ScriptingClassPtr animationOffsetPlayable;
    ScriptingClassPtr animationPlayableOutput;
    ScriptingClassPtr animatorControllerPlayable;
    ScriptingClassPtr animationState;
    ScriptingClassPtr animator;
    ScriptingClassPtr animatorClipInfo;
    ScriptingClassPtr animatorControllerParameter;
    ScriptingClassPtr animatorStateInfo;
    ScriptingClassPtr animatorTransitionInfo;
    ScriptingClassPtr humanBone;
    ScriptingClassPtr sharedBetweenAnimatorsAttribute;
    ScriptingClassPtr skeletonBone;
    ScriptingClassPtr stateMachineBehaviour;
};
constexpr int kAnimationScriptingClassCount = 17;
static_assert(sizeof(AnimationScriptingClasses) == kAnimationScriptingClassCount * sizeof(void*), "one slot per class");

extern const char kAnimationModuleAssembly[];

// Never null: builds the cache (and registers its domain callbacks) when there is none.
AnimationScriptingClasses& GetAnimationScriptingClasses();
// Null between a domain unload and the next use.
AnimationScriptingClasses* GetAnimationScriptingClassesIfBuilt();
void ClearAnimationScriptingClasses();
