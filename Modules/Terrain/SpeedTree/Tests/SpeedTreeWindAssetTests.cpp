/*
 * Checks that a wind asset keeps its stored layout and survives reading, both from plain bytes and
 * through a stored type tree. The first test compares the tree and the written bytes with the
 * sizes and offsets of the in-memory block, then reads them back. The second renames a node in the
 * stored tree so that one group is missing for the reader. Assets come from the fixture, which
 * destroys them after the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
class SpeedTreeWindAssetTest : public ::testing::Test
{
protected:
    void SetUp() override { terraintest::EnsureObjectModel(); }
    void TearDown() override
    {
        // The fixture owns the assets, so they are destroyed even when an ASSERT ends a test
        // early.
        for (Object* object : created)
            DestroySingleObject(object);
    }
    SpeedTreeWindAsset& MakeAsset()
    {
        SpeedTreeWindAsset* asset = NewObject<SpeedTreeWindAsset>();
        created.push_back(asset);
        return *asset;
    }
    std::vector<Object*> created;
};

float FloatAt(const uint8_t* bytes, size_t offset)
{
    // The offset into the byte array need not be aligned for a float, so the value is copied out
    // rather than read through a cast pointer.
    float value;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

TEST_F(SpeedTreeWindAssetTest, FreshAssetWritesA1376ByteBlockOfDefaults)
{
    SpeedTreeWindAsset& asset = MakeAsset();
    TypeTree tree;
    GenerateObjectTypeTree(asset, tree);
    TypeTreeIterator wind = tree.Root().FindChild("m_Wind");
    ASSERT_FALSE(wind.IsNull());
    EXPECT_STREQ(wind.GetType(), "SpeedTreeWind");
    // 1332 parameter bytes, 12 for the anchor, 4 for the length and 28 options make 1376.
    EXPECT_EQ(wind.GetNode().m_ByteSize, 1376);
    EXPECT_EQ(wind.FindChild("m_sParams").GetNode().m_ByteSize, 1332);
    EXPECT_EQ(wind.FindChild("m_sParams.BranchLevel1").GetNode().m_ByteSize, 132);
    EXPECT_STREQ(wind.FindChild("m_sParams.LeafGroup2").GetType(), "SWindGroup");
    EXPECT_EQ(wind.FindChild("m_sParams.LeafGroup2").GetNode().m_ByteSize, 224);
    EXPECT_FALSE(wind.FindChild("m_sParams.Oscillation3_7").IsNull());
    EXPECT_FALSE(wind.FindChild("m_sParams.BranchLevel2.m_afWhip_9").IsNull());
    EXPECT_STREQ(wind.FindChild("ROLLING").GetType(), "bool");
    EXPECT_STREQ(wind.Children().Last().GetName(), "ROLLING");

    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(asset, bytes);
    ASSERT_GE(bytes.size(), 1376u);
    // The wind block is the end of the object's data.
    const uint8_t* block = bytes.data() + bytes.size() - 1376;
    EXPECT_EQ(FloatAt(block, 0), 5.0f);
    EXPECT_EQ(FloatAt(block, 4), 2.5f);
    EXPECT_EQ(FloatAt(block, 416), 50.0f);
    // LeafGroup1 starts at 768 and its five rows take 5 * 10 * 4 = 200 bytes, so this is its
    // twitch sharpness.
    EXPECT_EQ(FloatAt(block, 768 + 200), 20.0f);
    for (int i = 0; i < kWindOptionCount; ++i)
        EXPECT_EQ(block[1348 + i], 0) << i;

    SpeedTreeWindAsset& copy = MakeAsset();
    // Moves the copy away from the defaults; otherwise the comparison below would pass even if the
    // read did nothing.
    copy.m_Wind.GetBlock().m_sParams.m_fStrengthResponse = 1.0f;
    ASSERT_TRUE(ReadObjectFromByteArray(copy, bytes));
    // Comparing raw bytes works because the block has no padding: its members add up to its size.
    EXPECT_EQ(std::memcmp(&copy.m_Wind.GetBlock(), &asset.m_Wind.GetBlock(), sizeof(SpeedTreeWindBlock)), 0);
}

TEST_F(SpeedTreeWindAssetTest, MissingGroupKeepsItsDefaultsAndOptionBytesAreCarried)
{
    SpeedTreeWindAsset& source = MakeAsset();
    SpeedTreeWindBlock& block = source.m_Wind.GetBlock();
    // Values that differ from the defaults 20 and 0.3, so that a group read by mistake would show.
    block.m_sParams.m_LeafGroup2.m_fTwitchSharpness = 3.0f;
    block.m_sParams.m_LeafGroup2.m_fRollSpeed = 7.0f;
    block.m_sParams.m_LeafGroup1.m_fTwitchSharpness = 4.0f;
    block.m_sParams.m_afOscillation[9][9] = 6.0f;
    block.m_fMaxBranchLevel1Length = 2.0f;
    // Any nonzero byte counts as on; 7 shows that it is not reduced to 1 on the way.
    block.m_abOptions[kWindOptionBranchDirectional1] = 7;

    storedlayout::StoredObject stored;
    storedlayout::Store(source, stored);
    // A tree that never had the group: its node is under a name the reader does not know.
    TypeTreeIterator group = stored.tree.Root().FindChild("m_Wind.m_sParams.LeafGroup2");
    ASSERT_FALSE(group.IsNull());
    // Only the name changes. The group's bytes stay in the data, so the reader has to pass over
    // them to reach the later fields.
    stored.tree.SetNodeName(group, "SomeOlderGroup");

    SpeedTreeWindAsset& target = MakeAsset();
    ASSERT_TRUE(storedlayout::SafeRead(stored, target));
    const SpeedTreeWindBlock& read = target.m_Wind.GetBlock();
    EXPECT_EQ(read.m_sParams.m_LeafGroup2.m_fTwitchSharpness, 20.0f);
    EXPECT_EQ(read.m_sParams.m_LeafGroup2.m_fRollSpeed, 0.3f);
    // The neighbouring group and the fields stored after the renamed one must still land in their
    // own places.
    EXPECT_EQ(read.m_sParams.m_LeafGroup1.m_fTwitchSharpness, 4.0f);
    EXPECT_EQ(read.m_sParams.m_afOscillation[9][9], 6.0f);
    EXPECT_EQ(read.m_fMaxBranchLevel1Length, 2.0f);
    EXPECT_EQ(read.m_abOptions[kWindOptionBranchDirectional1], 7);
    EXPECT_TRUE(target.m_Wind.IsOptionOn(kWindOptionBranchDirectional1));

    // The byte is carried unchanged through a write and a plain read too.
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(target, bytes);
    // The block fills the last 1376 bytes, so option 3 is at size - 1376 + 1351, which is 25 bytes
    // before the end.
    EXPECT_EQ(bytes[bytes.size() - 1376 + 1348 + kWindOptionBranchDirectional1], 7);
}
} // namespace
