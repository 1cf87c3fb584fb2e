/*
 * Checks the humanoid name and index tables by looking up known entries, walking whole ranges and
 * passing numbers outside them. Two bone orders are in play, a script order and an internal one,
 * and the tests tie them together by converting in both directions. Muscles are tied to bones in a
 * similar way, from a muscle to its bone and back through the bone's axes. The name tables must be
 * filled before they are read, which the fixture does ahead of each test.
 */
#include "Modules/Animation/Animator/HumanTrait.h"
#include <gtest/gtest.h>

namespace
{
class HumanTraitTest : public ::testing::Test
{
protected:
    // Runs once per test in the same process, so InitializeNames has to stand being called again.
    void SetUp() override { HumanTrait::InitializeNames(); }
};

TEST_F(HumanTraitTest, NameListsHoldBodyAndFingerNames)
{
    dynamic_array<core::string> muscles = HumanTrait::GetMuscleNames();
    // 95 is 55 body muscles (0 to 54) plus 20 finger muscles for each hand, the left from 55 and
    // the right from 75.
    ASSERT_EQ(muscles.size(), 95u);
    EXPECT_STREQ(muscles[0].c_str(), "Spine Front-Back");
    EXPECT_STREQ(muscles[54].c_str(), "Right Hand In-Out");
    EXPECT_STREQ(muscles[55].c_str(), "Left Thumb 1 Stretched");
    EXPECT_STREQ(muscles[56].c_str(), "Left Thumb Spread");
    EXPECT_STREQ(muscles[75].c_str(), "Right Thumb 1 Stretched");
    EXPECT_STREQ(muscles[94].c_str(), "Right Little 3 Stretched");

    dynamic_array<core::string> internal = HumanTrait::GetInternalBoneNames();
    ASSERT_EQ(internal.size(), 55u);
    EXPECT_STREQ(internal[9].c_str(), "UpperChest");
    EXPECT_STREQ(internal[25].c_str(), "Left Thumb Proximal");
    EXPECT_STREQ(internal[54].c_str(), "Right Little Distal");

    dynamic_array<core::string> script = HumanTrait::GetBoneNames();
    ASSERT_EQ(script.size(), 55u);
    EXPECT_STREQ(script[8].c_str(), "Chest");
    EXPECT_STREQ(script[9].c_str(), "Neck");
    // The script order keeps UpperChest at the very end, while the internal order has it at 9.
    // Neck is therefore script bone 9 but internal bone 10.
    EXPECT_STREQ(script[54].c_str(), "UpperChest");
}

TEST_F(HumanTraitTest, ScriptAndInternalBoneMapsAreInverse)
{
    for (int32_t s = 0; s < HumanTrait::kBoneCount; ++s)
    {
        int32_t internal = HumanTrait::ScriptToInternalBone(s);
        ASSERT_GE(internal, 0);
        // Getting s back for each script bone also proves that no two of them share an internal
        // bone, and that the internal number is in range, since a bad one would answer -1.
        EXPECT_EQ(HumanTrait::InternalToScriptBone(internal), s);
    }
    EXPECT_EQ(HumanTrait::ScriptToInternalBone(54), 9);
    EXPECT_EQ(HumanTrait::ScriptToInternalBone(9), 10);
}

// Numbers from scripts are not checked before they reach these tables.
TEST_F(HumanTraitTest, OutOfRangeNumbersAnswerNeutralValues)
{
    // 55 is the first number past the last bone, so it catches an off-by-one bound.
    for (int32_t bad : {-1, 55, 99, -100000})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(HumanTrait::ScriptToInternalBone(bad), -1);
        EXPECT_EQ(HumanTrait::InternalToScriptBone(bad), -1);
        EXPECT_EQ(HumanTrait::GetParentBone(bad), -1);
        EXPECT_EQ(HumanTrait::MuscleFromBone(bad, 0), -1);
        EXPECT_FALSE(HumanTrait::RequiredBone(bad));
        EXPECT_TRUE(HumanTrait::GetInternalBoneName(bad).empty());
        EXPECT_TRUE(HumanTrait::BodyBoneName(bad).empty());
    }
    for (int32_t bad : {-1, 95, 1000})
    {
        SCOPED_TRACE(bad);
        EXPECT_EQ(HumanTrait::BoneFromMuscle(bad), -1);
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(bad), 0.0f);
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(bad), 0.0f);
        EXPECT_TRUE(HumanTrait::GetMuscleName(bad).empty());
    }
    // Bone 5 is valid here and only the axis is wrong: a bone has axes 0 to 2.
    EXPECT_EQ(HumanTrait::MuscleFromBone(5, 3), -1);
    EXPECT_EQ(HumanTrait::MuscleFromBone(5, -1), -1);
    // Finger bone names are numbered 0 to 14 within a hand. 15 is one too far and leaves just the
    // side prefix, while 14 is the last bone.
    EXPECT_STREQ(HumanTrait::LeftFingerBoneName(15).c_str(), "Left ");
    EXPECT_STREQ(HumanTrait::RightFingerBoneName(14).c_str(), "Right Little Distal");
}

TEST_F(HumanTraitTest, RequiredBonesAreTheFifteenBodyBones)
{
    int32_t required = 0;
    for (int32_t b = 0; b < HumanTrait::kBoneCount; ++b)
        required += HumanTrait::RequiredBone(b) ? 1 : 0;
    EXPECT_EQ(required, 15);
    EXPECT_EQ(HumanTrait::RequiredBoneCount(), 15);
    EXPECT_FALSE(HumanTrait::RequiredBone(25));
    EXPECT_FALSE(HumanTrait::RequiredBone(8));
    EXPECT_TRUE(HumanTrait::RequiredBone(11));
}

TEST_F(HumanTraitTest, EveryMuscleDrivesABoneThatNamesItBack)
{
    for (int32_t m = 0; m < HumanTrait::kMuscleCount; ++m)
    {
        SCOPED_TRACE(m);
        int32_t bone = HumanTrait::BoneFromMuscle(m);
        ASSERT_GE(bone, 0);
        bool found = false;
        // The muscle number does not say which axis it drives, so all three are tried until one
        // names the muscle back.
        for (int32_t dof = 0; dof < 3; ++dof)
            found = found || HumanTrait::MuscleFromBone(bone, dof) == m;
        EXPECT_TRUE(found);
        EXPECT_LE(HumanTrait::GetMuscleDefaultMin(m), HumanTrait::GetMuscleDefaultMax(m));
        EXPECT_EQ(HumanTrait::GetMuscleName(m).empty(), false);
    }
    // The finger muscles of the right hand follow the left hand's by 20.
    EXPECT_EQ(HumanTrait::BoneFromMuscle(55), 25);
    // A hand has 20 finger muscles but 15 finger bones, so muscle 55 + 20 drives bone 25 + 15.
    EXPECT_EQ(HumanTrait::BoneFromMuscle(75), 40);
    EXPECT_EQ(HumanTrait::GetParentBone(25), 18);
    EXPECT_EQ(HumanTrait::GetParentBone(40), 19);
}
}
