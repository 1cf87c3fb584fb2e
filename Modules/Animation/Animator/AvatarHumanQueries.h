#pragma once
// What the Animator and the avatar's script methods ask of an avatar's humanoid data. Bones are
// human bone ids in the internal order (0 to 24 body, 25 to 39 left fingers, 40 to 54 right
// fingers); muscles are 0 to 94. Every query answers its neutral value (-1, 0, false, the
// identity, (1, 1, 1)) for a missing avatar, a missing human or an id out of range, and the
// setters then change nothing.
#include "Runtime/Animation/AnimationMath.h"

struct AvatarConstant;

namespace AvatarHumanQueries
{
bool isValid(const AvatarConstant* avatar);
// A constant with a human whose skeleton has a node.
bool isHuman(const AvatarConstant* avatar);
bool hasRootMotion(const AvatarConstant* avatar);
// 1 without a human.
float humanScale(const AvatarConstant* avatar);
float leftFeetBottomHeight(const AvatarConstant* avatar);
float rightFeetBottomHeight(const AvatarConstant* avatar);

// The node of the human skeleton the bone maps to, -1 when none.
int32_t GetHumanBoneSkeletonIndex(const AvatarConstant* avatar, int32_t humanBone);
float GetAxisLength(const AvatarConstant* avatar, int32_t humanBone);
float4 GetPreRotation(const AvatarConstant* avatar, int32_t humanBone);
float4 GetPostRotation(const AvatarConstant* avatar, int32_t humanBone);
float3 GetLimitSign(const AvatarConstant* avatar, int32_t humanBone);
// The swing-then-twist rotation of muscle values (x, y, z) in the bone's muscle frame, without
// the frame's pre- and post-rotation.
float4 GetZYRoll(const AvatarConstant* avatar, int32_t humanBone, const float3& muscles);
// `rotation` (global) with its twist about the bone's muscle axis removed; `parentRotation` is
// the global rotation of the bone's parent.
float4 GetZYPostQ(const AvatarConstant* avatar, int32_t humanBone, const float4& parentRotation, const float4& rotation);

// In place: every Animator using the avatar sees the change at its next evaluation.
void SetMuscleMinMax(AvatarConstant* avatar, int32_t muscle, float minDegrees, float maxDegrees);
// 0 arm twist, 1 forearm twist, 2 upper-leg twist, 3 leg twist, 4 arm stretch, 5 leg stretch,
// 6 feet spacing.
void SetParameter(AvatarConstant* avatar, int32_t index, float value);
// Body bones 0 to 24 only.
bool HasCollider(const AvatarConstant* avatar, int32_t humanBone);
}
