/*
 * Builds small rigs and humans by hand, writes them, and checks what comes back from the plain
 * reader and from the reader that follows a type tree. Older data is imitated by lowering the
 * version on the root of the described types and, where needed, by editing the written bytes.
 * Humanoid supplies a complete set of linked records, and tests change single fields before
 * writing. Values read back take their memory from the pool, so the pool is declared first and
 * outlives them.
 */
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Testing/Animation/BlobTransferHelpers.h"
#include "Runtime/Animation/Tests/SkeletonTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include <gtest/gtest.h>
#include <cstring>

namespace
{
// A rig of five nodes (ids 100 to 104) whose nodes 1, 2 and 4 form the human skeleton.
struct Humanoid
{
    LabelAllocator heap{kMemAnimation};
    Skeleton* rig = nullptr;
    SkeletonPose* rigPose = nullptr;
    Skeleton* humanSkeleton = nullptr;
    SkeletonPose* humanPose = nullptr;
    Human* human = nullptr;
    Hand* leftHand = nullptr;
    AvatarConstant* constant = nullptr;

    Humanoid()
    {
        rig = MakeChainSkeleton(5, heap);
        rigPose = CreateSkeletonPose(*rig, heap);
        // Each node's height is its index, so a pose entry read back can be recognised: node 3
        // must have y = 3.
        for (uint32_t i = 0; i < 5; ++i)
            rigPose->m_X[i].t = float3(0.0f, float(i), 0.0f);
        humanSkeleton = MakeChainSkeleton(3, heap, true);
        // The ids tie the human skeleton to the rig. They give the human-to-rig map 1, 2, 4 and
        // the reverse map -1, 0, 1, -1, 2, which the tests below expect.
        humanSkeleton->m_ID[0] = 101;
        humanSkeleton->m_ID[1] = 102;
        humanSkeleton->m_ID[2] = 104;
        humanPose = CreateSkeletonPose(*humanSkeleton, heap);
        human = CreateHuman(humanSkeleton, humanPose, 1, 2, heap);
        // Bone indices count nodes of the human skeleton, not of the rig: the head is node 2 here
        // and node 4 of the rig.
        human->m_HumanBoneIndex[kHips] = 0;
        human->m_HumanBoneIndex[kSpine] = 1;
        human->m_HumanBoneIndex[kHead] = 2;
        // The human is created with two colliders, so 1 is the last valid collider index.
        human->m_ColliderIndex[kHead] = 1;
        human->m_Scale = 1.75f;
        human->m_HasTDoF = true;
        leftHand = CreateHand(heap);
        // Uses the last of the 15 finger entries, so a hand array that is cut short on the way
        // shows up. The right hand is left unset on purpose of the round trip test.
        leftHand->m_HandBoneIndex[14] = 2;
        human->m_LeftHand.Set(leftHand);
        constant = CreateAvatarConstant(rig, rigPose, nullptr, human, nullptr, -1, xform(), heap);
    }
    ~Humanoid()
    {
        // The constant goes first because it refers to the records below. It does not free them,
        // so each one is destroyed here with the allocator that made it.
        DestroyAvatarConstant(constant, heap);
        DestroyHand(leftHand, heap);
        DestroyHuman(human, heap);
        DestroySkeletonPose(humanPose, heap);
        DestroySkeleton(humanSkeleton, heap);
        DestroySkeletonPose(rigPose, heap);
        DestroySkeleton(rig, heap);
    }
};

// Reads `bytes` as `stored` says with the given version on the root record.
template<class T>
bool SafeReadAsVersion(T& described, const dynamic_array<uint8_t>& bytes, T& value, int version, AnimationAllocator& allocator)
{
    TypeTree types;
    Describe(described, types);
    // Changes only the root's version. Nested records keep their current versions, so a test
    // exercises the conversion of one record at a time.
    types.GetNode(types.Root()).m_Version = uint16_t(version);
    return SafeRead(types, bytes, value, allocator);
}

// The plain stream of a default Human places the bone index count here: the root transform,
// an empty skeleton and pose, two hands of 15 and two empty arrays come first.
const size_t kBoneIndexCountAt = 40 + 12 + 4 + 64 + 64 + 4 + 4;

// The stored bone index array rewritten to hold `count` entries 0, 1, 2 ...
dynamic_array<uint8_t> WithBoneIndexCount(const dynamic_array<uint8_t>& bytes, int32_t count)
{
    dynamic_array<uint8_t> result;
    // Keeps everything in front of the count: 40 + 12 + 4 + 64 + 64 + 4 + 4 = 192 bytes.
    result.assign(bytes.data(), bytes.data() + kBoneIndexCountAt);
    auto append = [&](int32_t v) { const uint8_t* p = reinterpret_cast<const uint8_t*>(&v); for (int i = 0; i < 4; ++i) result.push_back(p[i]); };
    append(count);
    for (int32_t i = 0; i < count; ++i)
        append(i);
    // Skips the original count and its 25 entries, 192 + 4 + 100 = 296, so the fields after the
    // array follow the new entries directly.
    size_t rest = kBoneIndexCountAt + 4 + 25 * 4;
    for (size_t i = rest; i < bytes.size(); ++i)
        result.push_back(bytes[i]);
    return result;
}
}

TEST(AvatarConstant, StoredSizes)
{
    // The blob sizes below must match these, so a change to either record's layout shows up here.
    EXPECT_EQ(sizeof(Human), 448u);
    EXPECT_EQ(sizeof(AvatarConstant), 176u);
    Human human;
    AvatarConstant constant;
    dynamic_array<uint8_t> humanBlob, constantBlob;
    BlobWrite humanWriter(humanBlob), constantWriter(constantBlob);
    humanWriter.Transfer(human, "Base");
    constantWriter.Transfer(constant, "Base");
    EXPECT_EQ(humanBlob.size(), 448u);
    EXPECT_EQ(constantBlob.size(), 176u);
    // The default is a fraction and not a mass: 12 / 82.5 is about 0.145.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kHips], 12.0f / 82.5f);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);
}

TEST(AvatarConstant, AnEngineWrittenConstantRoundTrips)
{
    Humanoid humanoid;
    ASSERT_NE(humanoid.constant, nullptr);
    EXPECT_TRUE(AvatarConstantIsHuman(*humanoid.constant));
    EXPECT_TRUE(AvatarConstantIsValid(*humanoid.constant));
    // The two maps run in opposite directions. Human node 2 is rig node 4 and back again, while
    // rig node 3 has no human node and gets -1.
    EXPECT_EQ(humanoid.constant->m_HumanSkeletonIndexArray[2], 4);
    EXPECT_EQ(humanoid.constant->m_HumanSkeletonReverseIndexArray[4], 2);
    EXPECT_EQ(humanoid.constant->m_HumanSkeletonReverseIndexArray[3], -1);

    ChainedBlockAllocator pool(kMemAnimation);
    dynamic_array<uint8_t> bytes = Write(*humanoid.constant, pool);
    TypeTree types;
    Describe(*humanoid.constant, types);
    EXPECT_EQ(types.Root().GetNode().m_Version, 3);
    TypeTreeIterator humanType = types.Root().FindChild("m_Human").FindChild("data");
    EXPECT_EQ(humanType.GetNode().m_Version, 2);
    EXPECT_STREQ(humanType.FindChild("m_Handles").FindChild("Array").FindChild("data").GetType(), "Handle");
    EXPECT_STREQ(humanType.FindChild("m_ColliderArray").FindChild("Array").FindChild("data").GetType(), "Collider");
    // The plain reader takes the bytes in the current layout and the other one follows the stored
    // types. Data of the current version must give the same result both ways.
    for (bool safe : {false, true})
    {
        AvatarConstant back;
        ASSERT_TRUE(safe ? SafeRead(types, bytes, back, pool) : Read(bytes, back, pool)) << safe;
        ASSERT_TRUE(AvatarConstantIsHuman(back));
        EXPECT_EQ(back.m_AvatarSkeleton->m_Count, 5u);
        EXPECT_EQ(back.m_AvatarSkeletonPose->m_X[3].t.y, 3.0f);
        EXPECT_EQ(back.m_HumanSkeletonReverseIndexArray[4], 2);
        EXPECT_EQ(back.m_Human->m_HumanBoneIndex[kHead], 2);
        EXPECT_EQ(back.m_Human->m_LeftHand->m_HandBoneIndex[14], 2);
        // No right hand was set before the write, yet one comes back, with every finger unmapped.
        EXPECT_EQ(back.m_Human->m_RightHand->m_HandBoneIndex[0], -1);
        EXPECT_EQ(back.m_Human->m_ColliderCount, 2u);
        EXPECT_EQ(back.m_Human->m_Scale, 1.75f);
        EXPECT_TRUE(back.m_Human->m_HasTDoF);
        // Written again, it gives the same bytes.
        dynamic_array<uint8_t> again = Write(back, pool);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0);
    }
}

TEST(AvatarConstant, AHumanWithoutNodesIsNotHuman)
{
    LabelAllocator heap(kMemAnimation);
    // A human exists here but its skeleton has no nodes, and that alone must make the constant
    // count as not human. The null human is tried afterwards.
    Skeleton* empty = CreateSkeleton(0, 0, heap);
    Human* human = CreateHuman(empty, nullptr, 0, 0, heap);
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, human, nullptr, -1, xform(), heap);
    EXPECT_FALSE(AvatarConstantIsHuman(*constant));
    constant->m_Human.Set(nullptr);
    EXPECT_FALSE(AvatarConstantIsHuman(*constant));
    DestroyAvatarConstant(constant, heap);
    DestroyHuman(human, heap);
    DestroySkeleton(empty, heap);
}

TEST(AvatarConstant, OlderHumansGainTheUpperChest)
{
    // Writes give the records' empty fields defaults from the pool, which frees them.
    ChainedBlockAllocator pool(kMemAnimation);
    Human human;
    dynamic_array<uint8_t> written = Write(human, pool);
    // Guards the offset worked out by hand. If a field in front of the array changes size, the
    // test stops here instead of rewriting the wrong bytes.
    ASSERT_EQ(written[kBoneIndexCountAt], 25);
    for (int32_t count : {24, 25})
    {
        Human back;
        ASSERT_TRUE(SafeReadAsVersion(human, WithBoneIndexCount(written, count), back, 1, pool)) << count;
        for (int32_t bone = 0; bone < 25; ++bone)
        {
            // With 24 stored entries, slots 0 to 8 stay, slot 9 becomes -1 and the rest move up by
            // one, so slot 24 gets stored entry 23. With 25 entries nothing moves, although the
            // version is still the old one.
            int32_t expected = count == 25 || bone < 9 ? bone : bone == 9 ? -1 : bone - 1;
            EXPECT_EQ(back.m_HumanBoneIndex[bone], expected) << count << " " << bone;
        }
        // The scale follows the array, so its default value shows that the reader consumed the
        // right number of entries.
        EXPECT_EQ(back.m_Scale, 1.0f);
    }
    // The current version reads 24 entries as they are.
    Human current;
    // The same 24 entries as above, but version 2 means no shift: slot 9 keeps its stored 9.
    ASSERT_TRUE(SafeReadAsVersion(human, WithBoneIndexCount(written, 24), current, 2, pool));
    EXPECT_EQ(current.m_HumanBoneIndex[9], 9);
}

// More stored entries than the record holds: the first ones are kept and the stream stays in step.
TEST(AvatarConstant, LongStoredArraysKeepTheirCapacity)
{
    // Writes give the records' empty fields defaults from the pool, which frees them.
    ChainedBlockAllocator pool(kMemAnimation);
    Human human;
    human.m_Scale = 2.5f;
    dynamic_array<uint8_t> bytes = WithBoneIndexCount(Write(human, pool), 30);
    TypeTree types;
    Describe(human, types);
    for (bool safe : {false, true})
    {
        LogCapture log;
        Human back;
        ASSERT_TRUE(safe ? SafeRead(types, bytes, back, pool) : Read(bytes, back, pool)) << safe;
        EXPECT_EQ(back.m_HumanBoneIndex[24], 24);
        // These fields lie after the array. They are right only if the five surplus entries, 20
        // bytes, were read past and not left in the stream.
        EXPECT_EQ(back.m_Scale, 2.5f) << safe;
        EXPECT_EQ(back.m_HumanBoneMass[0], human.m_HumanBoneMass[0]) << safe;
        if (!safe)
        {
            EXPECT_TRUE(log.Contains("stores 30 elements but holds at most 25")) << log.All();
        }
    }

    Hand hand;
    dynamic_array<uint8_t> handBytes = Write(hand, pool);
    int32_t twenty = 20;
    // The finger count is the first thing in a hand's stream, so it can be overwritten in place.
    // The five added entries then make up the 20 it promises.
    memcpy(handBytes.data(), &twenty, 4);
    for (int i = 0; i < 5 * 4; ++i)
        handBytes.push_back(0x11);
    TypeTree handTypes;
    Describe(hand, handTypes);
    for (bool safe : {false, true})
    {
        Hand back;
        ASSERT_TRUE(safe ? SafeRead(handTypes, handBytes, back, pool) : Read(handBytes, back, pool)) << safe;
        // The last slot keeps its own -1. The surplus 0x11 bytes must not reach the array.
        EXPECT_EQ(back.m_HandBoneIndex[14], -1);
    }
}

TEST(AvatarConstant, OlderConstantsRebuildTheirMaps)
{
    ChainedBlockAllocator pool(kMemAnimation);
    {
        // The first version: the root-motion skeleton is the rig's own.
        Humanoid humanoid;
        // There is no human and no root-motion skeleton, but node 2 is named as the root-motion
        // node. The version 1 read has to fill in the missing skeleton from the rig.
        AvatarConstant* constant = CreateAvatarConstant(humanoid.rig, humanoid.rigPose, nullptr, nullptr, nullptr, 2, xform(), humanoid.heap);
        // The write gives the constant's empty records defaults from the pool, which frees them.
        dynamic_array<uint8_t> bytes = Write(*constant, pool);
        AvatarConstant back;
        ASSERT_TRUE(SafeReadAsVersion(*constant, bytes, back, 1, pool));
        ASSERT_EQ(back.m_RootMotionSkeleton->m_Count, 5u);
        EXPECT_EQ(back.m_RootMotionSkeleton->m_ID[4], 104u);
        EXPECT_EQ(back.m_RootMotionSkeletonPose->m_X[4].t.y, 4.0f);
        ASSERT_EQ(back.m_RootMotionSkeletonIndexCount, 5u);
        // The rebuilt skeleton is the rig's own, so its map to the rig is the identity.
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(back.m_RootMotionSkeletonIndexArray[i], i);
        DestroyAvatarConstant(constant, humanoid.heap);
    }
    {
        // Before the third version: no reverse map was stored.
        Humanoid humanoid;
        // A count of zero makes the write leave the map out. The count is put back straight
        // afterwards, before the constant is described or destroyed.
        humanoid.constant->m_HumanSkeletonReverseIndexCount = 0;
        dynamic_array<uint8_t> bytes = Write(*humanoid.constant, pool);
        humanoid.constant->m_HumanSkeletonReverseIndexCount = 5;
        AvatarConstant back;
        ASSERT_TRUE(SafeReadAsVersion(*humanoid.constant, bytes, back, 2, pool));
        ASSERT_EQ(back.m_HumanSkeletonReverseIndexCount, 5u);
        // Rebuilt from the stored forward map 1, 2, 4: rig nodes 1, 2 and 4 get human nodes 0, 1
        // and 2, and the others get -1.
        int32_t expected[5] = {-1, 0, 1, -1, 2};
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(back.m_HumanSkeletonReverseIndexArray[i], expected[i]) << i;
    }
}

TEST(AvatarConstant, IndicesOutsideTheirTargetsFailTheLoad)
{
    // Each case spoils one field and names a piece of the expected message. Most use the first
    // invalid index, such as 3 for three human nodes or 5 for five rig nodes. The parent case
    // breaks the rule that a parent comes before its child.
    struct Case { const char* what; void (*spoil)(Humanoid&); const char* problem; } cases[] = {
        {"parent after node", [](Humanoid& h) { h.rig->m_Node[1].m_ParentId = 3; }, "rig node"},
        {"axes past the array", [](Humanoid& h) { h.humanSkeleton->m_Node[2].m_AxesId = 3; }, "human skeleton node"},
        {"human bone past the skeleton", [](Humanoid& h) { h.human->m_HumanBoneIndex[kChest] = 3; }, "human bone maps"},
        {"finger past the skeleton", [](Humanoid& h) { h.leftHand->m_HandBoneIndex[0] = 7; }, "finger bone"},
        {"map past the rig", [](Humanoid& h) { h.constant->m_HumanSkeletonIndexArray[1] = 5; }, "human node map"},
        {"reverse map past the human", [](Humanoid& h) { h.constant->m_HumanSkeletonReverseIndexArray[0] = 3; }, "reverse node map"},
        {"root-motion node past the rig", [](Humanoid& h) { h.constant->m_RootMotionBoneIndex = 5; }, "root-motion node lies"},
        {"short rig pose", [](Humanoid& h) { h.rigPose->m_Count = 4; }, "rig pose"},
    };
    ChainedBlockAllocator pool(kMemAnimation);
    for (const Case& c : cases)
    {
        // A fresh humanoid for each case, so that one spoiled field cannot hide behind another.
        Humanoid humanoid;
        c.spoil(humanoid);
        core::string problem;
        EXPECT_FALSE(AvatarConstantIsValid(*humanoid.constant, &problem)) << c.what;
        EXPECT_NE(strstr(problem.c_str(), c.problem), nullptr) << c.what << ": " << problem.c_str();
        // Picks out the short pose by its position in the table, so this index has to follow if
        // cases are added before it or reordered.
        if (c.spoil == cases[7].spoil)
            continue;  // a short pose is not written as such
        // The write gives the constant's empty records defaults from the pool, which frees them.
        dynamic_array<uint8_t> bytes = Write(*humanoid.constant, pool);
        LogCapture log;
        AvatarConstant back;
        // The same check has to run inside the read: the stream itself is well formed, and only
        // the index values are wrong.
        EXPECT_FALSE(Read(bytes, back, pool)) << c.what;
        EXPECT_TRUE(log.Contains("the avatar was not loaded")) << c.what << log.All();
    }
}

TEST(AvatarConstant, OlderFieldNamesAreAccepted)
{
    // The conversions must be registered before they can be looked up below.
    RegisterAnimationNameConversions();
    EXPECT_TRUE(FindAllowedOldNames("AvatarConstant", "m_AvatarSkeleton").Contains("m_Skeleton"));
    EXPECT_TRUE(FindAllowedOldNames("AvatarConstant", "m_AvatarSkeletonPose").Contains("m_SkeletonPose"));
    EXPECT_TRUE(FindAllowedOldNames("StateConstant", "m_PathID").Contains("m_ID"));
}
