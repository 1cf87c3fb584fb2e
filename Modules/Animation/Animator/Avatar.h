#pragma once
// The asset that describes a rig: its skeleton, default pose, humanoid mapping and node names, all
// in one position-independent AvatarConstant block drawn from the avatar's own chunk memory, and
// the table that turns the constant's 32-bit path ids back into Transform paths. Animators link
// themselves to the avatars they use and hear "OnDidModifyAvatar" whenever the content changes or
// the avatar goes away.
#include <map>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

struct AvatarConstant;

// Path id (CRC-32 of the path below the avatar's root) to path; "" is the root, id 0.
typedef std::map<uint32_t, core::string> AvatarTOS;

class Avatar final : public NamedObject
{
    DECLARE_OBJECT_CLASS(Avatar, NamedObject)
public:
    Avatar(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Avatar() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Repairs a human skeleton index array whose count differs from the human skeleton's.
    void CheckConsistency() override;

    // The id of `path`; enters the path unless the id has one already (the first path stays).
    uint32_t AddToTOS(const char* path);
    // Replaces the content with a copy of `constant` (one block) and of `tos`, then tells the
    // users. Without memory for the block the avatar has no constant and a size of 0.
    void SetAvatarConstant(AvatarConstant& constant, const AvatarTOS& tos);

    const AvatarConstant* GetAsset() const { return m_Avatar; }
    // For the setters that edit the constant in place (muscle limits, human parameters).
    AvatarConstant* GetMutableAsset() { return m_Avatar; }
    bool IsValid() const { return m_Avatar != nullptr; }
    const AvatarTOS& GetTOS() const { return m_TOS; }
    uint32_t GetAvatarSize() const { return m_AvatarSize; }
    ChainedBlockAllocator& GetAvatarMemory() { return m_AvatarMemory; }

    // Links the user's list and this avatar's both ways.
    void AddObjectUser(UserList& user) { user.AddUser(m_Users); }
    UserList& GetUserList() { return m_Users; }

private:
    template<class TransferFunction> void TransferConstant(TransferFunction& transfer);
    // Reading into an avatar without a constant: one chunk sized from the stored size when the
    // object's data can hold it, then a default constant to read into. False without memory.
    bool PrepareConstantForRead(uint64_t bytesLeft);
    bool EnsureDefaultConstant();

    ChainedBlockAllocator m_AvatarMemory;
    AvatarConstant* m_Avatar = nullptr;
    AvatarTOS m_TOS;
    uint32_t m_AvatarSize = 0;
    UserList m_Users;
};
