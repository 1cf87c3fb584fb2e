// The animation module's registration: its classes, its three lifecycle callbacks, the interface
// other modules reach animation through, the script-class check and the start and end of the
// property binding cache.
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimatedPoseSkinning.h"
#include "Modules/Animation/Animator/AnimationEventDispatch.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Animator/AnimatorUpdate.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/AvatarMask.h"
#include "Modules/Animation/Animator/BoundCurveSet.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilderBindings.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/AnimationStateSync.h"
#include "Modules/Animation/Legacy/AnimationUpdateLists.h"
#include "Modules/Animation/Bindings/SharedAnimatorClipSets.h"
#include "Modules/Animation/Scripting/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventFiring.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Camera/Lighting/LightAnimationBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// In registration order; classes of the module built elsewhere join at their place when they land.
const RTTI* const kAnimationModuleClasses[] = {
    Animation::GetTypeStatic(),
    AnimationClip::GetTypeStatic(),
    RuntimeAnimatorController::GetTypeStatic(),
    AnimatorController::GetTypeStatic(),
    Animator::GetTypeStatic(),
    Avatar::GetTypeStatic(),
    AvatarMask::GetTypeStatic(),
    Motion::GetTypeStatic(),
    AnimatorOverrideController::GetTypeStatic(),
};

// The managed object behind a script component; other objects have no script fields to bind.
ScriptingObjectPtr ScriptFieldsOf(Object* target)
{
    // A null result is normal here: the curve set is then created without an object to bind to.
    return target != nullptr && target->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(target)->GetInstance() : nullptr;
}

// The director's animated-property binding of a script playable: the clip's float curves bound
// to the fields of the playable's behaviour.
void* CreateScriptPlayableCurves(ScriptingObjectPtr clip, ScriptingObjectPtr behaviour)
{
    // A null wrapper, a wrapper without a native object and an object that is no clip all end up
    // as a null clip, which is passed on to CreateBoundCurveSet.
    Object* native = clip != nullptr ? GetEngineObjectFromScriptingObject(clip) : nullptr;
    AnimationClip* animationClip = native != nullptr && native->Is<AnimationClip>() ? static_cast<AnimationClip*>(native) : nullptr;
    // The cast to the base class comes before the conversion to void* because the pointer is later
    // read back as that base. A void* keeps no type, so both sides have to agree on the class it
    // was made from.
    return static_cast<AnimationPropertyBindings*>(CreateBoundCurveSet(animationClip, behaviour));
}

void ReleaseScriptPlayableCurves(void* binding)
{
    // Undoes the casts of CreateScriptPlayableCurves in reverse order: first to the base the void*
    // was made from, then down to the bound curve set.
    BoundCurveSet* set = static_cast<BoundCurveSet*>(static_cast<AnimationPropertyBindings*>(binding));
    DestroyBoundCurveSet(set);
}

void ApplyScriptPlayableCurves(void* binding, ScriptingObjectPtr behaviour, float time)
{
    // The binding is used without a check, so it has to come from CreateScriptPlayableCurves and
    // must not have been released.
    static_cast<BoundCurveSet*>(static_cast<AnimationPropertyBindings*>(binding))->Evaluate(behaviour, time);
}

// The director calls this only for outputs of the animation kind, which are all of this class.
void SetAnimationTarget(PlayableOutput& output, Object* animator)
{
    // Null or an object of another class gives a null target, so this call also serves to detach
    // an output from its Animator.
    Animator* target = animator != nullptr && animator->Is<Animator>() ? static_cast<Animator*>(animator) : nullptr;
    static_cast<AnimationPlayableOutput&>(output).SetTarget(target);
}

void AddAnimatorToDirectorUsers(Object& animator, UserList& directorUsers)
{
    // The type test guards the static_cast below it; an object of another class is passed over
    // without a message.
    if (animator.Is<Animator>())
        static_cast<Animator&>(animator).AddObjectUser(directorUsers);
}

// Forwards each call to the module's own functions and keeps no state itself. One instance exists
// from OnAnimationEngineInitialized until CleanupAnimationModule. Arguments arrive as base types,
// so the methods that need an Animator check the type before they cast.
class AnimationInterfaceImpl final : public AnimationInterface
{
public:
    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override
    {
        // The cache exists only between the module's start and its clean-up. A handler registered
        // outside that time is dropped without a message, which is why start-up creates the cache
        // before it publishes the interface.
        if (PropertyBindingCache* cache = GetPropertyBindingCache())
            cache->RegisterCustomBinding(type, index, handler);
    }
    void UnregisterCustomBinding(int32_t index) override
    {
        if (PropertyBindingCache* cache = GetPropertyBindingCache())
            cache->UnregisterCustomBinding(index);
    }
    const RTTI* GetAnimatorType() const override { return Animator::GetTypeStatic(); }
    bool FindBonesInAvatarSkeleton(Component& component, const uint32_t* hashes, int32_t count, uint16_t* indices) override
    {
        // For a component that is no Animator the result is false and indices stays unwritten,
        // because && skips MapBoneHashes.
        return component.Is<Animator>() && MapBoneHashes(static_cast<Animator&>(component), hashes, count, indices);
    }
    JobFence* GetAnimatorJobFence(Component& component) override
    {
        // The fence is a part of the Animator, so the pointer is good only as long as the
        // component lives. Callers have to expect null for other components.
        return component.Is<Animator>() ? &static_cast<Animator&>(component).GetPoseJobFence() : nullptr;
    }
    // The job casts its void* argument to AnimatorSkinJobData, so whoever schedules it has to pass
    // that type.
    AnimatorSkinJobFunction GetSkinJobFunction() const override { return &AnimatedPoseSkinningJob; }
    AnimationPropertyBindings* CreatePropertyBindings(AnimationClip* clip, Object* target) override
    {
        // Only script components have fields to bind. For another target ScriptFieldsOf gives
        // null, and the set is made from the clip alone.
        return CreateBoundCurveSet(clip, ScriptFieldsOf(target));
    }
    // Takes the pointer by reference so that the caller's copy is null afterwards and cannot be
    // used or destroyed a second time.
    void DestroyPropertyBindings(AnimationPropertyBindings*& set) override
    {
        // Every set this interface hands out is a bound curve set.
        BoundCurveSet* bound = static_cast<BoundCurveSet*>(set);
        DestroyBoundCurveSet(bound);
        set = nullptr;
    }
    void SetAnimationOutputTarget(PlayableOutput& output, Object* animator) override { SetAnimationTarget(output, animator); }
    void AddAnimatorUser(Object& animator, UserList& directorUsers) override { AddAnimatorToDirectorUsers(animator, directorUsers); }
    void* CreateScriptPlayableBinding(ScriptingObjectPtr clip, ScriptingObjectPtr behaviour) override
    {
        return CreateScriptPlayableCurves(clip, behaviour);
    }
    void ReleaseScriptPlayableBinding(void* binding) override { ReleaseScriptPlayableCurves(binding); }
    void ApplyScriptPlayableBinding(void* binding, ScriptingObjectPtr behaviour, float time) override
    {
        ApplyScriptPlayableCurves(binding, behaviour, time);
    }
    void OnClipChanged(AnimationClip* clip, AnimationClipStateNode& attachedStates) override { OnClipChangedForStates(clip, attachedStates); }
    void DispatchEvent(const AnimationEvent& event, Component* target, const void* sendingState, const AnimatorStateInfo* stateInfo,
                       const AnimatorClipInfo* clipInfo) override
    {
        DispatchAnimationEvent(event, target, sendingState, stateInfo, clipInfo);
    }
};

void RegisterAnimationInternalCalls()
{
    RegisterAnimationScriptBlocks();
}

}

bool MapBoneHashes(Animator& animator, const uint32_t* hashes, int32_t count, uint16_t* indices)
{
    // An Animator that keeps its hierarchy has real Transforms for its bones, so there is nothing
    // to map and no reason for an error.
    if (animator.GetHasTransformHierarchy())
        return false;
    const AvatarConstant* constant = animator.GetAvatarConstantBinding();
    // The avatar constant and its skeleton may each be missing while no avatar is bound, so both
    // are checked before the first lookup.
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        // FindNodeIndex gives a negative number for an unknown hash. The sign is lost in the
        // 16-bit result, so the test below uses the wide value, and a real node index has to stay
        // under 0xFFFF to differ from the mark.
        const int32_t index = skeleton->FindNodeIndex(hashes[i]);
        // A missing hash is marked too (0xFFFF); the indices after it stay as they were.
        indices[i] = uint16_t(index);
        if (index < 0)
        {
            // The avatar is needed only for the message: its id ties the error to the asset and
            // its name fills the text. The lookup itself used the bound skeleton.
            Avatar* avatar = animator.GetAvatar();
            ErrorStringObjectFormat(avatar != nullptr ? avatar->GetInstanceID() : kInstanceIDNone,
                "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                avatar != nullptr ? avatar->GetName() : "NULL");
            return false;
        }
    }
    return true;
}

const RTTI* const* GetAnimationModuleClasses(size_t& count)
{
    // Works because the table is a real array in this file; the size of a pointer would give a
    // wrong count. The returned table is static, so the caller must not free it.
    count = sizeof(kAnimationModuleClasses) / sizeof(kAnimationModuleClasses[0]);
    return kAnimationModuleClasses;
}

// Both slots get the same Update function, so the animation lists are advanced from the fixed step
// and from the regular update alike.
void InstallAnimationFrameSteps()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kFixedStepAnimationSlot, &AnimationUpdateLists::Update, "AnimationModule");
    (void)INSTALL_PLAYER_LOOP_SLOT(kAnimationUpdateSlot, &AnimationUpdateLists::Update, "AnimationModule");
    SetAnimationStateSyncInterface(&GetAnimationStateSync());
}

void RemoveAnimationFrameSteps()
{
    // Takes out everything InstallAnimationFrameSteps put in, so the player loop and the state
    // synchronisation no longer reach into the module once it is cleaned up.
    SetAnimationStateSyncInterface(nullptr);
    ClearPlayerLoopSlot(kFixedStepAnimationSlot);
    ClearPlayerLoopSlot(kAnimationUpdateSlot);
}

void OnAnimationEngineInitialized()
{
    // The order from here on matters. The interface forwards custom bindings to the property
    // binding cache and ignores them while there is none, so the cache has to exist before the
    // lights register through the interface; otherwise their bindings would be lost silently.
    InstallAnimationFrameSteps();
    CreatePropertyBindingCache();
    CreateTypeTreeCache();
    // The interface also hands skinned renderers bound to a skeleton the pose skinning job.
    SetAnimationInterface(TOVAN_NEW(AnimationInterfaceImpl, kMemAnimation)());
    // The lights' table lives in the camera library, whose start-up runs before any module's: it
    // registers here, once the interface that takes it exists.
    RegisterLightAnimationBindings();
    (void)GetGlobalCallbacks().didCreateScriptCacheEntry.Register(&SetupAnimationScriptClassFlags);
}

void SetupAnimationScriptClassFlags(ScriptCacheEntry* entry)
{
    // The callback passes the base type. The cast relies on script cache entries being
    // MonoScriptCache objects.
    MonoScriptCache& cache = *static_cast<MonoScriptCache*>(entry);
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // Each flag is assigned on every call, never just set to true. If the script has no class, or
    // the engine class or attribute was not found, the flag becomes false and the reflection call
    // is skipped.
    cache.isStateMachineBehaviour = cache.klass != nullptr && classes.stateMachineBehaviour != nullptr &&
        IsScriptingSubclassOf(cache.klass, classes.stateMachineBehaviour);
    cache.isSharedBetweenAnimators = cache.klass != nullptr && classes.sharedBetweenAnimatorsAttribute != nullptr &&
        ScriptingClassHasAttribute(cache.klass, classes.sharedBetweenAnimatorsAttribute);
}

void CleanupAnimationModule()
{
    // The callback goes first, so a script cache created from now on no longer calls into this
    // module. The light bindings follow while the interface is still published, the reverse of
    // start-up.
    GetGlobalCallbacks().didCreateScriptCacheEntry.Unregister(&SetupAnimationScriptClassFlags);
    // The skinning pose hook is set with the humanoid pose work; nothing to clear before it lands.
    UnregisterLightAnimationBindings();
    if (AnimationInterface* module = GetAnimationInterface())
    {
        // The global pointer is cleared before the object is deleted, so GetAnimationInterface
        // cannot return a destroyed instance.
        SetAnimationInterface(nullptr);
        // The memory label has to match the one used with TOVAN_NEW at start-up.
        TOVAN_DELETE(module, kMemAnimation);
    }
}

void OnAnimationEngineCleanup()
{
    // Roughly the reverse of start-up: the frame steps stop first, then the interface goes, and
    // the caches come last. Until the interface is gone a caller can still reach the property
    // binding cache through it, so the cache must outlive it.
    RemoveAnimationFrameSteps();
    CleanupAnimationModule();
    DestroySharedAnimatorClipSets();
    DestroyTypeTreeCache();
    DestroyPropertyBindingCache();
}

// Ties the three callbacks to the module's name: script call registration, start and clean-up.
DEFINE_ENGINE_MODULE(Animation, RegisterAnimationInternalCalls, OnAnimationEngineInitialized, OnAnimationEngineCleanup)
