/*
 * Builds, frees, copies and serializes the records that carry an avatar's state through an update.
 * Creation works in two stages for a workspace: CreateAvatarWorkspace makes the skeleton and human
 * poses, and a CreateAvatarWorkspaceValues overload later adds the values, mask and motion output,
 * which can be dropped again on their own. The create functions for records with inner blocks
 * allocate what the avatar or flags ask for, gather success, and on failure hand the partly filled
 * record to the matching destroy function, which relies on unset pointers being null. Memory must
 * go back to the allocator it came from, since no record remembers its allocator.
 */
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/ValueArrayBlend.h"

// Fields go through in the order of their offsets in the record (0, 48, 96, 144, 160, 164, 165),
// so moving a line changes the stored form as well as the code.
template<class TransferFunction>
void AvatarMemory::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AvatarX);
    TRANSFER(m_LeftFootX);
    TRANSFER(m_RightFootX);
    TRANSFER_WITH_FLAGS(m_Pivot, kAnimationVectorNodeFlag);
    TRANSFER(m_PivotWeight);
    // The flags travel as bytes, through locals loaded from the members first, so a writing
    // transfer sends the current values.
    uint8_t firstEval = m_FirstEval ? 1 : 0;
    uint8_t outputReady = m_SkeletonPoseOutputReady ? 1 : 0;
    transfer.Transfer(firstEval, "m_FirstEval");
    transfer.Transfer(outputReady, "m_SkeletonPoseOutputReady");
    // Only a reading transfer stores the bytes back. Any non-zero byte becomes true, so a loaded
    // bool never holds an odd bit pattern.
    if constexpr (TransferFunction::kIsReading)
    {
        m_FirstEval = firstEval != 0;
        m_SkeletonPoseOutputReady = outputReady != 0;
    }
    AlignBlobStream(transfer);
}
// The body of Transfer is visible only in this source file, so the versions used elsewhere have to
// be instantiated here.
INSTANTIATE_BLOB_TRANSFERS(AvatarMemory)

namespace
{
// Treats a rig with no nodes like a missing one, so the caller needs a single null test before
// sizing poses by it.
const Skeleton* RigSkeleton(const AvatarConstant& avatar)
{
    const Skeleton* rig = avatar.m_AvatarSkeleton.Get();
    return rig != nullptr && rig->m_Count != 0 ? rig : nullptr;
}

HumanPose* NewClearedHumanPose(AnimationAllocator& allocator)
{
    HumanPose* pose = AnimationNew<HumanPose>(allocator);
    if (pose != nullptr)
        pose->Clear();
    return pose;
}

// Both poses are tried even if the first fails. Whichever was made stays in the workspace, and the
// caller frees it by destroying the workspace.
bool CreateHumanPoses(AvatarWorkspace& workspace, AnimationAllocator& allocator)
{
    workspace.m_BaseHumanPose = NewClearedHumanPose(allocator);
    workspace.m_HumanPose = NewClearedHumanPose(allocator);
    return workspace.m_BaseHumanPose != nullptr && workspace.m_HumanPose != nullptr;
}

// Takes the pointers by reference so the owner's fields become null. A workspace outlives its
// values, and its own destruction would otherwise free them a second time.
void DestroyValuesAndMask(ValueArray*& values, ValueArrayMask*& mask, AnimationAllocator& allocator)
{
    DeallocateWithAllocator(values, allocator);
    DestroyValueArrayMask(mask, allocator);
    values = nullptr;
    mask = nullptr;
}
}

// Input and memory records own no further blocks, so making or freeing the record itself is
// enough.
AvatarInput* CreateAvatarInput(AnimationAllocator& allocator) { return AnimationNew<AvatarInput>(allocator); }
void DestroyAvatarInput(AvatarInput* input, AnimationAllocator& allocator) { AnimationDelete(allocator, input); }
AvatarMemory* CreateAvatarMemory(AnimationAllocator& allocator) { return AnimationNew<AvatarMemory>(allocator); }
void DestroyAvatarMemory(AvatarMemory* memory, AnimationAllocator& allocator) { AnimationDelete(allocator, memory); }

AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, AnimationAllocator& allocator)
{
    AvatarOutput* output = AnimationNew<AvatarOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    const Human* human = avatar.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    // A record without poses is a valid result here, not a failure: the IK steps test these
    // pointers and do nothing when they are null.
    if (humanSkeleton == nullptr || humanSkeleton->m_Count == 0 || avatar.m_AvatarSkeleton.IsNull())
        return output;
    output->m_LocalPose = CreateSkeletonPose(*humanSkeleton, allocator);
    output->m_GlobalPose = CreateSkeletonPose(*humanSkeleton, allocator);
    output->m_WorkPose = CreateSkeletonPose(*humanSkeleton, allocator);
    // Checked once after all three attempts; poses that failed are null and the destroy call frees
    // the rest along with the record.
    if (output->m_LocalPose == nullptr || output->m_GlobalPose == nullptr || output->m_WorkPose == nullptr)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    // The poses go before the record, because the record holds the only pointers to them.
    DestroySkeletonPose(output->m_WorkPose, allocator);
    DestroySkeletonPose(output->m_GlobalPose, allocator);
    DestroySkeletonPose(output->m_LocalPose, allocator);
    AnimationDelete(allocator, output);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, bool transformHierarchy, AnimationAllocator& allocator)
{
    AvatarWorkspace* workspace = AnimationNew<AvatarWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const Skeleton* rig = RigSkeleton(avatar);
    const bool human = !avatar.m_Human.IsNull();
    bool complete = true;
    // For example, a non-human avatar with transformHierarchy set skips this block and the next
    // one; complete stays true and the workspace is returned without poses.
    if (rig != nullptr && (human || !transformHierarchy))
    {
        workspace->m_RigPose = CreateSkeletonPose(*rig, allocator);
        complete = workspace->m_RigPose != nullptr;
    }
    if (rig != nullptr && !transformHierarchy)
    {
        workspace->m_RigMatrixPose = CreateSkeletonMatrixPose(*rig, allocator);
        complete = complete && workspace->m_RigMatrixPose != nullptr;
    }
    // The call stands on the left of the && so it runs even after an earlier failure, while that
    // failure still carries through.
    if (human)
        complete = CreateHumanPoses(*workspace, allocator) && complete;
    if (!complete)
    {
        DestroyAvatarWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, AnimationAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // Values, mask and motion output may never have been added, or may already be dropped; their
    // pointers are then null.
    DestroyValuesAndMask(workspace->m_ValueArray, workspace->m_ValueArrayMask, allocator);
    DestroySkeletonPose(workspace->m_RigPose, allocator);
    DestroySkeletonMatrixPose(workspace->m_RigMatrixPose, allocator);
    AnimationDelete(allocator, workspace->m_MotionOutput);
    AnimationDelete(allocator, workspace->m_HumanPose);
    AnimationDelete(allocator, workspace->m_BaseHumanPose);
    AnimationDelete(allocator, workspace);
}

bool CreateAvatarWorkspaceValues(AvatarWorkspace& workspace, bool withMotion, const ValueArrayConstant& values, AnimationAllocator& allocator)
{
    return CreateAvatarWorkspaceValues(workspace, withMotion, CountValueKinds(values), allocator);
}

namespace
{
// Gives the workspace `array` (null when it could not be made) with a mask of its counts and the
// motion record when asked; on any failure frees what was made and leaves the workspace alone.
bool AdoptWorkspaceValues(AvatarWorkspace& workspace, bool withMotion, ValueArray* array, const ValueKindCounts& counts, AnimationAllocator& allocator)
{
    MotionOutput* motion = withMotion ? AnimationNew<MotionOutput>(allocator) : nullptr;
    ValueArrayMask* mask = CreateValueArrayMask(counts, allocator);
    // A null motion output counts as a failure only when one was asked for. The array was
    // allocated by the caller before this call, so it is owned from here on and must be freed on
    // this path too.
    if ((withMotion && motion == nullptr) || array == nullptr || mask == nullptr)
    {
        AnimationDelete(allocator, motion);
        DestroyValuesAndMask(array, mask, allocator);
        return false;
    }
    // The workspace is written only once every block exists. Old pointers are overwritten without
    // being freed, so values added earlier must first go through DestroyAvatarWorkspaceValues.
    workspace.m_MotionOutput = motion;
    workspace.m_ValueArray = array;
    workspace.m_ValueArrayMask = mask;
    return true;
}
}

bool CreateAvatarWorkspaceValues(AvatarWorkspace& workspace, bool withMotion, const ValueKindCounts& counts, AnimationAllocator& allocator)
{
    return AdoptWorkspaceValues(workspace, withMotion, CreateValueArray(counts, allocator), counts, allocator);
}

bool CreateAvatarWorkspaceValues(AvatarWorkspace& workspace, bool withMotion, const ValueArray& defaults, AnimationAllocator& allocator)
{
    // The counts come from the same defaults as the copy, so the mask matches the shape of the
    // array.
    return AdoptWorkspaceValues(workspace, withMotion, CreateValueArrayCopy(defaults, allocator), CountsOf(defaults), allocator);
}

// Leaves the skeleton and human poses alone and nulls all three pointers, so values of another
// shape can be added to the same workspace afterwards.
void DestroyAvatarWorkspaceValues(AvatarWorkspace& workspace, AnimationAllocator& allocator)
{
    AnimationDelete(allocator, workspace.m_MotionOutput);
    workspace.m_MotionOutput = nullptr;
    DestroyValuesAndMask(workspace.m_ValueArray, workspace.m_ValueArrayMask, allocator);
}

AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& values, bool withMotion, bool isHuman,
    bool layersAffectMassCenter, AnimationAllocator& allocator)
{
    AnimationNodeOutput* output = AnimationNew<AnimationNodeOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_ValueArray = CreateValueArray(values, allocator);
    output->m_ValueArrayMask = CreateValueArrayMask(values, allocator);
    bool complete = output->m_ValueArray != nullptr && output->m_ValueArrayMask != nullptr;
    // A human node gets a motion output even without motion. With isHuman true and both other
    // flags false, the node ends up with a motion output, a human pose and a base pose.
    if (withMotion || isHuman)
    {
        output->m_MotionOutput = AnimationNew<MotionOutput>(allocator);
        complete = complete && output->m_MotionOutput != nullptr;
    }
    if (isHuman)
    {
        output->m_HumanPose = NewClearedHumanPose(allocator);
        complete = complete && output->m_HumanPose != nullptr;
    }
    if (isHuman && !layersAffectMassCenter)
    {
        output->m_BaseHumanPose = NewClearedHumanPose(allocator);
        complete = complete && output->m_BaseHumanPose != nullptr;
    }
    // Allocation goes on after a failure, and this one test decides whether the node is returned
    // or given back whole.
    if (!complete)
    {
        DestroyAnimationNodeOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAnimationNodeOutput(AnimationNodeOutput* output, AnimationAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValuesAndMask(output->m_ValueArray, output->m_ValueArrayMask, allocator);
    AnimationDelete(allocator, output->m_MotionOutput);
    AnimationDelete(allocator, output->m_HumanPose);
    AnimationDelete(allocator, output->m_BaseHumanPose);
    AnimationDelete(allocator, output);
}

void AnimationNodeOutput::ResetMotion()
{
    // A node made without a motion output still has its flag cleared.
    if (m_MotionOutput != nullptr)
        ClearMotionOutput(*m_MotionOutput);
    m_MotionFlag = false;
}

void AnimationNodeOutput::ResetHumanPoses()
{
    if (m_HumanPose != nullptr)
        m_HumanPose->Reset();
    if (m_BaseHumanPose != nullptr)
        m_BaseHumanPose->Reset();
    m_HumanPoseFlag = false;
}

void CopyAnimationNodeValues(const AnimationNodeOutput& source, AnimationNodeOutput& destination)
{
    // Both nodes need an array and a mask, as nothing is tested here; every node returned by
    // CreateAnimationNodeOutput has them.
    ValueArrayCopy(*source.m_ValueArray, *destination.m_ValueArray);
    ValueArrayMaskCopy(*source.m_ValueArrayMask, *destination.m_ValueArrayMask);
}

void CopyAnimationNodeMotion(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool withMotion, bool isHuman, const HumanPoseMask& mask)
{
    // The destination comes first in this call, the reverse of the value copies above. Both motion
    // outputs must exist; CopyAnimationNodeOutput tests that before calling.
    CopyMotionOutput(*destination.m_MotionOutput, *source.m_MotionOutput, withMotion, isHuman, mask);
}

void CopyAnimationNodeHumanPoses(const AnimationNodeOutput& source, AnimationNodeOutput& destination, const HumanPoseMask& mask)
{
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPose::CopyMasked(*destination.m_HumanPose, *source.m_HumanPose, mask);
    // Tested apart from the human pose, since a node whose layers affect the mass centre has no
    // base pose. If only the destination has one, it keeps its old content.
    if (source.m_BaseHumanPose != nullptr && destination.m_BaseHumanPose != nullptr)
        HumanPose::CopyMasked(*destination.m_BaseHumanPose, *source.m_BaseHumanPose, mask);
}

// Copies contents into blocks the destination already owns and allocates nothing. The motion and
// human pose flags are not copied, so the destination keeps its own.
void CopyAnimationNodeOutput(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool withMotion, bool isHuman, const HumanPoseMask& mask)
{
    CopyAnimationNodeValues(source, destination);
    if (source.m_MotionOutput != nullptr && destination.m_MotionOutput != nullptr)
        CopyAnimationNodeMotion(source, destination, withMotion, isHuman, mask);
    if (isHuman)
        CopyAnimationNodeHumanPoses(source, destination, mask);
}
