// The graphics settings manager: defaults, built-in shader kinds, custom shader materials, the
// light flags and their refresh, the pipeline asset, tiers, shader define sets and the stored
// form with its damaged and older variants.
#include <cstdlib>
#include <cstring>
#include "Runtime/ShaderRuntime/ShaderVariantCollection.h"
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Testing/Graphics/LightTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Core/Hooks/HookTables.h"

using lighttest::LightTest;

namespace
{
// The cleanup hook is a plain function without a context argument, so its count has to be static.
// The test that uses it resets it to zero.
int s_PipelineCleanups = 0;
void CountPipelineCleanup() { ++s_PipelineCleanups; }

// Stored settings of the given version: the sort mode, one define element whose tier-1 bitset
// holds the given words (the stored count given separately), then both light flags.
std::string SettingsDescription(int version, const std::string& tier1Count, const std::string& tier1Words, bool flags)
{
    // The text describes a type tree and one object for the Python writer. Fields stand in the
    // order of the stored form: built-in records, shader lists, references, sort mode and axis,
    // tiers, define sets and flags. The pieces end with a comma because more fields follow them.
    std::string builtin;
    for (const char* name : {"m_Deferred", "m_DeferredReflections", "m_ScreenSpaceShadows", "m_LegacyDeferred", "m_DepthNormals", "m_MotionVectors", "m_LightHalo", "m_LensFlare"})
        builtin += std::string(R"({"name": ")") + name + R"(", "type": "BuiltinShaderSettings", "fields": [{"name": "m_Mode", "type": "int"}, {"name": "m_Shader", "type": "PPtr<Shader>"}]}, )";
    std::string tiers;
    // A tier is three integers and four bools, which makes 16 bytes; the align mark on the last
    // bool closes the record.
    for (const char* name : {"m_TierSettings_Tier1", "m_TierSettings_Tier2", "m_TierSettings_Tier3"})
        tiers += std::string(R"({"name": ")") + name + R"(", "type": "TierGraphicsSettings", "fields": [{"name": "renderingPath", "type": "int"}, {"name": "hdrMode", "type": "int"},
            {"name": "realtimeGICPUUsage", "type": "int"}, {"name": "useCascadedShadowMaps", "type": "bool"}, {"name": "prefer32BitShadowMaps", "type": "bool"},
            {"name": "enableLPPV", "type": "bool"}, {"name": "useHDR", "type": "bool", "align": true}]}, )";
    // Shared by the three tiers' bitsets, which are stored as a word count followed by the words.
    const char* bitset = R"("type": "fixed_bitset", "align": true, "array": {"type": "unsigned int"})";
    std::string fields = builtin + R"({"name": "m_AlwaysIncludedShaders", "type": "vector", "element": "int", "align": true},
        {"name": "m_PreloadedShaders", "type": "vector", "element": "int", "align": true},
        {"name": "m_SpritesDefaultMaterial", "type": "PPtr<Material>"}, {"name": "m_CustomRenderPipeline", "type": "PPtr<MonoBehaviour>"},
        {"name": "m_TransparencySortMode", "type": "int"},
        {"name": "m_TransparencySortAxis", "type": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]}, )" +
                         tiers + R"({"name": "m_ShaderDefinesPerShaderCompiler", "type": "vector", "align": true, "array": {"type": "PlatformShaderDefines", "fields": [
            {"name": "shaderPlatform", "type": "int"}, {"name": "defines_Tier1", )" + bitset + R"(}, {"name": "defines_Tier2", )" + bitset + R"(},
            {"name": "defines_Tier3", )" + bitset + R"(}]}},
        {"name": "m_LightsUseLinearIntensity", "type": "bool"}, {"name": "m_LightsUseColorTemperature", "type": "bool"})";
    // Both light flags get the same value, so a single expectation covers the two.
    const std::string flag = flags ? "1" : "0";
    // Tier 1 is written with its count apart from its items, so that a test can store a count that
    // does not match the words present. Tiers 2 and 3 are plain lists holding 5 and 6, which show
    // whether reading continued at the right place.
    return R"({"types": [{"classID": 30, "className": "GraphicsSettings", "version": )" + std::to_string(version) + R"(, "fields": [)" + fields +
           R"(]}], "objects": [{"id": 1, "type": 0, "values": {"m_Deferred": {"m_Mode": 0}, "m_TransparencySortMode": 3, "m_TransparencySortAxis": {"x": 1, "y": 0, "z": 0},
             "m_TierSettings_Tier3": {"renderingPath": 3, "useHDR": 1},
             "m_ShaderDefinesPerShaderCompiler": [{"shaderPlatform": 17, "defines_Tier1": {"count": )" + tier1Count + R"(, "items": [)" + tier1Words +
           R"(]}, "defines_Tier2": [5], "defines_Tier3": [6]}], "m_LightsUseLinearIntensity": )" + flag + R"(, "m_LightsUseColorTemperature": )" + flag + "}}]}";
}

// Writes the description to a file image with the Python tool and reads object 1 from it into the
// given settings. It returns false when the tool yields nothing, the file cannot be opened or the
// read fails.
bool ReadSettingsFromPython(GraphicsSettings& settings, const std::string& description)
{
    std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    if (file.empty())
        return false;
    SerializedFile* serialized = SerializedFile::Create();
    if (serialized->OpenFromMemory(file.data(), file.size(), 0) != kSerializedFileLoadSucceeded)
    {
        serialized->Release();
        return false;
    }
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    const bool read = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, settings);
    serialized->Release();
    // A read that did not go through the stored type tree counts as a failure too, as the cases
    // are about matching stored fields to current ones.
    return read && throughTree;
}

// The runtime form of a stored shader: one sub-shader per stored one, with as many passes.
ParsedShader* BuildSettingsTestShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>&, bool, Shader*)
{
    // Passes are matched in number alone, because the pass check under test needs nothing else.
    // The result is handed over to the caller.
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    for (const SerializedSubShader& stored : serialized.m_SubShaders)
    {
        SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
        for (size_t i = 0; i < stored.m_Passes.size(); ++i)
            subShader->AppendPass(TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal));
        // Appended once its passes are in place, so the parsed shader receives finished
        // sub-shaders.
        parsed->AppendSubShader(subShader);
    }
    return parsed;
}

// Makes a shader whose single sub-shader has the given number of passes. The parsed form comes
// from the builder, so the builder is set before the shader awakes. It stays set afterwards, and
// the calling test has to reset it and destroy the shader.
Shader* NewShaderWithPasses(int passCount)
{
    SetParsedShaderBuilder(&BuildSettingsTestShader);
    Shader* shader = NewObject<Shader>();
    SerializedSubShader& subShader = shader->GetSerializedForm()->m_SubShaders.emplace_back();
    for (int i = 0; i < passCount; ++i)
        subShader.m_Passes.emplace_back();
    // The threaded step comes before the main one, as for an object loaded from disk.
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    return shader;
}

// The lights refreshed so far: the camera library's refresh, counting the lights it reaches.
size_t s_RefreshedLights = 0;
// A running total over lights, not over calls: one refresh with two lights adds 2. Tests therefore
// compare differences.
size_t RefreshCount() { return s_RefreshedLights; }

void CountAndRefreshAllLights()
{
    // Counts the Light objects that exist at this moment, then passes on to the real refresh so
    // that the lights still react as usual.
    dynamic_array<Object*, 16> lights;
    Object::FindObjectsOfType(Light::GetTypeStatic(), lights);
    s_RefreshedLights += lights.size();
    RefreshAllLights();
}

// Installs the counting refresh for one test.
struct CountedLightRefresh
{
    // Resets the total and installs the hook; the destructor removes it again even when a failed
    // assertion leaves the test early. It has to exist before the settings change, or those
    // refreshes are not counted.
    CountedLightRefresh()
    {
        s_RefreshedLights = 0;
        GetGraphicsSettingsHooks().refreshAllLights = &CountAndRefreshAllLights;
    }
    ~CountedLightRefresh() { GetGraphicsSettingsHooks().refreshAllLights = nullptr; }
};
}

TEST_F(LightTest, GraphicsSettingsSmartResetAndKinds)
{
    InstallGraphicsSettings();
    // These values are moved away from their defaults first, so that the checks after the reset
    // can tell a real reset from values that were never touched.
    settings->SetLightsUseLinearIntensity(true);
    settings->SetTransparencySortAxis(Vector3f(1, 0, 0));
    settings->GetTierSettings(1).useHDR = true;
    settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Mode = 0;
    settings->SmartReset();
    // The mode of the lens flare record was set to 0 above and has to be back at 1, like the
    // records that were left alone.
    for (int32_t kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        EXPECT_EQ(settings->GetBuiltinShaderSettings(kind).m_Mode, 1) << kind;
    EXPECT_TRUE(cameratest::Near(settings->GetTransparencySortAxis(), Vector3f(0, 0, 1)));
    EXPECT_EQ(settings->GetTransparencySortMode(), 0);
    EXPECT_FALSE(settings->GetLightsUseLinearIntensity());
    EXPECT_FALSE(settings->GetLightsUseColorTemperature());
    EXPECT_FALSE(settings->GetTierSettings(1).useHDR);
    EXPECT_TRUE(settings->GetPreloadedShaders().empty());

    BuiltinShaderSettings* deferred = &settings->GetBuiltinShaderSettings(kBuiltinShaderDeferred);
    // Kinds outside the table, here 8 and -1, are answered with the deferred record and not with
    // memory beyond the array.
    EXPECT_EQ(&settings->GetBuiltinShaderSettings(8), deferred);
    EXPECT_EQ(&settings->GetBuiltinShaderSettings(-1), deferred);
    // The write through kind 9 shows up in the deferred record, so the accessor returns a
    // reference to that record and not a copy.
    settings->GetBuiltinShaderSettings(9).m_Mode = 0;
    EXPECT_EQ(deferred->m_Mode, 0);
    EXPECT_NE(&settings->GetBuiltinShaderSettings(4), &settings->GetBuiltinShaderSettings(5));
}

// Asking before the manager is loaded is a caller's ordering fault: it is logged and answered with
// the defaults, never a null dereference; the loaded manager is answered once it is there.
TEST_F(LightTest, GraphicsSettingsBeforeTheManagerIsLoadedAreTheDefaults)
{
    // The test depends on an empty slot, so it checks this before asking for the settings.
    ASSERT_EQ(GetGraphicsSettingsPtr(), nullptr);
    {
        LogCapture log;
        // The call gives usable settings with default values and logs a single error, so callers
        // can go on with the reference.
        GraphicsSettings& unloaded = GetGraphicsSettings();
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
        EXPECT_TRUE(log.Contains("asked for before they were loaded")) << log.All();
        EXPECT_EQ(unloaded.GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Mode, 1);
        EXPECT_EQ(unloaded.GetTransparencySortMode(), 0);
        EXPECT_EQ(GetGraphicsSettingsPtr(), nullptr) << "the stand-in takes no slot";
    }
    InstallGraphicsSettings();
    // A new capture that starts after the manager is installed, so the error from the first part
    // does not count here.
    LogCapture log;
    EXPECT_EQ(&GetGraphicsSettings(), settings);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
}

TEST_F(LightTest, LightFlagsRefreshEveryLightOncePerChange)
{
    // Declared first, so the counting hook is in place before the settings are installed and is
    // removed when the test ends.
    CountedLightRefresh counted;
    InstallGraphicsSettings();
    Light* first = NewLight(true);
    Light* second = NewLight(true);
    first->SetDrawHalo(true);
    second->SetDrawHalo(true);
    // Taken after both lights are set up, so that refreshes from creating them are left out.
    size_t before = RefreshCount();
    // The flag is already false, and setting it to the value it has must not refresh anything.
    settings->SetLightsUseLinearIntensity(false);
    EXPECT_EQ(RefreshCount(), before);
    settings->SetLightsUseLinearIntensity(true);
    // One refresh that reaches two lights adds 2. The second flag adds another 2, so the total is
    // 4 above the start.
    EXPECT_EQ(RefreshCount(), before + 2);
    settings->SetLightsUseColorTemperature(true);
    EXPECT_EQ(RefreshCount(), before + 4);
}

TEST_F(LightTest, CustomShaderMaterialNeedsEnoughPasses)
{
    InstallGraphicsSettings();
    // A reference into the manager's table: each shader assigned to it below changes the settings
    // themselves.
    BuiltinShaderSettings& record = settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors);
    // Passed by reference and carried through the whole test. The check leaves it null on failure,
    // creates it on the first success and reuses it later.
    Material* material = nullptr;
    record.ValidateCustomShader(material, 3);
    EXPECT_EQ(material, nullptr) << "no shader: nothing happens";

    // A shader without a parsed form has no sub-shader to pass the check.
    Shader* shader = NewObject<Shader>();
    record.m_Shader = shader;
    {
        LogCapture log;
        record.ValidateCustomShader(material, 3);
        EXPECT_EQ(log.Count("This custom render path shader needs to have at least 3 passes."), 1u);
        ASSERT_EQ(log.Entries().size(), 1u);
        // The message carries the shader's instance ID, which ties it to the object that has too
        // few passes.
        EXPECT_EQ(log.Entries()[0].instanceId, shader->GetInstanceID());
    }
    EXPECT_EQ(material, nullptr);
    DestroySingleObject(shader);

    Shader* twoPasses = NewShaderWithPasses(2);
    // Confirms that the builder ran. Without a parsed form the shader would fail the check for the
    // reason already tested above, not for its two passes.
    ASSERT_NE(twoPasses->GetParsedForm(), nullptr);
    record.m_Shader = twoPasses;
    {
        LogCapture log;
        record.ValidateCustomShader(material, 3);
        EXPECT_EQ(log.Count("This custom render path shader needs to have at least 3 passes."), 1u);
    }
    EXPECT_EQ(material, nullptr) << "too few passes: no material is made";

    // Exactly the required number of passes is enough; the limit is inclusive.
    Shader* threePasses = NewShaderWithPasses(3);
    record.m_Shader = threePasses;
    record.ValidateCustomShader(material, 3);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), threePasses);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    Material* first = material;
    // Same shader and an existing material: the call keeps the material and makes no second one.
    record.ValidateCustomShader(material, 3);
    EXPECT_EQ(material, first);

    Shader* other = NewShaderWithPasses(4);
    record.m_Shader = other;
    record.ValidateCustomShader(material, 3);
    EXPECT_EQ(material, first) << "the material is switched, not replaced";
    EXPECT_EQ(material->GetShader(), other);
    // The material goes before the shaders it has used. The builder is global, so it is reset to
    // keep later tests from picking it up.
    DestroySingleObject(material);
    SetParsedShaderBuilder(nullptr);
    for (Shader* s : {twoPasses, threePasses, other})
        DestroySingleObject(s);
}

TEST_F(LightTest, RenderPipelineAndSpriteMaterial)
{
    InstallGraphicsSettings();
    // The counter is static and may hold a value from an earlier run, so it starts from zero here.
    s_PipelineCleanups = 0;
    GetGraphicsSettingsHooks().cleanupRenderPipeline = &CountPipelineCleanup;
    // A plain game object takes the place of a pipeline asset, since the setter works with an
    // instance ID and with whether that object still exists.
    GameObject* asset = NewObject<GameObject>();
    settings->SetCustomRenderPipeline(asset->GetInstanceID());
    // There was no pipeline before this one, so there is nothing to clean up.
    EXPECT_EQ(s_PipelineCleanups, 0);
    settings->SetCustomRenderPipeline(asset->GetInstanceID());
    EXPECT_EQ(s_PipelineCleanups, 1) << "the same asset still cleans up first";
    EXPECT_EQ(settings->GetCustomRenderPipeline(), asset->GetInstanceID());
    // Destroyed while the settings still hold its ID, so the next call finds an old pipeline that
    // no longer resolves to an object.
    DestroySingleObject(asset);
    settings->SetCustomRenderPipeline(kInstanceIDNone);
    EXPECT_EQ(s_PipelineCleanups, 1) << "an asset that no longer exists is not cleaned up";

    // The number is a made-up ID. It comes back unchanged, so the getter returns the stored ID
    // without needing a live object behind it.
    settings->SetSpritesDefaultMaterialID(42);
    EXPECT_EQ(settings->GetSpritesDefaultMaterial(), 42);
    // Static, because the query below is a function without captures and can reach the material in
    // no other way.
    static Material* s_PipelineSpriteMaterial = nullptr;
    s_PipelineSpriteMaterial = Material::CreateMaterial(nullptr, 0);
    // The query answers kind 7 alone, so the sprite material is found only if the getter asks for
    // that kind. A null answer falls back to the stored ID.
    SetRenderPipelineDefaultMaterialQuery([](int32_t kind) { return kind == 7 ? s_PipelineSpriteMaterial : nullptr; });
    EXPECT_EQ(settings->GetSpritesDefaultMaterial(), s_PipelineSpriteMaterial->GetInstanceID()) << "the pipeline's 2D material comes first";
    // The query is removed before its material is destroyed, so it cannot hand out a dead object.
    SetRenderPipelineDefaultMaterialQuery(nullptr);
    EXPECT_EQ(settings->GetSpritesDefaultMaterial(), 42);
    DestroySingleObject(s_PipelineSpriteMaterial);
    ClearHooks(GetGraphicsSettingsHooks());
}

TEST_F(LightTest, TiersAndShaderDefines)
{
    InstallGraphicsSettings();
    // Tiers are counted from 0, so 2 is the last of the three. It gets a value that tells it apart
    // from the others.
    settings->GetTierSettings(2).renderingPath = 3;
    GetGraphicsCaps().activeTier = 2;
    EXPECT_EQ(settings->GetActiveTierSettings().renderingPath, 3);
    // Too high a tier ends at the last one and a negative tier at the first: 9 gives 2 and -4
    // gives 0.
    GetGraphicsCaps().activeTier = 9;
    EXPECT_EQ(&settings->GetActiveTierSettings(), &settings->GetTierSettings(2)) << "scripts' out-of-range tiers are clamped";
    GetGraphicsCaps().activeTier = -4;
    EXPECT_EQ(&settings->GetActiveTierSettings(), &settings->GetTierSettings(0));
    // Back to tier 2, so that the rest of the test does not run with a tier out of range.
    GetGraphicsCaps().activeTier = 2;

    // Cameras take the sort defaults from the settings.
    settings->SetTransparencySortMode(2);
    // Starts at 0, so the 2 checked below must have come from the settings.
    int32_t mode = 0;
    Vector3f axis;
    GetTransparencySortDefaults(mode, axis);
    EXPECT_EQ(mode, 2);

    // Derived from the test device's renderer, so that one of the sets below matches the platform
    // that is selected.
    const int32_t platform = int32_t(GetShaderCompilerPlatform(device->GetRenderer()));
    dynamic_array<PlatformShaderDefines>& sets = settings->GetShaderDefinesPerShaderCompiler();
    // The first set belongs to another platform and must be passed over. The other two both match;
    // the first of them has bit 5 of tier 2 alone, the second has all 32 bits.
    sets.push_back(PlatformShaderDefines{platform + 1, {1, 1, 1}});
    sets.push_back(PlatformShaderDefines{platform, {0, 0, 1u << 5}});
    sets.push_back(PlatformShaderDefines{platform, {0, 0, 0xFFFFFFFFu}});
    EXPECT_FALSE(settings->HasShaderDefine(2, 5)) << "nothing selected yet";
    settings->SelectPlatformShaderDefines();
    EXPECT_TRUE(settings->HasShaderDefine(2, 5));
    // Define 4 is missing from the first matching set and present in the second, so a false answer
    // shows that the first match is used and the two are not merged.
    EXPECT_FALSE(settings->HasShaderDefine(2, 4));
    EXPECT_FALSE(settings->HasShaderDefine(1, 5));
    // Valid tiers are 0 to 2 and valid defines 0 to 31. The pairs go past either end, or past both
    // at once. A define of 32 has to be refused before any shift, as shifting a 32-bit value by 32
    // is undefined in C++.
    for (auto [tier, define] : {std::pair{7, 40}, std::pair{3, 5}, std::pair{-1, 5}, std::pair{2, 32}, std::pair{2, -1}})
        EXPECT_FALSE(settings->HasShaderDefine(tier, define)) << tier << " " << define;
}

TEST_F(LightTest, GraphicsSettingsStreamedForm)
{
    InstallGraphicsSettings();
    dynamic_array<uint8_t> empty;
    // Written before an element is added; the difference in size from the second write is then the
    // size of one element.
    WriteObjectToByteArray(*settings, empty);
    settings->GetShaderDefinesPerShaderCompiler().push_back(PlatformShaderDefines{17, {1, 2, 3}});
    settings->SetLightsUseColorTemperature(true);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*settings, bytes);
    // The 28 bytes are 4 for the platform and three bitsets of 8, each a word count of 4 bytes and
    // one word of 4 bytes.
    ASSERT_EQ(bytes.size(), empty.size() + 28) << "one define element takes 28 bytes";
    // 8 built-in records of 16 bytes, two empty lists, two references, the sort mode and axis,
    // three tiers of 16 bytes and the define count come before the element.
    const size_t element = bytes.size() - 2 - 28;
    // The sum is 228: 128 for the built-in records, 8 for the lists, 24 for the references, 16 for
    // the sort mode and axis, 48 for the tiers and 4 for the define count.
    EXPECT_EQ(element, 8 * 16 + 4 + 4 + 12 + 12 + 4 + 12 + 3 * 16 + 4u);
    int32_t word = 0;
    // Skipping the 4 bytes of the platform leads to the word count of the first bitset.
    memcpy(&word, bytes.data() + element + 4, 4);
    EXPECT_EQ(word, 1) << "each bitset stores a word count of 1";
    // The last byte is the colour temperature flag, which was switched on above.
    EXPECT_EQ(bytes[bytes.size() - 1], 1);

    GraphicsSettings* copy = NewObject<GraphicsSettings>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    ASSERT_EQ(copy->GetShaderDefinesPerShaderCompiler().size(), 1u);
    EXPECT_EQ(copy->GetShaderDefinesPerShaderCompiler()[0].defines[2], 3u);
    EXPECT_TRUE(copy->GetLightsUseColorTemperature());

    // A stored word count of 2: the word keeps its value and the stream moves past both words.
    const uint32_t stored[3] = {2, 0xAAAAAAAAu, 0xBBBBBBBBu};
    dynamic_array<uint8_t> two;
    // One extra word of 4 bytes is all that the changed stream adds.
    two.resize_uninitialized(bytes.size() + 4);
    memcpy(two.data(), bytes.data(), element + 4);
    // The 12 bytes hold the count of 2 and two words, in place of the 8 bytes of the original
    // count and word.
    memcpy(two.data() + element + 4, stored, 12);
    // The rest of the original starts at element + 12, after the platform and the first bitset,
    // and moves on by 4. That leaves 30 - 12 = 18 bytes: two bitsets and the two flags.
    memcpy(two.data() + element + 16, bytes.data() + element + 12, bytes.size() - element - 12);
    GraphicsSettings* fromTwo = NewObject<GraphicsSettings>();
    ASSERT_TRUE(ReadObjectFromByteArray(*fromTwo, two));
    ASSERT_EQ(fromTwo->GetShaderDefinesPerShaderCompiler().size(), 1u);
    // The word of a new element is 0 and stays so, as neither stored word is taken when the count
    // does not match. The values 2 and 3 after it prove that the reader skipped both words and not
    // just one.
    EXPECT_EQ(fromTwo->GetShaderDefinesPerShaderCompiler()[0].defines[0], 0u);
    EXPECT_EQ(fromTwo->GetShaderDefinesPerShaderCompiler()[0].defines[1], 2u);
    EXPECT_EQ(fromTwo->GetShaderDefinesPerShaderCompiler()[0].defines[2], 3u);
    EXPECT_TRUE(fromTwo->GetLightsUseColorTemperature());

    // A hostile count is refused against the bytes that are left.
    dynamic_array<uint8_t> hostile(bytes);
    // 2^30 words would take 4 GiB, while 22 bytes follow the count in this stream. The reader has
    // to compare the two before it trusts the count.
    const uint32_t huge = 1u << 30;
    memcpy(hostile.data() + element + 4, &huge, 4);
    GraphicsSettings* fromHostile = NewObject<GraphicsSettings>();
    {
        LogCapture log;
        (void)ReadObjectFromByteArray(*fromHostile, hostile);
        // The return value is ignored on purpose; what counts is that the read comes back and logs
        // at least one error.
        EXPECT_GE(log.CountOfType(kLogTypeError), 1u);
    }
    for (GraphicsSettings* s : {copy, fromTwo, fromHostile})
        DestroySingleObject(s);
}

TEST_F(LightTest, GraphicsSettingsFromPythonFiles)
{
    CountedLightRefresh counted;
    InstallGraphicsSettings();
    // With one light in the scene, each flag that changes adds 1 to the refresh total.
    Light* light = NewLight(true);
    light->SetDrawHalo(true);
    struct Case
    {
        int version;
        bool flags;
        const char *count, *words;
        bool expectFlags;
        size_t refreshes;
        uint32_t tier1;
    };
    // The first case is the plain one: both flags are read and refresh the light, 2 in total.
    // Version 10 ignores the stored flags, so nothing is refreshed. A count of 2 leaves the tier 1
    // word at 0, while the fields after it are still read. The last count far exceeds the single
    // word stored and must not spoil the object as a whole.
    const Case cases[] = {
        {12, true, "1", "4", true, 2, 4u},
        {10, true, "1", "4", false, 0, 4u},
        {12, true, "2", "4, 8", true, 2, 0u},
        {12, false, "1073741824", "4", false, 0, 0u},
    };
    for (const Case& c : cases)
    {
        GraphicsSettings* target = NewObject<GraphicsSettings>();
        // The target is made the current manager before the read, so a refresh during the read
        // meets the settings being loaded and not the fixture's.
        SetManagerInContext(kGraphicsSettingsSlot, target);
        const size_t before = RefreshCount();
        LogCapture log;
        const bool read = ReadSettingsFromPython(*target, SettingsDescription(c.version, c.count, c.words, c.flags));
        const std::string label = std::to_string(c.version) + " count " + c.count;
        EXPECT_TRUE(read) << label;
        EXPECT_EQ(target->GetLightsUseLinearIntensity(), c.expectFlags) << label;
        EXPECT_EQ(target->GetLightsUseColorTemperature(), c.expectFlags) << label;
        EXPECT_EQ(RefreshCount() - before, c.refreshes) << label;
        // The stored mode is 0 while the default is 1, so this value can only come from the file.
        // The sort mode of 3 differs from its default of 0 in the same way.
        EXPECT_EQ(target->GetBuiltinShaderSettings(kBuiltinShaderDeferred).m_Mode, 0) << label;
        EXPECT_EQ(target->GetTransparencySortMode(), 3) << label;
        EXPECT_EQ(target->GetTierSettings(2).renderingPath, 3) << label;
        EXPECT_TRUE(target->GetTierSettings(2).useHDR) << label;
        // An assertion and not an expectation, because the next line indexes the first element.
        ASSERT_EQ(target->GetShaderDefinesPerShaderCompiler().size(), 1u) << label;
        const PlatformShaderDefines& defines = target->GetShaderDefinesPerShaderCompiler()[0];
        EXPECT_EQ(defines.shaderPlatform, 17) << label;
        EXPECT_EQ(defines.defines[0], c.tier1) << label;
        // True for the counts "1" and "2" and false for the huge one, which starts with 1 and has
        // more digits. For that count the test makes no claim about the other two tiers.
        if (c.count[0] != '1' || c.count[1] == '\0')
        {
            EXPECT_EQ(defines.defines[1], 5u) << label;
            EXPECT_EQ(defines.defines[2], 6u) << label;
        }
        // The fixture's settings return to the slot before the target is destroyed, so the slot
        // does not point at a dead object.
        SetManagerInContext(kGraphicsSettingsSlot, settings);
        DestroySingleObject(target);
    }
}

TEST_F(LightTest, StartupWarmsUpLivePreloadedCollectionsAndSelectsDefines)
{
    InstallGraphicsSettings();
    // Listed: none, a collection that is gone, a game object and a live collection; one more
    // live collection is not listed.
    ShaderVariantCollection* live = NewObject<ShaderVariantCollection>();
    ShaderVariantCollection* unlisted = NewObject<ShaderVariantCollection>();
    ShaderVariantCollection* gone = NewObject<ShaderVariantCollection>();
    GameObject* notACollection = NewObject<GameObject>();
    // The ID is read before the collection is destroyed, to have an entry that once was valid and
    // now leads nowhere.
    const InstanceID goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    auto& preloaded = settings->GetPreloadedShaders();
    // The resize leaves the new elements uninitialised, so all four IDs have to be written before
    // the list is used.
    preloaded.resize_uninitialized(4);
    preloaded[0].id = kInstanceIDNone;
    preloaded[1].id = goneID;
    preloaded[2].id = notACollection->GetInstanceID();
    preloaded[3].id = live->GetInstanceID();
    // The live collection stands last, behind three entries that cannot be used, so a loop that
    // stopped at the first bad one would fail the check. The unlisted collection shows that
    // warm-up follows the list and not every collection in memory.
    WarmUpSettingsShaders();
    EXPECT_TRUE(live->IsWarmedUp());
    EXPECT_FALSE(unlisted->IsWarmedUp());

    // Define 0 of tier 0 for the null renderer's platform. The renderer is passed to the selection
    // below as an argument.
    settings->GetShaderDefinesPerShaderCompiler().push_back(PlatformShaderDefines{int32_t(GetShaderCompilerPlatform(kGfxRendererNull)), {1, 0, 0}});
    SelectSettingsShaderDefines(kGfxRendererNull);
    EXPECT_TRUE(settings->HasShaderDefine(0, 0));
    // The hook table is global, so it is emptied before the next test.
    ClearHooks(GetGraphicsSettingsHooks());
    DestroySingleObject(live);
    DestroySingleObject(unlisted);
    DestroySingleObject(notACollection);
}
