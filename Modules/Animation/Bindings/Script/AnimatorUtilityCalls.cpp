// The script calls that optimise a character's transform hierarchy and restore it.
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBinding.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Objects/GameObject.h"


namespace utilitycalls
{
// Hands a game object and the names of its exposed transforms to the native hierarchy
// optimisation, and offers the reverse step. The script strings are copied to UTF-8 first, and an
// array of C string pointers into those copies is then passed on.
void AnimatorUtility_OptimizeTransformHierarchy(ScriptingObjectPtr go, ScriptingArrayPtr exposedTransforms)
{
    GameObject& gameObject = animationscript::RequiredObjectArgument<GameObject>(go);
    // A null array counts as empty, so the optimisation runs with no exposed names.
    const int32_t count = exposedTransforms != nullptr ? GetScriptingArrayLength(exposedTransforms) : 0;
    dynamic_array<core::string> names(kMemString);
    dynamic_array<const char*> pointers(kMemString);
    names.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        names.push_back(ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObjectElement(exposedTransforms, i))));
    // Pointers are taken only once the list is complete, because a growing array may move its
    // strings and leave earlier pointers dangling.
    for (const core::string& name : names)
        pointers.push_back(name.c_str());
    // The pointers are valid only while names lives, that is, until this function returns.
    OptimizeTransformHierarchy(gameObject, pointers.data(), pointers.size());
}

void AnimatorUtility_DeoptimizeTransformHierarchy(ScriptingObjectPtr go) { DeoptimizeTransformHierarchy(animationscript::RequiredObjectArgument<GameObject>(go)); }

// Names are spelled out because the C++ functions carry a prefix that the script names lack.
const InternalCallEntry kAnimatorUtilityCalls[] = {
    {"TovanEngine.AnimatorUtility::OptimizeTransformHierarchy", reinterpret_cast<const void*>(AnimatorUtility_OptimizeTransformHierarchy)},
    {"TovanEngine.AnimatorUtility::DeoptimizeTransformHierarchy", reinterpret_cast<const void*>(AnimatorUtility_DeoptimizeTransformHierarchy)},
    {nullptr, nullptr},
};

}

const InternalCallEntry* GetAnimatorUtilityScriptBlock() { return utilitycalls::kAnimatorUtilityCalls; }
