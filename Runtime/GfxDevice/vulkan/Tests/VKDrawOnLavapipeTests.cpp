/*
 * Drives the dynamic vertex buffer, the program object and the pipeline cache directly on a
 * software Vulkan device. Vertices go from a chunk in the upload ring through VKDynamicVBO to
 * RecordDraw, which puts the draw into the command buffer held by DrawContext; that handle must be
 * set before DrawChunk is called. The pixels are compared with computed ones and with a GL frame
 * drawn in a separate process. Other tests check how chunk records live across frame starts, how
 * semaphore failures are logged, and that a program destroys its Vulkan objects once.
 */
#include <gtest/gtest.h>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTargetsOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDynamicVBO.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsState.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineDescription.h"
#include "Runtime/GfxDevice/vulkan/VKProgramHelpers.h"
#include "Runtime/GfxDevice/vulkan/VKRenderSurface.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{

const uint32_t kSize = 32;
const uint32_t kVertexStride = 12;

// Shared between RecordDraw and the test body: the test supplies cmd before it draws, and
// afterwards reads how many draws arrived and what the last one looked like.
struct DrawContext
{
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    uint32_t draws = 0;
    VKDynamicVBODraw last;
};

// VKDynamicVBO calls this with the context pointer it was constructed with. The draw is
// non-indexed and takes the first range alone; its first vertex is 0 because the chunk's place in
// the ring is already in the binding offsets. The offsets array holds two entries, so bindingCount
// must not go above 2.
void RecordDraw(void* context, const VKDynamicVBODraw& draw)
{
    DrawContext& target = *static_cast<DrawContext*>(context);
    VkDeviceSize offsets[2] = {draw.offsets[0], draw.offsets[1]};
    vkCmdBindVertexBuffers(target.cmd, 0, draw.bindingCount, draw.buffers, offsets);
    vkCmdDraw(target.cmd, draw.ranges[0].vertexCount, 1, 0, 0);
    ++target.draws;
    target.last = draw;
}

int s_PipelineDestructions = 0;
int s_ShaderModuleDestructions = 0;
PFN_vkDestroyPipeline s_RealDestroyPipeline = nullptr;
PFN_vkDestroyShaderModule s_RealDestroyShaderModule = nullptr;
VKAPI_ATTR void VKAPI_CALL CountPipelineDestruction(VkDevice device, VkPipeline pipeline, const VkAllocationCallbacks* a)
{
    ++s_PipelineDestructions;
    s_RealDestroyPipeline(device, pipeline, a);
}
VKAPI_ATTR void VKAPI_CALL CountModuleDestruction(VkDevice device, VkShaderModule module, const VkAllocationCallbacks* a)
{
    ++s_ShaderModuleDestructions;
    s_RealDestroyShaderModule(device, module, a);
}

// Makes a handle by hand, so that the tests can look up records for ids GetChunk has not handed
// out.
DynamicVBOChunk Handle(int32_t id, uint32_t frameStamp)
{
    DynamicVBOChunk chunk;
    chunk.chunkId = id;
    chunk.frameStamp = frameStamp;
    return chunk;
}

// Which side of the edge a to b the point lies on, scaled by the edge's length.
float Edge(const float* a, const float* b, float x, float y)
{
    // The cross product over the edge's length is a signed distance: for the edge (-0.5, -0.5) to
    // (0.5, -0.5) the point (0, 0) gives (1 * 0.5 - 0) / 1 = 0.5. The two ends must differ, or the
    // length is 0.
    return ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])) / std::hypot(b[0] - a[0], b[1] - a[1]);
}

// The triangle of the default-colour draw: drawn by both devices from positions alone.
const float kDefaultColourCorners[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};

// The same program as kScaledColorVertexSource and kScaledColorFragmentSource, for the GL device.
const char kScaledColourGLProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 vertexColor;\n"
    "void main() { vertexColor = in_COLOR0; gl_Position = vec4(in_POSITION0.xyz, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec4 vertexColor;\n"
    "out vec4 color;\n"
    "void main() { color = vertexColor * vec4(0.5, 1.0, 0.25, 1.0); }\n"
    "#endif\n";

// Exit code for a machine without a usable GL surface: the parent then skips the comparison
// instead of failing. The checks below use 11 to 15.
const int kNoGLSurface = 77;

// In a fresh process: the GL device on llvmpipe draws the triangle from a dynamic-buffer chunk
// holding positions alone through the program reading a colour, and prints its frame as
// "gl-frame <hex>", rows from the bottom (the same rows as the Vulkan target's from the top, since
// both devices put clip-space y = -1 at their first row).
int PrintGLDefaultColourFrame()
{
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    DeviceOnEgl run(EglContextApi::DesktopCore45, true, int(kSize));
    if (!run.Ready() || !run.egl.HasSurface())
        return kNoGLSurface;
    ConsoleCapture quiet;
    CHILD_CHECK_CODE(run.device->Init(12), 11);
    GfxDeviceGLES& device = *run.device;
    SetRealGfxDevice(&device);
    SetGfxDevice(&device);
    CreateGpuProgramOutput output;
    GpuProgram* program = device.CreateGpuProgram(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(kScaledColourGLProgram),
                                                  uint32_t(strlen(kScaledColourGLProgram)), output);
    CHILD_CHECK_CODE(program != nullptr, 12);
    VertexChannelLayout layout;
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    // The colour on the stream after the chunk's, as the engine's layouts name a channel the
    // vertices lack: the GL device feeds it from its default buffer of byte colours (white).
    layout.channels[2] = ChannelInfo{1, 0, 2, 4};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    CHILD_CHECK_CODE(declaration != nullptr, 13);
    RectInt viewport;
    viewport.width = viewport.height = int32_t(kSize);
    device.SetViewport(viewport);
    GfxRasterStateDesc noCull = DefaultRasterStateDesc();
    noCull.cullMode = 0;
    device.SetRasterState(device.CreateRasterState(noCull));
    // Alpha is 0 too, matching the zeroed VkClearValue of the Vulkan draw; the background is
    // compared in all four channels.
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    BindPassProgram(device, program, output, nullptr);

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunk chunk;
    CHILD_CHECK_CODE(vbo.GetChunk(kVertexStride, 3, 0, kDynamicVBOTriangles, chunk), 14);
    float* vertices = static_cast<float*>(chunk.vertices);
    for (int v = 0; v < 3; ++v)
    {
        vertices[3 * v] = kDefaultColourCorners[v][0];
        vertices[3 * v + 1] = kDefaultColourCorners[v][1];
        // Inside the clip volume of both APIs: GL accepts z from -w to w, Vulkan from 0 to w.
        vertices[3 * v + 2] = 0.5f;
    }
    vbo.ReleaseChunk(chunk, 3, 0);
    vbo.DrawChunk(chunk, 1, 0, declaration);
    std::vector<uint8_t> frame(size_t(kSize) * kSize * 4);
    CHILD_CHECK_CODE(device.CaptureScreenshot(0, 0, int(kSize), int(kSize), frame.data()), 15);
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    // Two digits per byte, high half first: 32 * 32 * 4 = 4096 bytes become 8192 digits on one
    // line. The parent gets the child's frame as text.
    for (uint8_t byte : frame)
    {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    printf("gl-frame %s\n", hex.c_str());
    return 0;
}

// Finds the marker anywhere in the child's output, so messages before it do no harm. Without it
// the result is empty, which the caller's size check reports.
std::vector<uint8_t> ParseGLFrame(const std::string& output)
{
    const size_t at = output.find("gl-frame ");
    std::vector<uint8_t> frame;
    if (at == std::string::npos)
        return frame;
    const size_t start = at + 9;
    // Stops at the first pair that is not two hex digits, such as the newline after the frame.
    for (size_t i = start; i + 1 < output.size() && isxdigit(output[i]) && isxdigit(output[i + 1]); i += 2)
        frame.push_back(uint8_t(std::stoul(output.substr(i, 2), nullptr, 16)));
    return frame;
}

class DrawsOnLavapipe : public VulkanTargetsOnLavapipe
{
protected:
    void SetUp() override
    {
        FastPropertyName::InitializeRegistry();
        VulkanTargetsOnLavapipe::SetUp();
        if (m_Context == nullptr)
            return;
        SetPipelineDevice(m_Device);
        m_Ring = std::make_unique<VKUploadRing>(*m_Buffers, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 65536, false, 256, 0,
            nullptr);
        // The default values stay at this place in the ring for the whole test: the VBO is given
        // their buffer and offset, to bind for channels the vertices lack.
        const VKRingAllocation defaults = m_Ring->AllocateNoCommandBuffer(kVKDefaultVertexValuesSize, 0);
        ASSERT_NE(defaults.pointer, nullptr);
        memcpy(defaults.pointer, kVKDefaultVertexValues, kVKDefaultVertexValuesSize);
        // Made on its own thread, as the render thread makes it: chunk ids follow the frames it is given.
        std::thread([&] { m_VBO = std::make_unique<VKDynamicVBO>(*m_Ring, &m_FenceValue, defaults.buffer, defaults.offset, &RecordDraw, &m_Draws); }).join();
        m_VBO->NewFrame(1);
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // The VBO refers to the ring, so it goes first; both go before the base class tears
            // down the device.
            m_VBO.reset();
            m_Ring.reset();
            // A process-wide setting: the triangle test points it at a cache that ends with that
            // test, so the handle must not reach the next one.
            SetPipelineCacheHandle(VK_NULL_HANDLE);
            SetPipelineDevice(VK_NULL_HANDLE);
        }
        VulkanTargetsOnLavapipe::TearDown();
    }

    std::unique_ptr<VKUploadRing> m_Ring;
    std::unique_ptr<VKDynamicVBO> m_VBO;
    DrawContext m_Draws;
};
} // namespace

TEST_F(DrawsOnLavapipe, ChunkRecordsGrowByBlocksAndStartAgainEachFrame)
{
    // The fixture's buffer numbers its chunks per frame: their handles carry the stamp bit.
    const uint32_t stamp = kVKDynamicVBOFrameIndexedStamp | 2;
    // Asking for id 63 with creation on brings the count to 64 records in one block; id 64 needs a
    // second block. Without creation, id 65 finds nothing although a second block exists, and a
    // negative id is refused even with creation.
    ASSERT_NE(m_VBO->GetChunkRecord(Handle(63, stamp), true), nullptr);
    EXPECT_EQ(m_VBO->GetRecordCount(stamp), 64u);
    EXPECT_EQ(m_VBO->GetBlockCount(stamp), 1u);
    ASSERT_NE(m_VBO->GetChunkRecord(Handle(64, stamp), true), nullptr);
    EXPECT_EQ(m_VBO->GetRecordCount(stamp), 65u);
    EXPECT_EQ(m_VBO->GetBlockCount(stamp), 2u);
    EXPECT_EQ(m_VBO->GetChunkRecord(Handle(65, stamp), false), nullptr);
    EXPECT_EQ(m_VBO->GetChunkRecord(Handle(-1, stamp), true), nullptr);

    DynamicVBOChunk first;
    ASSERT_TRUE(m_VBO->GetChunk(kVertexStride, 3, 0, kDynamicVBOTriangles, first));
    EXPECT_NE(first.frameStamp & kVKDynamicVBOFrameIndexedStamp, 0u);
    DynamicVBOChunk second;
    ASSERT_TRUE(m_VBO->GetChunk(kVertexStride, 3, 6, kDynamicVBOTriangles, second));
    EXPECT_EQ(second.chunkId, first.chunkId + 1);
    EXPECT_NE(second.indices, nullptr);
    // The frame start empties the table and the numbering begins again at 0. The new chunk asked
    // for no indices, and its record must not claim any.
    m_VBO->NewFrame(2);
    EXPECT_EQ(m_VBO->GetRecordCount(stamp), 0u);
    DynamicVBOChunk next;
    ASSERT_TRUE(m_VBO->GetChunk(kVertexStride, 3, 0, kDynamicVBOTriangles, next));
    EXPECT_EQ(next.chunkId, 0);
    EXPECT_FALSE(m_VBO->GetChunkRecord(next, false)->hasIndices);

    // Draws divide by the stride: a chunk of stride 0 is never handed out.
    DynamicVBOChunk empty;
    EXPECT_FALSE(m_VBO->GetChunk(0, 3, 0, kDynamicVBOTriangles, empty));
}

// A chunk numbered from the main thread's counter (no stamp bit) was opened for the frame the
// main thread fills while the render thread starts the one before it: its record outlives the
// next frame start and goes with the one after, when its parity comes round again. The current
// frame's chunks go at every frame start.
TEST_F(DrawsOnLavapipe, ChunksNotNumberedPerFrameKeepTheirRecordsThroughOneFrameStart)
{
    // The parity of the frame number picks the table: 6 and 8 share one, 5 and 7 the other.
    const uint32_t frame = 6;
    const DynamicVBOChunk mainThread = Handle(3, frame);
    const DynamicVBOChunk renderThread = Handle(3, kVKDynamicVBOFrameIndexedStamp | frame);
    m_VBO->NewFrame(frame - 1);
    ASSERT_NE(m_VBO->GetChunkRecord(mainThread, true), nullptr);
    // The stride serves as a mark, so that the check after the frame start can tell that the
    // record kept its contents.
    m_VBO->GetChunkRecord(mainThread, true)->stride = kVertexStride;
    ASSERT_NE(m_VBO->GetChunkRecord(renderThread, true), nullptr);
    // The other parity's table is its own: the same id there is another record.
    EXPECT_EQ(m_VBO->GetChunkRecord(Handle(3, frame + 1), false), nullptr);

    // Frame 7 is odd, so the record stamped 6 stays. The one with the stamp bit goes, although its
    // frame number is 6 as well.
    m_VBO->NewFrame(frame + 1);
    VKDynamicVBOChunkRecord* kept = m_VBO->GetChunkRecord(mainThread, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->stride, kVertexStride);
    EXPECT_EQ(m_VBO->GetChunkRecord(renderThread, false), nullptr);

    // Frame 8 has the parity of 6 again, and now the record goes.
    m_VBO->NewFrame(frame + 2);
    EXPECT_EQ(m_VBO->GetChunkRecord(mainThread, false), nullptr);
    EXPECT_EQ(m_VBO->GetRecordCount(frame), 0u);
}

namespace
{
int FailToOpen(sem_t*, int, unsigned int)
{
    errno = ENOSYS;
    return -1;
}
int FailToDestroy(sem_t*)
{
    errno = EBUSY;
    return -1;
}
}

// A failure to open or to destroy the unit's semaphore is logged once; a semaphore that never
// opened is not destroyed.
TEST(DynamicVBOSemaphore, EachFailureIsLoggedOnce)
{
    struct Case
    {
        const char* name;
        VKDynamicVBOSemaphore::OpenFunction open;
        VKDynamicVBOSemaphore::DestroyFunction destroy;
        bool opened;
        const char* logged;   // null: nothing
    };
    // In the second case both functions fail: if the destructor destroyed a semaphore that never
    // opened, a second message would follow and the total below would be 2 instead of 1.
    const Case cases[] = {
        {"both calls succeed", &sem_init, &sem_destroy, true, nullptr},
        {"open fails", &FailToOpen, &FailToDestroy, false, "Failed to open a semaphore ("},
        {"destroy fails", &sem_init, &FailToDestroy, true, "Failed to destroy a semaphore ("},
    };
    for (const Case& test : cases)
    {
        LogCapture log;
        {
            // The inner scope runs the destructor while log is still capturing, so that a failure
            // to destroy is counted.
            VKDynamicVBOSemaphore semaphore(test.open, test.destroy);
            EXPECT_EQ(semaphore.IsOpen(), test.opened) << test.name;
        }
        EXPECT_EQ(log.Count("a semaphore ("), test.logged != nullptr ? 1u : 0u) << test.name;
        if (test.logged != nullptr)
        {
            EXPECT_EQ(log.Count(test.logged), 1u) << test.name;
        }
    }
}

// The vertices hold positions alone while the program also reads a colour, which has to come from
// the default values bound beside the chunk. The frame is checked against computed colours first,
// then against the GL device's.
TEST_F(DrawsOnLavapipe, TriangleWithoutColoursTakesTheDefaultColourFromAStrideZeroBinding)
{
    const ChildResult glRun = RunInFreshProcess(&PrintGLDefaultColourFrame);
    // mkdtemp writes the unique name into this array, so it must be writable. The folder is new,
    // hence the first load finds no cache data.
    char folder[] = "/tmp/vkdrawXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    VKPipelineCache cache(m_Device, GetPipelineCacheAdapter(m_Context->physicalDevice), core::string(folder) + kPipelineCacheFileName);
    {
        ConsoleCapture console;
        cache.Load();
        EXPECT_TRUE(console.Contains("Vulkan PSO: cache data not found [path=")) << console.All();
    }
    // Set before the pipeline is made further down, so that its data ends up in this cache.
    SetPipelineCacheHandle(cache.GetHandle());

    const std::vector<uint8_t> blob = MakeProgramBlob(0, {CompileGlslToSpirv("vert", kScaledColorVertexSource), CompileGlslToSpirv("frag", kScaledColorFragmentSource)});
    CreateGpuProgramOutput output;
    // Indexed by channel, holding the shader location: position (channel 0) at 0, colour (channel
    // 2) at 1, and -1 where unused. The program's channel mask then has bits 0 and 2, which is
    // 0x5.
    const int32_t locations[8] = {0, -1, 1, -1, -1, -1, -1, -1};
    memcpy(output.channelTexcoordBindings, locations, sizeof(locations));
    std::unique_ptr<GpuProgramVK> program(static_cast<GpuProgramVK*>(CreateGpuProgramVK(blob.data(), uint32_t(blob.size()), output)));
    ASSERT_TRUE(program->IsSupported());
    EXPECT_EQ(program->GetVertexChannelMask(), 0x5u);

    Target target = MakeColorTarget(kSize, kSize, 1);
    VKRenderSurface surface;
    memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.width = surface.height = int32_t(kSize);
    surface.samples = 1;
    surface.colorSurface = true;
    surface.ownImage = target.image;
    RenderPassSetup setup;
    setup.attachments.emplace_back().surface = &surface;
    setup.subPasses.emplace_back().colorAttachments.push_back(0);

    VKVertexDeclaration declaration = {};
    declaration.layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    // Bit 0 alone, the positions. The program's mask is 0x5, so bit 2, the colour, is what the VBO
    // must supply.
    declaration.channelMask = 1;
    VKGraphicsState state;
    state.SetRenderTargets(setup);
    state.SetShaders(m_FenceValue, program.get(), output.createdParameters, nullptr, nullptr, nullptr);
    state.SetViewport({0, 0, int32_t(kSize), int32_t(kSize)});
    state.SetTopology(kVKTopologyTriangles);
    const uint32_t strides[1] = {kVertexStride};
    state.SetVertexStreams(strides, 1, &declaration);

    const auto& corners = kDefaultColourCorners;
    DynamicVBOChunk chunk;
    ASSERT_TRUE(m_VBO->GetChunk(kVertexStride, 3, 0, kDynamicVBOTriangles, chunk));
    float* vertices = static_cast<float*>(chunk.vertices);
    for (int v = 0; v < 3; ++v)
    {
        vertices[3 * v] = corners[v][0];
        vertices[3 * v + 1] = corners[v][1];
        vertices[3 * v + 2] = 0.5f;
    }
    m_VBO->ReleaseChunk(chunk, 3, 0);

    VKRenderPassCache passes(m_Device);
    VKCommandBuffer* cmd = MakeCommandBuffer();
    // RecordDraw records into this handle, so it must be the command buffer in which the render
    // pass is begun.
    m_Draws.cmd = cmd->GetOpenCommandBuffer();
    VkClearValue clear = {};
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = target.pass;
    begin.framebuffer = target.framebuffer;
    begin.renderArea.extent = {kSize, kSize};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    vkCmdBeginRenderPass(m_Draws.cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    VKRenderState recorded;
    // Has to come before DrawChunk: RecordDraw binds vertex buffers and draws, and relies on the
    // pipeline, viewport and scissor state already being in the command buffer.
    ASSERT_TRUE(recorded.ApplyDynamicStateAndPipeline(m_Draws.cmd, state.GetRenderState(), passes));
    m_VBO->DrawChunk(chunk, program->GetVertexChannelMask(), 0, &declaration);
    vkCmdEndRenderPass(m_Draws.cmd);
    SubmitFrame(*cmd);
    delete cmd;
    ASSERT_EQ(m_Draws.draws, 1u);
    EXPECT_EQ(m_Draws.last.bindingCount, 2u);

    const std::vector<uint8_t> pixels = ReadBackColor(target, kSize, kSize);
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4));
    int inside = 0;
    for (uint32_t y = 0; y < kSize; ++y)
        for (uint32_t x = 0; x < kSize; ++x)
        {
            // Pixel centre to clip space: pixel 0 gives 0.5 / 32 * 2 - 1 = -0.96875. One pixel
            // spans 2 / 32 = 0.0625, so the margin of 0.05 below is 0.8 of a pixel.
            const float nx = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
            const float ny = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
            const float e0 = Edge(corners[0], corners[1], nx, ny), e1 = Edge(corners[1], corners[2], nx, ny), e2 = Edge(corners[2], corners[0], nx, ny);
            const float nearest = std::min(std::fabs(e0), std::min(std::fabs(e1), std::fabs(e2)));
            if (nearest < 0.05f)
                continue;   // pixels whose centre is close to an edge may go either way
            // The same sign at all three edges means inside; either sign is accepted, so the
            // winding does not matter.
            const bool covered = (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
            const uint8_t* p = &pixels[(y * kSize + x) * 4];
            // White times the fragment shader's factors (0.5, 1, 0.25, 1) gives 127.5, 255, 63.75
            // and 255 in bytes.
            const int expected[4] = {covered ? 128 : 0, covered ? 255 : 0, covered ? 64 : 0, covered ? 255 : 0};
            for (int c = 0; c < 4; ++c)
                ASSERT_LE(std::abs(int(p[c]) - expected[c]), 1) << "pixel " << x << "," << y << " channel " << c;
            inside += covered ? 1 : 0;
        }
    // The triangle covers 1/8 of the target, 128 of 1024 pixels, and about 90 remain without the
    // band along its edges. The limit guards against a loop that compared background alone.
    EXPECT_GT(inside, 60);

    // The GL device's frame of the same draw, every pixel within 1 per channel.
    if (glRun.exitCode == kNoGLSurface)
        GTEST_LOG_(INFO) << "no GL surface on llvmpipe: the frame is not compared with the GL device's";
    else
    {
        ASSERT_EQ(glRun.exitCode, 0) << glRun.output;
        const std::vector<uint8_t> glFrame = ParseGLFrame(glRun.output);
        ASSERT_EQ(glFrame.size(), pixels.size()) << glRun.output;
        // Here the pixels along the edges are compared too. The first 8 differences are reported
        // one by one and the rest just counted.
        int differing = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            if (std::abs(int(pixels[i]) - int(glFrame[i])) > 1)
            {
                if (differing++ < 8)
                    ADD_FAILURE() << "pixel " << (i / 4) % kSize << "," << (i / 4) / kSize << " channel " << i % 4 << ": Vulkan " << int(pixels[i])
                                  << ", GL " << int(glFrame[i]);
            }
        EXPECT_EQ(differing, 0);
    }

    // The pipeline went through the cache: its data reaches the file once.
    {
        // Two saves in one capture: the first writes the file, the second finds the data unchanged
        // and leaves it.
        ConsoleCapture console;
        cache.Save();
        cache.Save();
        if (console.Contains("Vulkan PSO: No pipeline cache data available"))
            GTEST_LOG_(INFO) << "the driver keeps no pipeline cache data: " << console.All();
        else
        {
            EXPECT_TRUE(console.Contains("success=1 headerChanged=1 sizeChanged=1")) << console.All();
            EXPECT_TRUE(console.Contains("Vulkan PSO: Pipeline cache has not changed skipping save handle[")) << console.All();
            // A second cache on the same path shows that the saved file is accepted; the console
            // is cleared so that the message can come from this load alone.
            VKPipelineCache again(m_Device, GetPipelineCacheAdapter(m_Context->physicalDevice), core::string(folder) + kPipelineCacheFileName);
            console.Clear();
            again.Load();
            EXPECT_TRUE(console.Contains("Vulkan PSO: Cache data successfully loaded [size=")) << console.All();
        }
    }
    // The program and its pipelines go before the cache they were made through.
    program.reset();
    cache.Destroy();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(DrawsOnLavapipe, ProgramDestroysEachOfItsPipelinesAndModulesOnce)
{
    const std::vector<uint8_t> blob = MakeProgramBlob(0, {CompileGlslToSpirv("vert", kScaledColorVertexSource), CompileGlslToSpirv("frag", kScaledColorFragmentSource)});
    CreateGpuProgramOutput output;
    const int32_t locations[8] = {0, -1, 1, -1, -1, -1, -1, -1};
    memcpy(output.channelTexcoordBindings, locations, sizeof(locations));
    // Held by a raw pointer, because the test deletes the program itself while the counting
    // functions are installed.
    GpuProgramVK* program = static_cast<GpuProgramVK*>(CreateGpuProgramVK(blob.data(), uint32_t(blob.size()), output));
    ASSERT_TRUE(program->IsSupported());
    Target target = MakeColorTarget(kSize, kSize, 1);
    VKRenderSurface surface;
    memset(static_cast<void*>(&surface), 0, sizeof(surface));
    surface.width = surface.height = int32_t(kSize);
    surface.samples = 1;
    surface.colorSurface = true;
    surface.ownImage = target.image;
    RenderPassSetup setup;
    setup.attachments.emplace_back().surface = &surface;
    setup.subPasses.emplace_back().colorAttachments.push_back(0);
    VKGraphicsState state;
    state.SetRenderTargets(setup);
    state.SetShaders(m_FenceValue, program, output.createdParameters, nullptr, nullptr, nullptr);
    VKVertexDeclaration declaration = {};
    declaration.layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    declaration.channelMask = 1;
    const uint32_t strides[1] = {kVertexStride};
    state.SetVertexStreams(strides, 1, &declaration);
    VKRenderPassCache passes(m_Device);
    const uint8_t topologies[] = {kVKTopologyTriangles, kVKTopologyLines, kVKTopologyQuads};
    VkPipeline made[3] = {};
    // Three topologies give three keys and so three pipelines. Nothing is drawn; the target serves
    // to describe the render pass.
    for (int i = 0; i < 3; ++i)
    {
        state.SetTopology(topologies[i]);
        made[i] = program->GetPipeline(state.GetKey(), passes);
        ASSERT_NE(made[i], VK_NULL_HANDLE);
    }
    EXPECT_NE(made[0], made[1]);
    EXPECT_NE(made[0], made[2]);   // quads draw as triangle lists, but the key keeps its own topology code
    // The state still has the last topology, so its key is known and the same pipeline comes back;
    // a fourth one would raise the count below.
    EXPECT_EQ(program->GetPipeline(state.GetKey(), passes), made[2]);

    s_PipelineDestructions = s_ShaderModuleDestructions = 0;
    // Saved before the counting functions are installed: taken later, the pointers would lead back
    // to those functions, which would then call themselves.
    s_RealDestroyPipeline = vkDestroyPipeline;
    s_RealDestroyShaderModule = vkDestroyShaderModule;
    ScopedVulkanFunction<PFN_vkDestroyPipeline> pipelines(vkDestroyPipeline, &CountPipelineDestruction);
    ScopedVulkanFunction<PFN_vkDestroyShaderModule> modules(vkDestroyShaderModule, &CountModuleDestruction);
    delete program;
    // Three pipelines from the loop and two modules, one for each stage in the blob.
    EXPECT_EQ(s_PipelineDestructions, 3);
    EXPECT_EQ(s_ShaderModuleDestructions, 2);
    // A program without stages makes no Vulkan call when it goes.
    delete new GpuProgramVK(false);
    EXPECT_EQ(s_PipelineDestructions, 3);
    EXPECT_EQ(s_ShaderModuleDestructions, 2);
}
