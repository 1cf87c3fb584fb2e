#pragma once
// Making the constant of an Avatar from a rig in the scene: the description is checked against the
// rig, the rig's transforms become the avatar's skeleton with its default and reference poses, and
// either a root-motion chain (generic avatar) or a human skeleton (humanoid avatar) is added.
// Main thread; everything built is local until the avatar takes its copy.
#include "Modules/Animation/AvatarBuilder/HumanDescription.h"

class Avatar;
class GameObject;

namespace AvatarBuilder
{
// Empty on success; otherwise "AvatarBuilder '<game object>': " and the reason of the first check
// that failed, and the avatar is left as it was.
core::string BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description, const AvatarBuilderOptions& options);
// Builds from a collected build list and hands the constant to the avatar. Empty on success;
// otherwise the reason (without the prefix) why the rig cannot make a human, and nothing is handed
// over.
core::string BuildAvatarConstant(Avatar& avatar, const NamedTransformList& buildList, GameObject& gameObject, const HumanDescription& description,
    const AvatarBuilderOptions& options);
// The checks of a build after the bone check, without building: the build list and, for a
// humanoid, the trimmed check list are left in the two lists.
[[nodiscard]] bool ValidateAndCollect(GameObject& gameObject, NamedTransformList& buildList, NamedTransformList& checkList,
    const HumanDescription& description, int32_t avatarType, bool useSkeletonFilter, core::string& error);

// The script entries' common part: a new avatar built from the description, a failed build's text
// logged as an error, the avatar awakened and returned in either case.
Avatar* BuildGenericAvatar(GameObject& gameObject, const core::string& rootMotionTransformName);
Avatar* BuildHumanAvatar(GameObject& gameObject, const HumanDescription& description);
}
