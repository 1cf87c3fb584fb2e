#pragma once
// The fixed description of the human body shared by every humanoid avatar: the 25 body bones
// (and the 30 finger bones for parent queries), the 55 body muscles, the eight translation
// freedoms and the per-bone defaults from which a bone's muscle frame is built. Constant data;
// every query answers a neutral value (-1, false, null) outside its range.
#include <cstdint>
#include "Runtime/Animation/HumanPose.h"

enum HumanBoneIndex : int32_t
{
    kHips = 0, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot,
    kSpine, kChest, kUpperChest, kNeck, kHead, kLeftShoulder, kRightShoulder, kLeftUpperArm,
    kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand, kLeftToes, kRightToes,
    kLeftEye, kRightEye, kJaw,
    kHumanBoneCount,
    // Fingers follow the body bones: left hand 25 to 39, right hand 40 to 54.
    kFirstLeftFingerBone = kHumanBoneCount,
    kFirstRightFingerBone = kFirstLeftFingerBone + 15,
    kHumanBoneWithFingersCount = kFirstRightFingerBone + 15,
};

const int32_t kHumanTDoFCount = 8;

// The record from which the muscle frame of a body bone is built: pre-rotation in half-angle
// tangent form, main-axis hint, limits in degrees, signs, composition type and main-axis code
// (0 along the reference node, 1 to 3 +x +y +z, -1 and -2 -x and -y, any other -z).
struct HumanBoneDefault
{
    float4 m_PreQ;
    float4 m_MainAxis;
    float4 m_MinDegrees;
    float4 m_MaxDegrees;
    float4 m_Signs;
    int32_t m_AxesType;
    int32_t m_MainAxisCode;
};

bool IsRequiredHumanBone(int32_t bone);
// Null outside 0 to 24.
const char* GetHumanBoneName(int32_t bone);
// Null outside 0 to 54.
const char* GetMuscleName(int32_t muscle);
// The muscle of a body bone about axis 0 (x, its twist), 1 (y) or 2 (z); -1 when it has none.
int32_t MuscleFromBone(int32_t bone, int32_t axis);
// The three muscles of a body bone by axis (x, y, z), -1 where it has none; all -1 outside 0 to 24.
struct BoneMuscleTriple
{
    int32_t muscle[3];
};
BoneMuscleTriple MusclesOfBone(int32_t bone);
int32_t BoneFromMuscle(int32_t muscle);
int32_t GetTDoFBone(int32_t tdof);
int32_t GetTDoFParentBone(int32_t tdof);
// Parent of a bone 0 to 54 (fingers included), -1 for the hips and outside the range.
int32_t GetParentHumanBone(int32_t bone);
// Null outside 0 to 24.
const HumanBoneDefault* GetHumanBoneDefault(int32_t bone);
// The bone's relative mass before normalisation (all 25 add up to 82.5); 0 outside 0 to 24.
float GetHumanBoneDefaultMass(int32_t bone);

bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);
HumanPoseMask FullHumanPoseMask();
