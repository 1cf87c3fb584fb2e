#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"

const char kAnimationModuleAssembly[] = "TovanEngine.AnimationModule.dll";

namespace
{
AnimationScriptingClasses* s_AnimationScriptingClasses = nullptr;

void BuildAnimationScriptingClasses()
{
    AnimationScriptingClasses* classes =
        static_cast<AnimationScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(AnimationScriptingClasses), 16));
    // A game without the animation assembly has no such classes: that is not an error.
    classes->stateMachineBehaviour = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "StateMachineBehaviour");
    classes->sharedBetweenAnimatorsAttribute = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "SharedBetweenAnimatorsAttribute");
    classes->animator = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "Animator");
    classes->animatorStateInfo = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "AnimatorStateInfo");
    classes->animatorControllerPlayable = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine.Animations", "AnimatorControllerPlayable");
    classes->animationEvent = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "AnimationEvent");
    classes->animatorClipInfo = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "AnimatorClipInfo");
    classes->animatorTransitionInfo = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "AnimatorTransitionInfo");
    classes->animatorControllerParameter = FindScriptingClass(kAnimationModuleAssembly, "TovanEngine", "AnimatorControllerParameter");
    s_AnimationScriptingClasses = classes;
}
}

AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    if (s_AnimationScriptingClasses == nullptr)
    {
        BuildAnimationScriptingClasses();
        RegisterScriptingDomainCallbacks(BuildAnimationScriptingClasses, ClearAnimationScriptingClasses);
    }
    return *s_AnimationScriptingClasses;
}

AnimationScriptingClasses* GetAnimationScriptingClassesIfBuilt()
{
    return s_AnimationScriptingClasses;
}

void ClearAnimationScriptingClasses()
{
    if (s_AnimationScriptingClasses != nullptr)
        TOVAN_FREE(kMemScriptManager, s_AnimationScriptingClasses);
    s_AnimationScriptingClasses = nullptr;
}
