/*
 * Checks the helpers that work on single human bones: colliders, goals and hints, twist
 * distribution, clamping to the muscle range and copying a rotation. Each test sets up a synthetic
 * humanoid and compares a result with a round trip, a known number or a snapshot taken before the
 * call. Tests that change a pose edit the local pose and then recompute the global one, since the
 * global pose does not follow by itself. Bit comparison is used where nothing may change,
 * tolerances where rotations are multiplied.
 */
#include "Runtime/Testing/Animation/HumanRigPoses.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include <gtest/gtest.h>

namespace
{
SyntheticHumanoidOptions WithColliders(bool toes)
{
    SyntheticHumanoidOptions options;
    options.colliders = true;
    options.toes = toes;
    return options;
}

// Carries a rotation from the muscle frame to the bone's local rotation; BoneToFrame is its exact
// inverse, so the two can wrap an edit made in the frame.
float4 FrameToBone(const Axes& axes, const float4& frame)
{
    return math::Normalize(math::QuatMul(math::QuatMul(axes.m_PreQ, frame), math::Conjugate(axes.m_PostQ)));
}

float4 BoneToFrame(const Axes& axes, const float4& q)
{
    return math::Normalize(math::QuatMul(math::QuatMul(math::Conjugate(axes.m_PreQ), q), axes.m_PostQ));
}
}

// Two rigs that differ only in their toes show how the numbering closes the gap.
TEST(HumanColliders, IndicesAreDenseInBoneOrderAndSkipAbsentToes)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid withToes(heap, WithColliders(true));
    SyntheticHumanoid withoutToes(heap, WithColliders(false));
    withToes.SetUp();
    withoutToes.SetUp();
    // With toes present every bone has a collider, so collider number and bone number agree.
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        EXPECT_EQ(withToes.human->m_ColliderIndex[bone], bone) << GetHumanBoneName(bone);
    for (int32_t bone : {kLeftToes, kRightToes})
        EXPECT_EQ(withoutToes.human->m_ColliderIndex[bone], -1);
    // These bones come after both toes in bone order, so each moves down by two when the toes have
    // no collider.
    for (int32_t bone : {kLeftEye, kRightEye, kJaw})
        EXPECT_EQ(withoutToes.human->m_ColliderIndex[bone], withToes.human->m_ColliderIndex[bone] - 2) << GetHumanBoneName(bone);
    // The foot collider sits below its bone by a quarter of its height, sized by the shoulders.
    const HumanCollider& foot = withToes.human->m_ColliderArray[kLeftFoot];
    EXPECT_EQ(foot.m_Type, 1u);
    EXPECT_FLOAT_EQ(foot.m_X.t.y, -0.25f * foot.m_X.s.y);
    // The height is 0.85 * 0.36 = 0.306, which puts the centre 0.0765 below the bone.
    EXPECT_FLOAT_EQ(foot.m_X.s.y, 0.85f * 0.36f);
    // The elbow limits are mirrored: the right arm reaches to +130 and the left one to -130.
    EXPECT_FLOAT_EQ(withToes.human->m_ColliderArray[kRightLowerArm].m_MaxLimitX, 130.0f);
    EXPECT_FLOAT_EQ(withToes.human->m_ColliderArray[kLeftLowerArm].m_MinLimitX, -130.0f);
}

TEST(HumanColliders, BoneToColliderAndBackReturnsTheBone)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap, WithColliders(true));
    humanoid.SetUp();
    std::mt19937 random(7);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        xform b = RandomXform(random);
        xform collider, back;
        Human::BoneXToColliderX(collider, *humanoid.human, b, bone);
        Human::ColliderXToBoneX(back, *humanoid.human, collider, bone);
        EXPECT_LE(MaxDifference(back.t, b.t), 1e-5f) << GetHumanBoneName(bone);
        // No sign matching is needed: multiplying by a rotation and then by its inverse leads back
        // to the same quaternion, not to its negative. Only the length drifts, hence the
        // normalisation.
        EXPECT_LE(MaxDifference(math::Normalize(back.q), b.q), 1e-5f) << GetHumanBoneName(bone);
    }
    // Without a collider the conversion answers the identity.
    SyntheticHumanoid bare(heap);
    bare.SetUp();
    // Filled with values other than the identity, so the check below shows that the call wrote its
    // output.
    xform out(float3(1, 2, 3), float4(0, 0, 0, 1), float3(2, 2, 2));
    Human::BoneXToColliderX(out, *bare.human, RandomXform(random), kHead);
    EXPECT_TRUE(SameBits(out, xform()));
}

TEST(HumanGoalHelpers, ScriptRotationRoundTripsAndHintsAndFeetHeights)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    std::mt19937 random(3);
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        float4 offset = Human::GetGoalOrientationOffset(goal);
        float4 script = RandomUnitRotation(random);
        // The script rotation is the internal one times the goal's offset, so the way back
        // multiplies by the conjugate on the same side.
        float4 internal = math::Normalize(math::QuatMul(script, math::Conjugate(offset)));
        EXPECT_LE(MaxDifference(math::Normalize(math::QuatMul(internal, offset)), script), 1e-6f) << goal;
    }
    const SkeletonPose& global = *humanoid.global;
    float3 leftElbow = Human::GetHintPosition(*humanoid.human, global, 2);
    // Elbow hints are the joint positions themselves, so exact equality is asked for; only the
    // knee hints are moved.
    EXPECT_TRUE(leftElbow == global.m_X[humanoid.Node(kLeftLowerArm)].t);
    EXPECT_TRUE(Human::GetHintPosition(*humanoid.human, global, 3) == global.m_X[humanoid.Node(kRightLowerArm)].t);
    // The knee hint moves a quarter of the scale along the foot frame's y axis.
    float3 knee = global.m_X[humanoid.Node(kLeftLowerLeg)].t;
    float3 hint = Human::GetHintPosition(*humanoid.human, global, 0);
    EXPECT_NEAR(Length(Sub3(hint, knee)), 0.25f * humanoid.human->m_Scale, 1e-5f);
    EXPECT_NEAR(Human::GetFootBottomHeight(*humanoid.human, true), 0.08f, 1e-6f);
    EXPECT_NEAR(Human::GetFootBottomHeight(*humanoid.human, false), 0.08f, 1e-6f);
}

// Puts a 60 degree twist on the forearm, hands half of it to the hand, and checks that the hand
// has not turned as seen from the upper arm.
TEST(HumanBoneHelpers, DistributeTwistHalvesTheTwistAndKeepsTheHand)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    RigPoses poses(*humanoid.skeleton, heap);
    const Skeleton& skeleton = *humanoid.skeleton;
    SkeletonPoseCopy(*humanoid.reference, poses.L());
    Axes axes;
    Human::GetBoneAxes(axes, *humanoid.human, kLeftLowerArm);
    const float twist = 60.0f / 57.29578f;
    // Muscle values are fractions of the limit on their side: 1 is the maximum and -1 the minimum.
    // The angle in radians is therefore divided by the limit that its sign selects.
    float muscle = twist / (twist > 0 ? axes.m_Limit.m_Max.x : -axes.m_Limit.m_Min.x);
    int32_t lower = humanoid.Node(kLeftLowerArm), upper = humanoid.Node(kLeftUpperArm), hand = humanoid.Node(kLeftHand);
    SkeletonSetDoF(skeleton, poses.L(), float4(muscle, 0, 0, 0), lower);
    SkeletonPoseComputeGlobal(skeleton, poses.L(), poses.G());
    // Taken relative to the upper arm, which the call leaves alone, so the value covers forearm
    // and hand together.
    float4 handBefore = math::QuatMul(math::Conjugate(poses.G().m_X[upper].q), poses.G().m_X[hand].q);

    Human::DistributeTwist(*humanoid.human, poses.L(), poses.W(), kLeftLowerArm, kLeftHand, float4(0.5f, 0.5f, 0.5f, 0.5f));

    float4 after = SkeletonGetDoF(skeleton, poses.L(), lower);
    // Back from muscle value to degrees: 60 * 0.5 = 30 stays in the forearm.
    EXPECT_NEAR(after.x * axes.m_Limit.m_Max.x * 57.29578f, 30.0f, 1e-3f);
    SkeletonPoseComputeGlobal(skeleton, poses.L(), poses.G());
    float4 handAfter = math::QuatMul(math::Conjugate(poses.G().m_X[upper].q), poses.G().m_X[hand].q);
    // The half taken from the forearm must turn up in the hand, otherwise this relative rotation
    // would differ by 30 degrees.
    EXPECT_LE(MaxDifference(math::Normalize(handAfter), math::Normalize(handBefore)), 1e-5f);
}

TEST(HumanBoneHelpers, ClampRemovesATurnWithoutMuscleAndCopyTouchesOneNode)
{
    LabelAllocator heap(kMemAnimation);
    SyntheticHumanoid humanoid(heap);
    humanoid.SetUp();
    RigPoses poses(*humanoid.skeleton, heap);
    const Skeleton& skeleton = *humanoid.skeleton;
    SkeletonPoseCopy(*humanoid.reference, poses.L());
    int32_t leg = humanoid.Node(kLeftLowerLeg);
    Axes axes;
    Human::GetBoneAxes(axes, *humanoid.human, kLeftLowerLeg);
    float4 rest = poses.L().m_X[leg].q;
    // The turn of 0.4 radians, about 23 degrees, is made about the frame's y axis, for which the
    // lower leg has no muscle. It is applied inside the frame and carried back, since the same
    // turn on the bone would mix several axes.
    poses.L().m_X[leg].q = FrameToBone(axes, math::QuatMul(BoneToFrame(axes, rest), AxisAngle(float3(0, 1, 0), 0.4f)));
    SkeletonPoseComputeGlobal(skeleton, poses.L(), poses.G());
    // A copy, because the clamp changes the pose in place.
    const float4 unclamped = poses.L().m_X[leg].q;
    HumanPose scratch;
    scratch.Clear();
    // The poses must agree on entry, which is why the global one was recomputed after the edit.
    // The scratch pose only lends room for muscle values.
    Human::ClampBoneToMuscleRange(*humanoid.human, *humanoid.global, scratch, poses.G(), poses.L(), kLeftLowerLeg, kLeftUpperLeg);
    // What is left is expressed by the muscles alone: reading and writing them changes nothing.
    float4 clamped = poses.L().m_X[leg].q;
    Human::BoneToMuscles(*humanoid.human, poses.L(), scratch, kLeftLowerLeg);
    Human::MusclesToBone(*humanoid.human, scratch, poses.L(), kLeftLowerLeg);
    // A rotation read back from muscles may come out as the negative quaternion, so its sign is
    // matched first.
    EXPECT_LE(MaxDifference(float4(math::Hemisphere4(clamped.Load(), poses.L().m_X[leg].q.Load())), clamped), 1e-5f);
    // Guards against a clamp that does nothing, which would pass the direction check only by luck.
    EXPECT_GT(MaxDifference(float4(math::Hemisphere4(clamped.Load(), unclamped.Load())), clamped), 1e-2f);
    // And the leg points as in the reference.
    SkeletonPoseComputeGlobal(skeleton, poses.L(), poses.G());
    // The frame's x axis runs along the bone, so turning it by the global frame rotation gives the
    // direction in which the leg points.
    float3 along = math::QuatRotate(math::QuatMul(poses.G().m_X[leg].q, axes.m_PostQ), float3(1, 0, 0));
    float3 wanted = math::QuatRotate(math::QuatMul(humanoid.global->m_X[leg].q, axes.m_PostQ), float3(1, 0, 0));
    EXPECT_LE(AngleDegrees(along, wanted), 1e-2f);

    // Copying one bone's rotation leaves every other node of both poses as it was.
    SkeletonPoseComputeGlobal(skeleton, poses.L(), poses.G());
    SkeletonPoseCopy(poses.L(), poses.L2());
    SkeletonPoseCopy(poses.G(), poses.G2());
    // The source pose equals the target except at the hand. The other nodes are therefore compared
    // with the snapshots L2 and G2 and not with the source.
    SkeletonPoseCopy(poses.G(), poses.W());
    int32_t hand = humanoid.Node(kRightHand);
    poses.W().m_X[hand].q = AxisAngle(float3(0, 0, 1), 0.7f);
    Human::CopyBoneRotation(*humanoid.human, poses.W(), poses.G(), poses.L(), kRightHand);
    for (uint32_t node = 0; node < skeleton.m_Count; ++node)
    {
        if (int32_t(node) == hand)
            continue;
        // Bits and not tolerances: recomputing an untouched node from its parents could already
        // change the last digit.
        EXPECT_TRUE(SameBits(poses.L().m_X[node], poses.L2().m_X[node])) << node;
        EXPECT_TRUE(SameBits(poses.G().m_X[node], poses.G2().m_X[node])) << node;
    }
    // Exact equality holds because the global rotation is copied and not derived again from the
    // local one.
    EXPECT_TRUE(poses.G().m_X[hand].q == AxisAngle(float3(0, 0, 1), 0.7f));
}
