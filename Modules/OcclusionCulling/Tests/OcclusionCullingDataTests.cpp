// The occlusion data asset: its stream, the block it loads and writes back, the scene table's
// lookup and the static renderer count the binding sizes its table from.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Occlusion/PVSSceneBuilder.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
// Takes one occlusion data asset through memory streams and direct setters and checks its bytes,
// its database, its scene lookup and its static renderer count. The back end is published before
// the asset is created and withdrawn only after it is destroyed. Entry builds the scene table rows
// and PushWord the expected stream, while the visibility blocks come from a fresh bake of the
// two-room scene.
class OcclusionCullingDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        SetOcclusionCullingInterface(&backEnd);
        data = NewObject<OcclusionCullingData>();
        // A one-letter name takes eight bytes in the stream, four for the length and four for the
        // padded text. The fixed offsets 8 and 12 used below depend on that.
        data->SetName("d");
    }
    void TearDown() override
    {
        DestroySingleObject(data);
        SetOcclusionCullingInterface(nullptr);
    }

    // Only the first GUID word differs between entries; the other three are 2, 3 and 4 throughout.
    static OcclusionScene Entry(int32_t index, int32_t size, uint32_t guid0)
    {
        OcclusionScene scene;
        scene.indexRenderers = index;
        scene.sizeRenderers = size;
        scene.indexPortals = 0;
        scene.sizePortals = 1;
        scene.scene.data[0] = guid0;
        scene.scene.data[1] = 2;
        scene.scene.data[2] = 3;
        scene.scene.data[3] = 4;
        return scene;
    }

    OcclusionCullingBackEnd backEnd;
    OcclusionCullingData* data = nullptr;
};

// Copies the word in the host's byte order, which gives the stream's low byte first only on a
// little-endian machine.
void PushWord(std::vector<uint8_t>& out, uint32_t w)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&w);
    out.insert(out.end(), b, b + 4);
}
} // namespace

TEST_F(OcclusionCullingDataTest, AnEmptyBlockAndTwoScenesReadWithoutADatabaseAndWriteBackTheSameStream)
{
    // "d", no bytes of visibility, two scene entries of eight words.
    std::vector<uint8_t> stream;
    PushWord(stream, 1);
    stream.insert(stream.end(), {'d', 0, 0, 0});
    PushWord(stream, 0);
    PushWord(stream, 2);
    for (const OcclusionScene& s : {Entry(0, 3, 9), Entry(3, 2, 10)})
    {
        for (uint32_t w : {uint32_t(s.indexRenderers), uint32_t(s.sizeRenderers), uint32_t(s.indexPortals), uint32_t(s.sizePortals), s.scene.data[0],
                           s.scene.data[1], s.scene.data[2], s.scene.data[3]})
            PushWord(stream, w);
    }
    dynamic_array<uint8_t> in(kMemTempAlloc);
    in.assign(stream.data(), stream.data() + stream.size());
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromByteArray(*data, in));
    EXPECT_EQ(data->GetDatabase(), nullptr);
    ASSERT_EQ(data->GetScenes().size(), 2u);
    EXPECT_EQ(data->GetScenes()[1].indexRenderers, 3);
    EXPECT_EQ(data->GetScenes()[1].scene.data[0], 10u);
    dynamic_array<uint8_t> out(kMemTempAlloc);
    WriteObjectToByteArray(*data, out);
    // The whole stream is compared: 8 bytes of name, two counts of 4 and two entries of 32, 80
    // bytes in all.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), stream);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

TEST_F(OcclusionCullingDataTest, AStoredBlockLoadsAndIsWrittenBackByteForByte)
{
    const std::vector<uint8_t> block = pvstest::Bake(pvstest::TwoRoomsAndADoor());
    data->SetPVSData(block.data(), block.size());
    ASSERT_NE(data->GetDatabase(), nullptr);
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    WriteObjectToByteArray(*data, stream);
    // Name (4 + 4), then the count and the block itself.
    uint32_t count;
    std::memcpy(&count, stream.data() + 8, 4);
    ASSERT_EQ(count, block.size());
    EXPECT_EQ(std::memcmp(stream.data() + 12, block.data(), block.size()), 0);

    OcclusionCullingData* copy = NewObject<OcclusionCullingData>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, stream));
    ASSERT_NE(copy->GetDatabase(), nullptr);
    EXPECT_EQ(backEnd.GetStaticObjectCount(copy->GetDatabase()), 1);
    // Reading again replaces the database.
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, stream));
    EXPECT_NE(copy->GetDatabase(), nullptr);
    // Drops the database but keeps the object. The second call below shows that cleaning up with
    // no database left is allowed.
    copy->MainThreadCleanup();
    EXPECT_EQ(copy->GetDatabase(), nullptr);
    copy->MainThreadCleanup();
    DestroySingleObject(copy);
}

TEST_F(OcclusionCullingDataTest, ScenesAreFoundByAllFourGUIDWordsAndCountTowardsTheStaticRenderers)
{
    // The sizes add up to 3 + 0 + 5 = 8. The empty middle scene shares its start index 3 with the
    // one after it.
    const OcclusionScene scenes[] = {Entry(0, 3, 7), Entry(3, 0, 8), Entry(3, 5, 9)};
    data->SetScenes(scenes, 3);
    GUID key = scenes[2].scene;
    ASSERT_NE(data->FindScene(key), nullptr);
    EXPECT_EQ(data->FindScene(key)->indexRenderers, 3);
    // The stored last word is 4, so this key differs in one word only.
    key.data[3] = 5;
    EXPECT_EQ(data->FindScene(key), nullptr) << "three words of four match nothing";
    EXPECT_EQ(data->GetStaticRendererCount(), 8u);

    // A negative size or index would wrap the sum or write below the table: left out, said once.
    const OcclusionScene hostile[] = {Entry(0, 3, 7), Entry(-4, 2, 8), Entry(3, -100, 9), Entry(3, 5, 10)};
    data->SetScenes(hostile, 4);
    LogCapture log;
    EXPECT_EQ(data->GetStaticRendererCount(), 8u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();

    // With a database the count never exceeds its static objects.
    const std::vector<uint8_t> block = pvstest::Bake(pvstest::TwoRoomsAndADoor());
    data->SetPVSData(block.data(), block.size());
    data->SetScenes(scenes, 3);
    // The scenes still add up to 8, but the baked block holds one static object, so the count is
    // cut to 1.
    EXPECT_EQ(data->GetStaticRendererCount(), 1u);
}
