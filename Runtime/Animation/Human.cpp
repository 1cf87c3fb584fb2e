/*
 * Builds, frees and serializes the records that describe a humanoid: the body's bone indices and
 * masses, the hands, the handles and the colliders. An index of -1 means that no bone or collider
 * is assigned. CreateHuman allocates the record with its two arrays and undoes everything if one
 * fails. The Transfer methods fix the stored member order, and Human's also converts bone indices
 * from the older layout.
 */
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/BlobTransfer.h"

namespace
{
// Stored data of the first version had no "UpperChest": its bone indices stop at 24 entries and
// every bone from "UpperChest" on sits one place lower.
void InsertUpperChest(int32_t (&boneIndex)[kHumanBoneCount])
{
    // Runs from the top down so that each entry is copied before it is overwritten. The last
    // stored index, at 23, moves to 24, and the loop ends once the old entry at kUpperChest has
    // moved up by one.
    for (int32_t bone = kHumanBoneCount - 1; bone > kUpperChest; --bone)
        boneIndex[bone] = boneIndex[bone - 1];
    boneIndex[kUpperChest] = -1;
}
}

Hand::Hand()
{
    for (int32_t& index : m_HandBoneIndex)
        index = -1;
}

Human::Human()
{
    // The total has to be complete before the second loop divides by it. The masses then sum to
    // about 1: a bone of 8.25 in a total of 82.5 gets 0.1.
    float total = 0.0f;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        total += GetHumanBoneDefaultMass(bone);
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        m_HumanBoneIndex[bone] = -1;
        m_HumanBoneMass[bone] = GetHumanBoneDefaultMass(bone) / total;
        m_ColliderIndex[bone] = -1;
    }
}

// Returns null if any allocation fails, with nothing of its own left behind. The skeleton and pose
// are only linked, and the hands are not set here.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, AnimationAllocator& allocator)
{
    Human* human = AnimationNew<Human>(allocator);
    if (human == nullptr)
        return nullptr;
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    if (handleCount != 0)
    {
        human->m_Handles.Set(AnimationNewArray<HumanHandle>(allocator, handleCount));
        // The count follows the array, so a failed allocation never leaves a count without
        // elements behind it.
        human->m_HandlesCount = human->m_Handles.IsNull() ? 0 : handleCount;
    }
    if (colliderCount != 0)
    {
        human->m_ColliderArray.Set(AnimationNewArray<HumanCollider>(allocator, colliderCount));
        human->m_ColliderCount = human->m_ColliderArray.IsNull() ? 0 : colliderCount;
    }
    if ((handleCount != 0 && human->m_Handles.IsNull()) || (colliderCount != 0 && human->m_ColliderArray.IsNull()))
    {
        DestroyHuman(human, allocator);
        return nullptr;
    }
    return human;
}

// Frees the two arrays and the record itself. Skeleton, pose and hands are not freed here, so
// whoever made them must release them. The arrays go first because their pointers live in the
// record.
void DestroyHuman(Human* human, AnimationAllocator& allocator)
{
    if (human == nullptr)
        return;
    allocator.Deallocate(human->m_Handles.Get());
    allocator.Deallocate(human->m_ColliderArray.Get());
    AnimationDelete(allocator, human);
}

// The result can be null, as with the other allocations here.
Hand* CreateHand(AnimationAllocator& allocator) { return AnimationNew<Hand>(allocator); }

void DestroyHand(Hand* hand, AnimationAllocator& allocator) { AnimationDelete(allocator, hand); }

template<class TransferFunction>
void Hand::Transfer(TransferFunction& transfer)
{
    // All finger bones are stored as one fixed-size list, in the order 3 finger + phalange.
    TransferStaticVector(transfer, m_HandBoneIndex, "m_HandBoneIndex");
}

template<class TransferFunction>
void HumanHandle::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_X);
    TRANSFER(m_ParentHumanIndex);
    TRANSFER(m_ID);
}

template<class TransferFunction>
void HumanCollider::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_X);
    TRANSFER(m_Type);
    TRANSFER(m_XMotionType);
    TRANSFER(m_YMotionType);
    TRANSFER(m_ZMotionType);
    TRANSFER(m_MinLimitX);
    TRANSFER(m_MaxLimitX);
    TRANSFER(m_MaxLimitY);
    TRANSFER(m_MaxLimitZ);
}

template<class TransferFunction>
void Human::Transfer(TransferFunction& transfer)
{
    // The blob writer is the one transfer kind that gets no version call.
    if constexpr (!std::is_same_v<TransferFunction, BlobWrite>)
        transfer.SetVersion(2);
    // The order of these calls is the stored layout, so moving or inserting a member changes how
    // existing data is read.
    TRANSFER(m_RootX);
    TransferBlobPointer(transfer, m_Skeleton, "m_Skeleton");
    TransferBlobPointer(transfer, m_SkeletonPose, "m_SkeletonPose");
    TransferBlobPointer(transfer, m_LeftHand, "m_LeftHand");
    TransferBlobPointer(transfer, m_RightHand, "m_RightHand");
    TransferBlobArray(transfer, m_Handles, m_HandlesCount, "m_Handles");
    TransferBlobArray(transfer, m_ColliderArray, m_ColliderCount, "m_ColliderArray");
    // The returned entry count is kept for the conversion at the end, which has to tell a short
    // list from a full one.
    int32_t storedBones = TransferStaticVector(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
    TransferStaticVector(transfer, m_HumanBoneMass, "m_HumanBoneMass");
    TransferStaticVector(transfer, m_ColliderIndex, "m_ColliderIndex");
    TRANSFER(m_Scale);
    TRANSFER(m_ArmTwist);
    TRANSFER(m_ForeArmTwist);
    TRANSFER(m_UpperLegTwist);
    TRANSFER(m_LegTwist);
    TRANSFER(m_ArmStretch);
    TRANSFER(m_LegStretch);
    TRANSFER(m_FeetSpacing);
    TRANSFER(m_HasLeftHand);
    TRANSFER(m_HasRightHand);
    TRANSFER(m_HasTDoF);
    AlignBlobStream(transfer);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Both tests must hold: data of version 1 and fewer entries than the current bone count. A
        // list that already has every bone is not shifted.
        if (transfer.IsVersionSmallerOrEqual(1) && storedBones >= 0 && storedBones < int32_t(kHumanBoneCount))
            InsertUpperChest(m_HumanBoneIndex);
    }
}

// The template bodies are in this source file, so other files can link only to the transfers
// instantiated here.
INSTANTIATE_BLOB_TRANSFERS(Hand)
INSTANTIATE_BLOB_TRANSFERS(HumanHandle)
INSTANTIATE_BLOB_TRANSFERS(HumanCollider)
INSTANTIATE_BLOB_TRANSFERS(Human)
