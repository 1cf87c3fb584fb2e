#pragma once
// Gathering the transforms of a rig into a NamedTransformList and the first-match lookups over
// such lists and over a description's bones. Main thread (reads the Transform hierarchy).
#include "Modules/Animation/AvatarBuilder/HumanDescription.h"

namespace AvatarBuilder
{
// Appends the records of the subtree of `transform`. `path` holds the transform's path on entry
// and again on return. An empty filter takes every transform; a transform the filter drops still
// has its children visited, and their paths still name it.
void CollectTransforms(Transform& transform, core::string& path, NamedTransformList& list, const TransformNameFilter& filter);
// The same with the path of `transform` below its topmost ancestor.
void CollectTransformsFromRoot(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter);
// The ancestors of `transform` from the topmost one down to its parent, then the transform itself
// when asked; paths relative to the topmost ancestor, every record through the filter.
void CollectAncestors(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter, bool includeSelf);

// The transform of the first record of that name; null when none.
Transform* FindTransformByName(const core::string& name, const NamedTransformList& list);
// Index of the first record of that name from `first` on, -1 when none.
int32_t FindNamedTransform(const NamedTransformList& list, size_t first, const core::string& name);
// The first entry whose m_HumanName (or m_BoneName) equals the name; null when none.
const HumanBone* FindHumanBoneByHumanName(const HumanDescription& description, const core::string& name);
const HumanBone* FindHumanBoneByBoneName(const HumanDescription& description, const core::string& name);
// For human bone 0 to 54: the transform of the first record named after the m_BoneName of the
// first entry playing that bone; null when the bone is not mapped or no record carries the name.
Transform* FindHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& list);

// The name of a transform: that of its game object.
const char* TransformName(const Transform& transform);
}
