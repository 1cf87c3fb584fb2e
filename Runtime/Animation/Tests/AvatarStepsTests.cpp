/*
 * Runs the per-frame avatar steps on a synthetic humanoid and compares the results with values
 * worked out by hand. Root motion goes from the motion output through the pivot correction into
 * the avatar transform kept in memory. Poses go from the human pose through foot IK and the solve
 * into the local pose and on to the rig. Input, memory, output and workspace are fixture members
 * shared by all the steps, so tests that loop over cases reset what an earlier case could leave
 * behind. The same steps are also run on a generic avatar, which has no human and skips the human
 * parts.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AvatarIKPass.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/AvatarRootMotion.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Testing/Animation/HumanRigPoses.h"
#include "Runtime/Animation/MotionOutput.h"

namespace
{
const float kPi = 3.14159265f;

// A quaternion holds the sine and cosine of half the angle. A quarter turn gives about (0, 0.707,
// 0, 0.707) and takes +z to +x.
float4 AboutY(float angle)
{
    return float4(0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle));
}

void ExpectNear3(const float3& actual, const float3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void ExpectSameRotation(const float4& actual, const float4& expected, float tolerance, const char* what)
{
    // q and -q are the same rotation.
    const float sign = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0.0f ? -1.0f : 1.0f;
    // For example, (0, 0, 0, -1) against (0, 0, 0, 1) has a dot product of -1, so every lane is
    // negated and then matches.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sign * actual[i], expected[i], tolerance) << what << " lane " << i;
}

// The synthetic humanoid on a rig of its own nodes plus one node the human does not know (a prop
// under the head), with every avatar record the steps use. The motion output is the test's.
class AvatarSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        humanoid.SetUp();
        const Skeleton& body = *humanoid.skeleton;
        // The prop is added behind the human's nodes, so those keep the same index on the rig as
        // in the human skeleton.
        propNode = body.m_Count;
        rig = CreateSkeleton(body.m_Count + 1, 0, heap);
        rigDefault = CreateSkeletonPose(*rig, heap);
        for (uint32_t i = 0; i < body.m_Count; ++i)
        {
            rig->m_Node[i].m_ParentId = body.m_Node[i].m_ParentId;
            rig->m_Node[i].m_AxesId = -1;
            // Rig and human nodes are matched by id, so the copied nodes need the human's ids and
            // the prop needs one that the human lacks.
            rig->m_ID[i] = body.m_ID[i];
            rigDefault->m_X[i] = humanoid.local->m_X[i];
        }
        rig->m_Node[propNode].m_ParentId = humanoid.Node(kHead);
        rig->m_Node[propNode].m_AxesId = -1;
        rig->m_ID[propNode] = 5000;
        // A default that is not the identity, so that a prop node which was reset or never written
        // can be told from one that got its default.
        rigDefault->m_X[propNode] = xform(float3(0.0f, 0.2f, 0.05f), AboutY(0.3f), float3(1.0f, 1.0f, 1.0f));

        human = CreateAvatarConstant(rig, rigDefault, nullptr, humanoid.human, nullptr, -1, xform(), heap);
        // Shares the rig and default pose but has no human. The output and workspace below are
        // built for the human constant and are also used with this one, since the rig is the same.
        generic = CreateAvatarConstant(rig, rigDefault, nullptr, nullptr, nullptr, -1, xform(), heap);
        output = CreateAvatarOutput(*human, heap);
        workspace = CreateAvatarWorkspace(*human, true, heap);
        // Fatal checks, since the tests use these poses without looking for null.
        ASSERT_NE(output->m_LocalPose, nullptr);
        ASSERT_NE(workspace->m_RigPose, nullptr);
        ASSERT_NE(workspace->m_HumanPose, nullptr);
        ClearMotionOutput(motion);
        workspace->m_MotionOutput = &motion;
    }
    void TearDown() override
    {
        // The motion output belongs to the fixture, so it is detached before the workspace is
        // destroyed.
        workspace->m_MotionOutput = nullptr;
        // Records are destroyed in the reverse order of their creation, so nothing outlives the
        // constant, pose or skeleton it was built on.
        DestroyAvatarWorkspace(workspace, heap);
        DestroyAvatarOutput(output, heap);
        DestroyAvatarConstant(generic, heap);
        DestroyAvatarConstant(human, heap);
        DestroySkeletonPose(rigDefault, heap);
        DestroySkeleton(rig, heap);
    }

    Human& TheHuman() { return *humanoid.human; }
    // In these tests goals 0 and 1 are the left and right foot, and 2 is the left hand.
    HumanGoal& Goal(int32_t g) { return workspace->m_HumanPose->m_GoalArray[g]; }

    // Declared before the humanoid, which is constructed with it and so must be destroyed before
    // it.
    LabelAllocator heap{kMemAnimation};
    SyntheticHumanoid humanoid{heap};
    Skeleton* rig = nullptr;
    SkeletonPose* rigDefault = nullptr;
    uint32_t propNode = 0;
    AvatarConstant* human = nullptr;
    AvatarConstant* generic = nullptr;
    AvatarInput input;
    AvatarMemory memory;
    AvatarOutput* output = nullptr;
    AvatarWorkspace* workspace = nullptr;
    MotionOutput motion;
};

// ---- Root motion and the feet pivot -------------------------------------------------------------

TEST_F(AvatarSteps, ThePivotMovesTowardTheSlowerFoot)
{
    struct Case
    {
        const char* name;
        float motionXZWeight;
        float deltaTime;
        float3 leftStep;
        float3 rightStep;
        float expectedWeight;
    };
    const Case cases[] = {
        {"both feet still", 1.0f, 0.1f, float3(), float3(), 0.5f},
        {"only the left foot moves", 1.0f, 0.1f, float3(0.1f, 0, 0), float3(), 1.0f},
        {"only the right foot moves", 1.0f, 0.1f, float3(), float3(0, 0, 0.1f), 0.0f},
        {"baked horizontal motion", 0.0f, 0.1f, float3(0.1f, 0, 0), float3(), 0.5f},
        {"no time", 1.0f, 0.0f, float3(0.1f, 0, 0), float3(), 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearMotionOutput(motion);
        // Without time there is no foot speed to compare, so the weight falls back to 0.5, as it
        // does for still feet and for baked horizontal motion.
        motion.DeltaTime = c.deltaTime;
        motion.MotionXZWeight = c.motionXZWeight;
        motion.LeftFootX.t = float3(-0.1f, 0.0f, 0.0f);
        motion.RightFootX.t = float3(0.1f, 0.0f, 0.2f);
        motion.LeftFootDeltaX.t = c.leftStep;
        motion.RightFootDeltaX.t = c.rightStep;
        // Fresh memory makes every case a first evaluation, so the previous case's pivot cannot
        // correct this one.
        memory = AvatarMemory();
        AvatarEvaluateRootMotion(*human, input, memory, *output, *workspace);
        EXPECT_NEAR(memory.m_PivotWeight, c.expectedWeight, 1e-6f);
        const float w = c.expectedWeight;
        // The pivot lies between the feet by the weight: 0 is the left foot and 1 the right. When
        // only the left foot moves, the weight is 1 and the pivot is the right foot at (0.1, 0,
        // 0.2).
        ExpectNear3(memory.m_Pivot, float3(-0.1f + 0.2f * w, 0.0f, 0.2f * w), 1e-6f, "pivot");
    }
}

TEST_F(AvatarSteps, ThePivotsDriftCorrectsTheVelocityByFeetPivotAndHorizontalWeight)
{
    // A scale other than 1 shows where it applies: to the step the body takes, but not to the
    // velocity.
    TheHuman().m_Scale = 2.0f;
    struct Case
    {
        const char* name;
        float feetPivotActive;
        float motionXZWeight;
        float deltaTime;
        float3 expectedVelocity;
    };
    // The feet stand still in the motion frame while it moves 0.1 forward: the pivot the last
    // step left at (0.1, 0.3, -0.2) lies (0.1, -, -0.3) off where the feet say it was.
    const Case cases[] = {
        {"full correction", 1.0f, 1.0f, 0.1f, float3(1.0f, 0.0f, -2.0f)},
        {"half the feet pivot", 0.5f, 1.0f, 0.1f, float3(0.5f, 0.0f, -0.5f)},
        {"feet pivot off", 0.0f, 1.0f, 0.1f, float3(0.0f, 0.0f, 1.0f)},
        {"baked horizontal motion", 1.0f, 0.0f, 0.1f, float3(0.0f, 0.0f, 1.0f)},
        {"no time", 1.0f, 1.0f, 0.0f, float3(0.0f, 0.0f, 0.0f)},
    };
    // (The pivot weight of these cases is checked with the moving feet above.)
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearMotionOutput(motion);
        motion.DeltaTime = c.deltaTime;
        motion.Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
        motion.MotionXZWeight = c.motionXZWeight;
        motion.LeftFootX.t = float3(-0.1f, 0.0f, 0.0f);
        motion.RightFootX.t = float3(0.1f, 0.0f, 0.0f);
        input.m_FeetPivotActive = c.feetPivotActive;
        memory = AvatarMemory();
        // Marks the stored pivot as one from an earlier step. On a first evaluation it would be
        // ignored and no case would show a correction.
        memory.m_FirstEval = false;
        // The height of 0.3 has no counterpart in the expected velocities, because only horizontal
        // drift is corrected.
        memory.m_Pivot = float3(0.1f, 0.3f, -0.2f);
        AvatarEvaluateRootMotion(*human, input, memory, *output, *workspace);
        // The drift (0.1, -0.3) over 0.1 s is a velocity of (1, -3) in x and z. Added to the
        // forward 1 it gives (1, -2), and with half the feet pivot (0.5, -0.5).
        ExpectNear3(float3(motion.Velocity.x, motion.Velocity.y, motion.Velocity.z), c.expectedVelocity, 1e-5f, "velocity");
        // The body moves by the corrected step at the human's scale (a step of no time has no
        // velocity to show it by).
        if (c.deltaTime == 0.0f)
            continue;
        // With full correction the body moves (1, -2) * 0.1 * 2 = (0.2, -0.4) in x and z.
        const float3 step(c.expectedVelocity.x * c.deltaTime * 2.0f, 0.0f, c.expectedVelocity.z * c.deltaTime * 2.0f);
        ExpectNear3(output->m_RootMotionX.t, step, 1e-5f, "body");
    }
}

TEST_F(AvatarSteps, TheFirstEvaluationMakesNoCorrection)
{
    motion.DeltaTime = 0.1f;
    motion.Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
    motion.MotionXZWeight = 1.0f;
    // Far enough from the feet that using it would change the velocity greatly. The memory is
    // still in its initial state, so it has to be ignored.
    memory.m_Pivot = float3(5.0f, 0.0f, 5.0f);
    AvatarEvaluateRootMotion(*human, input, memory, *output, *workspace);
    EXPECT_EQ(motion.Velocity, float4(0.0f, 0.0f, 1.0f, 0.0f));
}

TEST_F(AvatarSteps, AGenericAvatarKeepsItsPivotAndMovesUnscaled)
{
    // Set on the human only. The generic avatar must not pick it up, so its step below is 0.1 and
    // not 0.2.
    TheHuman().m_Scale = 2.0f;
    motion.DeltaTime = 0.1f;
    motion.Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
    motion.LeftFootDeltaX.t = float3(0.1f, 0.0f, 0.0f);
    memory.m_FirstEval = false;
    memory.m_Pivot = float3(5.0f, 0.0f, 5.0f);
    memory.m_PivotWeight = 0.25f;
    // A marker value: the step must leave the body's root motion alone when there is no human.
    output->m_RootMotionX.t = float3(7.0f, 0.0f, 0.0f);
    AvatarEvaluateRootMotion(*generic, input, memory, *output, *workspace);
    EXPECT_EQ(memory.m_Pivot, float3(5.0f, 0.0f, 5.0f));
    EXPECT_EQ(memory.m_PivotWeight, 0.25f);
    EXPECT_EQ(output->m_RootMotionX.t, float3(7.0f, 0.0f, 0.0f));
    EXPECT_EQ(motion.Velocity, float4(0.0f, 0.0f, 1.0f, 0.0f));

    // The avatar moves by velocity times time, 1 * 0.1. The 7 left in the root motion does not
    // enter into it.
    AvatarAccumulateRootMotion(*generic, input, *workspace, memory, *output);
    ExpectNear3(memory.m_AvatarX.t, float3(0.0f, 0.0f, 0.1f), 1e-6f, "unscaled step");
}

TEST_F(AvatarSteps, StepsAccumulateAtTheHumansScaleAndTurnTheBody)
{
    TheHuman().m_Scale = 2.0f;
    motion.DeltaTime = 0.1f;
    motion.Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
    // The avatar transform in memory carries over from call to call: ten steps of 1 * 0.1 at scale
    // 2 add up to 2.
    for (int step = 0; step < 10; ++step)
        AvatarAccumulateRootMotion(*human, input, *workspace, memory, *output);
    ExpectNear3(memory.m_AvatarX.t, float3(0.0f, 0.0f, 2.0f), 1e-5f, "ten steps of 1 m/s");

    // A quarter turn, then a step forward: the step follows the turned body.
    memory = AvatarMemory();
    motion.Velocity = float4();
    // A quarter turn spread over the 0.1 s step, about 15.7 rad/s.
    motion.AngularVelocity = float4(0.0f, 0.5f * kPi / 0.1f, 0.0f, 0.0f);
    AvatarAccumulateRootMotion(*human, input, *workspace, memory, *output);
    motion.AngularVelocity = float4();
    motion.Velocity = float4(0.0f, 0.0f, 1.0f, 0.0f);
    AvatarAccumulateRootMotion(*human, input, *workspace, memory, *output);
    // The forward step is 1 * 0.1 * 2 = 0.2 long. After the quarter turn, the body's forward
    // direction is +x.
    ExpectNear3(memory.m_AvatarX.t, float3(0.2f, 0.0f, 0.0f), 1e-5f, "turned step");
}

// ---- Foot IK, the solve and the retargeted output -----------------------------------------------

TEST_F(AvatarSteps, AGenericAvatarIsLeftUntouched)
{
    HumanPose& pose = *workspace->m_HumanPose;
    pose.m_GoalArray[0].m_X.t = float3(1.0f, 2.0f, 3.0f);
    pose.m_GoalArray[0].m_WeightT = 0.5f;
    memory.m_FirstEval = false;
    // Foot IK and stabilisation are switched on and the goal has a weight, so the steps have every
    // reason to act except that there is no human.
    input.m_ApplyFootIK = true;
    input.m_StabilizeFeet = true;
    input.m_DeltaTime = 0.1f;
    const HumanPose poseBefore = pose;
    const AvatarMemory memoryBefore = memory;
    // Known poses in both buffers let the bit comparisons below notice any write, even one of
    // nearly equal values.
    SkeletonPoseCopy(*humanoid.local, *output->m_LocalPose);
    SkeletonPoseCopy(*rigDefault, *workspace->m_RigPose);

    AvatarPrepareIKPass(*generic, input, *workspace, memory, *output, true);
    AvatarFootIK(true, *generic, input, memory, *output, *workspace);
    AvatarSolveIK(*generic, input, *workspace, memory, *output, true);
    AvatarRetargetOutput(*generic, input, *workspace, memory, *output);

    EXPECT_EQ(std::memcmp(&pose, &poseBefore, sizeof(HumanPose)), 0);
    EXPECT_EQ(std::memcmp(&memory, &memoryBefore, sizeof(AvatarMemory)), 0);
    EXPECT_TRUE(PosesSameBits(*output->m_LocalPose, *humanoid.local));
    EXPECT_TRUE(PosesSameBits(*workspace->m_RigPose, *rigDefault));
}

TEST_F(AvatarSteps, WithoutStabilisationAFootGoalKeepsItsTransformPlusTheSpacing)
{
    TheHuman().m_Scale = 1.5f;
    TheHuman().m_FeetSpacing = 0.1f;
    // The avatar's own scale also widens the spacing, so it differs from 1 here.
    memory.m_AvatarX.s = float3(2.0f, 2.0f, 2.0f);
    memory.m_FirstEval = false;
    struct Case
    {
        const char* name;
        bool left;
        float4 rotation;
        float3 expected;
    };
    // The spacing runs sideways in the goal's frame (its z before the turn), flattened onto the
    // ground and scaled by the human and the avatar: 0.1 x 1.5 x 2 = 0.3.
    const Case cases[] = {
        {"left foot", true, float4(0, 0, 0, 1), float3(1.0f, 2.0f, 3.0f - 0.3f)},
        {"right foot", false, float4(0, 0, 0, 1), float3(1.0f, 2.0f, 3.0f + 0.3f)},
        {"right foot turned", false, AboutY(0.5f * kPi), float3(1.0f + 0.3f, 2.0f, 3.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HumanGoal& goal = Goal(c.left ? 0 : 1);
        goal.m_X = xform(float3(1.0f, 2.0f, 3.0f), c.rotation, float3(1.0f, 1.0f, 1.0f));
        // Starts from zero so that the weights of 1 checked below can only come from the step
        // itself.
        goal.m_WeightT = goal.m_WeightR = 0.0f;
        AvatarFootIK(c.left, *human, input, memory, *output, *workspace);
        // The left foot moves toward -z and the right toward +z. After a quarter turn about y, the
        // right foot's offset points along +x instead.
        ExpectNear3(goal.m_X.t, c.expected, 1e-5f, "position");
        ExpectSameRotation(goal.m_X.q, c.rotation, 1e-6f, "rotation");
        EXPECT_EQ(goal.m_WeightT, 1.0f);
        EXPECT_EQ(goal.m_WeightR, 1.0f);
    }
}

TEST_F(AvatarSteps, StabilisedFeetMoveNoFasterThanTheBodyAndTheClipAllow)
{
    struct Case
    {
        const char* name;
        float footLinear;
        float footAngular;
        float bodyStep;
        float expectedX;
        float expectedAngle;
    };
    // The goal lies 1 m and a quarter turn from the last foot; the step is 0.1 s long, so the
    // foot would need 10 m/s and 15.7 rad/s to reach it.
    const Case cases[] = {
        {"at the hold speeds the foot is frozen", 0.1f, 0.17453292f, 0.0f, 0.0f, 0.0f},
        {"a slow allowance moves part of the way", 0.5f, 1.0f, 0.0f, 0.05f, 0.1f},
        {"above 1 m/s and 100 deg/s the allowance doubles", 2.0f, 2.0f, 0.0f, 0.4f, 0.4f},
        {"the body's own speed is allowed", 0.0f, 0.0f, 0.05f, 0.05f, 0.0f},
        {"fast enough reaches the goal", 1000.0f, 1000.0f, 0.0f, 1.0f, 0.5f * kPi},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        input.m_StabilizeFeet = true;
        input.m_DeltaTime = 0.1f;
        // The reset puts the last foot at the origin without rotation, which is where the distance
        // to the goal is measured from.
        memory = AvatarMemory();
        memory.m_FirstEval = false;
        output->m_RootMotionX = xform();
        // The body's step counts as speed: 0.05 in 0.1 s is 0.5 m/s, which the foot may use even
        // when its own speed is 0.
        output->m_RootMotionX.t = float3(c.bodyStep, 0.0f, 0.0f);
        // At 0.5 m/s the foot may move 0.5 * 0.1 = 0.05. At 2 m/s the allowance doubles, giving 2
        // * 2 * 0.1 = 0.4 of the 1 m to the goal.
        motion.LeftFootSpeedT = c.footLinear;
        // The turn is limited separately, in radians per second: 1 allows 0.1 rad. 2 lies above
        // 100 degrees per second, about 1.75, and so allows 0.4. The hold speed 0.1745 is 10
        // degrees per second.
        motion.LeftFootSpeedQ = c.footAngular;
        Goal(0).m_X = xform(float3(1.0f, 0.0f, 0.0f), AboutY(0.5f * kPi), float3(1.0f, 1.0f, 1.0f));
        AvatarFootIK(true, *human, input, memory, *output, *workspace);
        ExpectNear3(Goal(0).m_X.t, float3(c.expectedX, 0.0f, 0.0f), 1e-5f, "position");
        ExpectSameRotation(Goal(0).m_X.q, AboutY(c.expectedAngle), 1e-5f, "rotation");
        // The stabilised foot is the memory's for the next step.
        EXPECT_TRUE(SameBits(memory.m_LeftFootX, Goal(0).m_X));
    }
}

TEST_F(AvatarSteps, AStepOfNoTimeKeepsTheLastFeet)
{
    input.m_StabilizeFeet = true;
    // A speed is a distance divided by this time, so zero needs its own handling or the foot would
    // turn into NaN.
    input.m_DeltaTime = 0.0f;
    memory.m_FirstEval = false;
    memory.m_RightFootX = xform(float3(0.1f, 0.0f, 0.3f), AboutY(0.2f), float3(1.0f, 1.0f, 1.0f));
    const xform last = memory.m_RightFootX;
    Goal(1).m_X = xform(float3(1.0f, 0.0f, 0.0f), AboutY(1.0f), float3(1.0f, 1.0f, 1.0f));
    // High speeds, so the foot stays put because no time has passed and not because its allowance
    // is too small.
    motion.RightFootSpeedT = 5.0f;
    motion.RightFootSpeedQ = 5.0f;
    AvatarFootIK(false, *human, input, memory, *output, *workspace);
    // Compared bit for bit: the last foot is to be kept exactly and not rebuilt through a blend.
    EXPECT_TRUE(SameBits(Goal(1).m_X, last));
    EXPECT_TRUE(IsFinite(Goal(1).m_X.q));
}

TEST_F(AvatarSteps, WithoutGoalWeightsTheSolveStoresTheFeetAndSkipsIK)
{
    SkeletonPoseCopy(*humanoid.local, *output->m_LocalPose);
    SkeletonPoseCopy(*humanoid.global, *output->m_GlobalPose);
    HumanPose& pose = *workspace->m_HumanPose;
    // The solve writes this root into node 0 of the local pose, the one node expected to change.
    pose.m_RootX = xform(float3(0.0f, 1.0f, 0.0f), float4(0, 0, 0, 1), float3(1.0f, 1.0f, 1.0f));
    Goal(0).m_X.t = float3(-0.3f, 0.0f, 0.5f);
    Goal(1).m_X.t = float3(0.3f, 0.0f, -0.5f);
    AvatarSolveIK(*human, input, *workspace, memory, *output, false);
    // The goals are remembered for the next step even though no limb is solved, because
    // stabilisation starts from them.
    EXPECT_TRUE(SameBits(memory.m_LeftFootX, Goal(0).m_X));
    EXPECT_TRUE(SameBits(memory.m_RightFootX, Goal(1).m_X));
    // Nothing but the root node was touched: no global pose, no solve.
    EXPECT_TRUE(SameBits(output->m_LocalPose->m_X[0], pose.m_RootX));
    for (uint32_t i = 1; i < humanoid.skeleton->m_Count; ++i)
        EXPECT_TRUE(SameBits(output->m_LocalPose->m_X[i], humanoid.local->m_X[i])) << i;
    // The global pose is needed only for solving limbs, so it must keep its old contents here.
    EXPECT_TRUE(PosesSameBits(*output->m_GlobalPose, *humanoid.global));
}

TEST_F(AvatarSteps, ASolvedGoalMovesItsLimbAndLeavesNoWeightBehind)
{
    HumanPose& pose = *workspace->m_HumanPose;
    pose.Clear();
    // With the avatar at the origin, a goal can be given directly in the space of the skeleton's
    // global pose.
    memory.m_AvatarX = xform();
    AvatarPrepareIKPass(*human, input, *workspace, memory, *output, true);
    // The prepared pose is local. The hand's position has to be known globally before a goal can
    // be set relative to it.
    SkeletonPoseComputeGlobal(*humanoid.skeleton, *output->m_LocalPose, *output->m_GlobalPose);
    const SkeletonPose& global = *output->m_GlobalPose;
    const int32_t hand = humanoid.Node(kLeftHand);
    // About 0.2 m from where the hand is, since 0.1, 0.15 and 0.1 combine to 0.206.
    const float3 reach(global.m_X[hand].t.x + 0.1f, global.m_X[hand].t.y + 0.15f, global.m_X[hand].t.z + 0.1f);
    Goal(2).m_X.t = reach;
    Goal(2).m_WeightT = 1.0f;
    AvatarSolveIK(*human, input, *workspace, memory, *output, true);
    // The result is read from the local pose, so the global one is computed again before the hand
    // is checked.
    SkeletonPoseComputeGlobal(*humanoid.skeleton, *output->m_LocalPose, *output->m_GlobalPose);
    ExpectNear3(output->m_GlobalPose->m_X[hand].t, reach, 1e-3f, "hand on its goal");
    // A spent weight is cleared, so that the goal does not pull on the limb in the next step
    // unless it is set again.
    EXPECT_EQ(Goal(2).m_WeightT, 0.0f);
}

TEST_F(AvatarSteps, ARestPoseRoundTripsThroughTheRig)
{
    HumanPose& pose = *workspace->m_HumanPose;
    pose.Clear();
    // Moved and turned away from the origin, so that losing the avatar transform on the way to the
    // rig would show at node 0.
    memory.m_AvatarX = xform(float3(1.0f, 0.0f, 2.0f), AboutY(0.5f * kPi), float3(1.0f, 1.0f, 1.0f));
    // The order matters: the first call builds the skeleton pose from the human pose, the solve
    // completes it, and the last call copies it to the rig.
    AvatarPrepareIKPass(*human, input, *workspace, memory, *output, true);
    AvatarSolveIK(*human, input, *workspace, memory, *output, false);
    AvatarRetargetOutput(*human, input, *workspace, memory, *output);

    const SkeletonPose& rigPose = *workspace->m_RigPose;
    EXPECT_TRUE(SameBits(rigPose.m_X[0], memory.m_AvatarX));
    // The human has no data for the prop, so its node must come from the rig's default pose.
    EXPECT_TRUE(SameBits(rigPose.m_X[propNode], rigDefault->m_X[propNode]));
    EXPECT_TRUE(PoseFinite(rigPose));

    // Read the rig's human nodes back as the human skeleton's pose.
    RigPoses scratch(*humanoid.skeleton, heap);
    const int32_t* map = human->m_HumanSkeletonIndexArray.Get();
    // The map goes from human node to rig node, so each human node is fetched from its own place
    // on the rig.
    for (uint32_t i = 0; i < humanoid.skeleton->m_Count; ++i)
        scratch.L().m_X[i] = rigPose.m_X[map[i]];
    HumanPose back;
    back.Clear();
    // The conversion gets a separate scratch pose for each buffer it works in, so that its input
    // and intermediate results do not overwrite each other.
    ASSERT_TRUE(Human::SkeletonPoseToHumanPose(TheHuman(), scratch.L(), back, scratch.G(), scratch.G2(), scratch.L2(), scratch.W(), nullptr));
    // The cleared human pose has all muscles at zero, so the trip to the rig and back must give
    // zeros again.
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        EXPECT_NEAR(back.m_DoFArray[i], 0.0f, 1e-4f) << "muscle " << i;
}
}
