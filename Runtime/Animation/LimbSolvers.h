#pragma once
// Geometric solvers that the humanoid inverse kinematics and look-at apply to a pose of a human
// skeleton. Each works in place on a local and a global pose of one skeleton and leaves the
// nodes it moves consistent between them. A limb is three nodes, each the parent of the next:
// root (upper arm or leg), middle and end (hand or foot).
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/Skeleton.h"

// Bends the middle joint so the end reaches `goal` and turns the root towards it, blended by
// `weight`. The global pose must be current for the root and its ancestors; on return it is
// current for root, middle and end. A limb with a bone of no length is left as it is.
void TwoBoneIKSolve(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& goal, SkeletonPose& local, float weight, SkeletonPose& global);
// Lengthens the middle and end offsets (up to 1 + stretch) when the goal lies beyond
// 1 - stretch of the limb's reach. A stretch of 0 or less stretches nothing.
void LimbStretch(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& goal, float stretch, SkeletonPose& local, SkeletonPose& global);
// Turns the limb about its root-to-end line so the middle joint points towards `hint`.
void LimbHintSolve(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& hint, SkeletonPose& local, float weight, float threshold, SkeletonPose& global);
// Bends the limb through its stretch muscles by the goal's distance and aims the root at it.
// Nothing happens when a limb node has no axes.
void LimbSolveByMuscle(const Skeleton& skeleton, int32_t root, int32_t middle, int32_t end, const float3& goal, SkeletonPose& local, float weight, SkeletonPose& global);
// The rotation about `pivot` that aims the bone's local axis at `target`, weighted per axis.
float4 ComputeAimRotation(const float3& pivot, const float3& bonePosition, const float4& boneRotation, const float3& localAxis, const float3& target, const float4& weights);
// Moves the roll of the lower bone (about its missing y muscle) into the upper bone, in at most
// 10 rounds; answers the rounds that changed the pose. Bones the human does not map are skipped.
int32_t LimbRollSolve(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t upperBone, int32_t lowerBone);
