#pragma once
// What the IK, twist and retargeting code shares: the limb of each goal, a node's muscle frame,
// the weight rule of the IK steps and the finiteness check of written poses.
#include <cmath>
#include "Runtime/Animation/Human/HumanBones.h"
#include "Runtime/Animation/Human/HumanPoseParts.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace humanpose
{
// Per goal in pose order: the goal bone (also the limb's end), the limb's top and middle.
struct GoalLimb
{
    int32_t end;
    int32_t top;
    int32_t middle;
};
inline const GoalLimb kGoalLimbs[kHumanGoalCount] = {
    {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg},
    {kRightFoot, kRightUpperLeg, kRightLowerLeg},
    {kLeftHand, kLeftUpperArm, kLeftLowerArm},
    {kRightHand, kRightUpperArm, kRightLowerArm},
};

inline const Axes* NodeAxes(const Human& human, int32_t node)
{
    int32_t id = human.m_Skeleton->m_Node[node].m_AxesId;
    return id >= 0 ? &human.m_Skeleton->m_AxesArray[id] : nullptr;
}

// A node's global rotation turned into its muscle frame's; a node without frame keeps q.
inline __m128 AxesRotation4(const Human& human, int32_t node, __m128 q)
{
    const Axes* axes = NodeAxes(human, node);
    return axes != nullptr ? NormalizeRotation4(math::QuatMul4(q, axes->m_PostQ.Load())) : q;
}

inline __m128 Identity4() { return IdentityRotation4(); }

// Weights above 1 act as 1; at or below 0, and not a number, switch the step off (0).
inline float StepWeight(float w) { return w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f; }

inline bool IsFinite(const xform& x)
{
    const float* f = &x.t.x;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(f[i]) && !(i == 3 || i == 11))
            return false;
    return true;
}

// Human::MusclesToSkeletonPose without the hands: the body bones' local rotations from the
// pose's muscles.
void MusclesToBodyBones(const Human& human, const HumanPose& pose, SkeletonPose& local);

// Human::MoveSwingToParent answering the steps it took.
int32_t MoveSwingToParentSteps(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t parent, int32_t child, int32_t steps, float threshold);

// Every xform of the pose finite; checked in debug builds after each written pose.
inline bool PoseIsFinite(const SkeletonPose& pose)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
        if (!IsFinite(pose.m_X[i]))
            return false;
    return true;
}
}
