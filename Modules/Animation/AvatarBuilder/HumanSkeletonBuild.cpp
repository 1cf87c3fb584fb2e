/*
 * Builds the human skeleton and the Human record over it from a rig skeleton and a description.
 * Rig nodes are first tagged with the bones they play, then the tagged nodes and their paths up to
 * the hips are selected and copied into a smaller skeleton under the hips' parent. Nodes are
 * numbered differently in the two skeletons, so bone maps and poses pass from one to the other by
 * node ID. The reference pose, made global on the whole rig, then feeds the set-up of body,
 * colliders and hands, and the description's own limits are written last.
 */
#include "Modules/Animation/AvatarBuilder/HumanSkeletonBuild.h"
#include "Modules/Animation/Animator/AvatarBuilderHelpers.h"
#include "Modules/Animation/AvatarBuilder/AvatarTransformLists.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Text/Format.h"

namespace
{
const float kDegreesToRadians = 0.0174532924f;

// Per rig node the body bone (0 to 24), left and right finger bone (0 to 14) it plays, -1 none.
struct BoneTags
{
    explicit BoneTags(size_t n) : body(n, -1, kMemTempAlloc), left(n, -1, kMemTempAlloc), right(n, -1, kMemTempAlloc) {}
    dynamic_array<int32_t> body, left, right;
    bool Any(size_t k) const { return body[k] >= 0 || left[k] >= 0 || right[k] >= 0; }
};

// Every record named after the transform of the first entry playing `bone` gets `tag`.
void TagBone(const HumanDescription& description, const NamedTransformList& list, int32_t bone, int32_t tag, dynamic_array<int32_t>& tags)
{
    const HumanBone* entry = AvatarBuilder::FindHumanBoneByHumanName(description, core::string(GetHumanBoneNameWithFingers(bone)));
    if (entry == nullptr)
        return;
    // A record that already has a tag takes the new one. TagBones goes upwards through the bones,
    // so when two body bones name the same transform, the higher bone number stays.
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].name == entry->m_BoneName)
            tags[k] = tag;
}

// Body, left and right tags are kept apart, so one transform can play a body bone and a finger at
// once. Finger tags count from 0 within their hand, while the description's bone numbers start at
// kFirstLeftFingerBone or kFirstRightFingerBone.
void TagBones(const HumanDescription& description, const NamedTransformList& list, BoneTags& tags)
{
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        TagBone(description, list, b, b, tags.body);
    for (int32_t f = 0; f < int32_t(kHandBoneCount); ++f)
        TagBone(description, list, kFirstLeftFingerBone + f, f, tags.left);
    for (int32_t f = 0; f < int32_t(kHandBoneCount); ++f)
        TagBone(description, list, kFirstRightFingerBone + f, f, tags.right);
}

int32_t CountTagged(const dynamic_array<int32_t>& tags)
{
    int32_t count = 0;
    for (int32_t tag : tags)
        count += tag >= 0 ? 1 : 0;
    return count;
}

// One bit per rig node, 64 to a word: node 70 is bit 6 of word 1.
bool IsSet(const dynamic_array<uint64_t>& bits, size_t k)
{
    return (bits[k / 64] >> (k % 64)) & 1u;
}

// A node reaches itself, which is how the hips pass their own check. The step limit ends the walk
// even if the parent links formed a loop.
bool ReachesNode(const Skeleton& rig, int32_t node, int32_t stop)
{
    for (uint32_t steps = 0; node >= 0 && steps <= rig.m_Count; ++steps, node = rig.m_Node[node].m_ParentId)
        if (node == stop)
            return true;
    return false;
}

// The first node below `end` with that id; -1 when none. Only nodes made before are searched, so
// a parent always comes before its child even when two transforms share a path.
int32_t FindEarlierNode(const Skeleton& skeleton, int32_t end, uint32_t id)
{
    for (int32_t i = 0; i < end; ++i)
        if (skeleton.m_ID[i] == id)
            return i;
    return -1;
}

// Node 0 stands for the hips' parent, and the selected nodes follow in rig order. With the hips at
// rig node 1 and rig nodes 1, 2 and 4 selected, the result has four nodes: rig nodes 0, 1, 2 and
// 4. Parents must precede children in the rig, or the search for the parent among the earlier
// nodes fails.
Skeleton* BuildHumanSkeleton(const Skeleton& rig, const BoneTags& tags, const dynamic_array<uint64_t>& selected, int32_t hips, uint32_t axesCount,
    AnimationAllocator& allocator)
{
    uint32_t count = 1;
    for (size_t k = 0; k < rig.m_Count; ++k)
        count += IsSet(selected, k) ? 1 : 0;
    Skeleton* skeleton = CreateSkeleton(count, axesCount, allocator);
    if (skeleton == nullptr)
        return nullptr;
    // The hips must have a parent here; CheckTaggedChains has made sure of it.
    skeleton->m_ID[0] = rig.m_ID[rig.m_Node[hips].m_ParentId];
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[0].m_AxesId = -1;
    int32_t t = 1;
    int32_t nextAxes = 0;
    for (size_t k = 0; k < rig.m_Count; ++k)
    {
        if (!IsSet(selected, k))
            continue;
        skeleton->m_ID[t] = rig.m_ID[k];
        // The parent's rig index means nothing in this skeleton, so the parent is found again by
        // its ID. For the hips that gives node 0.
        skeleton->m_Node[t].m_ParentId = FindEarlierNode(*skeleton, t, rig.m_ID[rig.m_Node[k].m_ParentId]);
        // Axes slots are handed out in node order. Transforms that merely lie between bones get
        // none, and ApplyLimit passes over nodes without a slot.
        skeleton->m_Node[t].m_AxesId = tags.Any(k) ? nextAxes++ : -1;
        ++t;
    }
    return skeleton;
}

// When several records have the same tag the last one stays, the same choice FindHipsNode makes. A
// null hand is one for which no finger was tagged.
void MapBones(const Skeleton& rig, const Skeleton& humanSkeleton, const BoneTags& tags, Human& human, Hand* left, Hand* right)
{
    for (size_t k = 0; k < rig.m_Count; ++k)
    {
        const int32_t node = humanSkeleton.FindNodeIndex(rig.m_ID[k]);
        if (tags.body[k] >= 0)
            human.m_HumanBoneIndex[tags.body[k]] = node;
        if (tags.left[k] >= 0 && left != nullptr)
            left->m_HandBoneIndex[tags.left[k]] = node;
        if (tags.right[k] >= 0 && right != nullptr)
            right->m_HandBoneIndex[tags.right[k]] = node;
    }
}

void CopyTuning(const HumanDescription& description, Human& human)
{
    human.m_ArmTwist = description.m_ArmTwist;
    human.m_ForeArmTwist = description.m_ForeArmTwist;
    human.m_UpperLegTwist = description.m_UpperLegTwist;
    human.m_LegTwist = description.m_LegTwist;
    human.m_ArmStretch = description.m_ArmStretch;
    human.m_LegStretch = description.m_LegStretch;
    human.m_FeetSpacing = description.m_FeetSpacing;
    human.m_HasTDoF = description.m_HasTDoF;
}

// Leaves the axes as they are when the bone has no entry, its limit is not marked as modified, or
// it has no node or axes. Otherwise both ends go from degrees to radians: 30 becomes about 0.5236.
void ApplyLimit(const HumanDescription& description, int32_t bone, int32_t node, Skeleton& skeleton)
{
    const HumanBone* entry = AvatarBuilder::FindHumanBoneByHumanName(description, core::string(GetHumanBoneNameWithFingers(bone)));
    if (entry == nullptr || !entry->m_Limit.m_Modified || node < 0 || skeleton.m_Node[node].m_AxesId < 0)
        return;
    Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    const HumanLimit& limit = entry->m_Limit;
    axes.m_Limit.m_Min = float3(limit.m_Min.x * kDegreesToRadians, limit.m_Min.y * kDegreesToRadians, limit.m_Min.z * kDegreesToRadians);
    axes.m_Limit.m_Max = float3(limit.m_Max.x * kDegreesToRadians, limit.m_Max.y * kDegreesToRadians, limit.m_Max.z * kDegreesToRadians);
}

void ApplyLimits(const HumanDescription& description, Human& human, Hand* left, Hand* right)
{
    Skeleton& skeleton = *human.m_Skeleton;
    for (int32_t b = 0; b < kHumanBoneCount; ++b)
        ApplyLimit(description, b, human.m_HumanBoneIndex[b], skeleton);
    for (int32_t f = 0; f < int32_t(kHandBoneCount); ++f)
        if (left != nullptr)
            ApplyLimit(description, kFirstLeftFingerBone + f, left->m_HandBoneIndex[f], skeleton);
    for (int32_t f = 0; f < int32_t(kHandBoneCount); ++f)
        if (right != nullptr)
            ApplyLimit(description, kFirstRightFingerBone + f, right->m_HandBoneIndex[f], skeleton);
}

// The hips node is the last one tagged as hips; -1 when none.
int32_t FindHipsNode(const BoneTags& tags)
{
    int32_t hips = -1;
    for (size_t k = 0; k < tags.body.size(); ++k)
        if (tags.body[k] == kHips)
            hips = int32_t(k);
    return hips;
}

// Every tagged node must reach the hips through its parents and the hips must have a parent:
// otherwise the human skeleton has no place for them.
bool CheckTaggedChains(const NamedTransformList& list, const Skeleton& rig, const BoneTags& tags, int32_t hips, core::string& error)
{
    // This test has to come first, as the ones below use `hips` as an index.
    if (hips < 0)
    {
        error = FormatString("Required human bone '%s' not found", GetHumanBoneName(kHips));
        return false;
    }
    if (rig.m_Node[hips].m_ParentId < 0)
    {
        error = FormatString("Hips bone '%s' must have a parent", list[hips].name.c_str());
        return false;
    }
    for (size_t k = 0; k < rig.m_Count; ++k)
        if (tags.Any(k) && !ReachesNode(rig, int32_t(k), hips))
        {
            error = FormatString("Transform '%s' is not below the hips bone '%s'", list[k].name.c_str(), list[hips].name.c_str());
            return false;
        }
    return true;
}
}

namespace AvatarBuilder
{
Human* BuildHuman(const HumanDescription& description, const NamedTransformList& list, const Skeleton& rig, const SkeletonPose& reference,
    SkeletonPose& globalWork, AnimationAllocator& allocator, core::string& error)
{
    BoneTags tags(rig.m_Count);
    TagBones(description, list, tags);
    const int32_t hips = FindHipsNode(tags);
    if (!CheckTaggedChains(list, rig, tags, hips, error))
        return nullptr;

    const int32_t leftCount = CountTagged(tags.left);
    const int32_t rightCount = CountTagged(tags.right);
    // A record that plays both a body bone and a finger counts twice here but takes one slot, so
    // the count is never lower than the number of slots used.
    const uint32_t axesCount = uint32_t(CountTagged(tags.body) + leftCount + rightCount);
    // Rounded up to whole words: 70 nodes need (70 + 63) / 64 = 2.
    dynamic_array<uint64_t> selected((rig.m_Count + 63) / 64, 0, kMemTempAlloc);
    for (size_t k = 0; k < rig.m_Count; ++k)
        if (tags.Any(k))
            MarkNodePath(rig, selected.data(), int32_t(k), hips);

    // A failed step leaves the later ones null, so testing `human` below also covers the skeleton
    // and both poses. A null hand is a failure only if that hand has tagged fingers.
    Skeleton* skeleton = BuildHumanSkeleton(rig, tags, selected, hips, axesCount, allocator);
    SkeletonPose* pose = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    SkeletonPose* work = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    Human* human = pose != nullptr && work != nullptr ? CreateHuman(skeleton, pose, 0, axesCount, allocator) : nullptr;
    Hand* left = leftCount > 0 ? CreateHand(allocator) : nullptr;
    Hand* right = rightCount > 0 ? CreateHand(allocator) : nullptr;
    if (human == nullptr || (leftCount > 0 && left == nullptr) || (rightCount > 0 && right == nullptr))
    {
        error = "Out of memory while building the human skeleton";
        return nullptr;
    }
    human->m_LeftHand.Set(left);
    human->m_HasLeftHand = left != nullptr;
    human->m_RightHand.Set(right);
    human->m_HasRightHand = right != nullptr;
    MapBones(rig, *skeleton, tags, *human, left, right);
    CopyTuning(description, *human);

    // Globals are computed on the whole rig because the human skeleton lacks the transforms above
    // the hips' parent, whose motion would otherwise be lost.
    SkeletonPoseComputeGlobal(rig, reference, globalWork);
    SkeletonPoseCopyByID(rig, globalWork, *skeleton, *work);
    // Must follow the copy, since node 0 has the ID of the hips' parent and would receive that
    // transform.
    work->m_X[0] = xform();

    Human::AdjustMassForMissingBones(*human);
    Human::Setup(*human, *work);
    Human::SetupColliders(*human, *work);
    if (left != nullptr)
        Hand::SetupAxes(*left, *work, *skeleton, false);
    if (right != nullptr)
        Hand::SetupAxes(*right, *work, *skeleton, true);
    // Comes after the set-up calls, so that limits from the description replace whatever those
    // wrote to the axes.
    ApplyLimits(description, *human, left, right);
    return human;
}
}
