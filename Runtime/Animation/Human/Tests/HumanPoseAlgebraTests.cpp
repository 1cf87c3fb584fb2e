/*
 * Checks the arithmetic on whole poses: copying, masking, difference, composition, weighting and
 * mirroring, and how these and the blends treat a zero rotation. Poses filled from different
 * numbers act as operands, and results are judged by PoseDifference, or by ExpectNeutral where
 * nothing should remain. Goal weights lie outside that comparison and are checked on their own,
 * because masks and mirroring leave them as they are.
 */
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include <gtest/gtest.h>
#include <functional>

namespace
{
// Lets loops treat the root and the four goals alike: index 0 is the root and index i is goal i -
// 1, so index 4 reaches goal 3. The pointer leads into the pose itself and can be written through.
xform* Transforms(HumanPose& pose, uint32_t i) { return i == 0 ? &pose.m_RootX : &pose.m_GoalArray[i - 1].m_X; }

// The largest difference between the parts the algebra owns (transforms and values).
float PoseDifference(HumanPose& a, HumanPose& b)
{
    float d = 0.0f;
    for (uint32_t i = 0; i < 5; ++i)
    {
        d = std::fmax(d, MaxDifference(Transforms(a, i)->t, Transforms(b, i)->t));
        d = std::fmax(d, MaxDifference(Transforms(a, i)->q, Transforms(b, i)->q));
        d = std::fmax(d, MaxDifference(Transforms(a, i)->s, Transforms(b, i)->s));
    }
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        d = std::fmax(d, std::fabs(a.m_DoFArray[i] - b.m_DoFArray[i]));
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
    {
        d = std::fmax(d, std::fabs(a.m_LeftHandPose.m_DoFArray[i] - b.m_LeftHandPose.m_DoFArray[i]));
        d = std::fmax(d, std::fabs(a.m_RightHandPose.m_DoFArray[i] - b.m_RightHandPose.m_DoFArray[i]));
    }
    for (uint32_t i = 0; i < kHumanTranslationDoFCount; ++i)
        d = std::fmax(d, MaxDifference(a.m_TDoFArray[i], b.m_TDoFArray[i]));
    return d;
}

// Transforms identity (rotation up to sign) and every value zero.
void ExpectNeutral(HumanPose& pose, float tolerance)
{
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_LE(MaxDifference(Transforms(pose, i)->t, float3(0, 0, 0)), tolerance) << "transform " << i;
        const float4& q = Transforms(pose, i)->q;
        // q and -q are the same rotation, so w may be 1 or -1. For a unit quaternion that leaves
        // nothing for the other three components.
        EXPECT_NEAR(std::fabs(q.w), 1.0f, tolerance) << "transform " << i;
        EXPECT_LE(MaxDifference(Transforms(pose, i)->s, float3(1, 1, 1)), tolerance) << "transform " << i;
    }
    // The pose's own transforms, already checked above, are copied into the cleared pose. They
    // then cancel out in PoseDifference, and what is left to compare with zero are the muscles,
    // fingers and translation freedoms.
    HumanPose zero;
    zero.Clear();
    for (uint32_t i = 0; i < 5; ++i)
        *Transforms(zero, i) = *Transforms(pose, i);
    EXPECT_LE(PoseDifference(pose, zero), tolerance);
}
}

TEST(HumanPoseAlgebra, CopiesMasksDifferencesAndWeights)
{
    const HumanPose a = MakeFilledPose(1);
    const HumanPose b = MakeFilledPose(2);
    struct Case
    {
        const char* name;
        std::function<void(HumanPose&)> check;
    };
    // Each check receives a destination that starts as a copy of b, so whatever an operation
    // leaves alone still shows b's value, and whatever it takes over shows a's.
    const Case cases[] = {
        {"masked copy with the full mask is the copy with transforms",
         [&](HumanPose& d) {
             HumanPose expected = b;
             HumanPose::Copy(expected, a, false);
             HumanPose::CopyMasked(d, a, HumanPoseMask::Full());
             EXPECT_EQ(PoseDifference(d, expected), 0.0f);
         }},
        {"masked copy with the empty mask neutralises",
         [&](HumanPose& d) {
             // A default mask selects nothing. CopyMasked resets the parts that are not selected
             // instead of leaving the destination's, which sets it apart from the layer blends.
             HumanPose::CopyMasked(d, a, HumanPoseMask());
             ExpectNeutral(d, 0.0f);
             EXPECT_EQ(d.m_GoalArray[0].m_WeightT, b.m_GoalArray[0].m_WeightT) << "weights are not the mask's";
         }},
        {"copy skipping transforms keeps root and goals",
         [&](HumanPose& d) {
             // The last argument of Copy leaves out the root and goals; muscles, fingers and
             // translation freedoms are still taken from a.
             HumanPose::Copy(d, a, true);
             EXPECT_EQ(MaxDifference(d.m_RootX.q, b.m_RootX.q), 0.0f);
             EXPECT_EQ(MaxDifference(d.m_GoalArray[3].m_X.t, b.m_GoalArray[3].m_X.t), 0.0f);
             EXPECT_EQ(d.m_DoFArray[54], a.m_DoFArray[54]);
             EXPECT_EQ(d.m_RightHandPose.m_DoFArray[19], a.m_RightHandPose.m_DoFArray[19]);
             EXPECT_EQ(MaxDifference(d.m_TDoFArray[7], a.m_TDoFArray[7]), 0.0f);
         }},
        {"a pose less itself is neutral",
         [&](HumanPose& d) {
             HumanPose::Sub(d, a, a);
             ExpectNeutral(d, 1e-6f);
         }},
        {"weight 0 is neutral",
         [&](HumanPose& d) {
             HumanPose::Weight(d, a, 0.0f);
             ExpectNeutral(d, 1e-6f);
         }},
        {"weight 1 keeps translations and values",
         [&](HumanPose& d) {
             HumanPose::Weight(d, a, 1.0f);
             HumanPose expected = a;
             EXPECT_LE(PoseDifference(d, expected), 1e-6f);
         }},
        {"composing after b then taking b away restores a",
         [&](HumanPose& d) {
             HumanPose::Add(d, b, a);
             // The destination is also the first operand here, so Sub must work in place.
             // Rotations don't commute, so the operand order of both calls matters; the wider
             // tolerance allows for the rounding of two compositions.
             HumanPose::Sub(d, d, b);
             HumanPose expected = a;
             EXPECT_LE(PoseDifference(d, expected), 1e-5f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one check from seeing what another wrote.
        HumanPose destination = b;
        c.check(destination);
    }
}

TEST(HumanPoseAlgebra, MirrorExchangesSidesAndTwiceRestores)
{
    const HumanPose original = MakeFilledPose(3);
    // The unmirrored pose is kept because sides are exchanged in place: each side has to be
    // compared with the other side's old value.
    HumanPose pose = original;
    HumanPose::Mirror(pose);

    EXPECT_EQ(pose.m_DoFArray[15], original.m_DoFArray[15]) << "an eye keeps its own Down-Up";
    EXPECT_EQ(pose.m_DoFArray[16], -original.m_DoFArray[16]) << "and has its In-Out negated";
    EXPECT_EQ(pose.m_DoFArray[0], original.m_DoFArray[0]);
    EXPECT_EQ(pose.m_DoFArray[1], -original.m_DoFArray[1]);
    // Muscles 21 to 28 trade places with 29 to 36, and below 37 to 45 with 46 to 54. These swap
    // without a change of sign, unlike the middle muscle 1 and the eye's 16, which have no partner
    // and are negated.
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(pose.m_DoFArray[21 + i], original.m_DoFArray[29 + i]);
        EXPECT_EQ(pose.m_DoFArray[29 + i], original.m_DoFArray[21 + i]);
    }
    for (uint32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(pose.m_DoFArray[37 + i], original.m_DoFArray[46 + i]);
        EXPECT_EQ(pose.m_DoFArray[46 + i], original.m_DoFArray[37 + i]);
    }
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
        EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[i], original.m_RightHandPose.m_DoFArray[i]);
    EXPECT_EQ(pose.m_RootX.t.x, -original.m_RootX.t.x);
    EXPECT_EQ(pose.m_RootX.t.y, original.m_RootX.t.y);
    // Translation freedoms 4 and 5 are a left and right pair: they swap, and x changes sign as it
    // does for the root.
    EXPECT_EQ(pose.m_TDoFArray[4].x, -original.m_TDoFArray[5].x);
    EXPECT_EQ(pose.m_TDoFArray[4].y, original.m_TDoFArray[5].y);
    EXPECT_EQ(pose.m_TDoFArray[5].x, -original.m_TDoFArray[4].x);
    EXPECT_EQ(pose.m_GoalArray[0].m_X.t.x, -original.m_GoalArray[1].m_X.t.x);
    EXPECT_EQ(pose.m_GoalArray[0].m_WeightT, original.m_GoalArray[0].m_WeightT) << "goal weights stay";

    // Mirroring is its own inverse, so a second pass must bring back every transform and value.
    HumanPose::Mirror(pose);
    HumanPose expected = original;
    EXPECT_LE(PoseDifference(pose, expected), 1e-6f);
}

// A zero rotation (from a loaded constant or a script) must not turn the pose non-finite.
TEST(HumanPoseAlgebra, ZeroRotationStaysFinite)
{
    HumanPose pose = MakeFilledPose(4);
    pose.m_GoalArray[2].m_X.q = float4(0, 0, 0, 0);
    pose.m_RootX.q = float4(0, 0, 0, 0);

    HumanPose weighted;
    HumanPose::Weight(weighted, pose, 0.5f);
    EXPECT_TRUE(IsFinite(weighted.m_GoalArray[2].m_X.q));
    // Scaling a zero quaternion to unit length would divide by zero; the identity is the agreed
    // answer.
    EXPECT_EQ(weighted.m_RootX.q, float4(0, 0, 0, 1));

    HumanPose mirrored = pose;
    HumanPose::Mirror(mirrored);
    // Goals swap in pairs, so the zero rotation put into goal 2 is looked for in goal 3.
    EXPECT_TRUE(IsFinite(mirrored.m_GoalArray[3].m_X.q));

    HumanPose mixed;
    HumanPose::ClearForBlend(mixed);
    // With a weight of 1 there is no missing share for the identity to fill, so the accumulated
    // rotation is still zero when FinishBlend has to normalise it.
    HumanPose::AccumulateWeighted(mixed, pose, 1.0f);
    HumanPose::FinishBlend(mixed, 1.0f);
    EXPECT_EQ(mixed.m_GoalArray[2].m_X.q, float4(0, 0, 0, 1));
    EXPECT_EQ(mixed.m_RootX.q, float4(0, 0, 0, 1));

    HumanPose over = MakeFilledPose(5);
    HumanPose zero;
    zero.Clear();
    zero.m_RootX.q = float4(0, 0, 0, 0);
    over.m_RootX.q = float4(0, 0, 0, 0);
    // Both sides of the root blend are zero, so no mix of the two has a length to divide by.
    HumanPose::BlendOverride(over, zero, HumanPoseMask::Full(), 0.5f);
    EXPECT_TRUE(IsFinite(over.m_RootX.q));
}
