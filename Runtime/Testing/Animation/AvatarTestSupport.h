#pragma once
// A small humanoid avatar constant for the avatar and animator tests: a chain rig of five nodes
// (ids 100 to 104) whose nodes 101, 102 and 104 form the human skeleton, built in a chunk pool.
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace avatartest
{
inline AvatarConstant* MakeHumanoidConstant(AnimationAllocator& pool, uint32_t missingHumanId = 104)
{
    Skeleton* rig = CreateSkeleton(5, 0, pool);
    SkeletonPose* rigPose = CreateSkeletonPose(*rig, pool);
    for (uint32_t i = 0; i < 5; ++i)
    {
        rig->m_Node[i].m_ParentId = int32_t(i) - 1;
        rig->m_ID[i] = 100 + i;
        rigPose->m_X[i].t = float3(0.0f, float(i), 0.0f);
    }
    Skeleton* humanSkeleton = CreateSkeleton(3, 3, pool);
    const uint32_t ids[] = {101, 102, missingHumanId};
    for (int32_t i = 0; i < 3; ++i)
    {
        humanSkeleton->m_Node[i].m_ParentId = i - 1;
        humanSkeleton->m_Node[i].m_AxesId = i;
        humanSkeleton->m_ID[i] = ids[i];
    }
    SkeletonPose* humanPose = CreateSkeletonPose(*humanSkeleton, pool);
    Human* human = CreateHuman(humanSkeleton, humanPose, 1, 1, pool);
    human->m_HumanBoneIndex[kHips] = 0;
    human->m_HumanBoneIndex[kSpine] = 1;
    human->m_HumanBoneIndex[kHead] = 2;
    human->m_Scale = 1.5f;
    return CreateAvatarConstant(rig, rigPose, nullptr, human, nullptr, -1, xform(), pool);
}
}
