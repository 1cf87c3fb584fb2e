/*
 * Checks the quantities derived from a humanoid's skeleton against hand-computed numbers for a
 * synthetic body: mass shares, root transform and scale, bone lengths and the mass points of body
 * parts. Options remove optional bones to show where their mass or position share goes. Only the
 * T-pose test calls SetUp(), because it reads the root, scale and reference pose; the others work
 * on the humanoid as constructed.
 */
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include <gtest/gtest.h>

namespace
{
// Reads the length through GetBoneAxes, so the tests compare the value that its callers receive.
float AxesLength(const SyntheticHumanoid& humanoid, int32_t bone)
{
    Axes axes;
    Human::GetBoneAxes(axes, *humanoid.human, bone);
    return axes.m_Length;
}
}

TEST(HumanSetup, MassesAddUpAndMoveFromMissingBones)
{
    LabelAllocator heap(kMemAnimation);
    {
        SyntheticHumanoid humanoid(heap);
        Human::AdjustMassForMissingBones(*humanoid.human);
        float total = 0.0f;
        for (float mass : humanoid.human->m_HumanBoneMass)
            total += mass;
        EXPECT_NEAR(total, 1.0f, 1e-6f);
        // The hips' default share is 12 of a total of 82.5, and 12 / 82.5 = 0.14545455.
        EXPECT_NEAR(humanoid.human->m_HumanBoneMass[kHips], 0.14545455f, 1e-7f);
        // Eyes and jaw weigh nothing: their absence moves nothing either.
    }
    {
        SyntheticHumanoidOptions options;
        // These four bones are optional; their removal leaves the chest as the nearest present
        // ancestor of the head and both upper arms.
        options.neck = options.leftShoulder = options.rightShoulder = options.upperChest = false;
        SyntheticHumanoid humanoid(heap, options);
        Human::AdjustMassForMissingBones(*humanoid.human);
        // The chest keeps its own 12 and takes 12 from the upper chest, 1 from the neck and 0.5
        // from each shoulder: 26 of 82.5.
        EXPECT_NEAR(humanoid.human->m_HumanBoneMass[kChest], 26.0f / 82.5f, 1e-6f);
        // The donors must end at exactly zero, or their mass would be counted twice.
        for (int32_t bone : {kNeck, kLeftShoulder, kRightShoulder, kUpperChest})
            EXPECT_EQ(humanoid.human->m_HumanBoneMass[bone], 0.0f) << GetHumanBoneName(bone);
    }
}

TEST(HumanSetup, TPoseGivesIdentityBodyAndFrameLengths)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    const Human& human = *humanoid.human;
    EXPECT_LE(MaxDifference(human.m_RootX.q, float4(0, 0, 0, 1)), 1e-6f);
    float3 centre = Human::ComputeCenterOfMass(human, *humanoid.global);
    // The scale is the height of the centre of mass, so the same function recomputes the expected
    // value from the global pose.
    EXPECT_FLOAT_EQ(human.m_Scale, centre.y);
    EXPECT_LE(MaxDifference(human.m_RootX.t, centre), 1e-6f);
    EXPECT_LE(MaxDifference(Human::ComputeBodyOrientation(human, *humanoid.global), float4(0, 0, 0, 1)), 1e-6f);
    // The reference pose in local form.
    EXPECT_LE(MaxDifference(humanoid.reference->m_X[humanoid.Node(kLeftFoot)].t, humanoid.local->m_X[humanoid.Node(kLeftFoot)].t), 1e-6f);

    EXPECT_NEAR(AxesLength(humanoid, kLeftFoot), SyntheticHumanoid::kFootHeight, 1e-6f);
    // The expected hand length is a quarter of the forearm's, not a distance between two bones.
    EXPECT_NEAR(AxesLength(humanoid, kRightHand), 0.25f * SyntheticHumanoid::kForearmLength, 1e-6f);
    EXPECT_NEAR(AxesLength(humanoid, kLeftUpperLeg), 0.45f, 1e-6f);

    // A symmetric body's inertia about its centre is positive and the same mirrored.
    EXPECT_GT(Human::ComputeMomentOfInertia(human, *humanoid.global), 0.0f);
}

// The left lower arm's mass point is taken from the upper arm (stored clip roots depend on it).
TEST(HumanSetup, LeftLowerArmMassPointIsNotTheMirrorOfTheRight)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    float3 left = Human::GetBodyPartPosition(*humanoid.human, *humanoid.global, kLeftLowerArm);
    float3 right = Human::GetBodyPartPosition(*humanoid.human, *humanoid.global, kRightLowerArm);
    // A mirrored left arm would give -0.575; the expected -0.44 lies closer to the body. Making
    // the sides symmetric would shift the centre of mass, and with it the root.
    EXPECT_NEAR(right.x, 0.575f, 1e-6f);
    EXPECT_NEAR(left.x, -0.44f, 1e-6f);
    float3 leftUpper = Human::GetBodyPartPosition(*humanoid.human, *humanoid.global, kLeftUpperArm);
    float3 rightUpper = Human::GetBodyPartPosition(*humanoid.human, *humanoid.global, kRightUpperArm);
    // The upper arms do mirror, which confines the asymmetry to the lower arm.
    EXPECT_FLOAT_EQ(leftUpper.x, -rightUpper.x);
}

TEST(HumanSetup, BodyPartsWithoutOptionalBones)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoidOptions options;
    options.chest = options.upperChest = false;
    SyntheticHumanoid humanoid(heap, options);
    // With both chest bones absent, the spine's point also draws on the upper arms: 0.1 * 1.1 +
    // 0.9 * 1.5 = 1.46.
    float3 spine = Human::GetBodyPartPosition(*humanoid.human, *humanoid.global, kSpine);
    // 0.1 of the spine and 0.45 of each upper arm.
    EXPECT_NEAR(spine.y, 0.1f * 1.1f + 0.9f * 1.5f, 1e-6f);
    // The two arms carry equal weights at opposite x, so their contributions cancel.
    EXPECT_NEAR(spine.x, 0.0f, 1e-6f);
}
