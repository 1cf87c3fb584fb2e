/*
 * Pins down the fixed tables of the human skeleton: which muscle turns which bone about which
 * axis, bone parents, defaults and names, and the numbering of animation slots. Lookups in both
 * directions are checked against each other, so an entry changed on one side only shows up. The
 * slot tests hash a name, look up its slot and turn the slot back into the name. They share one
 * global name list, which has to be initialised before names are asked for and is restored after
 * the test that clears it.
 */
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Core/Hash/CRC32.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(HumanTraits, BoneAndMuscleTables)
{
    // Bone, axis and expected muscle, with -1 where there is none. Bone 1 shows the axis order:
    // axis 2 is its front-back muscle 21 and axis 0 its twist 23. Bone 25, bone -1 and axis 3 are
    // out of range and must give -1 too.
    struct Case { int32_t bone, axis, muscle; } fromBone[] = {
        {3, 1, -1}, {25, 0, -1}, {1, 0, 23}, {1, 2, 21}, {24, 1, 20}, {7, 2, 0}, {19, 1, 54}, {2, 3, -1}, {-1, 0, -1},
    };
    for (const Case& c : fromBone)
        EXPECT_EQ(MuscleFromBone(c.bone, c.axis), c.muscle) << c.bone << " " << c.axis;
    // The per-bone triple names the same muscles by axis; nothing outside the body bones.
    for (int32_t bone = -1; bone <= 25; ++bone)
    {
        BoneMuscleTriple triple = MusclesOfBone(bone);
        for (int32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(triple.muscle[axis], MuscleFromBone(bone, axis)) << bone << " " << axis;
    }
    // Muscle 27 is the left foot's twist, which belongs to bone 5; 55 is the first index past the
    // table.
    EXPECT_EQ(BoneFromMuscle(27), 5);
    EXPECT_EQ(BoneFromMuscle(55), -1);
    EXPECT_EQ(BoneFromMuscle(-1), -1);
    // Every muscle belongs to exactly the bone whose table names it.
    for (int32_t muscle = 0; muscle < 55; ++muscle)
    {
        int32_t bone = BoneFromMuscle(muscle);
        // A muscle that no bone owned would fail here as well: BoneFromMuscle would give -1,
        // MuscleFromBone answers -1 for that bone, and the count would stay 0.
        int found = 0;
        for (int32_t axis = 0; axis < 3; ++axis)
            found += MuscleFromBone(bone, axis) == muscle;
        EXPECT_EQ(found, 1) << muscle;
    }

    EXPECT_FALSE(IsRequiredHumanBone(8));
    EXPECT_TRUE(IsRequiredHumanBone(11));
    EXPECT_FALSE(IsRequiredHumanBone(40));
    int required = 0;
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        required += IsRequiredHumanBone(bone);
    EXPECT_EQ(required, 15);

    // Finger chains climb to their hand: 26 to 25, then 25 to 18. The root bone 0 and the index 55
    // past the end both give -1.
    struct Parent { int32_t bone, parent; } parents[] = {{26, 25}, {40, 19}, {25, 18}, {0, -1}, {9, 8}, {54, 53}, {55, -1}};
    for (const Parent& p : parents)
        EXPECT_EQ(GetParentHumanBone(p.bone), p.parent) << p.bone;
    EXPECT_EQ(GetTDoFBone(2), kUpperChest);
    EXPECT_EQ(GetTDoFParentBone(7), kUpperChest);
    EXPECT_EQ(GetTDoFBone(8), -1);
    EXPECT_STREQ(GetHumanBoneName(9), "UpperChest");
    // A finger bone has no default entry and returns null, so callers have to check before using
    // the result; bones 5 and 15 below do have one.
    EXPECT_EQ(GetHumanBoneDefault(25), nullptr);
    EXPECT_EQ(GetHumanBoneDefault(5)->m_MainAxisCode, -2);
    EXPECT_EQ(GetHumanBoneDefault(15)->m_PreQ, float4(0, -0.268f, -0.364f, 1));

    HumanPoseMask full = FullHumanPoseMask();
    EXPECT_EQ(full.m_Words[0], 0xFFFFFFFFu);
    EXPECT_EQ(full.m_Words[1], 0xFFFFFFFFu);
    EXPECT_EQ(full.m_Words[2], 63u);
    HumanPoseMask feet;
    // Bit 25 of the second word is mask bit 57. It belongs to the right foot's goal alone, so the
    // left foot's test must stay false.
    feet.m_Words[1] = 1u << 25;
    EXPECT_FALSE(HumanPoseMaskHasLeftFootGoal(feet));
    EXPECT_TRUE(HumanPoseMaskHasRightFootGoal(feet));
}

// The spelling matters to the last character because slots are found by the hash of these names:
// "Spine Front-Back" is slot 42, and one changed letter would no longer find it.
TEST(HumanTraits, MuscleNamesByteForByte)
{
    const char* const expected[55] = {
        "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
        "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
        "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
        "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
        "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
        "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
        "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
        "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out",
        "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
        "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
        "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
        "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
        "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
        "Right Hand In-Out",
    };
    for (int32_t i = 0; i < 55; ++i)
        EXPECT_STREQ(GetMuscleName(i), expected[i]) << i;
    EXPECT_EQ(GetMuscleName(55), nullptr);
}

namespace
{
// Hashes the characters without the terminating zero.
uint32_t CRCOf(const char* name) { return ComputeCRC32(name, strlen(name)); }
}

TEST(AnimationSetBindings, SlotsByNameAndByIndex)
{
    InitAnimationSetBindings();
    // The cases mark the borders between groups. Motion and root take seven slots each (0 to 13),
    // the four hand and foot goals seven each (14 to 41), the 55 muscles 42 to 96, twenty finger
    // slots per hand 97 to 136, and eight bones with three translation axes 137 to 160. That makes
    // 161.
    struct Case { const char* name; int32_t slot; } cases[] = {
        {"MotionT.x", 0}, {"RootQ.w", 13}, {"LeftFootT.x", 14}, {"RightHandQ.w", 41}, {"Spine Front-Back", 42},
        {"Right Hand In-Out", 96}, {"LeftHand.Thumb.1 Stretched", 97}, {"LeftHand.Thumb.Spread", 98},
        {"LeftHand.Little.3 Stretched", 116}, {"RightHand.Thumb.1 Stretched", 117}, {"SpineTDOF.x", 137},
        {"RightShoulderTDOF.z", 160}, {"NoSuchSlot", -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FindAnimationSetSlot(CRCOf(c.name)), c.slot) << c.name;
        if (c.slot >= 0)
        {
            EXPECT_STREQ(GetAnimationSetSlotName(c.slot).c_str(), c.name);
        }
    }
    ASSERT_EQ(GetAnimationSetNameCount(), 161);
    // Copies the names into strings of its own, so the comparison does not depend on the list that
    // the second initialisation may rebuild. A repeated call has to leave every name at its slot.
    std::vector<std::string> first;
    for (int32_t i = 0; i < 161; ++i)
        first.push_back(GetAnimationSetSlotName(i).c_str());
    InitAnimationSetBindings();
    for (int32_t i = 0; i < 161; ++i)
    {
        EXPECT_EQ(first[i], GetAnimationSetSlotName(i).c_str()) << i;
        // Also proves that no two of the 161 names share a hash, since each one must lead back to
        // its own slot.
        EXPECT_EQ(FindAnimationSetSlot(CRCOf(first[i].c_str())), i);
    }
}

// The list may have been cleared by the clip module's clean-up while a caller still asks.
TEST(AnimationSetBindings, NamesOutsideTheListAreEmpty)
{
    InitAnimationSetBindings();
    EXPECT_STREQ(GetAnimationSetSlotName(161).c_str(), "");
    EXPECT_STREQ(GetAnimationSetSlotName(-1).c_str(), "");
    // Clearing empties only the names. The lookup from hash to slot goes on working, as RootQ.w
    // shows.
    ClearAnimationSetNames();
    EXPECT_EQ(GetAnimationSetNameCount(), 0);
    EXPECT_STREQ(GetAnimationSetSlotName(13).c_str(), "");
    EXPECT_EQ(FindAnimationSetSlot(CRCOf("RootQ.w")), 13);
    // Puts the shared list back for whatever runs next in this process.
    InitAnimationSetBindings();
}
