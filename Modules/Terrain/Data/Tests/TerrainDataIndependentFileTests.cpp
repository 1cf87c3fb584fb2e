// An empty terrain data asset as the independent writer (tools/serialized_file_writer.py) lays it
// out from its field list: the engine reads it through the stored tree and writes the same 128
// bytes it writes for a new asset of its own.
#include <string>
#include "Modules/Terrain/Data/Tests/TerrainDataTestSupport.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace terraindatatest
{
namespace
{
// Builds the description of one plain field, as a JSON object. The name and type go between the
// quotes as they are, without escaping, so they may hold no quote or backslash. With align set,
// the stored stream is padded to a four-byte boundary after the field; Field("x", "float") gives
// {"name": "x", "type": "float", "align": false}.
std::string Field(const char* name, const char* type, bool align = false)
{
    return std::string(R"({"name": ")") + name + R"(", "type": ")" + type + R"(", "align": )" + (align ? "true" : "false") + "}";
}
// Describes a nested structure. The fields argument is a ready comma-separated list of Field,
// Record or VectorOf results, without a comma at its end, because it is pasted between the
// brackets unchanged. The version is part of what the file stores about the type, so it has to
// follow the version of the structure as it is laid out here.
std::string Record(const char* name, const char* type, const std::string& fields, int version = 1, bool align = false)
{
    return std::string(R"({"name": ")") + name + R"(", "type": ")" + type + R"(", "version": )" + std::to_string(version) + R"(, "align": )" +
           (align ? "true" : "false") + R"(, "fields": [)" + fields + "]}";
}
// Describes an array whose element is itself a description, a Record or a Field named "data".
// Arrays of plain numbers are written out by hand below with an "element" key naming the type
// instead. Align is fixed to true here, so what follows an array starts on a four-byte boundary.
std::string VectorOf(const char* name, const std::string& element)
{
    return std::string(R"({"name": ")") + name + R"(", "type": "vector", "align": true, "array": )" + element + "}";
}
std::string Xyz(const char* name) { return Record(name, "Vector3f", Field("x", "float") + "," + Field("y", "float") + "," + Field("z", "float")); }
// Version 1 of the colour type: four floats, 16 bytes.
std::string Rgba(const char* name)
{
    return Record(name, "ColorRGBA", Field("r", "float") + "," + Field("g", "float") + "," + Field("b", "float") + "," + Field("a", "float"));
}
// The same type name as in Rgba with another layout: version 2 holds the whole colour in one
// unsigned int, 4 bytes. The version number tells the two forms apart, so the 2 must stay with
// this field list.
std::string Packed(const char* name) { return Record(name, "ColorRGBA", Field("rgba", "unsigned int"), 2); }

// Joins the asset's fields from the innermost records outwards. Order matters at every level,
// since values are laid out in the order of this list: name, splat block at byte 4, detail block
// at byte 28, heightmap at byte 88. An empty array takes only its four-byte count, but its element
// still has to be described, as the description of the type covers it too.
std::string TerrainDataFields()
{
    const std::string splatPrototype = Record("data", "SplatPrototype",
                                              Field("texture", "PPtr<Texture2D>") + "," + Field("normalMap", "PPtr<Texture2D>") + "," +
                                                  Record("tileSize", "Vector2f", Field("x", "float") + "," + Field("y", "float")) + "," +
                                                  Record("tileOffset", "Vector2f", Field("x", "float") + "," + Field("y", "float")) + "," +
                                                  Record("specularMetallic", "Vector4f", Field("x", "float") + "," + Field("y", "float") + "," +
                                                                                             Field("z", "float") + "," + Field("w", "float")) +
                                                  "," + Field("smoothness", "float"));
    // Two counts and three ints take 20 bytes, then come the two flags of one byte each. The align
    // on the second flag pads 26 bytes to 28, so the detail block starts at a multiple of four.
    const std::string splat = Record("m_SplatDatabase", "SplatDatabase",
                                     VectorOf("m_Splats", splatPrototype) + "," + VectorOf("m_AlphaTextures", Field("data", "PPtr<Texture2D>")) + "," +
                                         Field("m_AlphamapResolution", "int") + "," + Field("m_BaseMapResolution", "int") + "," +
                                         Field("m_ColorSpace", "int") + "," + Field("m_MaterialRequiresMetallic", "bool") + "," +
                                         Field("m_MaterialRequiresSmoothness", "bool", true));
    // The two raw literals at the end are adjacent, so they are joined before any + is applied;
    // the comma between the two fields sits inside the first literal.
    const std::string patch = Record("data", "DetailPatch",
                                     Record("bounds", "AABB", Xyz("m_Center") + "," + Xyz("m_Extent")) + "," +
                                         R"({"name": "layerIndices", "type": "vector", "element": "UInt8", "align": true},)"
                                         R"({"name": "numberOfObjects", "type": "vector", "element": "UInt8", "align": true})");
    // Version 2 is the layout that has usePrototypeMesh; version 1 data is read with a rule of its
    // own for that flag.
    const std::string prototype = Record("data", "DetailPrototype",
                                         Field("prototype", "PPtr<GameObject>") + "," + Field("prototypeTexture", "PPtr<Texture2D>") + "," +
                                             Field("minWidth", "float") + "," + Field("maxWidth", "float") + "," + Field("minHeight", "float") +
                                             "," + Field("maxHeight", "float") + "," + Field("noiseSpread", "float") + "," +
                                             Field("bendFactor", "float") + "," + Rgba("healthyColor") + "," + Rgba("dryColor") + "," +
                                             Field("lightmapFactor", "float") + "," + Field("renderMode", "int") + "," +
                                             Field("usePrototypeMesh", "int"),
                                         2);
    // Both colours of a tree are in the packed form, unlike the float colours of a detail
    // prototype.
    const std::string tree = Record("data", "TreeInstance",
                                    Xyz("position") + "," + Field("widthScale", "float") + "," + Field("heightScale", "float") + "," +
                                        Field("rotation", "float") + "," + Packed("color") + "," + Packed("lightmapColor") + "," + Field("index", "int"));
    const std::string treePrototype = Record("data", "TreePrototype", Field("prefab", "PPtr<GameObject>") + "," + Field("bendFactor", "float"));
    // Empty, this block takes 60 bytes: two counts, two ints, a count, the 16-byte tint, three
    // floats and three counts.
    const std::string detail = Record("m_DetailDatabase", "DetailDatabase",
                                      VectorOf("m_Patches", patch) + "," + VectorOf("m_DetailPrototypes", prototype) + "," + Field("m_PatchCount", "int") +
                                          "," + Field("m_PatchSamples", "int") + "," + VectorOf("m_RandomRotations", Xyz("data")) + "," +
                                          Rgba("WavingGrassTint") + "," + Field("m_WavingGrassStrength", "float") + "," +
                                          Field("m_WavingGrassAmount", "float") + "," + Field("m_WavingGrassSpeed", "float") + "," +
                                          VectorOf("m_TreeInstances", tree) + "," + VectorOf("m_TreePrototypes", treePrototype) + "," +
                                          VectorOf("m_PreloadTextureAtlasData", Field("data", "PPtr<Texture2D>")),
                                      2);
    // The three number arrays are one joined literal that ends in a comma, so the first Field
    // follows it without another. Empty, the block takes 40 bytes: three counts, two ints, a
    // float, an int and a three-float scale, which brings 88 up to 128.
    const std::string heightmap = Record("m_Heightmap", "Heightmap",
                                         R"({"name": "m_Heights", "type": "vector", "element": "SInt16", "align": true},)"
                                         R"({"name": "m_PrecomputedError", "type": "vector", "element": "float", "align": true},)"
                                         R"({"name": "m_MinMaxPatchHeights", "type": "vector", "element": "float", "align": true},)" +
                                             Field("m_Width", "int") + "," + Field("m_Height", "int") + "," + Field("m_Thickness", "float") + "," +
                                             Field("m_Levels", "int") + "," + Xyz("m_Scale"),
                                         2);
    return Field("m_Name", "string") + "," + splat + "," + detail + "," + heightmap;
}

// The values of an empty asset, keyed by field name. Arrays, the name and numbers such as
// m_PatchCount or m_Width are not listed; they have to come out empty or zero for the bytes to
// match. A changed default in the engine has to be repeated here, or the comparison in the test
// fails.
const char* const kEmptyValues =
    R"({"m_SplatDatabase": {"m_AlphamapResolution": 512, "m_BaseMapResolution": 512, "m_ColorSpace": -1, "m_MaterialRequiresMetallic": 1,)"
    R"( "m_MaterialRequiresSmoothness": 1},)"
    R"( "m_DetailDatabase": {"m_PatchSamples": 8, "WavingGrassTint": {"r": 0.7, "g": 0.6, "b": 0.5, "a": 0.0}, "m_WavingGrassStrength": 0.5,)"
    R"( "m_WavingGrassAmount": 0.5, "m_WavingGrassSpeed": 0.5},)"
    R"( "m_Heightmap": {"m_Thickness": 1.0, "m_Scale": {"x": 1.0, "y": 1.0, "z": 1.0}}})";
} // namespace

TEST_F(TerrainDataTest, TheIndependentWritersEmptyAssetReadsBackAsTheSame128Bytes)
{
    // The file has a single type, at index 0, and a single object with id 1 that refers to that
    // index.
    const std::string description = R"({"types": [{"classID": 156, "className": "TerrainData", "version": 1, "fields": [)" + TerrainDataFields() +
                                    R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + kEmptyValues + "}]}";
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    ASSERT_FALSE(file.empty());
    SerializedFile* serialized = SerializedFile::Create();
    ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    // A second asset beside the fixture's own, so that one is filled by the read while the other
    // keeps its defaults.
    TerrainData* read = NewObject<TerrainData>();
    // A new asset already has the expected defaults, so a read that did nothing would pass
    // unnoticed. With 9.0 in place, the comparison can hold only if the stored 0.5 really arrives.
    read->GetDetailDatabase().m_WavingGrassSpeed = 9.0f;  // overwritten by the read
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *read));
    serialized->Release();
    // Both assets go through the same writer, so any difference in the bytes is a difference in
    // the values.
    dynamic_array<uint8_t> ours(kMemTempAlloc), theirs(kMemTempAlloc);
    WriteObjectToByteArray(*data, ours);
    WriteObjectToByteArray(*read, theirs);
    EXPECT_EQ(theirs.size(), 128u);
    // The sizes are compared first: std::equal takes no end for its second range and would run
    // past a shorter one.
    EXPECT_TRUE(ours.size() == theirs.size() && std::equal(ours.begin(), ours.end(), theirs.begin()));
    // The fixture destroys only its own data, so this asset has to be destroyed here.
    DestroySingleObject(read);
}
} // namespace terraindatatest
