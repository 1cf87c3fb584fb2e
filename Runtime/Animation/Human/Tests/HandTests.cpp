/*
 * Checks the finger muscles and a few measures of the whole body against known numbers. The rig
 * tests build a synthetic humanoid, call SetUp before reading any frame, and then compare frame
 * lengths or send rotations through muscle values and back. The allocator is declared before the
 * humanoid built on it, so that it outlives it. The last test needs no rig and works on plain pose
 * values.
 */
#include "Runtime/Animation/Human/FingerTraits.h"
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include <gtest/gtest.h>

namespace
{
// Goes from the node to its frame number and from there to the frame. The number is used
// unchecked, so the node must have a frame.
float FrameLength(const SyntheticHumanoid& humanoid, int32_t node)
{
    return humanoid.skeleton->m_AxesArray[humanoid.skeleton->m_Node[node].m_AxesId].m_Length;
}
}

TEST(Hand, MuscleLayout)
{
    struct Case
    {
        int32_t bone, axis, muscle;
    };
    // Bones run three to a finger and muscles four. Bone 4 is finger 1, joint 1, so its axis 2 is
    // muscle 1 * 4 + 2 = 6; bone 14 is finger 4, joint 2, so 4 * 4 + 3 = 19. The answer -1 means
    // that the axis has no muscle.
    const Case cases[] = {{4, 2, 6}, {4, 1, -1}, {0, 0, -1}, {0, 1, 1}, {0, 2, 0}, {14, 2, 19}};
    for (const Case& c : cases)
        EXPECT_EQ(Hand::GetMuscleIndex(c.bone, c.axis), c.muscle) << c.bone << " " << c.axis;
    for (int32_t m = 0; m < int32_t(kHandDoFCount); ++m)
    {
        int32_t bone = Hand::GetMuscleBone(m);
        // The second muscle of each finger is the spread, on axis 1; the other three bend about
        // axis 2.
        int32_t axis = m % 4 == 1 ? 1 : 2;
        EXPECT_EQ(Hand::GetMuscleIndex(bone, axis), m) << m;
    }
    EXPECT_STREQ(GetFingerName(4), "Little");
    EXPECT_STREQ(GetFingerMuscleName(1), "Spread");
}

TEST(Hand, FrameLengthsWithAndWithoutDistalBones)
{
    LabelAllocator heap(kMemAnimation);
    {
        SyntheticHumanoid humanoid(heap);
        humanoid.SetUp();
        // Index finger: proximal 0.78, intermediate 0.82, distal 0.85 along the arm.
        EXPECT_NEAR(FrameLength(humanoid, humanoid.leftHand->m_HandBoneIndex[3]), 0.04f, 1e-6f);
        EXPECT_NEAR(FrameLength(humanoid, humanoid.leftHand->m_HandBoneIndex[4]), 0.03f, 1e-6f);
        // The last bone has no next joint, so it uses the distance back to the joint before it,
        // times 0.75 * 0.75 = 0.5625.
        EXPECT_NEAR(FrameLength(humanoid, humanoid.leftHand->m_HandBoneIndex[5]), 0.5625f * 0.03f, 1e-6f);
        // Finger frames are numbered one below their nodes: the lengths come through the nodes.
        float lengths[5];
        Hand::ComputeFingerLengths(*humanoid.leftHand, *humanoid.skeleton, lengths);
        EXPECT_NEAR(lengths[1], 0.04f + 0.03f + 0.5625f * 0.03f, 1e-6f);
    }
    {
        SyntheticHumanoidOptions options;
        options.distalFingers = false;
        SyntheticHumanoid humanoid(heap, options);
        humanoid.SetUp();
        // The intermediate bone looks back at its proximal one, shortened by 0.75 (twice applied).
        EXPECT_NEAR(FrameLength(humanoid, humanoid.rightHand->m_HandBoneIndex[4]), 0.5625f * 0.04f, 1e-6f);
        float lengths[5];
        Hand::ComputeFingerLengths(*humanoid.rightHand, *humanoid.skeleton, lengths);
        // Only two bones count here: 0.04 + 0.0225 = 0.0625.
        EXPECT_NEAR(lengths[1], 0.04f + 0.5625f * 0.04f, 1e-6f);
    }
}

TEST(Hand, FingerRotationsRoundTrip)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    // A fixed seed, so a failing trial can be repeated.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-0.9f, 0.9f);
    for (int trial = 0; trial < 200; ++trial)
    {
        // In-limit, twist-free rotations made from muscles, read back and written again.
        HandPose made;
        made.Clear();
        for (float& value : made.m_DoFArray)
            value = unit(random);
        Hand::HandPoseToSkeletonPose(*humanoid.leftHand, *humanoid.skeleton, made, *humanoid.local);
        float4 rotations[kHandBoneCount];
        // Copied out, because the second write goes into the same local pose.
        for (uint32_t k = 0; k < kHandBoneCount; ++k)
            rotations[k] = humanoid.local->m_X[humanoid.leftHand->m_HandBoneIndex[k]].q;
        HandPose read;
        read.Clear();
        Hand::SkeletonPoseToHandPose(*humanoid.leftHand, *humanoid.skeleton, *humanoid.local, read, 0.0f);
        Hand::HandPoseToSkeletonPose(*humanoid.leftHand, *humanoid.skeleton, read, *humanoid.local);
        for (uint32_t k = 0; k < kHandBoneCount; ++k)
        {
            const float4& q = humanoid.local->m_X[humanoid.leftHand->m_HandBoneIndex[k]].q;
            // q and -q are the same rotation, hence the absolute value. A dot within 1e-5 of 1
            // allows about half a degree of difference.
            float dot = std::fabs(q.x * rotations[k].x + q.y * rotations[k].y + q.z * rotations[k].z + q.w * rotations[k].w);
            ASSERT_NEAR(dot, 1.0f, 1e-5f) << "trial " << trial << " bone " << k;
        }
    }
}

TEST(Hand, OverrideSubtreeMassesAndNeutralWeight)
{
    HandPose hand;
    hand.Clear();
    for (uint32_t m = 0; m < kHandDoFCount; ++m)
        hand.m_DoFArray[m] = 0.3f;
    hand.m_Override = 1.0f;
    hand.m_CloseOpen = -0.4f;
    hand.m_InOut = 0.6f;
    HandPose out;
    out.Clear();
    HandPose::ApplyOverride(hand, out);
    // At full override the 0.3 values disappear: spread muscles take the in-out value and all
    // others the close-open value.
    for (uint32_t m = 0; m < kHandDoFCount; ++m)
        EXPECT_FLOAT_EQ(out.m_DoFArray[m], m % 4 == 1 ? 0.6f : -0.4f) << m;

    float masses[kHumanBoneCount];
    // Each entry includes the bones below it, so the hips return the whole body.
    EXPECT_FLOAT_EQ(ComputeBoneSubtreeMasses(kHips, masses), 82.5f);
    EXPECT_FLOAT_EQ(masses[kLeftUpperLeg], 15.0f);
    EXPECT_FLOAT_EQ(masses[kSpine], 40.5f);
    EXPECT_FLOAT_EQ(masses[kHead], 4.0f);

    HumanPose pose;
    pose.Clear();
    // An all-zero pose is fully neutral, while values of 0.75 lie beyond the range of 0.5 and
    // count as not neutral at all.
    EXPECT_FLOAT_EQ(HumanPose::ComputeNeutralWeight(pose, 0.5f), 1.0f);
    for (float& value : pose.m_DoFArray)
        value = 0.75f;
    EXPECT_FLOAT_EQ(HumanPose::ComputeNeutralWeight(pose, 0.5f), 0.0f);
}
