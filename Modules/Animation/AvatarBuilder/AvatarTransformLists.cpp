/*
 * Flattens a rig's hierarchy into records of name, path and transform, and finds entries again by
 * name. Both walks, down a subtree and up the ancestors, add their records through one filtered
 * append, parents before children. The lookups are linear and take the first match;
 * FindHumanBoneTransform chains them to get from a bone number to a scene transform.
 */
#include "Modules/Animation/AvatarBuilder/AvatarTransformLists.h"
#include <cstring>
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformPath.h"

namespace
{
const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalanxNames[3] = {"Proximal", "Intermediate", "Distal"};

// "Left Thumb Proximal" ... "Right Little Distal", built once; constant afterwards.
struct FingerBoneNames
{
    // The longest names, such as "Right Middle Intermediate", take 25 characters and a terminator.
    // std::strcat checks no bounds, so a longer finger or phalanx name needs a larger buffer.
    char names[2][15][32];
    FingerBoneNames()
    {
        for (int side = 0; side < 2; ++side)
            for (int k = 0; k < 15; ++k)
            {
                char* out = names[side][k];
                out[0] = '\0';
                std::strcat(out, side == 0 ? "Left " : "Right ");
                // For k = 7, 7 / 3 = 2 picks "Middle" and 7 % 3 = 1 picks "Intermediate".
                std::strcat(out, kFingerNames[k / 3]);
                std::strcat(out, " ");
                std::strcat(out, kPhalanxNames[k % 3]);
            }
    }
};

const FingerBoneNames& GetFingerBoneNames()
{
    // Built on the first call and kept until the program ends, so the name pointers handed out
    // stay valid.
    static const FingerBoneNames s_Names;
    return s_Names;
}

bool PassesFilter(const char* name, const TransformNameFilter& filter)
{
    if (filter.empty())
        return true;
    for (const core::string& entry : filter)
        if (std::strcmp(entry.c_str(), name) == 0 && entry.size() == std::strlen(name))
            return true;
    return false;
}

void AppendRecord(NamedTransformList& list, Transform& transform, const core::string& path, const TransformNameFilter& filter)
{
    const char* name = AvatarBuilder::TransformName(transform);
    if (!PassesFilter(name, filter))
        return;
    NamedTransform& record = list.emplace_back();
    record.name = name;
    record.path = path;
    record.transform = &transform;
}

// Climbs first and appends on the way back, which puts the topmost ancestor first. Starting at C
// in A > B > C, it adds A, then B; C itself is left to the caller.
void CollectAncestorsOf(Transform& transform, Transform& top, NamedTransformList& list, const TransformNameFilter& filter)
{
    Transform* parent = transform.GetParent();
    if (parent == nullptr)
        return;
    CollectAncestorsOf(*parent, top, list, filter);
    AppendRecord(list, *parent, BuildTransformPath(*parent, &top), filter);
}
}

// The three ranges adjoin: body bones 0 to 24, left fingers 25 to 39, right fingers 40 to 54. Bone
// 40 therefore reads names[1][0], "Right Thumb Proximal".
const char* GetHumanBoneNameWithFingers(int32_t bone)
{
    if (bone >= 0 && bone < kHumanBoneCount)
        return GetHumanBoneName(bone);
    if (bone >= kFirstLeftFingerBone && bone < kFirstRightFingerBone)
        return GetFingerBoneNames().names[0][bone - kFirstLeftFingerBone];
    if (bone >= kFirstRightFingerBone && bone < kHumanBoneWithFingersCount)
        return GetFingerBoneNames().names[1][bone - kFirstRightFingerBone];
    return nullptr;
}

namespace AvatarBuilder
{
const char* TransformName(const Transform& transform)
{
    return transform.GetName();
}

void CollectTransforms(Transform& transform, core::string& path, NamedTransformList& list, const TransformNameFilter& filter)
{
    AppendRecord(list, transform, path, filter);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        // One string serves the whole walk. With "Hips" as path the length kept is 4; the child's
        // component is added for its subtree, and the resize removes it before the next sibling
        // adds its own.
        const size_t length = path.size();
        AppendTransformPathComponent(path, TransformName(child));
        CollectTransforms(child, path, list, filter);
        path.resize(length);
    }
}

void CollectTransformsFromRoot(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter)
{
    // The walk only extends the path it is given, so it must start with the part above
    // `transform`.
    core::string path = BuildTransformPath(transform, &transform.GetRoot());
    CollectTransforms(transform, path, list, filter);
}

void CollectAncestors(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter, bool includeSelf)
{
    Transform& top = transform.GetRoot();
    CollectAncestorsOf(transform, top, list, filter);
    if (includeSelf)
        AppendRecord(list, transform, BuildTransformPath(transform, &top), filter);
}

int32_t FindNamedTransform(const NamedTransformList& list, size_t first, const core::string& name)
{
    for (size_t i = first; i < list.size(); ++i)
        if (list[i].name == name)
            return int32_t(i);
    return -1;
}

Transform* FindTransformByName(const core::string& name, const NamedTransformList& list)
{
    const int32_t index = FindNamedTransform(list, 0, name);
    return index >= 0 ? list[index].transform : nullptr;
}

// The result points into m_Human and holds only while that array is left unchanged.
const HumanBone* FindHumanBoneByHumanName(const HumanDescription& description, const core::string& name)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_HumanName == name)
            return &bone;
    return nullptr;
}

const HumanBone* FindHumanBoneByBoneName(const HumanDescription& description, const core::string& name)
{
    for (const HumanBone& bone : description.m_Human)
        if (bone.m_BoneName == name)
            return &bone;
    return nullptr;
}

// Goes from bone number to human name, from there to the mapped m_BoneName, and then to the record
// of that name. Any step without a match gives null, so callers can't tell an unmapped bone from
// an absent transform.
Transform* FindHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& list)
{
    const char* humanName = GetHumanBoneNameWithFingers(bone);
    if (humanName == nullptr)
        return nullptr;
    const HumanBone* entry = FindHumanBoneByHumanName(description, core::string(humanName));
    return entry != nullptr ? FindTransformByName(entry->m_BoneName, list) : nullptr;
}
}
