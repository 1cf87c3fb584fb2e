/*
 * Runs the IK pass on a synthetic humanoid and checks where hands, feet, head and spine end up. A
 * rig holds the humanoid, its poses and one human pose; a test sets goals or look-at values, calls
 * Run, and reads positions from the recomputed global pose. Reset returns the skeleton to its
 * reference between runs but keeps the goals, so a test can change one value and compare the two
 * results. The last two tests also call the twist and swing transfer and the goal setter directly.
 */
#include "Runtime/Testing/Animation/HumanRigPoses.h"
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include <gtest/gtest.h>

namespace
{
// A humanoid in its reference pose with the global pose matching, ready for an IK pass.
struct IKRig
{
    // The comma expression runs SetUp before the skeleton is read for the poses. This relies on
    // humanoid being declared before poses, because members are initialised in order of
    // declaration.
    IKRig(AnimationAllocator& heap, const SyntheticHumanoidOptions& options = {}) : humanoid(heap, options), poses(*(humanoid.SetUp(), humanoid.skeleton), heap)
    {
        Reset();
        pose.Clear();
    }
    // Only the skeleton poses go back. Goals, hints and look-at values in pose stay set for the
    // next run.
    void Reset()
    {
        SkeletonPoseCopy(*humanoid.reference, poses.L());
        SkeletonPoseComputeGlobal(*humanoid.skeleton, poses.L(), poses.G());
    }
    void Run()
    {
        Human::ApplyIK(*humanoid.human, pose, poses.L(), poses.G(), poses.W());
        // The local pose is taken as the result, and the global one is rebuilt from it so that At,
        // Eyes and HeadAim see the same state.
        SkeletonPoseComputeGlobal(*humanoid.skeleton, poses.L(), poses.G());
    }
    // Returns a reference into the global pose, whose value changes with the next Run or Reset;
    // keep a copy to compare across runs.
    const float3& At(int32_t bone) { return poses.G().m_X[humanoid.Node(bone)].t; }
    // The head aims from between the eyes.
    float3 Eyes()
    {
        const float3& l = At(kLeftEye);
        const float3& r = At(kRightEye);
        return float3(0.5f * (l.x + r.x), 0.5f * (l.y + r.y), 0.5f * (l.z + r.z));
    }
    // The sum of the two segments and not the distance from top to end, so bending the limb does
    // not change it and only stretching does.
    float LimbLength(int32_t top, int32_t middle, int32_t end) { return Length(Sub3(At(middle), At(top))) + Length(Sub3(At(end), At(middle))); }
    // Where the head aims: along the negative y axis of its frame.
    float3 HeadAim()
    {
        // The aim is read from the muscle frame and not from the bone, whose own axes may point
        // anywhere.
        int32_t head = humanoid.Node(kHead);
        float4 frame = Human::BoneToAxesRotation(*humanoid.human, head, poses.G().m_X[head].q);
        return math::QuatRotate(frame, float3(0, -1, 0));
    }

    SyntheticHumanoid humanoid;
    RigPoses poses;
    HumanPose pose;
};

// Sets position and weight only; rotation and hint keep what they had.
void SetGoal(HumanPose& pose, int32_t goal, const float3& position, float weight)
{
    pose.m_GoalArray[goal].m_X.t = position;
    pose.m_GoalArray[goal].m_WeightT = weight;
}
}

TEST(HumanIK, ReachableHandGoalIsMetAndWeightsAboveOneActAsOne)
{
    LabelAllocator heap(kMemAnimation);
    IKRig rig(heap);
    // Subtracting the offset puts the goal 0.15 along x, 0.2 down and 0.1 along z from the hand's
    // reference position.
    float3 goal = Sub3(rig.At(kLeftHand), float3(-0.15f, 0.2f, -0.1f));
    SetGoal(rig.pose, 2, goal, 1.0f);
    rig.Run();
    EXPECT_LE(Length(Sub3(rig.At(kLeftHand), goal)), 1e-3f);
    SkeletonPoseCopy(rig.poses.L(), rig.poses.L2());

    rig.Reset();
    rig.pose.m_GoalArray[2].m_WeightT = 2.0f;
    rig.Run();
    // Equal bits show that the weight is limited to 1 before use; a weight of 2 would otherwise
    // overshoot the goal.
    EXPECT_TRUE(PosesSameBits(rig.poses.L(), rig.poses.L2()));

    // A hint weight of 0 skips the hint wherever it lies.
    rig.Reset();
    rig.pose.m_GoalArray[2].m_WeightT = 1.0f;
    rig.pose.m_GoalArray[2].m_HintT = float3(5, -5, 5);
    rig.pose.m_GoalArray[2].m_HintWeightT = 0.0f;
    rig.Run();
    EXPECT_TRUE(PosesSameBits(rig.poses.L(), rig.poses.L2()));
    rig.Reset();
    // The same hint at full weight has to change the pose, which shows that the match above came
    // from the zero weight and not from a hint without effect.
    rig.pose.m_GoalArray[2].m_HintWeightT = 1.0f;
    rig.Run();
    EXPECT_FALSE(PosesSameBits(rig.poses.L(), rig.poses.L2()));
}

TEST(HumanIK, FeetStretchWithTheLegFactorAndHandsWithTheArmFactor)
{
    struct Case
    {
        const char* name;
        int32_t goal;
        float armStretch, legStretch;
        bool lengthens;
    };
    // In each case the limb's own factor decides and the other one is set against it. A hand
    // reading the leg factor would stretch in the first case and fail.
    const Case cases[] = {
        {"hand, arm stretch 0", 2, 0.0f, 0.5f, false},
        {"hand, arm stretch 0.3", 2, 0.3f, 0.0f, true},
        {"foot, leg stretch 0", 0, 0.5f, 0.0f, false},
        {"foot, leg stretch 0.3", 0, 0.0f, 0.3f, true},
    };
    LabelAllocator heap(kMemAnimation);
    for (const Case& c : cases)
    {
        // A new rig for each case, as the stretch factors are written into the human and Reset
        // does not restore them.
        IKRig rig(heap);
        rig.humanoid.human->m_ArmStretch = c.armStretch;
        rig.humanoid.human->m_LegStretch = c.legStretch;
        const humanpose::GoalLimb& limb = humanpose::kGoalLimbs[c.goal];
        float before = rig.LimbLength(limb.top, limb.middle, limb.end);
        // Twice the limb's reach away from its top.
        float3 top = rig.At(limb.top), end = rig.At(limb.end);
        // The goal is top + 2 * (end - top): with the end 0.5 from the top it lies 1.0 away, too
        // far for this almost straight limb without stretch.
        float3 far(top.x + 2.0f * (end.x - top.x), top.y + 2.0f * (end.y - top.y), top.z + 2.0f * (end.z - top.z));
        SetGoal(rig.pose, c.goal, far, 1.0f);
        rig.Run();
        float after = rig.LimbLength(limb.top, limb.middle, limb.end);
        // The margin of 1e-3 keeps rounding from passing as a stretch, while the case without
        // stretch allows only 1e-5.
        if (c.lengthens)
            EXPECT_GT(after, before + 1e-3f) << c.name;
        else
            EXPECT_NEAR(after, before, 1e-5f) << c.name;
    }
}

TEST(HumanIK, HeadLooksAtATargetAndTheClampKeepsTargetsInsideItsCone)
{
    LabelAllocator heap(kMemAnimation);
    IKRig rig(heap);
    float3 aim = rig.HeadAim();
    float3 head = rig.Eyes();
    // 30 degrees to the body's left of where the head looks, a metre away.
    float3 direction = math::QuatRotate(AxisAngle(float3(0, 1, 0), -30.0f / 57.29578f), aim);
    float3 target(head.x + direction.x, head.y + direction.y, head.z + direction.z);
    rig.pose.m_LookAtPosition = target;
    // Here z is the share of the head and x the clamp; the body's share, y, is left at 0 so that
    // the spine does not help.
    rig.pose.m_LookAtWeight = float4(0, 0, 1, 0);
    rig.Run();
    // The eyes move when the head turns, so the wanted direction is measured from their position
    // after the run.
    EXPECT_LE(AngleDegrees(rig.HeadAim(), Sub3(target, rig.Eyes())), 1.0f);
    SkeletonPoseCopy(rig.poses.L(), rig.poses.L2());

    // A clamp whose cone holds the target changes nothing.
    rig.Reset();
    // The target lies 30 degrees off, inside the cone left by a clamp of 0.5, so the result must
    // match the run without a clamp.
    rig.pose.m_LookAtWeight = float4(0.5f, 0, 1, 0);
    rig.Run();
    for (uint32_t node = 0; node < rig.poses.L().m_Count; ++node)
        EXPECT_LE(MaxDifference(rig.poses.L().m_X[node].q, rig.poses.L2().m_X[node].q), 1e-5f) << node;

    // A target behind the head is pulled back toward straight ahead by a strong clamp.
    float3 behind(head.x - aim.x, head.y - aim.y, head.z - aim.z);
    rig.Reset();
    rig.pose.m_LookAtPosition = behind;
    rig.pose.m_LookAtWeight = float4(0.9f, 0, 1, 0);
    rig.Run();
    EXPECT_LT(AngleDegrees(rig.HeadAim(), aim), 30.0f);
}

// With both chest bones absent the spine has to carry the turn that would otherwise be shared
// along the trunk.
TEST(HumanIK, WithoutChestTheSpineTurnsWithTheWholeBodyWeight)
{
    SyntheticHumanoidOptions options;
    options.chest = options.upperChest = false;
    LabelAllocator heap(kMemAnimation);
    IKRig rig(heap, options);
    float3 head = rig.At(kHead);
    float3 aim = rig.HeadAim();
    float3 direction = math::QuatRotate(AxisAngle(float3(0, 1, 0), 0.5f), aim);
    // Two units from the head, in a direction turned by 0.5 radians, about 29 degrees, about the
    // vertical.
    float3 target(head.x + 2 * direction.x, head.y + 2 * direction.y, head.z + 2 * direction.z);
    rig.pose.m_LookAtPosition = target;
    rig.pose.m_LookAtWeight = float4(0, 1, 0, 0);
    rig.Run();
    // With the whole weight the aim point ahead of the head lies on the line from the spine.
    float3 spine = rig.At(kSpine);
    // The spine's turn also moves the head, so the distance and the aim point are taken from the
    // pose after the run.
    float n = Length(Sub3(target, rig.At(kHead)));
    float3 newAim = rig.HeadAim();
    float3 aimPoint(rig.At(kHead).x + n * newAim.x, rig.At(kHead).y + n * newAim.y, rig.At(kHead).z + n * newAim.z);
    // Seen from the spine, the aim point and the target must lie in one direction. The head need
    // not point straight at the target, as its own weight is 0.
    EXPECT_LE(AngleDegrees(Sub3(aimPoint, spine), Sub3(target, spine)), 0.05f);
    EXPECT_TRUE(PoseFinite(rig.poses.L()));
}

TEST(HumanIK, TwistAndSwingTransferStopAtTheirThresholds)
{
    LabelAllocator heap(kMemAnimation);
    IKRig rig(heap);
    // Nothing to move: the reference pose has no twist below the elbow.
    SkeletonPoseCopy(rig.poses.L(), rig.poses.L2());
    // The twist lies below the threshold, so the loop ends before it resets the two bones to
    // neutral. Equal bits show that no such reset happened.
    Human::MoveTwistToParent(*rig.humanoid.human, rig.poses.L(), rig.poses.W(), kLeftLowerArm, kLeftHand, 5, 0.1f);
    EXPECT_TRUE(PosesSameBits(rig.poses.L(), rig.poses.L2()));

    // A swing of 20 degrees about the bent forearm frame's y axis moves to the upper arm.
    const Skeleton& skeleton = *rig.humanoid.skeleton;
    int32_t upper = rig.humanoid.Node(kLeftUpperArm), lower = rig.humanoid.Node(kLeftLowerArm);
    int32_t parent = skeleton.m_Node[upper].m_ParentId;
    Axes axes;
    Human::GetBoneAxes(axes, *rig.humanoid.human, kLeftLowerArm);
    // The elbow bent, so a turn of the upper arm can take the swing over.
    SkeletonSetDoF(skeleton, rig.poses.L(), float4(0, 0, 0.6f, 0), lower);
    // A reference into the local pose, so the assignment below changes the pose itself.
    float4& q = rig.poses.L().m_X[lower].q;
    float4 frame = math::Normalize(math::QuatMul(math::QuatMul(math::Conjugate(axes.m_PreQ), q), axes.m_PostQ));
    frame = math::QuatMul(frame, AxisAngle(float3(0, 1, 0), 20.0f / 57.29578f));
    q = math::Normalize(math::QuatMul(math::QuatMul(axes.m_PreQ, frame), math::Conjugate(axes.m_PostQ)));
    SkeletonPoseComputeGlobal(skeleton, rig.poses.L(), rig.poses.G());
    // Measured from the parent of the upper arm, the one node above both bones that the transfer
    // leaves alone. The forearm's rotation seen from there has to survive.
    float4 relative = math::QuatMul(math::Conjugate(rig.poses.G().m_X[parent].q), rig.poses.G().m_X[lower].q);
    Human::MoveSwingToParent(*rig.humanoid.human, rig.poses.L(), rig.poses.W(), kLeftUpperArm, kLeftLowerArm, 10, 0.1f);
    SkeletonPoseComputeGlobal(skeleton, rig.poses.L(), rig.poses.G());
    float4 after = math::QuatMul(math::Conjugate(rig.poses.G().m_X[parent].q), rig.poses.G().m_X[lower].q);
    EXPECT_LE(MaxDifference(float4(math::Hemisphere4(relative.Load(), after.Load())), relative), 1e-4f);
    float4 left = math::Normalize(math::QuatMul(math::QuatMul(math::Conjugate(axes.m_PreQ), rig.poses.L().m_X[lower].q), axes.m_PostQ));
    float hx = left.x / left.w, hy = left.y / left.w, hz = left.z / left.w;
    // The swing part about y with the twist taken out, by the same formula that the transfer uses.
    float swing = (hy - hx * hz) / (1.0f + hx * hx);
    // One degree is ten times the threshold passed in, the range in which the transfer may stop
    // because the angle has begun to grow.
    EXPECT_LT(std::fabs(2.0f * std::atan(swing)) * 57.29578f, 1.0f);
}

// Goes through all four goals twice, once by way of the IK pass and once by the direct setter, and
// expects the same end rotation although twist moves to the bone above.
TEST(HumanIK, GoalRotationsTurnTheEndBoneAndKeepItThroughTheTwistTransfer)
{
    LabelAllocator heap(kMemAnimation);
    for (int32_t goal = 0; goal < 4; ++goal)
    {
        IKRig rig(heap);
        int32_t end = rig.humanoid.Node(humanpose::kGoalLimbs[goal].end);
        // A modest turn of the end bone's current frame, as a script would ask for.
        float4 start = Human::BoneToAxesRotation(*rig.humanoid.human, end, rig.poses.G().m_X[end].q);
        // The axis (0.6, 0, 0.8) has unit length. Multiplying on the left turns the frame about
        // global axes, by about 29 degrees.
        float4 wanted = math::Normalize(math::QuatMul(AxisAngle(float3(0.6f, 0.0f, 0.8f), 0.5f), start));
        rig.pose.m_GoalArray[goal].m_X.q = wanted;
        // Only the rotation weight is set, so the limb is not pulled towards a position.
        rig.pose.m_GoalArray[goal].m_WeightR = 1.0f;
        rig.Run();
        float4 reached = Human::BoneToAxesRotation(*rig.humanoid.human, end, rig.poses.G().m_X[end].q);
        EXPECT_LE(MaxDifference(float4(math::Hemisphere4(wanted.Load(), reached.Load())), wanted), 1e-4f) << goal;

        // The same through the script-side setter, in bone rotation form.
        rig.Reset();
        // The pass takes goal rotations in the muscle frame, while the setter takes the bone's own
        // global rotation, so the same goal is converted first.
        float4 boneRotation = Human::AxesToBoneRotation(*rig.humanoid.human, end, wanted);
        // The setter reads the parent's rotation from the global pose, so the Reset before it
        // matters: it makes local and global agree again.
        Human::SetGoalRotation(*rig.humanoid.human, boneRotation, goal, rig.poses.L(), rig.poses.G(), rig.poses.W());
        SkeletonPoseComputeGlobal(*rig.humanoid.skeleton, rig.poses.L(), rig.poses.G());
        EXPECT_LE(MaxDifference(float4(math::Hemisphere4(boneRotation.Load(), rig.poses.G().m_X[end].q.Load())), boneRotation), 1e-4f) << goal;
    }
}
