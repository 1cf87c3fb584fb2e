/*
 * Assembles an avatar's constant record over skeletons, poses and a human that the caller
 * supplies, releases it again, and carries it through serialization. CreateAvatarConstant builds
 * the node maps that lead between the human or root-motion skeleton and the rig, while Transfer
 * passes the fields in one fixed order. After a SafeBinaryRead, the maps and skeleton that older
 * stored versions lack are rebuilt from the fields just read, and AvatarConstantIsValid then
 * decides whether the read stands. The index arrays built here must be freed through the allocator
 * that made them.
 */
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/SkeletonOperations.h"

namespace
{
// Null has two meanings here: nothing was asked for, or the allocation failed. Callers that must
// tell them apart test the count as well.
int32_t* NewIndexArray(uint32_t count, AnimationAllocator& allocator)
{
    return count != 0 ? AnimationNewArray<int32_t>(allocator, count) : nullptr;
}

// Frees the old array before storing the new one, so `elements` must not be the array the field
// already holds. The count follows the pointer: a null array stores 0 even when newCount is 60, so
// a loop over the count does not run through a null pointer.
template<class T>
void ReplaceArray(OffsetPtr<T>& field, uint32_t& count, T* elements, uint32_t newCount, AnimationAllocator& allocator)
{
    allocator.Deallocate(field.Get());
    field.Set(elements);
    count = elements != nullptr ? newCount : 0;
}

// Takes -1 as "no counterpart" and otherwise wants an index below targetCount: with a target of 5,
// the values -1 to 4 pass while -2 and 5 fail. The sign is tested before the cast, since -1 as
// uint32_t is 4294967295.
bool MapStaysWithin(const int32_t* map, uint32_t count, uint32_t targetCount)
{
    for (uint32_t i = 0; i < count; ++i)
        if (map[i] < -1 || (map[i] >= 0 && uint32_t(map[i]) >= targetCount))
            return false;
    return true;
}

// Stored data of the first version kept no root-motion skeleton: it is the rig's own, mapped
// node for node.
void RebuildRootMotionFromRig(AvatarConstant& constant, AnimationAllocator& allocator)
{
    // This runs before the validity check at the end of Transfer, so the rig has to be checked
    // here before its nodes are copied.
    const Skeleton* rig = constant.m_AvatarSkeleton.Get();
    if (rig == nullptr || !SkeletonIsValid(*rig))
        return;
    Skeleton* skeleton = CreateSkeleton(rig->m_Count, rig->m_AxesCount, allocator);
    SkeletonPose* pose = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    int32_t* map = NewIndexArray(rig->m_Count, allocator);
    // All three blocks are obtained before the constant is touched. If one fails, the others are
    // released and the constant keeps what it had.
    if (skeleton == nullptr || pose == nullptr || (rig->m_Count != 0 && map == nullptr))
    {
        DestroySkeletonPose(pose, allocator);
        DestroySkeleton(skeleton, allocator);
        allocator.Deallocate(map);
        return;
    }
    SkeletonCopy(*rig, *skeleton);
    if (const SkeletonPose* rigPose = constant.m_AvatarSkeletonPose.Get())
        SkeletonPoseCopy(*rigPose, *pose);
    // The new skeleton is a copy of the rig, so node i of one is node i of the other: three nodes
    // give the map 0, 1, 2.
    for (uint32_t i = 0; i < rig->m_Count; ++i)
        map[i] = int32_t(i);
    // The old skeleton and pose go only once their replacements are complete, and before the Set
    // calls, which would lose their addresses.
    DestroySkeleton(constant.m_RootMotionSkeleton.Get(), allocator);
    DestroySkeletonPose(constant.m_RootMotionSkeletonPose.Get(), allocator);
    constant.m_RootMotionSkeleton.Set(skeleton);
    constant.m_RootMotionSkeletonPose.Set(pose);
    ReplaceArray(constant.m_RootMotionSkeletonIndexArray, constant.m_RootMotionSkeletonIndexCount, map, rig->m_Count, allocator);
}

// Stored data before the third version kept no map from rig nodes back to human nodes.
void RebuildReverseIndexMap(AvatarConstant& constant, AnimationAllocator& allocator)
{
    const Skeleton* rig = constant.m_AvatarSkeleton.Get();
    if (rig == nullptr || !AvatarConstantIsHuman(constant))
        return;
    const Skeleton& humanSkeleton = *constant.m_Human->m_Skeleton;
    // A map that leaves the rig is refused by the check after the read; building from it would
    // write outside the new array.
    if (constant.m_HumanSkeletonIndexCount != humanSkeleton.m_Count || !MapStaysWithin(constant.m_HumanSkeletonIndexArray.Get(), constant.m_HumanSkeletonIndexCount, rig->m_Count))
        return;
    int32_t* reverse = NewIndexArray(rig->m_Count, allocator);
    // If the allocation failed, ReplaceArray stores null and a count of 0. For a rig with nodes,
    // the check after the read then sees a count that differs from the rig's and refuses the
    // avatar.
    if (reverse != nullptr)
        SkeletonBuildReverseIndexMap(reverse, constant.m_HumanSkeletonIndexArray.Get(), humanSkeleton, *rig);
    ReplaceArray(constant.m_HumanSkeletonReverseIndexArray, constant.m_HumanSkeletonReverseIndexCount, reverse, rig->m_Count, allocator);
}
}

// Returns null when the constant or a map it needs cannot be allocated. The records passed in are
// not freed in that case, so the caller still has to release them.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human,
    Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, AnimationAllocator& allocator)
{
    AvatarConstant* constant = AnimationNew<AvatarConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(pose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant->m_RootMotionBoneX = rootMotionBoneX;
    bool failed = false;
    if (human != nullptr && !human->m_Skeleton.IsNull() && skeleton != nullptr)
    {
        const Skeleton& humanSkeleton = *human->m_Skeleton;
        int32_t* map = NewIndexArray(humanSkeleton.m_Count, allocator);
        int32_t* reverse = NewIndexArray(skeleton->m_Count, allocator);
        // A null map counts as a failure only when its skeleton has nodes; an empty skeleton
        // rightly has none.
        failed = (humanSkeleton.m_Count != 0 && map == nullptr) || (skeleton->m_Count != 0 && reverse == nullptr);
        if (!failed)
        {
            SkeletonBuildIndexMap(map, humanSkeleton, *skeleton);
            SkeletonBuildReverseIndexMap(reverse, map, humanSkeleton, *skeleton);
        }
        // The maps are stored even after a failure, because DestroyAvatarConstant below finds them
        // through these fields; a local pointer left out here would leak.
        constant->m_HumanSkeletonIndexArray.Set(map);
        constant->m_HumanSkeletonIndexCount = map != nullptr ? humanSkeleton.m_Count : 0;
        constant->m_HumanSkeletonReverseIndexArray.Set(reverse);
        constant->m_HumanSkeletonReverseIndexCount = reverse != nullptr ? skeleton->m_Count : 0;
    }
    else if (human == nullptr && rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
    {
        // Without a human, a root-motion skeleton is mapped to the rig only when a root-motion
        // node is set. In other cases the count stays 0, which the validity check accepts.
        int32_t* map = NewIndexArray(rootMotionSkeleton->m_Count, allocator);
        failed = rootMotionSkeleton->m_Count != 0 && map == nullptr;
        if (map != nullptr)
            SkeletonBuildIndexMap(map, *rootMotionSkeleton, *skeleton);
        constant->m_RootMotionSkeletonIndexArray.Set(map);
        constant->m_RootMotionSkeletonIndexCount = map != nullptr ? rootMotionSkeleton->m_Count : 0;
    }
    if (failed)
    {
        DestroyAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The maps are freed first because their addresses are read out of the constant itself.
    allocator.Deallocate(constant->m_HumanSkeletonIndexArray.Get());
    allocator.Deallocate(constant->m_HumanSkeletonReverseIndexArray.Get());
    allocator.Deallocate(constant->m_RootMotionSkeletonIndexArray.Get());
    AnimationDelete(allocator, constant);
}

bool AvatarConstantIsHuman(const AvatarConstant& constant)
{
    const Human* human = constant.m_Human.Get();
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_Count > 0;
}

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    if constexpr (!std::is_same_v<TransferFunction, BlobWrite>)
        transfer.SetVersion(3);
    // The order of these calls is the order of the stored fields, so moving or inserting one
    // changes the layout that existing data is read with.
    TransferBlobPointer(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
    TransferBlobPointer(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    TransferBlobPointer(transfer, m_DefaultPose, "m_DefaultPose");
    TransferBlobArray(transfer, m_SkeletonNameIDArray, m_SkeletonNameIDCount, "m_SkeletonNameIDArray");
    TransferBlobPointer(transfer, m_Human, "m_Human");
    TransferBlobArray(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount, "m_HumanSkeletonIndexArray");
    TransferBlobArray(transfer, m_HumanSkeletonReverseIndexArray, m_HumanSkeletonReverseIndexCount, "m_HumanSkeletonReverseIndexArray");
    TRANSFER(m_RootMotionBoneIndex);
    TRANSFER(m_RootMotionBoneX);
    TransferBlobPointer(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    TransferBlobPointer(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferBlobArray(transfer, m_RootMotionSkeletonIndexArray, m_RootMotionSkeletonIndexCount, "m_RootMotionSkeletonIndexArray");
    AlignBlobStream(transfer);

    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Rebuilding needs the fields above to be complete, so it waits until the end and is
        // skipped after a read error. The steps add up: version 1 data gets the root-motion
        // skeleton, if a root-motion node is set, and the reverse map; version 2 data gets the
        // reverse map alone; version 3 data gets neither.
        AnimationAllocator* allocator = transfer.HasReadError() ? nullptr : blob_detail::GetAllocator(transfer);
        if (allocator != nullptr && transfer.IsVersionSmallerOrEqual(1) && m_RootMotionBoneIndex != -1)
            RebuildRootMotionFromRig(*this, *allocator);
        if (allocator != nullptr && transfer.IsVersionSmallerOrEqual(2))
            RebuildReverseIndexMap(*this, *allocator);
    }
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead> || std::is_same_v<TransferFunction, StreamedBinaryRead>)
    {
        // Evaluation follows these indices without checking them; a constant that breaks one is
        // refused here, once.
        core::string problem;
        // Data whose read has already failed is not checked, as its fields may be incomplete and a
        // second message would mislead.
        if (!transfer.HasReadError() && !AvatarConstantIsValid(*this, &problem))
        {
            ErrorStringFormat("The avatar data is inconsistent (%s); the avatar was not loaded.", problem.c_str());
            blob_detail::FailRead(transfer);
        }
    }
}

// Transfer is a template defined in this source file, so its instantiations have to be made here
// too.
INSTANTIATE_BLOB_TRANSFERS(AvatarConstant)
