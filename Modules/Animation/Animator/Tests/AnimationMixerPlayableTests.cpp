// The weighted mixer: defaults completing missing weight, the full-weight shortcut, integers taken
// from the heaviest input, additive inputs without defaults and inactive inputs, in both passes.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace animationmixertest
{
// Evaluates a weighted mixer over playables that write known values, first for plain values and
// then for human poses. The fixture holds a value layout, its defaults, an output pose and a mixer
// in a graph. Tests connect inputs with weights, run the animation or the root-motion pass, and
// read values, masks and flags from the output. The humanoid fixture reuses all of this and only
// swaps the pose for one with human data. The defaults, 10 and 100, are far from the input values,
// so their share of a mix is easy to see.
const float kDefaultFloat = 10.0f;
const float kDefaultX = 100.0f;

// Writes one float, optionally one integer, and (root-motion pass) the x of the root position.
class ValueSource final : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        output.pose->m_ValueArray->m_FloatValues[0] = value;
        output.pose->m_ValueArrayMask->m_FloatValues[0] = true;
        output.pose->m_ValueArray->m_IntValues[0] = integer;
        // An input that leaves its integer unmasked has not written it, whatever value is stored.
        output.pose->m_ValueArrayMask->m_IntValues[0] = writesInteger;
    }
    // This pass writes the position only. The float is left alone, so a change in it during this
    // pass would come from the mixer.
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        output.pose->m_ValueArray->m_PositionValues[0] = float3(value, 0.0f, 0.0f);
        output.pose->m_ValueArrayMask->m_PositionValues[0] = true;
    }
    float value = 0.0f;
    int32_t integer = 0;
    bool writesInteger = false;
};

class AnimationMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const uint32_t types[] = {kFloatType, kIntType, kPositionType, kQuaternionType, kScaleType};
        // One entry of each type, so index 0 is valid in each typed array. The root-motion tests
        // rely on this when they set the root indices to 0.
        values = CreateValueArrayConstantFromTypes(types, 5, allocator);
        defaults = CreateValueArray(*values, allocator);
        defaults->m_FloatValues[0] = kDefaultFloat;
        defaults->m_PositionValues[0] = float3(kDefaultX, 0.0f, 0.0f);
        pose = CreateAnimationNodeOutput(*values, false, false, false, allocator);
        constant.valueConstant = values;
        constant.defaultValues = defaults;
        output.pose = pose;
        NewMixer();
    }
    // Gives a table case a mixer without inputs. The previous mixer stays in the graph with its
    // sources, and only the pointer moves on.
    void NewMixer()
    {
        mixer = TOVAN_NEW(AnimationMixerPlayable, kMemDirector)();
        graph.AddPlayable(*mixer);
    }
    void TearDown() override
    {
        DestroyAnimationNodeOutput(pose, allocator);
        DeallocateWithAllocator(defaults, allocator);
        DestroyValueArrayConstant(values, allocator);
    }
    ValueSource* AddInput(float value, float weight, int32_t integer = 0, bool writesInteger = false)
    {
        ValueSource* source = TOVAN_NEW(ValueSource, kMemDirector)();
        graph.AddPlayable(*source);
        source->value = value;
        source->integer = integer;
        source->writesInteger = writesInteger;
        EXPECT_TRUE(Playable::Connect(source, 0, mixer, -1));
        // Connecting to port -1 appended the input, so its weight belongs to the last port.
        mixer->SetInputWeight(mixer->GetInputCount() - 1, weight);
        return source;
    }
    float Float() const { return pose->m_ValueArray->m_FloatValues[0]; }
    bool FloatSet() const { return pose->m_ValueArrayMask->m_FloatValues[0]; }

    LabelAllocator allocator{kMemAnimation};
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AnimationNodeOutput* pose = nullptr;
    AnimationEvaluationConstant constant;
    AnimationEvaluationInput input;
    AnimationEvaluationOutput output;
    PlayableGraph graph;
    AnimationMixerPlayable* mixer = nullptr;
};

TEST_F(AnimationMixerTest, MissingWeightIsCompletedWithTheDefaults)
{
    struct Case
    {
        const char* name;
        float weights[2];
        int inputs;
        float expected;
    };
    const float a = 2.0f, b = 4.0f;
    // Weights 0.3 and 0.2 leave 0.5 for the default: 0.6 + 0.8 + 5 = 6.4. A single input at 0.5
    // gives 1 + 5 = 6, and an extra input of weight 0 must not change that.
    const Case cases[] = {
        {"two partial inputs", {0.3f, 0.2f}, 2, a * 0.3f + b * 0.2f + kDefaultFloat * 0.5f},
        {"one input at half weight takes the full path", {0.5f, 0.0f}, 1, a * 0.5f + kDefaultFloat * 0.5f},
        {"an input of weight 0 is ignored", {0.5f, 0.0f}, 2, a * 0.5f + kDefaultFloat * 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewMixer();
        AddInput(a, c.weights[0]);
        if (c.inputs > 1)
            AddInput(b, c.weights[1]);
        mixer->ProcessAnimation(constant, input, output);
        EXPECT_TRUE(FloatSet());
        EXPECT_NEAR(Float(), c.expected, 1e-5f);
    }
}

TEST_F(AnimationMixerTest, OneInputAtFullWeightIsEvaluatedStraightIntoTheOutput)
{
    AddInput(2.0f, 1.0f);
    // A mask entry the input does not write: the mixer neither clears it nor fills a default.
    pose->m_ValueArrayMask->m_QuaternionValues[0] = true;
    // The length of 2 is deliberate: a mixer that normalised the rotation would turn it into 1,
    // and one that filled in defaults would overwrite it.
    pose->m_ValueArray->m_QuaternionValues[0] = float4(0.0f, 0.0f, 0.0f, 2.0f);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_EQ(Float(), 2.0f);
    EXPECT_TRUE(pose->m_ValueArrayMask->m_QuaternionValues[0]);
    EXPECT_EQ(pose->m_ValueArray->m_QuaternionValues[0].w, 2.0f);
}

TEST_F(AnimationMixerTest, IntegersTakeTheHeaviestInput)
{
    // The integers 7 and 9 are not blended. The heavier input is connected second, so taking the
    // first one would give 7.
    AddInput(0.0f, 0.4f, 7, true);
    AddInput(0.0f, 0.6f, 9, true);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_TRUE(pose->m_ValueArrayMask->m_IntValues[0]);
    EXPECT_EQ(pose->m_ValueArray->m_IntValues[0], 9);
}

TEST_F(AnimationMixerTest, AnAdditiveInputFillsNoDefaults)
{
    AddInput(2.0f, 0.5f);
    input.additive = true;
    mixer->ProcessAnimation(constant, input, output);
    // Only 2 * 0.5 remains. Completing the weight with the default would give 6.
    EXPECT_NEAR(Float(), 1.0f, 1e-6f);
}

TEST_F(AnimationMixerTest, DefaultsOverrideReplacesTheConstantsDefaults)
{
    ValueArray* other = CreateValueArray(*values, allocator);
    other->m_FloatValues[0] = 20.0f;
    input.defaultValuesOverride = other;
    AddInput(2.0f, 0.5f);
    mixer->ProcessAnimation(constant, input, output);
    // 2 * 0.5 + 20 * 0.5 = 11, where the constant's own default of 10 would give 6.
    EXPECT_NEAR(Float(), 11.0f, 1e-5f);
    DeallocateWithAllocator(other, allocator);
}

TEST_F(AnimationMixerTest, NoActiveInputClearsTheOutputMask)
{
    // Two ways of being inactive: a connected input without weight, and a port with full weight
    // but nothing connected.
    AddInput(2.0f, 0.0f);
    mixer->SetInputCount(2);  // port 1 stays empty
    mixer->SetInputWeight(1, 1.0f);
    // The mask starts fully set, so entries found clear afterwards were cleared by the mixer.
    SetValueArrayMask(*pose->m_ValueArrayMask, true);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FALSE(FloatSet());
    EXPECT_FALSE(pose->m_ValueArrayMask->m_PositionValues[0]);
    EXPECT_FALSE(pose->m_ValueArrayMask->m_IntValues[0]);
}

TEST_F(AnimationMixerTest, RootMotionPassMixesTheGenericRootAndClearsItWithoutInputs)
{
    // The root indices count within their own type, so 0 means the first position, the first
    // rotation and the first scale.
    constant.hasRootCurves = 1;
    constant.rootPositionIndex = 0;
    constant.rootRotationIndex = 0;
    constant.rootScaleIndex = 0;
    AddInput(2.0f, 0.25f);
    AddInput(4.0f, 0.25f);
    // The root-motion pass leaves the float values alone without the all-values flag.
    pose->m_ValueArrayMask->m_FloatValues[0] = true;
    mixer->ProcessRootMotion(constant, input, output);
    EXPECT_TRUE(pose->m_ValueArrayMask->m_PositionValues[0]);
    // 0.5 + 1 + 50 = 51.5: the root position is completed with its default just as values are in
    // the animation pass.
    EXPECT_NEAR(pose->m_ValueArray->m_PositionValues[0].x, 2.0f * 0.25f + 4.0f * 0.25f + kDefaultX * 0.5f, 1e-4f);
    EXPECT_TRUE(FloatSet());

    // With both weights at 0 the pass clears the root entry it owns. The float's mask entry still
    // belongs to the animation pass.
    mixer->SetInputWeight(0, 0.0f);
    mixer->SetInputWeight(1, 0.0f);
    mixer->ProcessRootMotion(constant, input, output);
    EXPECT_FALSE(pose->m_ValueArrayMask->m_PositionValues[0]);
    EXPECT_TRUE(FloatSet());
}
}

// ---- Humanoid mixing --------------------------------------------------------------------------

#include <cmath>
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

namespace animationmixertest
{
// Writes one float, a human pose (muscle 0, the root rotation and the base pose's muscle 1) and
// the flags of a humanoid clip; remembers the output it was given.
class HumanSource final : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        AnimationNodeOutput& pose = *output.pose;
        pose.m_ValueArray->m_FloatValues[0] = value;
        pose.m_ValueArrayMask->m_FloatValues[0] = true;
        pose.m_HumanPose->m_DoFArray[0] = value;
        pose.m_HumanPose->m_RootX.q = rotation;
        // The base human pose is optional in an output, so it is tested before the write.
        if (pose.m_BaseHumanPose != nullptr)
            pose.m_BaseHumanPose->m_DoFArray[1] = value;
        // The flags are only ever raised here, never cleared. A flag left over in a reused output
        // would therefore survive this call, which the test on the flag's lifetime depends on.
        pose.m_HumanPoseFlag = pose.m_HumanPoseFlag || humanCurves;
        output.footIK = output.footIK || footIK;
        lastOutput = &output;
    }
    // Only the motion output is written. Values and human poses are left as they were given.
    void ProcessRootMotion(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput& output) override
    {
        output.pose->m_MotionOutput->Velocity = float4(value, 0.0f, 0.0f, 0.0f);
        lastOutput = &output;
    }
    float value = 0.0f;
    float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool humanCurves = false;
    bool footIK = false;
    const AnimationEvaluationOutput* lastOutput = nullptr;
};

class HumanMixerTest : public AnimationMixerTest
{
protected:
    void SetUp() override
    {
        AnimationMixerTest::SetUp();
        // The plain pose made by the base fixture has no human pose. Its replacement goes into the
        // same member, so the inherited TearDown frees it.
        DestroyAnimationNodeOutput(pose, allocator);
        pose = CreateAnimationNodeOutput(*values, false, true, false, allocator);
        output.pose = pose;
        constant.isHuman = 1;
    }
    HumanSource* AddHuman(float value, float weight, const float4& rotation = float4(0, 0, 0, 1))
    {
        HumanSource* source = TOVAN_NEW(HumanSource, kMemDirector)();
        graph.AddPlayable(*source);
        source->value = value;
        source->rotation = rotation;
        EXPECT_TRUE(Playable::Connect(source, 0, mixer, -1));
        mixer->SetInputWeight(mixer->GetInputCount() - 1, weight);
        return source;
    }
    // Counts everything live under the animation label, not just the mixer's memory, so only the
    // difference between two readings means anything.
    static int32_t LiveAnimationAllocations() { return GetMemoryManager().GetAllocatorForLabel(kMemAnimation)->GetNumberOfAllocations(); }
};

TEST_F(HumanMixerTest, WeightsMixValuesAndHumanPosesAndNormaliseOnlyRotations)
{
    const float h = std::sqrt(0.5f);
    // A turn of 90 degrees about Y.
    const float4 quarterTurn(0.0f, h, 0.0f, h);
    struct Case
    {
        const char* name;
        float weights[2];
        float expectedFloat;
        float expectedMuscle;
        float4 expectedRotation;
    };
    // One input at 0.5: half the value plus half the default; the muscle alone (no default);
    // the rotation half-way toward the identity. Two inputs at 0.3 and 0.9: values summed as
    // they are (1.2 is not renormalised), rotations normalised.
    const float halfW = 0.5f * h + 0.5f;
    // The length of the half-way sum. With h near 0.7071 the sum is (0, 0.3536, 0, 0.8536) and its
    // length about 0.9239, so the normalised result is (0, 0.3827, 0, 0.9239), a turn of 45
    // degrees.
    const float halfN = std::sqrt(0.25f * 0.5f + halfW * halfW);
    // A weight of -1 means that there is no second input. In the second case 0.6 + 3.6 = 4.2 goes
    // through unscaled and the default gets no share, while the rotation, 1.2 times the quarter
    // turn, comes back to unit length.
    const Case cases[] = {
        {"one input at half weight", {0.5f, -1.0f}, 2.0f * 0.5f + kDefaultFloat * 0.5f, 1.0f, float4(0, 0.5f * h / halfN, 0, halfW / halfN)},
        {"two inputs over full weight", {0.3f, 0.9f}, 2.0f * 0.3f + 4.0f * 0.9f, 2.0f * 0.3f + 4.0f * 0.9f, quarterTurn},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewMixer();
        AddHuman(2.0f, c.weights[0], quarterTurn);
        if (c.weights[1] >= 0.0f)
            AddHuman(4.0f, c.weights[1], quarterTurn);
        mixer->ProcessAnimation(constant, input, output);
        EXPECT_NEAR(Float(), c.expectedFloat, 1e-5f);
        EXPECT_NEAR(pose->m_HumanPose->m_DoFArray[0], c.expectedMuscle, 1e-5f);
        // The source wrote muscle 1 of the base pose, so this shows that the base pose is mixed by
        // the same weights as the main one.
        EXPECT_NEAR(pose->m_BaseHumanPose->m_DoFArray[1], c.expectedMuscle, 1e-5f);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(pose->m_HumanPose->m_RootX.q[lane], c.expectedRotation[lane], 1e-5f) << lane;
    }
}

TEST_F(HumanMixerTest, ANotANumberWeightAndAnEmptySlotAreSkipped)
{
    AddHuman(2.0f, 0.5f);
    // The value 100 would stand out if this input took part, and a sum of weights that included it
    // would turn the results into not-a-number.
    AddHuman(100.0f, std::nanf(""));
    mixer->SetInputCount(3);
    // Nothing is connected to slot 2. If its 0.5 counted, the weights would add up to 1 and the
    // default would lose its share, giving 1 instead of 6.
    mixer->SetInputWeight(2, 0.5f);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_NEAR(Float(), 2.0f * 0.5f + kDefaultFloat * 0.5f, 1e-5f);
    EXPECT_NEAR(pose->m_HumanPose->m_DoFArray[0], 1.0f, 1e-6f);
}

TEST_F(HumanMixerTest, AnyInputAskingForFootIKSetsTheOutputsFlag)
{
    HumanSource* first = AddHuman(1.0f, 0.5f);
    HumanSource* second = AddHuman(1.0f, 0.5f);
    // Round 0 has no input asking, round 1 only the first, round 2 only the second, so the result
    // may not depend on the input's place.
    for (int which = 0; which < 3; ++which)
    {
        first->footIK = which == 1;
        second->footIK = which == 2;
        // The flag is cleared for each round, so that a request from one round cannot pass for the
        // answer of the next.
        output.footIK = false;
        mixer->ProcessAnimation(constant, input, output);
        EXPECT_EQ(output.footIK, which != 0) << which;
        // Each input is evaluated into a temporary output of its own flag.
        EXPECT_NE(first->lastOutput, &output);
    }
}

TEST_F(HumanMixerTest, AnInputsHumanFlagDoesNotOutliveItsMix)
{
    // Half weight is needed here, since at full weight the input would write the output itself and
    // no temporary would be involved.
    HumanSource* source = AddHuman(1.0f, 0.5f);
    source->humanCurves = true;
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_TRUE(pose->m_HumanPoseFlag);
    // The temporary output is kept for the next mix; its flag must not carry over to it.
    source->humanCurves = false;
    // The output's own flag is cleared by hand, so only a flag carried over in the temporary
    // output could raise it again.
    pose->m_HumanPoseFlag = false;
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FALSE(pose->m_HumanPoseFlag);
}

TEST_F(HumanMixerTest, AFullWeightInputWritesTheOutputWithoutATemporary)
{
    HumanSource* source = AddHuman(2.0f, 1.0f);
    // Read after the input is connected, so that only allocations made by the mix can change the
    // count.
    const int32_t before = LiveAnimationAllocations();
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_EQ(LiveAnimationAllocations(), before);
    EXPECT_EQ(source->lastOutput, &output);
    EXPECT_EQ(pose->m_HumanPose->m_DoFArray[0], 2.0f);

    // At half weight the input writes the mixer's temporary output instead.
    mixer->SetInputWeight(0, 0.5f);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_NE(source->lastOutput, &output);
}

TEST_F(HumanMixerTest, WithoutInputsThePassesResetWhatTheyOwn)
{
    constant.hasRootCurves = 1;
    constant.rootPositionIndex = 0;
    constant.rootRotationIndex = 0;
    constant.rootScaleIndex = 0;
    // The input is connected but has no weight, so both passes run as if there were none.
    AddHuman(2.0f, 0.0f);
    // Mask, poses, flags and velocity all start with leftovers, so what each pass resets and what
    // it leaves can be told apart.
    SetValueArrayMask(*pose->m_ValueArrayMask, true);
    pose->m_HumanPose->m_DoFArray[0] = 3.0f;
    pose->m_BaseHumanPose->m_RootX.t = float3(1, 2, 3);
    pose->m_HumanPoseFlag = true;
    pose->m_MotionFlag = true;
    pose->m_MotionOutput->Velocity = float4(5, 0, 0, 0);

    // The root-motion pass: only the root entries (and the floats when asked) and the motion.
    input.allValues = true;
    // The root-motion pass goes first: the animation pass clears the whole mask, after which
    // nothing would show that this one had left the integer alone.
    mixer->ProcessRootMotion(constant, input, output);
    EXPECT_FALSE(pose->m_ValueArrayMask->m_PositionValues[0]);
    EXPECT_FALSE(pose->m_ValueArrayMask->m_QuaternionValues[0]);
    EXPECT_FALSE(FloatSet());
    EXPECT_TRUE(pose->m_ValueArrayMask->m_IntValues[0]);
    EXPECT_EQ(pose->m_MotionOutput->Velocity, float4());
    EXPECT_FALSE(pose->m_MotionFlag);
    // The human pose belongs to the other pass, so the 3 has to survive until that one runs.
    EXPECT_EQ(pose->m_HumanPose->m_DoFArray[0], 3.0f);

    // The animation pass: the whole mask and both human poses.
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FALSE(pose->m_ValueArrayMask->m_IntValues[0]);
    EXPECT_EQ(pose->m_HumanPose->m_DoFArray[0], 0.0f);
    EXPECT_EQ(pose->m_BaseHumanPose->m_RootX.t, float3(0, 0, 0));
    EXPECT_FALSE(pose->m_HumanPoseFlag);
}
}
