// The light's stored form: the version 8 byte layout, the round trip, the field descriptions and
// the upgrades of older data written by the independent Python writer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/TypeTree.h"

using lighttest::LightTest;

namespace
{
// Copies the bytes out because an offset into a byte buffer need not be aligned for T, and reading
// through a cast pointer would break the aliasing rules. Nothing checks the offset, so callers
// make sure of the buffer's size first.
template<class T>
T LightBytesAt(const uint8_t* bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// The colour space returned by the query function below; the upgrade test changes it from case to
// case.
int32_t s_StoredLightColorSpace = kGammaColorSpace;
int32_t AnswerStoredLightColorSpace() { return s_StoredLightColorSpace; }

// Pieces of the JSON type description that the Python writer takes. The order of the fields is the
// order of the stored bytes, so it must match the light's own stored form.
const char* const kColorFields = R"({"name": "m_Color", "type": "ColorRGBA", "fields": [{"name": "r", "type": "float"}, {"name": "g", "type": "float"}, {"name": "b", "type": "float"}, {"name": "a", "type": "float"}]})";
const char* const kShadowFields = R"({"name": "m_Shadows", "type": "ShadowSettings", "fields": [{"name": "m_Type", "type": "int"}, {"name": "m_Resolution", "type": "int"}, {"name": "m_CustomResolution", "type": "int"}, {"name": "m_Strength", "type": "float"}, {"name": "m_Bias", "type": "float"}, {"name": "m_NormalBias", "type": "float"}, {"name": "m_NearPlane", "type": "float"}]})";
const char* const kBakingFields = R"({"name": "m_BakingOutput", "type": "LightBakingOutput", "fields": [{"name": "probeOcclusionLightIndex", "type": "int"}, {"name": "occlusionMaskChannel", "type": "int"}, {"name": "lightmappingMask", "type": "int"}]})";

// A stored light of the given class version with every field of version 8 (under the given name
// for the bounce intensity), "m_ActuallyLightmapped" when asked, and a BitField of the given
// version; values is the JSON object of stored values.
std::string LightDescription(int version, int maskVersion, bool bigEndian, bool actuallyLightmapped, const char* bounceName, const std::string& values)
{
    // Fields are listed in stored order, and the ones marked "align" are padded to a multiple of 4
    // bytes. Wrapping the first inserted piece in std::string makes the joins work on strings,
    // since two plain literals or pointers cannot be added.
    std::string fields = R"({"name": "m_GameObject", "type": "PPtr<GameObject>"}, {"name": "m_Enabled", "type": "UInt8", "align": true},
        {"name": "m_Type", "type": "int"}, )" + std::string(kColorFields) + R"(, {"name": "m_Intensity", "type": "float"},
        {"name": "m_Range", "type": "float"}, {"name": "m_SpotAngle", "type": "float"}, {"name": "m_CookieSize", "type": "float"}, )" +
                         kShadowFields + R"(, {"name": "m_Cookie", "type": "PPtr<Texture>"}, {"name": "m_DrawHalo", "type": "bool", "align": true}, )" +
                         kBakingFields;
    // This field has its place between the baking output and the flare; appended elsewhere it
    // would shift the fields after it.
    if (actuallyLightmapped)
        fields += R"(, {"name": "m_ActuallyLightmapped", "type": "bool", "align": true})";
    fields += R"(, {"name": "m_Flare", "type": "PPtr<Flare>"}, {"name": "m_RenderMode", "type": "int"},
        {"name": "m_CullingMask", "type": "BitField", "version": )" + std::to_string(maskVersion) + R"(, "fields": [{"name": "m_Bits", "type": "unsigned int"}]},
        {"name": "m_Lightmapping", "type": "int"}, {"name": "m_AreaSize", "type": "Vector2f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}]},
        {"name": ")" + std::string(bounceName) + R"(", "type": "float"}, {"name": "m_ColorTemperature", "type": "float"},
        {"name": "m_UseColorTemperature", "type": "bool", "align": true})";
    // The file holds a single object with id 1, the id the tests pass to ReadObject.
    return std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") + R"(, "types": [{"classID": 108, "className": "Light", "version": )" +
           std::to_string(version) + R"(, "fields": [)" + fields + R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// One set of values serves every description. Both bounce names are present with different
// numbers, 1.5 and 2.5, so the result tells which of them was read. The game object, cookie and
// flare have no value here and are stored as null references.
const char* const kStoredLightValues = R"({"m_Enabled": 1, "m_Type": 0, "m_Color": {"r": 0.5, "g": 0.25, "b": 1, "a": 1}, "m_Intensity": 1,
    "m_Range": 7, "m_SpotAngle": 40, "m_CookieSize": 3, "m_Shadows": {"m_Type": 2, "m_Resolution": 1, "m_CustomResolution": -1, "m_Strength": 0.5,
    "m_Bias": 0.1, "m_NormalBias": 0.2, "m_NearPlane": 0.3}, "m_DrawHalo": 1,
    "m_BakingOutput": {"probeOcclusionLightIndex": 4, "occlusionMaskChannel": 2, "lightmappingMask": 8}, "m_ActuallyLightmapped": 1,
    "m_RenderMode": 2, "m_CullingMask": {"m_Bits": 32}, "m_Lightmapping": 2, "m_AreaSize": {"x": 2, "y": 3},
    "m_BounceIntensity": 1.5, "m_IndirectIntensity": 2.5, "m_ColorTemperature": 5000, "m_UseColorTemperature": 1})";

}

// Writes a light, checks chosen fields at fixed offsets, then reads the bytes into a second light
// and writes that one again.
TEST_F(LightTest, Version8BinaryLayout)
{
    Light* light = NewLight(false);
    light->SetType(kLightSpot);
    light->SetRange(40.0f);
    // Set directly in the record, like the two fields below, to values unlike the reset ones, so
    // that a field missed on reading would show up in the second light.
    light->GetLightData().m_CullingMask = 0x21;
    light->GetLightData().m_UseColorTemperature = 1;
    light->GetLightData().m_BounceIntensity = 1.5f;
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*light, bytes, 0);
    // The fields add up to 143 bytes; m_Enabled, m_DrawHalo and m_UseColorTemperature are one byte
    // each with 3 bytes of padding after them, which makes 143 + 9 = 152. The fixed offsets below
    // rely on this size.
    ASSERT_EQ(bytes.size(), 152u);
    const uint8_t* b = bytes.data();
    // The game object reference takes 12 bytes and the padded m_Enabled 4, so the type starts at
    // 16. The colour follows at 20 with 16 bytes, which puts the intensity at 36.
    EXPECT_EQ(LightBytesAt<int32_t>(b, 16), 0);            // type
    EXPECT_FLOAT_EQ(LightBytesAt<float>(b, 36), 1.0f);    // intensity
    EXPECT_FLOAT_EQ(LightBytesAt<float>(b, 40), 40.0f);   // range
    EXPECT_FLOAT_EQ(LightBytesAt<float>(b, 48), 10.0f);   // cookie size
    // The shadow block starts at 52 and its near plane is the seventh 4-byte field: 52 + 6 x 4 =
    // 76. The cookie reference follows at 80.
    EXPECT_FLOAT_EQ(LightBytesAt<float>(b, 76), 0.2f);    // near plane
    EXPECT_EQ(LightBytesAt<int32_t>(b, 80), 0);           // cookie file id
    EXPECT_EQ(LightBytesAt<int32_t>(b, 104), 0);          // lightmapping mask
    EXPECT_EQ(LightBytesAt<uint32_t>(b, 124), 0x21u);     // culling mask
    EXPECT_EQ(LightBytesAt<int32_t>(b, 128), 4);          // lightmapping
    EXPECT_FLOAT_EQ(LightBytesAt<float>(b, 140), 1.5f);   // bounce intensity
    EXPECT_FLOAT_EQ(LightBytesAt<float>(b, 144), 6570.0f);
    // The last byte in use; 149 to 151 are padding.
    EXPECT_EQ(b[148], 1);                                  // colour temperature flag

    Light* copy = NewLight(false);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0));
    const SharedLightData& d = copy->GetLightData();
    EXPECT_EQ(d.m_Type, kLightSpot);
    EXPECT_FLOAT_EQ(d.m_Range, 40.0f);
    EXPECT_EQ(d.m_CullingMask, 0x21u);
    EXPECT_EQ(d.m_UseColorTemperature, 1);
    EXPECT_FLOAT_EQ(d.m_BounceIntensity, 1.5f);
    dynamic_array<uint8_t> again;
    WriteObjectToByteArray(*copy, again, 0);
    EXPECT_EQ(again.size(), bytes.size());
    // Compares over the shorter of the two lengths, so a size mismatch, already reported above,
    // cannot make memcmp read past a buffer.
    EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size() < again.size() ? bytes.size() : again.size()), 0);
}

// Checks the type names and versions in the generated tree. The class version and the mask's own
// version are separate numbers, 8 and 2, and each has its own upgrade on reading.
TEST_F(LightTest, StoredFieldDescriptions)
{
    Light* light = NewLight(false);
    TypeTree tree;
    GenerateObjectTypeTree(*light, tree);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 8);
    EXPECT_STREQ(tree.Root().FindChild("m_Flare").GetType(), "PPtr<Flare>");
    EXPECT_STREQ(tree.Root().FindChild("m_Cookie").GetType(), "PPtr<Texture>");
    // The record keeps this flag as a uint8_t, but the stored type has to be called bool.
    EXPECT_STREQ(tree.Root().FindChild("m_DrawHalo").GetType(), "bool");
    EXPECT_STREQ(tree.Root().FindChild("m_Shadows").GetType(), "ShadowSettings");
    EXPECT_STREQ(tree.Root().FindChild("m_BakingOutput").GetType(), "LightBakingOutput");
    EXPECT_EQ(tree.Root().FindChild("m_CullingMask").GetNode().m_Version, 2);
    // Masked before comparing, so the check asks for this one bit and accepts others beside it.
    EXPECT_EQ(tree.Root().FindChild("m_Color").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(tree.Root().FindChild("m_AreaSize").GetNode().m_MetaFlag & 0x200000u, 0x200000u);
}

TEST_F(LightTest, PythonVersion8LightIsByteEqualAndReads)
{
    std::vector<uint8_t> file = WriteSerializedFileWithPython(LightDescription(8, 2, false, false, "m_BounceIntensity", kStoredLightValues));
    // Also guards the subtraction at the end of the test: with fewer than 152 bytes, file.size() -
    // 152 would wrap around.
    ASSERT_GE(file.size(), 152u);
    SerializedFile* serialized = SerializedFile::Create();
    ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    Light* light = NewLight(false);
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    // The values differ from the reset ones, so the checks below show that they came from the
    // file.
    EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *light));
    serialized->Release();
    const SharedLightData& d = light->GetLightData();
    EXPECT_FLOAT_EQ(d.m_Range, 7.0f);
    EXPECT_FLOAT_EQ(d.m_CookieSize, 3.0f);
    EXPECT_EQ(d.m_BakingOutput.probeOcclusionLightIndex, 4);
    EXPECT_EQ(d.m_CullingMask, 32u);
    EXPECT_FLOAT_EQ(d.m_ColorTemperature, 5000.0f);
    EXPECT_EQ(d.m_UseColorTemperature, 1);
    EXPECT_FLOAT_EQ(d.m_Shadows.m_NearPlane, 0.3f);

    // Written back in file form (a game object reference of 0 and file id 0 references), the
    // bytes equal the Python writer's object data, which ends the file.
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*light, bytes, 0);
    ASSERT_EQ(bytes.size(), 152u);
    // The comparison starts at byte 12, behind the game object reference, and covers the remaining
    // 152 - 12 = 140 bytes. The object's data ends the file, so it begins at file.size() - 152.
    EXPECT_EQ(memcmp(bytes.data() + 12, file.data() + file.size() - 152 + 12, 140), 0);
}

// Reads the same stored values under different class versions, mask versions, byte orders and
// colour spaces; whatever differs from the stored numbers afterwards is the work of an upgrade.
TEST_F(LightTest, OlderStoredLightsAreUpgraded)
{
    SetActiveColorSpaceQuery(&AnswerStoredLightColorSpace);
    // The first members choose how the file is written and read, the rest are the values expected
    // in the light afterwards.
    struct Case
    {
        int version, maskVersion;
        bool bigEndian, actuallyLightmapped, linear;
        const char* bounceName;
        float cookieSize, intensity, colorTemperature, bounce;
        int32_t lightmappingMask;
        uint32_t mask;
    };
    // Version 2 replaces the cookie size of 3 by 80, twice the spot angle of 40. Versions 2 and 5
    // double the intensity of 1 to 2, which in linear space becomes 2^(1/2.2) = 1.3703509. Up to
    // version 6 the lightmapping mask becomes 0x20002; from 7 the stored 8 stays. Version 7 takes
    // its bounce from m_IndirectIntensity. A version 1 mask gets its upper 16 bits set, 0x20 to
    // 0xFFFF0020, even in a version 8 light.
    const Case cases[] = {
        {2, 1, false, false, false, "m_BounceIntensity", 80.0f, 2.0f, 6570.0f, 1.5f, 0x20002, 0xFFFF0020u},
        {5, 2, false, false, false, "m_BounceIntensity", 3.0f, 2.0f, 6570.0f, 1.5f, 0x20002, 32u},
        {5, 2, false, false, true, "m_BounceIntensity", 3.0f, 1.3703509f, 6570.0f, 1.5f, 0x20002, 32u},
        {6, 2, false, true, false, "m_BounceIntensity", 3.0f, 1.0f, 6570.0f, 1.5f, 0x20002, 32u},
        {7, 2, false, false, false, "m_IndirectIntensity", 3.0f, 1.0f, 6570.0f, 2.5f, 8, 32u},
        {8, 1, false, false, false, "m_BounceIntensity", 3.0f, 1.0f, 5000.0f, 1.5f, 8, 0xFFFF0020u},
        {6, 2, true, true, false, "m_BounceIntensity", 3.0f, 1.0f, 6570.0f, 1.5f, 0x20002, 32u},
    };
    for (const Case& c : cases)
    {
        // Set before the object is read, because the intensity upgrade asks for the colour space
        // during the read.
        s_StoredLightColorSpace = c.linear ? kLinearColorSpace : kGammaColorSpace;
        std::vector<uint8_t> file = WriteSerializedFileWithPython(LightDescription(c.version, c.maskVersion, c.bigEndian, c.actuallyLightmapped, c.bounceName, kStoredLightValues));
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        // A fresh light for each case, so no value can be left over from the case before.
        Light* light = NewLight(false);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *light));
        serialized->Release();
        const SharedLightData& d = light->GetLightData();
        const std::string label = "version " + std::to_string(c.version) + (c.bigEndian ? " big-endian" : "");
        EXPECT_FLOAT_EQ(d.m_SpotAngle, 40.0f) << label;
        EXPECT_FLOAT_EQ(d.m_CookieSize, c.cookieSize) << label;
        // A tolerance is used because the linear case goes through a power function.
        EXPECT_NEAR(d.m_Intensity, c.intensity, 1e-6f) << label;
        // The file stores 5000, but versions before 8 end up with the default of 6570, and with
        // the flag off although 1 was stored.
        EXPECT_FLOAT_EQ(d.m_ColorTemperature, c.colorTemperature) << label;
        EXPECT_EQ(d.m_UseColorTemperature, c.version >= 8 ? 1 : 0) << label;
        EXPECT_FLOAT_EQ(d.m_BounceIntensity, c.bounce) << label;
        EXPECT_EQ(d.m_BakingOutput.lightmappingMask, c.lightmappingMask) << label;
        EXPECT_EQ(d.m_CullingMask, c.mask) << label;
        // Fields that no upgrade touches, so they must match the stored values in each case,
        // byte-swapped file included.
        EXPECT_FLOAT_EQ(d.m_Color.g, 0.25f) << label;
        EXPECT_FLOAT_EQ(d.m_AreaSize.y, 3.0f) << label;
    }
    // Removes the query, so later tests do not get the last case's colour space.
    SetActiveColorSpaceQuery(nullptr);
}

// The stored kind numbers are the light's own: a Python-written light of each kind reads back as
// that kind with its colour.
TEST_F(LightTest, EachStoredKindReadsBackWithItsColour)
{
    const LightType kinds[] = {kLightSpot, kLightDirectional, kLightPoint, kLightArea};
    for (LightType kind : kinds)
    {
        std::string values = kStoredLightValues;
        // Swaps the 11 characters of "m_Type": 0 for the wanted kind. The search finds the light's
        // own type and not the one in the shadow settings, which is stored as 2.
        values.replace(values.find(R"("m_Type": 0)"), 11, "\"m_Type\": " + std::to_string(int(kind)));
        std::vector<uint8_t> file = WriteSerializedFileWithPython(LightDescription(8, 2, false, false, "m_BounceIntensity", values));
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        Light* light = NewLight(false);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *light));
        serialized->Release();
        const SharedLightData& d = light->GetLightData();
        EXPECT_EQ(d.m_Type, kind);
        // Three different channel values, so swapped channels would be noticed.
        EXPECT_FLOAT_EQ(d.m_Color.r, 0.5f) << kind;
        EXPECT_FLOAT_EQ(d.m_Color.g, 0.25f) << kind;
        EXPECT_FLOAT_EQ(d.m_Color.b, 1.0f) << kind;
    }
    // The colour's other stored name is registered in the direction that reads a stored "m_Color"
    // into a field looked up as "m_ColorFilter".
    EXPECT_TRUE(FindAllowedOldNames("Light", "m_ColorFilter").Contains("m_Color"));
}

// Every node of the generated tree, flags included, as the stored form gives it.
TEST_F(LightTest, TypeTreeIsTheStoredFormNodeByNode)
{
    Light* light = NewLight(false);
    TypeTree tree;
    // Describes the form in which the other tests here write the light, including names, sizes,
    // flags and versions.
    GenerateObjectTypeTree(*light, tree, 0);
    // Each line gives name, type and size, then flags and version where they are shown;
    // indentation is the depth in the tree. The 143 of the root is the sum of the fields without
    // padding, while the written object has 152 bytes. The three one-byte fields that are padded
    // are the ones carrying the 0x4000 bit.
    const char* const expected =
        "Base:Light 143 flags=0x8000 v=8\n"
        "  m_GameObject:PPtr<GameObject> 12 flags=0x41\n"
        "    m_FileID:int 4 flags=0x41\n"
        "    m_PathID:SInt64 8 flags=0x41\n"
        "  m_Enabled:UInt8 1 flags=0x4101\n"
        "  m_Type:int 4\n"
        "  m_Color:ColorRGBA 16 flags=0x200000\n"
        "    r:float 4 flags=0x200000\n"
        "    g:float 4 flags=0x200000\n"
        "    b:float 4 flags=0x200000\n"
        "    a:float 4 flags=0x200000\n"
        "  m_Intensity:float 4\n"
        "  m_Range:float 4\n"
        "  m_SpotAngle:float 4\n"
        "  m_CookieSize:float 4\n"
        "  m_Shadows:ShadowSettings 28\n"
        "    m_Type:int 4\n"
        "    m_Resolution:int 4\n"
        "    m_CustomResolution:int 4\n"
        "    m_Strength:float 4\n"
        "    m_Bias:float 4\n"
        "    m_NormalBias:float 4\n"
        "    m_NearPlane:float 4\n"
        "  m_Cookie:PPtr<Texture> 12\n"
        "    m_FileID:int 4 flags=0x1\n"
        "    m_PathID:SInt64 8 flags=0x1\n"
        "  m_DrawHalo:bool 1 flags=0x4000\n"
        "  m_BakingOutput:LightBakingOutput 12\n"
        "    probeOcclusionLightIndex:int 4\n"
        "    occlusionMaskChannel:int 4\n"
        "    lightmappingMask:int 4\n"
        "  m_Flare:PPtr<Flare> 12\n"
        "    m_FileID:int 4 flags=0x1\n"
        "    m_PathID:SInt64 8 flags=0x1\n"
        "  m_RenderMode:int 4\n"
        "  m_CullingMask:BitField 4 v=2\n"
        "    m_Bits:unsigned int 4 flags=0x400001\n"
        "  m_Lightmapping:int 4\n"
        "  m_AreaSize:Vector2f 8 flags=0x200000\n"
        "    x:float 4 flags=0x200000\n"
        "    y:float 4 flags=0x200000\n"
        "  m_BounceIntensity:float 4\n"
        "  m_ColorTemperature:float 4\n"
        "  m_UseColorTemperature:bool 1 flags=0x4000\n";
    // Compared as one text, so an added, missing or moved node fails the test just as a changed
    // flag does. A deliberate change to the stored form has to be made in the expected text too.
    EXPECT_EQ(storedlayout::DescribeTree(tree), expected);
}
