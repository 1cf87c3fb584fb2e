/*
 * Checks how baked navigation data is stored: its byte layout, the round trip, damaged counts, an
 * older version and the opposite byte order, and also how tiles are replaced in place. A test
 * either writes an object to bytes or builds a text description of a typed file, reads that into a
 * NavMeshData and compares fields or raw bytes. Tiles are mostly filled with one repeated value
 * that is also their first hash byte, so a tile can be recognised after it has moved.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using namespace Tovan;

namespace
{
class NavMeshDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object types have to be set up before NewObject can make one.
        testclasses::EnsureObjectModel();
        data = NewObject<NavMeshData>();
    }
    void TearDown() override { DestroySingleObject(data); }

    NavMeshData* data = nullptr;
};

// Sets just the first hash byte, which is enough for the tests to tell hashes apart.
NavMeshTileData TileOf(const dynamic_array<uint8_t>& bytes, uint8_t hashByte = 0)
{
    NavMeshTileData tile;
    tile.m_MeshData.assign(bytes.begin(), bytes.end());
    tile.m_Hash.bytes[0] = hashByte;
    return tile;
}

// Data and hash share the fill value, so a tile whose bytes and hash got separated would show.
NavMeshTileData TileOfBytes(size_t size, uint8_t fill)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_initialized(size, fill);
    return TileOf(bytes, fill);
}

// Writes the bytes as a JSON array for the file descriptions: 1 and 255 give "[1,255]", and no
// bytes give "[]".
std::string ByteList(const dynamic_array<uint8_t>& bytes)
{
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i)
        text += (i ? "," : "") + std::to_string(bytes[i]);
    return text + "]";
}

// The field layout of one tile, spliced into the big-endian description below. The align flag on
// the byte vector stands for the padding that precedes the hash.
const char* const kTileRecord = R"({"type": "NavMeshTileData", "fields": [
    {"name": "m_MeshData", "type": "vector", "element": "UInt8", "align": true},
    {"name": "m_Hash", "type": "Hash128", "fields": [
      {"name": "bytes[0]", "type": "UInt8"}, {"name": "bytes[1]", "type": "UInt8"}, {"name": "bytes[2]", "type": "UInt8"},
      {"name": "bytes[3]", "type": "UInt8"}, {"name": "bytes[4]", "type": "UInt8"}, {"name": "bytes[5]", "type": "UInt8"},
      {"name": "bytes[6]", "type": "UInt8"}, {"name": "bytes[7]", "type": "UInt8"}, {"name": "bytes[8]", "type": "UInt8"},
      {"name": "bytes[9]", "type": "UInt8"}, {"name": "bytes[10]", "type": "UInt8"}, {"name": "bytes[11]", "type": "UInt8"},
      {"name": "bytes[12]", "type": "UInt8"}, {"name": "bytes[13]", "type": "UInt8"}, {"name": "bytes[14]", "type": "UInt8"},
      {"name": "bytes[15]", "type": "UInt8"}]}]})";

// A grid tile in the other byte order: body first (against the native header), then the header.
dynamic_array<uint8_t> BigEndianTile(const dynamic_array<uint8_t>& native)
{
    dynamic_array<uint8_t> swapped(native);
    // The body swap finds its arrays through the counts in the header, so the header must still be
    // native here. With the two calls reversed it would walk the body by swapped counts.
    EXPECT_TRUE(NavMeshDataSwapEndian(swapped.data(), swapped.size()));
    EXPECT_TRUE(NavMeshHeaderSwapEndian(swapped.data(), swapped.size()));
    return swapped;
}
}

TEST_F(NavMeshDataTest, NewDataIsEmptyAndWritesItsFixedLayout)
{
    EXPECT_TRUE(data->m_NavMeshTiles.empty());
    // A w of 1 is the identity rotation, so new data is placed unrotated.
    EXPECT_EQ(data->m_Rotation.w, 1.0f);
    EXPECT_EQ(data->m_AgentTypeID, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The expected size adds up as 4 for the empty name's length, 4 for the tile count, 56 for the
    // settings, 12 for three counts, 52 for 13 floats and 4 for the id: 132 bytes.
    WriteObjectToByteArray(*data, bytes);
    // Name, tile count, build settings (56), three counts, 13 floats, the agent type id.
    EXPECT_EQ(bytes.size(), 132u);

    data->m_AgentTypeID = 3;
    data->m_Position = Vector3f(1, 2, 3);
    NavMeshData* read = NewObject<NavMeshData>();
    // The array still holds the first write. The second has to replace it, or the read would
    // return the old defaults and the comparison would fail.
    WriteObjectToByteArray(*data, bytes);
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_TRUE(SerializedDataEqual(*data, *read));
    DestroySingleObject(read);
}

TEST_F(NavMeshDataTest, TileBytesArePaddedBeforeTheirHash)
{
    // 73 bytes need 3 more to reach a multiple of 4, while the 4-byte tile needs none, so both
    // cases of the padding are covered.
    data->m_NavMeshTiles.push_back(TileOfBytes(73, 0xAB));
    data->m_NavMeshTiles.push_back(TileOfBytes(4, 0xCD));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*data, bytes);
    // Each tile is a 4-byte count, its data, padding and a 16-byte hash: 96 bytes for the first
    // and 24 for the second, 252 in total.
    ASSERT_EQ(bytes.size(), 132u + (4 + 73 + 3 + 16) + (4 + 4 + 16));
    const uint8_t* p = bytes.data() + 4;  // after the empty name
    int32_t count, size;
    std::memcpy(&count, p, 4);
    std::memcpy(&size, p + 4, 4);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 73);
    // Counted from p, the data fills bytes 8 to 80, the padding 81 to 83, and the hash starts at
    // 84. The next tile's count therefore begins at 100.
    EXPECT_EQ(p[8], 0xAB);
    EXPECT_EQ(p[8 + 72], 0xAB);
    EXPECT_EQ(p[8 + 73] | p[8 + 74] | p[8 + 75], 0);
    EXPECT_EQ(p[8 + 76], 0xAB) << "the hash follows the padding";
    std::memcpy(&size, p + 8 + 76 + 16, 4);
    EXPECT_EQ(size, 4) << "the next tile's count starts on a multiple of 4";

    NavMeshData* read = NewObject<NavMeshData>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    ASSERT_EQ(read->m_NavMeshTiles.size(), 2u);
    // The stored count excludes the padding, so the tile comes back with 73 bytes and not 76.
    EXPECT_EQ(read->m_NavMeshTiles[0].m_MeshData.size(), 73u);
    EXPECT_EQ(read->m_NavMeshTiles[1].m_Hash.bytes[0], 0xCD);
    DestroySingleObject(read);
}

// A damaged count must make the read fail instead of leading to a huge allocation. As a signed
// number 0x80000000 is negative, while 0x7FFFFFFF is positive but far beyond the bytes that
// follow, so both kinds of bad count are tried.
TEST_F(NavMeshDataTest, HugeStoredCountFailsTheRead)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*data, bytes);
    // The tile count and the heightmap count, each 2^31 and 2^31 - 1.
    for (size_t at : {size_t(4), size_t(4 + 4 + 56)})
    for (uint32_t huge : {0x80000000u, 0x7FFFFFFFu})
    {
        // Starts from the intact bytes each time, so one count is damaged per case. Offset 4 is
        // just past the empty name, and offset 64 is past the tile count and the settings as well.
        dynamic_array<uint8_t> damaged(bytes);
        std::memcpy(damaged.data() + at, &huge, 4);
        NavMeshData* read = NewObject<NavMeshData>();
        LogCapture log;
        EXPECT_FALSE(ReadObjectFromByteArray(*read, damaged)) << at;
        EXPECT_TRUE(read->m_NavMeshTiles.empty());
        EXPECT_TRUE(read->m_Heightmaps.empty());
        DestroySingleObject(read);
    }
}

TEST_F(NavMeshDataTest, UpdateTilesKeepsSurvivorsInPlaceAndAppendsNewTiles)
{
    for (uint8_t fill : {'A', 'B', 'C', 'D'})
        data->m_NavMeshTiles.push_back(TileOfBytes(8, fill));
    // Remembered to prove later that closing the gap moves the tile's buffer and does not copy it.
    const uint8_t* bufferOfC = data->m_NavMeshTiles[2].m_MeshData.data();
    dynamic_array<int32_t> remove(kMemTempAlloc);
    remove.push_back(1);
    dynamic_array<NavMeshTileData> fresh(kMemTempAlloc);
    fresh.push_back(TileOfBytes(8, 'X'));
    fresh.push_back(TileOfBytes(8, 'Y'));
    dynamic_array<int32_t> added(kMemTempAlloc);
    // A leftover entry, which UpdateTiles must clear before it reports the new indices.
    added.push_back(99);
    data->UpdateTiles(remove, fresh, added);

    std::string order;
    for (const NavMeshTileData& tile : data->m_NavMeshTiles)
        order += char(tile.m_MeshData[0]);
    // Removing index 1 takes out B and closes the gap in order, giving A, C, D. X and Y then land
    // at indices 3 and 4, which is what the added list reports.
    EXPECT_EQ(order, "ACDXY");
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], 3);
    EXPECT_EQ(added[1], 4);
    // The new tiles are moved out of the caller's list, so the later calls can pass the same list
    // to mean that there is nothing to add.
    EXPECT_TRUE(fresh.empty());
    EXPECT_EQ(data->m_NavMeshTiles[1].m_MeshData.data(), bufferOfC) << "a surviving buffer keeps its address";
    EXPECT_EQ(data->m_NavMeshTiles[1].m_Hash.bytes[0], 'C');

    // Out-of-range and repeated removals touch no other tile; removing all and adding none empties.
    remove.clear();
    // Of five tiles, 7 and -1 name none and the second 0 repeats the first. Only A may go;
    // applying 0 twice would take C as well.
    for (int32_t index : {7, -1, 0, 0})
        remove.push_back(index);
    {
        LogCapture log;
        data->UpdateTiles(remove, fresh, added);
    }
    order.clear();
    for (const NavMeshTileData& tile : data->m_NavMeshTiles)
        order += char(tile.m_MeshData[0]);
    EXPECT_EQ(order, "CDXY");
    EXPECT_TRUE(added.empty());
    remove.clear();
    for (int32_t index : {0, 1, 2, 3})
        remove.push_back(index);
    data->UpdateTiles(remove, fresh, added);
    EXPECT_TRUE(data->m_NavMeshTiles.empty());
    EXPECT_TRUE(added.empty());
}

// Version 1 held four floats in a nested record. Reading must map each walkable value to its agent
// counterpart and leave the settings that had no such field at their defaults.
TEST_F(NavMeshDataTest, VersionOneParamsCarryOverIntoTheBuildSettings)
{
    const std::string description = R"({"types": [{"classID": 238, "className": "NavMeshData", "version": 1, "fields": [
        {"name": "m_Name", "type": "string"},
        {"name": "m_NavMeshParams", "type": "NavMeshParams", "fields": [
          {"name": "walkableHeight", "type": "float"}, {"name": "walkableRadius", "type": "float"},
          {"name": "walkableClimb", "type": "float"}, {"name": "cellSize", "type": "float"}]}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Name": "Old", "m_NavMeshParams":
        {"walkableHeight": 1.8, "walkableRadius": 0.3, "walkableClimb": 0.5, "cellSize": 0.1}}}]})";
    // Set before the read, so the last check can tell a field left alone from one reset to 0.
    data->m_AgentTypeID = 4;
    ASSERT_TRUE(ReadObjectFromPythonFile(description, 1, *data));
    EXPECT_STREQ(data->GetName(), "Old");
    const NavMeshBuildSettings& s = data->m_NavMeshBuildSettings;
    EXPECT_FLOAT_EQ(s.agentHeight, 1.8f);
    EXPECT_FLOAT_EQ(s.agentRadius, 0.3f);
    EXPECT_FLOAT_EQ(s.agentClimb, 0.5f);
    EXPECT_FLOAT_EQ(s.cellSize, 0.1f);
    const NavMeshBuildSettings defaults;
    EXPECT_EQ(s.agentSlope, defaults.agentSlope);
    EXPECT_EQ(s.manualCellSize, defaults.manualCellSize);
    EXPECT_EQ(s.tileSize, defaults.tileSize);
    EXPECT_EQ(data->m_AgentTypeID, 4) << "a field the file lacks keeps its value";
}

TEST_F(NavMeshDataTest, BigEndianTilesReadAsTheNativeBlob)
{
    QuadGridTile grid;
    grid.cellsX = 3;
    grid.cellsZ = 2;
    const dynamic_array<uint8_t> native = MakeQuadGridTileData(grid);
    ASSERT_FALSE(native.empty());
    const dynamic_array<uint8_t> big = BigEndianTile(native);
    dynamic_array<uint8_t> shortBig(big);
    // Cutting four bytes leaves the header whole but the body shorter than its counts call for,
    // which the body conversion has to notice.
    shortBig.resize_uninitialized(big.size() - 4);

    // Object 1 holds a complete tile and an empty one, and object 2 the shortened tile. The
    // records leave out the hash, as these checks do not look at it.
    const std::string description = std::string(R"({"bigEndian": true, "types": [{"classID": 238, "className": "NavMeshData", "version": 2, "fields": [
        {"name": "m_Name", "type": "string"},
        {"name": "m_NavMeshTiles", "type": "vector", "align": true, "array": )") + kTileRecord + R"(}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_NavMeshTiles": [{"m_MeshData": )" + ByteList(big) + R"(}, {"m_MeshData": []}]}},
                  {"id": 2, "type": 0, "values": {"m_NavMeshTiles": [{"m_MeshData": )" + ByteList(shortBig) + R"(}]}}]})";
    {
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromPythonFile(description, 1, *data));
        // An empty tile has no header to convert and must be passed over without a message.
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    }
    ASSERT_EQ(data->m_NavMeshTiles.size(), 2u);
    ASSERT_EQ(data->m_NavMeshTiles[0].m_MeshData.size(), native.size());
    EXPECT_EQ(std::memcmp(data->m_NavMeshTiles[0].m_MeshData.data(), native.data(), native.size()), 0);
    EXPECT_TRUE(data->m_NavMeshTiles[1].m_MeshData.empty());

    NavMeshData* damaged = NewObject<NavMeshData>();
    {
        LogCapture log;
        // A tile whose body cannot be converted is reported but does not fail the read of the
        // whole object.
        ASSERT_TRUE(ReadObjectFromPythonFile(description, 2, *damaged));
        EXPECT_TRUE(log.Contains("!NavMeshDataSwapEndian(&data[0], data.size())")) << log.All();
        EXPECT_FALSE(log.Contains("!NavMeshHeaderSwapEndian(&data[0])")) << log.All();
    }
    ASSERT_EQ(damaged->m_NavMeshTiles.size(), 1u);
    const dynamic_array<uint8_t>& kept = damaged->m_NavMeshTiles[0].m_MeshData;
    ASSERT_EQ(kept.size(), shortBig.size());
    // The header was converted, the body was left as stored.
    EXPECT_EQ(std::memcmp(kept.data(), native.data(), sizeof(NavMeshHeader)), 0);
    EXPECT_EQ(std::memcmp(kept.data() + sizeof(NavMeshHeader), shortBig.data() + sizeof(NavMeshHeader), kept.size() - sizeof(NavMeshHeader)), 0);
    DestroySingleObject(damaged);
}
