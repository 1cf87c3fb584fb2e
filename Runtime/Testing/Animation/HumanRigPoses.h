/*
 * Holds six skeleton poses for the length of a test and offers small vector and pose checks. The
 * constructor creates the poses and the destructor destroys them with the same allocator, which is
 * kept by reference and has to outlive the struct. Each accessor returns a different slot, so
 * several can be passed to one call without overlapping.
 */
#pragma once
// Work poses for the IK and retargeting tests: a local, a global and scratch poses of one
// skeleton, plus the checks the tests share.
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include <cstring>

struct RigPoses
{
    static const int kCount = 6;
    RigPoses(const Skeleton& skeleton, AnimationAllocator& allocator) : m_Allocator(allocator)
    {
        for (SkeletonPose*& pose : poses)
            pose = CreateSkeletonPose(skeleton, allocator);
    }
    ~RigPoses()
    {
        for (SkeletonPose* pose : poses)
            DestroySkeletonPose(pose, m_Allocator);
    }
    // A copy would hold the same six pointers and destroy them a second time.
    RigPoses(const RigPoses&) = delete;
    RigPoses& operator=(const RigPoses&) = delete;

    SkeletonPose& L() { return *poses[0]; }
    SkeletonPose& G() { return *poses[1]; }
    SkeletonPose& W() { return *poses[2]; }
    SkeletonPose& G2() { return *poses[3]; }
    SkeletonPose& L2() { return *poses[4]; }
    SkeletonPose& W2() { return *poses[5]; }

    SkeletonPose* poses[kCount];
    AnimationAllocator& m_Allocator;
};

inline bool PoseFinite(const SkeletonPose& pose)
{
    for (uint32_t i = 0; i < pose.m_Count; ++i)
    {
        const xform& x = pose.m_X[i];
        if (!IsFinite(x.q) || !std::isfinite(x.t.x) || !std::isfinite(x.t.y) || !std::isfinite(x.t.z) ||
            !std::isfinite(x.s.x) || !std::isfinite(x.s.y) || !std::isfinite(x.s.z))
            return false;
    }
    return true;
}

// Stricter than comparing values: 0.0 and -0.0 differ, while identical NaN patterns match.
inline bool SameBits(const xform& a, const xform& b) { return std::memcmp(&a, &b, sizeof(xform)) == 0; }

inline bool PosesSameBits(const SkeletonPose& a, const SkeletonPose& b)
{
    // The counts are compared first, so memcmp never reads past the shorter pose.
    return a.m_Count == b.m_Count && std::memcmp(a.m_X.Get(), b.m_X.Get(), sizeof(xform) * a.m_Count) == 0;
}

// Angle between two directions in degrees.
inline float AngleDegrees(const float3& a, const float3& b)
{
    float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    float c = (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
    // Rounding can push the cosine slightly past 1, where acos gives NaN. Both vectors need a
    // length above zero; (1, 0, 0) and (0, 2, 0) give 0 / 2 and so 90 degrees.
    c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
    return std::acos(c) * 57.29578f;
}

inline float3 Sub3(const float3& a, const float3& b) { return float3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline float Length(const float3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// Rotation of `radians` about a unit axis.
inline float4 AxisAngle(const float3& axis, float radians)
{
    // The half angle makes a unit quaternion from a unit axis: pi about y gives (0, 1, 0, 0) up to
    // rounding.
    float s = std::sin(0.5f * radians);
    return float4(axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * radians));
}
