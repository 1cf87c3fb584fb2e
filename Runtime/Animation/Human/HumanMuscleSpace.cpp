// Muscle values of a human pose to the local rotations of the human's bones and back, the folding
// of muscles whose optional bone is absent, and queries on a bone's muscle frame. The human's
// indices are checked once when it is loaded; these loops trust them.
#include "Runtime/Animation/Human/HumanBones.h"
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/Human/HumanPoseParts.h"
#include "Runtime/Animation/SkeletonAxes.h"

namespace
{
using humanpose::IsPresent;
using humanpose::NodeOf;
// The muscle's axis (0 x, 1 y, 2 z) on its bone.
int32_t AxisOfMuscle(int32_t muscle, int32_t bone)
{
    for (int32_t axis = 0; axis < 3; ++axis)
        if (MuscleFromBone(bone, axis) == muscle)
            return axis;
    return -1;
}

void AddAndClear(float* values, int32_t to, int32_t from, float factor)
{
    values[to] += factor * values[from];
    values[from] = 0.0f;
}
}

void Human::MusclesToBone(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone)
{
    if (!IsPresent(human, bone))
        return;
    BoneMuscleTriple columns = MusclesOfBone(bone);
    float4 v;
    for (int32_t axis = 0; axis < 3; ++axis)
        v[axis] = columns.muscle[axis] >= 0 ? pose.m_DoFArray[columns.muscle[axis]] : 0.0f;
    SkeletonSetDoF(*human.m_Skeleton, local, v, NodeOf(human, bone));
}

void humanpose::MusclesToBodyBones(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    int32_t nodes[kHumanBoneCount];
    float4 values[kHumanBoneCount];
    uint32_t count = 0;
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        if (!IsPresent(human, bone))
            continue;
        BoneMuscleTriple columns = MusclesOfBone(bone);
        for (int32_t axis = 0; axis < 3; ++axis)
            values[count][axis] = columns.muscle[axis] >= 0 ? pose.m_DoFArray[columns.muscle[axis]] : 0.0f;
        nodes[count++] = NodeOf(human, bone);
    }
    SkeletonSetDoFs(*human.m_Skeleton, local, values, nodes, count);
}

void Human::MusclesToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& local)
{
    humanpose::MusclesToBodyBones(human, pose, local);
    if (human.m_HasLeftHand)
        Hand::HandPoseToSkeletonPose(*human.m_LeftHand, *human.m_Skeleton, pose.m_LeftHandPose, local);
    if (human.m_HasRightHand)
        Hand::HandPoseToSkeletonPose(*human.m_RightHand, *human.m_Skeleton, pose.m_RightHandPose, local);
}

void Human::BoneToMuscles(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone)
{
    if (!IsPresent(human, bone))
        return;
    float4 v = SkeletonGetDoF(*human.m_Skeleton, local, NodeOf(human, bone));
    BoneMuscleTriple columns = MusclesOfBone(bone);
    for (int32_t axis = 2; axis >= 0; --axis)
        if (columns.muscle[axis] >= 0)
            pose.m_DoFArray[columns.muscle[axis]] = v[axis];
}

void Human::SkeletonPoseToMuscles(const Human& human, const SkeletonPose& local, HumanPose& pose)
{
    int32_t bones[kHumanBoneCount], nodes[kHumanBoneCount];
    float4 values[kHumanBoneCount];
    uint32_t count = 0;
    for (int32_t bone = 1; bone < kHumanBoneCount; ++bone)
    {
        if (!IsPresent(human, bone))
            continue;
        bones[count] = bone;
        nodes[count++] = NodeOf(human, bone);
    }
    SkeletonGetDoFs(*human.m_Skeleton, local, nodes, count, values);
    for (uint32_t i = 0; i < count; ++i)
    {
        BoneMuscleTriple columns = MusclesOfBone(bones[i]);
        for (int32_t axis = 2; axis >= 0; --axis)
            if (columns.muscle[axis] >= 0)
                pose.m_DoFArray[columns.muscle[axis]] = values[i][axis];
    }
    if (human.m_HasLeftHand)
        Hand::SkeletonPoseToHandPose(*human.m_LeftHand, *human.m_Skeleton, local, pose.m_LeftHandPose, 0.0f);
    if (human.m_HasRightHand)
        Hand::SkeletonPoseToHandPose(*human.m_RightHand, *human.m_Skeleton, local, pose.m_RightHandPose, 0.0f);
}

void HumanPose::AdjustMusclesForMissingBones(const Human& human, HumanPose& pose)
{
    float* muscles = pose.m_DoFArray;
    if (!IsPresent(human, kNeck))
        for (int32_t i = 0; i < 3; ++i)
            AddAndClear(muscles, 12 + i, 9 + i, 1.0f);
    if (!IsPresent(human, kUpperChest))
        for (int32_t i = 0; i < 3; ++i)
            AddAndClear(muscles, 3 + i, 6 + i, 0.5f);
    if (!IsPresent(human, kChest))
        for (int32_t i = 0; i < 3; ++i)
            AddAndClear(muscles, 0 + i, 3 + i, 1.0f);
    // A missing shoulder's lift and swing move, scaled, to the upper arm.
    if (!IsPresent(human, kLeftShoulder))
    {
        AddAndClear(muscles, 39, 37, 0.15f);
        AddAndClear(muscles, 40, 38, 0.28125f);
    }
    if (!IsPresent(human, kRightShoulder))
    {
        AddAndClear(muscles, 48, 46, 0.15f);
        AddAndClear(muscles, 49, 47, 0.28125f);
    }
}

int32_t Human::GetMuscleRange(const Human& human, int32_t muscle, float& minimum, float& maximum)
{
    int32_t bone = BoneFromMuscle(muscle);
    Axes axes;
    GetBoneAxes(axes, human, bone);
    int32_t axis = AxisOfMuscle(muscle, bone);
    if (axis < 0)
    {
        minimum = axes.m_Limit.m_Min.x;
        maximum = axes.m_Limit.m_Max.x;
        return axis;
    }
    minimum = axes.m_Limit.m_Min[axis];
    maximum = axes.m_Limit.m_Max[axis];
    return axis;
}

void Human::GetBoneAxes(Axes& axes, const Human& human, int32_t bone)
{
    axes = Axes();
    if (bone < 0 || bone >= kHumanBoneCount || !IsPresent(human, bone))
        return;
    int32_t axesId = human.m_Skeleton->m_Node[NodeOf(human, bone)].m_AxesId;
    if (axesId >= 0)
        axes = human.m_Skeleton->m_AxesArray[axesId];
}

float4 Human::BoneToAxesRotation(const Human& human, int32_t node, const float4& q)
{
    const Axes& axes = human.m_Skeleton->m_AxesArray[human.m_Skeleton->m_Node[node].m_AxesId];
    return float4(humanpose::NormalizeRotation4(math::QuatMul4(q.Load(), axes.m_PostQ.Load())));
}

float4 Human::AxesToBoneRotation(const Human& human, int32_t node, const float4& q)
{
    const Axes& axes = human.m_Skeleton->m_AxesArray[human.m_Skeleton->m_Node[node].m_AxesId];
    return float4(humanpose::NormalizeRotation4(math::QuatMul4(q.Load(), math::QuatConjugate4(axes.m_PostQ.Load()))));
}

void Human::CopyAxes(const Human& source, Human& destination)
{
    const Skeleton& from = *source.m_Skeleton;
    Skeleton& to = *destination.m_Skeleton;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!IsPresent(source, bone) || !IsPresent(destination, bone))
            continue;
        int32_t fromId = from.m_Node[NodeOf(source, bone)].m_AxesId;
        int32_t toId = to.m_Node[NodeOf(destination, bone)].m_AxesId;
        if (fromId >= 0 && toId >= 0)
            to.m_AxesArray[toId] = from.m_AxesArray[fromId];
    }
}

void Human::GetHandleX(xform& x, const Human& human, uint32_t handle)
{
    const HumanHandle& h = human.m_Handles[handle];
    int32_t node = NodeOf(human, int32_t(h.m_ParentHumanIndex));
    const xform& n = human.m_SkeletonPose->m_X[node];
    xform y;
    math::ComposeXform(n, h.m_X, y);
    __m128 inverseFrame = math::QuatConjugate4(BoneToAxesRotation(human, node, n.q).Load());
    x.t.Store(math::QuatRotate4(inverseFrame, _mm_sub_ps(y.t.Load(), n.t.Load())));
    x.q.Store(math::QuatMul4(inverseFrame, y.q.Load()));
    x.s = y.s;
}
