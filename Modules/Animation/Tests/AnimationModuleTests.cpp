// The animation module's registration: its class order, the interface's lifetime, and the bone
// mapping it offers skinned renderers.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimatedPoseSkinning.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Runtime/Testing/Animation/AvatarTestSupport.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace animationmoduletest
{
TEST(AnimationModule, ClassesComeInRegistrationOrder)
{
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    size_t count = 0;
    const RTTI* const* classes = GetAnimationModuleClasses(count);
    std::vector<int32_t> ids;
    for (size_t i = 0; i < count; ++i)
        ids.push_back(classes[i]->persistentTypeID);
    // Comparing whole vectors catches a changed order as well as a missing or an extra class.
    EXPECT_EQ(ids, (std::vector<int32_t>{111, 74, 93, 91, 95, 90, 319, 207, 221}));
}

TEST(AnimationModule, TheInterfaceLivesFromInitialisationToCleanUp)
{
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    // The interface is shared by the whole process. Whatever was installed is kept here and put
    // back at the end, so later tests find it unchanged.
    AnimationInterface* before = GetAnimationInterface();
    // Cleared first, so that a non-null interface afterwards can only have come from the module's
    // initialisation.
    SetAnimationInterface(nullptr);
    OnAnimationEngineInitialized();
    AnimationInterface* module = GetAnimationInterface();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetAnimatorType(), Animator::GetTypeStatic());
    EXPECT_EQ(module->GetSkinJobFunction(), &AnimatedPoseSkinningJob);
    // The director reaches the module for the same span, and the answers of no module after it.
    EXPECT_EQ(&GetAnimationModule(), module);
    // A clip knows the module's Animator: its curve naming a human slot makes the motion human.
    InitAnimationSetBindings();
    AnimationClip* clip = NewObject<AnimationClip>();
    // The curve has no keys: its Animator type and the slot name are enough to make the motion
    // human.
    clip->AddFloatCurve(AnimationCurve(), "", Animator::GetTypeStatic(), GetAnimationSetSlotName(20));
    EXPECT_TRUE(clip->IsHumanMotion());
    OnAnimationEngineCleanup();
    // The clip and its curve are the same as before. The answer turns because no module is left to
    // say which type is the Animator.
    EXPECT_FALSE(clip->IsHumanMotion());
    DestroySingleObject(clip);
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    // GetAnimationModule still returns an object after the clean-up, so it can be called without a
    // null test; the answers it gives are what become null.
    EXPECT_EQ(GetAnimationModule().GetAnimatorType(), nullptr);
    SetAnimationInterface(before);
}

// While the module runs, a clip's changes reach the legacy states that play it: one going away
// leaves no state pointing at it.
TEST(AnimationModule, AClipGoingAwayIsDroppedByTheLegacyStatesPlayingIt)
{
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    AnimationInterface* before = GetAnimationInterface();
    SetAnimationInterface(nullptr);
    OnAnimationEngineInitialized();
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("Walk");
    clip->SetLegacy(true);
    GameObject* go = CreateGameObject("Hero", "Transform", "Animation", nullptr);
    Animation& animation = *go->QueryComponent<Animation>();
    Animation::Clips clips;
    clips.push_back(PPtr<AnimationClip>(clip));
    animation.SetClips(clips);
    // One clip in the list makes one state, so index 0 below is the state that plays it.
    ASSERT_EQ(animation.GetStateCount(), 1);
    ASSERT_EQ(animation.GetStateAtIndex(0)->GetClip(), clip);
    // The clip is destroyed while the component still lists it, which would leave the state with a
    // dangling pointer if it were not told.
    DestroySingleObject(clip);
    // The state itself stays at its index; only its clip becomes null.
    EXPECT_EQ(animation.GetStateAtIndex(0)->GetClip(), nullptr);
    // The component goes before the module's clean-up, so the module is still running while the
    // states are torn down.
    DestroyGameObjectHierarchy(*go);
    OnAnimationEngineCleanup();
    SetAnimationInterface(before);
}

// This function and the next do nothing: they serve as entries that can be recognised by address
// on either side of the module's own.
void OtherScriptCacheEntry(ScriptCacheEntry*)
{
}
void AnotherScriptCacheEntry(ScriptCacheEntry*)
{
}

// The module's clean-up takes out its own script-class entry and nothing else, and drops the
// interface; a second clean-up finds neither and changes nothing.
TEST(AnimationModule, CleanUpWithdrawsOnlyItsOwnScriptClassEntry)
{
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    AnimationInterface* before = GetAnimationInterface();
    SetAnimationInterface(nullptr);
    CallbackArray<ScriptCacheEntry*>& array = GetGlobalCallbacks().didCreateScriptCacheEntry;
    // Others may have registered already, so the counts and indices below are relative to this
    // one.
    const size_t start = array.GetCount();
    // The order of the three registrations puts the module's entry in the middle, at start + 1,
    // with a foreign entry before and after it.
    ASSERT_TRUE(array.Register(&OtherScriptCacheEntry));
    OnAnimationEngineInitialized();
    ASSERT_TRUE(array.Register(&AnotherScriptCacheEntry));
    ASSERT_EQ(array.GetCount(), start + 3);

    CleanupAnimationModule();
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    ASSERT_EQ(array.GetCount(), start + 2);
    EXPECT_EQ(array.GetEntry(start).function, reinterpret_cast<void*>(&OtherScriptCacheEntry));
    // This entry stood at start + 2 and now stands at start + 1: the gap is closed and the order
    // of the remaining entries is kept.
    EXPECT_EQ(array.GetEntry(start + 1).function, reinterpret_cast<void*>(&AnotherScriptCacheEntry));
    CleanupAnimationModule();
    EXPECT_EQ(array.GetCount(), start + 2);

    OnAnimationEngineCleanup();
    // Takes out the test's own two entries, which brings the shared array back to its count at the
    // start.
    array.Unregister(&OtherScriptCacheEntry);
    array.Unregister(&AnotherScriptCacheEntry);
    SetAnimationInterface(before);
}

// Supplies an Animator and a humanoid avatar that are not yet joined: each test assigns the avatar
// itself, so it can first choose whether the Animator keeps its transforms.
class BoneMappingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        // The director manager and the binding cache are created before the Animator, and TearDown
        // destroys them only after the GameObject and the avatar are gone.
        CreateDirectorManager();
        CreatePropertyBindingCache();
        go = CreateGameObject("Character", "Transform", nullptr);
        animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
        avatar = NewObject<Avatar>();
        avatar->SetName("Rig");
        // The constant is built in the pool, a member that lives past TearDown, so its memory
        // outlasts the avatar that was given it.
        avatar->SetAvatarConstant(*avatartest::MakeHumanoidConstant(pool), AvatarTOS());
    }
    void TearDown() override
    {
        DestroyGameObjectHierarchy(*go);
        DestroySingleObject(avatar);
        DestroyDirectorManager();
        DestroyPropertyBindingCache();
    }
    ChainedBlockAllocator pool{kMemAnimation};
    GameObject* go = nullptr;
    Animator* animator = nullptr;
    Avatar* avatar = nullptr;
};

TEST_F(BoneMappingTest, AnimatorsThatKeepTheirTransformsMapNothingQuietly)
{
    animator->SetAvatar(avatar);
    LogCapture log;
    // The 7 is a marker: finding it unchanged shows that a refused mapping writes nothing.
    uint16_t indices[1] = {7};
    const uint32_t hashes[] = {101};
    EXPECT_FALSE(MapBoneHashes(*animator, hashes, 1, indices));
    EXPECT_EQ(indices[0], 7);
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(BoneMappingTest, AMissingHashStopsTheMappingWithOneError)
{
    // Turned off before the avatar is assigned and the Animator initialised, so that the binding
    // is made without transforms. This is the case in which bones are mapped by hash.
    animator->SetHasTransformHierarchy(false);
    animator->SetAvatar(avatar);
    (void)animator->EnsureInitialized();
    ASSERT_TRUE(animator->IsAvatarBound());
    uint16_t indices[3] = {9, 9, 9};
    // No hashes to map counts as success, even with a null hash pointer.
    EXPECT_TRUE(MapBoneHashes(*animator, nullptr, 0, indices));
    // 102 and 104 surround 555, which the skeleton does not have, so the result shows what happens
    // before, at and after a failure.
    const uint32_t hashes[] = {102, 555, 104};
    LogCapture log;
    EXPECT_FALSE(MapBoneHashes(*animator, hashes, 3, indices));
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0xFFFF);
    // The mapping runs in order and stops at the failure: 102 gives index 2, 555 is marked with
    // 0xFFFF, and the third entry keeps its 9 because 104 is never reached.
    EXPECT_EQ(indices[2], 9);
    EXPECT_EQ(log.Count("The input bones do not match the skeleton of the Avatar(Rig)."), 1u) << log.All();
}

// The interface answers for Animators only: their pose fence, and property binding sets that are
// null for no clip and empty (nothing binds yet) otherwise.
TEST_F(BoneMappingTest, TheInterfaceServesAnimatorsFencesAndBindingSets)
{
    OnAnimationEngineInitialized();
    AnimationInterface* module = GetAnimationInterface();
    ASSERT_NE(module, nullptr);
    // Compares addresses: the caller must get the Animator's own fence, since a copy would miss
    // work scheduled later.
    EXPECT_EQ(module->GetAnimatorJobFence(*animator), &animator->GetPoseJobFence());
    // A Transform is a component too, so the interface has to check the type before it treats its
    // argument as an Animator.
    EXPECT_EQ(module->GetAnimatorJobFence(*go->QueryTransform()), nullptr);
    uint16_t index = 7;
    const uint32_t hash = 101;
    EXPECT_FALSE(module->FindBonesInAvatarSkeleton(*go->QueryTransform(), &hash, 1, &index));

    EXPECT_EQ(module->CreatePropertyBindings(nullptr, go), nullptr);
    AnimationClip* clip = NewObject<AnimationClip>();
    AnimationPropertyBindings* set = module->CreatePropertyBindings(clip, go);
    EXPECT_NE(set, nullptr);
    // The call also sets the caller's pointer to null, which is why the second call below is given
    // null and must accept it.
    module->DestroyPropertyBindings(set);
    EXPECT_EQ(set, nullptr);
    module->DestroyPropertyBindings(set);
    EXPECT_EQ(set, nullptr);
    DestroySingleObject(clip);
    // Runs before TearDown, so the module is shut down while the director manager and the binding
    // cache still exist.
    OnAnimationEngineCleanup();
}
}
