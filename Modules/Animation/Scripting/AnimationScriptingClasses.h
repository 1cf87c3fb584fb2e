#pragma once
// The managed classes of the animation module's script assembly that native animation code needs,
// looked up once per scripting domain: built on first use, freed before each domain unload and
// built again on the next use. Classes the running domain lacks stay null. Main thread.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct AnimationScriptingClasses
{
    ScriptingClassPtr stateMachineBehaviour;
    ScriptingClassPtr sharedBetweenAnimatorsAttribute;
    ScriptingClassPtr animator;
    ScriptingClassPtr animatorStateInfo;
    // The controller playable's managed class; null until the assembly has it.
    ScriptingClassPtr animatorControllerPlayable;
    ScriptingClassPtr animationEvent;
    ScriptingClassPtr animatorClipInfo;
    ScriptingClassPtr animatorTransitionInfo;
    ScriptingClassPtr animatorControllerParameter;
};

extern const char kAnimationModuleAssembly[];

// Never null: builds the cache (and registers its domain callbacks) when there is none.
AnimationScriptingClasses& GetAnimationScriptingClasses();
// Null between a domain unload and the next use.
AnimationScriptingClasses* GetAnimationScriptingClassesIfBuilt();
void ClearAnimationScriptingClasses();
