// The animation module's registration: its classes, its three lifecycle callbacks, the interface
// other modules reach animation through, the script-class check and the start and end of the
// property binding cache.
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Director/DirectorOutputHooks.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// In registration order; classes of the module built elsewhere join at their place when they land.
const RTTI* const kAnimationModuleClasses[] = {
    AnimationClip::GetTypeStatic(),
    RuntimeAnimatorController::GetTypeStatic(),
    Animator::GetTypeStatic(),
    Avatar::GetTypeStatic(),
    Motion::GetTypeStatic(),
};

class AnimationModuleInterfaceImpl final : public AnimationModuleInterface
{
public:
    void RegisterBindings(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override
    {
        if (PropertyBindingCache* cache = GetPropertyBindingCache())
            cache->RegisterCustomBinding(type, index, handler);
    }
    void UnregisterBindings(int32_t index) override
    {
        if (PropertyBindingCache* cache = GetPropertyBindingCache())
            cache->UnregisterCustomBinding(index);
    }
    const RTTI* GetAnimatorType() const override { return Animator::GetTypeStatic(); }
    bool ResolveSkeletonIndices(Component& component, const uint32_t* hashes, int32_t count, uint16_t* indices) override
    {
        return MapBoneHashes(static_cast<Animator&>(component), hashes, count, indices);
    }
};

// Marks script classes derived from the state machine behaviour class; the managed class cache
// that answers that is not there yet, so no class is marked.
void CheckStateMachineBehaviourClass(ScriptCacheEntry*)
{
}

void RegisterAnimationInternalCalls()
{
}

const RTTI* AnimatorType()
{
    return Animator::GetTypeStatic();
}

// The director calls this only for outputs of the animation kind, which are all of this class.
void SetAnimationTarget(PlayableOutput& output, Object* animator)
{
    Animator* target = animator != nullptr && animator->Is<Animator>() ? static_cast<Animator*>(animator) : nullptr;
    static_cast<AnimationPlayableOutput&>(output).SetTarget(target);
}

void AddAnimatorUser(Object& animator, UserList& directorUsers)
{
    if (animator.Is<Animator>())
        static_cast<Animator&>(animator).AddObjectUser(directorUsers);
}
}

bool MapBoneHashes(Animator& animator, const uint32_t* hashes, int32_t count, uint16_t* indices)
{
    if (animator.GetHasTransformHierarchy())
        return false;
    const AvatarConstant* constant = animator.GetAvatarBinding().avatarConstant;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = skeleton->FindNodeIndex(hashes[i]);
        if (index < 0)
        {
            Avatar* avatar = animator.GetAvatar();
            ErrorStringObjectFormat(avatar != nullptr ? avatar->GetInstanceID() : kInstanceIDNone,
                "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                avatar != nullptr ? avatar->GetName() : "NULL");
            return false;
        }
        indices[i] = uint16_t(index);
    }
    return true;
}

const RTTI* const* GetAnimationModuleClasses(size_t& count)
{
    count = sizeof(kAnimationModuleClasses) / sizeof(kAnimationModuleClasses[0]);
    return kAnimationModuleClasses;
}

void OnAnimationEngineInitialized()
{
    CreatePropertyBindingCache();
    // The skinning pose job arrives with the humanoid pose work; until then renderers skin from
    // their bones.
    SetAnimationInterface(TOVAN_NEW(AnimationModuleInterfaceImpl, kMemAnimation)());
    DirectorOutputHooks& director = GetDirectorOutputHooks();
    director.animatorType = &AnimatorType;
    director.setAnimationTarget = &SetAnimationTarget;
    director.addAnimatorUser = &AddAnimatorUser;
    (void)GetGlobalCallbacks().didCreateScriptCacheEntry.Register(&CheckStateMachineBehaviourClass);
}

void OnAnimationEngineCleanup()
{
    GetGlobalCallbacks().didCreateScriptCacheEntry.Unregister(&CheckStateMachineBehaviourClass);
    DirectorOutputHooks& director = GetDirectorOutputHooks();
    director.animatorType = nullptr;
    director.setAnimationTarget = nullptr;
    director.addAnimatorUser = nullptr;
    AnimationModuleInterface* module = GetAnimationInterface();
    SetAnimationInterface(nullptr);
    TOVAN_DELETE(module, kMemAnimation);
    DestroyPropertyBindingCache();
}

DEFINE_ENGINE_MODULE(Animation, RegisterAnimationInternalCalls, OnAnimationEngineInitialized, OnAnimationEngineCleanup)
