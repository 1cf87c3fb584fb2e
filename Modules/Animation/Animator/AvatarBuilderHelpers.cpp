#include "Modules/Animation/Animator/AvatarBuilderHelpers.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Transform.h"

void MarkNodePath(const Skeleton& skeleton, uint64_t* bits, int32_t start, int32_t stop)
{
    int32_t node = start;
    // Parents have smaller indices than their nodes, so a valid walk takes at most m_Count steps;
    // the bound also stops a damaged parent chain from cycling.
    for (uint32_t steps = 0; steps < skeleton.m_Count && node >= 0 && uint32_t(node) < skeleton.m_Count; ++steps)
    {
        bits[uint32_t(node) / 64] |= uint64_t(1) << (uint32_t(node) % 64);
        if (node == stop)
            return;
        node = skeleton.m_Node[node].m_ParentId;
    }
}

void ReadBonePoses(SkeletonPose& pose, Transform* const* bones, uint32_t count)
{
    for (uint32_t i = 0; i < count && i < pose.m_Count; ++i)
    {
        Transform& t = *bones[i];
        const Vector3f p = t.GetLocalPosition();
        const Quaternionf q = t.GetLocalRotation();
        const Vector3f s = t.GetLocalScale();
        pose.m_X[i].t = float3(p.x, p.y, p.z);
        pose.m_X[i].q = float4(q.x, q.y, q.z, q.w);
        pose.m_X[i].s = float3(s.x, s.y, s.z);
    }
}
