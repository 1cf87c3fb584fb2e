/*
 * Checks the conversion between muscle values and joint rotations on a synthetic humanoid, along
 * with the joint frames it depends on. A humanoid goes through SetUp before its frames are used,
 * except in the folding test, which works on muscle values alone, and for a copy target, which
 * gets its frames from another human. Values then travel from a HumanPose into the humanoid's
 * local skeleton pose and back. Options that drop a bone show what happens to the muscles and
 * frames that belonged to it.
 */
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include <gtest/gtest.h>

namespace
{
// Gives neighbouring muscles different values, so a result taken from the wrong index shows up.
// With 0.1 as the base, muscle 9 holds 0.19 and muscle 12 holds 0.22.
HumanPose PoseWithMuscles(float value)
{
    HumanPose pose;
    pose.Clear();
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = value + 0.01f * float(i);
    return pose;
}
}

TEST(HumanMuscleSpace, MusclesOfMissingBonesFoldIntoNeighbours)
{
    LabelAllocator heap(kMemAnimation);
    {
        SyntheticHumanoidOptions options;
        options.neck = false;
        SyntheticHumanoid humanoid(heap, options);
        HumanPose pose = PoseWithMuscles(0.1f);
        const HumanPose before = pose;
        HumanPose::AdjustMusclesForMissingBones(*humanoid.human, pose);
        // Without a neck, muscles 9 to 11 are added in full to 12 to 14 and then zeroed. For i = 0
        // that is 0.22 + 0.19 = 0.41.
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(pose.m_DoFArray[12 + i], before.m_DoFArray[12 + i] + before.m_DoFArray[9 + i]);
            EXPECT_EQ(pose.m_DoFArray[9 + i], 0.0f);
        }
        EXPECT_EQ(pose.m_DoFArray[0], before.m_DoFArray[0]);
    }
    {
        SyntheticHumanoidOptions options;
        // With both chest bones gone, muscles 0 to 2 take the whole of 3 to 5 but half of 6 to 8.
        // For i = 0 that is 0.1 + 0.13 + 0.5 * 0.16 = 0.31.
        options.chest = options.upperChest = false;
        SyntheticHumanoid humanoid(heap, options);
        HumanPose pose = PoseWithMuscles(0.1f);
        const HumanPose before = pose;
        HumanPose::AdjustMusclesForMissingBones(*humanoid.human, pose);
        for (uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_FLOAT_EQ(pose.m_DoFArray[i], before.m_DoFArray[i] + before.m_DoFArray[3 + i] + 0.5f * before.m_DoFArray[6 + i]);
            EXPECT_EQ(pose.m_DoFArray[3 + i], 0.0f);
            EXPECT_EQ(pose.m_DoFArray[6 + i], 0.0f);
        }
    }
}

TEST(HumanMuscleSpace, BoneWritesOnlyItsOwnMusclesAndRangesFollowTheFrames)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoidOptions options;
    options.leftShoulder = false;
    SyntheticHumanoid humanoid(heap, options);
    humanoid.SetUp();
    const Human& human = *humanoid.human;

    SkeletonPose& local = *humanoid.local;
    local.m_X[humanoid.Node(kLeftLowerLeg)].q = float4(0.1f, 0.05f, 0.2f, 0.97f);
    // Starting values of 5 and more lie far from what this small joint rotation reads as, so a
    // muscle that was written can be told from one left alone.
    HumanPose pose = PoseWithMuscles(5.0f);
    const HumanPose before = pose;
    Human::BoneToMuscles(human, local, pose, kLeftLowerLeg);
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
    {
        // The lower leg owns muscles 24 and 25; the other muscles must keep their exact value,
        // since bones are converted one by one into a shared pose.
        if (i != 24 && i != 25)
        {
            EXPECT_EQ(pose.m_DoFArray[i], before.m_DoFArray[i]) << "muscle " << i;
        }
    }
    EXPECT_NE(pose.m_DoFArray[24], before.m_DoFArray[24]);
    EXPECT_NE(pose.m_DoFArray[25], before.m_DoFArray[25]);

    struct Case
    {
        int32_t muscle;
        int32_t axis;
        float minimum, maximum;
    };
    // Limits are in radians: 50 degrees is 50 * pi / 180 = 0.8726646. The default frame answers
    // with minimum above maximum, so callers can't assume an ordered range for a muscle whose bone
    // is absent.
    const Case cases[] = {
        {26, 2, -0.8726646f, 0.8726646f},  // the foot's +-50 degrees
        {37, 2, 1.0f, -1.0f},              // no left shoulder: the default frame
        {22, 1, -1.0471976f, 1.0471976f},  // upper leg in-out +-60 degrees
    };
    for (const Case& c : cases)
    {
        float minimum = 0.0f, maximum = 0.0f;
        // The return value is the axis the muscle turns about, while the limits come back through
        // the two references.
        EXPECT_EQ(Human::GetMuscleRange(human, c.muscle, minimum, maximum), c.axis) << c.muscle;
        EXPECT_NEAR(minimum, c.minimum, 1e-6f) << c.muscle;
        EXPECT_NEAR(maximum, c.maximum, 1e-6f) << c.muscle;
    }
}

TEST(HumanMuscleSpace, MusclesRoundTripThroughTheSkeletonPose)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    std::mt19937 random(2024);
    HumanPose pose, back;
    for (int trial = 0; trial < 1000; ++trial)
    {
        SetRandomMuscles(pose, random);
        // Cleared on each trial, so a muscle the conversion fails to write can't pass on the value
        // of the trial before.
        back.Clear();
        Human::MusclesToSkeletonPose(*humanoid.human, pose, *humanoid.local);
        Human::SkeletonPoseToMuscles(*humanoid.human, *humanoid.local, back);
        for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
            ASSERT_NEAR(back.m_DoFArray[i], pose.m_DoFArray[i], 1e-5f) << "trial " << trial << " muscle " << i;
        for (uint32_t i = 0; i < kHandDoFCount; ++i)
        {
            ASSERT_NEAR(back.m_LeftHandPose.m_DoFArray[i], pose.m_LeftHandPose.m_DoFArray[i], 1e-5f) << "trial " << trial << " finger " << i;
            ASSERT_NEAR(back.m_RightHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i], 1e-5f) << "trial " << trial << " finger " << i;
        }
    }
}

TEST(HumanMuscleSpace, AHandNotFlaggedIsNeitherReadNorWritten)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    // The flag is cleared after SetUp, so the left hand's data is still there and its bone indices
    // can still be looked up below; the flag alone must stop the conversion.
    humanoid.human->m_HasLeftHand = false;
    const xform fingerBefore = humanoid.local->m_X[humanoid.leftHand->m_HandBoneIndex[4]];
    HumanPose pose = MakeFilledPose(21);
    Human::MusclesToSkeletonPose(*humanoid.human, pose, *humanoid.local);
    EXPECT_EQ(humanoid.local->m_X[humanoid.leftHand->m_HandBoneIndex[4]].q, fingerBefore.q);
    EXPECT_NE(humanoid.local->m_X[humanoid.rightHand->m_HandBoneIndex[4]].q, fingerBefore.q);

    // Filled differently from the pose written above, so left hand values that still equal the
    // copy show that the read left them alone.
    HumanPose read = MakeFilledPose(22);
    const HumanPose before = read;
    Human::SkeletonPoseToMuscles(*humanoid.human, *humanoid.local, read);
    for (uint32_t i = 0; i < kHandDoFCount; ++i)
        EXPECT_EQ(read.m_LeftHandPose.m_DoFArray[i], before.m_LeftHandPose.m_DoFArray[i]);
}

TEST(HumanMuscleSpace, FramesCopyBetweenHumansWhereBothHaveTheBone)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid source(heap);
    source.SetUp();
    SyntheticHumanoidOptions options;
    options.leftShoulder = false;
    options.distalFingers = false;
    // The destination lacks a shoulder and the last finger bones, so the copy has to match bones
    // by their role in the body and not by node number.
    SyntheticHumanoid destination(heap, options);
    Human::CopyAxes(*source.human, *destination.human);
    Hand::CopyAxes(*source.leftHand, *source.skeleton, *destination.leftHand, *destination.skeleton);

    Axes from, to;
    Human::GetBoneAxes(from, *source.human, kLeftUpperArm);
    Human::GetBoneAxes(to, *destination.human, kLeftUpperArm);
    EXPECT_EQ(to.m_PostQ, from.m_PostQ);
    EXPECT_EQ(to.m_Length, from.m_Length);
    // The same variable is filled again, now for a bone the destination doesn't have.
    Human::GetBoneAxes(to, *destination.human, kLeftShoulder);
    EXPECT_EQ(to.m_Type, uint32_t(Axes::kEulerType)) << "an absent bone answers the default frame";

    const Skeleton& a = *source.skeleton;
    const Skeleton& b = *destination.skeleton;
    int32_t intermediate = 4;
    // Each side goes from its own hand to a node, and from the node to its frame, because node and
    // frame numbers need not agree between two skeletons. The finger bone chosen is one that both
    // have.
    EXPECT_EQ(b.m_AxesArray[b.m_Node[destination.leftHand->m_HandBoneIndex[intermediate]].m_AxesId].m_PostQ,
              a.m_AxesArray[a.m_Node[source.leftHand->m_HandBoneIndex[intermediate]].m_AxesId].m_PostQ);
}

TEST(HumanMuscleSpace, HandleSitsInItsBoneFrame)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    HumanHandle handle;
    handle.m_ParentHumanIndex = kRightHand;
    handle.m_X.t = float3(0.1f, 0.0f, 0.0f);
    Human& human = *humanoid.human;
    // The human points at a local variable that is destroyed before the humanoid, so the pointer
    // is taken back and the count zeroed at the end of the test.
    human.m_Handles.Set(&handle);
    human.m_HandlesCount = 1;
    xform x;
    Human::GetHandleX(x, human, 0);
    // The hand frame's main axis continues the forearm outwards (the negative factor turns the
    // look back at the forearm round): a handle further out lies on it.
    EXPECT_NEAR(std::sqrt(x.t.x * x.t.x + x.t.y * x.t.y + x.t.z * x.t.z), 0.1f, 1e-6f);
    // Together with the length check this also bounds the other two components: their squares sum
    // to at most 0.100001^2 - 0.099999^2 = 4e-7, so neither exceeds about 0.0007.
    EXPECT_NEAR(x.t.x, 0.1f, 1e-6f);
    human.m_Handles.Set(nullptr);
    human.m_HandlesCount = 0;
}
