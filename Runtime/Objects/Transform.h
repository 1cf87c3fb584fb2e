#pragma once
// A game object's place in the world: its parent, its children in order, and its local position,
// rotation and scale. The values live in the TransformHierarchy block of the transform's root
// (one block per tree, shared by all its transforms); the Transform keeps its (block, slot) pair,
// its tree links as objects and a copy of its local values that serialization reads and writes.
// World values are computed from the parent chain on demand, never cached.
//
// A tree has a block once one of its transforms was awakened (or EnsureHierarchy was called);
// until then only the object links and the copied local values exist. Main thread only; jobs read
// transforms through TransformAccess.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/Transform/TransformAccess.h"

struct Matrix3x3f;
struct Matrix4x4f;
class MessageIdentifier;
class Transform;

// One world position and rotation for Transform::SetPositionsAndRotations. The access, when the
// writer kept one, is the transform's block and slot as read under a structure stamp
// (TransformStructureStamp.h): the write then finds the block without reading the Transform.
struct TransformPoseWrite
{
    Transform* transform;
    Vector3f position;
    Quaternionf rotation;
    // Null (as when left out of a brace list): none kept.
    TransformAccess access;
};

// The same writes as parallel arrays, entry k of each being write k: a writer that keeps its
// transforms and accesses in arrays of its own hands them over as they are, and its positions
// and rotations as it computed them, without packing each write.
struct TransformPoseWriteColumns
{
    Transform* const* transforms;
    const TransformAccess* accesses;
    const Vector3f* positions;
    const Quaternionf* rotations;
};

class Transform : public Component
{
    DECLARE_OBJECT_CLASS(Transform, Component)
public:
    typedef dynamic_array<Transform*> TransformComList;

    // SetParent option: keep the world position, rotation and scale.
    static const uint32_t kWorldPositionStays = 1;

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Repairs loaded fields: non-finite values, degenerate rotations, broken or looping links.
    void CheckConsistency() override;
    // Runs after this transform took the place of another one on its game object.
    virtual void ResetAfterReplacement() {}
    // Runs when this transform, replacing another, has just taken over its local values.
    virtual void TookOverReplacedValues() {}
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    // Mode 1: the game object's whole subtree is about to be destroyed; it leaves its parent and
    // its parent's block. Other modes: only the slot's transform id is given back.
    void RemoveFromParentForDestroy(int32_t mode);
    // Leaves the hierarchy so that the transforms that stay alive keep consistent links.
    void MainThreadCleanup() override;
    uint32_t GetSupportedMessages() override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    // ---- Hierarchy block -----------------------------------------------------------------------------
    TransformAccess GetTransformAccess() const { return m_Access; }
    uint32_t GetTransformIndex() const { return m_Access.index; }
    int32_t GetHierarchyCount();
    int32_t GetHierarchyCapacity();
    uint32_t GetLastDescendantIndex();
    void EnsureHierarchy();
    // Builds one new block for the whole tree that holds this transform.
    void RebuildHierarchy();
    // Replaces the tree's block by one of the given capacity (at least the tree's count).
    void SetHierarchyCapacity(uint32_t capacity);
    void EnsureHierarchyCapacity(uint32_t extra);
    void SyncSerializedTRS();
    void ApplySerializedTRS();
    // Writes every slot's values back to its Transform and leaves the whole tree without a block.
    void ReleaseHierarchyWithWriteBack();
    // The same for a tree that is about to be destroyed whole, this transform its block's root:
    // every slot's transform id goes back to the pool as if each transform had left one by one.
    void ReleaseHierarchyForDestroy();
    // The serialized local values of another transform, for one that replaces it.
    void CopySerializedTRSFrom(const Transform& source);

    // ---- Reads -----------------------------------------------------------------------------------------
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    Vector3f GetPosition();
    Quaternionf GetRotation();
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    int32_t GetWorldTransformType();
    Matrix4x4f GetLocalToWorldMatrix();
    void GetLocalToWorldMatrix(Matrix4x4f& out);
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    void GetWorldScale3x3(Matrix3x3f& out);
    Vector3f GetLossyScale();
    // Degrees.
    Vector3f GetLocalEulerAngles(RotationOrder order = kOrderDefault);
    Vector3f TransformPoint(const Vector3f& p);
    Vector3f InverseTransformPoint(const Vector3f& p);
    Vector3f TransformVector(const Vector3f& v);
    Vector3f InverseTransformVector(const Vector3f& v);
    Vector3f TransformDirection(const Vector3f& d);
    Vector3f InverseTransformDirection(const Vector3f& d);
    Vector3f GetPositionForLocalPointAt(const Vector3f& worldPoint, const Vector3f& localPoint);
    bool GetHasChanged();

    // ---- Writes (each compares first; nothing happens when nothing changed) --------------------------
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // SetPositionAndRotation for each write in order, except that the change systems in
    // unmarkedSystems are not marked: a system that wrote the poses itself keeps them out of its
    // own change queries without a gather afterwards. Parents must come before their children.
    // The writes' accesses are used while the structure stamp is accessStamp (0: never); once it
    // moved, each write finds its block through its transform.
    static void SetPositionsAndRotations(const TransformPoseWrite* writes, size_t count, uint64_t unmarkedSystems, uint64_t accessStamp = 0);
    static void SetPositionsAndRotations(const TransformPoseWriteColumns& writes, size_t count, uint64_t unmarkedSystems, uint64_t accessStamp);
    // Degrees.
    void SetLocalEulerAngles(const Vector3f& angles, RotationOrder order = kOrderDefault);
    void RotateAroundLocal(const Vector3f& axis, float angleRadians);
    void RotateAround(const Vector3f& axis, float angleRadians);
    void MoveLocalPointTo(const Vector3f& worldPoint, const Vector3f& localPoint);
    // Silent forms: the flags wait in the slot's pending byte for SendPendingTransformChanged.
    void SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extraMask = 0);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extraMask = 0);
    void SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extraMask = 0);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    void RoundLocalPositionAndScale();
    void SendPendingTransformChanged(uint32_t extraFlags = 0);

    void SetHasChanged(bool changed);
    void NotifyTransformChanged(uint32_t flags);
    void NotifyTransformChangedWithHierarchyMessages(uint32_t flags);
    void QueueChangedHierarchy();
    void SetChangeSystemInterested(int32_t system, bool interested);
    void SetHierarchySystemInterested(int32_t system, bool interested);
    // The transform's game object first, then every descendant's, in child order. The receivers
    // are collected before the first send, so a receiver may change the tree.
    void SendMessageToHierarchy(const MessageIdentifier& message);

    // ---- Tree -----------------------------------------------------------------------------------------
    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform& GetChild(size_t index) const { return *m_Children[index]; }
    // The topmost ancestor, this transform when it has no parent.
    Transform& GetRoot();
    int32_t GetDepth() const;
    bool IsChildOf(const Transform* other) const;
    // Refused (false, nothing changed) while this or the new parent's game object is being
    // destroyed, when the new parent is this transform or one of its descendants, and with an
    // error while the current or new parent's game object is being activated or deactivated.
    bool SetParent(Transform* parent, uint32_t options = kWorldPositionStays);
    // Links a parentless child as this transform's last child, both ends and nothing else (no
    // hierarchy block, message or scene): for objects being written to a file, not yet live.
    void AppendChildBare(Transform& child);
    void SetSiblingIndex(int32_t index, bool notify = true);
    void MoveAfterSibling(Transform* other, bool notify = true);
    int32_t GetSiblingIndex() const;
    Transform* GetPreviousSibling() const;
    size_t FindChildEntry(const Transform* child) const;
    bool IsSceneRootCandidate() const { return m_Father == nullptr && !IsPersistent(); }
    // A relative path of child names ("a/b", ".." for the parent); null when nothing matches or
    // the search nests deeper than 2000 segments.
    Transform* FindByPath(const char* path, bool skipInactive = false);
    Transform* FindDescendantByName(const char* name);

    // For code that rewires the tree itself while it has no block (replacing a game object's transform).
    TransformComList& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* parent) { m_Father = parent; }
    void SetTransformAccessInternal(TransformAccess access) { m_Access = access; }

    // While one is alive, the father-loop tests of consistency checks reuse what earlier walks of
    // the same pass found, so checking a whole tree walks each father link once.
    class LoopScanPass
    {
    public:
        LoopScanPass();
        ~LoopScanPass();
        LoopScanPass(const LoopScanPass&) = delete;
        LoopScanPass& operator=(const LoopScanPass&) = delete;

    private:
        uint64_t m_PreviousFirstWalk;
    };

    // The index of the Transform's own change system (hasChanged), -1 before class initialisation.
    static int32_t GetHasChangedSystem();
    static uint64_t GetHasChangedMask();

private:
    friend struct TransformHierarchy;
    // Both forms of SetPositionsAndRotations; Writes gives write k's transform, access, position
    // and rotation (defined and used in TransformLocalWorld.cpp only).
    template<class Writes>
    static void WritePoses(const Writes writes, size_t count, uint64_t unmarkedSystems, uint64_t accessStamp);
    TransformHierarchy* Hierarchy();
    int32_t Slot() const { return int32_t(m_Access.index); }
    uint32_t CountTree() const;
    void NumberTree(TransformHierarchy& block);
    // Stores a change made in the slot and tells the listeners by the setters' rules.
    void AfterChange(uint64_t mask, uint32_t flags, bool notify);
    void DetachFromTreeForDestroy();
    void MoveSlots(Transform* oldFather, Transform* newFather, int32_t insertAfter, int32_t& hierarchyKind);
    bool RefuseParentChange(Transform* newParent);
    // Where the walk up the father chain meets itself; null when the chain ends.
    Transform* FindFatherLoop();
    // Loaded-link repairs shared by the consistency check and a hierarchy built before it ran.
    void CutLoopingFatherLink();
    void EnsureListedByFather();
    void RepairChildren();

    TransformAccess m_Access;
    // Beside the access: a pose write reads both.
    Transform* m_Father;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    TransformComList m_Children;
    // The last father-loop walk that passed here.
    uint64_t m_FatherWalkStamp = 0;
};

