// Stored variants becoming runtime programs on the recording device: which variants a device
// keeps, the parameter tables and vertex inputs made from a record, the limits, and the program
// data entries a record may name.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/ShaderRuntime/ShaderProgramCreation.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Counts device programs; programs of the types in `failingTypes` come back unsupported.
class CreationRecordingDevice : public RecordingGfxDevice
{
public:
    // The callback captures `this`, so the device must stay at the address where it was built; the
    // fixture holds it as a member and hands out only pointers to it.
    CreationRecordingDevice()
    {
        answers.CreateGpuProgram = [this](int type, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
            GpuProgram* program = TOVAN_NEW(GpuProgram, kMemGfxDevice)();
            // The answer depends on the program type alone, so two records of the same type
            // succeed or fail together. With `failingTypes` empty, every program counts as
            // supported. Failing programs are still returned and still add to `created`.
            program->notSupported = std::find(failingTypes.begin(), failingTypes.end(), type) != failingTypes.end();
            ++created;
            return program;
        };
    }
    std::vector<int> failingTypes;
    int created = 0;
};

// For subprograms obtained straight from `CreateShaderSubProgram`, which the test itself has to
// dispose of. The GPU program is let go first, while the object that refers to it still exists.
// Tests that go through `Create` call `Release` on the whole program instead.
void DeleteSubProgramForTests(ShaderSubProgram* subProgram)
{
    subProgram->ReleaseGpuProgram();
    TOVAN_DELETE(subProgram, kMemShader);
}

// The defaults describe a variant that passes the tier, requirement and type filters under the
// fixture's caps, so a test only sets the property it wants to vary.
SerializedSubProgram MakeRecord(int32_t tier = kShaderHardwareTierAny, int32_t requirements = 0, int32_t type = 0)
{
    SerializedSubProgram record;
    record.m_ShaderHardwareTier = tier;
    record.m_ShaderRequirements = requirements;
    record.m_GpuProgramType = type;
    return record;
}

// A decompressed program table with the given entries.
dynamic_array<uint8_t> MakeProgramTable(const std::vector<std::vector<uint8_t>>& entries)
{
    // The header is a 4-byte entry count followed by 8 bytes per entry, an offset and then a size,
    // with the entry bytes behind it. One 7-byte entry gives a 12-byte header, offset 12, size 7
    // and 19 bytes in total.
    std::vector<uint8_t> table(4 + 8 * entries.size());
    // `table.data()` is fetched again on each call because the inserts below can reallocate the
    // vector and would leave a stored pointer dangling.
    auto put = [&table](size_t at, uint32_t value) { std::memcpy(table.data() + at, &value, 4); };
    put(0, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The current end of the table is where this entry will start, so the offset has to be
        // written before the entry's bytes are appended.
        put(4 + 8 * i, uint32_t(table.size()));
        put(8 + 8 * i, uint32_t(entries[i].size()));
        table.insert(table.end(), entries[i].begin(), entries[i].end());
    }
    dynamic_array<uint8_t> result(kMemDynamicArray);
    result.assign(table.data(), table.data() + table.size());
    return result;
}

// Installs the recording device and a small, known set of caps for each test. Both are global
// state, so `TearDown` has to put them back before the fixture's members go away.
class ShaderProgramCreationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        // A full copy taken before any edit, so tests may change further caps, such as the GL
        // program types, without restoring them on their own.
        savedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.activeTier = 1;
        caps.maxTexturesPerStage = 8;
        caps.randomWriteTargetCount = 0;
        // Requirement bits 0x1 and 0x2 are available. A record asking for 0x2 can be met, one
        // asking for 0x4 cannot.
        caps.shaderCaps = 0x3;
        CreateLogMessageOnceSet();
        // Messages logged only once are remembered across tests in the same process. Without this,
        // a test expecting a count of 1 could see 0 because an earlier test had already logged the
        // same text.
        ClearLogMessageOnceSet();
        shader = NewObject<Shader>();
        shader->SetName("Test/Shader");
    }
    void TearDown() override
    {
        // The shader goes while the device is still installed, in case its destruction reaches the
        // device.
        DestroySingleObject(shader);
        GetGraphicsCaps() = savedCaps;
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // Runs the records through whole-program creation, which filters them and compiles the first
    // one kept. The caller must call `Release` on the result, even when no variant was kept.
    ShaderProgram* Create(const std::vector<SerializedSubProgram>& records)
    {
        SerializedProgram program;
        for (const SerializedSubProgram& record : records)
            program.m_SubPrograms.push_back(record);
        return CreateShaderProgram(program, kShaderProgramVertex, 7, &names, shader);
    }

    CreationRecordingDevice device;
    GraphicsCaps savedCaps;
    UsedPropertyNames names;
    Shader* shader = nullptr;
};
}

TEST_F(ShaderProgramCreationTest, KeepsOnlyVariantsForThisTierAndRequirementsAndCompilesTheFirst)
{
    LogCapture log;
    // With active tier 1, the third record falls out for its tier 2 and the fourth because 0x4 is
    // not in the caps' 0x3. The fifth needs 0x2, which is present, so five of the seven remain.
    ShaderProgram* program = Create({MakeRecord(3), MakeRecord(1), MakeRecord(2), MakeRecord(3, 0x4), MakeRecord(1, 0x2), MakeRecord(3), MakeRecord(3)});
    EXPECT_EQ(program->GetVariantCount(), 5) << "tiers 3 and 1 with met requirements";
    EXPECT_EQ(program->m_GpuProgramID, 7);
    EXPECT_EQ(device.created, 1) << "only the first usable variant is compiled at creation";
    EXPECT_NE(program->GetVariant(0)->GetGpuProgram(), nullptr);
    EXPECT_EQ(program->GetVariant(1)->GetGpuProgram(), nullptr);
    EXPECT_TRUE(log.Entries().empty()) << "skipped variants leave no trace: " << log.All();
    program->Release();

    ShaderProgram* empty = Create({MakeRecord(2), MakeRecord(2)});
    EXPECT_EQ(empty->GetVariantCount(), 0);
    EXPECT_FALSE(empty->IsSupported());
    EXPECT_TRUE(log.Entries().empty());
    empty->Release();
}

TEST_F(ShaderProgramCreationTest, ProgramTypesTheDeviceCannotRunAreSkipped)
{
    device.SetRenderer(kGfxRendererOpenGLCore);
    // The list holds a single type, so the Vulkan record and type 12 are dropped. Type 0 is kept
    // although it is not listed.
    GetGraphicsCaps().gl.programTypes[0] = kGpuProgramGLCore32;
    GetGraphicsCaps().gl.programTypeCount = 1;
    ShaderProgram* program = Create({MakeRecord(3, 0, kGpuProgramGLCore32), MakeRecord(3, 0, kGpuProgramVulkan), MakeRecord(3, 0, 12), MakeRecord(3, 0, 0)});
    ASSERT_EQ(program->GetVariantCount(), 2);
    EXPECT_EQ(program->GetVariant(0)->GetGpuProgramType(), kGpuProgramGLCore32);
    EXPECT_EQ(program->GetVariant(1)->GetGpuProgramType(), 0);
    program->Release();
}

TEST_F(ShaderProgramCreationTest, AFailingFirstVariantIsRecordedAndDropped)
{
    device.SetRenderer(kGfxRendererOpenGLCore);
    // Both records below have type 0, so the second would fail as well if it were compiled. A
    // remaining variant count of 1 therefore also shows that it was left untouched.
    device.failingTypes = {0};
    SerializedSubProgram failing = MakeRecord();
    failing.m_KeywordSet.Enable(100);
    ShaderProgram* program = Create({failing, MakeRecord()});
    EXPECT_EQ(program->GetVariantCount(), 1);
    EXPECT_EQ(program->GetUnsupportedCount(), 1);
    EXPECT_EQ(device.created, 1) << "the next variant is not compiled in its place";
    program->Release();
}

TEST_F(ShaderProgramCreationTest, ConstantBuffersGetRoundedSizesBindingsAndInstancingFlags)
{
    SerializedSubProgram record = MakeRecord();
    record.AddConstantBuffer("TovanInstancingPerDraw", 20);
    // A parameter goes into the constant buffer added last, so this call must come before the next
    // `AddConstantBuffer`. The check on `constantBuffers[0].valueParameters` depends on it.
    record.AddVectorParam("_Tint", 0, 0, 0, 4);
    // One letter short of the instancing prefix, to show that a near match is still classed as
    // ordinary.
    record.AddConstantBuffer("TovanInstancin", 16);
    record.AddConstantBuffer("Empty", 0);
    record.AddConstantBufferBinding("TovanInstancin", 2);
    // A second binding for the same name replaces the first, so the buffer ends up at 5 rather
    // than 2. Buffers with no binding keep -1.
    record.AddConstantBufferBinding("TovanInstancin", 5);
    ShaderSubProgram* subProgram = CreateShaderSubProgram(record, &names, shader);
    ASSERT_NE(subProgram, nullptr);
    const GpuProgramParameters& parameters = *subProgram->GetParameters();
    ASSERT_EQ(parameters.constantBuffers.size(), 3u);

    struct Expected
    {
        const char* name;
        int32_t size;
        int32_t bindPoint;
        int32_t kind;
    };
    // Sizes are rounded up to a multiple of 16: 20 becomes 32, while 16 and 0 stay as they are.
    const Expected expected[] = {
        {"TovanInstancingPerDraw", 32, -1, kConstantBufferInstancing},
        {"TovanInstancin", 16, 5, kConstantBufferOrdinary},
        {"Empty", 0, -1, kConstantBufferOrdinary},
    };
    // Each buffer, even the empty one, causes one device update, in the same order as the
    // parameter table, so the loop can compare both by index.
    const std::vector<RecordedCall> updates = device.CallsNamed("UpdateConstantBuffer");
    ASSERT_EQ(updates.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const ConstantBufferInfo& info = parameters.constantBuffers[i];
        EXPECT_STREQ(FastPropertyName(info.nameId).GetName(), expected[i].name);
        EXPECT_EQ(info.size, expected[i].size) << expected[i].name;
        EXPECT_EQ(info.bindPoint, expected[i].bindPoint) << expected[i].name;
        EXPECT_EQ(info.kind, expected[i].kind) << expected[i].name;
        EXPECT_EQ(updates[i].arguments, std::to_string(info.nameId) + ", " + std::to_string(expected[i].size) + ", null");
    }
    ASSERT_EQ(parameters.constantBuffers[0].valueParameters.size(), 1u);
    EXPECT_TRUE(names.Contains(FastPropertyName::FromName("_Tint").index)) << "the pass's name set learns the names its programs read";
    DeleteSubProgramForTests(subProgram);
}

TEST_F(ShaderProgramCreationTest, AConstantBufferSizeNoDeviceBindsDropsTheVariant)
{
    // A negative size, the first value past the limit, and the largest `int32_t`, which would
    // overflow if it were rounded up before being checked. The expected message quotes the stored
    // size, not a rounded one.
    for (int32_t size : {-16, 65537, 0x7FFFFFFF})
    {
        SerializedSubProgram record = MakeRecord();
        record.AddConstantBuffer("Huge", size);
        LogCapture log;
        EXPECT_EQ(CreateShaderSubProgram(record, &names, shader), nullptr) << size;
        EXPECT_EQ(log.Count(("Shader 'Test/Shader' has a constant buffer 'Huge' of " + std::to_string(size) + " bytes, outside 0..65536.").c_str()), 1u)
            << log.All();
        EXPECT_EQ(device.Count("UpdateConstantBuffer"), 0u) << "no device buffer is sized by it";
    }
}

TEST_F(ShaderProgramCreationTest, VertexInputsMapSourceChannelsToAttributeSlots)
{
    SerializedSubProgram record = MakeRecord();
    // Each pair is a source channel and a target. Targets 12 to 27 become slots 0 to 15, so 28 and
    // 11 lie just outside and leave channels 1 and 2 unmapped. Source -1 maps nothing, and source
    // 9 is past the eight channels and is reported.
    const ShaderBindChannel bindings[] = {{3, 27}, {1, 28}, {2, 11}, {-1, 12}, {0, 12}, {0, 13}, {9, 12}};
    for (const ShaderBindChannel& binding : bindings)
        record.m_Channels.m_Channels.push_back(binding);
    LogCapture log;
    ShaderSubProgram* subProgram = CreateShaderSubProgram(record, &names, shader);
    ASSERT_NE(subProgram, nullptr);
    // Channel 3 gets 27 - 12 = 15. Channel 0 is bound twice, to 12 and then 13, and the later
    // binding wins, giving slot 1.
    const int32_t expectedSlots[8] = {1, -1, -1, 15, -1, -1, -1, -1};
    for (int channel = 0; channel < 8; ++channel)
        EXPECT_EQ(subProgram->m_Slots[channel], expectedSlots[channel]) << "channel " << channel;
    EXPECT_EQ(log.Count("Invalid channel binding (9 to 12)"), 1u) << log.All();
    EXPECT_EQ(subProgram->GetChannelMask(), 1) << "a program that declares no source reads the position";
    DeleteSubProgramForTests(subProgram);

    // Bits 0 and 3 are set, and a declared source map is passed through as the channel mask
    // unchanged.
    record.m_Channels.m_SourceMap = 0x9;
    subProgram = CreateShaderSubProgram(record, &names, shader);
    ASSERT_NE(subProgram, nullptr);
    EXPECT_EQ(subProgram->GetChannelMask(), 0x9);
    DeleteSubProgramForTests(subProgram);
}

TEST_F(ShaderProgramCreationTest, TooManyTexturesOrRandomWriteTargetsDropTheVariantWithOneWarning)
{
    SerializedSubProgram textures = MakeRecord();
    for (int i = 0; i < 9; ++i)
        textures.AddTextureParam(("_Tex" + std::to_string(i)).c_str(), i, -1, 2);
    SerializedSubProgram eight = MakeRecord();
    for (int i = 0; i < 8; ++i)
        eight.AddTextureParam(("_Tex" + std::to_string(i)).c_str(), i, -1, 2);
    SerializedSubProgram randomWrite = MakeRecord();
    // The fixture allows zero random write targets, so a single one is already over the limit.
    randomWrite.AddUAVParam("_Output", 0, 0);

    LogCapture log;
    // The second pass drops both variants again but must not repeat the warnings. The log capture
    // sits outside the loop so that its counts cover both passes.
    for (int load = 0; load < 2; ++load)
    {
        EXPECT_EQ(CreateShaderSubProgram(textures, &names, shader), nullptr);
        EXPECT_EQ(CreateShaderSubProgram(randomWrite, &names, shader), nullptr);
    }
    EXPECT_EQ(log.Count("Shader 'Test/Shader' uses 9 texture parameters, more than the 8 supported by the current graphics device."), 1u) << log.All();
    EXPECT_EQ(log.Count("Shader 'Test/Shader' uses 1 random write textures, more than the 0 supported by the current graphics device."), 1u) << log.All();
    ShaderSubProgram* kept = CreateShaderSubProgram(eight, &names, shader);
    EXPECT_NE(kept, nullptr) << "the device's limit itself is allowed";
    DeleteSubProgramForTests(kept);
}

TEST_F(ShaderProgramCreationTest, ProgramDataEntriesReplaceTheStoredRecordWhenUsable)
{
    struct Case
    {
        const char* what;
        int32_t renderer;
        bool withTable;
        std::vector<uint8_t> entry;
        const char* message;   // null: none
    };
    // None of these cases offers a usable entry, so each has to fall back to the stored record. An
    // unreadable entry and an absent one give different messages, and the null device accepts an
    // absent one silently.
    const Case cases[] = {
        {"7-byte entry", kGfxRendererOpenGLCore, true, {1, 2, 3, 4, 5, 6, 7}, "Failed to load GpuProgram from binary shader data in 'Test/Shader'."},
        {"entry without the leading value", kGfxRendererOpenGLCore, true, std::vector<uint8_t>(16, 0xAB),
         "Failed to load GpuProgram from binary shader data in 'Test/Shader'."},
        {"missing entry", kGfxRendererOpenGLCore, false, {}, "Failed to find expected binary shader data in 'Test/Shader'."},
        {"missing entry on the null device", kGfxRendererNull, false, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        device.SetRenderer(c.renderer);
        // The shader is shared by all cases, so a case without a table must clear the one left by
        // the case before it.
        shader->GetPlatformBlob() = c.withTable ? MakeProgramTable({c.entry}) : dynamic_array<uint8_t>(kMemDynamicArray);
        SerializedSubProgram record = MakeRecord();
        record.m_BlobIndex = 0;
        // Marks the stored record: finding exactly this one value parameter afterwards shows that
        // the parameters came from the record. With no constant buffer added, it lands in the
        // top-level list.
        record.AddVectorParam("_Stored", 0, 0, 0, 4);
        LogCapture log;
        ShaderSubProgram* subProgram = CreateShaderSubProgram(record, &names, shader);
        ASSERT_NE(subProgram, nullptr) << c.what << ": the stored record is used";
        EXPECT_EQ(subProgram->GetParameters()->valueParameters.size(), 1u) << c.what;
        if (c.message != nullptr)
            EXPECT_EQ(log.Count(c.message), 1u) << c.what << ": " << log.All();
        else
            EXPECT_TRUE(log.Entries().empty()) << c.what << ": " << log.All();
        DeleteSubProgramForTests(subProgram);
    }
}
