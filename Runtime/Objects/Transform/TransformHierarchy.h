#pragma once
// One memory block per root transform: the local position, rotation and scale of every transform
// of the root's tree, their parent slots and subtree sizes, and the change-tracking state that
// other systems consult. Slot 0 is the root. The used slots form one doubly linked list in
// depth-first pre-order (children in their parent's order), so the subtree of slot i is the run
// of deepChildCount[i] slots starting at i along nextIndices; the free slots form a second list
// through the same links, starting at firstFree.
//
// Changes happen on the main thread only. The read-only kernels (TransformKernels.h) may run in
// jobs while the main thread does not change the block.
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Transform/TransformAccess.h"

class Transform;
struct Matrix3x3f;

// One slot's local values, each in a 16-byte vector (the fourth float of position and scale
// carries nothing).
struct alignas(16) TransformTRS
{
    Vector3f position;
    float positionPad;
    Quaternionf rotation;
    Vector3f scale;
    float scalePad;
};

// Scale kinds of TransformHierarchy::localTransformType: the matrix scale classes (0 unit, 1
// uniform, 2 non-uniform) plus this bit for an odd count of negative components.
const int32_t kOddNegativeScaleTransform = 4;

// "OnTransformChanged" flag bits.
enum TransformChangedFlags : uint32_t
{
    kPositionChanged = 0x01,
    kRotationChanged = 0x02,
    kScaleChanged = 0x08,
    kParentTransformChanged = 0x10,
    kParentChanged = 0x80,
    kAwakenedAtRunTime = 0x100,
    kSiblingOrderChanged = 0x200,
    kPendingFlagsMask = 0x3F,
};

// The two runs of slots a subtree copy used.
struct TransformSlotRun
{
    int32_t first;
    int32_t last;
};

struct TransformHierarchy
{
    // What a pose write leaves alone comes first; what it reads comes last, next to the slots'
    // arrays, whose most read ones lead: a lone root's write then stays within a few lines.
    Transform** mainThreadTransforms;
    int32_t* allocatedId;
    uint32_t* hierarchySystemInterest;
    int32_t* localTransformType;
    int32_t* nextIndices;
    int32_t* prevIndices;
    uint64_t scaleInterest;
    uint32_t capacity;
    int32_t firstFree;
    MemLabelIdentifier memLabel;
    // Position in the change dispatch's list of every live block (unregistration clears a
    // system's bits in all of them).
    int32_t liveListIndex;

    int32_t dirtyListIndex;
    uint64_t combinedChangedMask;
    uint64_t positionInterest;
    uint64_t rotationInterest;
    TransformTRS* localTransforms;
    int32_t* parentIndices;
    int32_t* deepChildCount;
    uint32_t* wantsChangedMessage;
    uint8_t* pendingChangeFlags;
    uint64_t* changedBits;
    uint64_t* interestBits;

    // ---- Block management ----------------------------------------------------------------------
    // capacity >= 1. All slots start in the free list in index order.
    static TransformHierarchy* Create(uint32_t capacity, MemLabelIdentifier label);
    // Nothing for null; otherwise leaves the change dispatch's lists and frees the block.
    static void Destroy(TransformHierarchy* hierarchy);

    // Removes first..last from the depth-first list; returns the slot that followed last (-1 at the end).
    int32_t UnlinkRun(int32_t first, int32_t last);
    void InsertRunAfter(int32_t after, int32_t first, int32_t last);
    // The free list restarts after slot (whose next link becomes -1).
    void SplitFreeListAfter(int32_t slot);
    void PushRunToFreeList(int32_t first, int32_t last);
    void AddToDeepChildCount(int32_t slot, int32_t delta);
    // Copies the subtree of source slot into free slots of destination, in depth-first order;
    // with reset the copies start with mask as changed and interest bits and no ids.
    TransformSlotRun CopySubtreeToFreeSlots(int32_t sourceSlot, TransformHierarchy& destination, uint64_t mask, bool reset) const;
    // Copies the subtree into slots 0..n-1 of a fresh block.
    void CopySubtreeToNewBlock(int32_t sourceSlot, TransformHierarchy& destination, uint64_t mask, bool reset) const;
    // The last slot of the slot's subtree in depth-first order.
    int32_t GetLastDescendant(int32_t slot) const;

    void SetLocalTRS(int32_t slot, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void UpdateScaleKind(int32_t slot);
    int32_t GetWorldTransformType(int32_t slot) const;

    int32_t GetOrCreateTransformId(int32_t slot);
    void ReleaseTransformId(int32_t slot);

    bool WantsChangedMessage(int32_t slot) const { return (wantsChangedMessage[slot >> 5] >> (slot & 31)) & 1u; }
    void SetWantsChangedMessage(int32_t slot, bool wants);

    // ---- Change tracking -------------------------------------------------------------------------
    // For every slot of the subtree: changedBits |= mask & interestBits, ORed into combinedChangedMask.
    void SetSubtreeChanged(int32_t slot, uint64_t mask);
    // Propagates the slot's pending "OnTransformChanged" flags down its subtree and sends the
    // message to every slot that wants it; afterwards every pending byte of the subtree is 0.
    void SendTransformChanged(int32_t slot, uint32_t flags);
    // For the subtree: each Transform's access and each parent index from the Transform's father.
    void UpdateBackLinks(int32_t slot);

    void SetHierarchySystemInterested(uint32_t index, int32_t system, bool interested);
    bool IsHierarchySystemInterested(uint32_t index, int32_t system) const;

    // ---- World-space kernels (TransformKernels.cpp) ---------------------------------------------------
    // Pure reads of the block: they may run in jobs while the main thread does not change it.
    // The chain of a slot is its parent, grandparent, ... up to slot 0; nothing is cached.
    void CalculateLocalToWorldMatrix(int32_t slot, Matrix4x4f& out) const;
    void CalculateWorldToLocalMatrix(int32_t slot, Matrix4x4f& out) const;
    Vector3f CalculateWorldPosition(int32_t slot) const;
    Quaternionf CalculateWorldRotation(int32_t slot) const;
    void CalculateWorldPositionAndRotation(int32_t slot, Vector3f& position, Quaternionf& rotation) const;
    void CalculateWorldRotationAndScale(int32_t slot, Matrix3x3f& out) const;
    // q brought from world space into the slot's frame (with the parent's slot: a world rotation made local).
    Quaternionf InverseTransformRotation(int32_t slot, const Quaternionf& q) const;
    Vector3f TransformDirection(int32_t slot, const Vector3f& direction) const;
    Vector3f InverseTransformDirection(int32_t slot, const Vector3f& direction, bool flipOwn) const;
    Vector3f TransformPoint(int32_t slot, const Vector3f& point) const;
    Vector3f InverseTransformPoint(int32_t slot, const Vector3f& point) const;
    Vector3f TransformVector(int32_t slot, const Vector3f& vector) const;
    Vector3f InverseTransformVector(int32_t slot, const Vector3f& vector) const;
    // Rotates the slot about a world axis through its origin; marks the subtree when the local
    // rotation changed and answers whether it did.
    bool RotateAroundWorldAxis(int32_t slot, const Vector3f& axis, float angle);
    // A world position and rotation brought into the space below the slot, root first.
    void WorldToLocalPositionAndRotation(int32_t slot, Vector3f& position, Quaternionf& rotation) const;

    // ---- World pose ------------------------------------------------------------------------------
    // Stores the local values that give the slot the world position, rotation and rotation-free
    // world scale matrix under its current parents, and marks the subtree. True when anything changed.
    bool SetWorldPositionRotationAndScale(int32_t slot, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& worldScale);
    bool SetPositionAndRotation(int32_t slot, const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& worldScale)
    {
        return SetWorldPositionRotationAndScale(slot, position, rotation, worldScale);
    }
};

// Rotation normalised for storage: the identity when its squared length is at most 1e-30. Inline:
// every transform write runs it, and a call costs more than the division.
inline Quaternionf NormalizeSafeForStorage(const Quaternionf& q)
{
    const float lengthSquared = Dot(q, q);
    if (lengthSquared > 1e-30f)
        return q / __builtin_sqrtf(lengthSquared);
    return Quaternionf::Identity();
}
// 1/s per component to full precision; 0 where |s| < 1e-9, so a zero scale collapses its axis.
Vector3f SafeReciprocalScale(const Vector3f& s);
