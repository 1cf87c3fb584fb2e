#pragma once
// The rig of an avatar and one pose of it. A Skeleton lists its nodes (parent and muscle frame),
// one 32-bit identifier per node and the muscle frames (Axes); a SkeletonPose holds one xform per
// node. Both live inside position-independent constant blocks, linked by OffsetPtr.
//
// A node's parent always has a smaller index than the node, so whole poses convert between
// local and global space in one pass in index order. Loaded data is checked for that (and for
// the other index rules) by SkeletonIsValid before anything evaluates it.
#include <cstdint>
#include "Runtime/Animation/AnimationMath.h"
#include "Runtime/Transfer/OffsetPtr.h"

struct SkeletonNode
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;

    static constexpr uint64_t kMinStoredSize = 8;
    DECLARE_SERIALIZE_NO_PPTR(Node)
};

struct AxesLimit
{
    float3 m_Min;
    float3 m_Max;

    DECLARE_SERIALIZE_NO_PPTR(Limit)
};

// The muscle frame of a node. The default (a positive minimum and a negative maximum) passes
// muscle values through as angles unchanged, with the Euler composition.
struct alignas(16) Axes
{
    float4 m_PreQ;
    float4 m_PostQ;
    float3 m_Sgn;
    AxesLimit m_Limit;
    float m_Length;
    // Stored as an unsigned number; read as a signed composition type.
    uint32_t m_Type;

    static const uint32_t kEulerType = 3;

    Axes();

    static constexpr uint64_t kMinStoredSize = 76;
    DECLARE_SERIALIZE_NO_PPTR(Axes)
};

struct Skeleton
{
    // The node array and the identifier array share this count.
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;

    // The first node whose identifier is `id`, -1 when none.
    int32_t FindNodeIndex(uint32_t id) const;

    static constexpr uint64_t kMinStoredSize = 12;
    DECLARE_SERIALIZE_NO_PPTR(Skeleton)
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;

    static constexpr uint64_t kMinStoredSize = 4;
    DECLARE_SERIALIZE_NO_PPTR(SkeletonPose)
};

// Every parent below its node (or -1), every axes index within the axes array (or -1), and
// arrays present for non-zero counts. Logs nothing.
bool SkeletonIsValid(const Skeleton& skeleton);
