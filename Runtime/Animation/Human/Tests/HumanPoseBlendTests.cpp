/*
 * Checks the two ways of combining poses: a weighted mix and masked layers. A mix follows a fixed
 * order: ClearForBlend, one AccumulateWeighted for each input, then FinishBlend with the sum of
 * the weights, which turns the summed rotations into unit ones. Layers change a base pose in
 * place, within a mask and by a weight.
 */
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include <vector>
#include <gtest/gtest.h>

namespace
{
// Needs a quaternion that isn't zero, because it divides by the length.
float4 Normalised(const float4& q)
{
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return float4(q.x / length, q.y / length, q.z / length, q.w / length);
}

HumanPose WithRootRotation(const float4& q)
{
    HumanPose pose = MakeFilledPose(7);
    pose.m_RootX.q = q;
    return pose;
}
}

TEST(HumanPoseBlend, WeightedMixFinishesRotations)
{
    const float4 q = Normalised(float4(0.2f, -0.3f, 0.4f, 0.8f));
    struct Case
    {
        const char* name;
        std::vector<std::pair<float4, float>> inputs;
        float weightSum;
        float4 expected;
    };
    // Without sign alignment the first case would sum to zero, as 0.5q - 0.5q. In the second, w of
    // q is about 0.83, so the sum has w = 0.25 * 0.83 + 0.75 = 0.96 before it is normalised. In
    // the third, 1.25q shrinks back to q.
    const Case cases[] = {
        {"q and -q at half weight each are sign-aligned", {{q, 0.5f}, {float4(-q.x, -q.y, -q.z, -q.w), 0.5f}}, 1.0f, q},
        {"missing weight goes to the identity", {{q, 0.25f}}, 0.25f,
         Normalised(float4(0.25f * q.x, 0.25f * q.y, 0.25f * q.z, 0.25f * q.w + 0.75f))},
        {"a full weight adds nothing", {{q, 0.5f}, {q, 0.75f}}, 1.25f, q},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanPose mixed;
        HumanPose::ClearForBlend(mixed);
        for (const auto& [rotation, weight] : c.inputs)
            HumanPose::AccumulateWeighted(mixed, WithRootRotation(rotation), weight);
        HumanPose::FinishBlend(mixed, c.weightSum);
        EXPECT_LE(MaxDifference(mixed.m_RootX.q, c.expected), 1e-6f);
    }
}

TEST(HumanPoseBlend, MixSumsValuesAndTranslations)
{
    HumanPose a = MakeFilledPose(8);
    HumanPose b = MakeFilledPose(9);
    HumanPose mixed;
    HumanPose::ClearForBlend(mixed);
    HumanPose::AccumulateWeighted(mixed, a, 0.25f);
    HumanPose::AccumulateWeighted(mixed, b, 0.75f);
    // The weights 0.25 and 0.75 add up to 1, so nothing is filled in and values are plain weighted
    // sums.
    HumanPose::FinishBlend(mixed, 1.0f);
    EXPECT_NEAR(mixed.m_DoFArray[30], 0.25f * a.m_DoFArray[30] + 0.75f * b.m_DoFArray[30], 1e-6f);
    EXPECT_NEAR(mixed.m_LeftHandPose.m_DoFArray[19], 0.25f * a.m_LeftHandPose.m_DoFArray[19] + 0.75f * b.m_LeftHandPose.m_DoFArray[19], 1e-6f);
    EXPECT_NEAR(mixed.m_TDoFArray[6].z, 0.25f * a.m_TDoFArray[6].z + 0.75f * b.m_TDoFArray[6].z, 1e-6f);
    EXPECT_NEAR(mixed.m_GoalArray[1].m_X.t.y, 0.25f * a.m_GoalArray[1].m_X.t.y + 0.75f * b.m_GoalArray[1].m_X.t.y, 1e-6f);
}

TEST(HumanPoseBlend, LayersTouchOnlyTheMaskedParts)
{
    const HumanPose source = MakeFilledPose(10);
    const HumanPose base = MakeFilledPose(11);
    HumanPoseMask musclesOnly;
    // Bits 1 to 55 select the muscles. Bit 0 stays clear, so the root, goals, fingers and
    // translation freedoms must come through untouched.
    for (uint32_t bit = 1; bit <= 55; ++bit)
        musclesOnly.Set(bit, true);

    HumanPose over = base;
    HumanPose::BlendOverride(over, source, musclesOnly, 1.0f);
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_EQ(over.m_DoFArray[i], source.m_DoFArray[i]);
    EXPECT_EQ(over.m_RootX.q, base.m_RootX.q);
    EXPECT_EQ(over.m_GoalArray[2].m_X.t, base.m_GoalArray[2].m_X.t);
    EXPECT_EQ(over.m_LeftHandPose.m_DoFArray[0], base.m_LeftHandPose.m_DoFArray[0]);
    EXPECT_EQ(over.m_TDoFArray[0], base.m_TDoFArray[0]);

    HumanPose half = base;
    HumanPose::BlendOverride(half, source, musclesOnly, 0.5f);
    EXPECT_NEAR(half.m_DoFArray[3], 0.5f * (base.m_DoFArray[3] + source.m_DoFArray[3]), 1e-6f);

    HumanPose neutralDifference;
    neutralDifference.Clear();
    HumanPose added = base;
    // Adding a neutral pose changes nothing at any weight. Muscles match exactly, as 0.7 * 0 adds
    // zero, while composing transforms may round.
    HumanPose::BlendAdditive(added, neutralDifference, HumanPoseMask::Full(), 0.7f);
    EXPECT_LE(MaxDifference(added.m_RootX.q, base.m_RootX.q), 1e-6f);
    EXPECT_LE(MaxDifference(added.m_GoalArray[3].m_X.t, base.m_GoalArray[3].m_X.t), 1e-6f);
    EXPECT_EQ(added.m_DoFArray[10], base.m_DoFArray[10]);
    EXPECT_EQ(added.m_TDoFArray[2], base.m_TDoFArray[2]);

    // Zero, negative and NaN weights must all leave the base as it was. NaN fails every ordered
    // comparison, so a guard written as weight <= 0 would let it through.
    for (float weight : {0.0f, -1.0f, std::nanf("")})
    {
        HumanPose untouched = base;
        HumanPose::BlendOverride(untouched, source, HumanPoseMask::Full(), weight);
        HumanPose::BlendAdditive(untouched, source, HumanPoseMask::Full(), weight);
        EXPECT_EQ(untouched.m_DoFArray[0], base.m_DoFArray[0]) << weight;
        EXPECT_EQ(untouched.m_RootX.q, base.m_RootX.q) << weight;
    }

    HumanPose reset = base;
    // Here the mask names what is kept: the muscles stay, while the root and fingers go back to
    // neutral.
    HumanPose::ResetMasked(reset, musclesOnly);
    EXPECT_EQ(reset.m_RootX.q, float4(0, 0, 0, 1));
    EXPECT_EQ(reset.m_DoFArray[5], base.m_DoFArray[5]);
    EXPECT_EQ(reset.m_RightHandPose.m_DoFArray[4], 0.0f);
}
