/*
 * Fills, stores and repairs the AvatarConstant behind m_Avatar. The constant lives in chunks owned
 * by m_AvatarMemory, so the pointer is cleared wherever those chunks are released. Content arrives
 * either through SetAvatarConstant, which serializes a given constant into one block, or through
 * Transfer, which reads the size, the constant and the name table in that order.
 * SetAvatarConstant, AwakeFromLoad and MainThreadCleanup each notify m_Users, so that users can
 * drop what they derived from the old content.
 */
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/Internal/AssetBlobTransfer.h"
#include <cstring>
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Transfer/Transfer.h"

using assetblob::kReadsBinary;
using assetblob::RemainingObjectBytes;

namespace
{
// Binary reads, the streamed binary write and type tree generation visit the constant; other
// transfers carry just its size and the name table.
template<class TransferFunction>
constexpr bool kVisitsConstant = kReadsBinary<TransferFunction> || std::is_same_v<TransferFunction, StreamedBinaryWrite> ||
    std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>;
}

Avatar::Avatar(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_AvatarMemory(label), m_Users(*this, kMemDynamicArray)
{
}

Avatar::~Avatar()
{
    // The constant lives in the chunks; it has no destructor work of its own.
    m_Avatar = nullptr;
    m_AvatarMemory.Release();
}

void Avatar::MainThreadCleanup()
{
    // Users hear of it while the constant and the table still exist; the chunks are released
    // later, in the destructor.
    m_Users.SendMessage(kOnDidModifyAvatar);
    Super::MainThreadCleanup();
}

void Avatar::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Users.SendMessage(kOnDidModifyAvatar);
}

uint32_t Avatar::AddToTOS(const char* path)
{
    const uint32_t id = ComputeCRC32(path, std::strlen(path));
    // The lookup comes first so that a known id builds no string. Two paths with the same CRC
    // share one entry, and the caller gets that id either way.
    if (m_TOS.find(id) == m_TOS.end())
        m_TOS.emplace(id, core::string(path));
    return id;
}

void Avatar::SetAvatarConstant(AvatarConstant& constant, const AvatarTOS& tos)
{
    // `constant` must not live in this avatar's own memory, since the chunks are released before
    // the writer reads it.
    m_Avatar = nullptr;
    m_AvatarMemory.Release();

    dynamic_array<uint8_t> block(kMemTempAlloc);
    BlobWrite writer(block);
    writer.Transfer(constant, "Base");

    void* region = block.empty() ? nullptr : m_AvatarMemory.Allocate(block.size(), 16);
    if (region != nullptr)
    {
        // A plain byte copy is enough because the block is position-independent, and the constant
        // sits at its start.
        memcpy(region, block.data(), block.size());
        m_Avatar = static_cast<AvatarConstant*>(region);
        m_AvatarSize = uint32_t(block.size());
    }
    else
    {
        // A size without a block would make the next write claim memory the avatar lacks.
        ErrorStringObjectFormat(GetInstanceID(), "Avatar '%s': no memory for its %zu-byte constant.", GetName(), block.size());
        m_AvatarSize = 0;
    }
    m_TOS = tos;
    // Sent after a failed allocation too, as the previous constant is gone by then.
    m_Users.SendMessage(kOnDidModifyAvatar);
}

void Avatar::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return;
    const Skeleton* humanSkeleton = m_Avatar->m_Human->m_Skeleton.Get();
    const Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    // A human skeleton of 25 nodes with an index count of 20 goes on to the repair; equal counts,
    // or an empty skeleton, leave the map alone.
    if (humanSkeleton == nullptr || humanSkeleton->m_Count == 0 || humanSkeleton->m_Count == m_Avatar->m_HumanSkeletonIndexCount)
        return;
    const uint32_t count = humanSkeleton->m_Count;
    int32_t* indices = AnimationNewArray<int32_t>(m_AvatarMemory, count);
    if (indices == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Avatar '%s': no memory to repair its human skeleton map.", GetName());
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = avatarSkeleton != nullptr ? avatarSkeleton->FindNodeIndex(humanSkeleton->m_ID[i]) : -1;
    // The old array stays in the chunks until the avatar memory goes.
    m_Avatar->m_HumanSkeletonIndexArray.Set(indices);
    // Changed only once the new array is in place: when the allocation fails, the old array keeps
    // its old count.
    m_Avatar->m_HumanSkeletonIndexCount = count;
}

bool Avatar::EnsureDefaultConstant()
{
    if (m_Avatar == nullptr)
        m_Avatar = AnimationNew<AvatarConstant>(m_AvatarMemory);
    return m_Avatar != nullptr;
}

bool Avatar::PrepareConstantForRead(uint64_t bytesLeft)
{
    if (m_Avatar != nullptr)
        return true;
    // The stored size only sizes one chunk up front. A size the object's own bytes cannot hold is
    // not trusted with an allocation; the chunks then grow as the constant is read.
    const uint64_t size = m_AvatarSize;
    // With no chunks yet, a stored size of 6000 and 9000 bytes left reserves 6000; with 4000 left
    // nothing is reserved. Once chunks exist, the request is raised to at least the default
    // minimum chunk size.
    if (size != 0 && size <= bytesLeft)
        m_AvatarMemory.Reserve(m_AvatarMemory.GetChunkCount() == 0 ? size_t(size) : std::max(size_t(size), size_t(ChainedBlockAllocator::kDefaultMinimumChunkSize)));
    return EnsureDefaultConstant();
}

template<class TransferFunction>
void Avatar::TransferConstant(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
    {
        // The layout only; nothing is allocated for it.
        AvatarConstant layout;
        void* previous = transfer.GetUserData();
        transfer.SetUserData(static_cast<AnimationAllocator*>(&m_AvatarMemory));
        transfer.Transfer(m_Avatar != nullptr ? *m_Avatar : layout, "m_Avatar");
        transfer.SetUserData(previous);
        return;
    }
    else
    {
        bool ready;
        if constexpr (kReadsBinary<TransferFunction>)
        {
            // The reader has already reported what went wrong before the constant.
            if (transfer.HasReadError())
                return;
            // Measured after m_AvatarSize was read, so it counts just the bytes that remain for
            // the constant and what follows.
            ready = PrepareConstantForRead(RemainingObjectBytes(transfer));
        }
        else
            ready = EnsureDefaultConstant();
        if (!ready)
        {
            ErrorStringObjectFormat(GetInstanceID(), "Avatar '%s': no memory for its constant.", GetName());
            if constexpr (kReadsBinary<TransferFunction>)
                blob_detail::FailRead(transfer);
            return;
        }
        // The user data hands the avatar's allocator to the nested transfer, so that arrays read
        // for the constant land in the same chunks. The previous value is put back for the fields
        // that follow.
        void* previous = transfer.GetUserData();
        transfer.SetUserData(static_cast<AnimationAllocator*>(&m_AvatarMemory));
        transfer.Transfer(*m_Avatar, "m_Avatar");
        transfer.SetUserData(previous);
    }
}

template<class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;  // the constant and the table hold no references
    else
    {
        // Must precede the constant: PrepareConstantForRead sizes its chunk from this value.
        TRANSFER(m_AvatarSize);
        if constexpr (kVisitsConstant<TransferFunction>)
            TransferConstant(transfer);
        assetblob::TransferNameTable(transfer, m_TOS, "m_TOS", *this, "Avatar");
    }
}

IMPLEMENT_OBJECT_CLASS(Avatar, {.persistentTypeID = 90})
IMPLEMENT_TRANSFERS(Avatar)
