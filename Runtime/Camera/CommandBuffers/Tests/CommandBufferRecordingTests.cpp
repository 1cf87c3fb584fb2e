// Recording command buffers: the byte stream, the object lists, the copied property blocks and
// the refusals of values a script could use to reach outside what it was given.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks what recording leaves behind, without executing anything: the tests call the recording
// methods, then read the raw stream or the side lists of object ids and property sheets. A command
// is a 4-byte command word followed by its parameters, if it has any, so recorded structs are read
// at offset 4 and a refused call shows as a stream that did not grow. LogCapture confirms that
// refusals are reported. The texture size limit is shared state, so SetUp pins it and TearDown
// puts the old value back.
class CommandBufferRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureShaderRuntime();
        ClearLogMessageOnceSet();
        savedMaxSize = GetGraphicsCaps().maxRenderTextureSize;
        // A fixed limit makes the size cases independent of the machine: 4097 must fail by exactly
        // one texel.
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
    }
    void TearDown() override
    {
        buffer->Release();
        GetGraphicsCaps().maxRenderTextureSize = savedMaxSize;
    }

    std::vector<uint8_t> Stream() const { return std::vector<uint8_t>(buffer->GetStreamData(), buffer->GetStreamData() + buffer->GetSizeInBytes()); }

    RenderingCommandBuffer* buffer = nullptr;
    int32_t savedMaxSize = 0;
};

// A description that passes all checks, so that a test can change a few fields and know which one
// caused a refusal.
RecordedRenderTextureDesc ValidDesc()
{
    RecordedRenderTextureDesc desc = RecordedRenderTextureDesc();
    desc.width = 64;
    desc.height = 32;
    desc.antiAliasing = 1;
    desc.volumeDepth = 1;
    desc.dimension = 2;
    desc.depthCode = 2;
    return desc;
}

// Appends the word in the host's byte order, since the stream is compared as raw memory.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t word)
{
    uint8_t raw[4];
    memcpy(raw, &word, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
}
}

TEST_F(CommandBufferRecordingTest, NewBufferIsEmptyAndClearKeepsTheName)
{
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_STREQ(buffer->GetName(), "Unnamed command buffer");
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->SetName("Outline");
    const float color[4] = {1, 0, 0, 1};
    buffer->ClearRenderTarget(true, true, color, 1.0f);
    // The texture id 77 goes to a side list as well as the stream, so Clear has two places to
    // empty.
    buffer->SetGlobalTexture(3, RenderTargetIdentifier{0, -1, 77});
    EXPECT_NE(buffer->GetSizeInBytes(), 0u);
    buffer->Clear();
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer->GetTextures().ids.size(), 0u);
    EXPECT_STREQ(buffer->GetName(), "Outline");
}

TEST_F(CommandBufferRecordingTest, ComputeValuesThenClearRandomWriteTargetsMatchTheByteLayout)
{
    const float values[3] = {1.0f, 2.5f, -4.0f};
    // The length is given in bytes, not in floats: three floats make 12, and that number is
    // recorded ahead of the data.
    buffer->SetComputeValueParam(41, 9, values, int32_t(sizeof(values)));
    buffer->ClearRandomWriteTargets();

    std::vector<uint8_t> expected;
    AppendWord(expected, kRenderCommandSetComputeValueParam);
    AppendWord(expected, 41);
    AppendWord(expected, 9);
    AppendWord(expected, 12);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(values);
    expected.insert(expected.end(), raw, raw + sizeof(values));
    // One command word, two indices and the byte count take 16 bytes, and the 12 bytes of values
    // bring it to 28. The clear command has no parameters, so its word alone makes the final 32.
    ASSERT_EQ(expected.size(), 28u);
    AppendWord(expected, kRenderCommandClearRandomWriteTargets);
    EXPECT_EQ(Stream(), expected);
    EXPECT_EQ(buffer->GetSizeInBytes(), 32u);
}

TEST_F(CommandBufferRecordingTest, ObjectListsAppendWithoutMerging)
{
    const RenderTargetIdentifier texture{0, -1, 1234};
    buffer->SetGlobalTexture(5, texture);
    buffer->SetShadowSamplingMode(texture, 1);
    // The same id appears twice because each command appends its own entry; a lookup for
    // duplicates would change the positions in the list.
    ASSERT_EQ(buffer->GetTextures().ids.size(), 2u);
    EXPECT_EQ(buffer->GetTextures().ids[0], 1234);
    EXPECT_EQ(buffer->GetTextures().ids[1], 1234);
    const float scale[2] = {1, 1};
    const float offset[2] = {0, 0};
    // The blit adds one entry to each of three lists: its source to the textures, its destination
    // to the render targets and one to the materials. The destination gets an entry even though
    // its object id is 0.
    buffer->Blit(texture, RenderTargetIdentifier{2, -1, 0}, 0, -1, scale, offset);
    EXPECT_EQ(buffer->GetTextures().ids.size(), 3u);
    EXPECT_EQ(buffer->GetRenderTargets().ids.size(), 1u);
    EXPECT_EQ(buffer->GetMaterials().ids.size(), 1u);
}

TEST_F(CommandBufferRecordingTest, PropertyBlocksAreCopiedAtRecordTime)
{
    const FastPropertyName tint = FastPropertyName::FromName("_Tint");
    ShaderPropertySheet* block = TOVAN_NEW(ShaderPropertySheet, kMemTempAlloc)(kMemTempAlloc);
    block->SetFloat(tint, 1.0f, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    // A draw without a block adds a node source but no sheet, which is why the test later finds
    // two node sources and one sheet.
    buffer->DrawMesh(11, identity, 12, 0, 0, nullptr);
    buffer->DrawMesh(11, identity, 12, 0, 0, block);
    // Changing the block after recording must not reach the buffer, whose copy still has to read
    // 1.
    block->SetFloat(tint, 5.0f, 0);

    ASSERT_EQ(buffer->GetPropertySheets().size(), 1u);
    const ShaderPropertySheet& copy = *buffer->GetPropertySheets()[0];
    EXPECT_EQ(copy.GetFloatAt(copy.Find(tint, kShaderPropFloat)), 1.0f);
    ASSERT_EQ(buffer->GetNodeSources().size(), 2u);
    EXPECT_EQ(buffer->GetNodeSources()[1].mesh, 11);

    // Copying a buffer adds a reference to its sheets instead of cloning them, so the count goes
    // from 1 to 2 and falls back when the duplicate is released.
    RenderingCommandBuffer* duplicate = RenderingCommandBuffer::CreateCopy(*buffer);
    EXPECT_EQ(duplicate->GetSizeInBytes(), buffer->GetSizeInBytes());
    EXPECT_EQ(buffer->GetPropertySheets()[0]->GetRefCount(), 2) << "copies share their sheets";
    duplicate->Release();
    EXPECT_EQ(buffer->GetPropertySheets()[0]->GetRefCount(), 1);
    // Recording took a copy, not ownership, so the test still has to release its own block.
    block->Release();
}

TEST_F(CommandBufferRecordingTest, ColorBufferCountsOutsideOneToEightRecordNothing)
{
    // Nine entries back the count of 9, so that case is refused for its count and not for a short
    // array.
    RenderTargetIdentifier colors[9] = {};
    for (RenderTargetIdentifier& color : colors)
        color = RenderTargetIdentifier{2, -1, 0};
    for (int32_t count : {0, 9})
    {
        LogCapture log;
        EXPECT_FALSE(buffer->SetRenderTargets(colors, count, colors[0]));
        EXPECT_EQ(log.Count("Invalid color buffer count for SetRenderTarget"), 1u) << count;
        EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    }
    EXPECT_TRUE(buffer->SetRenderTargets(colors, 8, colors[0]));
    // With eight colours the command word is followed by 124 bytes of parameters.
    EXPECT_EQ(buffer->GetSizeInBytes(), 4u + 124u);
}

TEST_F(CommandBufferRecordingTest, InstancedCountsBeyondTheLimitOrTheMatricesAreRefused)
{
    // One matrix more than the limit, so the case of 1024 fails on the limit itself and not on
    // missing matrices.
    std::vector<Matrix4x4f> matrices(kMaxDrawMeshInstanceCount + 1);
    for (Matrix4x4f& m : matrices)
        m.SetIdentity();
    struct Case
    {
        int32_t count;
        int32_t given;
        bool recorded;
    };
    // The refused cases are a negative count, one past the limit, and 5 instances with 4 matrices
    // given. Both 1023 and 0 are recorded, so the upper bound is inclusive and an empty draw is
    // not an error.
    for (const Case& c : {Case{-1, 4, false}, Case{1024, 1024, false}, Case{5, 4, false}, Case{4, 4, true}, Case{1023, 1023, true}, Case{0, 0, true}})
    {
        buffer->Clear();
        LogCapture log;
        ShaderPropertySheet block(kMemTempAlloc);
        EXPECT_EQ(buffer->DrawMeshInstanced(3, 0, 4, 0, matrices.data(), c.given, c.count, &block), c.recorded) << c.count;
        EXPECT_EQ(buffer->GetSizeInBytes() != 0, c.recorded) << c.count;
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.recorded ? 0u : 1u) << c.count;
    }
}

TEST_F(CommandBufferRecordingTest, TemporaryTextureDescriptorsOutsideDeviceLimitsAreRefused)
{
    struct Case
    {
        int32_t width, height, samples, depth, dimension;
    };
    // Apart from the first, which zeroes both sizes, each case spoils one field: width far above
    // 4096, height one above it, 3 samples, 16 samples, no depth slices, and a dimension of 3.
    for (const Case& c : {Case{0, 0, 1, 1, 2}, Case{100000, 16, 1, 1, 2}, Case{16, 4097, 1, 1, 2}, Case{16, 16, 3, 1, 2}, Case{16, 16, 16, 1, 2},
                          Case{16, 16, 1, 0, 2}, Case{16, 16, 1, 1, 3}})
    {
        RecordedRenderTextureDesc desc = ValidDesc();
        desc.width = c.width;
        desc.height = c.height;
        desc.antiAliasing = c.samples;
        desc.volumeDepth = c.depth;
        desc.dimension = c.dimension;
        LogCapture log;
        EXPECT_FALSE(buffer->GetTemporaryRT(7, desc, 1, false)) << c.width << "x" << c.height;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
        EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    }
    RecordedRenderTextureDesc array = ValidDesc();
    array.dimension = 5;
    array.volumeDepth = 4;
    // Eight samples are accepted here while 16 were refused above, and dimension 5 takes four
    // slices.
    array.antiAliasing = 8;
    EXPECT_TRUE(buffer->GetTemporaryRT(7, array, 1, true));
    EXPECT_EQ(buffer->GetSizeInBytes(), 4u + sizeof(rendercommand::GetTemporaryRT));
}

TEST_F(CommandBufferRecordingTest, KeywordIndicesOutsideTheSetAreNotRecorded)
{
    // 256 is the first index past the set and 255, recorded below, is the last one inside it.
    // SetShaderKeyword gives no result to test, so the refusal is read from the stream size and
    // the log.
    for (int32_t keyword : {-1, 256, 100000})
    {
        LogCapture log;
        buffer->SetShaderKeyword(keyword, true);
        EXPECT_EQ(buffer->GetSizeInBytes(), 0u) << keyword;
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    }
    buffer->SetShaderKeyword(255, true);
    buffer->SetShaderKeyword(0, false);
    // Turning a keyword on and turning one off take the same space, as both are the same command
    // with a different flag.
    EXPECT_EQ(buffer->GetSizeInBytes(), 2u * (4u + sizeof(rendercommand::SetShaderKeyword)));
}

TEST_F(CommandBufferRecordingTest, PluginCallbacksOutsideLoadedPluginsAreRefused)
{
    // This is a valid address in the test's own program, so being readable is not enough to pass.
    // The other two cases are an arbitrary number and null.
    static int s_NotAPlugin = 0;
    LogCapture log;
    EXPECT_FALSE(buffer->IssuePluginEvent(&s_NotAPlugin, 1));
    EXPECT_FALSE(buffer->IssuePluginEventAndData(reinterpret_cast<void*>(uintptr_t(0x1234)), 1, nullptr));
    EXPECT_FALSE(buffer->IssuePluginCustomTextureUpdate(nullptr, 1, 2));
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 3u);
}

TEST_F(CommandBufferRecordingTest, SeparateArgumentFormsRecordTheirDescription)
{
    struct Case
    {
        int32_t depthBits;
        int32_t readWrite;
        bool randomWrite;
        int32_t expectedDepthCode;
        uint32_t expectedFlags;
    };
    // Depth bits become a code: 0 and below give 0, 16 gives 1, and both 24 and 32 give 2. The
    // expected flags share 0x82; 0x04 is missing only where readWrite is 1, and 0x10 appears with
    // randomWrite, so the third case is 0x82 + 0x04 + 0x10 = 0x96.
    for (const Case& c : {Case{0, 0, false, 0, 0x86u}, Case{16, 1, false, 1, 0x82u}, Case{24, 2, true, 2, 0x96u}, Case{32, 0, false, 2, 0x86u},
                          Case{-5, 0, false, 0, 0x86u}})
    {
        buffer->Clear();
        ASSERT_TRUE(buffer->GetTemporaryRT(3, 64, 64, c.depthBits, 1, 0, c.readWrite, 1, c.randomWrite, 0));
        // Skips the 4-byte command word. The pointer looks straight into the buffer's stream, so
        // it must not be used after the buffer is cleared or recorded into again.
        const rendercommand::GetTemporaryRT& recorded = *reinterpret_cast<const rendercommand::GetTemporaryRT*>(buffer->GetStreamData() + 4);
        EXPECT_EQ(recorded.desc.depthCode, c.expectedDepthCode) << c.depthBits;
        EXPECT_EQ(recorded.desc.creationFlags, c.expectedFlags) << c.depthBits;
        EXPECT_EQ(recorded.desc.shadowSamplingMode, 2);
        EXPECT_EQ(recorded.desc.dimension, 2);
        EXPECT_EQ(recorded.deriveUsage, 1);
    }
    buffer->Clear();
    // The array form takes the slice count after the size and stores it as the volume depth, with
    // dimension 5 in place of 2.
    ASSERT_TRUE(buffer->GetTemporaryRTArray(3, 64, 64, 6, 24, 1, 0, 0, 1, false));
    const rendercommand::GetTemporaryRT& array = *reinterpret_cast<const rendercommand::GetTemporaryRT*>(buffer->GetStreamData() + 4);
    EXPECT_EQ(array.desc.dimension, 5);
    EXPECT_EQ(array.desc.volumeDepth, 6);
}

TEST_F(CommandBufferRecordingTest, ClearsRecordColourOneDepthAndStencilSix)
{
    const float color[4] = {0, 0, 0, 1};
    // Depth brings stencil with it as 6, colour is 1, and asking for both combines them into 1 | 6
    // = 7.
    const struct
    {
        bool depth, colour;
        uint32_t flags;
    } cases[] = {{true, false, 6u}, {false, true, 1u}, {true, true, 7u}};
    for (const auto& c : cases)
    {
        buffer->Clear();
        buffer->ClearRenderTarget(c.depth, c.colour, color, 1.0f);
        const rendercommand::ClearRenderTarget& recorded = *reinterpret_cast<const rendercommand::ClearRenderTarget*>(buffer->GetStreamData() + 4);
        EXPECT_EQ(recorded.flags, c.flags) << c.depth << c.colour;
    }
}

TEST_F(CommandBufferRecordingTest, LookupsOutsideAnExecutionReportAndFindNothing)
{
    const int32_t name = FastPropertyName::FromName("_NotExecuting").index;
    LogCapture log;
    // Temporary targets can be looked up only while the buffer executes. Outside of that the index
    // form returns -1 and the pointer form null, each with its own message.
    EXPECT_EQ(buffer->FindTempRTIndex(name), -1);
    EXPECT_EQ(buffer->FindTempRT(name), nullptr);
    EXPECT_EQ(log.Count("FindTempRTIndex _NotExecuting called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)"), 1u);
    EXPECT_EQ(log.Count("FindTempRTPair _NotExecuting called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)"), 1u);

    // By object with no name: the recorded object stands, null included, without a message.
    log.Clear();
    // A made-up address that nothing may dereference; it only shows that the pointer passed in
    // comes back unchanged.
    RenderTexture* texture = reinterpret_cast<RenderTexture*>(uintptr_t(0x40));
    EXPECT_TRUE(buffer->ResolveTarget(0, -1, "Blit source", texture));
    EXPECT_EQ(texture, reinterpret_cast<RenderTexture*>(uintptr_t(0x40)));
    texture = nullptr;
    EXPECT_TRUE(buffer->ResolveTarget(0, -1, "Blit source", texture));
    EXPECT_EQ(texture, nullptr);
    // The texture is null at this point, and resolving the camera target still succeeds and stays
    // silent.
    EXPECT_TRUE(buffer->ResolveTarget(2, -1, "Blit destination", texture)) << "no camera target is the back buffer";
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}
