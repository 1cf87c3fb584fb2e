// Tilemaps read through their stored type tree from files that the independent Python writer
// made: damaged counts, indices past their arrays and wrong reference counts, and a tree that
// lacks a field.
#include "Modules/Tilemap/Tests/TestTileScriptHost.h"

#include <string>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace tilemaptests
{
namespace
{
std::string Cell() { return R"({"type": "int3_storage", "fields": [{"name": "x", "type": "int"}, {"name": "y", "type": "int"}, {"name": "z", "type": "int"}]})"; }

// Adds a name to a JSON object by dropping its opening brace and writing a new start. For "first"
// and {"type": "int"} the result is {"name": "first", "type": "int"}. The body must therefore
// begin with a brace, with no space before it, and hold at least one member.
std::string Field(const char* name, const std::string& body) { return std::string(R"({"name": ")") + name + R"(", )" + body.substr(1); }

std::string RefCounted(const char* name, const std::string& data)
{
    return Field(name, R"({"type": "vector", "align": true, "array": {"type": "TilemapRefCountedData", "fields": [{"name": "m_RefCount", "type": "unsigned int"}, )" +
        Field("m_Data", data) + "]}}");
}

// The stored fields, without "m_TileAnchor" when asked.
std::string TilemapType(int classIndexId, bool withAnchor)
{
    const std::string tile = R"({"type": "Tile", "fields": [{"name": "m_TileIndex", "type": "unsigned int"}, {"name": "m_TileSpriteIndex", "type": "unsigned int"},
        {"name": "m_TileMatrixIndex", "type": "unsigned int"}, {"name": "m_TileColorIndex", "type": "unsigned int"},
        {"name": "m_ObjectToInstantiate", "type": "PPtr<GameObject>"}, {"name": "m_TileFlags", "type": "int"}, {"name": "m_ColliderType", "type": "int"}]})";
    const std::string animation = R"({"type": "TileAnimationData", "fields": [{"name": "m_AnimatedSprites", "type": "vector", "align": true, "array": {"type": "PPtr<Sprite>"}},
        {"name": "m_AnimationSpeed", "type": "float"}, {"name": "m_AnimationTimeOffset", "type": "float"}, {"name": "m_IsLooping", "type": "bool", "align": true}]})";
    const std::string color = R"({"type": "ColorRGBA", "fields": [{"name": "r", "type": "float"}, {"name": "g", "type": "float"}, {"name": "b", "type": "float"}, {"name": "a", "type": "float"}]})";
    // The list opened here is closed only by the bracket at the end of the m_TileOrientation
    // piece. Pieces added in between must bring their own commas and leave their braces balanced.
    std::string fields = R"([{"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
        {"name": "m_Tiles", "type": "map", "array": {"type": "pair", "fields": [)" + Field("first", Cell()) + ", " + Field("second", tile) + R"(]}},
        {"name": "m_AnimatedTiles", "type": "map", "array": {"type": "pair", "fields": [)" + Field("first", Cell()) + ", " + Field("second", animation) + "]}}, " +
        RefCounted("m_TileAssetArray", R"({"type": "PPtr<Object>"})") + ", " + RefCounted("m_TileSpriteArray", R"({"type": "PPtr<Sprite>"})") + ", " +
        RefCounted("m_TileMatrixArray", R"({"type": "Matrix4x4f"})") + ", " + RefCounted("m_TileColorArray", color) + R"(,
        {"name": "m_AnimationFrameRate", "type": "float"}, )" + Field("m_Color", color) + ", " + Field("m_Origin", Cell()) + ", " + Field("m_Size", Cell());
    // The anchor sits in the middle of the fields, so leaving it out moves the ones behind it.
    // They can then be found only by following the stored tree.
    if (withAnchor)
        fields += R"(, {"name": "m_TileAnchor", "type": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]})";
    fields += R"(, {"name": "m_TileOrientation", "type": "int", "align": true}, {"name": "m_TileOrientationMatrix", "type": "Matrix4x4f"}])";
    return R"({"classID": )" + std::to_string(classIndexId) + R"(, "className": "Tilemap", "fields": )" + fields + "}";
}

std::string TilePair(int x, uint32_t assetIndex)
{
    // Only the cell's x and the asset index vary, which lets a caller point a tile inside or past
    // its m_TileAssetArray.
    return R"({"first": {"x": )" + std::to_string(x) + R"(, "y": 0, "z": 0}, "second": {"m_TileIndex": )" + std::to_string(assetIndex) +
        R"(, "m_TileSpriteIndex": 4294967295, "m_TileMatrixIndex": 4294967295, "m_TileColorIndex": 4294967295}})";
}

// Writes the described file, opens it from memory and reads one object into target. The result is
// false if the writer returns nothing, the file does not open, the read fails, or the object was
// read without using the stored tree.
bool ReadFromPythonFile(const std::string& description, int64_t objectId, Object& target)
{
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    if (file.empty())
        return false;
    SerializedFile* serialized = SerializedFile::Create();
    bool ok = serialized->OpenFromMemory(file.data(), file.size(), 0) == kSerializedFileLoadSucceeded;
    const TypeTree* tree = nullptr;
    bool throughTree = false;
    // The && keeps ReadObject from running on a file that did not open, while Release below still
    // runs in either case. The bytes in file stay alive until after that release.
    ok = ok && serialized->ReadObject(objectId, 0, false, &tree, &throughTree, target);
    serialized->Release();
    // A read that bypassed the tree counts as a failure, since it would say nothing about handling
    // a stored layout.
    return ok && throughTree;
}
} // namespace

TEST_F(TilemapTest, IndependentFilesWithDamagedStoresLoadRepairedWithOneError)
{
    // Type 0 has the anchor and type 1 lacks it. Object 1 claims a negative number of tiles,
    // object 2 has a tile with asset index 5 in an array of one, object 3 has two tiles on an
    // asset whose stored count is 0, and object 4 is undamaged but uses type 1.
    const std::string description = R"({"types": [)" + TilemapType(1839735485, true) + ", " + TilemapType(1839735485, false) + R"(], "objects": [
        {"id": 1, "type": 0, "values": {"m_Tiles": {"count": -2147483648, "items": []}, "m_Size": {"z": 1}}},
        {"id": 2, "type": 0, "values": {"m_Tiles": [)" + TilePair(0, 0) + ", " + TilePair(1, 5) + R"(], "m_TileAssetArray": [{"m_RefCount": 1}]}},
        {"id": 3, "type": 0, "values": {"m_Tiles": [)" + TilePair(0, 0) + ", " + TilePair(1, 0) + R"(], "m_TileAssetArray": [{"m_RefCount": 0}]}},
        {"id": 4, "type": 1, "values": {"m_AnimationFrameRate": 3.0}}]})";
    struct Case
    {
        int64_t id;
        size_t tiles;
        size_t errors;
    };
    // Object 1 ends up empty and object 2 loses only the tile with the bad index. Object 3 keeps
    // both tiles, because a wrong count can be worked out again from them. One error is expected
    // for each object, however it is repaired.
    const Case cases[] = {{1, 0, 1}, {2, 1, 1}, {3, 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Tilemap& loaded = *NewGameObject("Loaded", "Tilemap").QueryComponent<Tilemap>();
        // Capturing starts before the read, so messages from both the read and AwakeFromLoad are
        // counted. The read's result is ignored on purpose: the log and the tile count decide the
        // case.
        LogCapture log;
        (void)ReadFromPythonFile(description, c.id, loaded);
        loaded.AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(log.Entries().size(), c.errors) << log.All();
        EXPECT_EQ(loaded.GetTileCount(), c.tiles);
        // After the repair the counts must add up to the tiles left: 0, 1 and 2 for the three
        // objects. For object 3 the stored 0 has to become 2.
        uint32_t users = 0;
        for (const auto& entry : loaded.GetTileAssetArray())
            users += entry.m_RefCount;
        EXPECT_EQ(users, loaded.GetTileCount());
    }

    Tilemap& old = *NewGameObject("Old", "Tilemap").QueryComponent<Tilemap>();
    LogCapture log;
    // A field missing from the tree is no damage, so nothing may be logged. The frame rate of 3
    // shows that stored values arrived, while the anchor keeps the default (0.5, 0.5, 0) it had
    // before the read.
    ASSERT_TRUE(ReadFromPythonFile(description, 4, old));
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    EXPECT_EQ(old.GetAnimationFrameRate(), 3.0f);
    EXPECT_EQ(old.GetTileAnchor().x, 0.5f);
    EXPECT_EQ(old.GetTileAnchor().y, 0.5f);
    EXPECT_EQ(old.GetTileAnchor().z, 0.0f);
}
} // namespace tilemaptests
