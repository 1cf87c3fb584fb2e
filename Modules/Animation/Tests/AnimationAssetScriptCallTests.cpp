// The script calls of the legacy component's layers and states, of a controller's clips, of
// override controllers and of mask entries, called as the runtime calls them: what a script
// cannot observe (the synchronised layers, a state's dirty bits, a stored weight) is read natively.
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Animator/AvatarMask.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Testing/Animation/OneStateController.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"

namespace
{
// The native function a block registers under the name; null when it has none.
template<class Function>
Function CallOf(const InternalCallEntry* block, const char* name)
{
    // The block ends at the entry whose name is null, so no count is needed. The cast checks
    // nothing: the Function type a caller names must agree with the registered function's real
    // signature.
    for (; block->name != nullptr; ++block)
        if (std::strcmp(block->name, name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(block->function));
    // The tests call the result without testing it, so the name they pass must equal a registered
    // one character for character.
    return nullptr;
}

// The name and the legacy flag are set before AwakeFromLoad, so that it runs on a clip that is
// already complete.
AnimationClip* NewLegacyClip(const char* name)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->Reset();
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return clip;
}

// A managed object of the engine type's class bound to a new engine object, as a script's `new`.
template<class T>
ScriptingObjectPtr NewManaged()
{
    return CreateScriptingObject(GetScriptingClassForType(T::GetTypeStatic()));
}
}

TEST(AnimationAssetScriptCalls, SyncLayerKeepsOneEntryAndSettingTheSameLayerStillAsksForASort)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    // The domain is started and the calls are registered inside the child, so the parent judges
    // the run by its exit code and prints the child's output when that is not 0.
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        RegisterAnimationScriptBlocks();
        GameObject* go = MakeGameObject("Rig", true);
        Animation* animation = static_cast<Animation*>(AddComponentByName(*go, "Animation", nullptr));
        CHILD_CHECK(animation != nullptr);
        animation->AddClip(NewLegacyClip("run"));
        ScriptingObjectPtr managed = GetScriptingWrapper(animation);

        auto syncLayer = CallOf<void (*)(ScriptingObjectPtr, int32_t)>(GetAnimationComponentScriptBlock(), "TovanEngine.Animation::INTERNAL_CALL_SyncLayer");
        // Layer 2 is synchronised twice and layer 1 last. The list must end as 1, 2: no duplicate,
        // and in ascending order, not in the order of the calls.
        syncLayer(managed, 2);
        syncLayer(managed, 2);
        syncLayer(managed, 1);
        CHILD_CHECK(animation->GetSyncedLayers().size() == 2);
        CHILD_CHECK(animation->GetSyncedLayers()[0] == 1 && animation->GetSyncedLayers()[1] == 2);

        auto getState = CallOf<ScriptingObjectPtr (*)(ScriptingObjectPtr, int32_t)>(GetAnimationComponentScriptBlock(), "TovanEngine.Animation::GetStateAtIndex");
        ScriptingObjectPtr state = getState(managed, 0);
        // Asking twice for the same index must give the same managed object, so that scripts can
        // compare states by reference.
        CHILD_CHECK(state != nullptr && getState(managed, 0) == state);
        AnimationState* native = animation->GetStateAtIndex(0);
        // Takes away the bits gathered while the state was set up, so that the layer bit checked
        // below can be put down to the set_layer call.
        native->TakeDirtyMask();
        auto setLayer = CallOf<void (*)(ScriptingObjectPtr, int32_t)>(GetAnimationStateScriptBlock(), "TovanEngine.AnimationState::set_layer");
        // Writes back the layer the state already has: the setter must mark the layer dirty even
        // when the value does not change.
        setLayer(state, native->GetLayer());
        CHILD_CHECK((native->GetDirtyMask() & kStateDirtyLayer) != 0);

        // The state going away unlinks its managed object.
        animation->RemoveClipByName("run");
        // The managed object outlives the native state. Its pointer has to be cleared, or a script
        // still holding the object would reach a state that is gone.
        CHILD_CHECK(GetScriptingObjectCachedPtr(state) == nullptr);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}

TEST(AnimationAssetScriptCalls, ControllerClipsOverridesAndMaskEntries)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(animationscripts::StartAnimationScriptDomain());
        RegisterAnimationScriptBlocks();
        // Declared ahead of the controller built from it and in scope until the last check, so its
        // memory lasts as long as the controller is used.
        LabelAllocator pool(kMemAnimation);
        AnimationClip* clip = NewLegacyClip("Walk");
        AnimatorController* controller = animatorscene::NewOneStateController(clip, pool);
        CHILD_CHECK(controller != nullptr);

        auto clips = CallOf<ScriptingArrayPtr (*)(ScriptingObjectPtr)>(GetRuntimeAnimatorControllerScriptBlock(),
            "TovanEngine.RuntimeAnimatorController::get_animationClips");
        // The array has to hold the clip's existing wrapper, not a new managed object for the same
        // clip, which is why the element is compared by reference.
        ScriptingArrayPtr listed = clips(GetScriptingWrapper(controller));
        CHILD_CHECK(GetScriptingArrayLength(listed) == 1 && GetScriptingArrayObjectElement(listed, 0) == GetScriptingWrapper(clip));
        auto clipOf = CallOf<ScriptingObjectPtr (*)(int32_t)>(GetAnimatorScriptBlock(), "TovanEngine.AnimatorClipInfo::ClipInstanceToScriptingObject");
        // Id 0 names no object, so the answer is null and not an empty wrapper.
        CHILD_CHECK(clipOf(0) == nullptr);

        const InternalCallEntry* overrides = GetAnimatorOverrideControllerScriptBlock();
        auto create = CallOf<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(overrides,
            "TovanEngine.AnimatorOverrideController::Internal_CreateAnimatorOverrideController");
        ScriptingObjectPtr inner = NewManaged<AnimatorOverrideController>();
        create(inner, GetScriptingWrapper(controller));
        ScriptingObjectPtr outer = NewManaged<AnimatorOverrideController>();
        // Creating one override controller from another looks through it: outer is given inner but
        // ends up with the id of the plain controller underneath.
        create(outer, inner);
        auto* outerNative = static_cast<AnimatorOverrideController*>(GetScriptingObjectCachedPtr(outer));
        CHILD_CHECK(outerNative != nullptr && outerNative->GetControllerID() == controller->GetInstanceID());

        // Set by id as given: the override controller refuses another override controller.
        {
            // The braces limit the capture to the refused assignment.
            LogCapture log;
            CallOf<void (*)(ScriptingObjectPtr, ScriptingObjectPtr)>(overrides, "TovanEngine.AnimatorOverrideController::set_runtimeAnimatorController")(outer, inner);
            CHILD_CHECK(log.Count("Cannot nest AnimatorOverrideController '' with ''.") == 1);
            // The refusal leaves the previous controller in place; it does not reset it to none.
            CHILD_CHECK(outerNative->GetControllerID() == controller->GetInstanceID());
        }

        auto count = CallOf<int32_t (*)(ScriptingObjectPtr)>(overrides, "TovanEngine.AnimatorOverrideController::get_overridesCount");
        auto original = CallOf<ScriptingObjectPtr (*)(ScriptingObjectPtr, int32_t)>(overrides, "TovanEngine.AnimatorOverrideController::Internal_GetOriginalClip");
        // The controller plays one clip, so there is one override, and it is listed even though no
        // replacement clip was ever set.
        CHILD_CHECK(count(outer) == 1);
        CHILD_CHECK(original(outer, 0) == GetScriptingWrapper(clip));
        // The valid index is 0 alone. Both -1 and the count, here 1, are out of range and give
        // null.
        CHILD_CHECK(original(outer, -1) == nullptr && original(outer, count(outer)) == nullptr);

        // An entry stored at weight one half reads inactive; a script's false stores weight 0.
        ScriptingObjectPtr mask = NewManaged<AvatarMask>();
        CallOf<void (*)(ScriptingObjectPtr)>(GetAvatarMaskScriptBlock(), "TovanEngine.AvatarMask::Internal_CreateAvatarMask")(mask);
        auto* maskNative = static_cast<AvatarMask*>(GetScriptingObjectCachedPtr(mask));
        CHILD_CHECK(maskNative != nullptr);
        // The two entries have to exist before weights can be stored at indices 0 and 1.
        maskNative->SetTransformCount(2);
        maskNative->SetTransformWeight(0, 0.5f);
        maskNative->SetTransformWeight(1, 0.75f);
        auto active = CallOf<uint8_t (*)(ScriptingObjectPtr, int32_t)>(GetAvatarMaskScriptBlock(), "TovanEngine.AvatarMask::GetTransformActive");
        // Weights 0.5 and 0.75 close in on the limit from both sides: it lies at or above 0.5 and
        // below 0.75, so a test for any weight above zero would fail here.
        CHILD_CHECK(active(mask, 0) == 0 && active(mask, 1) == 1);
        CallOf<void (*)(ScriptingObjectPtr, int32_t, uint8_t)>(GetAvatarMaskScriptBlock(), "TovanEngine.AvatarMask::SetTransformActive")(mask, 1, 0);
        // Read natively because a script would only see an inactive entry, and a leftover weight
        // of 0.5 would look the same.
        CHILD_CHECK(maskNative->GetTransformWeight(1) == 0.0f);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
