#pragma once
// Muscle values and node rotations. A node's Axes place a muscle frame between its parent
// (pre-rotation) and its bone (post-rotation); up to three muscle values, scaled by the frame's
// limits, turn the bone about the frame's axes. Also the helpers the pose solvers use on the
// same frames. Node indices are the caller's to keep valid (loaded skeletons are checked once).
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Animation/Skeleton.h"

// Sets the local rotation of `node` from the muscle vector (x, y, z).
void SkeletonSetDoF(const Skeleton& skeleton, SkeletonPose& local, const float4& muscles, int32_t node);
// The muscle vector of `node` read back from its local rotation; w is 0 (1 for a node without
// axes, whose rotation is read as a half-angle tangent vector).
float4 SkeletonGetDoF(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
// The same for `count` nodes at once, node i with muscles[i]: the results of one call per node,
// bit for bit, with the nodes that share a kind of muscle frame worked four at a time.
void SkeletonSetDoFs(const Skeleton& skeleton, SkeletonPose& local, const float4* muscles, const int32_t* nodes, uint32_t count);
void SkeletonGetDoFs(const Skeleton& skeleton, const SkeletonPose& local, const int32_t* nodes, uint32_t count, float4* muscles);
// Angles about x, y and z of a rotation composed as z y x, in radians.
float4 QuatToEulerXYZ(const float4& q);
// The angle vector of a unit rotation: twice the arc tangents of its x, y and z over w (over
// 0.000001 when |w| is below that); w is 0. AngleVectorToQuat turns one back through the
// half-angle tangents, each angle wrapped into [-pi, pi] first.
float4 QuatToAngleVector(const float4& q);
float4 AngleVectorToQuat(const float4& angles);
// Builds the Axes of `node` for a body bone from its default record and the global reference
// pose; `reference` (or -1) supplies the main axis and the length. A node without axes is left.
void SetupAxes(Skeleton& skeleton, const SkeletonPose& global, const HumanBoneDefault& bone, int32_t node, int32_t reference, bool keepSigns, float scale);
// The end of the main axis of Axes `index`, placed by transform `index` of the pose.
float3 AxisEndPosition(const Skeleton& skeleton, int32_t index, const SkeletonPose& pose);
// Turns q so that the node's main axis points where it points under p.
void SkeletonAlignAxis(const Skeleton& skeleton, const float4& p, float4& q, int32_t node);
void SkeletonAlignNodeAxis(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int32_t node);
// The node's rotation carried through its ancestors, mirrored by their negative scales; not
// normalised.
float4 SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
