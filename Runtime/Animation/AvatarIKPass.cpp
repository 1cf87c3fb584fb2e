#include "Runtime/Animation/AvatarIKPass.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
// Allowed speeds at or below 0.1 m/s (10 degrees/s) hold the foot; above 1 m/s (100 degrees/s)
// the foot may move twice as fast as the body and the clip say.
const float kLinearHold = 0.1f;
const float kLinearDouble = 1.0f;
const float kAngularHold = 0.17453292f;
const float kAngularDouble = 1.7453293f;

// The human records the steps work on exist (a human avatar whose rig skeleton is set).
bool HasHumanRecords(const AvatarConstant& constant, const AvatarWorkspace& workspace, const AvatarOutput& output)
{
    return AvatarConstantIsHuman(constant) && workspace.m_HumanPose != nullptr && workspace.m_BaseHumanPose != nullptr &&
        output.m_LocalPose != nullptr && output.m_GlobalPose != nullptr && output.m_WorkPose != nullptr;
}

float Allowance(float allowed, float hold, float twice)
{
    if (!(allowed > hold))
        return 0.0f;
    return allowed > twice ? 2.0f * allowed : allowed;
}

// The share of a move of `needed` per second that `allowance` per second lets through.
float AllowedShare(float allowance, float needed)
{
    return needed > allowance ? allowance / needed : 1.0f;
}

void ClearGoalWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = float4();
}

bool NeedsIK(const HumanPose& pose)
{
    const float4& look = pose.m_LookAtWeight;
    if (look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f)
        return true;
    for (const HumanGoal& goal : pose.m_GoalArray)
        if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
            return true;
    return false;
}

// Moves the last update's foot toward the goal no faster than allowed over `dt` seconds.
void StabilizeFoot(xform& foot, const xform& goal, float allowedLinear, float allowedAngular, float dt)
{
    const __m128 inverse = math::QuatConjugate4(foot.q.Load());
    __m128 p = math::QuatRotate4(inverse, _mm_sub_ps(goal.t.Load(), foot.t.Load()));
    const float length = math::Length3(p);
    if (length > 0.0f)
        p = _mm_mul_ps(p, math::Splat(AllowedShare(Allowance(allowedLinear, kLinearHold, kLinearDouble), length / dt)));
    float4 angles = QuatToAngleVector(float4(math::QuatMul4(inverse, goal.q.Load())));
    const float size = math::Length3(angles.Load());
    float4 r(0.0f, 0.0f, 0.0f, 1.0f);
    if (size > 0.0f)
    {
        angles = float4(_mm_mul_ps(angles.Load(), math::Splat(AllowedShare(Allowance(allowedAngular, kAngularHold, kAngularDouble), size / dt))));
        r = AngleVectorToQuat(angles);
    }
    const __m128 moved = _mm_add_ps(foot.t.Load(), math::QuatRotate4(foot.q.Load(), _mm_mul_ps(p, foot.s.Load())));
    foot.q.Store(math::QuatMul4(foot.q.Load(), r.Load()));
    foot.t.Store(moved);
}
}

void AvatarPrepareIKPass(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output, bool bodyFromEvaluatedPose)
{
    if (!HasHumanRecords(constant, workspace, output))
        return;
    HumanPose& pose = *workspace.m_HumanPose;
    HumanPose& base = *workspace.m_BaseHumanPose;
    const xform avatarX = memory.m_AvatarX;
    HumanPose goals;
    goals.Clear();
    const HumanPose* goalPose = nullptr;
    if (bodyFromEvaluatedPose)
        HumanPose::Copy(base, pose, false);
    else
    {
        // The body stays where the base pose of the evaluation put it; the goals are the pose's.
        HumanPose::Copy(goals, pose, false);
        goalPose = &goals;
    }
    // A human whose scale cannot place a pose is not converted; its skeleton poses stay.
    if (!Human::HumanPoseToSkeletonPose(*constant.m_Human, base, goalPose, avatarX, pose, *output.m_LocalPose, *output.m_GlobalPose))
        return;
    ClearGoalWeights(pose);
    if (input.m_ApplyFootIK)
    {
        AvatarFootIK(true, constant, input, memory, output, workspace);
        AvatarFootIK(false, constant, input, memory, output, workspace);
    }
}

void AvatarFootIK(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarOutput& output,
    AvatarWorkspace& workspace)
{
    if (!AvatarConstantIsHuman(constant) || workspace.m_HumanPose == nullptr)
        return;
    const Human& human = *constant.m_Human;
    HumanGoal& goal = workspace.m_HumanPose->m_GoalArray[left ? 0 : 1];
    xform& foot = left ? memory.m_LeftFootX : memory.m_RightFootX;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    if (input.m_StabilizeFeet && !memory.m_FirstEval)
    {
        const float dt = input.m_DeltaTime;
        // A step of no time has no speed to move by (0 / 0 would reach the goal as NaN): the
        // foot of the last step holds.
        if (dt > 0.0f)
        {
            const xform& avatarX = memory.m_AvatarX;
            const xform& moved = output.m_RootMotionX;
            const __m128 inverse = math::QuatConjugate4(avatarX.q.Load());
            const float bodyLinear = math::Length3(math::QuatRotate4(inverse, _mm_sub_ps(moved.t.Load(), avatarX.t.Load()))) / dt;
            const float bodyAngular = math::Length3(QuatToAngleVector(float4(math::QuatMul4(inverse, moved.q.Load()))).Load()) / dt;
            const MotionOutput* motion = workspace.m_MotionOutput;
            const float footLinear = motion == nullptr ? 0.0f : (left ? motion->LeftFootSpeedT : motion->RightFootSpeedT);
            const float footAngular = motion == nullptr ? 0.0f : (left ? motion->LeftFootSpeedQ : motion->RightFootSpeedQ);
            StabilizeFoot(foot, goal.m_X, bodyLinear + footLinear, bodyAngular + footAngular, dt);
        }
        goal.m_X = foot;
    }
    // The feet stand apart by the avatar's spacing, sideways in the goal's frame, on the ground plane.
    const float side = (left ? -1.0f : 1.0f) * human.m_Scale * human.m_FeetSpacing;
    float4 offset(math::QuatRotate4(goal.m_X.q.Load(), float3(0.0f, 0.0f, side).Load()));
    offset.y = 0.0f;
    offset.w = 0.0f;
    goal.m_X.t.Store(_mm_add_ps(goal.m_X.t.Load(), _mm_mul_ps(offset.Load(), memory.m_AvatarX.s.Load())));
}

void AvatarSolveIK(const AvatarConstant& constant, const AvatarInput&, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output, bool computeHints)
{
    if (!HasHumanRecords(constant, workspace, output))
        return;
    const Human& human = *constant.m_Human;
    HumanPose& pose = *workspace.m_HumanPose;
    SkeletonPose& local = *output.m_LocalPose;
    SkeletonPose& global = *output.m_GlobalPose;
    const bool ik = NeedsIK(pose);
    local.m_X[0] = pose.m_RootX;
    if (computeHints || ik)
    {
        SkeletonPoseComputeGlobal(*human.m_Skeleton, local, global);
        if (computeHints)
            for (int32_t g = 0; g < int32_t(kHumanGoalCount); ++g)
                pose.m_GoalArray[g].m_HintT = Human::GetHintPosition(human, global, g);
        if (ik)
            Human::ApplyIK(human, pose, local, global, *output.m_WorkPose);
    }
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    ClearGoalWeights(pose);
}

void AvatarRetargetOutput(const AvatarConstant& constant, const AvatarInput&, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output)
{
    const Skeleton* rig = constant.m_AvatarSkeleton.Get();
    if (!HasHumanRecords(constant, workspace, output) || workspace.m_RigPose == nullptr || rig == nullptr)
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    SkeletonPose& global = *output.m_GlobalPose;
    SkeletonPose& rigPose = *workspace.m_RigPose;
    // From here the global pose holds the twist-solved local pose.
    SkeletonPoseCopy(*output.m_LocalPose, global);
    Human::ApplyLimbTwist(human, global, *output.m_WorkPose);

    if (const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get())
        SkeletonPoseCopy(*avatarPose, rigPose);
    rigPose.m_X[0] = memory.m_AvatarX;

    const int32_t* map = constant.m_HumanSkeletonIndexArray.Get();
    const uint32_t count = map != nullptr ? constant.m_HumanSkeletonIndexCount : 0;
    // The rig node that carries the human root; the hips move onto it, keeping their placement.
    const int32_t carrier = count != 0 ? map[0] : -1;
    const int32_t hips = 1;
    if (carrier >= 0 && humanSkeleton.m_Count > uint32_t(hips))
    {
        SkeletonPoseComputeGlobalChain(humanSkeleton, global, global, hips, hips);
        SkeletonPoseComputeGlobalChain(*rig, rigPose, rigPose, carrier, 0);
        global.m_X[0] = rigPose.m_X[carrier];
        SkeletonPoseComputeLocalChain(*rig, rigPose, rigPose, carrier, 0);
        SkeletonPoseComputeLocalChain(humanSkeleton, global, global, hips, hips);
        global.m_X[0] = rigPose.m_X[carrier];
    }
    // A stored map may leave a human node without a rig node (-1): that node is not written.
    for (uint32_t i = 0; i < count; ++i)
        if (map[i] >= 0)
            rigPose.m_X[map[i]] = global.m_X[i];
}
