// The Animator's root motion, body, IK and avatar accessors: neutral answers and ignored writes
// while unbound or not human, the goal and look-at fields of a bound humanoid, and the human bone
// lookups (script bone numbers outside the human bones give nothing).
#include <gtest/gtest.h>
#include <memory>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/HumanTrait.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Testing/Animation/HumanoidRig.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace animatorbodytest
{
// Bone numbers as scripts count them. They go through HumanTrait::ScriptToInternalBone before
// GetBoneTransform, which takes the internal numbering.
const int32_t kScriptHips = 0;
const int32_t kScriptNeck = 9;

// Gives each test a humanoid rig and the managers an Animator needs. The rig is built with the
// fixture, before SetUp runs, while the Animator is added later by AddAnimator, once the director
// and the binding cache exist.
class AnimatorBodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        CreateDirectorManager();
        CreatePropertyBindingCache();
    }
    void TearDown() override
    {
        // The rig's Animators hold graph handles from the director's pools: they go first.
        rigHolder.reset();
        // Only a binding call of AddAnimator creates an avatar, so it may be null. It is destroyed
        // after the rig, whose Animator refers to it.
        if (avatar != nullptr)
            DestroySingleObject(avatar);
        DestroyDirectorManager();
        DestroyPropertyBindingCache();
    }
    // Adds an Animator in one of three states: unbound, bound to a generic avatar, or bound to a
    // human one. Use it with `bind` at most once per test, as the fixture keeps and destroys a
    // single avatar.
    Animator& AddAnimator(GameObject& go, bool human, bool bind)
    {
        Animator& animator = *static_cast<Animator*>(AddComponentByName(go, "Animator", nullptr));
        if (!bind)
        {
            // Without avatar and without a hierarchy there is nothing to bind to.
            animator.SetHasTransformHierarchy(false);
            EXPECT_FALSE(animator.IsAvatarBound());
            return animator;
        }
        avatar = NewObject<Avatar>();
        // The description and the avatar type must agree: a human avatar needs the rig's bone
        // mapping, a generic one is built from an empty description.
        HumanDescription description = human ? rig.Describe() : HumanDescription();
        EXPECT_EQ(AvatarBuilder::BuildAvatar(*avatar, go, description, AvatarBuilderOptions{human ? kHumanoidAvatar : kGenericAvatar, human}),
            core::string());
        // The result is dropped because the check on IsAvatarBound right after it tells whether
        // binding worked.
        animator.SetAvatar(avatar);
        (void)animator.EnsureInitialized();
        EXPECT_TRUE(animator.IsAvatarBound());
        return animator;
    }

    // The holder lets TearDown destroy the rig early. It must stay declared before `rig`, since
    // members are initialised in that order and the reference is taken from it; after the reset
    // `rig` must not be used.
    std::unique_ptr<humanoidrig::Rig> rigHolder = std::make_unique<humanoidrig::Rig>();
    humanoidrig::Rig& rig = *rigHolder;
    Avatar* avatar = nullptr;
};

void ExpectIdentity(const Quaternionf& q)
{
    EXPECT_FLOAT_EQ(q.x, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    EXPECT_FLOAT_EQ(q.z, 0.0f);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
}

void ExpectZero(const Vector3f& v)
{
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

// All writes come before the reads and use values other than the defaults, so a write that was
// stored would show up in the answers.
TEST_F(AnimatorBodyTest, UnboundAnimatorAnswersDefaultsIgnoresWritesAndDoesNotBind)
{
    Animator& animator = AddAnimator(*rig.root, false, false);
    const Vector3f p(1.0f, 2.0f, 3.0f);
    const Quaternionf q(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    animator.SetRootPosition(p);
    animator.SetRootRotation(q);
    animator.SetBodyPosition(p);
    animator.SetBodyRotation(q);
    animator.SetGoalPosition(0, p);
    animator.SetGoalWeightPosition(0, 1.0f);
    animator.SetHintPosition(0, p);
    animator.SetLookAtWeightComponent(0, 1.0f);
    animator.SetFeetPivotActive(0.5f);
    animator.SetStabilizeFeet(true);
    animator.SetLayersAffectMassCenter(true);
    animator.SetTarget(1, 0.5f);
    ExpectZero(animator.GetRootPosition());
    ExpectIdentity(animator.GetRootRotation());
    ExpectZero(animator.GetBodyPosition());
    ExpectIdentity(animator.GetBodyRotation());
    ExpectZero(animator.GetGoalPosition(0));
    ExpectIdentity(animator.GetGoalRotation(0));
    ExpectZero(animator.GetHintPosition(0));
    EXPECT_EQ(animator.GetGoalWeightPosition(0), 0.0f);
    EXPECT_EQ(animator.GetLookAtWeightComponent(0), 0.0f);
    EXPECT_EQ(animator.GetFeetPivotActive(), 0.0f);
    EXPECT_EQ(animator.GetPivotWeight(), 0.0f);
    EXPECT_EQ(animator.GetGravityWeight(), 0.0f);
    EXPECT_FALSE(animator.GetStabilizeFeet());
    EXPECT_FALSE(animator.GetLayersAffectMassCenter());
    EXPECT_FALSE(animator.IsRootPositionOrRotationControlledByCurves());
    EXPECT_FALSE(animator.IsHuman());
    EXPECT_FALSE(animator.IsOptimizable());
    EXPECT_FALSE(animator.HasRootMotion());
    // The neutral scale is 1 rather than 0, so multiplying by it changes nothing.
    EXPECT_EQ(animator.GetHumanScale(), 1.0f);
    EXPECT_EQ(animator.GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(animator.GetBoneTransform(0), nullptr);
    EXPECT_FALSE(animator.IsBoneTransform(rig.root->QueryTransform()));
    // Asked last on purpose: none of the reads and writes above may have bound the Animator as a
    // side effect.
    EXPECT_FALSE(animator.IsInitialized());
    EXPECT_FALSE(animator.IsAvatarBound());
}

// A negative speed is kept only while the recorder is in use: -1 becomes 0 at first, and is stored
// as -1 after StartRecording. Positive speeds pass unchanged.
TEST_F(AnimatorBodyTest, NegativeSpeedWithRecorderIdleStoresZero)
{
    Animator& animator = AddAnimator(*rig.root, false, true);
    animator.SetSpeedForScript(-1.0f);
    EXPECT_EQ(animator.GetSpeed(), 0.0f);
    animator.SetSpeedForScript(2.0f);
    EXPECT_EQ(animator.GetSpeed(), 2.0f);
    animator.StartRecording(0);
    animator.SetSpeedForScript(-1.0f);
    EXPECT_EQ(animator.GetSpeed(), -1.0f);
}

// Being bound is not enough for body and goal access, the avatar must also be human. The writes
// are ignored and the reads give the same neutral answers as an unbound Animator, though
// IsOptimizable is now true.
TEST_F(AnimatorBodyTest, GenericAnimatorHasNoBody)
{
    Animator& animator = AddAnimator(*rig.root, false, true);
    animator.SetBodyRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    animator.SetGoalWeightPosition(2, 1.0f);
    ExpectIdentity(animator.GetBodyRotation());
    EXPECT_EQ(animator.GetGoalWeightPosition(2), 0.0f);
    EXPECT_FALSE(animator.IsHuman());
    EXPECT_TRUE(animator.IsOptimizable());
    // The rig does have a transform called Hips, but a generic avatar maps no human bones to
    // transforms.
    EXPECT_EQ(animator.GetBoneTransform(HumanTrait::ScriptToInternalBone(kScriptHips)), nullptr);
}

TEST_F(AnimatorBodyTest, HumanoidKeepsGoalsHintsAndLookAt)
{
    Animator& animator = AddAnimator(*rig.root, true, true);
    // Everything below relies on a human binding; without one the setters would be ignored and
    // each later check would fail for that same reason.
    ASSERT_TRUE(animator.IsHumanBound());
    EXPECT_TRUE(animator.IsHuman());

    // A zero body rotation reads back as the identity; a set one reads back normalised.
    animator.SetBodyRotation(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    ExpectIdentity(animator.GetBodyRotation());
    // The length is the square root of 8, about 2.828, so y reads back as 2 / 2.828 = 0.7071.
    animator.SetBodyRotation(Quaternionf(0.0f, 2.0f, 0.0f, 2.0f));
    EXPECT_NEAR(animator.GetBodyRotation().y, 0.7071068f, 1e-6f);
    animator.SetBodyPosition(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(animator.GetBodyPosition().y, 1.0f);

    // Positions and position weights differ from goal to goal (weights 0.25, 0.5, 0.75 and 1), so
    // a value stored under the wrong index would be noticed.
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        SCOPED_TRACE(goal);
        animator.SetGoalPosition(goal, Vector3f(float(goal), 1.0f, 0.0f));
        animator.SetGoalWeightPosition(goal, 0.25f * float(goal + 1));
        animator.SetGoalWeightRotation(goal, 0.5f);
        animator.SetHintPosition(goal, Vector3f(0.0f, 0.0f, float(goal)));
        animator.SetHintWeightPosition(goal, 0.75f);
        // The script's rotation survives the turn into the solver's axes and back.
        const Quaternionf q(0.0f, 0.3826834f, 0.0f, 0.9238795f);
        animator.SetGoalRotation(goal, q);
        const Quaternionf back = animator.GetGoalRotation(goal);
        // A quaternion and its negation are the same rotation, and the trip through the solver's
        // axes may return either. The sign brings w to the positive side before comparing.
        const float sign = back.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * back.y, q.y, 1e-5f);
        EXPECT_NEAR(sign * back.w, q.w, 1e-5f);
        // Exact comparison works here because small whole numbers and quarters have exact float
        // values and are read back without a conversion that rounds.
        EXPECT_EQ(animator.GetGoalPosition(goal).x, float(goal));
        EXPECT_EQ(animator.GetGoalWeightPosition(goal), 0.25f * float(goal + 1));
        EXPECT_EQ(animator.GetGoalWeightRotation(goal), 0.5f);
        EXPECT_EQ(animator.GetHintPosition(goal).z, float(goal));
        EXPECT_EQ(animator.GetHintWeightPosition(goal), 0.75f);
    }
    // Goal 4 names no goal: nothing is stored and reads give zero.
    animator.SetGoalWeightPosition(4, 1.0f);
    EXPECT_EQ(animator.GetGoalWeightPosition(4), 0.0f);
    // The lower end of the range is guarded as well: valid goals run from 0 to 3.
    EXPECT_EQ(animator.GetGoalWeightPosition(-1), 0.0f);
    ExpectZero(animator.GetGoalPosition(4));

    for (int32_t c = 0; c < 4; ++c)
        animator.SetLookAtWeightComponent(c, 0.5f);
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(animator.GetLookAtWeightComponent(c), 0.5f);
}

TEST_F(AnimatorBodyTest, BoneTransformsOfHumanBones)
{
    Animator& animator = AddAnimator(*rig.root, true, true);
    Transform* hips = animator.GetBoneTransform(HumanTrait::ScriptToInternalBone(kScriptHips));
    Transform* neck = animator.GetBoneTransform(HumanTrait::ScriptToInternalBone(kScriptNeck));
    // The comparison is by address: the lookup must give the very transforms of the rig, not just
    // ones with equal values.
    EXPECT_EQ(hips, &rig.Find("Hips"));
    EXPECT_EQ(neck, &rig.Find("Neck"));
    EXPECT_TRUE(animator.IsBoneTransform(hips));
    EXPECT_FALSE(animator.IsBoneTransform(nullptr));
    // One number below the range, two above it. Each must convert to something that
    // GetBoneTransform answers with null.
    for (int32_t scriptBone : {-1, 55, 99})
    {
        SCOPED_TRACE(scriptBone);
        EXPECT_EQ(animator.GetBoneTransform(HumanTrait::ScriptToInternalBone(scriptBone)), nullptr);
        // Nothing is expected of the result; the write just has to return without touching a bone
        // that does not exist.
        animator.SetBoneLocalRotation(HumanTrait::ScriptToInternalBone(scriptBone), Quaternionf::Identity());
    }
}

TEST_F(AnimatorBodyTest, SetTargetOutsideTheSixTargetsIsIgnored)
{
    Animator& animator = AddAnimator(*rig.root, true, true);
    animator.SetTarget(6, 0.5f);
    animator.SetTarget(-1, 0.5f);
    const AvatarBindingData& binding = animator.GetAvatarBinding();
    ASSERT_NE(binding.frameInput, nullptr);
    // Valid targets are 0 to 5. Had the 6 been stored, the index would read 6 instead of the -1
    // that stands while no target is set.
    EXPECT_EQ(binding.frameInput->m_TargetIndex, -1);
}
}
