#pragma once
// The human part of a humanoid avatar: from the rig skeleton of a build, a smaller skeleton of the
// human bones, the finger bones and the transforms between them and the hips, and the Human
// record over it (bone and finger maps, tuning values, reference pose, muscle frames, limits).
#include "Modules/Animation/AvatarBuilder/HumanDescription.h"

class AnimationAllocator;
struct Human;
struct Skeleton;
struct SkeletonPose;

namespace AvatarBuilder
{
// Every record from `allocator` (the build's chunk allocator; nothing is freed one by one).
// `list` is the build list the rig skeleton was made from (rig node j is record j);
// `globalWork` is a pose of the rig skeleton used as scratch. Null, with the reason in `error`,
// when the hips have no parent in the rig or a mapped transform does not lie below the hips:
// the human skeleton could not describe them.
Human* BuildHuman(const HumanDescription& description, const NamedTransformList& list, const Skeleton& rig, const SkeletonPose& reference,
    SkeletonPose& globalWork, AnimationAllocator& allocator, core::string& error);
}
