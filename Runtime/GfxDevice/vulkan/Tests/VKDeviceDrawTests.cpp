/*
 * Small frames are drawn through the Vulkan device into a 32 x 32 window, then judged by their
 * pixels or by the Vulkan calls they recorded. The fixture supplies a program, a quad over the
 * left half of the screen and helpers that open a cleared frame, bind and draw. A test reads the
 * pixels back while the frame is open, then ends and presents it. The call-counting tests swap
 * global Vulkan function pointers for wrappers that add to shared counters and forward to the real
 * function. Cleanup unbinds a program and waits for the device before deleting what the draws
 * used.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanDeviceOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{

// Window, viewport and captures share this size. With 32 columns the left half is columns 0 to 15,
// and the probes at columns 4 and 27 lie well inside either half. The stripe columns and the
// shader text dividing by 32.0 are written out for this value and must change with it.
const int32_t kSize = 32;
const float kBlack[4] = {0, 0, 0, 1};

// The left half of the screen as two triangles: four corners of position and colour.
struct Vertex
{
    // Declaration() describes this layout by hand: position at byte 0, colour at byte 12 after
    // three floats, 28 bytes in all. A member added or moved here needs the same change there.
    float position[3];
    float color[4];
};
// x from -1 to 0 maps to columns 0 to 15 of 32, and y from -1 to 1 to every row. Depth 0.5 lies
// inside Vulkan's clip range of 0 to 1.
const Vertex kLeftHalf[4] = {
    {{-1, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{0, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{0, 1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{-1, 1, 0.5f}, {0.2f, 0.6f, 1, 1}},
};
// Two triangles share the diagonal from corner 0 to corner 2. A vertex buffer drawn with these
// indices in place of the fixture's must list its four corners in the same order around the quad.
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// What the hooked recording calls saw.
struct Recorded
{
    // Tests assign a fresh Recorded after the clear and the program bind, so that the counts cover
    // the draws alone. A field stays at its default when its call was not made, which is how a
    // dropped draw shows as zeros.
    int pipelines = 0;
    int descriptorSets = 0;
    int draws = 0;
    uint32_t lastInstances = 0;
    // The first binding of the latest vertex buffer call. A draw whose mesh supplies everything
    // leaves 0; one that also binds default values after the single stream leaves 1.
    uint32_t lastFirstBinding = 0;
    uint32_t bindingCalls = 0;
    uint32_t indexBindingCalls = 0;
    VkPipeline lastPipeline = VK_NULL_HANDLE;
};
Recorded s_Recorded;
// Kept outside Recorded, so that resetting the draw counters in the middle of a test does not lose
// destructions already seen.
int s_PipelineDestructions = 0;
// These hold the real functions the wrappers forward to. A test has to fill them before it
// installs a wrapper: afterwards the global names the wrapper itself, and forwarding would recurse
// without end.
PFN_vkDestroyPipeline s_DestroyPipeline = nullptr;
PFN_vkCmdBindPipeline s_BindPipeline = nullptr;
PFN_vkCmdBindDescriptorSets s_BindSets = nullptr;
PFN_vkCmdDraw s_Draw = nullptr;
PFN_vkCmdDrawIndexed s_DrawIndexed = nullptr;
PFN_vkCmdBindVertexBuffers s_BindVertexBuffers = nullptr;
PFN_vkCmdBindIndexBuffer s_BindIndexBuffer = nullptr;

// The call is counted and then forwarded, so the command buffer still gets its real commands and
// the frame can be submitted as usual. The VKAPI macros give the wrapper the calling convention
// its function pointer type requires.
VKAPI_ATTR void VKAPI_CALL CountBindPipeline(VkCommandBuffer cmd, VkPipelineBindPoint point, VkPipeline pipeline)
{
    ++s_Recorded.pipelines;
    // Kept so that a test can tell whether a later program drew with a pipeline of its own.
    s_Recorded.lastPipeline = pipeline;
    s_BindPipeline(cmd, point, pipeline);
}
VKAPI_ATTR void VKAPI_CALL CountPipelineDestruction(VkDevice device, VkPipeline pipeline, const VkAllocationCallbacks* allocator)
{
    ++s_PipelineDestructions;
    s_DestroyPipeline(device, pipeline, allocator);
}
VKAPI_ATTR void VKAPI_CALL CountBindSets(VkCommandBuffer cmd, VkPipelineBindPoint point, VkPipelineLayout layout, uint32_t first, uint32_t count,
    const VkDescriptorSet* sets, uint32_t offsetCount, const uint32_t* offsets)
{
    ++s_Recorded.descriptorSets;
    s_BindSets(cmd, point, layout, first, count, sets, offsetCount, offsets);
}
// This wrapper and the indexed one add to the same counters, so an expected draw count holds
// whether the device records a plain or an indexed draw.
VKAPI_ATTR void VKAPI_CALL CountDraw(VkCommandBuffer cmd, uint32_t vertices, uint32_t instances, uint32_t firstVertex, uint32_t firstInstance)
{
    ++s_Recorded.draws;
    s_Recorded.lastInstances = instances;
    s_Draw(cmd, vertices, instances, firstVertex, firstInstance);
}
VKAPI_ATTR void VKAPI_CALL CountDrawIndexed(VkCommandBuffer cmd, uint32_t indices, uint32_t instances, uint32_t firstIndex, int32_t baseVertex,
    uint32_t firstInstance)
{
    ++s_Recorded.draws;
    s_Recorded.lastInstances = instances;
    s_DrawIndexed(cmd, indices, instances, firstIndex, baseVertex, firstInstance);
}
// Counts calls, not buffers: one call that binds several buffers adds one.
VKAPI_ATTR void VKAPI_CALL CountBindVertexBuffers(VkCommandBuffer cmd, uint32_t first, uint32_t count, const VkBuffer* buffers, const VkDeviceSize* offsets)
{
    ++s_Recorded.bindingCalls;
    s_Recorded.lastFirstBinding = first;
    s_BindVertexBuffers(cmd, first, count, buffers, offsets);
}

VKAPI_ATTR void VKAPI_CALL CountBindIndexBuffer(VkCommandBuffer cmd, VkBuffer buffer, VkDeviceSize offset, VkIndexType type)
{
    ++s_Recorded.indexBindingCalls;
    s_BindIndexBuffer(cmd, buffer, offset, type);
}

// Appends a value of the device interface's parameter value stream.
template <class T>
void AppendBytes(std::vector<uint8_t>& stream, const T& value)
{
    // The raw bytes are appended in native order and without padding, so the argument's type
    // decides how many bytes the stream grows by. That is why callers cast each value: int16_t(-1)
    // adds two bytes, where a bare -1 would add four and shift everything after it.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    stream.insert(stream.end(), bytes, bytes + sizeof(value));
}

// The program of two GLSL stages reading position at location 0 and colour at location 1, with
// the parameters already in output's serialized table.
std::unique_ptr<GpuProgramVK> CompileProgram(const char* vertexSource, const char* fragmentSource, CreateGpuProgramOutput& output)
{
    // The vertex module comes first and the fragment module second. Both stages live in one blob
    // and so in one program object, which is why callers later set just the vertex entry of the
    // pass.
    const std::vector<uint8_t> blob = MakeProgramBlob(0, {CompileGlslToSpirv("vert", vertexSource), CompileGlslToSpirv("frag", fragmentSource)});
    // Indexed by vertex channel, giving the shader location that reads it: channel 0 (position)
    // goes to location 0, channel 2 (colour) to location 1, and -1 means not read. The channel
    // numbers are those Declaration() fills.
    const int32_t locations[8] = {0, -1, 1, -1, -1, -1, -1, -1};
    memcpy(output.channelTexcoordBindings, locations, sizeof(locations));
    return std::unique_ptr<GpuProgramVK>(static_cast<GpuProgramVK*>(CreateGpuProgramVK(blob.data(), uint32_t(blob.size()), output)));
}

// The binding word of the texture "tex" the centre-sampling program reads: fragment stage, set 0,
// binding 0.
const uint32_t kCentreTextureWord = 1u << 27;

// The program whose fragments all sample the texture "tex" at one coordinate (a GLSL vec2).
std::unique_ptr<GpuProgramVK> CompileSamplingProgramAt(const char* coordinate, CreateGpuProgramOutput& output)
{
    // The coordinate is pasted in as GLSL text, so it may be a constant or an expression such as
    // one of gl_FragCoord. A different coordinate therefore needs another compiled program.
    const std::string fragmentSource = std::string("#version 450\n"
                                                   "layout(location = 0) in vec4 vertexColor;\n"
                                                   "layout(set = 0, binding = 0) uniform sampler2D tex;\n"
                                                   "layout(location = 0) out vec4 target;\n"
                                                   "void main() { target = texture(tex, ") +
                                       coordinate + "); }\n";
    // The parameter has to be in the table before CompileProgram reads it. Its binding word is the
    // one CentreTextureValues() writes, which is how the texture in the stream finds its place in
    // the shader. The 2 is the texture's dimension.
    output.serializedParameters.AddTextureParameter("tex", int32_t(kCentreTextureWord), -1, 2, nullptr);
    return CompileProgram(kScaledColorVertexSource, fragmentSource.c_str(), output);
}

// The program whose fragments all take the texel at the centre of the texture "tex".
std::unique_ptr<GpuProgramVK> CompileCentreSamplingProgram(CreateGpuProgramOutput& output) { return CompileSamplingProgramAt("vec2(0.5)", output); }

// The value stream of the sampling programs naming one texture: no values, the texture record
// {binding word, sampler, id}, no buffers, no samplers.
std::vector<uint8_t> CentreTextureValues(TextureID texture)
{
    // The sections have a fixed order: values, textures, buffers, samplers. -1 with a zero stands
    // for no values, a count of 1 precedes the texture record, -1 closes an empty buffer list, and
    // a sampler count of 0 ends the stream.
    std::vector<uint8_t> values;
    auto put = [&values](auto value) { AppendBytes(values, value); };
    put(int16_t(-1));
    put(uint16_t(0));
    put(uint32_t(1));
    put(GfxTextureBinding{int32_t(kCentreTextureWord), 0, texture});
    put(int32_t(-1));
    put(uint32_t(0));
    return values;
}

// An RGBA8 (linear) 2D texture of one mip.
void UploadRGBA8(GfxDevice& device, TextureID texture, const void* texels, int32_t width, int32_t height)
{
    TextureUploadDesc upload = {};
    upload.dimension = 2;
    upload.data = texels;
    // Widened before multiplying, so the product is not formed in 32 bits. A 2 x 1 texture gives 8
    // bytes.
    upload.dataSize = uint64_t(width) * uint64_t(height) * 4;
    upload.width = width;
    upload.height = height;
    // A linear format, so a stored byte is sampled as that byte over 255 and comes back unchanged
    // in the captured pixels.
    upload.graphicsFormat = 8;
    upload.mipCount = 1;
    device.UploadTexture2D(texture, upload);
}

// Holds one compiled program and the left-half quad for every test. When the environment is
// skipped or no device can be made, m_Device is null and the rest is unset, so each test returns
// at once in that case.
class DrawsThroughTheDevice : public DeviceOnLavapipe
{
protected:
    void SetUp() override
    {
        // The property name registry is set up first, ahead of the device and of the programs
        // whose parameters are looked up by name.
        FastPropertyName::InitializeRegistry();
        DeviceOnLavapipe::SetUp();
        // Leaving here skips the program and the buffers, which need a device. TearDown checks
        // m_Device for the same reason.
        if (IsSkipped() || MakeDeviceWithWindow(false, kSize, kSize) == nullptr)
            return;
        m_Program = CompileProgram(kScaledColorVertexSource, kScaledColorFragmentSource, m_Output);
        // A pointer to what m_Output owns, so m_Output has to stay alive while this is bound.
        m_Parameters = m_Output.createdParameters;

        GfxBufferDesc vertices;
        vertices.size = sizeof(kLeftHalf);
        vertices.kind = 0;
        m_Vertices = m_Device->CreateGpuBuffer(vertices, kLeftHalf, 0);
        GfxBufferDesc indices;
        indices.size = sizeof(kQuadIndices);
        indices.kind = 1;
        m_Indices = m_Device->CreateGpuBuffer(indices, kQuadIndices, 0);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // Waits for the GPU first, because submitted frames may still read the two buffers
            // deleted next.
            m_Device->FinishRendering();
            m_Device->DeleteGpuBuffer(m_Vertices);
            m_Device->DeleteGpuBuffer(m_Indices);
            // Unbound before it is destroyed, so the device is not left pointing at a freed
            // program. All of this precedes the base TearDown, since these calls need the device.
            BindProgram(nullptr);
            m_Program.reset();
        }
        DeviceOnLavapipe::TearDown();
    }
    void BindProgram(GpuProgramVK* program)
    {
        // Entries not set here stay null, the value stream among them. The parameters passed are
        // m_Parameters whatever the program is, so this helper suits m_Program or null; tests with
        // a program of their own fill PassProgramValues themselves.
        PassProgramValues values = {};
        values.programs[kShaderStageVertex] = program;
        values.parameters[kShaderStageVertex] = program != nullptr ? m_Parameters : nullptr;
        m_Device->SetShadersPrepared(values);
    }
    // Position alone, or position and colour, in stream 0 of stride 28.
    VertexDeclaration* Declaration(bool withColor)
    {
        // Each entry reads stream, byte offset, format, component count: three floats at 0 for
        // position, four at 12 for colour. Without the colour channel the shader's location 1 has
        // no stream, and the device has to feed it a default value.
        VertexChannelLayout layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        if (withColor)
            layout.channels[2] = ChannelInfo{0, 12, 0, 4};
        return m_Device->GetVertexDeclaration(layout);
    }
    void BeginCleared()
    {
        // Opens a frame and leaves it open, so the caller must end it with EndFrame and
        // PresentFrame. The viewport is set before the clear because the clear covers the
        // viewport's rectangle, here the whole window.
        m_Device->BeginFrame();
        m_Device->SetViewport(RectInt{0, 0, kSize, kSize});
        m_Device->Clear(kVKClearColor | kVKClearDepth | kVKClearStencil, kBlack, 1.0f, 0);
    }
    void DrawQuad(bool withColor, uint32_t topology = kVKTopologyTriangles, uint32_t instances = 1, GfxBuffer* vertices = nullptr)
    {
        VertexStreamSource stream;
        // Null selects the fixture's left-half quad. Another buffer must also hold four Vertex
        // entries, since the stride, the index buffer and the counts stay the same.
        stream.buffer = vertices != nullptr ? vertices : m_Vertices;
        stream.stride = sizeof(Vertex);
        DrawBuffersRange range;
        range.topology = topology;
        // Six indices are passed for every topology. As triangles they make two; as quads they
        // hold one whole group of four.
        range.indexCount = 6;
        range.vertexCount = 4;
        // Passed on unchanged even when it is 0, so that a test can see what the device makes of
        // it.
        range.instanceCount = instances;
        m_Device->DrawBuffers(m_Indices, &stream, 1, &range, 1, Declaration(withColor));
    }
    // A quad drawn over a cleared frame with a sampling program and its value stream; the frame.
    std::vector<uint8_t> DrawSampledQuad(GpuProgramVK& program, CreateGpuProgramOutput& output, const std::vector<uint8_t>& values)
    {
        // Runs a whole frame, from the clear to the present. The program and the value stream are
        // still bound on return, so the caller unbinds them with BindProgram(nullptr) before they
        // go out of scope.
        BeginCleared();
        PassProgramValues pass = {};
        pass.programs[kShaderStageVertex] = &program;
        pass.parameters[kShaderStageVertex] = output.createdParameters;
        // A raw pointer: the device reads the stream at the draw, so the vector must not be
        // changed or freed before that.
        pass.values[kShaderStageVertex] = values.data();
        m_Device->SetShadersPrepared(pass);
        DrawQuad(true);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. If the capture fails, the caller gets the zeroed vector.
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        m_Device->PresentFrame();
        return pixels;
    }

    // Owns the program's parameters.
    CreateGpuProgramOutput m_Output;
    // Declared after m_Output, so that it is destroyed before the parameters it was created with.
    std::unique_ptr<GpuProgramVK> m_Program;
    GpuProgramParameters* m_Parameters = nullptr;
    GfxBuffer* m_Vertices = nullptr;
    GfxBuffer* m_Indices = nullptr;
};
} // namespace

TEST_F(DrawsThroughTheDevice, IndexedQuadCoversTheLeftHalfInItsColourOrTheDefaultWhite)
{
    if (m_Device == nullptr)
        return;
    ASSERT_TRUE(m_Program->IsSupported());
    struct Case
    {
        bool withColor;
        // 0.2 x 0.5 x 255 is 25.5, 0.6 x 255 is 153 and 0.25 x 255 is 63.75. Without a colour
        // stream the default white gives 0.5 x 255 = 127.5 in red. Halves may round either way,
        // hence the tolerance of one below.
        int expected[4];
    };
    // Colour (0.2, 0.6, 1, 1) x (0.5, 1, 0.25, 1), or the default white x the same.
    const Case cases[] = {{true, {26, 153, 64, 255}}, {false, {128, 255, 64, 255}}};
    for (const Case& test : cases)
    {
        BeginCleared();
        BindProgram(m_Program.get());
        DrawQuad(test.withColor);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        // The capture is taken before EndFrame, while the drawn frame is still current.
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        m_Device->PresentFrame();
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
            {
                const uint8_t* p = &pixels[(size_t(y) * kSize + x) * 4];
                // Coverage depends on the column alone, so this check holds whichever row comes
                // first in the capture.
                const bool covered = x < kSize / 2;
                for (int c = 0; c < 4; ++c)
                {
                    const int expected = covered ? test.expected[c] : int(kBlack[c] * 255.0f);
                    // ASSERT stops at the first wrong pixel; with EXPECT one bad frame could print
                    // 4096 failures.
                    ASSERT_LE(std::abs(int(p[c]) - expected), 1) << "pixel " << x << "," << y << " channel " << c << " colour " << test.withColor;
                }
            }
    }
}

TEST_F(DrawsThroughTheDevice, DrawBookkeepingFollowsTheRangesAndDropsDrawsWithoutAPipeline)
{
    if (m_Device == nullptr)
        return;
    // The real functions are saved before the wrappers below replace the globals, as the wrappers
    // forward to them.
    s_BindPipeline = vkCmdBindPipeline;
    s_BindSets = vkCmdBindDescriptorSets;
    s_Draw = vkCmdDraw;
    s_DrawIndexed = vkCmdDrawIndexed;
    s_BindVertexBuffers = vkCmdBindVertexBuffers;
    ScopedVulkanFunction<PFN_vkCmdBindPipeline> pipelines(vkCmdBindPipeline, &CountBindPipeline);
    ScopedVulkanFunction<PFN_vkCmdBindDescriptorSets> sets(vkCmdBindDescriptorSets, &CountBindSets);
    ScopedVulkanFunction<PFN_vkCmdDraw> draws(vkCmdDraw, &CountDraw);
    ScopedVulkanFunction<PFN_vkCmdDrawIndexed> indexed(vkCmdDrawIndexed, &CountDrawIndexed);
    ScopedVulkanFunction<PFN_vkCmdBindVertexBuffers> bindings(vkCmdBindVertexBuffers, &CountBindVertexBuffers);

    struct Case
    {
        const char* name;
        bool program;
        bool withColor;
        uint32_t topology;
        uint32_t instances;
        int draws;
        // An instance count of 0 is drawn as 1, so this differs from the requested count in the
        // first case. For a dropped draw it stays at the counter's default of 0.
        uint32_t instancesDrawn;
        uint32_t lastFirstBinding;   // the default values' binding follows the one stream
        // Triangles summed over the instances: two for the quad, so three instances give 6. The
        // quad topology also gives 2, one group of four being two triangles.
        uint32_t primitives;
    };
    const Case cases[] = {
        {"instance count 0 draws one", true, true, kVKTopologyTriangles, 0, 1, 1, 0, 2},
        {"three instances", true, true, kVKTopologyTriangles, 3, 1, 3, 0, 6},
        {"missing colour binds the defaults at binding 1", true, false, kVKTopologyTriangles, 1, 1, 1, 1, 2},
        {"six quad indices are two primitives", true, true, kVKTopologyQuads, 1, 1, 1, 0, 2},
        {"no program, no pipeline: nothing", false, true, kVKTopologyTriangles, 1, 0, 0, 0, 0},
    };
    for (const Case& test : cases)
    {
        BeginCleared();
        BindProgram(test.program ? m_Program.get() : nullptr);
        // The statistics and the counters are reset after the clear and the program bind, right
        // before the draw, so that neither of those shows up in the counts.
        m_Device->ResetFrameStats();
        s_Recorded = Recorded();
        DrawQuad(test.withColor, test.topology, test.instances);
        EXPECT_EQ(s_Recorded.draws, test.draws) << test.name;
        EXPECT_EQ(s_Recorded.lastInstances, test.instancesDrawn) << test.name;
        EXPECT_EQ(s_Recorded.lastFirstBinding, test.lastFirstBinding) << test.name;
        // The device's own statistics must agree with the calls the wrappers saw, including for a
        // dropped draw, which adds to neither.
        EXPECT_EQ(m_Device->GetFrameStats().counters.triangles, test.primitives) << test.name;
        EXPECT_EQ(m_Device->GetFrameStats().counters.drawCalls, uint32_t(test.draws)) << test.name;
        // A draw without a pipeline has to be dropped before anything is recorded for it: no
        // pipeline, no descriptor sets and no vertex buffers.
        if (!test.program)
        {
            EXPECT_EQ(s_Recorded.pipelines, 0) << test.name;
            EXPECT_EQ(s_Recorded.descriptorSets, 0) << test.name;
            EXPECT_EQ(s_Recorded.bindingCalls, 0u) << test.name;
        }
        m_Device->EndFrame();
        m_Device->PresentFrame();
    }

    // An indirect draw without an argument buffer records nothing, not even the pipeline.
    BeginCleared();
    BindProgram(m_Program.get());
    // Reset once for the rest of the test, so the counts below add up over all the draws that
    // follow.
    s_Recorded = Recorded();
    VertexStreamSource stream;
    stream.buffer = m_Vertices;
    stream.stride = sizeof(Vertex);
    m_Device->DrawBuffersIndirect(m_Indices, &stream, 1, nullptr, 0, kVKTopologyTriangles, Declaration(true));
    // This test makes no buffer with the id 12345, so the lookup of the arguments has to fail. The
    // same goes for the indexed call, and for the null buffer in the call before.
    m_Device->DrawProceduralIndirect(kVKTopologyTriangles, 12345, 0);
    m_Device->DrawProceduralIndexedIndirect(kVKTopologyTriangles, m_Indices, 12345, 0);
    EXPECT_EQ(s_Recorded.pipelines, 0);
    EXPECT_EQ(s_Recorded.draws, 0);
    // A second draw with the same state binds the pipeline once.
    DrawQuad(true);
    // The first of these two draws binds the pipeline, which also shows that the failed indirect
    // draws left no state claiming it was bound. The second finds the same key and binds nothing.
    DrawQuad(true);
    EXPECT_EQ(s_Recorded.pipelines, 1);
    EXPECT_EQ(s_Recorded.draws, 2);
    // Another vertex layout is another key: its own pipeline, and the first one again after it.
    DrawQuad(false);
    // The colourless layout brings the second bind and going back brings the third. The device
    // compares with the last bound key alone, so returning to an earlier pipeline costs a bind.
    DrawQuad(true);
    EXPECT_EQ(s_Recorded.pipelines, 3);
    EXPECT_EQ(s_Recorded.draws, 4);
    m_Device->EndFrame();
    m_Device->PresentFrame();
}

// A program deleted while the command buffer drawn with it is unsubmitted keeps its pipeline until
// that work has completed, and the device no longer takes its pipeline as bound: the next program
// draws with its own. A program with no work in flight goes at once.
TEST_F(DrawsThroughTheDevice, DeletedProgramOutlivesItsRecordedDrawsAndIsNoLongerBound)
{
    if (m_Device == nullptr)
        return;
    // Both real functions are saved before their wrappers go in.
    s_BindPipeline = vkCmdBindPipeline;
    s_DestroyPipeline = vkDestroyPipeline;
    ScopedVulkanFunction<PFN_vkCmdBindPipeline> binds(vkCmdBindPipeline, &CountBindPipeline);
    ScopedVulkanFunction<PFN_vkDestroyPipeline> destructions(vkDestroyPipeline, &CountPipelineDestruction);
    s_PipelineDestructions = 0;

    BeginCleared();
    BindProgram(m_Program.get());
    s_Recorded = Recorded();
    DrawQuad(true);
    ASSERT_EQ(s_Recorded.pipelines, 1);
    const VkPipeline first = s_Recorded.lastPipeline;
    // release() hands the program to the device. Were the unique_ptr to keep it, the program would
    // be destroyed twice.
    m_Device->DestroyGpuProgram(m_Program.release());
    // The draw sits in an open command buffer, and Vulkan forbids destroying a pipeline that
    // unfinished work still uses.
    EXPECT_EQ(s_PipelineDestructions, 0);
    // The bound key names its program by address, and a new program may be allocated at the
    // address of the deleted one. If the bound state were kept, the next draw could match the
    // stale key and skip its bind.
    EXPECT_EQ(m_Device->GetRecordedState().boundPipeline, VK_NULL_HANDLE);

    // This output is local to the test. m_Parameters points into it until the last line, which
    // returns it to m_Output's parameters before TearDown runs.
    CreateGpuProgramOutput remade;
    m_Program = CompileProgram(kScaledColorVertexSource, kScaledColorFragmentSource, remade);
    m_Parameters = remade.createdParameters;
    BindProgram(m_Program.get());
    DrawQuad(true);
    EXPECT_EQ(s_Recorded.pipelines, 2);
    // The first pipeline has not been destroyed yet, so the new one is compared with a handle that
    // is still in use.
    EXPECT_NE(s_Recorded.lastPipeline, first);
    EXPECT_EQ(m_Device->GetRecordedState().boundKey.program, m_Program.get());
    EXPECT_EQ(s_PipelineDestructions, 0);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // Once the frame's work has completed, the next retirement (the acquire after a present)
    // takes the program with it.
    m_Device->FinishRendering();
    // An empty frame gives the device the occasion to retire finished work. The waits on either
    // side make sure that the work is complete by then, so the count does not depend on timing.
    m_Device->BeginFrame();
    m_Device->EndFrame();
    m_Device->PresentFrame();
    m_Device->FinishRendering();
    EXPECT_EQ(s_PipelineDestructions, 1);

    // Unbound and with the GPU idle, the second program has nothing to wait for, so its pipeline
    // is destroyed within the call and the total goes from 1 to 2.
    BindProgram(nullptr);
    m_Device->DestroyGpuProgram(m_Program.release());
    EXPECT_EQ(s_PipelineDestructions, 2);
    m_Parameters = m_Output.createdParameters;
}

// The same mesh drawn again records no bind; another mesh, and a new command buffer, bind again,
// and each draw reads its own mesh.
TEST_F(DrawsThroughTheDevice, BuffersAreBoundAgainOnlyWhenTheMeshOrTheCommandBufferChanges)
{
    if (m_Device == nullptr)
        return;
    Vertex rightHalf[4];
    memcpy(rightHalf, kLeftHalf, sizeof(rightHalf));
    // Moving x by one turns the range -1 to 0 into 0 to 1, that is columns 16 to 31.
    for (Vertex& vertex : rightHalf)
        vertex.position[0] += 1.0f;
    GfxBufferDesc desc;
    desc.size = sizeof(rightHalf);
    desc.kind = 0;
    GfxBuffer* right = m_Device->CreateGpuBuffer(desc, rightHalf, 0);
    ASSERT_NE(right, nullptr);
    // The wrappers forward through these two pointers, so they are set first.
    s_BindVertexBuffers = vkCmdBindVertexBuffers;
    s_BindIndexBuffer = vkCmdBindIndexBuffer;
    ScopedVulkanFunction<PFN_vkCmdBindVertexBuffers> bindings(vkCmdBindVertexBuffers, &CountBindVertexBuffers);
    ScopedVulkanFunction<PFN_vkCmdBindIndexBuffer> indexBindings(vkCmdBindIndexBuffer, &CountBindIndexBuffer);

    struct Step
    {
        const char* name;
        bool newFrame;
        GfxBuffer* vertices;
        uint32_t vertexBinds;
        // Every step draws with the same index buffer, so it is bound again just when a new
        // command buffer starts without any bindings.
        uint32_t indexBinds;
    };
    // The steps build on each other: each one's expected binds depend on what the step before it
    // left bound, so their order matters.
    const Step steps[] = {
        {"first draw binds both", true, m_Vertices, 1, 1},
        {"same mesh again binds nothing", false, m_Vertices, 0, 0},
        {"another vertex buffer binds it alone", false, right, 1, 0},
        {"back to the first binds it again", false, m_Vertices, 1, 0},
        {"a new frame's command buffer binds both", true, m_Vertices, 1, 1},
    };
    for (const Step& step : steps)
    {
        if (step.newFrame)
        {
            // The first step has no open frame to end. Comparing addresses finds the first element
            // without a separate counter.
            if (&step != &steps[0])
            {
                m_Device->EndFrame();
                m_Device->PresentFrame();
            }
            BeginCleared();
            // A new command buffer has no program bound by this test yet, so it is set again after
            // each clear.
            BindProgram(m_Program.get());
        }
        // Reset for each step, so that a step's counts are its own and not a running total.
        s_Recorded = Recorded();
        DrawQuad(true, kVKTopologyTriangles, 1, step.vertices);
        EXPECT_EQ(s_Recorded.bindingCalls, step.vertexBinds) << step.name;
        EXPECT_EQ(s_Recorded.indexBindingCalls, step.indexBinds) << step.name;
    }
    // The right half drawn between two left-half draws of one frame covers the whole screen.
    DrawQuad(true, kVKTopologyTriangles, 1, right);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    m_Device->EndFrame();
    m_Device->PresentFrame();
    m_Device->FinishRendering();
    // The buffer is deleted after FinishRendering, as the frames just presented read it.
    m_Device->DeleteGpuBuffer(right);
    // The colour expected in both halves. Had the device wrongly skipped the bind for the
    // right-hand mesh, column 27 would still show the black clear.
    const int expected[4] = {26, 153, 64, 255};
    for (int32_t x : {4, 27})
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(pixels[(size_t(kSize / 2) * kSize + x) * 4 + c]) - expected[c]), 1) << "pixel " << x << " channel " << c;
}

TEST_F(DrawsThroughTheDevice, WorldMatrixReachesTheProgramThroughItsConstantBuffer)
{
    if (m_Device == nullptr)
        return;
    const char vertexSource[] =
        "#version 450\n"
        "layout(location = 0) in vec3 position;\n"
        "layout(location = 1) in vec4 color;\n"
        "layout(set = 0, binding = 0) uniform PerDraw { mat4 world; };\n"
        "layout(location = 0) out vec4 vertexColor;\n"
        "void main() { vertexColor = color; gl_Position = world * vec4(position, 1.0); }\n";
    CreateGpuProgramOutput output;
    // The stage bit alone is the whole binding word here: set 0 and binding 0 add nothing to it.
    const uint32_t vertexStage = 1u << 26;
    // 64 bytes are the sixteen floats of one mat4. The returned index ties the matrix parameter
    // added next to this buffer.
    const int32_t buffer = output.serializedParameters.AddConstantBuffer("PerDraw", 64, int32_t(vertexStage), kConstantBufferOrdinary);
    output.serializedParameters.AddMatrixParameter("tovan_ObjectToWorld", 0, 0, 0, 4, 4, buffer, nullptr);
    std::unique_ptr<GpuProgramVK> program = CompileProgram(vertexSource, kScaledColorFragmentSource, output);
    ASSERT_TRUE(program->IsSupported());

    // Moved right by one unit, the left half lands on the right half; a second frame puts it back.
    for (float shift : {1.0f, 0.0f})
    {
        // The second pass of the loop runs in a frame of its own with the same program, so a
        // matrix kept over from the first frame would leave the quad on the right and fail.
        BeginCleared();
        PassProgramValues values = {};
        values.programs[kShaderStageVertex] = program.get();
        values.parameters[kShaderStageVertex] = output.createdParameters;
        m_Device->SetShadersPrepared(values);
        Matrix4x4f world;
        world.SetTranslate(Vector3f(shift, 0, 0));
        // Set after the program and before the draw. No value stream is given: the matrix reaches
        // the shader by the name its parameter was declared with.
        m_Device->SetWorldMatrix(world);
        DrawQuad(true);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        m_Device->PresentFrame();
        for (int32_t x : {4, 27})
        {
            // With a shift of 1, column 27 is covered and column 4 is not; with 0 it is the other
            // way round. Comparing the two booleans covers both cases.
            const bool covered = (x >= kSize / 2) == (shift > 0.5f);
            // Green tells quad from clear, 153 against 0, and 0.6 x 1 x 255 is exactly 153, so no
            // tolerance is needed.
            EXPECT_EQ(int(pixels[(size_t(kSize / 2) * kSize + x) * 4 + 1]), covered ? 153 : 0) << "x " << x << " shift " << shift;
        }
    }
    BindProgram(nullptr);
    m_Device->FinishRendering();
}

TEST_F(DrawsThroughTheDevice, BufferNamedByAParameterIsReadByTheDraw)
{
    if (m_Device == nullptr)
        return;
    const char fragmentSource[] =
        "#version 450\n"
        "layout(location = 0) in vec4 vertexColor;\n"
        "layout(set = 0, binding = 0) readonly buffer Tint { vec4 tint; };\n"
        "layout(location = 0) out vec4 target;\n"
        "void main() { target = tint; }\n";
    CreateGpuProgramOutput output;
    const uint32_t fragmentStage = 1u << 27;
    // The first buffer parameter declared, so it has index 0, which is how the value stream refers
    // to it.
    output.serializedParameters.AddBufferParameter("Tint", int32_t(fragmentStage), nullptr, 0, 0);
    std::unique_ptr<GpuProgramVK> program = CompileProgram(kScaledColorVertexSource, fragmentSource, output);
    ASSERT_TRUE(program->IsSupported());

    GfxBufferDesc desc;
    desc.size = 16;
    desc.kind = 1 << 2;
    desc.stride = 16;
    // The id is what the stream carries; it has to be in the description before the buffer is
    // created, so that the device can find the buffer by it.
    desc.bufferId = m_Device->CreateComputeBufferID();
    const float tint[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    GfxBuffer* buffer = m_Device->CreateGpuBuffer(desc, tint, 0);

    // The value stream: no values, no textures, buffer parameter 0 = the buffer's id, no samplers.
    std::vector<uint8_t> values;
    auto put = [&values](auto value) { AppendBytes(values, value); };
    put(int16_t(-1));
    put(uint16_t(0));
    put(uint32_t(0));
    // Buffers are listed as pairs of parameter index and buffer id, here 0 and the new id, and the
    // -1 written after them ends the list.
    put(int32_t(0));
    put(int32_t(desc.bufferId));
    put(int32_t(-1));
    put(uint32_t(0));

    BeginCleared();
    PassProgramValues pass = {};
    pass.programs[kShaderStageVertex] = program.get();
    pass.parameters[kShaderStageVertex] = output.createdParameters;
    pass.values[kShaderStageVertex] = values.data();
    m_Device->SetShadersPrepared(pass);
    DrawQuad(true);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // A pixel well inside the quad: row 16, column 4, at byte (16 x 32 + 4) x 4 = 2064.
    const uint8_t* inside = &pixels[(size_t(kSize / 2) * kSize + 4) * 4];
    // The shader ignores the vertex colour and outputs the buffer's contents, so these are 1, 0.5,
    // 0 and 1 times 255, with 127.5 allowed to round either way.
    const int expected[4] = {255, 128, 0, 255};
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(int(inside[c]) - expected[c]), 1) << "channel " << c;
    // The program is unbound before it goes out of scope, and the wait keeps the buffer alive
    // until the draw that read it is done.
    BindProgram(nullptr);
    m_Device->FinishRendering();
    m_Device->DeleteGpuBuffer(buffer);
}

TEST_F(DrawsThroughTheDevice, ProceduralIndirectDrawTakesItsCountsFromTheArgumentBuffer)
{
    if (m_Device == nullptr)
        return;
    // Six corners of the left half made from the vertex index, no vertex input.
    const char vertexSource[] =
        "#version 450\n"
        "layout(location = 0) out vec4 vertexColor;\n"
        "const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(0, -1), vec2(0, 1), vec2(-1, -1), vec2(0, 1), vec2(-1, 1));\n"
        "void main() { vertexColor = vec4(1.0); gl_Position = vec4(corners[gl_VertexIndex], 0.5, 1.0); }\n";
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgramVK> program = CompileProgram(vertexSource, kScaledColorFragmentSource, output);
    ASSERT_TRUE(program->IsSupported());

    GfxBufferDesc desc;
    desc.size = 16;
    desc.kind = 1 << 6;
    desc.stride = 4;
    desc.bufferId = m_Device->CreateComputeBufferID();
    // The four words match VkDrawIndirectCommand, which is why the buffer is 16 bytes.
    const uint32_t arguments[4] = {6, 1, 0, 0};   // vertices, instances, first vertex, first instance
    GfxBuffer* buffer = m_Device->CreateGpuBuffer(desc, arguments, 0);

    BeginCleared();
    PassProgramValues pass = {};
    pass.programs[kShaderStageVertex] = program.get();
    pass.parameters[kShaderStageVertex] = output.createdParameters;
    m_Device->SetShadersPrepared(pass);
    // The call itself passes no counts. A quad in the capture can therefore come from nothing but
    // the six vertices and one instance stored in the buffer; the last argument is the offset at
    // which they start.
    m_Device->DrawProceduralIndirect(kVKTopologyTriangles, desc.bufferId, 0);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // The vertex colour is white and the program scales green by 1, so it is exactly 255 on the
    // left and 0 on the cleared right.
    for (int32_t x : {4, 27})
        EXPECT_EQ(int(pixels[(size_t(kSize / 2) * kSize + x) * 4 + 1]), x < kSize / 2 ? 255 : 0) << "x " << x;
    BindProgram(nullptr);
    m_Device->FinishRendering();
    m_Device->DeleteGpuBuffer(buffer);
}

TEST_F(DrawsThroughTheDevice, UploadedTextureIsSampledByTheDraw)
{
    if (m_Device == nullptr)
        return;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgramVK> program = CompileCentreSamplingProgram(output);
    ASSERT_TRUE(program->IsSupported());

    const TextureID texture = m_Device->CreateTextureID();
    // Red, green and blue all differ, so swapped channels would show. With a single texel the
    // sampled coordinate makes no difference.
    const uint8_t texel[4] = {255, 64, 0, 255};
    UploadRGBA8(*m_Device, texture, texel, 1, 1);
    // The device reads the values until another program is set.
    const std::vector<uint8_t> values = CentreTextureValues(texture);
    const std::vector<uint8_t> pixels = DrawSampledQuad(*program, output, values);
    const uint8_t* inside = &pixels[(size_t(kSize / 2) * kSize + 4) * 4];
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(int(inside[c]) - int(texel[c])), 1) << "channel " << c;
    // The values and the program are locals, so the device has to let go of them before they are
    // destroyed.
    BindProgram(nullptr);
    m_Device->FinishRendering();
    m_Device->DeleteTexture(texture);
}

// A rectangle written into a texture made whole is what the next draw samples; a rectangle
// reaching past the mip level is refused (the validation layer would report the copy). A draw's
// property sheet then binds another texture over the program's own.
TEST_F(DrawsThroughTheDevice, TextureRectanglesAndPropertySheetTexturesReachTheDraw)
{
    if (m_Device == nullptr)
        return;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgramVK> program = CompileCentreSamplingProgram(output);
    ASSERT_TRUE(program->IsSupported());

    // Taking the texel as a reference to an array keeps its length in the type. The lambda below
    // depends on that: sizeof(texel) is 4 there, where a pointer parameter would give the size of
    // a pointer.
    auto makeTexture = [this](const uint8_t (&texel)[4]) {
        const TextureID texture = m_Device->CreateTextureID();
        UploadRGBA8(*m_Device, texture, texel, 1, 1);
        return texture;
    };
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
    // Starts red, so that a green result proves the rectangle was written. Red would mean the
    // write was lost.
    const TextureID first = makeTexture(red);
    const TextureID second = makeTexture(blue);
    auto writeRectangle = [this](TextureID texture, int32_t x, const uint8_t (&texel)[4]) {
        TextureSubUploadDesc rectangle = {};
        rectangle.data = texel;
        rectangle.dataSize = sizeof(texel);
        rectangle.x = x;
        rectangle.width = rectangle.height = 1;
        rectangle.graphicsFormat = 8;
        m_Device->UploadTextureSubData2D(texture, rectangle);
    };
    writeRectangle(first, 0, green);
    writeRectangle(first, 1, blue);   // past the 1 x 1 level: refused

    // One stream serves both cases and names the first texture in both, so the blue of the second
    // case can come from the property sheet alone.
    const std::vector<uint8_t> values = CentreTextureValues(first);

    struct Case
    {
        bool sheet;
        uint8_t expected[4];
    };
    const Case cases[] = {{false, {0, 255, 0, 255}}, {true, {0, 0, 255, 255}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.sheet);
        BeginCleared();
        PassProgramValues pass = {};
        pass.programs[kShaderStageVertex] = program.get();
        pass.parameters[kShaderStageVertex] = output.createdParameters;
        pass.values[kShaderStageVertex] = values.data();
        m_Device->SetShadersPrepared(pass);
        // Declared outside the condition, so that it stays alive through the draw that reads it.
        ShaderPropertySheet sheet(kMemTempAlloc);
        if (test.sheet)
        {
            // The sheet finds the binding by the property name, so this has to be the name the
            // program's texture parameter was declared with.
            sheet.SetTextureId(FastPropertyName::FromName("tex"), second, 2, 0);
            // Comes after the program is set and before the draw, so that the sheet's texture is
            // laid over the one from the stream.
            m_Device->SetShaderPropertiesShared(&sheet);
        }
        DrawQuad(true);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        m_Device->PresentFrame();
        const uint8_t* inside = &pixels[(size_t(kSize / 2) * kSize + 4) * 4];
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(inside[c]) - int(test.expected[c])), 1) << "channel " << c;
    }
    BindProgram(nullptr);
    m_Device->FinishRendering();
    m_Device->DeleteTexture(first);
    m_Device->DeleteTexture(second);
}

// Immediate geometry (a script's GL.Begin) goes through the dynamic vertex buffer: a quad over the
// left half in its vertex colour, drawn as two triangles.
TEST_F(DrawsThroughTheDevice, ImmediateQuadDrawsThroughTheDynamicVertexBuffer)
{
    if (m_Device == nullptr)
        return;
    ASSERT_TRUE(m_Program->IsSupported());
    BeginCleared();
    BindProgram(m_Program.get());
    // The mask has one bit for each vertex channel: 0 for position and 2 for colour, the numbers
    // used in Declaration().
    m_Device->ImmediateBegin(kVKTopologyQuads, (1u << 0) | (1u << 2));
    const float corners[4][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}};
    for (const float* corner : corners)
    {
        // The colour comes before the position, because the vertex call completes a vertex with
        // the current colour, as in GL.
        m_Device->ImmediateColor(0.2f, 0.6f, 1, 1);
        m_Device->ImmediateVertex(corner[0], corner[1], 0.5f);
    }
    m_Device->ImmediateEnd();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // (0.2, 0.6, 1, 1) x (0.5, 1, 0.25, 1) on the left, the black clear on the right.
    const int expected[2][4] = {{26, 153, 64, 255}, {0, 0, 0, 255}};
    for (int side = 0; side < 2; ++side)
    {
        // Row 16, at column 4 for the left side and column 28 for the right.
        const uint8_t* pixel = &pixels[(size_t(kSize / 2) * kSize + size_t(side == 0 ? 4 : kSize - 4)) * 4];
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(pixel[c]) - expected[side][c]), 1) << "side " << side << " channel " << c;
    }
}

// A quad chunk with indices names each quad by four of them, in any order of its vertices: every
// four become two triangles, for the whole chunk and for a part starting inside its indices.
TEST_F(DrawsThroughTheDevice, IndexedQuadChunksDrawEachFourIndicesAsOneQuad)
{
    if (m_Device == nullptr)
        return;
    ASSERT_TRUE(m_Program->IsSupported());
    // Two full-height stripes: columns 16 to 23 (vertices 0 to 3) and 0 to 7 (vertices 4 to 7).
    const float stripes[2][2] = {{0, 0.5f}, {-1, -0.5f}};
    // The first four indices name the second stripe's vertices and the last four the first
    // stripe's. The crossing is what makes the test tell: drawing the vertices in storage order,
    // or ignoring where the part starts, would light the wrong stripe.
    const uint16_t indices[8] = {4, 5, 6, 7, 0, 1, 2, 3};
    struct Case
    {
        const char* name;
        bool wholeChunk;
        bool covered[2];   // columns 16 to 23, 0 to 7
    };
    const Case cases[] = {{"whole chunk", true, {true, true}}, {"the part of the second four indices", false, {true, false}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        BeginCleared();
        BindProgram(m_Program.get());
        DynamicVBO& vbo = m_Device->GetDynamicVBO();
        DynamicVBOChunk chunk;
        // Room for 8 vertices and 8 indices. The chunk's pointers are written directly below and
        // the chunk is released before it is drawn.
        ASSERT_TRUE(vbo.GetChunk(sizeof(Vertex), 8, 8, kDynamicVBOQuads, chunk));
        Vertex* vertices = static_cast<Vertex*>(chunk.vertices);
        for (int q = 0; q < 2; ++q)
        {
            const float corners[4][2] = {{stripes[q][0], -1}, {stripes[q][1], -1}, {stripes[q][1], 1}, {stripes[q][0], 1}};
            for (int c = 0; c < 4; ++c)
                vertices[4 * q + c] = Vertex{{corners[c][0], corners[c][1], 0.5f}, {0.2f, 0.6f, 1, 1}};
        }
        memcpy(chunk.indices, indices, sizeof(indices));
        // States how many vertices and indices were really written; both draw paths come after it.
        vbo.ReleaseChunk(chunk, 8, 8);
        const uint32_t channels = (1u << 0) | (1u << 2);
        if (test.wholeChunk)
            vbo.DrawChunk(chunk, channels, 0, Declaration(true));
        else
        {
            // Covers all 8 vertices, but starts 8 bytes into the indices, past the first four of 2
            // bytes, and takes four. Those are 0 to 3, the stripe in columns 16 to 23.
            const DynamicVBODrawRange part = {uint32_t(sizeof(Vertex)), 0, 8, 4 * sizeof(uint16_t), 4};
            vbo.DrawChunkParts(chunk, channels, Declaration(true), &part, 1);
        }
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        m_Device->PresentFrame();
        // (0.2, 0.6, 1, 1) x (0.5, 1, 0.25, 1) where a stripe lies, the black clear elsewhere.
        const int colour[4] = {26, 153, 64, 255};
        const int black[4] = {0, 0, 0, 255};
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
            {
                // Both stripes run the full height, so the row plays no part. Columns 8 to 15 and
                // 24 to 31 stay black in either case.
                const bool covered = (x >= 16 && x < 24 && test.covered[0]) || (x < 8 && test.covered[1]);
                const int* expected = covered ? colour : black;
                const uint8_t* p = &pixels[(size_t(y) * kSize + x) * 4];
                for (int c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs(int(p[c]) - expected[c]), 1) << "pixel " << x << "," << y << " channel " << c;
            }
    }
}

// Rows read back as on GL, with row 0 the bottom one, whatever the target: a draw into the bottom
// eight rows and a clear of the top eight land where the engine's rectangles put them, on the back
// buffer, on a render texture, and on a render texture grabbed from the back buffer.
TEST_F(DrawsThroughTheDevice, TargetsReadBackWithTheBottomRowFirst)
{
    if (m_Device == nullptr)
        return;
    ASSERT_TRUE(m_Program->IsSupported());
    const float kBlue[4] = {0, 0, 1, 1};
    // The enumerators also index the names below, so the two lists must keep the same order.
    enum Target
    {
        kBackBuffer,
        kRenderTexture,
        kGrabbedFromBackBuffer
    };
    const char* names[] = {"back buffer", "render texture", "grabbed from the back buffer"};
    const TextureID textureId = m_Device->CreateTextureID();
    RenderSurfaceHandle texture = m_Device->CreateRenderColorSurface(textureId, kSize, kSize, 1, 1, 2, 0, 0);
    ASSERT_NE(texture, nullptr);
    auto use = [&](RenderSurfaceHandle color) {
        RenderSurfaceSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    };
    for (Target target : {kBackBuffer, kRenderTexture, kGrabbedFromBackBuffer})
    {
        m_Device->BeginFrame();
        // The grabbed case draws into the back buffer like the first one; its render texture is
        // filled later, by the grab.
        use(target == kRenderTexture ? texture : m_Device->GetBackBufferColorSurface());
        m_Device->SetViewport(RectInt{0, 0, kSize, kSize});
        m_Device->Clear(kVKClearColor, kBlack, 1.0f, 0);
        // A clear covers the viewport's rectangle. The whole target is made black first, then rows
        // 24 to 31 blue, and the viewport is then moved to rows 0 to 7 for the quad. A target
        // stored upside down would swap the two bands.
        m_Device->SetViewport(RectInt{0, kSize - 8, kSize, 8});
        m_Device->Clear(kVKClearColor, kBlue, 1.0f, 0);
        m_Device->SetViewport(RectInt{0, 0, kSize, 8});
        BindProgram(m_Program.get());
        // The left-half quad is squeezed into the viewport, so it fills columns 0 to 15 of the
        // eight bottom rows.
        DrawQuad(true);
        if (target == kGrabbedFromBackBuffer)
        {
            m_Device->GrabIntoRenderTexture(texture, nullptr, 0, 0, kSize, kSize);
            // ReadbackImage reads the current target, so the texture has to be made the target
            // after the grab.
            use(texture);
        }
        Image image(kSize, kSize, TextureFormat::RGBA32);
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0)) << names[target];
        // The back buffer is put back before the frame ends, so that the frame presented does not
        // end on the render texture.
        use(m_Device->GetBackBufferColorSurface());
        m_Device->EndFrame();
        m_Device->PresentFrame();
        // The quad's (0.2, 0.6, 1, 1) x (0.5, 1, 0.25, 1) on the bottom rows' left half.
        const int quad[4] = {26, 153, 64, 255};
        const int blue[4] = {0, 0, 255, 255};
        const int black[4] = {0, 0, 0, 255};
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
            {
                // Row 0 is the bottom one: rows 0 to 7 hold the quad on the left and black on the
                // right, rows 24 to 31 are blue, and the rest is the black clear.
                const int* expected = y < 8 && x < kSize / 2 ? quad : y >= kSize - 8 ? blue : black;
                for (int c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs(int(image.GetRowPtr(y)[x * 4 + c]) - expected[c]), 1)
                        << names[target] << ": pixel " << x << "," << y << " channel " << c;
            }
    }
    BindProgram(nullptr);
    // The frames may still use the surface, so the wait comes first; then the surface goes, and
    // the texture id it was made with goes last.
    m_Device->FinishRendering();
    m_Device->DestroyRenderSurface(texture);
    m_Device->DeleteTexture(textureId);
}

// A render texture drawn into and sampled by the next pass's draw, with no transition asked for:
// binding it ends the pass that drew it and moves it to the sampling layout, so the draw reads
// what was rendered (and validation stays silent), whether the first pass ran a clear only or
// a draw too, and whether the next pass clears first.
TEST_F(DrawsThroughTheDevice, RenderTextureDrawnThenSampledInTheNextPassReadsWhatWasRendered)
{
    if (m_Device == nullptr)
        return;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgramVK> sampling = CompileCentreSamplingProgram(output);
    ASSERT_TRUE(sampling->IsSupported());
    const TextureID textureId = m_Device->CreateTextureID();
    RenderSurfaceHandle texture = m_Device->CreateRenderColorSurface(textureId, kSize, kSize, 1, 1, 2, 0, 0);
    ASSERT_NE(texture, nullptr);
    // The render texture is named by its id in the same way as an uploaded one; nothing in the
    // stream says that it was just rendered to.
    const std::vector<uint8_t> values = CentreTextureValues(textureId);
    auto use = [&](RenderSurfaceHandle color) {
        RenderSurfaceSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    };
    struct Case
    {
        const char* name;
        bool drawIntoTexture;   // the quad over the whole texture, else a clear only
        bool clearNextPass;
    };
    const Case cases[] = {
        {"cleared texture, next pass loads", false, false},
        {"drawn texture, next pass loads", true, false},
        {"drawn texture, next pass cleared", true, true},
    };
    // The clear colour, and the quad's (0.2, 0.6, 1, 1) x (0.5, 1, 0.25, 1) where it covers the centre.
    const float kClear[4] = {0.4f, 0.2f, 0.8f, 1.0f};
    const int cleared[4] = {102, 51, 204, 255};
    const int quad[4] = {26, 153, 64, 255};
    const int black[4] = {0, 0, 0, 255};
    // The sampling program reads the texture's centre, which lies right on the edge of the
    // fixture's left-half quad. This quad covers the whole texture, so the centre is well inside
    // it.
    static const Vertex kWhole[4] = {
        {{-1, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
        {{1, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
        {{1, 1, 0.5f}, {0.2f, 0.6f, 1, 1}},
        {{-1, 1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    };
    GfxBufferDesc desc;
    desc.size = sizeof(kWhole);
    desc.kind = 0;
    GfxBuffer* whole = m_Device->CreateGpuBuffer(desc, kWhole, 0);
    for (const Case& test : cases)
    {
        m_Device->BeginFrame();
        use(texture);
        m_Device->SetViewport(RectInt{0, 0, kSize, kSize});
        // In the first case this clear is all that happens to the texture before the target
        // changes, so it has to be carried out even though no draw follows it.
        m_Device->Clear(kVKClearColor | kVKClearDepth, kClear, 1.0f, 0);
        if (test.drawIntoTexture)
        {
            BindProgram(m_Program.get());
            DrawQuad(true, kVKTopologyTriangles, 1, whole);
        }
        // The target changes in the middle of the frame, with the texture's commands recorded but
        // not yet submitted. The draw below then samples the texture within the same frame.
        use(m_Device->GetBackBufferColorSurface());
        m_Device->SetViewport(RectInt{0, 0, kSize, kSize});
        if (test.clearNextPass)
            m_Device->Clear(kVKClearColor | kVKClearDepth | kVKClearStencil, kBlack, 1.0f, 0);
        PassProgramValues pass = {};
        pass.programs[kShaderStageVertex] = sampling.get();
        pass.parameters[kShaderStageVertex] = output.createdParameters;
        pass.values[kShaderStageVertex] = values.data();
        m_Device->SetShadersPrepared(pass);
        DrawQuad(true);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data())) << test.name;
        m_Device->EndFrame();
        m_Device->PresentFrame();
        // Every fragment samples the same point, so the whole left half has to show this one
        // colour.
        const int* sampled = test.drawIntoTexture ? quad : cleared;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize / 2; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs(int(pixels[(size_t(y) * kSize + x) * 4 + c]) - sampled[c]), 1)
                        << test.name << ": pixel " << x << "," << y << " channel " << c;
        // The right half is checked just when this pass cleared it. Otherwise it keeps whatever
        // the back buffer held, which the test says nothing about.
        if (test.clearNextPass)
        {
            for (int c = 0; c < 4; ++c)
                EXPECT_LE(std::abs(int(pixels[(size_t(kSize / 2) * kSize + kSize - 1) * 4 + c]) - black[c]), 1) << test.name;
        }
    }
    BindProgram(nullptr);
    m_Device->FinishRendering();
    m_Device->DeleteGpuBuffer(whole);
    m_Device->DestroyRenderSurface(texture);
    m_Device->DeleteTexture(textureId);
}

// Cubes, volumes and arrays are uploaded whole, each face or slice with its own bytes: the draw
// samples the one its coordinates name (a face or slice past the first, so that a copy of only
// the first, or none, shows).
TEST_F(DrawsThroughTheDevice, CubeVolumeAndArrayTexturesAreSampledFaceBySlice)
{
    if (m_Device == nullptr)
        return;
    // Selects the upload call and the meaning of depth; the shader and the parameter take their
    // type from the other fields of the case.
    enum Kind
    {
        kCube,
        kVolume,
        kArray
    };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* sampler;
        const char* coordinates;
        int32_t dimension;
        uint32_t elements;   // faces or slices, one texel each
        uint32_t sampled;
    };
    // The cube direction is -Z, face 5 in Vulkan's order of +X, -X, +Y, -Y, +Z, -Z. In the volume
    // 0.75 x 2 = 1.5 is the centre of slice 1, so no other slice is blended in. The array's third
    // coordinate is the layer number itself, 2.
    const Case cases[] = {
        {"cube, -Z face", kCube, "samplerCube", "vec3(0.0, 0.0, -1.0)", 4, 6, 5},
        {"volume, second slice", kVolume, "sampler3D", "vec3(0.5, 0.5, 0.75)", 3, 2, 1},
        {"array, third layer", kArray, "sampler2DArray", "vec3(0.5, 0.5, 2.0)", 5, 3, 2},
    };
    for (const Case& test : cases)
    {
        // The sampler type is part of the GLSL text, so each case compiles a program of its own.
        const std::string fragmentSource = std::string("#version 450\n"
                                                       "layout(location = 0) in vec4 vertexColor;\n"
                                                       "layout(set = 0, binding = 0) uniform ") +
                                           test.sampler + " tex;\n"
                                                          "layout(location = 0) out vec4 target;\n"
                                                          "void main() { target = texture(tex, " +
                                           test.coordinates + "); }\n";
        CreateGpuProgramOutput output;
        const uint32_t word = 1u << 27;   // fragment stage, set 0, binding 0
        output.serializedParameters.AddTextureParameter("tex", int32_t(word), -1, test.dimension, nullptr);
        std::unique_ptr<GpuProgramVK> program = CompileProgram(kScaledColorVertexSource, fragmentSource.c_str(), output);
        ASSERT_TRUE(program->IsSupported()) << test.name;

        // Element e is (40 e, 255 - 40 e, 20, 255).
        std::vector<uint8_t> texels;
        // Element 0 is (0, 255, 20, 255) and element 5 is (200, 55, 20, 255). Steps of 40 are far
        // beyond the tolerance, so neighbours cannot be confused, and the largest, 40 x 5 = 200,
        // still fits a byte.
        for (uint32_t e = 0; e < test.elements; ++e)
            texels.insert(texels.end(), {uint8_t(40 * e), uint8_t(255 - 40 * e), 20, 255});
        const TextureID texture = m_Device->CreateTextureID();
        TextureUploadDesc upload = {};
        upload.dimension = test.dimension;
        upload.data = texels.data();
        upload.dataSize = texels.size();
        upload.width = upload.height = 1;
        upload.graphicsFormat = 8;   // RGBA8, linear
        upload.mipCount = 1;
        // The slices of a volume or the layers of an array. A cube passes 1, its six faces being
        // implied by the upload call.
        upload.depth = test.kind == kCube ? 1 : int32_t(test.elements);
        // The bytes of one face or slice: a single texel of four bytes. The whole upload is then
        // 24 bytes for the cube, 8 for the volume and 12 for the array.
        upload.imageSize = 4;
        if (test.kind == kCube)
            m_Device->UploadTextureCube(texture, upload);
        else if (test.kind == kVolume)
            m_Device->UploadTexture3D(texture, upload);
        else
            m_Device->UploadTexture2DArray(texture, upload);

        // The same stream as for the 2D sampling programs: one texture record and nothing else.
        std::vector<uint8_t> values;
        auto put = [&values](auto value) { AppendBytes(values, value); };
        put(int16_t(-1));
        put(uint16_t(0));
        put(uint32_t(1));
        put(GfxTextureBinding{int32_t(word), 0, texture});
        put(int32_t(-1));
        put(uint32_t(0));

        BeginCleared();
        PassProgramValues pass = {};
        pass.programs[kShaderStageVertex] = program.get();
        pass.parameters[kShaderStageVertex] = output.createdParameters;
        pass.values[kShaderStageVertex] = values.data();
        m_Device->SetShadersPrepared(pass);
        DrawQuad(true);
        std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()));
        m_Device->EndFrame();
        m_Device->PresentFrame();
        const uint8_t* inside = &pixels[(size_t(kSize / 2) * kSize + 4) * 4];
        // The expected colour is read from the uploaded bytes: for the cube, element 5 starts at
        // byte 20.
        const uint8_t* expected = &texels[test.sampled * 4];
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(inside[c]) - int(expected[c])), 1) << test.name << ": channel " << c;
        // Done in every round, because the program, the values and the texture last for one case
        // only.
        BindProgram(nullptr);
        m_Device->FinishRendering();
        m_Device->DeleteTexture(texture);
    }
}

// A texture the program reads that has no image (not uploaded yet) would be written as a
// descriptor without an image: the draw records nothing, not even
// its pipeline, and is reported once for the program; once the texture is uploaded it draws.
TEST_F(DrawsThroughTheDevice, DrawReadingATextureWithoutAnImageIsSkippedAndReportedOnce)
{
    if (m_Device == nullptr)
        return;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgramVK> program = CompileCentreSamplingProgram(output);
    ASSERT_TRUE(program->IsSupported());
    // An id alone: until the upload in the second round there is no image behind it.
    const TextureID texture = m_Device->CreateTextureID();

    const std::vector<uint8_t> values = CentreTextureValues(texture);
    // Built once and set in both rounds, so the program and the texture id stay the same and the
    // upload is the one thing that changes between them.
    PassProgramValues pass = {};
    pass.programs[kShaderStageVertex] = program.get();
    pass.parameters[kShaderStageVertex] = output.createdParameters;
    pass.values[kShaderStageVertex] = values.data();

    s_BindPipeline = vkCmdBindPipeline;
    s_Draw = vkCmdDraw;
    s_DrawIndexed = vkCmdDrawIndexed;
    ScopedVulkanFunction<PFN_vkCmdBindPipeline> pipelines(vkCmdBindPipeline, &CountBindPipeline);
    ScopedVulkanFunction<PFN_vkCmdDraw> draws(vkCmdDraw, &CountDraw);
    ScopedVulkanFunction<PFN_vkCmdDrawIndexed> indexed(vkCmdDrawIndexed, &CountDrawIndexed);
    for (bool uploaded : {false, true})
    {
        if (uploaded)
        {
            const uint8_t texel[4] = {255, 64, 0, 255};
            UploadRGBA8(*m_Device, texture, texel, 1, 1);
        }
        // A new capture for each round, so the second does not count the first round's message.
        LogCapture log;
        BeginCleared();
        s_Recorded = Recorded();
        m_Device->SetShadersPrepared(pass);
        DrawQuad(true);
        // The second draw shows that the message is not repeated for the same program. In the
        // uploaded round it also shows that the pipeline is bound once for two draws.
        DrawQuad(true);
        EXPECT_EQ(s_Recorded.draws, uploaded ? 2 : 0) << uploaded;
        EXPECT_EQ(s_Recorded.pipelines, uploaded ? 1 : 0) << uploaded;
        EXPECT_EQ(log.Count("Vulkan: a draw has no texture at set 0 binding 0, which its program reads; it is skipped"), uploaded ? 0u : 1u)
            << uploaded;
        m_Device->EndFrame();
        m_Device->PresentFrame();
    }
    BindProgram(nullptr);
    m_Device->FinishRendering();
    m_Device->DeleteTexture(texture);
}

namespace
{
// Vulkan's texel index for an address mode (0 repeat, 1 clamp to edge, 2 mirrored repeat).
int32_t WrapTexelIndex(int32_t index, int32_t size, int32_t wrap)
{
    // Size must be at least 1, since std::clamp requires that its lower bound is not above the
    // upper.
    if (wrap == 1)
        return std::clamp(index, 0, size - 1);
    if (wrap == 2)
    {
        // The pattern repeats every 2 x size texels. C++ gives a negative remainder for a negative
        // index, so one period is added and the remainder taken again. With size 2, the indices 0,
        // 1, 2, 3 give 0, 1, 1, 0, and -1 becomes 3 and gives 0.
        const int32_t t = ((index % (2 * size)) + 2 * size) % (2 * size);
        return t < size ? t : 2 * size - 1 - t;
    }
    // Repeat is also the result for any mode other than 1 and 2. With size 2, index -1 gives ((-1)
    // + 2) % 2 = 1, the last texel.
    return ((index % size) + size) % size;
}

// One channel of a one-row texture sampled at u: nearest takes floor(u w), linear blends the texels
// at floor(u w - 0.5) and the next by the fraction.
float SampleRow(const uint8_t (*texels)[4], int32_t width, int32_t channel, float u, int32_t filter, int32_t wrap)
{
    if (filter == 0)
        return texels[WrapTexelIndex(int32_t(std::floor(u * float(width))), width, wrap)][channel];
    // Texel centres lie half a texel in, so 0.5 is taken off. For u = 0.375 and width 2 this is
    // 0.25: texel 0 with a quarter of texel 1, so a red of 0 and 200 gives 50.
    const float position = u * float(width) - 0.5f;
    // floor and not a plain cast, which would round towards zero: u = 0 gives -0.5, whose first
    // texel is -1, not 0.
    const int32_t first = int32_t(std::floor(position));
    const float fraction = position - float(first);
    // Each neighbour is wrapped by itself, so a blend across the edge takes the right texel on
    // both sides. At u = 1.75 and width 2 the position is exactly 3: mirror takes texel 0 and
    // clamp takes texel 1.
    return (1.0f - fraction) * texels[WrapTexelIndex(first, width, wrap)][channel] + fraction * texels[WrapTexelIndex(first + 1, width, wrap)][channel];
}
}

// A texture's filter and wrap settings reach the sampler its draws sample through: a two-texel
// row sampled between its texels and past its right edge gives what the filter and address-mode
// formulas give for each setting. At u = 1.75 mirror and clamp give opposite texels.
TEST_F(DrawsThroughTheDevice, TextureSamplingSettingsReachTheDrawsSampler)
{
    if (m_Device == nullptr)
        return;
    // The left texel is black and the right one has three different values, so each channel
    // directly shows the right texel's share. A half blend gives 100, 50 and 20.
    const uint8_t texels[2][4] = {{0, 0, 0, 255}, {200, 100, 40, 255}};
    const TextureID texture = m_Device->CreateTextureID();
    UploadRGBA8(*m_Device, texture, texels, 2, 1);
    const std::vector<uint8_t> values = CentreTextureValues(texture);

    struct Case
    {
        const char* coordinate;
        float u;
        int32_t filter;
        int32_t wrap;
    };
    const Case cases[] = {
        {"vec2(0.5)", 0.5f, 0, 0},          // point: the right texel
        {"vec2(0.5)", 0.5f, 1, 0},          // bilinear: half of each
        {"vec2(0.375, 0.5)", 0.375f, 1, 1}, // bilinear: a quarter of the right texel
        {"vec2(1.25, 0.5)", 1.25f, 1, 0},   // repeat: the left texel's centre
        {"vec2(1.25, 0.5)", 1.25f, 1, 1},   // clamp: the right edge
        {"vec2(1.75, 0.5)", 1.75f, 1, 1},   // clamp: still the right texel
        {"vec2(1.75, 0.5)", 1.75f, 1, 2},   // mirror: back onto the left texel
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.coordinate) + " filter " + std::to_string(test.filter) + " wrap " + std::to_string(test.wrap));
        GfxTextureParams params = {};
        params.dimension = 2;
        params.filterMode = test.filter;
        // All three axes get the same mode. The row is one texel high and sampled at v = 0.5, its
        // centre, so the vertical mode does not affect the result.
        params.wrapU = params.wrapV = params.wrapW = test.wrap;
        params.shadowSamplingMode = 2;
        // The same texture is kept through all the cases, so each change of settings must replace
        // the sampler that the previous draw used.
        m_Device->SetTextureParams(texture, params);
        CreateGpuProgramOutput output;
        std::unique_ptr<GpuProgramVK> program = CompileSamplingProgramAt(test.coordinate, output);
        ASSERT_TRUE(program->IsSupported());
        const std::vector<uint8_t> pixels = DrawSampledQuad(*program, output, values);
        // The program and its output end with this round, so they are unbound before the next one
        // compiles another.
        BindProgram(nullptr);
        m_Device->FinishRendering();
        const uint8_t* inside = &pixels[(size_t(kSize / 2) * kSize + 4) * 4];
        // Alpha is 255 in both texels and would tell nothing. The expected value is an unrounded
        // float, so the tolerance is 1.5 where the integer checks use 1.
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(float(inside[c]) - SampleRow(texels, 2, c, test.u, test.filter, test.wrap)), 1.5f) << "channel " << c;
    }
    m_Device->DeleteTexture(texture);
}

// A fragment program writing a random-write texture, a random-write buffer and its counter, set
// through the device's slots rather than the program's parameters: each fragment of the quad
// marks its texel, adds one to the buffer and one to the counter.
TEST_F(DrawsThroughTheDevice, RandomWriteTargetsAreWrittenByTheDrawsFragments)
{
    if (m_Device == nullptr)
        return;
    const char fragmentSource[] =
        "#version 450\n"
        "layout(location = 0) in vec4 vertexColor;\n"
        "layout(rgba8, set = 0, binding = 0) uniform writeonly image2D marks;\n"
        "layout(std430, set = 0, binding = 1) buffer Hits { uint hits; };\n"
        "layout(std430, set = 0, binding = 2) buffer Counter { uint count; };\n"
        "layout(location = 0) out vec4 target;\n"
        "void main()\n"
        "{\n"
        "    imageStore(marks, ivec2(gl_FragCoord.xy), vec4(0.25, 0.5, 0.75, 1.0));\n"
        "    atomicAdd(hits, 1u);\n"
        "    atomicAdd(count, 1u);\n"
        "    target = vertexColor;\n"
        "}\n";
    const uint32_t fragmentStage = 1u << 27;
    const uint32_t writable = 1u << 25;
    // The slots differ from the shader bindings 0 and 1 on purpose of the check: mixing up slot
    // and binding would leave the writes without a target.
    const int32_t textureSlot = 1, bufferSlot = 3;
    CreateGpuProgramOutput output;
    // A binding word joins the stage bit with the binding number in its low bits. The next line
    // adds the writable bit for the buffer.
    output.serializedParameters.AddUAVParameter("marks", int32_t(fragmentStage | 0), textureSlot, nullptr);
    output.serializedParameters.AddUAVParameter("Hits", int32_t(fragmentStage | writable | 1), bufferSlot, nullptr);
    // The counter's binding is declared beside its buffer's.
    output.serializedParameters.AddBufferParameter("Counter", int32_t(fragmentStage | 2), nullptr, 0, 0);
    std::unique_ptr<GpuProgramVK> program = CompileProgram(kScaledColorVertexSource, fragmentSource, output);
    ASSERT_TRUE(program->IsSupported());

    const uint32_t kRandomWrite = 16;
    const TextureID marksId = m_Device->CreateTextureID();
    RenderSurfaceHandle marks = m_Device->CreateRenderColorSurface(marksId, kSize, kSize, 1, 1, 2, 0, kRandomWrite);
    ASSERT_NE(marks, nullptr);
    // Both buffers start at zero, so what is read back later is exactly what the fragments added.
    const uint32_t zero = 0;
    GfxBufferDesc desc;
    desc.size = 4;
    desc.kind = (1 << 2) | (1 << 4);
    desc.stride = 4;
    desc.bufferId = m_Device->CreateComputeBufferID();
    GfxBuffer* hits = m_Device->CreateGpuBuffer(desc, &zero, 0);
    // Copies the size and the stride, then takes an id of its own: this second buffer receives the
    // counter's value when it is copied out at the end.
    GfxBufferDesc countDesc = desc;
    countDesc.kind = 1 << 2;
    countDesc.bufferId = m_Device->CreateComputeBufferID();
    GfxBuffer* count = m_Device->CreateGpuBuffer(countDesc, &zero, 0);
    // The counter is kept apart from the buffer's data and so is set to zero separately.
    m_Device->SetComputeBufferCounterValue(desc.bufferId, 0);

    m_Device->BeginFrame();
    // The targets are set on the device, before the draw that writes them. They stay set until
    // ClearRandomWriteTargets.
    m_Device->SetRandomWriteTargetTexture(textureSlot, marksId);
    m_Device->SetRandomWriteTargetBuffer(bufferSlot, desc.bufferId);
    m_Device->SetViewport(RectInt{0, 0, kSize, kSize});
    m_Device->Clear(kVKClearColor | kVKClearDepth | kVKClearStencil, kBlack, 1.0f, 0);
    // An empty stream: no values, no textures, no buffers, no samplers. The program's targets can
    // thus come from the device's slots alone.
    std::vector<uint8_t> values;
    auto put = [&values](auto value) { AppendBytes(values, value); };
    put(int16_t(-1));
    put(uint16_t(0));
    put(uint32_t(0));
    put(int32_t(-1));
    put(uint32_t(0));
    PassProgramValues pass = {};
    pass.programs[kShaderStageVertex] = program.get();
    pass.parameters[kShaderStageVertex] = output.createdParameters;
    pass.values[kShaderStageVertex] = values.data();
    {
        // Each block has its own capture, so a message from the draw with targets cannot be
        // counted for the draws without them.
        LogCapture log;
        m_Device->SetShadersPrepared(pass);
        DrawQuad(true);
        EXPECT_EQ(log.Count("random-write target"), 0u);
    }
    // With the slots cleared the program's writes have nowhere to go: its draws are skipped,
    // reported once, and add nothing.
    m_Device->ClearRandomWriteTargets();
    {
        LogCapture log;
        DrawQuad(true);
        // Drawn twice, to show that one message stands for both skipped draws.
        DrawQuad(true);
        EXPECT_EQ(log.Count("Vulkan: a draw has no usable random-write target in a slot its program writes; it is skipped"), 1u);
    }
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // Copies the counter into the second buffer, where GetComputeBufferData can read it like any
    // other data. It comes after the draws, so it takes their final count.
    m_Device->CopyComputeBufferCount(desc.bufferId, countDesc.bufferId, 0);
    m_Device->FinishRendering();

    // The quad covers the left half: kSize / 2 x kSize fragments.
    const uint32_t fragments = uint32_t(kSize / 2 * kSize);
    uint32_t written[2] = {};
    m_Device->GetComputeBufferData(desc.bufferId, &written[0], 4, 0);
    m_Device->GetComputeBufferData(countDesc.bufferId, &written[1], 4, 0);
    EXPECT_EQ(written[0], fragments) << "the buffer";
    EXPECT_EQ(written[1], fragments) << "the counter";

    // The marks, sampled texel by texel onto the back buffer.
    CreateGpuProgramOutput sampling;
    // gl_FragCoord lies at pixel centres, so (x + 0.5) / 32 is the centre of texel x: each pixel
    // shows its own texel with no blending, whatever the filter. The 32 is kSize.
    std::unique_ptr<GpuProgramVK> reader = CompileSamplingProgramAt("gl_FragCoord.xy / 32.0", sampling);
    ASSERT_TRUE(reader->IsSupported());
    const std::vector<uint8_t> pixels = DrawSampledQuad(*reader, sampling, CentreTextureValues(marksId));
    int marked = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize / 2; ++x)
        {
            const uint8_t* p = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
            // The stored 0.25, 0.5 and 0.75 times 255 are 63.75, 127.5 and 191.25, hence 64, 128
            // and 191 within one. Matches are counted, so a failure tells how many texels were
            // marked.
            marked += std::abs(int(p[0]) - 64) <= 1 && std::abs(int(p[1]) - 128) <= 1 && std::abs(int(p[2]) - 191) <= 1 ? 1 : 0;
        }
    EXPECT_EQ(marked, int(fragments));

    // Nothing may be bound or in flight when the buffers, the surface and the id behind it are
    // deleted.
    BindProgram(nullptr);
    m_Device->FinishRendering();
    m_Device->DeleteGpuBuffer(hits);
    m_Device->DeleteGpuBuffer(count);
    m_Device->DestroyRenderSurface(marks);
    m_Device->DeleteTexture(marksId);
}
