// The IK callbacks of a humanoid Animator's frame: "OnAnimatorIK" per layer with an IK pass (the
// Animator in its IK pass meanwhile), goals set there reached by the written pose, and muscles of
// a clip landing on the bones as the muscle space says. A native receiver stands in for a script.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Runtime/Testing/Animation/AnimatorSceneSupport.h"
#include "Runtime/Testing/Animation/OneStateController.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"

namespace animatorikpasstest
{
const int32_t kLeftHandGoal = 2;
const int32_t kLeftLowerLegStretch = 24;

std::vector<int32_t> s_Layers;
std::vector<bool> s_InIKPass;
Animator* s_Animator = nullptr;
Vector3f s_Goal;
bool s_SetGoal = false;

// Answers "OnAnimatorIK" as a script would: notes the layer, and may pin the left hand's goal.
class IKProbe : public Behaviour
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(IKProbe, Behaviour)
public:
    using Super::Super;
    static void OnIK(Object*, int32_t, MessageData& data)
    {
        s_Layers.push_back(data.intValue);
        s_InIKPass.push_back(s_Animator != nullptr && s_Animator->CheckIfInIKPass());
        if (s_SetGoal && s_Animator != nullptr)
        {
            s_Animator->SetGoalPosition(kLeftHandGoal, s_Goal);
            s_Animator->SetGoalWeightPosition(kLeftHandGoal, 1.0f);
        }
    }
    static void InitializeClass() { GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorIK, &OnIK, nullptr); }

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
IMPLEMENT_OBJECT_CLASS(IKProbe, {.persistentTypeID = kFirstTestPersistentTypeID + 16931, .callbacks = {.initialize = IKProbe::InitializeClass}})

class AnimatorIKPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animatorscene::EnsureAnimatorEnvironment();
        stages = std::make_unique<animatorscene::StageRunner>();
        CreatePropertyBindingCache();
        OnAnimationEngineInitialized();
        rig = std::make_unique<humanoidrig::Rig>();
        s_Layers.clear();
        s_InIKPass.clear();
        s_SetGoal = false;
        s_Animator = nullptr;
    }
    void TearDown() override
    {
        // The rig's Animator holds graph handles from the director's pools: it goes first.
        rig.reset();
        for (Object* o : objects)
            DestroySingleObject(o);
        objects.clear();
        OnAnimationEngineCleanup();
        DestroyPropertyBindingCache();
        stages.reset();
        s_Animator = nullptr;
    }
    // The rig's Animator with the probe, over a humanoid (or generic) avatar, playing `clip` in
    // a controller of one layer, or two with `twoLayers`.
    Animator& Character(bool human, AnimationClip* clip, bool twoLayers = false)
    {
        objects.push_back(clip);
        Avatar* avatar = NewObject<Avatar>();
        objects.push_back(avatar);
        EXPECT_EQ(AvatarBuilder::BuildAvatar(*avatar, *rig->root, human ? rig->Describe() : HumanDescription(),
                      AvatarBuilderOptions{human ? kHumanoidAvatar : kGenericAvatar, human}),
            core::string());
        EXPECT_NE(AttachNewComponentUnchecked(*rig->root, IKProbe::GetTypeStatic()), nullptr);
        Animator& animator = *static_cast<Animator*>(AddComponentByName(*rig->root, "Animator", nullptr));
        animator.SetAvatar(avatar);
        AnimatorController* controller = animatorscene::NewOneStateController(clip, pool, false, twoLayers ? clip : nullptr);
        EXPECT_NE(controller, nullptr);
        if (controller != nullptr)
        {
            objects.push_back(controller);
            animator.SetRuntimeAnimatorController(controller);
        }
        s_Animator = &animator;
        return animator;
    }

    ChainedBlockAllocator pool{kMemAnimation};
    std::unique_ptr<animatorscene::StageRunner> stages;
    std::unique_ptr<humanoidrig::Rig> rig;
    std::vector<Object*> objects;
};

// Each layer index with an IK pass calls the receiver once per frame, in layer order, while the
// Animator answers that it is in its IK pass; a generic Animator has no IK pass.
TEST_F(AnimatorIKPassTest, EveryLayerWithAnIKPassCallsOnAnimatorIK)
{
    struct Case
    {
        const char* name;
        bool human;
        bool twoLayers;
        std::vector<int32_t> layers;
    };
    const Case cases[] = {
        {"one layer", true, false, {0, 0}},
        {"two layers", true, true, {0, 1, 0, 1}},
        {"generic", false, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Animator& animator = Character(c.human, animatorscene::NewMuscleClip(kLeftLowerLegStretch, 0.5f, 0.5f), c.twoLayers);
        stages->Frame();
        stages->Frame();
        EXPECT_EQ(s_Layers, c.layers);
        for (bool inPass : s_InIKPass)
            EXPECT_TRUE(inPass);
        EXPECT_FALSE(animator.CheckIfInIKPass());
    }
}

// A goal the callback sets for the left hand, within reach and at weight 1, is where the written
// hand ends up.
TEST_F(AnimatorIKPassTest, ALeftHandGoalAtFullWeightBringsTheHandThere)
{
    Character(true, animatorscene::NewMuscleClip(kLeftLowerLegStretch, 0.5f, 0.5f));
    stages->Frame();
    // Within reach of the left arm, whose upper arm starts at (-0.18, 1.5, 0): 0.45 m away for
    // an arm of 0.52 m.
    const Vector3f shoulder = rig->Find("LeftUpperArm").GetPosition();
    s_Goal = shoulder + Vector3f(-0.37f, -0.15f, 0.2f);
    s_SetGoal = true;
    stages->Frame();
    const Vector3f hand = rig->Find("LeftHand").GetPosition();
    EXPECT_NEAR(hand.x, s_Goal.x, 1e-3f);
    EXPECT_NEAR(hand.y, s_Goal.y, 1e-3f);
    EXPECT_NEAR(hand.z, s_Goal.z, 1e-3f);

    // Without a goal the next frame the hand goes back to the clip's pose.
    s_SetGoal = false;
    stages->Frame();
    const Vector3f free = rig->Find("LeftHand").GetPosition();
    EXPECT_GT(Magnitude(free - s_Goal), 0.05f);
}

// A clip holding a muscle poses its bone as the muscle space does.
TEST_F(AnimatorIKPassTest, AHeldMuscleGivesTheMuscleSpaceRotation)
{
    Animator& animator = Character(true, animatorscene::NewMuscleClip(kLeftLowerLegStretch, 0.5f, 0.5f));
    stages->Frame();
    const AvatarConstant* constant = animator.GetAvatarBinding().avatarConstant;
    ASSERT_NE(constant, nullptr);
    ASSERT_FALSE(constant->m_Human.IsNull());
    const Human& human = *constant->m_Human;
    LabelAllocator heap(kMemAnimation);
    SkeletonPose* local = CreateSkeletonPose(*human.m_Skeleton, heap);
    SkeletonPoseCopy(*human.m_SkeletonPose, *local);
    HumanPose pose;
    pose.Clear();
    pose.m_DoFArray[kLeftLowerLegStretch] = 0.5f;
    Human::MusclesToBone(human, pose, *local, kLeftLowerLeg);
    const float4 expected = local->m_X[human.m_HumanBoneIndex[kLeftLowerLeg]].q;
    DestroySkeletonPose(local, heap);

    const Quaternionf actual = rig->Find("LeftLowerLeg").GetLocalRotation();
    const float sign = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(sign * actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(sign * actual.z, expected.z, 1e-4f);
    EXPECT_NEAR(sign * actual.w, expected.w, 1e-4f);
}
}
