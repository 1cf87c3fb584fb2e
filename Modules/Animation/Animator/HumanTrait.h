#pragma once
// The humanoid vocabulary as scripts and the avatar builder see it: names of the 55 human bones
// and the 95 muscles (fingers included), required bones, bones and muscles of each other, parents,
// default limits, and the translation between the scripts' bone numbering and the internal one.
// Bones are in the internal order unless a name says otherwise. Every query answers its neutral
// value (-1, false, 0, an empty name) outside its range, so numbers coming from scripts are safe.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

namespace HumanTrait
{
const int32_t kBodyBoneCount = 25;
const int32_t kHandBoneCount = 15;
const int32_t kBoneCount = 55;
const int32_t kMuscleCount = 95;
const int32_t kRequiredBoneCount = 15;

// The name lists live from the Animator class initialisation to its clean-up. Initialize is
// idempotent; queries made while they do not exist answer empty lists and empty names.
void InitializeNames();
void CleanupNames();

dynamic_array<core::string> GetMuscleNames();
// Script order.
dynamic_array<core::string> GetBoneNames();
// Internal order.
dynamic_array<core::string> GetInternalBoneNames();
// Empty outside 0 to 54 / 0 to 94.
core::string GetInternalBoneName(int32_t bone);
core::string GetMuscleName(int32_t muscle);

bool RequiredBone(int32_t bone);
int32_t RequiredBoneCount();
int32_t MuscleFromBone(int32_t bone, int32_t dof);
int32_t BoneFromMuscle(int32_t muscle);
int32_t GetParentBone(int32_t bone);
// Degrees.
float GetMuscleDefaultMin(int32_t muscle);
float GetMuscleDefaultMax(int32_t muscle);

// -1 outside 0 to 54.
int32_t ScriptToInternalBone(int32_t scriptBone);
int32_t InternalToScriptBone(int32_t bone);

core::string BodyBoneName(int32_t bone);
// "Left "/"Right " + finger + " " + phalanx for 0 to 14; the bare side word for other indices.
core::string LeftFingerBoneName(int32_t fingerBone);
core::string RightFingerBoneName(int32_t fingerBone);
}
