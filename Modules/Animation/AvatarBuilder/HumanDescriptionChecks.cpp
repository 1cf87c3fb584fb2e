/*
 * Decides whether a human mapping fits a rig. CheckHumanBones looks at the mapping alone,
 * TrimTransforms then cuts the collected list down to what the mapping needs, and
 * CheckHumanHierarchy compares the two. The checks run in a fixed order and stop at the first
 * failure, so `error` names one problem. Mapping and records are matched by name, while parent
 * links are read from the live transforms.
 */
#include "Modules/Animation/AvatarBuilder/HumanDescriptionChecks.h"
#include "Modules/Animation/AvatarBuilder/AvatarTransformLists.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Names reach the messages only as arguments: they come from scenes and scripts.
bool CheckRequiredBones(const HumanDescription& description, core::string& error)
{
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        if (!IsRequiredHumanBone(bone))
            continue;
        const char* name = GetHumanBoneName(bone);
        // An entry playing the bone is enough here. Whether its transform exists is asked later,
        // by CheckMappedTransformsExist, once there is a list to search.
        if (AvatarBuilder::FindHumanBoneByHumanName(description, core::string(name)) == nullptr)
        {
            error = FormatString("Required human bone '%s' not found", name);
            return false;
        }
    }
    return true;
}

// The first entry after `i` whose field equals entry i's; -1 when none.
template<class Field>
int32_t FindLaterDuplicate(const dynamic_array<HumanBone>& bones, size_t i, Field field)
{
    // Starting at i + 1 looks at a pair once and keeps an entry from matching itself.
    for (size_t j = i + 1; j < bones.size(); ++j)
        if (bones[j].*field == bones[i].*field)
            return int32_t(j);
    return -1;
}

bool CheckDuplicateHumanNames(const dynamic_array<HumanBone>& bones, core::string& error)
{
    for (size_t i = 0; i < bones.size(); ++i)
    {
        if (bones[i].m_BoneName.empty())
            continue;
        const int32_t j = FindLaterDuplicate(bones, i, &HumanBone::m_HumanName);
        if (j >= 0)
        {
            // The later entry's transform is named first: with A at entry 2 and B at entry 5, the
            // text reads "'B' and 'A'".
            error = FormatString("Found duplicate human bone '%s' with transform '%s' and '%s'", bones[i].m_HumanName.c_str(),
                bones[j].m_BoneName.c_str(), bones[i].m_BoneName.c_str());
            return false;
        }
    }
    return true;
}

bool CheckDuplicateBoneNames(const dynamic_array<HumanBone>& bones, core::string& error)
{
    for (size_t i = 0; i < bones.size(); ++i)
    {
        // Entries without a transform share the empty name and would otherwise count as one
        // transform playing two bones.
        if (bones[i].m_BoneName.empty())
            continue;
        const int32_t j = FindLaterDuplicate(bones, i, &HumanBone::m_BoneName);
        if (j >= 0)
        {
            error = FormatString("Found duplicate transform '%s' for human bone '%s' and '%s'", bones[i].m_BoneName.c_str(),
                bones[j].m_HumanName.c_str(), bones[i].m_HumanName.c_str());
            return false;
        }
    }
    return true;
}

// Compares names, not pointers, and looks only at records from `first` on, which suits a pre-order
// list where children follow their parent.
bool HasChildNamedAtOrAfter(const Transform& transform, const NamedTransformList& list, size_t first)
{
    for (size_t c = 0; c < transform.GetChildrenCount(); ++c)
        if (AvatarBuilder::FindNamedTransform(list, first, core::string(AvatarBuilder::TransformName(transform.GetChild(c)))) >= 0)
            return true;
    return false;
}

bool CheckMappedTransformsExist(const HumanDescription& description, const NamedTransformList& list, core::string& error)
{
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
    {
        const HumanBone* entry = AvatarBuilder::FindHumanBoneByHumanName(description, core::string(GetHumanBoneName(bone)));
        // An unmapped bone passes; an optional body bone must have its transform too once it is
        // mapped.
        if (entry != nullptr && AvatarBuilder::FindNamedTransform(list, 0, entry->m_BoneName) < 0)
        {
            error = FormatString("Transform '%s' for human bone '%s' not found", entry->m_BoneName.c_str(), GetHumanBoneName(bone));
            return false;
        }
    }
    return true;
}

bool CheckHipsParent(const HumanDescription& description, const NamedTransformList& list, core::string& error)
{
    const Transform* hips = AvatarBuilder::FindHumanBoneTransform(kHips, description, list);
    // Behind the existence check, null here means that no entry plays the hips, which leaves
    // nothing to test.
    if (hips == nullptr)
        return true;
    const Transform* parent = hips->GetParent();
    if (parent == nullptr)
    {
        error = FormatString("Hips bone '%s' must have a parent", AvatarBuilder::TransformName(*hips));
        return false;
    }
    // Trimming keeps the parent of a kept record, so the hips' parent is absent when it was never
    // collected, for instance because the skeleton filter dropped it.
    if (AvatarBuilder::FindNamedTransform(list, 0, core::string(AvatarBuilder::TransformName(*parent))) < 0)
    {
        error = FormatString("Hips bone parent '%s' must be included in the HumanDescription Skeleton", AvatarBuilder::TransformName(*parent));
        return false;
    }
    return true;
}

// The nearest required bone above `bone`, -1 when the chain has none (finger bones are never
// required, so every finger ends at its hand).
int32_t NearestRequiredAncestor(int32_t bone)
{
    // Optional bones are stepped over because a rig may leave them unmapped. The climb ends when a
    // bone has no parent and the index turns negative.
    for (int32_t a = GetParentHumanBone(bone); a >= 0; a = GetParentHumanBone(a))
        if (IsRequiredHumanBone(a))
            return a;
    return -1;
}

bool CheckBonesBelowRequiredAncestors(const HumanDescription& description, const NamedTransformList& list, core::string& error)
{
    for (int32_t bone = 0; bone < kHumanBoneWithFingersCount; ++bone)
    {
        const Transform* t = AvatarBuilder::FindHumanBoneTransform(bone, description, list);
        // An unmapped bone gets -1 as well, so it leaves through the same test as a bone without a
        // required ancestor.
        const int32_t ancestor = t != nullptr ? NearestRequiredAncestor(bone) : -1;
        if (ancestor < 0)
            continue;
        const Transform* u = AvatarBuilder::FindHumanBoneTransform(ancestor, description, list);
        // Without the ancestor's transform (possible when the bone check did not run) there is
        // nothing to compare with: that bone is skipped.
        if (u == nullptr)
            continue;
        if (!t->IsChildOf(u))
        {
            error = FormatString("Transform '%s' is not an ancestor of '%s'", AvatarBuilder::TransformName(*u), AvatarBuilder::TransformName(*t));
            return false;
        }
    }
    return true;
}

bool IsListedAfterFirst(const NamedTransformList& list, const Transform* transform)
{
    // Starts at 1 because the caller has already accepted the first record as a parent.
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].transform == transform)
            return true;
    return false;
}

// Makes sure that no link is missing between a record and the top of the list. In Root, Hips,
// Spine the parent of Hips is accepted at once and that of Spine is searched for; had the filter
// dropped Hips, Spine would be reported.
bool CheckParentsListed(const NamedTransformList& list, const Transform& rigRoot, core::string& error)
{
    for (const NamedTransform& record : list)
    {
        const Transform* t = record.transform;
        // The rig root's own parent lies outside the rig and need not be listed.
        if (t == &rigRoot)
            continue;
        const Transform* p = t->GetParent();
        // The rig root is accepted as a parent even when it has no record. Reading list[0] needs
        // no size check, since the loop body runs only for a list with records.
        if (p == nullptr || p == &rigRoot || p == list[0].transform)
            continue;
        if (!IsListedAfterFirst(list, p))
        {
            error = FormatString("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton", AvatarBuilder::TransformName(*t),
                AvatarBuilder::TransformName(*p));
            return false;
        }
    }
    return true;
}

// A result other than null also proves that m_Skeleton has an entry 0, which CheckSkeletonParents
// relies on.
const SkeletonBone* FindSkeletonBone(const HumanDescription& description, const core::string& name)
{
    for (const SkeletonBone& bone : description.m_Skeleton)
        if (bone.m_Name == name)
            return &bone;
    return nullptr;
}
}

namespace AvatarBuilder
{
bool CheckHumanBones(const HumanDescription& description, core::string& error, bool requireAnyBone)
{
    // Without `requireAnyBone` an empty mapping goes on to the check for required bones.
    if (requireAnyBone && description.m_Human.empty())
    {
        error = "No human bone found. Ensure both rig type match";
        return false;
    }
    return CheckRequiredBones(description, error) && CheckDuplicateHumanNames(description.m_Human, error) &&
           CheckDuplicateBoneNames(description.m_Human, error);
}

void TrimTransforms(NamedTransformList& list, const HumanDescription& description)
{
    // The index is tested before it is lowered, so a list of 3 visits 2, 1, 0 and the unsigned
    // value never wraps inside the loop. Going backwards settles children before their parent, and
    // erasing moves only records already visited.
    for (size_t i = list.size(); i-- > 0;)
    {
        // With Hips and Spine mapped in Root, Hips, Spine, Prop, the record Prop goes first; Spine
        // and Hips stay as mapped, and Root stays because its child Hips is still listed.
        const bool parentOfKept = HasChildNamedAtOrAfter(*list[i].transform, list, i);
        if (!parentOfKept && FindHumanBoneByBoneName(description, list[i].name) == nullptr)
            list.erase(list.begin() + i);
    }
}

bool CheckHumanHierarchy(const HumanDescription& description, const NamedTransformList& list, const Transform& rigRoot, core::string& error)
{
    // Existence comes first because the checks after it skip a transform they can't find instead
    // of reporting it.
    if (!CheckMappedTransformsExist(description, list, error) || !CheckHipsParent(description, list, error) ||
        !CheckBonesBelowRequiredAncestors(description, list, error) || !CheckParentsListed(list, rigRoot, error))
        return false;
    if (description.m_VerifyParents)
        return CheckSkeletonParents(description, list, error);
    // Text already in `error` on entry makes this false although the checks passed, so callers
    // must start with an empty string. CheckSkeletonParents ends the same way.
    return error.empty();
}

bool CheckSkeletonParents(const HumanDescription& description, const NamedTransformList& list, core::string& error)
{
    for (const NamedTransform& record : list)
    {
        const Transform* p = record.transform->GetParent();
        // A transform at the top of the scene has no parent to compare and needs no reference
        // entry.
        if (p == nullptr)
            continue;
        const SkeletonBone* bone = FindSkeletonBone(description, record.name);
        // Unlike the parent name, the entry itself is not optional: a listed transform with a
        // parent must occur in the reference skeleton.
        if (bone == nullptr)
        {
            error = FormatString("Transform '%s' not found in HumanDescription.", record.name.c_str());
            return false;
        }
        if (bone->m_ParentName.empty())
            continue;
        const char* parentName = TransformName(*p);
        // A reference root named otherwise than the scene's rig root still stands for it.
        if (bone->m_ParentName == description.m_Skeleton[0].m_Name)
            continue;
        // If Spine sits under Hips in the scene but under Pelvis in the reference, the message
        // says 'Hips' was found instead of 'Pelvis'.
        if (bone->m_ParentName != core::string(parentName))
        {
            error = FormatString("Parent for '%s' differs from one found in HumanDescription. '%s' was found instead of '%s'.", record.name.c_str(),
                parentName, bone->m_ParentName.c_str());
            return false;
        }
    }
    return error.empty();
}
}
