/*
 * Feeds inverse kinematics, bone aiming, pose conversion and shortest-arc code with zero lengths,
 * coincident points, opposite directions and unusable weights or scales, and checks that results
 * stay finite or that inputs come back untouched. The pose tests go through a Rig, which holds a
 * synthetic humanoid, its skeleton poses and one HumanPose. A test edits the local pose L or the
 * HumanPose, refreshes the global pose G if L was edited directly, then runs the code and inspects
 * L and G. The shortest-arc test needs no rig.
 */
#include "Runtime/Testing/Animation/HumanRigPoses.h"
#include "Runtime/Animation/Internal/ShortestArc.h"
#include <functional>
#include <gtest/gtest.h>

namespace
{
// Member order matters: poses is built from humanoid.skeleton, and members are initialised in
// declaration order, so humanoid has to stay declared first.
struct Rig
{
    // The comma expression runs SetUp() before the skeleton is dereferenced, so poses is sized
    // from a humanoid that is already set up.
    explicit Rig(AnimationAllocator& heap) : humanoid(heap), poses(*(humanoid.SetUp(), humanoid.skeleton), heap)
    {
        // L takes the reference pose first because G is computed from it on the next line, and
        // At() reads G.
        SkeletonPoseCopy(*humanoid.reference, poses.L());
        SkeletonPoseComputeGlobal(*humanoid.skeleton, poses.L(), poses.G());
        pose.Clear();
    }
    // Returns a reference into G, so after a direct edit of L it gives the old position until the
    // global pose is computed again.
    const float3& At(int32_t bone) { return poses.G().m_X[humanoid.Node(bone)].t; }
    void IK() { Human::ApplyIK(*humanoid.human, pose, poses.L(), poses.G(), poses.W()); }

    SyntheticHumanoid humanoid;
    RigPoses poses;
    HumanPose pose;
};
}

TEST(HumanRobustness, DegenerateTargetsAndBonesLeaveEveryTransformFinite)
{
    struct Case
    {
        const char* name;
        std::function<void(Rig&)> run;
    };
    const Case cases[] = {
        {"aim straight back", [](Rig& r) {
             // The target pose starts as a copy of the current one, so the hand is the only node
             // that differs.
             SkeletonPoseCopy(r.poses.G(), r.poses.W2());
             int32_t top = r.humanoid.Node(kLeftUpperArm), end = r.humanoid.Node(kLeftHand);
             const float3 s = r.poses.G().m_X[top].t, e = r.poses.G().m_X[end].t;
             // Mirrors the hand through the shoulder: with s.x = 1 and e.x = 3 the target is at
             // -1, still 2 away. The distance is kept, so a pure rotation can reach it, but the
             // two directions are exactly opposite and their cross product gives no axis.
             r.poses.W2().m_X[end].t = float3(2 * s.x - e.x, 2 * s.y - e.y, 2 * s.z - e.z);
             Human::AimBone(*r.humanoid.human, r.poses.W2(), r.poses.G(), r.poses.L(), kLeftHand, kLeftUpperArm);
             // The half turn puts the hand where it was aimed.
             EXPECT_LE(MaxDifference(r.poses.G().m_X[end].t, r.poses.W2().m_X[end].t), 1e-4f);
         }},
        {"look-at target at the eye point", [](Rig& r) {
             const float3& le = r.At(kLeftEye);
             const float3& re = r.At(kRightEye);
             // Halfway between the eyes, so a look direction measured from that point has zero
             // length.
             r.pose.m_LookAtPosition = float3(0.5f * (le.x + re.x), 0.5f * (le.y + re.y), 0.5f * (le.z + re.z));
             r.pose.m_LookAtWeight = float4(1, 1, 1, 1);
             r.IK();
         }},
        {"look-at target on the spine", [](Rig& r) {
             // The target is the spine bone's own origin, so a direction measured from that bone
             // vanishes.
             r.pose.m_LookAtPosition = r.At(kSpine);
             r.pose.m_LookAtWeight = float4(0.5f, 1, 1, 1);
             r.IK();
         }},
        {"elbow on the shoulder", [](Rig& r) {
             // A zero local offset drops the lower arm onto its parent, leaving an upper arm of
             // length zero.
             r.poses.L().m_X[r.humanoid.Node(kLeftLowerArm)].t = float3();
             // L was edited directly, so G has to be rebuilt before At() supplies the goal and
             // hint positions.
             SkeletonPoseComputeGlobal(*r.humanoid.skeleton, r.poses.L(), r.poses.G());
             HumanGoal& goal = r.pose.m_GoalArray[2];
             goal.m_X.t = r.At(kLeftUpperArm);
             goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
             // Goal, hint and shoulder now coincide, so neither the reach nor the bend side has a
             // direction to work from.
             goal.m_HintT = r.At(kLeftUpperArm);
             r.IK();
             HumanPose out;
             out.Clear();
             // Converting the solved skeleton back shows whether the collapsed arm yields a NaN in
             // the root rotation or in a muscle value.
             EXPECT_TRUE(Human::SkeletonPoseToHumanPose(*r.humanoid.human, r.poses.L(), out, r.poses.G(), r.poses.G2(), r.poses.L2(), r.poses.W(), nullptr));
             EXPECT_TRUE(IsFinite(out.m_RootX.q));
             for (float value : out.m_DoFArray)
                 EXPECT_TRUE(std::isfinite(value));
         }},
    };
    LabelAllocator heap(kMemAnimation);
    for (const Case& c : cases)
    {
        // Cases overwrite the poses and the goals, so each one gets a new rig.
        Rig rig(heap);
        c.run(rig);
        EXPECT_TRUE(PoseFinite(rig.poses.L())) << c.name;
        EXPECT_TRUE(PoseFinite(rig.poses.G())) << c.name;
    }
}

TEST(HumanRobustness, WeightsThatAreNotNumbersSwitchTheirStepOff)
{
    // Every ordered comparison with NaN is false: `weight > 0` switches a step off, while an early
    // exit on `weight <= 0` would let it run.
    const float nan = std::nanf("");
    LabelAllocator heap(kMemAnimation);
    Rig rig(heap);
    for (HumanGoal& goal : rig.pose.m_GoalArray)
    {
        // The targets are finite and real, so a step that ran in spite of its weight would have
        // somewhere to pull the limb.
        goal.m_X.t = float3(0, 1, 1);
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = nan;
    }
    rig.pose.m_LookAtPosition = float3(0, 2, 3);
    rig.pose.m_LookAtWeight = float4(nan, nan, nan, nan);
    SkeletonPoseCopy(rig.poses.L(), rig.poses.L2());
    rig.IK();
    // Compared bit for bit, because even a rotation rewritten with rounding error would mean that
    // a step ran.
    EXPECT_TRUE(PosesSameBits(rig.poses.L(), rig.poses.L2()));
    EXPECT_TRUE(PoseFinite(rig.poses.G()));
}

TEST(HumanRobustness, AHumanWithoutUsableScaleIsNotConverted)
{
    LabelAllocator heap(kMemAnimation);
    // Covers zero, negative, tiny positive, NaN and infinite scales, so a plain test against zero
    // would not be enough to reject them all.
    for (float scale : {0.0f, -1.0f, 1e-7f, std::nanf(""), INFINITY})
    {
        Rig rig(heap);
        rig.humanoid.human->m_Scale = scale;
        // Starts from a filled pose so that clearing the output before the refusal would show up
        // as a difference.
        HumanPose out = MakeFilledPose(4);
        HumanPose before = out;
        EXPECT_FALSE(Human::SkeletonPoseToHumanPose(*rig.humanoid.human, rig.poses.L(), out, rig.poses.G(), rig.poses.G2(), rig.poses.L2(), rig.poses.W(), nullptr)) << scale;
        EXPECT_TRUE(SameBits(out.m_RootX, before.m_RootX)) << scale;
        for (uint32_t goal = 0; goal < kHumanGoalCount; ++goal)
            EXPECT_TRUE(SameBits(out.m_GoalArray[goal].m_X, before.m_GoalArray[goal].m_X)) << scale;
        EXPECT_EQ(std::memcmp(out.m_DoFArray, before.m_DoFArray, sizeof(out.m_DoFArray)), 0) << scale;
        EXPECT_EQ(std::memcmp(out.m_TDoFArray, before.m_TDoFArray, sizeof(out.m_TDoFArray)), 0) << scale;
        SkeletonPoseCopy(rig.poses.L(), rig.poses.L2());
        HumanPose work;
        // The opposite direction must refuse as well. `out` still holds the filled pose, so a
        // conversion that went ahead would move L away from the snapshot in L2.
        EXPECT_FALSE(Human::HumanPoseToSkeletonPose(*rig.humanoid.human, out, nullptr, xform(), work, rig.poses.L(), rig.poses.G())) << scale;
        EXPECT_TRUE(PosesSameBits(rig.poses.L(), rig.poses.L2())) << scale;
    }
}

TEST(HumanRobustness, ShortestArcHasAnAnswerForEveryPairOfDirections)
{
    struct Case
    {
        const char* name;
        float3 u, v;
        // True where no turn is needed or none can be defined; the answer must then be the
        // identity.
        bool identity;
    };
    // Opposite pairs are tried along each axis and obliquely, because a perpendicular found by
    // crossing with one fixed axis vanishes when u lies along that axis. Lengths differ on
    // purpose: inputs need not be normalised.
    const Case cases[] = {
        {"zero from", float3(0, 0, 0), float3(1, 0, 0), true},
        {"zero to", float3(0, 2, 0), float3(0, 0, 0), true},
        {"same direction", float3(0, 2, 0), float3(0, 5, 0), true},
        {"opposite along x", float3(1, 0, 0), float3(-3, 0, 0), false},
        {"opposite along y", float3(0, 1, 0), float3(0, -1, 0), false},
        {"opposite along z", float3(0, 0, 2), float3(0, 0, -1), false},
        {"opposite, oblique", float3(1, 2, 3), float3(-2, -4, -6), false},
        {"quarter turn", float3(1, 0, 0), float3(0, 0, 1), false},
        {"not a number", float3(std::nanf(""), 0, 0), float3(1, 0, 0), true},
    };
    for (const Case& c : cases)
    {
        float4 r = math::ShortestArc(c.u, c.v);
        // ASSERT leaves the test at once, since the norm and angle checks below mean nothing on a
        // non-finite rotation.
        ASSERT_TRUE(IsFinite(r)) << c.name;
        EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w, 1.0f, 1e-5f) << c.name;
        if (c.identity)
        {
            EXPECT_LE(MaxDifference(r, float4(0, 0, 0, 1)), 1e-6f) << c.name;
            // A zero or NaN vector has no direction, so the angle check below cannot apply.
            continue;
        }
        // The turn carries u onto v's direction.
        float3 turned = math::QuatRotate(r, c.u);
        // Only directions are compared: (1, 0, 0) turns into (-1, 0, 0), which matches (-3, 0, 0)
        // although the lengths differ.
        EXPECT_LE(AngleDegrees(turned, c.v), 0.05f) << c.name;
    }
}
