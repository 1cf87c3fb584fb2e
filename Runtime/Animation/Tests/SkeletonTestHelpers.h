#pragma once
// Small skeletons and poses for the skeleton, pose maths and solver tests.
#include <cmath>
#include "Runtime/Animation/SkeletonOperations.h"

// A chain of `count` nodes, each the child of the one before, node i with identifier 100 + i
// and, when `withAxes`, its own Axes i.
inline Skeleton* MakeChainSkeleton(uint32_t count, AnimationAllocator& allocator, bool withAxes = false)
{
    Skeleton* skeleton = CreateSkeleton(count, withAxes ? count : 0, allocator);
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_Node[i].m_AxesId = withAxes ? int32_t(i) : -1;
        skeleton->m_ID[i] = 100 + i;
    }
    return skeleton;
}

inline float4 AxisAngle(float x, float y, float z, float radians)
{
    float length = std::sqrt(x * x + y * y + z * z);
    float s = std::sin(radians * 0.5f) / length;
    return float4(x * s, y * s, z * s, std::cos(radians * 0.5f));
}

inline float Distance(const float3& a, const float3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The same rotation up to sign and rounding.
inline float QuatDifference(const float4& a, const float4& b)
{
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return std::fabs(1.0f - d);
}
