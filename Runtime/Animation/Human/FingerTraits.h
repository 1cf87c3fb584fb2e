#pragma once
// The fixed description of the fingers (names, muscle layout, the defaults of the finger bones'
// muscle frames) and two helpers over the body-bone tables. Callers pass indices in range.
#include "Runtime/Animation/HumanTraits.h"

const int32_t kFingerCount = 5;
const int32_t kPhalangeCount = 3;
const int32_t kFingerMusclesPerFinger = 4;

const char* GetFingerName(int32_t finger);
const char* GetPhalangeName(int32_t phalange);
// Name of muscle j (0 to 3) of a finger.
const char* GetFingerMuscleName(int32_t muscle);
// The frame default of finger bone k = 3 finger + phalange.
const HumanBoneDefault& GetFingerAxesDefinition(int32_t fingerBone);
// The mass of the bone and every bone below it, written for each of them into `masses`
// (relative masses, 82.5 in all); returns the bone's own entry.
float ComputeBoneSubtreeMasses(int32_t bone, float (&masses)[kHumanBoneCount]);
