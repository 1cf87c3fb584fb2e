#pragma once
// Which parts of a character a layer may drive: 13 body-part flags for humanoids and a list of
// transform paths with weights for any hierarchy. A layer turns a mask into a human pose mask and
// a skeleton mask. Every change reaches the mask's users as "OnDidModifyMotion"; rejected calls and
// Reset do not. Main thread only.
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

class AnimationAllocator;
class Transform;
struct SkeletonMask;

enum BodyPart : int32_t
{
    kBodyPartRoot = 0,
    kBodyPartBody,
    kBodyPartHead,
    kBodyPartLeftLeg,
    kBodyPartRightLeg,
    kBodyPartLeftArm,
    kBodyPartRightArm,
    kBodyPartLeftFingers,
    kBodyPartRightFingers,
    kBodyPartLeftFootIK,
    kBodyPartRightFootIK,
    kBodyPartLeftHandIK,
    kBodyPartRightHandIK,
    kBodyPartCount,
};

struct TransformMaskElement
{
    // Below the hierarchy's root, names joined by '/'; "" is the root itself.
    core::string m_Path;
    // 1 masked in, 0 out.
    float m_Weight = 0.0f;

    DECLARE_SERIALIZE_NO_PPTR(TransformMaskElement)
    static constexpr uint64_t kMinStoredSize = 8;
};

// The human pose bits of the active parts among `parts` (count entries, 0 inactive).
HumanPoseMask HumanPoseMaskFromBodyParts(const uint32_t* parts, size_t count);

class AvatarMask final : public NamedObject
{
    DECLARE_OBJECT_CLASS(AvatarMask, NamedObject)
public:
    // More transform entries than this is a script's mistake, not a mask.
    static constexpr int32_t kMaxTransformCount = 1048576;

    AvatarMask(MemLabelIdentifier label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    // Tells the users, whatever the mode.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Every body part active, no transform entries; nobody is told.
    void Reset() override;

    bool GetHumanoidBodyPartActive(int32_t index) const;
    void SetHumanoidBodyPartActive(int32_t index, bool active);
    bool HasFeetIK() const;

    size_t GetTransformCount() const { return m_Elements.size(); }
    void SetTransformCount(int32_t count);
    core::string GetTransformPath(int32_t index) const;
    void SetTransformPath(int32_t index, const core::string& path);
    float GetTransformWeight(int32_t index) const;
    void SetTransformWeight(int32_t index, float weight);
    // The transform's path below its root (and with `recursive` each descendant's, depth first).
    void AddTransformPath(Transform& transform, bool recursive);
    // Entries of the transform's path; with `recursive` also those of paths below it.
    void RemoveTransformPath(Transform& transform, bool recursive);

    HumanPoseMask GetHumanPoseMask() const;
    // Null without transform entries.
    SkeletonMask* GetSkeletonMask(AnimationAllocator& allocator) const;

    void AddObjectUser(UserList& user) { user.AddUser(m_Users); }
    UserList& GetUserList() { return m_Users; }

    static void InitializeClass();

private:
    void Notify();
    void AddTransformPathStep(Transform& transform, bool recursive, const core::string& parentPath);
    bool IsValidTransformIndex(int32_t index) const;

    dynamic_array<TransformMaskElement> m_Elements;
    dynamic_array<uint32_t> m_Mask;
    UserList m_Users;
};
