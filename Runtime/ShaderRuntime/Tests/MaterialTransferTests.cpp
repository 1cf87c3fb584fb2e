// The stored form of materials: the bytes of the binary write, the round trip, and reading files
// of older layouts (through their stored type trees) written by the independent writer.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
using materialtests::Name;

// Hex text with spaces and newlines ignored.
dynamic_array<uint8_t> FromHex(const std::string& text)
{
    // Only spaces and newlines are filtered out, so the text may hold nothing else but hex digits.
    // The digits are gathered first, which lets a byte be split by a space without harm.
    dynamic_array<uint8_t> bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\n')
            digits += c;
    // Takes two digits at a time, so "4D" gives 77. The bound i + 1 also copes with an empty text
    // and ignores a single digit left at the end.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(uint8_t(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

// Gives upper-case digits without separators. Passing a hand-spaced text through FromHex and then
// through here brings it to the same form, so layouts can be compared and searched as plain
// strings.
std::string ToHex(const dynamic_array<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes)
    {
        // The high half of the byte comes first: 0x4D gives "4" and then "D".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Every field, in the order and layout of the stored form (memory form: references as instance
// id and a zero path id). Strings are a length, the bytes and zeros up to a multiple of four.
// Tag texts compare without case and are written as first registered: "Queue" and
// "ShadowCaster" are the well-known "QUEUE" and "SHADOWCASTER".
const char kStoredMaterialHex[] =
    "01000000 4D000000"                                   // m_Name "M"
    "00000000 00000000 00000000"                          // m_Shader: none
    "00000000"                                            // m_ShaderKeywords ""
    "04000000"                                            // m_LightmapFlags
    "00 00 0000"                                          // the two switches, padding
    "FFFFFFFF"                                            // m_CustomRenderQueue -1
    "02000000"                                            // stringTagMap: 2 pairs, tag names in byte order
    "05000000 5155455545000000 08000000 47656F6D65747279" // "QUEUE" "Geometry"
    "0A000000 52656E6465725479706500 00 06000000 4F7061717565 0000" // "RenderType" "Opaque"
    "01000000 0C000000 534841444F57434153544552"          // disabledShaderPasses: "SHADOWCASTER"
    "01000000 08000000 5F4D61696E546578"                  // m_TexEnvs: "_MainTex"
    "07000000 0000000000000000"                           //   texture (instance id 7)
    "00000040 0000803F 0000003F 00000000"                 //   scale (2, 1), offset (0.5, 0)
    "01000000 0B000000 5F476C6F7373696E657373 00"           // m_Floats: "_Glossiness"
    "0000003F"                                            //   0.5
    "01000000 06000000 5F436F6C6F72 0000"                 // m_Colors: "_Color"
    "0000803F 0000003F 0000803E 0000803F";                //   (1, 0.5, 0.25, 1)

// The fixture can make in memory the very material that the hex text spells out, so each test may
// start from the object or from its bytes.
class MaterialTransferTest : public materialtests::MaterialFixture
{
protected:
    Material* MakeStoredExample()
    {
        Material* material = Keep(NewObject<Material>());
        material->SetName("M");
        // The tags are set in the opposite order to the one stored: "QUEUE" sorts before
        // "RenderType", and the write has to sort them.
        material->SetOverrideTag("RenderType", "Opaque");
        material->SetOverrideTag("Queue", "Geometry");
        material->SetShaderPassEnabled("ShadowCaster", false);
        // The values go straight into the saved maps. No shader is assigned that declares these
        // names, and the setters save declared names only.
        TovanPropertySheet& saved = material->GetSavedProperties();
        TovanTexEnv texEnv;
        // No object with id 7 is needed, since the stored form holds just the reference.
        texEnv.m_Texture.SetInstanceID(7);
        // Only the first component of scale and offset is set. The others keep their defaults, 1
        // and 0, which appear in the bytes as 0000803F and 00000000.
        texEnv.m_Scale[0] = 2.0f;
        texEnv.m_Offset[0] = 0.5f;
        saved.m_TexEnvs[Name("_MainTex")] = texEnv;
        saved.m_Floats[Name("_Glossiness")] = 0.5f;
        saved.m_Colors[Name("_Color")] = TovanColor{1.0f, 0.5f, 0.25f, 1.0f};
        return material;
    }
};

TEST_F(MaterialTransferTest, BinaryWriteMatchesTheStoredLayoutAndReadsBack)
{
    Material* material = MakeStoredExample();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*material, bytes);
    // Both sides are compared as hex text, so a mismatch prints readable bytes and not only the
    // fact that they differ.
    EXPECT_EQ(ToHex(bytes), ToHex(FromHex(kStoredMaterialHex)));

    Material* read = Keep(NewObject<Material>());
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_STREQ(read->GetName(), "M");
    // The file holds no shader to fall back on, so the tag values below can only come from the
    // overrides that were read.
    EXPECT_EQ(read->GetTag("RenderType", false, ""), "Opaque");
    EXPECT_EQ(read->GetTag("Queue", false, ""), "Geometry");
    EXPECT_FALSE(read->GetShaderPassEnabled("ShadowCaster"));
    const TovanPropertySheet& saved = read->GetSavedProperties();
    ASSERT_EQ(saved.m_TexEnvs.count(Name("_MainTex")), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID(), 7);
    EXPECT_EQ(saved.m_TexEnvs.at(Name("_MainTex")).m_Scale[0], 2.0f);
    EXPECT_EQ(saved.m_Floats.at(Name("_Glossiness")), 0.5f);
    EXPECT_EQ(saved.m_Colors.at(Name("_Color")).b, 0.25f);
    // A second write catches what the checks above don't ask for, such as the light map flags or
    // the order of entries: any field lost or altered by the read would show up as different
    // bytes.
    dynamic_array<uint8_t> again;
    WriteObjectToByteArray(*read, again);
    EXPECT_EQ(ToHex(again), ToHex(bytes));
}

// The same bytes are read here by following the type tree, not by the fixed order of the plain
// binary read. This shows that the tree the material generates and the bytes it writes agree.
TEST_F(MaterialTransferTest, OwnTreeDescribesTheWrittenBytes)
{
    Material* material = MakeStoredExample();
    TypeTree tree;
    GenerateObjectTypeTree(*material, tree);
    EXPECT_EQ(tree.GetNodes()[0].m_Version, 6);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*material, bytes);

    Material* read = Keep(NewObject<Material>());
    SafeBinaryRead transfer;
    // The transfer needs the tree to find its way through the data, and its reader must then be
    // pointed at the bytes before ReadObject is called.
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemBaseObject);
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    transfer.ReadObject(*read);
    EXPECT_FALSE(transfer.HasReadError());
    // Ending exactly at the last byte shows that the tree accounts for the whole object, padding
    // included.
    EXPECT_EQ(transfer.End(), bytes.size());
    dynamic_array<uint8_t> again;
    WriteObjectToByteArray(*read, again);
    EXPECT_EQ(ToHex(again), ToHex(bytes));
}

TEST_F(MaterialTransferTest, RepeatedNamesKeepTheFirstValue)
{
    // The float map and the tag map with one name stored twice: the first value is kept.
    struct Replacement
    {
        const char* single;
        const char* doubled;
    };
    // In each row the map's count goes up by one and a second pair with the same name follows the
    // first, but with another value: 0.5 and then 1.0 for the float, "Geometry" and then "Opaque"
    // for the tag.
    const Replacement replacements[] = {
        {"01000000 0B000000 5F476C6F7373696E657373 00 0000003F",
         "02000000 0B000000 5F476C6F7373696E657373 00 0000003F 0B000000 5F476C6F7373696E657373 00 0000803F"},
        {"02000000 05000000 5155455545000000 08000000 47656F6D65747279",
         "03000000 05000000 5155455545000000 08000000 47656F6D65747279 05000000 5155455545000000 06000000 4F7061717565 0000"},
    };
    // Brought to the form without spaces, as the search below only finds the pieces if both texts
    // are spaced alike.
    std::string text = ToHex(FromHex(kStoredMaterialHex));
    for (const Replacement& r : replacements)
    {
        const std::string single = ToHex(FromHex(r.single));
        const size_t position = text.find(single);
        // Stops the test if the stored form has moved on from these pieces; replacing at npos
        // would throw.
        ASSERT_NE(position, std::string::npos) << r.single;
        text.replace(position, single.size(), ToHex(FromHex(r.doubled)));
    }
    // And the tag "Empty" with no value: kept as read, but no override.
    const std::string tags = ToHex(FromHex("03000000 05000000 5155455545000000"));
    // The count searched for is 3 and not 2, because the loop above has already doubled the
    // "QUEUE" pair. This step therefore has to come after it.
    ASSERT_NE(text.find(tags), std::string::npos);
    // The count rises to 4 and the new pair goes in front: "Empty" with its length 5 and three
    // bytes of padding, then a value of length 0 with no bytes at all.
    text.replace(text.find(tags), tags.size(), ToHex(FromHex("04000000 05000000 456D707479000000 00000000 05000000 5155455545000000")));
    Material* read = Keep(NewObject<Material>());
    ASSERT_TRUE(ReadObjectFromByteArray(*read, FromHex(text)));
    // An override with an empty value is passed over, so the caller's default comes back.
    EXPECT_EQ(read->GetTag("Empty", false, "absent"), "absent");
    EXPECT_EQ(read->GetSavedProperties().m_Floats.size(), 1u);
    EXPECT_EQ(read->GetSavedProperties().m_Floats.at(Name("_Glossiness")), 0.5f);
    // "Opaque" was stored second under the same name and must not have replaced the first value.
    EXPECT_EQ(read->GetTag("Queue", false, ""), "Geometry");
}

TEST_F(MaterialTransferTest, AMaterialAddingTooManyPropertyNamesIsCutOffAndReported)
{
    // The cap is taken from the engine's table, so the test keeps its meaning if the number
    // changes.
    const int32_t cap = kMaxNewShaderRegistryEntries[int32_t(ShaderRegistry::kPropertyNames)];
    Material* hostile = Keep(NewObject<Material>());
    hostile->SetName("Hostile");
    // The registry keeps what earlier runs of this test added: every run has names of its own.
    static int s_Runs = 0;
    // When the tests are repeated within one process, a fixed set of names would already be known
    // in the second run and would not count as new.
    const int run = s_Runs++;
    char name[32];
    // Five names more than one object may add, each of them different.
    for (int32_t i = 0; i < cap + 5; ++i)
    {
        snprintf(name, sizeof(name), "_HProp%03d_%05d", run, int(i));
        // Building a Name registers the text, which is why these names cannot be read back as new
        // ones without being renamed.
        hostile->GetSavedProperties().m_Floats[Name(name)] = 1.0f;
    }
    dynamic_array<uint8_t> bytes;
    // The bytes are taken while the names still start with "_HProp". The new prefix has the same
    // six bytes, so the stored string lengths and the padding stay right.
    WriteObjectToByteArray(*hostile, bytes);
    // Writing registered the names; renamed in the bytes, they are new to the registry when read.
    shaderruntimetests::RenameInBytes(bytes, "_HProp", "_NProp");

    LogCapture log;
    Material* read = Keep(NewObject<Material>());
    // Going over the limit does not fail the read: the material arrives with as many names as the
    // cap allows.
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_EQ(read->GetSavedProperties().m_Floats.size(), size_t(cap));
    // Five names were dropped but there is a single error, so the report is made per object and
    // not per name.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    // The bytes came from memory, hence the placeholder in the place of a file name.
    EXPECT_TRUE(log.Contains("Material 'Hostile' in '(no file)' adds more new names than one object may")) << log.All();
    // The next material has an allowance of its own.
    Material* next = Keep(NewObject<Material>());
    snprintf(name, sizeof(name), "_AfterTheHostileOne%03d", run);
    next->GetSavedProperties().m_Floats[Name(name)] = 2.0f;
    dynamic_array<uint8_t> nextBytes;
    WriteObjectToByteArray(*next, nextBytes);
    // Renamed for the same reason as above, again between prefixes of equal length.
    shaderruntimetests::RenameInBytes(nextBytes, "_After", "_Later");
    Material* nextRead = Keep(NewObject<Material>());
    ASSERT_TRUE(ReadObjectFromByteArray(*nextRead, nextBytes));
    // The new name is first built after the read. Built earlier, it would already be registered,
    // and the read would not need the allowance that is being checked.
    snprintf(name, sizeof(name), "_LaterTheHostileOne%03d", run);
    EXPECT_EQ(nextRead->GetSavedProperties().m_Floats.count(Name(name)), 1u);
    // Still the one error from before, so the second material was read without a report.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
}

// A material as stored before the switch for double-sided global illumination and the tag
// overrides existed, with saved property names as records (property sheet version 2), "_Cutoff"
// stored twice.
const char kVersion2Description[] = R"({
  "version": 17,
  "types": [{"classID": 21, "className": "Material", "version": 6, "fields": [
    {"name": "m_Name", "type": "string"},
    {"name": "m_Shader", "type": "PPtr<Shader>"},
    {"name": "m_ShaderKeywords", "type": "string"},
    {"name": "m_LightmapFlags", "type": "unsigned int"},
    {"name": "m_EnableInstancingVariants", "type": "bool", "align": true},
    {"name": "m_CustomRenderQueue", "type": "int"},
    {"name": "m_SavedProperties", "type": "TovanPropertySheet", "version": 2, "fields": [
      {"name": "m_TexEnvs", "type": "map", "array": {"type": "pair", "fields": [
        {"name": "first", "type": "FastPropertyName", "fields": [{"name": "name", "type": "string"}]},
        {"name": "second", "type": "TovanTexEnv", "fields": [
          {"name": "m_Texture", "type": "PPtr<Texture>"},
          {"name": "m_Scale", "type": "Vector2f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}]},
          {"name": "m_Offset", "type": "Vector2f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}]}]}]}},
      {"name": "m_Floats", "type": "map", "array": {"type": "pair", "fields": [
        {"name": "first", "type": "FastPropertyName", "fields": [{"name": "name", "type": "string"}]},
        {"name": "second", "type": "float"}]}},
      {"name": "m_Colors", "type": "map", "array": {"type": "pair", "fields": [
        {"name": "first", "type": "FastPropertyName", "fields": [{"name": "name", "type": "string"}]},
        {"name": "second", "type": "ColorRGBA", "fields": [{"name": "r", "type": "float"}, {"name": "g", "type": "float"},
                                                          {"name": "b", "type": "float"}, {"name": "a", "type": "float"}]}]}}]}]}],
  "objects": [{"id": 1, "type": 0, "values": {
    "m_Name": "Old", "m_LightmapFlags": 4, "m_CustomRenderQueue": -1,
    "m_SavedProperties": {
      "m_TexEnvs": [{"first": {"name": "_MainTex"}, "second": {"m_Scale": {"x": 2, "y": 1}, "m_Offset": {"x": 0.5, "y": 0}}}],
      "m_Floats": [{"first": {"name": "_Cutoff"}, "second": 0.5}, {"first": {"name": "_Cutoff"}, "second": 0.9},
                   {"first": {"name": "_Glossiness"}, "second": 0.25}],
      "m_Colors": [{"first": {"name": "_Color"}, "second": {"r": 1, "g": 0.5, "b": 0.25, "a": 1}}]}}}]
})";

TEST_F(MaterialTransferTest, OldLayoutReadsThroughItsStoredTree)
{
    // The file comes from a separate Python writer and not from this engine's own write code, so a
    // mistake shared by its writer and reader cannot cancel itself out.
    const std::vector<uint8_t> bytes = WriteSerializedFileWithPython(kVersion2Description);
    ASSERT_FALSE(bytes.empty());

    SerializedFile* file = SerializedFile::Create();
    // The rest depends on an open file, so a failure here ends the test at once.
    ASSERT_EQ(file->OpenFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0), kSerializedFileLoadSucceeded);
    Material* material = Keep(NewObject<Material>());
    // Set before the read to show that a material's earlier overrides don't survive it, even
    // though the stored layout has no tag field at all.
    material->SetOverrideTag("Other", "Set");
    const TypeTree* tree = nullptr;
    bool throughTree = false;
    // 1 is the object's id in the description. The last flag comes back true when the stored
    // layout differed and the read went through the file's tree.
    EXPECT_TRUE(file->ReadObject(1, 0, false, &tree, &throughTree, *material));
    // The file can go before the checks, as the values have been read into the material by now.
    file->Release();
    EXPECT_TRUE(throughTree);
    EXPECT_STREQ(material->GetName(), "Old");
    // The stored layout has no such field, so the switch reads as off.
    EXPECT_FALSE(material->GetDoubleSidedGI());
    EXPECT_EQ(material->GetTag("Other", false, "none"), "none") << "the overrides follow the file, which has none";

    const TovanPropertySheet& saved = material->GetSavedProperties();
    // Three float entries are stored but "_Cutoff" appears twice, which leaves two. The first
    // value, 0.5, is kept and 0.9 ignored.
    ASSERT_EQ(saved.m_Floats.size(), 2u);
    EXPECT_EQ(saved.m_Floats.at(Name("_Cutoff")), 0.5f) << "the first of a repeated name";
    EXPECT_EQ(saved.m_Floats.at(Name("_Glossiness")), 0.25f);
    ASSERT_EQ(saved.m_TexEnvs.size(), 1u);
    // The names were stored as records with a "name" field rather than as plain strings. Finding
    // the entry by name shows that this older form of the key is understood.
    EXPECT_EQ(saved.m_TexEnvs.at(Name("_MainTex")).m_Scale[0], 2.0f);
    EXPECT_EQ(saved.m_TexEnvs.at(Name("_MainTex")).m_Offset[0], 0.5f);
    ASSERT_EQ(saved.m_Colors.size(), 1u);
    EXPECT_EQ(saved.m_Colors.at(Name("_Color")).g, 0.5f);
}
}

// Every node of the generated tree, flags included, as the stored form gives it.
TEST_F(MaterialTransferTest, TypeTreeIsTheStoredFormNodeByNode)
{
    // A material without any entries will do: the tree describes the type, so the maps' pair nodes
    // are there even when the maps are empty.
    Material* material = Keep(NewObject<Material>());
    TypeTree tree;
    GenerateObjectTypeTree(*material, tree);
    // Indentation gives the depth, followed by name:type and the size in bytes, with -1 where the
    // size varies. Fixed sizes add up from the children: TovanTexEnv is 12 + 8 + 8 = 28 and
    // ColorRGBA is 4 * 4 = 16. A field added to the stored form, or moved within it, has to be
    // changed here and in kStoredMaterialHex alike.
    const char* const expected =
        "Base:Material -1 flags=0x8000 v=6\n"
        "  m_Name:string -1 flags=0x8001\n"
        "    Array:Array -1 flags=0x4001 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:char 1 flags=0x1\n"
        "  m_Shader:PPtr<Shader> 12\n"
        "    m_FileID:int 4 flags=0x1\n"
        "    m_PathID:SInt64 8 flags=0x1\n"
        "  m_ShaderKeywords:string -1 flags=0x8000\n"
        "    Array:Array -1 flags=0x4001 array\n"
        "      size:int 4 flags=0x1\n"
        "      data:char 1 flags=0x1\n"
        "  m_LightmapFlags:unsigned int 4\n"
        "  m_EnableInstancingVariants:bool 1\n"
        "  m_DoubleSidedGI:bool 1 flags=0x4000\n"
        "  m_CustomRenderQueue:int 4\n"
        "  stringTagMap:map -1 flags=0x8000\n"
        "    Array:Array -1 flags=0x8000 array\n"
        "      size:int 4\n"
        "      data:pair -1 flags=0x8000\n"
        "        first:string -1 flags=0x8000\n"
        "          Array:Array -1 flags=0x4001 array\n"
        "            size:int 4 flags=0x1\n"
        "            data:char 1 flags=0x1\n"
        "        second:string -1 flags=0x8000\n"
        "          Array:Array -1 flags=0x4001 array\n"
        "            size:int 4 flags=0x1\n"
        "            data:char 1 flags=0x1\n"
        "  disabledShaderPasses:vector -1 flags=0x8000\n"
        "    Array:Array -1 flags=0xC000 array\n"
        "      size:int 4\n"
        "      data:string -1 flags=0x8000\n"
        "        Array:Array -1 flags=0x4001 array\n"
        "          size:int 4 flags=0x1\n"
        "          data:char 1 flags=0x1\n"
        "  m_SavedProperties:TovanPropertySheet -1 flags=0x8000 v=3\n"
        "    m_TexEnvs:map -1 flags=0x8000\n"
        "      Array:Array -1 flags=0x8000 array\n"
        "        size:int 4\n"
        "        data:pair -1 flags=0x8000\n"
        "          first:string -1 flags=0x8000\n"
        "            Array:Array -1 flags=0x4001 array\n"
        "              size:int 4 flags=0x1\n"
        "              data:char 1 flags=0x1\n"
        "          second:TovanTexEnv 28\n"
        "            m_Texture:PPtr<Texture> 12\n"
        "              m_FileID:int 4 flags=0x1\n"
        "              m_PathID:SInt64 8 flags=0x1\n"
        "            m_Scale:Vector2f 8 flags=0x200000\n"
        "              x:float 4 flags=0x200000\n"
        "              y:float 4 flags=0x200000\n"
        "            m_Offset:Vector2f 8 flags=0x200000\n"
        "              x:float 4 flags=0x200000\n"
        "              y:float 4 flags=0x200000\n"
        "    m_Floats:map -1 flags=0x8000\n"
        "      Array:Array -1 flags=0x8000 array\n"
        "        size:int 4\n"
        "        data:pair -1 flags=0x8000\n"
        "          first:string -1 flags=0x8000\n"
        "            Array:Array -1 flags=0x4001 array\n"
        "              size:int 4 flags=0x1\n"
        "              data:char 1 flags=0x1\n"
        "          second:float 4\n"
        "    m_Colors:map -1 flags=0x8000\n"
        "      Array:Array -1 flags=0x8000 array\n"
        "        size:int 4\n"
        "        data:pair -1 flags=0x8000\n"
        "          first:string -1 flags=0x8000\n"
        "            Array:Array -1 flags=0x4001 array\n"
        "              size:int 4 flags=0x1\n"
        "              data:char 1 flags=0x1\n"
        "          second:ColorRGBA 16 flags=0x200000\n"
        "            r:float 4 flags=0x200001\n"
        "            g:float 4 flags=0x200001\n"
        "            b:float 4 flags=0x200001\n"
        "            a:float 4 flags=0x200001\n";
    // The tree is compared as one text, so the order and nesting of the nodes count as much as
    // their contents.
    EXPECT_EQ(storedlayout::DescribeTree(tree), expected);
}
