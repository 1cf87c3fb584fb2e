/*
 * Answers lookups about human bones, muscles and translation freedoms from constant tables. The
 * bone tables share one index order, so a bone added or moved in one must be added or moved in all
 * of them. An index out of range yields -1, null, zero or false instead of reading past a table.
 * Finger bones are numbered apart from the body bones and appear in no table; GetParentHumanBone
 * works out their parents by arithmetic, and the other bone lookups reject them.
 */
#include "Runtime/Animation/HumanTraits.h"

namespace
{
const char* const kBoneNames[kHumanBoneCount] = {
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot",
    "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm",
    "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes",
    "LeftEye", "RightEye", "Jaw",
};

// Each parent has a smaller index than its child, so one ascending pass meets parents first. A
// parent may be an optional bone: without neck, upper chest and chest, a caller has to climb from
// the head (11) through 10, 9 and 8 to reach the spine (7).
const int32_t kBodyParents[kHumanBoneCount] = {
    -1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 10, 9, 9, 12, 13, 14, 15, 16, 17, 5, 6, 11, 11, 11,
};

// Fifteen bones are required; chest, upper chest, neck, shoulders, toes, eyes and jaw may be
// absent.
const bool kRequired[kHumanBoneCount] = {
    true, true, true, true, true, true, true, true, false, false, false, true, false, false,
    true, true, true, true, true, true, false, false, false, false, false,
};

// Per bone the muscles about z, y and x: the muscle of bone b about axis a is entry 3b + 2 - a.
const int32_t kBoneMuscles[kHumanBoneCount * 3] = {
    -1, -1, -1,  21, 22, 23,  29, 30, 31,  24, -1, 25,  32, -1, 33,  26, 27, -1,  34, 35, -1,
    0, 1, 2,  3, 4, 5,  6, 7, 8,  9, 10, 11,  12, 13, 14,  37, 38, -1,  46, 47, -1,
    39, 40, 41,  48, 49, 50,  42, -1, 43,  51, -1, 52,  44, 45, -1,  53, 54, -1,
    28, -1, -1,  36, -1, -1,  15, 16, -1,  17, 18, -1,  19, 20, -1,
};

// Body mass shares before normalisation, per body bone (sum 82.5).
const float kDefaultBoneMass[kHumanBoneCount] = {
    12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 12, 12, 1, 4, 0.5f, 0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0,
};

// Indexed by muscle number, the same numbers that kBoneMuscles stores. A right leg muscle is its
// left counterpart plus 8 (21 and 29), a right arm muscle plus 9 (37 and 46).
const char* const kMuscleNames[kHumanMuscleCount] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right",
    "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
    "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right",
    "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right",
    "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
    "Jaw Close", "Jaw Left-Right",
    "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
    "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down",
    "Left Shoulder Down-Up", "Left Shoulder Front-Back",
    "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back",
    "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
    "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out",
};

// Each row is a bone and the bone it moves against; the second column agrees with kBodyParents and
// has to stay in step with it.
const int32_t kTDoFBones[kHumanTDoFCount][2] = {
    {kSpine, kHips}, {kChest, kSpine}, {kUpperChest, kChest}, {kNeck, kUpperChest},
    {kLeftUpperLeg, kHips}, {kRightUpperLeg, kHips}, {kLeftShoulder, kUpperChest}, {kRightShoulder, kUpperChest},
};

// Widens the three-component axis and limits to four lanes with a zero in the last. The braces
// fill HumanBoneDefault by position, so its field order matters.
HumanBoneDefault MakeDefault(float4 preQ, float3 axis, float3 minimum, float3 maximum, float4 signs, int32_t code)
{
    return HumanBoneDefault{preQ, float4(axis.x, axis.y, axis.z, 0.0f), float4(minimum.x, minimum.y, minimum.z, 0.0f),
                            float4(maximum.x, maximum.y, maximum.z, 0.0f), signs, 1, code};
}

// The table is a function-local static, built on the first call, so it does not depend on the
// order in which translation units initialise their globals.
const HumanBoneDefault* BoneDefaults()
{
    // The shared constants come before kDefaults because its initialiser reads them.
    static const float4 kNone(0, 0, 0, 1);
    static const float3 kX(1, 0, 0), kNegX(-1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
    static const float4 kPositive(1, 1, 1, 1);
    // Left and right rows have the same limits; mirrored motion is expressed through the signs,
    // and for the arms also through a negated pre-rotation. The pre-rotations are not unit length:
    // {-0.268, 0, 0, 1} has squared length 1.072, so using one as a rotation requires normalising
    // it first. Where a limb lacks a muscle about an axis, the limit is zero, as for y on the
    // lower legs.
    static const HumanBoneDefault kDefaults[kHumanBoneCount] = {
        MakeDefault(kNone, kNegX, {-40, -40, -40}, {40, 40, 40}, kPositive, 0),
        MakeDefault({-0.268f, 0, 0, 1}, kX, {-60, -60, -90}, {60, 60, 50}, kPositive, 0),
        MakeDefault({-0.268f, 0, 0, 1}, kX, {-60, -60, -90}, {60, 60, 50}, {-1, -1, 1, 1}, 0),
        MakeDefault({0.839f, 0, 0, 1}, kX, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1, 1}, 0),
        MakeDefault({0.839f, 0, 0, 1}, kX, {-90, 0, -80}, {90, 0, 80}, {-1, 1, -1, 1}, 0),
        MakeDefault(kNone, kX, {0, -30, -50}, {0, 30, 50}, kPositive, -2),
        MakeDefault(kNone, kX, {0, -30, -50}, {0, 30, 50}, {1, -1, 1, 1}, -2),
        MakeDefault(kNone, kNegX, {-40, -40, -40}, {40, 40, 40}, kPositive, 0),
        MakeDefault(kNone, kNegX, {-40, -40, -40}, {40, 40, 40}, kPositive, 0),
        MakeDefault(kNone, kNegX, {-20, -20, -20}, {20, 20, 20}, kPositive, 0),
        MakeDefault(kNone, kNegX, {-40, -40, -40}, {40, 40, 40}, kPositive, 0),
        MakeDefault(kNone, kNegX, {-40, -40, -40}, {40, 40, 40}, kPositive, 2),
        MakeDefault(kNone, kZ, {0, -15, -15}, {0, 15, 30}, {1, 1, -1, 1}, 0),
        MakeDefault(kNone, kZ, {0, -15, -15}, {0, 15, 30}, kPositive, 0),
        MakeDefault({0, 0.268f, 0.364f, 1}, kZ, {-90, -100, -60}, {90, 100, 100}, {1, 1, -1, 1}, 0),
        MakeDefault({0, -0.268f, -0.364f, 1}, kZ, {-90, -100, -60}, {90, 100, 100}, {-1, 1, 1, 1}, 0),
        MakeDefault({0, 0.839f, 0, 1}, kY, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1, 1}, 0),
        MakeDefault({0, -0.839f, 0, 1}, kY, {-90, 0, -80}, {90, 0, 80}, {-1, 1, 1, 1}, 0),
        MakeDefault(kNone, kZ, {0, -40, -80}, {0, 40, 80}, {1, 1, -1, 1}, 0),
        MakeDefault(kNone, kZ, {0, -40, -80}, {0, 40, 80}, kPositive, 0),
        MakeDefault(kNone, kX, {0, 0, -50}, {0, 0, 50}, kPositive, 3),
        MakeDefault(kNone, kX, {0, 0, -50}, {0, 0, 50}, kPositive, 3),
        MakeDefault(kNone, kX, {0, -20, -10}, {0, 20, 15}, {1, 1, -1, 1}, 3),
        MakeDefault(kNone, kX, {0, -20, -10}, {0, 20, 15}, {1, -1, -1, 1}, 3),
        MakeDefault({0.09f, 0, 0, 1}, kX, {0, -10, -10}, {0, 10, 10}, {1, 1, -1, 1}, 3),
    };
    return kDefaults;
}

bool IsBodyBone(int32_t bone) { return bone >= 0 && bone < kHumanBoneCount; }
}

bool IsRequiredHumanBone(int32_t bone) { return IsBodyBone(bone) && kRequired[bone]; }

const char* GetHumanBoneName(int32_t bone) { return IsBodyBone(bone) ? kBoneNames[bone] : nullptr; }

const char* GetMuscleName(int32_t muscle)
{
    // The count is unsigned; the cast keeps the comparison signed like the argument.
    return muscle >= 0 && muscle < int32_t(kHumanMuscleCount) ? kMuscleNames[muscle] : nullptr;
}

int32_t MuscleFromBone(int32_t bone, int32_t axis)
{
    // -1 stands both for a bad argument and for a bone with no muscle about that axis, so callers
    // cannot tell the two apart.
    if (!IsBodyBone(bone) || axis < 0 || axis > 2)
        return -1;
    // The left lower leg is bone 3: axis 2 reads entry 9 and gives muscle 24, while axis 1 reads
    // entry 10 and gives -1.
    return kBoneMuscles[3 * bone + 2 - axis];
}

BoneMuscleTriple MusclesOfBone(int32_t bone)
{
    if (!IsBodyBone(bone))
        return BoneMuscleTriple{{-1, -1, -1}};
    const int32_t* entry = &kBoneMuscles[3 * bone];
    // Turns the stored z, y, x order into x, y, z, so element a equals MuscleFromBone(bone, a).
    // For bone 1 the row 21, 22, 23 becomes 23, 22, 21.
    return BoneMuscleTriple{{entry[2], entry[1], entry[0]}};
}

int32_t BoneFromMuscle(int32_t muscle)
{
    // Without this guard, -1 would match the first empty slot and be reported as the hips.
    if (muscle < 0 || muscle >= int32_t(kHumanMuscleCount))
        return -1;
    // Each muscle occurs once in the table, so the first match is the only one. Muscle 24 is found
    // at entry 9, and 9 / 3 gives bone 3.
    for (int32_t entry = 0; entry < kHumanBoneCount * 3; ++entry)
        if (kBoneMuscles[entry] == muscle)
            return entry / 3;
    return -1;
}

int32_t GetTDoFBone(int32_t tdof) { return tdof >= 0 && tdof < kHumanTDoFCount ? kTDoFBones[tdof][0] : -1; }

int32_t GetTDoFParentBone(int32_t tdof) { return tdof >= 0 && tdof < kHumanTDoFCount ? kTDoFBones[tdof][1] : -1; }

int32_t GetParentHumanBone(int32_t bone)
{
    if (IsBodyBone(bone))
        return kBodyParents[bone];
    // Rejects negative indices and anything past the last finger bone; what remains is a finger.
    if (bone < kHumanBoneCount || bone >= kHumanBoneWithFingersCount)
        return -1;
    // Per hand five fingers of three bones; a proximal bone hangs from the hand.
    bool left = bone < kFirstRightFingerBone;
    // Counting from the hand's first finger bone makes the remainder by 3 the position within a
    // finger. Offset 3 starts the second finger and hangs from the hand; offset 4 hangs from
    // offset 3.
    int32_t withinHand = bone - (left ? kFirstLeftFingerBone : kFirstRightFingerBone);
    if (withinHand % 3 == 0)
        return left ? kLeftHand : kRightHand;
    return bone - 1;
}

// Shares are not normalised: they have to be divided by their sum to become fractions. Zero is
// also the real share of the eyes and jaw.
float GetHumanBoneDefaultMass(int32_t bone) { return IsBodyBone(bone) ? kDefaultBoneMass[bone] : 0.0f; }

// The pointer refers to the static table, so callers do not own it, and it stays valid after the
// call.
const HumanBoneDefault* GetHumanBoneDefault(int32_t bone) { return IsBodyBone(bone) ? &BoneDefaults()[bone] : nullptr; }

// The first goal bit is 56, which is bit 24 of the mask's second word.
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask) { return mask.Test(HumanPoseMask::kFirstGoalBit); }

bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask) { return mask.Test(HumanPoseMask::kFirstGoalBit + 1); }

// Sets the 70 defined bits only: two full words and the low six bits of the third, hence 63. The
// spare bits stay zero, so masks compare equal word by word.
HumanPoseMask FullHumanPoseMask() { return HumanPoseMask::Full(); }
