/*
 * Runs the limb solvers on small chains of four nodes and checks where the limb ends up. Each test
 * sets local transforms, brings the global pose up to date, calls a solver that reads and changes
 * these poses, and then measures positions or rotations. The global pose is derived from the local
 * one, so it has to be refreshed after every direct edit and before a solver or a check relies on
 * it. Besides ordinary goals, the tests cover weight 0, goals out of reach, straight limbs and
 * bones of zero length, where the results must stay finite.
 */
#include "Runtime/Animation/LimbSolvers.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/Tests/SkeletonTestHelpers.h"
#include <gtest/gtest.h>
#include <random>

namespace
{
// A parent node, then an arm of bones 0.30 and 0.25 along x, bent 0.4 rad about z at the elbow.
struct Arm
{
    // Declared first because members are initialised in order and the skeleton and both poses are
    // allocated from it.
    LabelAllocator heap{kMemAnimation};
    Skeleton* skeleton = MakeChainSkeleton(4, heap, true);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);

    explicit Arm(float upper = 0.30f, float lower = 0.25f)
    {
        // Lifts the whole chain, so the limb starts at (0, 1, 0) and not at the origin; a solver
        // that mixed up local and global space would miss its goals.
        local->m_X[0].t = float3(0.0f, 1.0f, 0.0f);
        local->m_X[2].t = float3(upper, 0.0f, 0.0f);
        local->m_X[2].q = AxisAngle(0, 0, 1, 0.4f);
        local->m_X[3].t = float3(lower, 0.0f, 0.0f);
        Refresh();
    }
    ~Arm()
    {
        // Released in reverse order of creation, while the heap, destroyed after this body, still
        // exists.
        DestroySkeletonPose(global, heap);
        DestroySkeletonPose(local, heap);
        DestroySkeleton(skeleton, heap);
    }
    void Refresh() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
    const float3& End() const { return global->m_X[3].t; }
    bool Finite() const
    {
        // Looks at all four lanes of each local rotation but only x, y and z of each global
        // position; in the fourth round the position check repeats x.
        for (uint32_t i = 0; i < 4; ++i)
            for (int lane = 0; lane < 4; ++lane)
                if (!std::isfinite(local->m_X[i].q[lane]) || !std::isfinite(global->m_X[i].t[lane < 3 ? lane : 0]))
                    return false;
        return true;
    }
};
}

TEST(LimbSolvers, TwoBoneReachesAReachableGoal)
{
    // Measured from the limb's start at (0, 1, 0), the goals are about 0.41, 0.37 and 0.36 away.
    // That is between 0.05 and 0.55, the difference and the sum of the two bone lengths, so each
    // can be reached exactly.
    for (float3 goal : {float3(0.35f, 1.2f, 0.1f), float3(-0.1f, 0.7f, 0.2f), float3(0.2f, 1.0f, -0.3f)})
    {
        Arm arm;
        TwoBoneIKSolve(*arm.skeleton, 1, 2, 3, goal, *arm.local, 1.0f, *arm.global);
        EXPECT_LT(Distance(arm.End(), goal), 1e-3f) << goal.x << " " << goal.y << " " << goal.z;
        // The first check used the global pose as the solver left it. Recomputing it from the
        // local pose shows that the local rotations hold the same solution.
        arm.Refresh();
        EXPECT_LT(Distance(arm.End(), goal), 1e-3f) << "the global pose was left current";
    }
}

TEST(LimbSolvers, TwoBoneAtWeightZeroKeepsTheRotations)
{
    Arm arm;
    // Taken as copies, since the solver writes to the pose in place.
    float4 root = arm.local->m_X[1].q, middle = arm.local->m_X[2].q;
    TwoBoneIKSolve(*arm.skeleton, 1, 2, 3, float3(0.35f, 1.2f, 0.1f), *arm.local, 0.0f, *arm.global);
    EXPECT_LT(QuatDifference(arm.local->m_X[1].q, root), 1e-6f);
    EXPECT_LT(QuatDifference(arm.local->m_X[2].q, middle), 1e-6f);
}

TEST(LimbSolvers, TwoBoneStraightensTowardsAnUnreachableGoal)
{
    Arm arm;
    float3 goal(2.0f, 2.0f, 0.5f);
    TwoBoneIKSolve(*arm.skeleton, 1, 2, 3, goal, *arm.local, 1.0f, *arm.global);
    // The goal is about 2.29 away and the limb only 0.30 + 0.25 = 0.55 long. The end must
    // therefore lie on the line to the goal at full length, which is the point computed as
    // expected.
    const float3& a = arm.global->m_X[1].t;
    float reach = Distance(arm.End(), a);
    EXPECT_NEAR(reach, 0.55f, 1e-3f);
    float toGoal = Distance(goal, a);
    float3 expected(a.x + (goal.x - a.x) * reach / toGoal, a.y + (goal.y - a.y) * reach / toGoal, a.z + (goal.z - a.z) * reach / toGoal);
    EXPECT_LT(Distance(arm.End(), expected), 1e-3f);
}

// A bone of no length has no joint angle; the solve used to divide by it.
TEST(LimbSolvers, DegenerateLimbsStayFinite)
{
    // First the upper bone has no length and the lower one 0.25, then the upper one 0.30 and the
    // lower one none.
    for (float upper : {0.0f, 0.30f})
    {
        Arm arm(upper, upper == 0.0f ? 0.25f : 0.0f);
        TwoBoneIKSolve(*arm.skeleton, 1, 2, 3, float3(0.1f, 1.1f, 0.0f), *arm.local, 1.0f, *arm.global);
        EXPECT_TRUE(arm.Finite()) << upper;
    }
    Arm arm;
    arm.local->m_X[2].q = float4(0, 0, 0, 1);  // a straight limb has no bend plane
    // The constructor computed the global pose with the bent elbow; without this the solver would
    // still see the bend.
    arm.Refresh();
    TwoBoneIKSolve(*arm.skeleton, 1, 2, 3, float3(0.3f, 1.2f, 0.0f), *arm.local, 1.0f, *arm.global);
    EXPECT_TRUE(arm.Finite());
}

TEST(LimbSolvers, StretchGrowsTheOffsetsUpToOnePlusStretch)
{
    const float stretch = 0.05f;
    // The goal distance as a multiple of the limb's length, the stretch allowed, and the growth
    // expected. With 0.05, a goal at 1.05 takes the whole stretch, one at 1.5 is capped at the
    // same 1.05, and one at 0.95 needs none. A stretch of zero or below leaves the limb as it is.
    struct Case { float goalRatio; float stretch; float growth; } cases[] = {
        {1.0f + stretch, stretch, 1.0f + stretch},
        {1.5f, stretch, 1.0f + stretch},
        {1.0f - stretch, stretch, 1.0f},
        {2.0f, 0.0f, 1.0f},   // no stretch, no division by it
        {2.0f, -0.1f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Arm arm;
        arm.local->m_X[2].q = float4(0, 0, 0, 1);
        arm.Refresh();
        const float3& a = arm.global->m_X[1].t;
        // The straight limb runs along x, so the goal is placed on that line at the wanted
        // multiple of 0.55.
        float3 goal(a.x + 0.55f * c.goalRatio, a.y, a.z);
        LimbStretch(*arm.skeleton, 1, 2, 3, goal, c.stretch, *arm.local, *arm.global);
        // Both offsets grow by the same factor, which keeps the limb's proportions: at 1.05 they
        // become 0.315 and 0.2625.
        EXPECT_NEAR(arm.local->m_X[2].t.x, 0.30f * c.growth, 1e-5f) << c.goalRatio << " " << c.stretch;
        EXPECT_NEAR(arm.local->m_X[3].t.x, 0.25f * c.growth, 1e-5f) << c.goalRatio << " " << c.stretch;
        EXPECT_TRUE(arm.Finite());
    }
}

TEST(LimbSolvers, HintTurnsTheElbowTowardsIt)
{
    Arm arm;
    // The hint lies straight out along z from the elbow at (0.3, 1, 0), while the bent arm lies in
    // the plane z = 0. Any movement in z therefore comes from the hint.
    float3 hint(0.3f, 1.0f, 1.0f);
    LimbHintSolve(*arm.skeleton, 1, 2, 3, hint, *arm.local, 1.0f, 0.05f, *arm.global);
    arm.Refresh();
    // The elbow leaves the x-y plane towards +z.
    EXPECT_GT(arm.global->m_X[2].t.z, 0.01f);

    // In a straight limb the elbow lies on the line from start to end, and turning about that line
    // cannot move it. The solver must leave the rotation exactly as it was.
    Arm straight;
    straight.local->m_X[2].q = float4(0, 0, 0, 1);
    straight.Refresh();
    float4 before = straight.local->m_X[1].q;
    LimbHintSolve(*straight.skeleton, 1, 2, 3, hint, *straight.local, 1.0f, 0.05f, *straight.global);
    EXPECT_EQ(straight.local->m_X[1].q, before);
}

// The bone sits at the pivot: the rotation turns the line from the axis tip back through the
// bone (-y) onto the target (+x).
TEST(LimbSolvers, AimRotationTurnsTowardsTheTarget)
{
    // From -y to +x is a quarter turn counter-clockwise about z, hence the angle of pi/2.
    float4 r = ComputeAimRotation(float3(0, 0, 0), float3(0, 0, 0), float4(0, 0, 0, 1), float3(0, 1, 0), float3(1, 0, 0), float4(1, 1, 1, 1));
    EXPECT_LT(QuatDifference(r, AxisAngle(0, 0, 1, 1.5707963f)), 1e-5f);
    // With the last argument all zero the same input gives the identity rotation.
    float4 none = ComputeAimRotation(float3(0, 0, 0), float3(0, 0, 0), float4(0, 0, 0, 1), float3(0, 1, 0), float3(1, 0, 0), float4(0, 0, 0, 0));
    EXPECT_LT(QuatDifference(none, float4(0, 0, 0, 1)), 1e-6f);
}

TEST(LimbSolvers, RollSolveEndsWithinTenRounds)
{
    LabelAllocator heap(kMemAnimation);
    Skeleton* skeleton = MakeChainSkeleton(4, heap, true);
    SkeletonPose* reference = CreateSkeletonPose(*skeleton, heap);
    // These are global positions, the leg hanging down at -0.3, -0.6 and -0.9. The axes are set up
    // from this reference, and only afterwards is it turned into the local pose that the solver
    // works on.
    for (uint32_t i = 1; i < 4; ++i)
        reference->m_X[i].t = float3(0.0f, -0.3f * i, 0.0f);
    Human* human = CreateHuman(skeleton, nullptr, 0, 0, heap);
    human->m_HumanBoneIndex[kLeftUpperLeg] = 1;
    human->m_HumanBoneIndex[kLeftLowerLeg] = 2;
    SetupAxes(*skeleton, *reference, *GetHumanBoneDefault(kLeftUpperLeg), 1, 2, true, 1.0f);
    SetupAxes(*skeleton, *reference, *GetHumanBoneDefault(kLeftLowerLeg), 2, 3, true, 1.0f);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, heap);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, heap);
    SkeletonPoseComputeLocal(*skeleton, *reference, *local);

    // The lower leg has no muscle about y: a pose without that roll is left alone.
    SkeletonSetDoF(*skeleton, *local, float4(0.3f, 0.0f, 0.5f, 0.0f), 2);
    float4 lowerBefore = local->m_X[2].q;
    EXPECT_EQ(LimbRollSolve(*human, *local, *global, kLeftUpperLeg, kLeftLowerLeg), 0);
    EXPECT_EQ(local->m_X[2].q, lowerBefore);

    // Random limbs: many keep more than 0.1 degrees of roll after 10 rounds, slowly shrinking,
    // and the solve still ends there.
    std::mt19937 random(7);
    // The generator above has a fixed seed, so each run of the program repeats the same sequence
    // of limbs.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial)
    {
        // Both limb rotations are replaced in every trial, so no result carries over into the
        // next.
        local->m_X[1].q = AxisAngle(unit(random), unit(random), unit(random) + 0.01f, 2.0f * unit(random));
        local->m_X[2].q = AxisAngle(unit(random), unit(random), unit(random) + 0.01f, 2.5f * unit(random));
        int32_t rounds = LimbRollSolve(*human, *local, *global, kLeftUpperLeg, kLeftLowerLeg);
        ASSERT_LE(rounds, 10) << trial;
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_TRUE(std::isfinite(local->m_X[1].q[lane]) && std::isfinite(local->m_X[2].q[lane])) << trial;
        // Node 0 is above the limb, so its global rotation must remain the identity whatever is
        // done to the leg.
        EXPECT_EQ(global->m_X[0].q, float4(0, 0, 0, 1));
    }
    // Bones the human does not map are skipped.
    EXPECT_EQ(LimbRollSolve(*human, *local, *global, kRightUpperLeg, kRightLowerLeg), 0);

    DestroySkeletonPose(global, heap);
    DestroySkeletonPose(local, heap);
    // The human was created with this skeleton but does not take it along when destroyed; the
    // skeleton is released separately at the end.
    DestroyHuman(human, heap);
    DestroySkeletonPose(reference, heap);
    DestroySkeleton(skeleton, heap);
}

TEST(LimbSolvers, MuscleSolveAimsTheLimbEndAtTheGoal)
{
    Arm arm;
    // About 1.87 from the limb's start and so out of reach for a limb of 0.55. Only the direction
    // can match, which is why the check below compares angles and not positions.
    float3 goal(0.5f, 2.5f, 1.0f);
    LimbSolveByMuscle(*arm.skeleton, 1, 2, 3, goal, *arm.local, 1.0f, *arm.global);
    ASSERT_TRUE(arm.Finite());
    arm.Refresh();
    const float3& a = arm.global->m_X[1].t;
    // The end measured is the tip of node 3's axis, not the position of the node itself.
    float3 end = AxisEndPosition(*arm.skeleton, 3, *arm.global);
    float3 toEnd(end.x - a.x, end.y - a.y, end.z - a.z), toGoal(goal.x - a.x, goal.y - a.y, goal.z - a.z);
    // The dot product over both lengths is the cosine of the angle between limb and goal; a
    // tolerance of 1e-4 allows about 0.8 degrees.
    float cosine = (toEnd.x * toGoal.x + toEnd.y * toGoal.y + toEnd.z * toGoal.z) / (Distance(end, a) * Distance(goal, a));
    EXPECT_NEAR(cosine, 1.0f, 1e-4f);

    // At weight 0, or on a limb node without axes, nothing moves.
    Arm still;
    float4 before = still.local->m_X[1].q;
    LimbSolveByMuscle(*still.skeleton, 1, 2, 3, goal, *still.local, 0.0f, *still.global);
    // The first call kept its axes and had weight 0; this one has full weight, so the missing axes
    // on the middle node alone must stop it. One exact comparison at the end covers both calls.
    still.skeleton->m_Node[2].m_AxesId = -1;
    LimbSolveByMuscle(*still.skeleton, 1, 2, 3, goal, *still.local, 1.0f, *still.global);
    EXPECT_EQ(still.local->m_X[1].q, before);
}
