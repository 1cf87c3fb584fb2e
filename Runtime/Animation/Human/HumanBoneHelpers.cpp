// Bone-level operations that limb IK, twist distribution and retargeting share. Each keeps the
// local and global poses consistent on the nodes it touches.
#include "Runtime/Animation/Human/HumanLimbs.h"
#include "Runtime/Animation/Internal/ShortestArc.h"
#include "Runtime/Animation/SkeletonAxes.h"
#include "Runtime/Animation/SkeletonOperations.h"

using humanpose::NodeOf;

void Human::DistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t a, int32_t b, const float4& f)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    int32_t nodeA = NodeOf(human, a);
    int32_t nodeB = NodeOf(human, b);
    if (nodeA < 0 || nodeB < 0 || humanpose::NodeAxes(human, nodeA) == nullptr)
        return;
    int32_t parent = skeleton.m_Node[nodeA].m_ParentId;
    // Work rotations relative to a's parent, so a's own parent chain is never read.
    if (parent >= 0)
        work.m_X[parent].q = float4(0, 0, 0, 1);
    SkeletonPoseComputeGlobalQChain(skeleton, local, work, nodeB, nodeA);
    const float4 startA = local.m_X[nodeA].q;
    const float4 childTarget = work.m_X[nodeB].q;

    float4 muscles = SkeletonGetDoF(skeleton, local, nodeA);
    muscles.x *= f.x;
    SkeletonSetDoF(skeleton, local, muscles, nodeA);
    SkeletonAlignAxis(skeleton, startA, local.m_X[nodeA].q, nodeA);

    SkeletonPoseComputeGlobalQChain(skeleton, local, work, nodeB, nodeA);
    work.m_X[nodeB].q = childTarget;
    SkeletonPoseComputeLocalQChain(skeleton, work, local, nodeB, nodeB);
}

void Human::ClampBoneToMuscleRange(const Human& human, const SkeletonPose& reference, HumanPose& scratch, SkeletonPose& global, SkeletonPose& local, int32_t bone, int32_t top)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    int32_t node = NodeOf(human, bone);
    int32_t topNode = NodeOf(human, top);
    if (node < 0 || topNode < 0)
        return;
    BoneToMuscles(human, local, scratch, bone);
    MusclesToBone(human, scratch, local, bone);
    SkeletonPoseComputeGlobalQChain(skeleton, local, global, node, topNode);
    SkeletonAlignNodeAxis(skeleton, reference, global, node);
    SkeletonPoseComputeLocalQChain(skeleton, global, local, node, topNode);
}

void Human::AimBone(const Human& human, const SkeletonPose& target, SkeletonPose& global, SkeletonPose& local, int32_t end, int32_t top)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    int32_t endNode = NodeOf(human, end);
    int32_t topNode = NodeOf(human, top);
    if (endNode < 0 || topNode < 0)
        return;
    __m128 from = global.m_X[topNode].t.Load();
    __m128 u = _mm_sub_ps(global.m_X[endNode].t.Load(), from);
    __m128 v = _mm_sub_ps(target.m_X[endNode].t.Load(), from);
    __m128 turn = math::ShortestArc4(u, v);
    global.m_X[topNode].q.Store(humanpose::NormalizeRotation4(math::QuatMul4(turn, global.m_X[topNode].q.Load())));
    SkeletonPoseComputeLocalChain(skeleton, global, local, topNode, topNode);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, endNode, topNode);
}

void Human::CopyBoneRotation(const Human& human, const SkeletonPose& source, SkeletonPose& global, SkeletonPose& local, int32_t bone)
{
    int32_t node = NodeOf(human, bone);
    if (node < 0)
        return;
    global.m_X[node].q = source.m_X[node].q;
    SkeletonPoseComputeLocalQChain(*human.m_Skeleton, global, local, node, node);
}
