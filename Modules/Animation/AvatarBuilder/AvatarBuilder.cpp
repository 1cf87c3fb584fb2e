/*
 * Builds an avatar from a GameObject's Transform hierarchy and a human description. The generic
 * and human entry points create the Avatar object, then the hierarchy is validated and collected
 * into a list of records, and that list becomes skeleton, poses and either human data or a
 * root-motion chain. The record index is the shared key: entry j of the list is also node j of the
 * rig, pose entry j and name id j, so the list must not be reordered during a build. Failures
 * travel up as strings, where an empty one means success, and are logged once at the top.
 */
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include <cstring>
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/AvatarBuilderHelpers.h"
#include "Modules/Animation/AvatarBuilder/AvatarTransformLists.h"
#include "Modules/Animation/AvatarBuilder/HumanDescriptionChecks.h"
#include "Modules/Animation/AvatarBuilder/HumanSkeletonBuild.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// One build's records fit in a few chunks of this size; all go at once at the end.
const size_t kBuildChunkSize = 30720;

// The id of a path; the table keeps the first path entered under an id.
uint32_t AddPathToTOS(AvatarTOS& tos, const core::string& path)
{
    const uint32_t id = ComputeCRC32(path.c_str(), path.size());
    tos.emplace(id, path);
    return id;
}

// Hashes only the last component, while AddPathToTOS hashes the full path: "L/Hand" and "R/Hand"
// share a name id but have different path ids.
uint32_t NameID(const core::string& path)
{
    const char* last = FindLastPathComponent(path.c_str(), path.size());
    return ComputeCRC32(last, std::strlen(last));
}

// The first record whose transform is `parent`; -1 when the filter dropped it or there is none.
int32_t FindRecordOf(const NamedTransformList& list, const Transform* parent)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (parent != nullptr && list[i].transform == parent)
            return int32_t(i);
    return -1;
}

// Makes one node per record. For a root, Hips and Spine chain the parent ids are -1, 0 and 1; if
// the filter dropped Hips, Spine gets -1 and is not joined to a higher ancestor.
Skeleton* BuildRigSkeleton(const NamedTransformList& list, AvatarTOS& tos, AnimationAllocator& allocator)
{
    Skeleton* rig = CreateSkeleton(uint32_t(list.size()), 0, allocator);
    if (rig == nullptr)
        return nullptr;
    for (size_t j = 0; j < list.size(); ++j)
    {
        rig->m_Node[j].m_ParentId = FindRecordOf(list, list[j].transform->GetParent());
        rig->m_Node[j].m_AxesId = -1;
        rig->m_ID[j] = AddPathToTOS(tos, list[j].path);
    }
    return rig;
}

void SetFromBone(xform& x, const SkeletonBone& bone)
{
    x.t = float3(bone.m_Position.x, bone.m_Position.y, bone.m_Position.z);
    x.q = float4(bone.m_Rotation.x, bone.m_Rotation.y, bone.m_Rotation.z, bone.m_Rotation.w);
    x.s = float3(bone.m_Scale.x, bone.m_Scale.y, bone.m_Scale.z);
}

// Entry 0 is the avatar root whatever its name; every further bone sets the first record of its
// name from index 1 on, so a later bone of a name overwrites an earlier one.
void ApplyReferenceSkeleton(const HumanDescription& description, const NamedTransformList& list, SkeletonPose& reference)
{
    // Entry 0 of both the description and the pose is used next, so each must have at least one.
    if (description.m_Skeleton.empty() || reference.m_Count == 0)
        return;
    SetFromBone(reference.m_X[0], description.m_Skeleton[0]);
    for (size_t k = 1; k < description.m_Skeleton.size(); ++k)
    {
        // A bone that matches no record is ignored, and a record without a bone keeps the pose
        // already in `reference`.
        const int32_t j = AvatarBuilder::FindNamedTransform(list, 1, description.m_Skeleton[k].m_Name);
        if (j >= 0)
            SetFromBone(reference.m_X[j], description.m_Skeleton[k]);
    }
}

// The chain from the root-motion node up to node 0, or up to the first node without a parent when
// the skeleton filter dropped the link to the root.
Skeleton* BuildRootMotionSkeleton(const Skeleton& rig, int32_t node, AnimationAllocator& allocator)
{
    // One bit per rig node, rounded up to whole words: 64 nodes take 1 word, 65 take (65 + 63) /
    // 64 = 2.
    dynamic_array<uint64_t> bits((rig.m_Count + 63) / 64, 0, kMemTempAlloc);
    MarkNodePath(rig, bits.data(), node, 0);
    uint32_t count = 0;
    for (uint32_t k = 0; k < rig.m_Count; ++k)
        count += (bits[k / 64] >> (k % 64)) & 1u;
    Skeleton* chain = CreateSkeleton(count, 0, allocator);
    if (chain == nullptr)
        return nullptr;
    // Marked nodes are packed in rising rig order, each the child of the one before. Marks on 0, 2
    // and 5 give chain nodes 0, 1 and 2 with parents -1, 0 and 1, which is right only while a
    // parent has a lower rig index than its child.
    int32_t t = 0;
    for (uint32_t k = 0; k < rig.m_Count; ++k)
    {
        if (((bits[k / 64] >> (k % 64)) & 1u) == 0)
            continue;
        chain->m_ID[t] = rig.m_ID[k];
        chain->m_Node[t].m_ParentId = t - 1;
        chain->m_Node[t].m_AxesId = -1;
        ++t;
    }
    return chain;
}

core::string Prefixed(const GameObject& gameObject, const core::string& reason)
{
    return FormatString("AvatarBuilder '%s': %s", gameObject.GetName(), reason.c_str());
}

// A failed build is logged but still returns the Avatar, reset and awakened without the new data.
// Null means only that the object could not be created, so callers cannot use it to detect a bad
// description.
Avatar* BuildNewAvatar(GameObject& gameObject, const HumanDescription& description, const AvatarBuilderOptions& options)
{
    Avatar* avatar = NewObject<Avatar>();
    if (avatar == nullptr)
        return nullptr;
    avatar->Reset();
    const core::string error = AvatarBuilder::BuildAvatar(*avatar, gameObject, description, options);
    if (!error.empty())
        ErrorString(error.c_str());
    avatar->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return avatar;
}
}

namespace AvatarBuilder
{
// Fills `buildList` for both avatar types and `checkList` only for humanoids. On false, `error`
// holds the reason without the prefix that BuildAvatar adds.
bool ValidateAndCollect(GameObject& gameObject, NamedTransformList& buildList, NamedTransformList& checkList, const HumanDescription& description,
    int32_t avatarType, bool useSkeletonFilter, core::string& error)
{
    Transform* rigRoot = gameObject.QueryTransform();
    if (rigRoot == nullptr)
    {
        error = "Game object has no Transform";
        return false;
    }
    // The rig has to start at the top of its hierarchy, so a GameObject that has a parent is
    // refused and both names are reported.
    Transform& top = rigRoot->GetRoot();
    if (&top != rigRoot)
    {
        error = FormatString("Transform '%s' must be the top most parent, found '%s'.", TransformName(*rigRoot), TransformName(top));
        return false;
    }
    const TransformNameFilter noFilter(kMemTempAlloc);
    if (avatarType == kGenericAvatar && !description.m_RootMotionBoneName.empty())
    {
        // The root-motion name is looked up in the whole hierarchy, without the skeleton filter,
        // in a list that is dropped afterwards.
        NamedTransformList full(kMemTempAlloc);
        core::string path;
        CollectTransforms(*rigRoot, path, full, noFilter);
        if (FindTransformByName(description.m_RootMotionBoneName, full) == nullptr)
        {
            error = FormatString("Cannot find root motion transform '%s'.", description.m_RootMotionBoneName.c_str());
            return false;
        }
    }
    TransformNameFilter filter(kMemTempAlloc);
    if (useSkeletonFilter)
        for (const SkeletonBone& bone : description.m_Skeleton)
            filter.push_back(bone.m_Name);
    core::string path;
    CollectTransforms(*rigRoot, path, buildList, filter);
    if (avatarType != kHumanoidAvatar)
        return true;
    // The human check works on its own copy because trimming removes records that the avatar
    // itself still needs in `buildList`.
    CollectTransforms(*rigRoot, path, checkList, filter);
    TrimTransforms(checkList, description);
    return CheckHumanHierarchy(description, checkList, *rigRoot, error);
}

core::string BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description, const AvatarBuilderOptions& options)
{
    core::string error;
    // The description is checked on its own first, so a bad bone mapping is reported before the
    // hierarchy is walked.
    if (options.avatarType == kHumanoidAvatar && !CheckHumanBones(description, error, false))
        return Prefixed(gameObject, error);
    NamedTransformList buildList(kMemTempAlloc);
    NamedTransformList checkList(kMemTempAlloc);
    if (!ValidateAndCollect(gameObject, buildList, checkList, description, options.avatarType, options.useSkeletonFilter, error))
        return Prefixed(gameObject, error);
    error = BuildAvatarConstant(avatar, buildList, gameObject, description, options);
    // Only a real error gets the prefix; prefixing an empty string would turn success into
    // failure.
    return error.empty() ? error : Prefixed(gameObject, error);
}

core::string BuildAvatarConstant(Avatar& avatar, const NamedTransformList& buildList, GameObject&, const HumanDescription& description,
    const AvatarBuilderOptions& options)
{
    // The skeletons, poses and name ids below come from this allocator and last only as long as
    // this call.
    ChunkAllocator allocator(kMemTempAlloc, kBuildChunkSize);
    AvatarTOS tos;
    const uint32_t n = uint32_t(buildList.size());
    Skeleton* rig = BuildRigSkeleton(buildList, tos, allocator);
    SkeletonPose* defaultPose = rig != nullptr ? CreateSkeletonPose(*rig, allocator) : nullptr;
    SkeletonPose* reference = rig != nullptr ? CreateSkeletonPose(*rig, allocator) : nullptr;
    SkeletonPose* globalWork = rig != nullptr ? CreateSkeletonPose(*rig, allocator) : nullptr;
    uint32_t* nameIDs = AnimationNewArray<uint32_t>(allocator, n);
    // The allocations are tested together, as those that depend on the rig are skipped when it is
    // null. A null name array is accepted for an empty list, where nothing is written to it.
    if (rig == nullptr || defaultPose == nullptr || reference == nullptr || globalWork == nullptr || (n > 0 && nameIDs == nullptr))
        return core::string("Out of memory while building the avatar");
    for (uint32_t j = 0; j < n; ++j)
        nameIDs[j] = NameID(buildList[j].path);

    dynamic_array<Transform*> transforms(kMemTempAlloc);
    for (const NamedTransform& record : buildList)
        transforms.push_back(record.transform);
    // The transforms are passed in record order, so pose entry j belongs to rig node j.
    ReadBonePoses(*defaultPose, transforms.data(), n);
    // The reference pose starts as the pose read from the scene, and the description then
    // overrides the bones it names. The default pose keeps the scene values.
    SkeletonPoseCopy(*defaultPose, *reference);
    ApplyReferenceSkeleton(description, buildList, *reference);

    xform rootMotionX;
    Human* human = nullptr;
    Skeleton* rootMotionSkeleton = nullptr;
    int32_t rootMotionIndex = -1;
    if (options.avatarType == kHumanoidAvatar)
    {
        core::string error;
        // Runs after the reference pose is complete, since the human data is built from it. A null
        // result ends the build with the reason and leaves the avatar's constant unset.
        human = BuildHuman(description, buildList, *rig, *reference, *globalWork, allocator, error);
        if (human == nullptr)
            return error;
    }
    else
    {
        // The search starts at 0, so the root itself can be the root-motion node. Without a match
        // the index stays -1 and no chain is built.
        rootMotionIndex = FindNamedTransform(buildList, 0, description.m_RootMotionBoneName);
        if (rootMotionIndex >= 0)
        {
            const Quaternionf& q = description.m_RootMotionBoneRotation;
            // Only the rotation comes from the description; translation and scale stay as xform
            // constructs them.
            rootMotionX.q = float4(q.x, q.y, q.z, q.w);
            rootMotionSkeleton = BuildRootMotionSkeleton(*rig, rootMotionIndex, allocator);
        }
    }

    AvatarConstant* constant = CreateAvatarConstant(rig, reference, defaultPose, human, rootMotionSkeleton, rootMotionIndex, rootMotionX, allocator);
    if (constant == nullptr)
        return core::string("Out of memory while building the avatar");
    // Name ids run parallel to the rig nodes, so their count equals the record count n.
    constant->m_SkeletonNameIDCount = n;
    constant->m_SkeletonNameIDArray.Set(nameIDs);
    avatar.SetAvatarConstant(*constant, tos);
    return core::string();
}

Avatar* BuildGenericAvatar(GameObject& gameObject, const core::string& rootMotionTransformName)
{
    HumanDescription description;
    description.m_RootMotionBoneName = rootMotionTransformName;
    // No skeleton filter is used here, so bone names in the description do not limit which
    // Transforms are collected.
    return BuildNewAvatar(gameObject, description, AvatarBuilderOptions{kGenericAvatar, false});
}

Avatar* BuildHumanAvatar(GameObject& gameObject, const HumanDescription& description)
{
    // The filter is on, so the names in description.m_Skeleton are handed to the collection of
    // both lists.
    return BuildNewAvatar(gameObject, description, AvatarBuilderOptions{kHumanoidAvatar, true});
}
}
