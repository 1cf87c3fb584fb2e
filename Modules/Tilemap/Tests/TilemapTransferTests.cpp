/*
 * Pins the bytes a tilemap is stored as, and what reading does with bytes that are swapped or
 * damaged. Tests write a map into a byte array, look at or overwrite fields at computed offsets,
 * and read the result into a second tilemap. The offsets are worked out by hand from the field
 * order, so adding, removing or resizing a stored field breaks them. Reading has two stages: the
 * transfer itself may fail on an impossible count, while wrong indices and counts are mended
 * later, in AwakeFromLoad. The last test checks the described layout and a read guided by it.
 */
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include <cstring>
#include <string>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/TypeTree.h"

namespace tilemaptests
{
namespace
{
// A byte array promises no alignment for T, so the value is copied out rather than read through a
// cast pointer. The offset is not checked: offset + sizeof(T) must lie within the array.
template<class T>
T ReadAt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// T sets how many bytes are overwritten, so callers name it outright instead of leaving it to the
// type of a literal.
template<class T>
void WriteAt(dynamic_array<uint8_t>& bytes, size_t offset, T value)
{
    memcpy(bytes.data() + offset, &value, sizeof(T));
}

// In copies the behaviour part is the enabled byte padded to 4; then the tile pairs.
const size_t kTilesCount = 4;
// Four bytes of behaviour and four of tile count put the first pair at byte 8.
const size_t kFirstPair = kTilesCount + 4;
// A pair is 12 bytes of cell position followed by a 36-byte tile record.
const size_t kPairBytes = 48;
} // namespace

TEST_F(TilemapTest, ADefaultTilemapWritesItsSettingsAndTheMatrixRowByRow)
{
    Tilemap* tilemap = NewObject<Tilemap>();
    created.push_back(tilemap);
    tilemap->SmartReset();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*tilemap, bytes, TransferInstructionFlags(0));
    // The matrix is last, so the total is its offset 100 plus 64 bytes.
    ASSERT_EQ(bytes.size(), 164u);
    // These are the counts of the six empty containers, four bytes each: tiles, animated tiles,
    // assets, sprites, matrices and colours.
    for (size_t offset = 16; offset < 40; offset += 4)
        EXPECT_EQ(ReadAt<int32_t>(bytes, offset), 0) << offset;
    EXPECT_EQ(ReadAt<float>(bytes, 40), 1.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ReadAt<float>(bytes, 44 + 4 * i), 1.0f);
    // Origin starts at 60, size at 72 and anchor at 84, each of them 12 bytes; the orientation at
    // 96 then precedes the matrix.
    EXPECT_EQ(ReadAt<int32_t>(bytes, 60), 0);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 72), 0);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 80), 1);
    EXPECT_EQ(ReadAt<float>(bytes, 84), 0.5f);
    EXPECT_EQ(ReadAt<float>(bytes, 92), 0.0f);
    EXPECT_EQ(ReadAt<int32_t>(bytes, 96), 0);
    EXPECT_EQ(ReadAt<float>(bytes, 100), 1.0f);
    EXPECT_EQ(ReadAt<float>(bytes, 104), 0.0f);

    Matrix4x4f counting;
    // Sixteen different values make any swapped element visible. m_Data runs column by column, so
    // element 4 is row 0, column 1 and must come second in the bytes.
    for (int i = 0; i < 16; ++i)
        counting.m_Data[i] = float(i);
    tilemap->SetOrientationMatrix(counting);
    WriteObjectToByteArray(*tilemap, bytes, TransferInstructionFlags(0));
    const float expected[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ReadAt<float>(bytes, 100 + 4 * i), expected[i]) << i;
    Tilemap* back = NewObject<Tilemap>();
    created.push_back(back);
    ASSERT_TRUE(ReadObjectFromByteArray(*back, bytes, TransferInstructionFlags(0)));
    // Orientations 0 to 5 return a fixed matrix, so the one just read shows only under the custom
    // orientation.
    back->SetOrientation(kTileOrientationCustom);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back->GetOrientationMatrix().m_Data[i], float(i));
}

TEST_F(TilemapTest, PairsTakeTheirStoredSizesAndTheFrameFlagNeverTravels)
{
    const InstanceID tile = NewDataTile(NewAsset());
    map->SetTileAsset(Vector3Int(0, 0, 0), tile);
    dynamic_array<uint8_t> one(kMemTempAlloc), two(kMemTempAlloc);
    WriteObjectToByteArray(*map, one);
    // The same tile again adds no shared entry and only raises counts, so the copy grows by
    // exactly one pair.
    map->SetTileAsset(Vector3Int(1, 0, 0), tile);
    WriteObjectToByteArray(*map, two);
    EXPECT_EQ(two.size() - one.size(), kPairBytes);

    TileAnimationData animation;
    animation.m_AnimatedSprites.push_back(SpriteReference{NewAsset()});
    animation.m_AnimatedSprites.push_back(SpriteReference{NewAsset()});
    map->SetTileAnimation(Vector3Int(0, 0, 0), animation);
    dynamic_array<uint8_t> animated(kMemTempAlloc);
    WriteObjectToByteArray(*map, animated);
    // Two frames cost 24 bytes on top of the fixed 28, so this one animated cell adds 52.
    EXPECT_EQ(animated.size() - two.size(), 28u + 12u * 2);

    // A cell showing an animation frame writes the flag as it is and keeps it no longer.
    map->SetAnimationFrameSprite(Vector3Int(0, 0, 0), animation.m_AnimatedSprites.empty() ? 0 : NewAsset());
    // Without the flag on the cell now, the later checks that it is gone would prove nothing.
    ASSERT_NE(map->GetTileFlags(Vector3Int(0, 0, 0)) & kTileFlagShowsAnimationFrame, 0u);
    dynamic_array<uint8_t> showing(kMemTempAlloc);
    WriteObjectToByteArray(*map, showing);
    // 8 + 12 + 16 + 12 puts the flags of the first cell at byte 48.
    const size_t flagsOffset = kFirstPair + 12 + 16 + 12;  // after the cell, four indices and the object
    EXPECT_EQ(ReadAt<uint32_t>(showing, flagsOffset) & kTileFlagShowsAnimationFrame, uint32_t(kTileFlagShowsAnimationFrame));
    // Writing has a side effect on the source: the live cell has lost the flag once the copy is
    // made.
    EXPECT_EQ(map->GetTileFlags(Vector3Int(0, 0, 0)) & kTileFlagShowsAnimationFrame, 0u);
    GameObject& other = NewGameObject("Loaded", "Tilemap");
    Tilemap& loaded = *other.QueryComponent<Tilemap>();
    ASSERT_TRUE(ReadObjectFromByteArray(loaded, showing));
    // The bytes just read do carry the flag, so it is the reading side that drops it here.
    EXPECT_EQ(loaded.GetTileFlags(Vector3Int(0, 0, 0)) & kTileFlagShowsAnimationFrame, 0u);
    EXPECT_EQ(loaded.FindTile(Vector3Int(0, 0, 0))->m_InstantiatedObject, 0);
}

TEST_F(TilemapTest, ReadsKeepTheFirstRecordOfACellAndEitherByteOrder)
{
    const InstanceID a = NewDataTile(0), b = NewDataTile(0);
    map->SetTileAsset(Vector3Int(0, 0, 0), a);
    map->SetTileAsset(Vector3Int(1, 0, 0), b);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*map, bytes);
    // The second pair starts at 8 + 48 = 56 with its x. Turning that 1 into 0 gives two records
    // for cell (0, 0, 0).
    WriteAt<int32_t>(bytes, kFirstPair + kPairBytes, 0);  // the second pair's x: the same cell
    GameObject& other = NewGameObject("Loaded", "Tilemap");
    Tilemap& loaded = *other.QueryComponent<Tilemap>();
    ASSERT_TRUE(ReadObjectFromByteArray(loaded, bytes));
    EXPECT_EQ(loaded.GetTileCount(), 1u);
    EXPECT_EQ(loaded.GetTileAsset(Vector3Int(0, 0, 0)), a);

    // Writing and reading must be told the same byte order.
    const dynamic_array<uint8_t> swapped = playertests::WriteStreamed(*map, true);
    Tilemap& again = *NewGameObject("Swapped", "Tilemap").QueryComponent<Tilemap>();
    ASSERT_TRUE(playertests::ReadStreamed(again, swapped, true));
    // Both maps are written again in native order and compared whole, which also covers fields no
    // other check here names.
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(again), playertests::WriteStreamed(*map)));
}

TEST_F(TilemapTest, DamagedStoresLoadRepairedOrFailWithOneError)
{
    const InstanceID tile = NewDataTile(NewAsset());
    map->SetTileAsset(Vector3Int(0, 0, 0), tile);
    map->SetTileAsset(Vector3Int(1, 0, 0), tile);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteObjectToByteArray(*map, good);
    // Two pairs of 48 bytes after byte 8 put the animated count at 104. It is 0 here, so the asset
    // count follows directly at 108 and the first asset entry at 112, starting with its reference
    // count.
    const size_t animatedCount = kFirstPair + 2 * kPairBytes;
    const size_t assetCount = animatedCount + 4;

    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
        bool readFails;
        size_t tilesAfter;
    };
    // An impossible count fails the read, since nothing after it could be located. A bad asset
    // index costs only its own cell, a bad sprite index costs no cell, and a wrong reference count
    // is counted anew.
    const Case cases[] = {
        {"a tile count of 2^31 - 1", kTilesCount, 0x7FFFFFFFu, true, 0},
        {"a negative asset count", assetCount, 0x80000000u, true, 0},
        {"an asset index past its array", kFirstPair + 12, 7, false, 1},
        {"a sprite index past its array", kFirstPair + 12 + 4, 9, false, 2},
        {"a reference count of 0 on a used entry", assetCount + 4, 0, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damage does not add up from case to case.
        dynamic_array<uint8_t> bytes(good);
        WriteAt<uint32_t>(bytes, c.offset, c.value);
        GameObject& other = NewGameObject("Damaged", "Tilemap");
        Tilemap& loaded = *other.QueryComponent<Tilemap>();
        LogCapture log;
        const bool read = ReadObjectFromByteArray(loaded, bytes);
        EXPECT_EQ(read, !c.readFails);
        // A failed read reports at once, while a repairable one is still silent at this point.
        EXPECT_EQ(log.Entries().size(), c.readFails ? 1u : 0u) << log.All();
        if (!read)
            continue;
        // The repair runs in here, and the one message now expected is its report.
        loaded.AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(log.Entries().size(), 1u) << log.All();
        EXPECT_EQ(loaded.GetTileCount(), c.tilesAfter);
        // Whatever survived names only entries that exist and counts them.
        uint32_t assetUsers = 0;
        for (const auto& entry : loaded.GetTileAssetArray())
            assetUsers += entry.m_RefCount;
        // Each remaining tile holds one asset reference, so the counts must add up to the number
        // of tiles: 1 where a cell was dropped, 2 otherwise.
        EXPECT_EQ(assetUsers, loaded.GetTileCount());
        for (const auto& [cell, record] : loaded.GetTiles())
            EXPECT_TRUE(record.m_TileSpriteIndex == kNoTileIndex || record.m_TileSpriteIndex < loaded.GetTileSpriteArray().size());
    }
}

TEST_F(TilemapTest, TheTypeTreeNamesEveryStoredField)
{
    TypeTree tree;
    GenerateObjectTypeTree(*map, tree);
    const std::string description = storedlayout::DescribeTree(tree);
    const char* const expected[] = {"m_Tiles:map", "first:int3_storage 12", "second:Tile 36", "m_ObjectToInstantiate:PPtr<GameObject> 12",
        "m_AnimatedTiles:map", "m_AnimatedSprites:vector", "m_IsLooping:bool 1", "m_TileAssetArray:vector", "m_Data:PPtr<Object> 12",
        "m_TileSpriteArray:vector", "m_Data:PPtr<Sprite> 12", "m_TileMatrixArray:vector", "m_Data:Matrix4x4f 64", "m_TileColorArray:vector",
        "m_Data:ColorRGBA 16", "m_AnimationFrameRate:float 4", "m_Color:ColorRGBA 16", "m_Origin:int3_storage 12", "m_Size:int3_storage 12",
        "m_TileAnchor:Vector3f 12", "m_TileOrientation:int 4", "m_TileOrientationMatrix:Matrix4x4f 64"};
    // The search is for substrings, so it proves neither the order of the fields nor how often one
    // occurs: a text shared by two fields passes when one has it.
    for (const char* field : expected)
        EXPECT_NE(description.find(field), std::string::npos) << field << "\n" << description;

    // Through the stored tree the tilemap reads back what it wrote.
    const InstanceID tile = NewDataTile(NewAsset(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    // A cell with a negative coordinate and a colour that is not the default white cannot pass by
    // falling back to defaults.
    map->SetTileAsset(Vector3Int(3, -2, 1), tile);
    map->SetTileAnchor(Vector3f(0.25f, 0.5f, 0));
    storedlayout::StoredObject stored;
    storedlayout::Store(*map, stored);
    Tilemap& loaded = *NewGameObject("Safe", "Tilemap").QueryComponent<Tilemap>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, loaded));
    EXPECT_EQ(loaded.GetTileAsset(Vector3Int(3, -2, 1)), tile);
    EXPECT_EQ(loaded.GetTileColor(Vector3Int(3, -2, 1)).b, 0.75f);
    EXPECT_EQ(loaded.GetTileAnchor().x, 0.25f);
}
} // namespace tilemaptests
