#pragma once
// Creating, copying and converting skeletons and their poses at run time. Every block comes from
// an AnimationAllocator and goes back to the same one; an array of count 0 is never allocated
// and its pointer stays null. Node indices passed in are the caller's to keep valid: loaded data
// is checked once with SkeletonIsValid, so these loops check nothing per call.
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/Skeleton.h"

// An affine matrix: three rotation-and-scale columns and the translation column.
struct alignas(16) AffineMatrix
{
    float4 m_Columns[4];
};

struct SkeletonMatrixPose
{
    int32_t m_Count = 0;
    OffsetPtr<AffineMatrix> m_X;
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;

    DECLARE_SERIALIZE_NO_PPTR(SkeletonMaskElement)
};

struct SkeletonMask
{
    int32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    DECLARE_SERIALIZE_NO_PPTR(SkeletonMask)
};

// ---- Creation ----------------------------------------------------------------------------------

// Nodes (-1, -1), identifiers 0, default Axes. Null when any block cannot be had.
Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, AnimationAllocator& allocator);
void DestroySkeleton(Skeleton* skeleton, AnimationAllocator& allocator);
// One identity transform per node of the skeleton.
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, AnimationAllocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, AnimationAllocator& allocator);
SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, AnimationAllocator& allocator);
void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, AnimationAllocator& allocator);
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, AnimationAllocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, AnimationAllocator& allocator);

void XformIdentity(xform& x);
void AffineMatrixIdentity(AffineMatrix& m);
AffineMatrix XformToMatrix(const xform& x);

// ---- Copies ------------------------------------------------------------------------------------

// The destination's arrays must hold the source's counts.
void SkeletonCopy(const Skeleton& source, Skeleton& destination);
// The first min(source, destination) entries.
void SkeletonPoseCopy(const SkeletonPose& source, SkeletonPose& destination);
void SkeletonPoseToMatrices(const SkeletonPose& source, SkeletonMatrixPose& destination);
// Source entry i to destination entry map[i], for i < count.
void SkeletonPoseCopyIndexed(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);
void SkeletonPoseToMatricesIndexed(const SkeletonPose& source, SkeletonMatrixPose& destination, uint32_t count, const int32_t* map);
// Each source node to the first destination node with its identifier; unmatched ones skipped.
void SkeletonPoseCopyByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, SkeletonPose& destination);
void SkeletonPoseToMatricesByID(const Skeleton& sourceSkeleton, const SkeletonPose& source, const Skeleton& destinationSkeleton, SkeletonMatrixPose& destination);

// ---- Lookups -----------------------------------------------------------------------------------

// From `node` up through its ancestors, the first whose identifier is `id`; -1 when none.
int32_t SkeletonFindAncestorWithID(const Skeleton& skeleton, int32_t node, uint32_t id);
// map[i] = the first destination node with source node i's identifier, -1 when none.
void SkeletonBuildIndexMap(int32_t* map, const Skeleton& source, const Skeleton& destination);
// reverse[j] = the source node mapped onto destination node j (the later one wins), -1 when none.
void SkeletonBuildReverseIndexMap(int32_t* reverse, const int32_t* map, const Skeleton& source, const Skeleton& destination);
// ORs `bits` into masks[node] and each ancestor's entry, up to and including `stop`.
void SkeletonFlagChain(const Skeleton& skeleton, uint32_t* masks, int32_t node, int32_t stop, uint32_t bits);

// ---- Local and global conversions (both poses of the same skeleton) ---------------------------

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
// The first `count` nodes only (all when count exceeds the skeleton's); parents come before
// their children, so these globals are whole.
void SkeletonPoseComputeGlobalFirst(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, uint32_t count);
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// The node, after its ancestors up to `stop`; the stop itself is recomputed from its parent's
// global as that stands.
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
// The node, then each ancestor in turn, ending after `stop`.
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
// Rotations only, normalised.
void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global);
void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global, int32_t node, int32_t stop);
