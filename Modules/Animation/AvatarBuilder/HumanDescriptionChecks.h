#pragma once
// The checks a humanoid description passes before an avatar is built from it: the mapping on its
// own, then against the rig's transforms. Each check that fails writes one message into `error`
// and answers false; a passing check leaves `error` as it was. Main thread.
#include "Modules/Animation/AvatarBuilder/HumanDescription.h"

namespace AvatarBuilder
{
// Every required bone mapped, no human bone mapped twice, no transform playing two bones.
// `requireAnyBone` also refuses an empty mapping.
[[nodiscard]] bool CheckHumanBones(const HumanDescription& description, core::string& error, bool requireAnyBone);
// Drops, from the end up, every record that is neither mapped to a human bone nor a parent of a
// record kept after it: what stays is the mapped transforms and everything above them.
void TrimTransforms(NamedTransformList& list, const HumanDescription& description);
// On the trimmed list: mapped transforms exist, the hips have a listed parent, each bone lies below
// the transform of its nearest required ancestor bone, every parent is listed, and (when the
// description asks) parents agree with the reference skeleton.
[[nodiscard]] bool CheckHumanHierarchy(const HumanDescription& description, const NamedTransformList& list, const Transform& rigRoot, core::string& error);
[[nodiscard]] bool CheckSkeletonParents(const HumanDescription& description, const NamedTransformList& list, core::string& error);
}
