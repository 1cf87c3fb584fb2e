// Reading stored shaders: which compiler platform's programs a read keeps, and damaged or cut
// objects failing cleanly. The shaders are written by the engine's writer and read back through
// the persistent manager, as a player loads them.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <cstring>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include "Runtime/Shaders/ShaderRegistryGrowth.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
const char kShaderFilePath[] = "mem:/shaders.assets";

// One LZ4 block of literals only: the simplest valid block, as the independent writer makes them.
std::vector<uint8_t> LiteralBlock(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> out;
    size_t length = raw.size();
    out.push_back(uint8_t((length < 15 ? length : 15) << 4));
    if (length >= 15)
    {
        size_t rest = length - 15;
        for (; rest >= 255; rest -= 255)
            out.push_back(255);
        out.push_back(uint8_t(rest));
    }
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

void PutWord(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A program table of one entry whose bytes name the platform.
std::vector<uint8_t> TableNaming(uint32_t platform)
{
    std::string text = "platform-" + std::to_string(platform);
    std::vector<uint8_t> table;
    PutWord(table, 1);
    PutWord(table, 12);
    PutWord(table, uint32_t(text.size()));
    table.insert(table.end(), text.begin(), text.end());
    return table;
}

ShaderStoredPrograms ProgramsFor(const std::vector<uint32_t>& platforms)
{
    ShaderStoredPrograms stored(kMemShader);
    for (uint32_t platform : platforms)
    {
        std::vector<uint8_t> table = TableNaming(platform);
        std::vector<uint8_t> block = LiteralBlock(table);
        stored.platforms.push_back(platform);
        stored.offsets.push_back(uint32_t(stored.compressedBlob.size()));
        stored.compressedLengths.push_back(uint32_t(block.size()));
        stored.decompressedLengths.push_back(uint32_t(table.size()));
        for (uint8_t byte : block)
            stored.compressedBlob.push_back(byte);
    }
    return stored;
}

std::string HexOf(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes)
    {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

// The shader of the tests as the independent writer describes it: one sub-shader of one pass,
// a dependency, and one slice per platform.
std::string IndependentShaderDescription(const std::vector<uint32_t>& platforms)
{
    std::string slices;
    for (uint32_t platform : platforms)
        slices += std::string(slices.empty() ? "" : ", ") + R"({"platform": )" + std::to_string(platform) + R"(, "hex": ")" + HexOf(TableNaming(platform)) + "\"}";
    return R"({"types": [{"classID": 48, "className": "Shader", "shader": true}],
      "objects": [{"id": 1, "type": 0, "slices": [)" + slices + R"(],
        "values": {"m_Name": "Test/Shader", "m_ShaderIsBaked": 1, "m_Dependencies": [[0, 7]],
          "m_ParsedForm": {"m_Name": "Test/Shader", "m_FallbackName": "Other",
            "m_SubShaders": [{"m_LOD": 100, "m_Passes": [{"m_Name": "P", "m_Type": 0,
              "m_State": {"m_Name": "<noninit>"}}]}]}}}]})";
}

const char kIndependentFilePath[] = "mem:/independent.assets";

// Runs the independent writer on a description and stores its file at `path`.
bool WriteIndependentFile(const std::string& description, const char* path = kIndependentFilePath)
{
    std::vector<uint8_t> bytes = WriteSerializedFileWithPython(description);
    if (bytes.empty())
        return false;
    void* copy = TOVAN_MALLOC(kMemFile, bytes.size());
    memcpy(copy, bytes.data(), bytes.size());
    return GetFileSystem()->GetMemoryFileSystem()->SetFileData(path, copy, bytes.size(), true);
}

bool WriteIndependentShader(const std::vector<uint32_t>& platforms)
{
    return WriteIndependentFile(IndependentShaderDescription(platforms));
}

// One line per node, for comparing trees with readable differences.
std::vector<std::string> DescribeNodes(const TypeTree& tree)
{
    std::vector<std::string> lines;
    const dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    for (const TypeTreeNode& node : nodes)
        lines.push_back(std::string(node.m_Depth, ' ') + tree.GetText(node.m_Type) + " " + tree.GetText(node.m_Name) + " size " +
                        std::to_string(node.m_ByteSize) + " meta " + std::to_string(node.m_MetaFlag) + " v" + std::to_string(node.m_Version) +
                        (node.m_IsArray ? " array" : ""));
    return lines;
}

// The program data a shader holds when its runtime form is built (it is released right after),
// and the source blend of render target 0 of each pass of its records, sub-shader by sub-shader.
std::string s_SeenProgramEntry;
int s_BuildsSeen = 0;
std::vector<std::vector<float>> s_SeenPassBlends;

ParsedShader* RecordProgramData(SerializedShader& form, dynamic_array<PPtr<Shader>>&, bool, Shader* shader)
{
    ++s_BuildsSeen;
    s_SeenPassBlends.clear();
    for (const SerializedSubShader& subShader : form.m_SubShaders)
    {
        std::vector<float>& blends = s_SeenPassBlends.emplace_back();
        for (const SerializedPass& pass : subShader.m_Passes)
            blends.push_back(pass.m_State.rtBlend[0].srcBlend.val);
    }
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    s_SeenProgramEntry = shader->GetPlatformBlobEntry(0, &data, &length) ? std::string(data, data + length) : "<none>";
    return nullptr;
}

class ShaderReadTest : public persistenttests::PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        shaderruntimetests::EnsureShaderObjectModel();
        SetParsedShaderBuilder(&RecordProgramData);
        s_SeenProgramEntry.clear();
        s_BuildsSeen = 0;
        s_SeenPassBlends.clear();
        SetRealGfxDevice(&device);
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        shaderruntimetests::EnsureShaderObjectModel();
        PersistentManagerTest::TearDown();
    }
    void WriteShaderFile(const ShaderStoredPrograms& programs, const char* path = kShaderFilePath)
    {
        persistenttests::FixtureFile file(path);
        Shader* shader = file.Add<Shader>(1);
        shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), "Test/Shader", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
        shader->SetProgramsToWrite(&programs);
        file.Write();
    }
    // Loads the shader under a renderer; answers the program entry it held when it was built.
    std::string LoadUnder(int32_t renderer, const char* path = kShaderFilePath)
    {
        device.SetRenderer(renderer);
        Object* loaded = DereferenceInstanceID(manager->GetInstanceIDFromPathAndLocalID(path, 1));
        EXPECT_NE(loaded, nullptr);
        if (loaded == nullptr)
            return "<not loaded>";
        EXPECT_TRUE(loaded->Is<Shader>());
        EXPECT_STREQ(loaded->GetName(), "Test/Shader");
        EXPECT_TRUE(static_cast<Shader*>(loaded)->GetPlatformBlob().empty()) << "released once built";
        DestroySingleObject(loaded);
        return s_SeenProgramEntry;
    }
    RecordingGfxDevice device;
};
}

TEST_F(ShaderReadTest, EachRendererKeepsItsPlatformsPrograms)
{
    struct Case
    {
        int32_t renderer;
        const char* path;
        const char* expected;
    };
    // One copy of the file per renderer: a shader is read once.
    const Case cases[] = {{17, "mem:/core.assets", "platform-15"}, {21, "mem:/vulkan.assets", "platform-18"}, {4, "mem:/null.assets", "platform-5"}};
    ShaderStoredPrograms programs = ProgramsFor({5, 15, 18});
    for (const Case& c : cases)
        WriteShaderFile(programs, c.path);
    StartManager();
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(LoadUnder(c.renderer, c.path), c.expected) << "renderer " << c.renderer;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
    }
}

TEST_F(ShaderReadTest, MissingPlatformLogsAndKeepsTheFirst)
{
    ShaderStoredPrograms programs = ProgramsFor({5});
    WriteShaderFile(programs);
    StartManager();
    LogCapture log;
    EXPECT_EQ(LoadUnder(17), "platform-5");
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("Desired shader compiler platform 15 is not available in shader blob")) << log.All();
}

TEST_F(ShaderReadTest, NoPlatformsLeaveNoProgramDataSilently)
{
    ShaderStoredPrograms none(kMemShader);
    WriteShaderFile(none);
    StartManager();
    LogCapture log;
    EXPECT_EQ(LoadUnder(17), "<none>");
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
}

TEST_F(ShaderReadTest, DamagedSliceLeavesNoProgramData)
{
    ShaderStoredPrograms programs = ProgramsFor({15});
    // The stated compressed length runs past the stored bytes.
    programs.compressedLengths[0] += 5;
    WriteShaderFile(programs);
    StartManager();
    LogCapture log;
    EXPECT_EQ(LoadUnder(17), "<none>");
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_EQ(s_BuildsSeen, 1);
}

TEST_F(ShaderReadTest, DamagedSliceMakesEveryVariantReportItsMissingProgramData)
{
    ShaderStoredPrograms programs = ProgramsFor({15});
    programs.compressedLengths[0] += 5;
    {
        persistenttests::FixtureFile file(kShaderFilePath);
        Shader* shader = file.Add<Shader>(1);
        shaderruntimetests::FillSerializedShader(*shader->GetSerializedForm(), "Test/Shader", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
        SerializedPass& pass = shader->GetSerializedForm()->m_SubShaders[0].m_Passes[0];
        pass.m_ProgramMask = (1u << kShaderProgramVertex) | (1u << kShaderProgramFragment);
        for (int kind : {int(kShaderProgramVertex), int(kShaderProgramFragment)})
            for (uint32_t entry = 0; entry < 3; ++entry)
                pass.m_Programs[kind].m_SubPrograms.emplace_back().m_BlobIndex = entry;
        shader->SetProgramsToWrite(&programs);
        file.Write();
    }
    StartManager();
    SetParsedShaderBuilder(nullptr);
    SetGfxDevice(&device);
    SetThreadGfxDevice(&device);
    device.SetRenderer(17);
    LogCapture log;
    Object* loaded = DereferenceInstanceID(manager->GetInstanceIDFromPathAndLocalID(kShaderFilePath, 1));
    ASSERT_NE(loaded, nullptr);
    // The two stages store the same variants and so share one program.
    EXPECT_EQ(log.Count("Failed to find expected binary shader data in 'Test/Shader'."), 3u) << "once per variant: " << log.All();
    EXPECT_TRUE(static_cast<Shader*>(loaded)->IsSupported()) << "the stored records are used";
    DestroySingleObject(loaded);
    SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}

TEST_F(ShaderReadTest, CutObjectsFailCleanly)
{
    device.SetRenderer(17);
    ShaderStoredPrograms programs = ProgramsFor({5, 15, 18});
    Shader* source = NewObject<Shader>();
    shaderruntimetests::FillSerializedShader(*source->GetSerializedForm(), "Test/Shader", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    source->SetProgramsToWrite(&programs);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    source->SetProgramsToWrite(nullptr);
    DestroySingleObject(source);

    Shader* whole = NewObject<Shader>();
    ASSERT_TRUE(ReadObjectFromByteArray(*whole, bytes));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(whole->GetPlatformBlobEntry(0, &data, &length));
    EXPECT_EQ(std::string(data, data + length), "platform-15");
    DestroySingleObject(whole);

    for (size_t cut = 0; cut < bytes.size(); cut += 13)
    {
        dynamic_array<uint8_t> part(kMemTempAlloc);
        part.assign(bytes.begin(), bytes.begin() + cut);
        Shader* shader = NewObject<Shader>();
        LogCapture log;
        EXPECT_FALSE(ReadObjectFromByteArray(*shader, part)) << "cut at " << cut;
        DestroySingleObject(shader);
    }
}

TEST_F(ShaderReadTest, AShaderAddingTooManyTagsIsCutOffWhileTheRestOfItsFileLoads)
{
    const int32_t cap = kMaxNewShaderRegistryEntries[int32_t(ShaderRegistry::kTags)];
    // The registries keep what earlier runs of this test added: every run has names of its own.
    static int s_Runs = 0;
    const int run = s_Runs++;
    char name[32];
    char tagOne[32], value[32];
    {
        persistenttests::FixtureFile file(kShaderFilePath);
        shaderruntimetests::PassDesc hostilePass;
        for (int32_t i = 0; i < cap + 20; ++i)
        {
            snprintf(name, sizeof(name), "HTag%03d_%04d", run, int(i));
            hostilePass.tags.push_back({name, "Always"});
        }
        Shader* hostile = file.Add<Shader>(1);
        shaderruntimetests::FillSerializedShader(*hostile->GetSerializedForm(), "Hostile", {shaderruntimetests::SubShaderDesc{{hostilePass}}});
        shaderruntimetests::PassDesc ordinaryPass;
        snprintf(tagOne, sizeof(tagOne), "OTagOne%03d", run);
        snprintf(value, sizeof(value), "OValue%03d", run);
        ordinaryPass.tags.push_back({tagOne, value});
        Shader* ordinary = file.Add<Shader>(2);
        shaderruntimetests::FillSerializedShader(*ordinary->GetSerializedForm(), "Ordinary", {shaderruntimetests::SubShaderDesc{{ordinaryPass}}});
        // Writing registered the texts; renamed in the file, they are new to the registry when read.
        file.WriteBytes([](dynamic_array<uint8_t>& bytes) {
            shaderruntimetests::RenameInBytes(bytes, "HTag", "NTag");
            shaderruntimetests::RenameInBytes(bytes, "OTagOne", "QTagOne");
            shaderruntimetests::RenameInBytes(bytes, "OValue", "QValue");
        });
    }
    StartManager();
    LogCapture log;
    Object* hostile = DereferenceInstanceID(manager->GetInstanceIDFromPathAndLocalID(kShaderFilePath, 1));
    ASSERT_NE(hostile, nullptr);
    // The file's tags are read in name order: the first `cap` are kept, the rest refused.
    snprintf(name, sizeof(name), "NTag%03d_%04d", run, int(cap - 1));
    EXPECT_NE(FindShaderTagID(name), kUnknownShaderTag);
    snprintf(name, sizeof(name), "NTag%03d_%04d", run, int(cap));
    EXPECT_EQ(FindShaderTagID(name), kUnknownShaderTag);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("Shader 'Hostile' in 'mem:/shaders.assets' adds more new names than one object may")) << log.All();

    Object* ordinary = DereferenceInstanceID(manager->GetInstanceIDFromPathAndLocalID(kShaderFilePath, 2));
    ASSERT_NE(ordinary, nullptr);
    EXPECT_STREQ(ordinary->GetName(), "Ordinary");
    tagOne[0] = 'Q';
    value[0] = 'Q';
    EXPECT_NE(FindShaderTagID(tagOne), kUnknownShaderTag);
    EXPECT_NE(FindShaderTagID(value), kUnknownShaderTag);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    DestroySingleObject(hostile);
    DestroySingleObject(ordinary);
}

TEST_F(ShaderReadTest, IndependentWritersShaderReadsIdentically)
{
    ASSERT_TRUE(WriteIndependentShader({5, 15, 18}));
    StartManager();
    LogCapture log;
    EXPECT_EQ(LoadUnder(17, kIndependentFilePath), "platform-15");
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
}

TEST_F(ShaderReadTest, StoredTreeMatchesTheIndependentWriters)
{
    ASSERT_TRUE(WriteIndependentShader({15}));
    StartManager();
    SerializedFile* stored = SerializedFile::Create();
    ASSERT_EQ(stored->Open(kIndependentFilePath, ResourceImageGroup(), 4096, 0, 0), kSerializedFileLoadSucceeded);
    const TypeTree* independent = stored->GetTypeTree(1);
    ASSERT_NE(independent, nullptr);

    Shader* shader = NewObject<Shader>();
    TypeTree engine;
    GenerateObjectTypeTree(*shader, engine);
    DestroySingleObject(shader);
    std::vector<std::string> expected = DescribeNodes(*independent);
    std::vector<std::string> actual = DescribeNodes(engine);
    stored->Release();
    std::string engineText, independentText;
    for (const std::string& line : actual)
        engineText += line + "\n";
    for (const std::string& line : expected)
        independentText += line + "\n";
    EXPECT_EQ(engineText, independentText);
}


namespace
{
// A stored tree that says a sub-shader is one byte (its level of detail alone), and as many such
// bytes as elements: the tree's own sizes allow the count, no stored version of the record does.
std::string OneByteSubShadersDescription(int count)
{
    std::string items;
    for (int i = 0; i < count; ++i)
        items += std::string(i == 0 ? "" : ", ") + R"({"m_LOD": 3})";
    return R"({"types": [{"classID": 48, "className": "Shader", "fields": [{"name": "m_Name", "type": "string"},
        {"name": "m_ParsedForm", "type": "SerializedShader", "fields": [{"name": "m_SubShaders", "type": "vector",
          "array": {"type": "SerializedSubShader", "fields": [{"name": "m_LOD", "type": "UInt8"}]}}]}]}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Name": "Test/Shader",
        "m_ParsedForm": {"m_SubShaders": [)" + items + "]}}}]}";
}

// Two passes whose states are version 1, as older files store them: each far smaller than a pass
// of the current layout, so that the file holds fewer bytes than two current passes need.
std::string Version1PassesDescription()
{
    return R"({"types": [{"classID": 48, "className": "Shader", "shader": true, "stateVersion": 1}],
      "objects": [{"id": 1, "type": 0, "values": {"m_Name": "Test/Shader",
        "m_ParsedForm": {"m_Name": "Test/Shader", "m_SubShaders": [{"m_Passes": [
          {"m_Name": "A", "m_State": {"srcBlend": {"val": 5}}}, {"m_Name": "B", "m_State": {"srcBlend": {"val": 7}}}]}]}}}]})";
}

struct StoredArrayCase
{
    const char* what;
    const char* path;
    std::string description;
    // The source blends of each sub-shader's passes the builder is handed.
    std::vector<std::vector<float>> passBlends;
    bool refused;
};
}

// A count read through the stored tree is held to the bytes left at the smallest size any stored
// version of its element takes: a tree claiming smaller elements cannot size an allocation of
// whole records, while an older file's smaller records still read in full.
TEST_F(ShaderReadTest, StoredArrayCountsAreHeldToTheSmallestVersionOfTheirRecords)
{
    const StoredArrayCase cases[] = {
        {"4096 one-byte sub-shaders", "mem:/one-byte-sub-shaders.assets", OneByteSubShadersDescription(4096), {}, true},
        {"passes with version-1 states", "mem:/version-1-passes.assets", Version1PassesDescription(), {{5.0f, 7.0f}}, false},
    };
    for (const StoredArrayCase& c : cases)
        ASSERT_TRUE(WriteIndependentFile(c.description, c.path)) << c.what;
    StartManager();
    for (const StoredArrayCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        Object* loaded = DereferenceInstanceID(manager->GetInstanceIDFromPathAndLocalID(c.path, 1));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(s_BuildsSeen, 1);
        EXPECT_EQ(s_SeenPassBlends, c.passBlends);
        EXPECT_EQ(log.Contains("[Position out of bounds!]"), c.refused) << log.All();
        DestroySingleObject(loaded);
        s_BuildsSeen = 0;
    }
}
