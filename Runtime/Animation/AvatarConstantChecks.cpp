/*
 * Decides whether an avatar constant's indices and array sizes agree with each other, so that
 * evaluation can follow them unchecked. AvatarConstantIsValid goes from the rig to the human and
 * then to root motion, carrying along the node count of each skeleton as the bound for the indices
 * that point into it. An absent skeleton counts as zero nodes, which leaves -1 as the sole index
 * allowed into it. The first fault ends the check and sets the message; nothing in the constant is
 * changed.
 */
#include "Runtime/Animation/AvatarConstant.h"

namespace
{
// Returns false so that a check can report and leave in one statement. The text is written only if
// the caller asked for it, and stays untouched on success.
bool Fail(core::string* problem, const char* text)
{
    if (problem != nullptr)
        *problem = text;
    return false;
}

// For a count of 25 this accepts -1 to 24; for a count of 0 it accepts -1 alone. The cast is
// reached only by values that are not negative.
bool IndexWithin(int32_t index, uint32_t count) { return index == -1 || (index >= 0 && uint32_t(index) < count); }

// Reads `count` entries without testing the pointer, so for a separately stored array ArrayFits
// must come first in the condition.
bool IndicesWithin(const int32_t* indices, uint32_t count, uint32_t targetCount)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!IndexWithin(indices[i], targetCount))
            return false;
    return true;
}

// A null pose fits any skeleton, so a caller that requires a pose has to test for null itself, as
// HumanIsValid does.
bool PoseFits(const SkeletonPose* pose, uint32_t nodeCount)
{
    return pose == nullptr || (pose->m_Count == nodeCount && (nodeCount == 0 || !pose->m_X.IsNull()));
}

bool ArrayFits(const void* data, uint32_t count) { return count == 0 || data != nullptr; }

bool HumanIsValid(const Human& human, uint32_t& humanNodeCount, core::string* problem)
{
    // The count is handed out before the first check, since the caller needs it as the bound for
    // the node maps.
    const Skeleton* skeleton = human.m_Skeleton.Get();
    humanNodeCount = skeleton != nullptr ? skeleton->m_Count : 0;
    if (skeleton != nullptr && !SkeletonIsValid(*skeleton))
        return Fail(problem, "a human skeleton node has a parent or axes index out of range");
    // The pose code starts from the human's reference pose whenever the human has nodes.
    if (humanNodeCount != 0 && (human.m_SkeletonPose.IsNull() || !PoseFits(human.m_SkeletonPose.Get(), humanNodeCount)))
        return Fail(problem, "the human pose does not have one transform per human skeleton node");
    if (!ArrayFits(human.m_Handles.Get(), human.m_HandlesCount) || !ArrayFits(human.m_ColliderArray.Get(), human.m_ColliderCount))
        return Fail(problem, "a human handle or collider array is missing");
    // For a human without nodes the bound is 0, so each body bone and finger bone has to be -1.
    if (!IndicesWithin(human.m_HumanBoneIndex, kHumanBoneCount, humanNodeCount))
        return Fail(problem, "a human bone maps to a node outside the human skeleton");
    if (!IndicesWithin(human.m_ColliderIndex, kHumanBoneCount, human.m_ColliderCount))
        return Fail(problem, "a human bone names a collider outside the collider array");
    for (const Hand* hand : {human.m_LeftHand.Get(), human.m_RightHand.Get()})
        if (hand != nullptr && !IndicesWithin(hand->m_HandBoneIndex, kHandBoneCount, humanNodeCount))
            return Fail(problem, "a finger bone maps to a node outside the human skeleton");
    return true;
}
}

bool AvatarConstantIsValid(const AvatarConstant& constant, core::string* problem)
{
    const Skeleton* rig = constant.m_AvatarSkeleton.Get();
    uint32_t rigCount = rig != nullptr ? rig->m_Count : 0;
    if (rig != nullptr && !SkeletonIsValid(*rig))
        return Fail(problem, "a rig node has a parent or axes index out of range");
    // With no rig the bound is 0, so a pose that is present must then be empty too.
    if (!PoseFits(constant.m_AvatarSkeletonPose.Get(), rigCount))
        return Fail(problem, "the rig pose does not have one transform per rig node");
    // Data written before the default pose existed leaves it empty.
    const SkeletonPose* defaultPose = constant.m_DefaultPose.Get();
    if (defaultPose != nullptr && defaultPose->m_Count != 0 && !PoseFits(defaultPose, rigCount))
        return Fail(problem, "the default pose does not have one transform per rig node");
    if (!ArrayFits(constant.m_SkeletonNameIDArray.Get(), constant.m_SkeletonNameIDCount))
        return Fail(problem, "the name identifier array is missing");

    if (const Human* human = constant.m_Human.Get())
    {
        uint32_t humanCount = 0;
        if (!HumanIsValid(*human, humanCount, problem))
            return false;
        // A human without nodes needs no maps, so their counts are not looked at.
        if (humanCount != 0)
        {
            // The count and the pointer are tested before the entries are read. With 25 human
            // nodes and a rig of 60, this map needs 25 entries from -1 to 59, and the reverse map
            // below needs 60 entries from -1 to 24. A -1 passes in both, for a node with no
            // counterpart.
            if (constant.m_HumanSkeletonIndexCount != humanCount || !ArrayFits(constant.m_HumanSkeletonIndexArray.Get(), humanCount)
                || !IndicesWithin(constant.m_HumanSkeletonIndexArray.Get(), humanCount, rigCount))
                return Fail(problem, "the human node map does not map every human node into the rig");
            if (constant.m_HumanSkeletonReverseIndexCount != rigCount || !ArrayFits(constant.m_HumanSkeletonReverseIndexArray.Get(), rigCount)
                || !IndicesWithin(constant.m_HumanSkeletonReverseIndexArray.Get(), rigCount, humanCount))
                return Fail(problem, "the reverse node map does not map every rig node into the human skeleton");
        }
    }

    if (!IndexWithin(constant.m_RootMotionBoneIndex, rigCount))
        return Fail(problem, "the root-motion node lies outside the rig");
    const Skeleton* rootMotion = constant.m_RootMotionSkeleton.Get();
    uint32_t rootMotionCount = rootMotion != nullptr ? rootMotion->m_Count : 0;
    if (rootMotion != nullptr && !SkeletonIsValid(*rootMotion))
        return Fail(problem, "a root-motion node has a parent or axes index out of range");
    if (!PoseFits(constant.m_RootMotionSkeletonPose.Get(), rootMotionCount))
        return Fail(problem, "the root-motion pose does not have one transform per root-motion node");
    // An empty map is accepted because CreateAvatarConstant builds none for a human avatar. Once
    // there are entries, there must be one for each root-motion node, each -1 or a rig node.
    if (constant.m_RootMotionSkeletonIndexCount != 0
        && (constant.m_RootMotionSkeletonIndexCount != rootMotionCount || !ArrayFits(constant.m_RootMotionSkeletonIndexArray.Get(), rootMotionCount)
            || !IndicesWithin(constant.m_RootMotionSkeletonIndexArray.Get(), rootMotionCount, rigCount)))
        return Fail(problem, "the root-motion node map does not map every root-motion node into the rig");
    return true;
}
