/*
 * Holds the constant tables for finger names, muscles and default frames, and weighs body bones by
 * the mass they carry. A hand has 15 bones, numbered 3 finger + phalange, and 20 muscles, numbered
 * 4 finger + muscle, and the tables convert between the two. The mass helper walks the body's bone
 * tree, and ComputeNeutralWeight uses its sums to judge how close a pose is to neutral.
 */
#include "Runtime/Animation/Human/FingerTraits.h"
#include "Runtime/Animation/AvatarConstant.h"

namespace
{
// The order here sets the finger number used in every bone and muscle index of a hand.
const char* const kFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeNames[kPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
// The second entry is the proximal bone's sideways muscle; the other three bend the proximal,
// intermediate and distal bones in turn.
const char* const kFingerMuscleNames[kFingerMusclesPerFinger] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// Muscle within a finger for (phalange, axis), at 3 phalange + (2 - axis).
const int32_t kPhalangeAxisMuscle[9] = {0, 1, -1, 2, -1, -1, 3, -1, -1};
// The reverse of the table above for a whole hand. Each proximal bone appears twice because it has
// two muscles: 4 and 5 both belong to bone 3.
const int32_t kFingerMuscleBone[kHandDoFCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};

HumanBoneDefault FingerDefault(float4 preQ, float4 axis, float4 minimum, float4 maximum, float4 signs)
{
    return HumanBoneDefault{preQ, axis, minimum, maximum, signs, 1, 0};
}

// Built on the first call, so it does not depend on the initialization order of other files.
const HumanBoneDefault* FingerDefaults()
{
    static const float4 kY(0, 1, 0, 0), kZ(0, 0, 1, 0);
    static const float4 kBentPre(0, 0, 0.33f, 1);
    static const float4 kBentMin(0, 0, -45, 0), kBentMax(0, 0, 45, 0);
    static const float4 kBentSigns(-1, 1, -1, -1);
    // Three rows per finger, proximal first, so a row's position is its bone index. Only proximal
    // rows have a y range, matching the muscle table, where the other bones have a z muscle alone.
    // That range is 25 either way for the thumb, 20 for the index and little fingers and 7.5 for
    // the two between.
    static const HumanBoneDefault kDefaults[kHandBoneCount] = {
        FingerDefault({0, 0.125f, 0.125f, 1}, kY, {0, -25, -20, 0}, {0, 25, 20, 0}, {-1, -1, 1, -1}),
        FingerDefault({0, -0.2f, 0, 1}, kY, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}),
        FingerDefault({0, -0.2f, 0, 1}, kY, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}),
        FingerDefault({0, 0.08f, 0.3f, 1}, kZ, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, -1, -1, -1}),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
        FingerDefault({0, 0.04f, 0.3f, 1}, kZ, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, -1, -1, -1}),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
        FingerDefault({0, -0.04f, 0.3f, 1}, kZ, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, 1, -1, -1}),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
        FingerDefault({0, -0.08f, 0.3f, 1}, kZ, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, 1, -1, -1}),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
        FingerDefault(kBentPre, kZ, kBentMin, kBentMax, kBentSigns),
    };
    return kDefaults;
}

// Children of each body bone, at most three, -1 for none.
const int32_t kBodyChildren[kHumanBoneCount][3] = {
    {kLeftUpperLeg, kRightUpperLeg, kSpine}, {kLeftLowerLeg, -1, -1}, {kRightLowerLeg, -1, -1},
    {kLeftFoot, -1, -1}, {kRightFoot, -1, -1}, {kLeftToes, -1, -1}, {kRightToes, -1, -1},
    {kChest, -1, -1}, {kUpperChest, -1, -1}, {kNeck, kLeftShoulder, kRightShoulder}, {kHead, -1, -1},
    {kLeftEye, kRightEye, kJaw}, {kLeftUpperArm, -1, -1}, {kRightUpperArm, -1, -1},
    {kLeftLowerArm, -1, -1}, {kRightLowerArm, -1, -1}, {kLeftHand, -1, -1}, {kRightHand, -1, -1},
    {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
};
}

const char* GetFingerName(int32_t finger) { return kFingerNames[finger]; }
const char* GetPhalangeName(int32_t phalange) { return kPhalangeNames[phalange]; }
const char* GetFingerMuscleName(int32_t muscle) { return kFingerMuscleNames[muscle]; }
const HumanBoneDefault& GetFingerAxesDefinition(int32_t fingerBone) { return FingerDefaults()[fingerBone]; }

// Returns -1 where the bone has no muscle on that axis. Bone 7 is finger 2, phalange 1; on axis 2
// it reads entry 3 of the table, which is 2, and 2 + 4 * 2 gives muscle 10. GetMuscleBone(10)
// leads back to 7.
int32_t Hand::GetMuscleIndex(int32_t fingerBone, int32_t axis)
{
    int32_t within = kPhalangeAxisMuscle[kPhalangeCount * (fingerBone % kPhalangeCount) + (2 - axis)];
    return within < 0 ? -1 : within + kFingerMusclesPerFinger * (fingerBone / kPhalangeCount);
}

int32_t Hand::GetMuscleBone(int32_t muscle) { return kFingerMuscleBone[muscle]; }

// Children are summed before their parent, so one call from the hips fills all entries. A call
// from a lower bone leaves the entries outside its branch unwritten.
float ComputeBoneSubtreeMasses(int32_t bone, float (&masses)[kHumanBoneCount])
{
    float sum = GetHumanBoneDefaultMass(bone);
    for (int32_t child : kBodyChildren[bone])
        if (child >= 0)
            sum += ComputeBoneSubtreeMasses(child, masses);
    masses[bone] = sum;
    return sum;
}

// A weighted mean of how near each muscle is to 0: all muscles at 0 give 1, and all at least
// `range` away give 0. The range must be above 0, as it is a divisor.
float HumanPose::ComputeNeutralWeight(const HumanPose& pose, float range)
{
    float subtree[kHumanBoneCount];
    ComputeBoneSubtreeMasses(kHips, subtree);
    float weighted = 0.0f;
    float total = 0.0f;
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
    {
        // With a range of 0.5, a muscle at 0.1 or -0.1 scores 0.8, and one at 0.7 is held at 0
        // instead of going negative.
        float closeness = std::fmin(std::fmax((range - std::fabs(pose.m_DoFArray[i])) / range, 0.0f), 1.0f);
        // A muscle counts by all the mass its bone moves, so an upper leg muscle outweighs one in
        // the foot below it.
        float weight = subtree[BoneFromMuscle(int32_t(i))];
        weighted += closeness * weight;
        total += weight;
    }
    return weighted / total;
}
