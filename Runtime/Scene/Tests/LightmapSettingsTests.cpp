// The lightmap settings: the stored form with its upgrades (engine writer and the independent
// Python writer), the per-scene lightmap ranges, the render snapshot and the reset.
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Image/TextureDecodeValues.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"

namespace
{
// Texture ids: a reference resolves when it is positive; its GPU id is 100 + the reference.
const uint32_t kBlackTextureID = 7;
bool ResolveFakeTexture(InstanceID texture, uint32_t& gpuId)
{
    // Both outcomes write gpuId: reference 5 gives 105 and true, reference 0 gives the black
    // texture's id 7 and false, so a slot without a texture still has an id.
    gpuId = texture > 0 ? 100u + uint32_t(texture) : kBlackTextureID;
    return texture > 0;
}

// Owns the settings objects a test makes and installs the fake texture resolver they use. The
// resolver sits in shared services, so it is set before each test and replaced by default services
// after it.
class LightmapSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scenetests::EnsureSceneObjectModel();
        GetLightmapSettingsServices().resolveTexture = &ResolveFakeTexture;
    }
    void TearDown() override
    {
        for (LightmapSettings* settings : m_Created)
            DestroySingleObject(settings);
        GetLightmapSettingsServices() = LightmapSettingsServices();
    }
    LightmapSettings& New()
    {
        // The vector holds pointers, so its growth moves no object and references from earlier
        // calls stay valid until TearDown.
        m_Created.push_back(NewObject<LightmapSettings>());
        return *m_Created.back();
    }
    // Reads the one object of a file written by the Python writer.
    LightmapSettings& ReadPython(const std::string& description)
    {
        LightmapSettings& settings = New();
        // OpenFromMemory gets a bare pointer into this buffer, so the buffer has to live until the
        // serialized file is released.
        std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
        SerializedFile* serialized = SerializedFile::Create();
        EXPECT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        // Object id 1 is the one SettingsDescription writes. A failed read is recorded by EXPECT,
        // and the test goes on with the settings as they are.
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, settings));
        serialized->Release();
        m_LastFile = file;
        return settings;
    }
    std::vector<uint8_t> m_LastFile;

private:
    std::vector<LightmapSettings*> m_Created;
};

std::vector<LightmapData> Lightmaps(int32_t count, InstanceID firstId = 1)
{
    std::vector<LightmapData> lightmaps(static_cast<size_t>(count));
    // Ids step by 3 and the shadow mask slot stays 0. With firstId 1, lightmap 1 gets colour 4 and
    // directional 5.
    for (int32_t i = 0; i < count; ++i)
        lightmaps[size_t(i)] = LightmapData{firstId + 3 * i, firstId + 3 * i + 1, 0};
    return lightmaps;
}

// ---- Stored form descriptions for the Python writer -----------------------------------------

std::string Hash(const char* name) { return std::string(R"({"name": ")") + name + R"(", "type": "Hash128", "fields": [)" + [] {
    // The hash is described as sixteen separate byte fields, so a value such as {"bytes[0]": 9}
    // can set one byte by its name.
    std::string bytes;
    for (int i = 0; i < 16; ++i)
        bytes += std::string(i ? ", " : "") + R"({"name": "bytes[)" + std::to_string(i) + R"(]", "type": "UInt8"})";
    return bytes;
}() + "]}"; }

std::string MappingFields()
{
    // The stored bytes follow the order of these fields, so the order, types and alignment here
    // must agree with what the engine writes, or the byte comparison in the round-trip test fails.
    return R"({"name": "m_EnlightenSceneMapping", "type": "EnlightenSceneMapping", "fields": [
        {"name": "m_Renderers", "type": "vector", "align": true, "array": {"type": "EnlightenRendererInformation", "fields": [
            {"name": "renderer", "type": "PPtr<Object>"},
            {"name": "dynamicLightmapSTInSystem", "type": "Vector4f", "meta": 2097152, "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}, {"name": "w", "type": "float"}]},
            {"name": "systemId", "type": "int"}, )" + Hash("instanceHash") + R"(]}},
        {"name": "m_Systems", "type": "vector", "align": true, "array": {"type": "EnlightenSystemInformation", "fields": [
            {"name": "rendererIndex", "type": "unsigned int"}, {"name": "rendererSize", "type": "unsigned int"}, {"name": "atlasIndex", "type": "int"},
            {"name": "atlasOffsetX", "type": "int"}, {"name": "atlasOffsetY", "type": "int"}, )" + Hash("inputSystemHash") + ", " + Hash("radiositySystemHash") + R"(]}},
        {"name": "m_Probesets", "type": "vector", "align": true, "array": )" + Hash("data") + R"(},
        {"name": "m_SystemAtlases", "type": "vector", "align": true, "array": {"type": "EnlightenSystemAtlasInformation", "fields": [
            {"name": "atlasSize", "type": "int"}, )" + Hash("atlasHash") + R"(, {"name": "firstSystemId", "type": "int"}]}},
        {"name": "m_TerrainChunks", "type": "vector", "align": true, "array": {"type": "EnlightenTerrainChunksInformation", "fields": [
            {"name": "firstSystemId", "type": "int"}, {"name": "numChunksInX", "type": "int"}, {"name": "numChunksInY", "type": "int"}]}}]})";
}

// Selects which form of the settings SettingsDescription describes. The defaults give the current
// form; a test for an older one lowers a version and switches on the fields that form had. The
// versions of the settings, of LightmapData and of GISettings are independent, so one can be old
// while the others are current.
struct StoredShape
{
    int version = 11;
    int lightmapDataVersion = 2;
    int giVersion = 2;
    bool dynamicEnv = false;       // stores GI's old "m_DynamicEnv"
    bool shadowMaskMode = false;   // stores the old "m_ShadowMaskMode"
    bool oldUseShadowMask = false; // stores the old "m_UseShadowMask"
    bool useShadowmask = true;     // stores the current "m_UseShadowmask"
};

std::string SettingsDescription(const StoredShape& shape, const std::string& values)
{
    std::string lightmapFields = R"({"name": "m_Lightmap", "type": "PPtr<Texture2D>"}, {"name": "m_DirLightmap", "type": "PPtr<Texture2D>"}, {"name": "m_ShadowMask", "type": "PPtr<Texture2D>"})";
    if (shape.lightmapDataVersion == 1)
        lightmapFields = R"({"name": "m_Lightmap", "type": "PPtr<Texture2D>"}, {"name": "m_IndirectLightmap", "type": "PPtr<Texture2D>"})";
    std::string gi = R"({"name": "m_GISettings", "type": "GISettings", "align": true, "version": )" + std::to_string(shape.giVersion) + R"(, "fields": [
        {"name": "m_BounceScale", "type": "float"}, {"name": "m_IndirectOutputScale", "type": "float"}, {"name": "m_AlbedoBoost", "type": "float"},
        {"name": "m_TemporalCoherenceThreshold", "type": "float"}, {"name": "m_EnvironmentLightingMode", "type": "unsigned int"},
        {"name": "m_EnableBakedLightmaps", "type": "bool"}, {"name": "m_EnableRealtimeLightmaps", "type": "bool", "align": true})";
    if (shape.dynamicEnv)
        gi += R"(, {"name": "m_DynamicEnv", "type": "bool", "align": true})";
    gi += "]}";
    std::string fields = MappingFields() + R"(, {"name": "m_LightProbes", "type": "PPtr<LightProbes>"},
        {"name": "m_Lightmaps", "type": "vector", "align": true, "array": {"type": "LightmapData", "version": )" +
                         std::to_string(shape.lightmapDataVersion) + R"(, "fields": [)" + lightmapFields + R"(]}},
        {"name": "m_LightmapsMode", "type": "int", "align": true}, )" + gi;
    // The current m_UseShadowmask and the old m_UseShadowMask differ in the case of one letter, so
    // they are two separate fields to a reader that matches names exactly. Tests of older settings
    // versions switch the current one off, so that the value must come from the upgrade.
    if (shape.useShadowmask)
        fields += R"(, {"name": "m_UseShadowmask", "type": "bool"})";
    if (shape.shadowMaskMode)
        fields += R"(, {"name": "m_ShadowMaskMode", "type": "int"})";
    if (shape.oldUseShadowMask)
        fields += R"(, {"name": "m_UseShadowMask", "type": "bool"})";
    return R"({"types": [{"classID": 157, "className": "LightmapSettings", "version": )" + std::to_string(shape.version) + R"(, "fields": [)" + fields +
           R"(]}], "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// Also holds values for m_ShadowMaskMode and m_UseShadowMask, which the current form does not
// have; the shape decides which fields are stored. The mapping has to be consistent or the reader
// would empty it: one system whose run of 2 covers both renderers, with one atlas and one terrain
// chunk that start at system 0.
const char* const kStoredValues = R"({
    "m_EnlightenSceneMapping": {
        "m_Renderers": [{"renderer": [0, 0], "dynamicLightmapSTInSystem": {"x": 0.5, "y": 0.5, "z": 0.25, "w": 0}, "systemId": 0},
                        {"renderer": [0, 0], "dynamicLightmapSTInSystem": {"x": 1, "y": 1, "z": 0, "w": 0}, "systemId": 0}],
        "m_Systems": [{"rendererIndex": 0, "rendererSize": 2, "atlasIndex": 0, "atlasOffsetX": 3, "atlasOffsetY": 4, "inputSystemHash": {"bytes[0]": 9}}],
        "m_Probesets": [{"bytes[1]": 5}],
        "m_SystemAtlases": [{"atlasSize": 64, "firstSystemId": 0}],
        "m_TerrainChunks": [{"firstSystemId": 0, "numChunksInX": 1, "numChunksInY": 1}]},
    "m_Lightmaps": [{}, {}],
    "m_LightmapsMode": 0,
    "m_GISettings": {"m_BounceScale": 2, "m_IndirectOutputScale": 1, "m_AlbedoBoost": 1.5, "m_TemporalCoherenceThreshold": 0.5,
                     "m_EnvironmentLightingMode": 1, "m_EnableBakedLightmaps": 1, "m_EnableRealtimeLightmaps": 0},
    "m_UseShadowmask": 0, "m_ShadowMaskMode": 2, "m_UseShadowMask": 0})";
}

TEST_F(LightmapSettingsTest, CurrentStoredFormRoundTripsByteForByteAndMatchesPythonWriter)
{
    LightmapSettings& settings = ReadPython(SettingsDescription(StoredShape{}, kStoredValues));
    EXPECT_EQ(settings.GetLightmaps().size(), 2u);
    EXPECT_EQ(settings.GetLightmapsMode(), 0);
    EXPECT_FALSE(settings.GetUseShadowmask());
    EXPECT_FLOAT_EQ(settings.GetGISettings().m_BounceScale, 2.0f);
    EXPECT_EQ(settings.GetGISettings().m_EnvironmentLightingMode, 1u);
    EXPECT_FALSE(settings.GetGISettings().m_EnableRealtimeLightmaps);
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    ASSERT_EQ(mapping.GetRenderers().size(), 2u);
    EXPECT_FLOAT_EQ(mapping.GetRenderers()[0].dynamicLightmapSTInSystem.z, 0.25f);
    ASSERT_EQ(mapping.GetSystems().size(), 1u);
    EXPECT_EQ(mapping.GetSystems()[0].atlasOffsetY, 4);
    EXPECT_EQ(mapping.GetSystems()[0].inputSystemHash.bytes[0], 9);
    EXPECT_EQ(mapping.GetProbesets()[0].bytes[1], 5);
    EXPECT_EQ(mapping.GetSystemAtlases()[0].atlasSize, 64);

    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(settings, bytes, 0);
    // Guards the subtraction below, which would wrap if the engine wrote more bytes than the whole
    // file has. The object's data ends the file, so the last bytes.size() bytes of it are
    // compared.
    ASSERT_LE(bytes.size(), m_LastFile.size());
    EXPECT_EQ(memcmp(bytes.data(), m_LastFile.data() + m_LastFile.size() - bytes.size(), bytes.size()), 0);

    // The second trip, from the engine's bytes into a new object and out again, shows that reading
    // loses nothing that writing stores.
    LightmapSettings& copy = New();
    ASSERT_TRUE(ReadObjectFromByteArray(copy, bytes, 0));
    dynamic_array<uint8_t> again;
    WriteObjectToByteArray(copy, again, 0);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(memcmp(again.data(), bytes.data(), bytes.size()), 0);
}

TEST_F(LightmapSettingsTest, OlderStoredFormsAreUpgraded)
{
    struct Case
    {
        const char* label;
        StoredShape shape;
        const char* values;
        int32_t mode;
        bool useShadowmask;
    };
    // Version 9 takes the flag from the mask mode: 2 gives true, 0 or no stored mode gives false.
    // Version 10 takes it from m_UseShadowMask. The two oldest rows also change the lightmaps
    // mode: 2 in version 8 and 0 in version 3 both become 1, while a 0 in version 9 stays 0. A new
    // object starts with the flag true, so a false here shows that the upgrade wrote it.
    const Case cases[] = {
        {"version 9, mask mode 2, no old flag", {.version = 9, .shadowMaskMode = true, .useShadowmask = false}, R"({"m_LightmapsMode": 0, "m_ShadowMaskMode": 2})", 0, true},
        {"version 9, mask mode 0", {.version = 9, .shadowMaskMode = true, .useShadowmask = false}, R"({"m_ShadowMaskMode": 0})", 0, false},
        {"version 9, no mask mode", {.version = 9, .useShadowmask = false}, R"({"m_ShadowMaskMode": 2})", 0, false},
        {"version 10, old flag false", {.version = 10, .oldUseShadowMask = true, .useShadowmask = false}, R"({"m_UseShadowMask": 0})", 0, false},
        {"version 10, old flag true", {.version = 10, .oldUseShadowMask = true, .useShadowmask = false}, R"({"m_UseShadowMask": 1})", 0, true},
        {"version 8, mode 2", {.version = 8, .useShadowmask = false}, R"({"m_LightmapsMode": 2})", 1, false},
        {"version 3, mode 0", {.version = 3, .useShadowmask = false}, R"({"m_LightmapsMode": 0})", 1, false},
    };
    for (const Case& c : cases)
    {
        LightmapSettings& settings = ReadPython(SettingsDescription(c.shape, c.values));
        EXPECT_EQ(settings.GetLightmapsMode(), c.mode) << c.label;
        EXPECT_EQ(settings.GetUseShadowmask(), c.useShadowmask) << c.label;
    }
}

TEST_F(LightmapSettingsTest, OldLightmapDataAndGISettingsAreUpgraded)
{
    // File references read as their path id, so that the slot each one lands in shows.
    PersistentManagerHooks& hooks = GetPersistentManagerHooks();
    const PersistentManagerHooks saved = hooks;
    hooks.localReferenceToInstanceID = [](int32_t, int64_t pathID) { return InstanceID(pathID); };
    StoredShape oldLightmaps;
    oldLightmaps.lightmapDataVersion = 1;
    LightmapSettings& lightmaps = ReadPython(SettingsDescription(oldLightmaps, R"({"m_Lightmaps": [{"m_Lightmap": [0, 11], "m_IndirectLightmap": [0, 12]}]})"));
    // Restored before the first ASSERT, because a failed ASSERT leaves the test and the hook would
    // stay set for later tests.
    hooks = saved;
    ASSERT_EQ(lightmaps.GetLightmaps().size(), 1u);
    EXPECT_EQ(lightmaps.GetLightmaps()[0].m_Lightmap, 11);
    EXPECT_EQ(lightmaps.GetLightmaps()[0].m_DirLightmap, 12);

    struct Case
    {
        bool storesDynamicEnv;
        const char* values;
        uint32_t mode;
    };
    // A version 1 GISettings gets its mode from m_DynamicEnv and not from the stored mode: true
    // gives 0 (realtime), false gives 1 (baked). Without the field it counts as true, so a stored
    // mode of 1 becomes 0.
    const Case cases[] = {
        {false, R"({"m_GISettings": {"m_EnvironmentLightingMode": 1}})", 0u},
        {true, R"({"m_GISettings": {"m_EnvironmentLightingMode": 0, "m_DynamicEnv": 0}})", 1u},
        {true, R"({"m_GISettings": {"m_EnvironmentLightingMode": 1, "m_DynamicEnv": 1}})", 0u},
    };
    for (const Case& c : cases)
    {
        StoredShape shape;
        shape.giVersion = 1;
        shape.dynamicEnv = c.storesDynamicEnv;
        LightmapSettings& settings = ReadPython(SettingsDescription(shape, c.values));
        EXPECT_EQ(settings.GetGISettings().m_EnvironmentLightingMode, c.mode) << c.values;
    }
}

TEST_F(LightmapSettingsTest, BakedEnvironmentWithoutBakedLightmapsIsStoredAsRealtime)
{
    for (bool baked : {false, true})
    {
        LightmapSettings& settings = New();
        settings.GetGISettings().m_EnvironmentLightingMode = 1;
        settings.GetGISettings().m_EnableBakedLightmaps = baked;
        dynamic_array<uint8_t> bytes;
        WriteObjectToByteArray(settings, bytes, 0);
        // The GI settings end the object: mode, two flags, two bytes of alignment, then the
        // shadowmask flag.
        uint32_t stored;
        // The distance from the end is 4 + 2 + 2 + 1 = 9. memcpy is used since that address need
        // not be aligned for a uint32_t.
        memcpy(&stored, bytes.data() + bytes.size() - 9, 4);
        EXPECT_EQ(stored, baked ? 1u : 0u);
        // The change is made on the way out; the live object keeps mode 1, so turning baked
        // lightmaps on later brings the baked environment back.
        EXPECT_EQ(settings.GetGISettings().m_EnvironmentLightingMode, 1u);
    }
}

TEST_F(LightmapSettingsTest, MappingWithIndicesOutsideItsArraysIsEmptiedWithOneError)
{
    // Some of these numbers would pass a careless check. 4294967295 + 2 wraps to 1 in 32 bits,
    // within the single renderer; 65536 * 65536 wraps to 0; and -1 * -1 is 1, exactly the number
    // of systems. Sums and products therefore need 64 bits, and the chunk counts need a sign check
    // of their own.
    const char* const cases[] = {
        // A system id past the systems.
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{"systemId": 1}], "m_Systems": [{"rendererIndex": 0, "rendererSize": 1}], "m_SystemAtlases": [{}]}})",
        // A renderer range past the renderers (checked without 32-bit wrap).
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}], "m_Systems": [{"rendererIndex": 4294967295, "rendererSize": 2}], "m_SystemAtlases": [{}]}})",
        // Renderer runs out of system order: a removal would cut a negative count.
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}, {}, {}], "m_Systems": [{"rendererIndex": 2, "rendererSize": 0}, {"rendererIndex": 0, "rendererSize": 1}], "m_SystemAtlases": [{}]}})",
        // A renderer outside its system's run, and one no run covers.
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}, {}], "m_Systems": [{"rendererIndex": 0, "rendererSize": 1}], "m_SystemAtlases": [{}]}})",
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}, {"systemId": 1}], "m_Systems": [{"rendererSize": 1}, {"rendererIndex": 1, "rendererSize": 0}], "m_SystemAtlases": [{}]}})",
        // An atlas no system uses: its first system would move before the systems.
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}], "m_Systems": [{"rendererSize": 1}], "m_SystemAtlases": [{}, {}]}})",
        // An atlas index past the atlases.
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}], "m_Systems": [{"rendererSize": 1, "atlasIndex": 1}], "m_SystemAtlases": [{}]}})",
        // An atlas's first system past the systems.
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}], "m_Systems": [{"rendererSize": 1}], "m_SystemAtlases": [{"firstSystemId": -1}]}})",
        // Terrain chunks past the systems, and a negative count.
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}], "m_Systems": [{"rendererSize": 1}], "m_SystemAtlases": [{}], "m_TerrainChunks": [{"numChunksInX": 65536, "numChunksInY": 65536}]}})",
        R"({"m_EnlightenSceneMapping": {"m_Renderers": [{}], "m_Systems": [{"rendererSize": 1}], "m_SystemAtlases": [{}], "m_TerrainChunks": [{"numChunksInX": -1, "numChunksInY": -1}]}})",
    };
    for (const char* values : cases)
    {
        // A new capture per case starts the error count at zero. One bad index empties the whole
        // mapping, since renderers, systems and atlases refer to one another by position and
        // dropping one entry would shift the rest.
        LogCapture log;
        LightmapSettings& settings = ReadPython(SettingsDescription(StoredShape{}, values));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << values;
        EXPECT_TRUE(log.Contains("realtime GI scene mapping")) << values;
        EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
        EXPECT_TRUE(mapping.GetRenderers().empty() && mapping.GetSystems().empty() && mapping.GetSystemAtlases().empty()) << values;
    }
}

TEST_F(LightmapSettingsTest, MappingKeepsDuplicateRenderersAndLooksUpTheFirst)
{
    LightmapSettings& settings = ReadPython(SettingsDescription(StoredShape{}, R"({"m_EnlightenSceneMapping": {
        "m_Renderers": [{"renderer": [0, 0], "systemId": 0}, {"renderer": [0, 0], "systemId": 1}],
        "m_Systems": [{"rendererIndex": 0, "rendererSize": 1}, {"rendererIndex": 1, "rendererSize": 1}], "m_SystemAtlases": [{}]}})"));
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    // Both entries carry reference 0. The array keeps both because the systems address renderers
    // by position, and removing the second would leave system 1's run past the end. The lookup has
    // one entry for the id, with the lower index.
    ASSERT_EQ(mapping.GetRenderers().size(), 2u);
    ASSERT_EQ(mapping.GetRendererLookup().size(), 1u);
    EXPECT_EQ(mapping.GetRendererLookup()[0].index, 0);
    const EnlightenRendererInformation* found = mapping.FindRendererInformation(0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->systemId, 0);
}

TEST_F(LightmapSettingsTest, AppendingLightmapsRespectsTheLimit)
{
    LightmapSettings& settings = New();
    settings.AppendLightmaps(1, nullptr, 0);
    EXPECT_TRUE(settings.GetLightmapSceneRanges().empty());

    // 65533 lightmaps have indices 0 to 65532, which stays clear of 0xFFFE and 0xFFFF, the two
    // values an index remap leaves alone. The append is all or nothing: at 65534 neither lightmaps
    // nor a range are added.
    std::vector<LightmapData> many(65534);
    {
        LogCapture log;
        EXPECT_FALSE(settings.AppendLightmaps(1, many.data(), 65534));
        EXPECT_TRUE(log.Contains("Can't append 65534 lightmaps, since that would exceed the 65533 lightmaps limit. "));
        EXPECT_TRUE(settings.GetLightmaps().empty());
        EXPECT_TRUE(settings.GetLightmapSceneRanges().empty());
    }
    EXPECT_TRUE(settings.AppendLightmaps(1, many.data(), 65533));
    EXPECT_EQ(settings.GetLightmaps().size(), 65533u);
    LogCapture log;
    // The limit applies to the total, so a full table refuses even one more and scene 2 gets no
    // range.
    EXPECT_FALSE(settings.AppendLightmaps(2, many.data(), 1));
    EXPECT_EQ(settings.GetLightmapSceneRanges().size(), 1u);
}

TEST_F(LightmapSettingsTest, RemovingSceneLightmapsAnswersTheRemap)
{
    LightmapSettings& settings = New();
    std::vector<LightmapData> a = Lightmaps(2, 1), b = Lightmaps(3, 20), c = Lightmaps(1, 40);
    // The scenes take indices 0 to 1, 2 to 4 and 5, in the order of these calls.
    settings.AppendLightmaps(10, a.data(), 2);
    settings.AppendLightmaps(11, b.data(), 3);
    settings.AppendLightmaps(12, c.data(), 1);

    // Scene 12 is last, so no lightmap moves. A handle with no range, 99, gives the same answer.
    EXPECT_EQ(settings.RemoveSceneLightmaps(12), kNoIndexRemap);
    EXPECT_EQ(settings.RemoveSceneLightmaps(99), kNoIndexRemap);
    // Scene 11's lightmaps move from 2..4 to 0..2, so indices from 2 up shift by -2.
    const uint64_t remap = settings.RemoveSceneLightmaps(10);
    EXPECT_EQ(GetRemapThreshold(remap), 2u);
    EXPECT_EQ(GetRemapShift(remap), -2);
    ASSERT_EQ(settings.GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(settings.GetLightmapSceneRanges()[0].first, 0);
    ASSERT_EQ(settings.GetLightmaps().size(), 3u);
    EXPECT_EQ(settings.GetLightmaps()[0].m_Lightmap, 20);

    // Indices below the threshold were the removed scene's own and pass unchanged. 0xFFFD is still
    // treated as an index and becomes 0xFFFB; 0xFFFE and 0xFFFF are kept, since shifting them
    // would turn them into ordinary indices.
    const struct { uint16_t before, after; } indices[] = {{0, 0}, {1, 1}, {2, 0}, {4, 2}, {0xFFFD, 0xFFFB}, {0xFFFE, 0xFFFE}, {0xFFFF, 0xFFFF}};
    for (const auto& i : indices)
        EXPECT_EQ(ApplyIndexRemap(remap, i.before), i.after) << i.before;
    EXPECT_EQ(ApplyIndexRemap(kNoIndexRemap, 5), 5);

    // Lightmaps set wholesale belong to no scene.
    settings.SetLightmaps(a.data(), a.size());
    // Scene 11's range went with the old lightmaps; a range left behind would cut into the new
    // ones here.
    EXPECT_EQ(settings.RemoveSceneLightmaps(11), kNoIndexRemap);
    EXPECT_EQ(settings.GetLightmaps().size(), 2u);
}

TEST_F(LightmapSettingsTest, AcquiredSnapshotKeepsItsTextureIds)
{
    LightmapSettings& settings = New();
    const LightmapData first{5, 0, 6};
    settings.SetLightmaps(&first, 1);
    // AcquireRenderData hands out a counted reference, so the test pairs each call with a Release.
    // Lightmap 5 resolves to 105, the empty directional slot to the black texture, and shadow mask
    // 6 sets the flag.
    SharedLightmapData& held = settings.AcquireRenderData();
    ASSERT_EQ(held.GetLightmapCount(), 1u);
    EXPECT_EQ(held.GetLightmapTextureIDs()[0].color, 105u);
    EXPECT_EQ(held.GetLightmapTextureIDs()[0].directional, kBlackTextureID);
    EXPECT_TRUE(held.m_HasShadowMask);

    const LightmapData second[] = {{8, 9, 0}, {1, 2, 0}};
    // The snapshot is held here, so the new lightmaps have to go into another one. Writing into
    // the held one would change data a reader is still using.
    settings.SetLightmaps(second, 2);
    EXPECT_EQ(held.GetLightmapCount(), 1u);
    EXPECT_EQ(held.GetLightmapTextureIDs()[0].color, 105u);
    EXPECT_TRUE(held.m_HasShadowMask);

    SharedLightmapData& now = settings.AcquireRenderData();
    EXPECT_NE(&now, &held);
    ASSERT_EQ(now.GetLightmapCount(), 2u);
    EXPECT_EQ(now.GetLightmapTextureIDs()[0].directional, 109u);
    EXPECT_FALSE(now.m_HasShadowMask);
    held.Release();
    now.Release();
}

TEST_F(LightmapSettingsTest, ModeLivesInTheSnapshotAndRefusesUnknownValues)
{
    LightmapSettings& settings = New();
    EXPECT_EQ(settings.GetLightmapsMode(), 1);
    SharedLightmapData& held = settings.AcquireRenderData();
    // The mode is part of the snapshot, so setting it has to leave the held one at 1. The refused
    // value 2 below leaves the mode at 0.
    EXPECT_TRUE(settings.SetLightmapsMode(0));
    EXPECT_FALSE(settings.SetLightmapsMode(2));
    EXPECT_EQ(settings.GetLightmapsMode(), 0);
    EXPECT_EQ(held.m_LightmapsMode, 1);
    held.Release();
}

TEST_F(LightmapSettingsTest, ResetRestoresGIDefaultsAndShadowmaskOnly)
{
    LightmapSettings& settings = New();
    const LightmapData one{1, 2, 3};
    settings.SetLightmaps(&one, 1);
    settings.SetLightmapsMode(0);
    settings.SetUseShadowmask(false);
    // gi refers to the object's own member, so the checks below read what Reset wrote.
    GISettings& gi = settings.GetGISettings();
    gi = GISettings{2.0f, 3.0f, 4.0f, 5.0f, 1, false, false};
    settings.Reset();
    EXPECT_FLOAT_EQ(gi.m_BounceScale, 1.0f);
    EXPECT_FLOAT_EQ(gi.m_IndirectOutputScale, 1.0f);
    EXPECT_FLOAT_EQ(gi.m_AlbedoBoost, 1.0f);
    EXPECT_FLOAT_EQ(gi.m_TemporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(gi.m_EnvironmentLightingMode, 0u);
    EXPECT_TRUE(gi.m_EnableBakedLightmaps);
    EXPECT_TRUE(gi.m_EnableRealtimeLightmaps);
    EXPECT_TRUE(settings.GetUseShadowmask());
    EXPECT_EQ(settings.GetLightmaps().size(), 1u);
    EXPECT_EQ(settings.GetLightmapsMode(), 0);
}

TEST(GISettings, RealtimeEnvironmentLighting)
{
    struct Case
    {
        uint32_t mode;
        bool baked, realtime, expected;
    };
    // The rule is: realtime lightmaps enabled, and either mode 0 or baked lightmaps disabled. {1,
    // false, true} is realtime for the latter reason, which agrees with the mode such settings are
    // stored with.
    const Case cases[] = {
        {0, true, true, true}, {1, true, true, false}, {1, false, true, true}, {0, true, false, false}, {1, false, false, false},
    };
    for (const Case& c : cases)
    {
        GISettings gi;
        gi.m_EnvironmentLightingMode = c.mode;
        gi.m_EnableBakedLightmaps = c.baked;
        gi.m_EnableRealtimeLightmaps = c.realtime;
        EXPECT_EQ(gi.UsesRealtimeEnvironmentLighting(), c.expected) << c.mode << c.baked << c.realtime;
    }
    EXPECT_TRUE(GISettings().UsesRealtimeEnvironmentLighting());
}

TEST_F(LightmapSettingsTest, NewActiveSceneInheritsLightmapsButKeepsItsOwnModeAndGISettings)
{
    LightmapSettings& previous = New();
    std::vector<LightmapData> lightmaps = Lightmaps(2);
    previous.AppendLightmaps(5, lightmaps.data(), 2);
    previous.SetLightProbes(77);
    previous.GetEnlightenSceneMapping().GetProbesets().push_back(Hash128{});
    const LightmapTextureIDs realtime[] = {{1, 2, 3}};
    // Realtime ids are given as GPU ids and skip the resolver, so shadow mask 3 comes back as 3.
    // Baked lightmap 1 has colour reference 4 and does go through it, giving 104.
    previous.SetRealtimeLightmapTextureIDs(realtime, 1);
    previous.SetLightmapsMode(kNonDirectionalLightmapsMode);
    previous.GetGISettings().m_BounceScale = 3.0f;
    previous.SetUseShadowmask(false);

    LightmapSettings& next = New();
    // The mode lives in the same snapshot as the textures, so simply sharing previous's snapshot
    // would bring its mode along; the textures are taken over while next's own mode stays.
    next.InheritLightmapState(previous);
    EXPECT_EQ(next.GetLightmaps().size(), 2u);
    ASSERT_EQ(next.GetLightmapSceneRanges().size(), 1u);
    EXPECT_EQ(next.GetLightmapSceneRanges()[0].sceneHandle, 5);
    EXPECT_EQ(next.GetLightProbesInstanceID(), 77);
    EXPECT_EQ(next.GetEnlightenSceneMapping().GetProbesets().size(), 1u);
    SharedLightmapData& data = next.AcquireRenderData();
    ASSERT_EQ(data.GetRealtimeLightmapCount(), 1u);
    EXPECT_EQ(data.GetRealtimeLightmapTextureIDs()[0].shadowMask, 3u);
    EXPECT_EQ(data.GetLightmapTextureIDs()[1].color, 104u);
    data.Release();
    EXPECT_EQ(next.GetLightmapsMode(), kDirectionalLightmapsMode);
    EXPECT_FLOAT_EQ(next.GetGISettings().m_BounceScale, 1.0f);
    EXPECT_TRUE(next.GetUseShadowmask());

    // The same manager on both sides keeps its data.
    next.InheritLightmapState(next);
    EXPECT_EQ(next.GetLightmaps().size(), 2u);
    // The realtime ids are checked too, since a copy that reset its target first would lose them
    // along with the lightmaps.
    SharedLightmapData& again = next.AcquireRenderData();
    EXPECT_EQ(again.GetRealtimeLightmapCount(), 1u);
    again.Release();
}

namespace
{
// Texture 5 is an RGBM lightmap in sRGB; nothing else resolves.
bool FakeDecodeInputs(InstanceID texture, int32_t& usageMode, int32_t& colorSpace)
{
    // The outputs are filled even when the result is false, so a caller that ignored the result
    // would treat texture 6 as RGBM; the test expects usage mode 0 for it.
    usageMode = 5;
    colorSpace = 1;
    return texture == 5;
}
// The colour space query is a plain function without context, so the test changes its answer
// through this variable.
int32_t s_ProjectColorSpace = kGammaColorSpace;
int32_t ProjectColorSpace() { return s_ProjectColorSpace; }
class HighRangeRealtimeGI final : public IRealtimeGI
{
public:
    bool UsesHighRangeOutput() override { return true; }
};
}

TEST_F(LightmapSettingsTest, DecodeVectorsFollowTheFirstLightmapAndTheProjectColourSpace)
{
    GetLightmapSettingsServices().textureDecodeInputs = &FakeDecodeInputs;
    SetActiveColorSpaceQuery(&ProjectColorSpace);
    struct Case
    {
        InstanceID firstLightmap;  // 0: no lightmaps
        int32_t project;
        int usageMode;
        bool linear;
    };
    // Linear is expected when the first lightmap is sRGB and the project is linear, as in the
    // first row. The second row has the same texture in a gamma project. Texture 6 does not
    // resolve and 0 means no lightmap; both fall back to usage mode 0 and not linear.
    const Case cases[] = {{5, kLinearColorSpace, 5, true}, {5, kGammaColorSpace, 5, false}, {6, kLinearColorSpace, 0, false}, {0, kLinearColorSpace, 0, false}};
    for (const Case& c : cases)
    {
        LightmapSettings& settings = New();
        const LightmapData first{c.firstLightmap, 0, 0};
        settings.SetLightmaps(&first, c.firstLightmap != 0 ? 1 : 0);
        s_ProjectColorSpace = c.project;
        Vector4f values, expected;
        settings.GetLightmapDecodeValues(values);
        // The expected vector comes from the engine's own function, so these rows check which
        // inputs are chosen and not the numbers.
        GetTextureHDRDecodeValues(expected, c.usageMode, c.linear);
        EXPECT_EQ(values, expected) << c.firstLightmap << " " << c.project;
    }

    Vector4f realtime;
    s_ProjectColorSpace = kGammaColorSpace;
    LightmapSettings::GetRealtimeLightmapDecodeValues(realtime);
    EXPECT_EQ(realtime, Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f));
    s_ProjectColorSpace = kLinearColorSpace;
    HighRangeRealtimeGI highRange;
    SetRealtimeGIInterface(&highRange);
    LightmapSettings::GetRealtimeLightmapDecodeValues(realtime);
    EXPECT_EQ(realtime, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    // highRange is a local and the interface pointer outlives the test, so it is cleared before
    // the object goes. TearDown resets the lightmap services but not this pointer or the colour
    // space query.
    SetRealtimeGIInterface(nullptr);
    SetActiveColorSpaceQuery(nullptr);
}
