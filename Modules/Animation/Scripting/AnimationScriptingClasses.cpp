/*
 * Finds the animation module's scripting classes by name and keeps them in one heap block. The
 * first call to GetAnimationScriptingClasses builds the block and registers the build and clear
 * functions as scripting domain callbacks. GetAnimationScriptingClassesIfBuilt does not build and
 * can return null.
 */
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"

const char kAnimationModuleAssembly[] = "TovanEngine.AnimationModule.dll";

namespace
{
AnimationScriptingClasses* s_AnimationScriptingClasses = nullptr;

struct ClassLookup
{
    const char* nameSpace;
    const char* name;
    // A missing required class means a broken assembly and is logged; optional ones are not.
    bool required;
};

// In slot order.
constexpr ClassLookup kLookups[kAnimationScriptingClassCount] = {
    {"TovanEngine", "AnimationEvent", true},
    {"TovanEngine.Animations", "AnimationClipPlayable", true},
    {"TovanEngine.Animations", "AnimationLayerMixerPlayable", true},
    {"TovanEngine.Animations", "AnimationMixerPlayable", true},
    {"TovanEngine.Animations", "AnimationOffsetPlayable", true},
    {"TovanEngine.Animations", "AnimationPlayableOutput", true},
    {"TovanEngine.Animations", "AnimatorControllerPlayable", true},
    {"TovanEngine", "AnimationState", false},
    {"TovanEngine", "Animator", false},
    {"TovanEngine", "AnimatorClipInfo", false},
    {"TovanEngine", "AnimatorControllerParameter", false},
    {"TovanEngine", "AnimatorStateInfo", true},
    {"TovanEngine", "AnimatorTransitionInfo", true},
    {"TovanEngine", "HumanBone", true},
    {"TovanEngine", "SharedBetweenAnimatorsAttribute", true},
    {"TovanEngine", "SkeletonBone", true},
    {"TovanEngine", "StateMachineBehaviour", true},
};

void BuildAnimationScriptingClasses()
{
    // The block is raw memory: no constructor runs here and no destructor when it is freed, so the
    // struct may hold only plain pointers.
    AnimationScriptingClasses* classes =
        static_cast<AnimationScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(AnimationScriptingClasses), 16));
    std::memset(classes, 0, sizeof(AnimationScriptingClasses));
    // Stored before the lookups, so a call to the getter during them gets this block instead of
    // starting a second build.
    s_AnimationScriptingClasses = classes;
    // The struct is filled as an array, so its fields must be class pointers in the same order as
    // the rows of kLookups. A new field needs a row at the same position.
    ScriptingClassPtr* slots = reinterpret_cast<ScriptingClassPtr*>(classes);
    bool anyFound = false;
    for (int slot = 0; slot < kAnimationScriptingClassCount; ++slot)
    {
        slots[slot] = FindScriptingClass(kAnimationModuleAssembly, kLookups[slot].nameSpace, kLookups[slot].name);
        anyFound = anyFound || slots[slot] != nullptr;
    }
    // A game without the animation assembly has none of the classes: that is not an error. An
    // assembly that lacks a required class is, and each missing one is logged.
    if (!anyFound)
        return;
    for (int slot = 0; slot < kAnimationScriptingClassCount; ++slot)
        if (slots[slot] == nullptr && kLookups[slot].required)
            (void)GetScriptingClass(kAnimationModuleAssembly, kLookups[slot].nameSpace, kLookups[slot].name);
}
}

AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    if (s_AnimationScriptingClasses == nullptr)
    {
        BuildAnimationScriptingClasses();
        RegisterScriptingDomainCallbacks(BuildAnimationScriptingClasses, ClearAnimationScriptingClasses);
    }
    // The reference is good only until the classes are cleared, so callers should fetch it again
    // and not store it.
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
    // Null makes a second clear harmless and lets the getter build again.
    s_AnimationScriptingClasses = nullptr;
}
