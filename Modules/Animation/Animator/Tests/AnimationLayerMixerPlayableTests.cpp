// Layers laid over each other: override and additive floats, integers below half weight, the
// single-layer shortcut.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace animationlayermixertest
{
// Evaluates a layer mixer over small playables that write known values, and reads the combined
// pose. The fixture builds a layout of one float, one integer and one position with default
// values, and creates the mixer in a graph. A test adds layers from the bottom up, sets weights,
// additive flags or masks, and then calls Evaluate, which allocates the bindings before it
// processes. Some tests rebuild the fixture between cases by calling TearDown and SetUp
// themselves.
const uint32_t kBone = 0xB0DE;

// Writes one float and one integer.
class ValueSource final : public AnimationPlayable
{
public:
    // Sets the mask entry beside each value, since the mixer takes an unmasked value as not
    // written. The pose pointer is remembered so that a test can tell the output pose from a
    // scratch pose.
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        ++calls;
        lastPose = output.pose;
        output.pose->m_ValueArray->m_FloatValues[0] = value;
        output.pose->m_ValueArrayMask->m_FloatValues[0] = true;
        output.pose->m_ValueArray->m_IntValues[0] = integer;
        output.pose->m_ValueArrayMask->m_IntValues[0] = true;
        output.pose->m_ValueArray->m_PositionValues[0] = float3(value, 0.0f, 0.0f);
        output.pose->m_ValueArrayMask->m_PositionValues[0] = true;
    }
    float value = 0.0f;
    int32_t integer = 0;
    int calls = 0;
    AnimationNodeOutput* lastPose = nullptr;
};

class AnimationLayerMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The integer and the position belong to the bone kBone.
        const uint32_t types[] = {kFloatType, kIntType, kPositionType};
        values = CreateValueArrayConstantFromTypes(types, 3, allocator);
        // Only these two entries carry the bone's ID. The float has no bone, which is what lets it
        // pass a skeleton mask that shuts the bone out.
        values->m_ValueArray[1].m_ID = kBone;
        values->m_ValueArray[2].m_ID = kBone;
        defaults = CreateValueArray(*values, allocator);
        // The defaults 10 and 5 differ from the values the layers write, so a default that slips
        // into a result can be recognised.
        defaults->m_FloatValues[0] = 10.0f;
        defaults->m_IntValues[0] = 5;
        pose = CreateAnimationNodeOutput(*values, false, false, false, allocator);
        constant.valueConstant = values;
        constant.defaultValues = defaults;
        output.pose = pose;
        mixer = TOVAN_NEW(AnimationLayerMixerPlayable, kMemDirector)();
        graph.AddPlayable(*mixer);
    }
    // Tests also call this between cases, and some have released the bindings already or never
    // allocated them, so releasing must work in those states too.
    void TearDown() override
    {
        mixer->DeallocateBindings();
        DestroyAnimationNodeOutput(pose, allocator);
        DeallocateWithAllocator(defaults, allocator);
        DestroyValueArrayConstant(values, allocator);
    }
    ValueSource* AddLayer(float value, int32_t integer, float weight)
    {
        ValueSource* source = TOVAN_NEW(ValueSource, kMemDirector)();
        graph.AddPlayable(*source);
        source->value = value;
        source->integer = integer;
        // Port -1 appends an input, so the new layer is the last one and its weight can only be
        // set after the connection. The first layer added is layer 0, the bottom one.
        EXPECT_TRUE(Playable::Connect(source, 0, mixer, -1));
        mixer->SetInputWeight(mixer->GetInputCount() - 1, weight);
        return source;
    }
    // Masks and additive flags are set before this call. A test that evaluates a second time on
    // the same mixer releases the bindings first.
    void Evaluate()
    {
        mixer->AllocateBindings(constant, nullptr);
        mixer->ProcessAnimation(constant, input, output);
    }

    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AnimationNodeOutput* pose = nullptr;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
    PlayableGraph graph;
    AnimationLayerMixerPlayable* mixer = nullptr;
};

TEST_F(AnimationLayerMixerTest, SecondLayerAtHalfWeightOverridesOrAdds)
{
    struct Case
    {
        const char* name;
        bool additive;
        float expected;
    };
    // Override moves half-way from 2 to 4, giving 3. Additive puts half of 4 on top of 2, giving
    // 4.
    const Case cases[] = {{"override", false, 3.0f}, {"additive", true, 4.0f}};
    for (const Case& c : cases)
    {
        // Each case needs a mixer without layers and a pose without results.
        TearDown();
        SetUp();
        AddLayer(2.0f, 7, 1.0f);
        AddLayer(4.0f, 9, 0.5f);
        mixer->SetLayerAdditive(1, c.additive);
        Evaluate();
        EXPECT_NEAR(pose->m_ValueArray->m_FloatValues[0], c.expected, 1e-5f) << c.name;
        EXPECT_TRUE(pose->m_ValueArrayMask->m_FloatValues[0]) << c.name;
        // The integer of the half-weight layer is not applied; layer 0's stays.
        EXPECT_EQ(pose->m_ValueArray->m_IntValues[0], 7) << c.name;
    }
}

TEST_F(AnimationLayerMixerTest, AnIntegerFromALayerBelowFullWeightIsNotApplied)
{
    AddLayer(2.0f, 9, 0.5f);
    // The second layer adds nothing by its weight, but it keeps the mixer away from the
    // single-layer shortcut.
    AddLayer(2.0f, 9, 0.0f);
    Evaluate();
    // Nothing at full weight wrote the integer, so its mask entry has to stay clear as well.
    EXPECT_FALSE(pose->m_ValueArrayMask->m_IntValues[0]);
    EXPECT_NE(pose->m_ValueArray->m_IntValues[0], 9);
}

TEST_F(AnimationLayerMixerTest, OneNonAdditiveLayerEvaluatesStraightIntoTheOutput)
{
    ValueSource* only = AddLayer(2.0f, 9, 1.0f);
    Evaluate();
    // The layer was given the mixer's own output pose, with no copy in between.
    EXPECT_EQ(only->lastPose, pose);
    EXPECT_EQ(pose->m_ValueArray->m_FloatValues[0], 2.0f);
    // Layer 0's scratch pose keeps what it produced, for a cached pose to capture.
    EXPECT_EQ(mixer->GetScratchPose(0)->m_ValueArray->m_FloatValues[0], 2.0f);

    // The bindings are released so that the next Evaluate allocates them for the changed layer. An
    // additive layer 0 must not write straight into the output, so its source sees another pose.
    mixer->DeallocateBindings();
    mixer->SetLayerAdditive(0, true);
    Evaluate();
    EXPECT_NE(only->lastPose, pose);
}

TEST_F(AnimationLayerMixerTest, LayersFollowTheInputCount)
{
    AddLayer(2.0f, 9, 1.0f);
    AddLayer(4.0f, 9, 0.5f);
    mixer->SetLayerAdditive(1, true);
    EXPECT_EQ(mixer->GetLayerCount(), 2);
    // Removing the input drops the layer's settings with it. The query for layer 1 is now out of
    // range and answers false.
    mixer->SetInputCount(1);
    EXPECT_EQ(mixer->GetLayerCount(), 1);
    EXPECT_FALSE(mixer->IsLayerAdditive(1));
    // The layer that comes back is a new one: not additive and at weight 0, with nothing left of
    // the additive flag and the weight 0.5 it had.
    mixer->SetInputCount(2);
    EXPECT_FALSE(mixer->IsLayerAdditive(1));
    EXPECT_EQ(mixer->GetLayerWeight(1), 0.0f);
}
TEST_F(AnimationLayerMixerTest, AMaskOfZeroWeightsKeepsOnlyTheFloatsOfItsLayer)
{
    AddLayer(2.0f, 7, 1.0f);
    AddLayer(4.0f, 9, 1.0f);
    const SkeletonMaskElement entry{kBone, 0.0f};
    SkeletonMask* mask = CreateSkeletonMask(1, &entry, allocator);
    mixer->SetLayerMask(1, HumanPartMask(), mask);
    // The mask is destroyed before the evaluation, so the mixer has to work from its own copy.
    DestroySkeletonMask(mask, allocator);
    Evaluate();
    // Layer 1 has full weight and would win everywhere. With the bone masked out it only brings
    // its float 4, while the integer 7 and the position 2 of layer 0 show through.
    EXPECT_EQ(pose->m_ValueArray->m_FloatValues[0], 4.0f);
    EXPECT_EQ(pose->m_ValueArray->m_IntValues[0], 7);
    EXPECT_EQ(pose->m_ValueArray->m_PositionValues[0].x, 2.0f);
    // A masked layer moves the root only through a root-motion bone its mask keeps; this
    // evaluation has no avatar, so none. Layer 0 always does.
    EXPECT_TRUE(mixer->LayerAffectsRootMotion(0));
    EXPECT_FALSE(mixer->LayerAffectsRootMotion(1));
}
// Writes a humanoid layer's pose: muscle 0 and the first finger value of each hand.
class HandSource final : public AnimationPlayable
{
public:
    // The same value goes to the body and to both hands, so a difference between them in the
    // result can only come from the mixer.
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        HumanPose& human = *output.pose->m_HumanPose;
        human.m_DoFArray[0] = value;
        human.m_LeftHandPose.m_DoFArray[0] = value;
        human.m_RightHandPose.m_DoFArray[0] = value;
        output.pose->m_HumanPoseFlag = true;
    }
    float value = 0.0f;
};

// A layer whose human-part mask keeps every part, the fingers included, lays its fingers only
// over the hands the avatar's human has: without a left hand the left fingers stay as the layers
// below left them, in override and additive layers alike.
TEST_F(AnimationLayerMixerTest, FingerBitsOfAMaskCountOnlyForTheHandsTheHumanHas)
{
    struct Case
    {
        const char* name;
        bool leftHand, rightHand, additive;
    };
    const Case cases[] = {
        {"both hands", true, true, false},
        {"no left hand", false, true, false},
        {"no right hand, additive", true, false, true},
        {"no hands", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two results of each value: entry 0 with the second layer at weight 0, entry 1 with it at
        // full weight. Entry 0 is the baseline that a missing hand must keep.
        float left[2], right[2], muscle[2];
        for (float secondWeight : {0.0f, 1.0f})
        {
            TearDown();
            SetUp();
            // The fixture's pose has no human pose, so it is replaced. TearDown frees the
            // replacement through the same member.
            DestroyAnimationNodeOutput(pose, allocator);
            pose = CreateAnimationNodeOutput(*values, false, true, false, allocator);
            output.pose = pose;
            Skeleton* skeleton = CreateSkeleton(0, 0, allocator);
            Human* human = CreateHuman(skeleton, nullptr, 0, 0, allocator);
            // The hand flags are the only thing that varies in the human; the skeleton has no
            // nodes.
            human->m_HasLeftHand = c.leftHand;
            human->m_HasRightHand = c.rightHand;
            AvatarConstant* avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, human, nullptr, -1, xform(), allocator);
            constant.avatarConstant = avatar;
            constant.isHuman = 1;
            // The values stand for the layers: 1 is layer 0 at full weight, 5 is layer 1 at the
            // weight of this run. Neither gets a mask, so the default mask is in effect.
            for (float value : {1.0f, 5.0f})
            {
                HandSource* source = TOVAN_NEW(HandSource, kMemDirector)();
                graph.AddPlayable(*source);
                source->value = value;
                ASSERT_TRUE(Playable::Connect(source, 0, mixer, -1));
                mixer->SetInputWeight(mixer->GetInputCount() - 1, value == 1.0f ? 1.0f : secondWeight);
            }
            mixer->SetLayerAdditive(1, c.additive);
            Evaluate();
            const int run = secondWeight == 0.0f ? 0 : 1;
            left[run] = pose->m_HumanPose->m_LeftHandPose.m_DoFArray[0];
            right[run] = pose->m_HumanPose->m_RightHandPose.m_DoFArray[0];
            muscle[run] = pose->m_HumanPose->m_DoFArray[0];
            // The bindings and the constant's pointer are dropped before the avatar is destroyed,
            // as both the constant and the mixer live on into the next round.
            mixer->DeallocateBindings();
            constant.avatarConstant = nullptr;
            constant.isHuman = 0;
            DestroyAvatarConstant(avatar, allocator);
            DestroyHuman(human, allocator);
            DestroySkeleton(skeleton, allocator);
        }
        // The second layer moves the muscle whatever the hands, and each finger only with its hand.
        const float laid = c.additive ? 6.0f : 5.0f;
        EXPECT_FLOAT_EQ(muscle[1], laid);
        // For a hand the human lacks, full weight has to give the same result as weight 0.
        EXPECT_FLOAT_EQ(left[1], c.leftHand ? laid : left[0]);
        EXPECT_FLOAT_EQ(right[1], c.rightHand ? laid : right[0]);
    }
}
} // namespace animationlayermixertest
