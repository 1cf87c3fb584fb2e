/*
 * Checks the stored form of a human pose, its two ways of being cleared, and the bit mask that
 * selects parts of it. A sample pose with a few marked values is written to bytes and read back,
 * once as a plain stream and once guided by a type tree, in both byte orders. Poses are compared
 * through their written bytes, so the comparison covers exactly what is stored. The mask test
 * needs no pose and works on the mask's words directly.
 */
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// Most marks sit in the last element of their array (goal 3, finger 19, body 54, translation 7),
// where a loop or a stored length that is one short would lose them.
HumanPose MakePose()
{
    HumanPose pose;
    pose.m_RootX.t = float3(1, 2, 3);
    pose.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, 0.4f);
    pose.m_GoalArray[3].m_WeightR = 0.75f;
    pose.m_GoalArray[3].m_HintT = float3(4, 5, 6);
    pose.m_RightHandPose.m_DoFArray[19] = -1.0f;
    pose.m_RightHandPose.m_Grab = 0.5f;
    pose.m_DoFArray[54] = 0.25f;
    pose.m_TDoFArray[7] = float3(7, 8, 9);
    return pose;
}

bool SamePose(const HumanPose& a, const HumanPose& b)
{
    // Every lane that is stored; the w lanes of float3 slots carry no meaning.
    LabelAllocator heap(kMemAnimation);
    // Equality here is bit for bit on the written floats, so 0 and -0 would count as different.
    HumanPose copyA = a, copyB = b;
    dynamic_array<uint8_t> bytesA = Write(copyA, heap);
    dynamic_array<uint8_t> bytesB = Write(copyB, heap);
    return bytesA.size() == bytesB.size() && memcmp(bytesA.data(), bytesB.data(), bytesA.size()) == 0;
}

TEST(HumanPose, StreamFormsOfTheVectorTypes)
{
    LabelAllocator heap(kMemAnimation);
    float3 v3(1, 2, 3);
    float4 v4(1, 2, 3, 4);
    xform x;
    HumanPose pose = MakePose();
    // A float3 stores three lanes without padding, 12 bytes, and a float4 stores 16. An xform is
    // two float3 and one float4: 12 + 16 + 12 = 40.
    EXPECT_EQ(Write(v3, heap).size(), 12u);
    EXPECT_EQ(Write(v4, heap).size(), 16u);
    EXPECT_EQ(Write(x, heap).size(), 40u);
    EXPECT_EQ(Write(pose, heap).size(), 932u);

    TypeTree types;
    Describe(x, types);
    for (const char* name : {"t", "q", "s"})
    {
        TypeTreeIterator field = types.Root().FindChild(name);
        ASSERT_TRUE(field) << name;
        EXPECT_TRUE(field.GetNode().m_MetaFlag & kAnimationVectorNodeFlag) << name;
    }
    EXPECT_STREQ(types.Root().FindChild("q").GetType(), "float4");
}

TEST(HumanPose, RoundTripsThroughEveryReadInBothByteOrders)
{
    LabelAllocator heap(kMemAnimation);
    for (bool swap : {false, true})
    {
        HumanPose pose = MakePose();
        TypeTree types;
        Describe(pose, types);
        EXPECT_STREQ(types.Root().FindChild("m_GoalArray").GetType(), "staticvector");
        dynamic_array<uint8_t> bytes = Write(pose, heap, swap);
        HumanPose streamed, safe;
        // The same bytes go through both readers: Read takes the fields in their fixed order,
        // while SafeRead finds them through the tree. Each fills its own fresh pose, so neither
        // result can hide a failure of the other.
        ASSERT_TRUE(Read(bytes, streamed, heap, swap));
        ASSERT_TRUE(SafeRead(types, bytes, safe, heap, swap));
        EXPECT_TRUE(SamePose(streamed, pose)) << swap;
        EXPECT_TRUE(SamePose(safe, pose)) << swap;
    }
}

// An older pose that stored ten translation freedoms: the eight slots fill, the rest is dropped.
struct TenTranslationDoF
{
    float3 m_TDoFArray[10];
    // Stored under the name HumanPose, so its tree stands for a pose that has this one field.
    DECLARE_SERIALIZE_NO_PPTR(HumanPose)
};
template<class TransferFunction>
void TenTranslationDoF::Transfer(TransferFunction& transfer)
{
    TransferStaticVector(transfer, m_TDoFArray, "m_TDoFArray");
}

TEST(HumanPose, AStoredStaticVectorAboveItsCapacityFillsTheCapacity)
{
    LabelAllocator heap(kMemAnimation);
    TenTranslationDoF stored;
    for (int i = 0; i < 10; ++i)
        stored.m_TDoFArray[i] = float3(float(i), 0, 0);
    TypeTree types;
    Describe(stored, types);
    dynamic_array<uint8_t> bytes = Write(stored, heap);
    // Starts from the marked pose: the stored data has no m_DoFArray, so the 0.25 in its last slot
    // has to survive the read.
    HumanPose pose = MakePose();
    ASSERT_TRUE(SafeRead(types, bytes, pose, heap));
    EXPECT_EQ(pose.m_TDoFArray[7].x, 7.0f);
    EXPECT_EQ(pose.m_DoFArray[54], 0.25f);
}

TEST(HumanPose, ClearNeutralisesEverythingAndResetKeepsWeightsLookAtAndGrab)
{
    HumanPose cleared = MakePose();
    cleared.Clear();
    HumanPose neutral;
    EXPECT_TRUE(SamePose(cleared, neutral));

    HumanPose reset = MakePose();
    // The sample leaves this goal transform neutral, so it is moved first to give Reset something
    // to undo.
    reset.m_GoalArray[3].m_X.t = float3(1, 1, 1);
    reset.Reset();
    EXPECT_EQ(reset.m_RootX.t, float3(0, 0, 0));
    EXPECT_EQ(reset.m_GoalArray[3].m_X.t, float3(0, 0, 0));
    EXPECT_EQ(reset.m_DoFArray[54], 0.0f);
    EXPECT_EQ(reset.m_RightHandPose.m_DoFArray[19], 0.0f);
    EXPECT_EQ(reset.m_TDoFArray[7], float3(0, 0, 0));
    EXPECT_EQ(reset.m_GoalArray[3].m_WeightR, 0.75f);
    EXPECT_EQ(reset.m_GoalArray[3].m_HintT, float3(4, 5, 6));
    EXPECT_EQ(reset.m_LookAtWeight, float4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(reset.m_RightHandPose.m_Grab, 0.5f);
}

TEST(HumanPoseMask, BitsLieInThreeWordsAndTheFullMaskCoversSeventy)
{
    HumanPoseMask mask;
    // The translation bits begin at 62, so this sets bit 69, which is bit 5 of the third word (69
    // - 64).
    mask.Set(HumanPoseMask::kFirstTranslationDoFBit + 7, true);
    EXPECT_EQ(mask.m_Words[2], 1u << 5);
    EXPECT_TRUE(mask.Test(69));
    // Bit 70 would still fit in the 96 bits of the three words, but it lies past the count, so
    // setting it has no effect.
    mask.Set(70, true);
    EXPECT_FALSE(mask.Test(70));
    HumanPoseMask full = HumanPoseMask::Full();
    for (uint32_t bit = 0; bit < HumanPoseMask::kBitCount; ++bit)
        EXPECT_TRUE(full.Test(bit)) << bit;
    // The third word holds only bits 64 to 69, six bits, hence 63.
    EXPECT_EQ(full.m_Words[2], 63u);
}
}
