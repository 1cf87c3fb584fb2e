#pragma once
// Two steps of laying out an avatar's skeleton from a Transform hierarchy: marking the chain of
// nodes between a node and one of its ancestors, and reading the bones' local poses.
#include <cstdint>

class Transform;
struct Skeleton;
struct SkeletonPose;

// Node bit set: bit i of word i / 64 belongs to node i. Sets the bit of `start`, then of each
// parent in turn until `stop` is marked or the root is reached (so a `stop` that is not an
// ancestor marks the chain up to the root). Indices outside the skeleton end the walk.
void MarkNodePath(const Skeleton& skeleton, uint64_t* bits, int32_t start, int32_t stop);

// Pose element i = the local position, rotation and scale of bones[i], with 0 in the fourth lane
// of translation and scale. `count` must not exceed the pose's count.
void ReadBonePoses(SkeletonPose& pose, Transform* const* bones, uint32_t count);
