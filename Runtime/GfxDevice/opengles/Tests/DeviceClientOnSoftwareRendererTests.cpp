// The GL device on Mesa's software renderer drawn directly and through the threaded device client,
// whose render worker takes the context over: the same calls must give the same pixels. Draws
// right after matrix changes, a dynamic-buffer chunk drawn in two parts and instances drawn one
// by one without an instancing variant, and a depth texture's cleared value sampled by a copy
// program. Each case runs in a child (the device, the capabilities and the context module are
// process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/InstancedDrawing.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Interface/ThreadableGfxDevice.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace deviceclientgl
{
const int kDrawSize = 64;
const float kTriangle[9] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.0f};

// Writes the red channel of the texture it samples across the target.
const char kDepthCopyProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "out vec2 uv;\n"
    "void main() { uv = in_POSITION0.xy * 0.5 + 0.5; gl_Position = vec4(in_POSITION0.xy, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 uv;\n"
    "out vec4 color;\n"
    "void main() { color = vec4(texture(_MainTex, uv).r, 0.0, 0.0, 1.0); }\n"
    "#endif\n";
const float kCoveringTriangle[9] = {-1.0f, -1.0f, 0.0f, 3.0f, -1.0f, 0.0f, -1.0f, 3.0f, 0.0f};

GfxDeviceGLES* s_HandedOver = nullptr;

// The device made before the client: the client's worker takes it over as its real device.
GfxDevice* HandOverTheDevice(int32_t, uint32_t)
{
    GfxDevice* device = s_HandedOver;
    s_HandedOver = nullptr;
    return device;
}

Matrix4x4f TranslationX(float x)
{
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    return matrix;
}

// A 64 x 64 viewport without culling, identity matrices and the red program bound.
struct RedScene
{
    explicit RedScene(GfxDevice& target) : device(target)
    {
        output.shaderName = "DeviceClientScene";
        program = device.CreateGpuProgram(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(kWorldRedProgram), uint32_t(strlen(kWorldRedProgram)),
                                          output);
        VertexChannelLayout layout;
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        declaration = device.GetVertexDeclaration(layout);
        RectInt viewport;
        viewport.width = kDrawSize;
        viewport.height = kDrawSize;
        device.SetViewport(viewport);
        GfxRasterStateDesc noCull = DefaultRasterStateDesc();
        noCull.cullMode = 0;
        device.SetRasterState(device.CreateRasterState(noCull));
        device.SetViewMatrix(TranslationX(0.0f));
        device.SetProjectionMatrix(TranslationX(0.0f));
        device.SetWorldMatrix(TranslationX(0.0f));
        BindPassProgram(device, program, output, nullptr);
    }
    ~RedScene()
    {
        if (program != nullptr)
            device.DestroyGpuProgram(program);
    }
    bool Ready() const { return program != nullptr && declaration != nullptr; }
    void ClearToBlue()
    {
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
    }
    bool IsRed(int x, int y)
    {
        uint8_t pixel[4] = {};
        return device.CaptureScreenshot(x, y, 1, 1, pixel) && pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0;
    }

    GfxDevice& device;
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
    VertexDeclaration* declaration = nullptr;
};

typedef std::function<int(RedScene&)> SceneCheck;

// Exit codes: 0 passed (or no pbuffer to draw into), 11 Init failed, 12 the client or the scene
// could not be made, 20 + n the n-th check of the case failed.
int RunScene(const SceneCheck& check, bool threaded)
{
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    int result = 0;
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready() || !run.egl.HasSurface())
        return 0;
    ConsoleCapture quiet;
    if (!run.device->Init(12))
        return 11;
    GfxDevice* device = run.device;
    if (threaded)
    {
        // The worker takes the context over when it starts; the client owns the device from here.
        InstallMovableEglGraphicsContextPlatform(run.egl);
        run.egl.ReleaseFromThisThread();
        s_HandedOver = run.device;
        run.device = nullptr;
        SetBackEndFactory(&HandOverTheDevice);
        device = CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateThreaded);
        SetBackEndFactory(nullptr);
        GLES_CHILD_CHECK(device != nullptr, 12);
    }
    else
        SetRealGfxDevice(run.device);
    SetGfxDevice(device);
    {
        RedScene scene(*device);
        result = scene.Ready() ? check(scene) : 12;
    }
    // The child's exit ends the worker; the device goes with the process.
    return result;
}

void ExpectSameOnBothDevices(const SceneCheck& check)
{
    for (const bool threaded : {false, true})
    {
        ChildResult result = RunInChild([&]() { return RunScene(check, threaded); });
        EXPECT_EQ(result.exitCode, 0) << (threaded ? "threaded: " : "direct: ") << result.output;
    }
}

GfxBuffer* CreateTriangleBuffer(GfxDevice& device)
{
    GfxBufferDesc desc;
    desc.size = sizeof(kTriangle);
    desc.kind = 0;
    desc.stride = 12;
    return device.CreateGpuBuffer(desc, kTriangle, 0);
}

bool ReadRow(GfxDevice& device, int row, uint8_t pixels[kDrawSize * 4])
{
    return device.CaptureScreenshot(0, row, kDrawSize, 1, pixels);
}

// The first red column of row 24 after drawing the triangle, -1 without one.
int FirstRedColumn(RedScene& scene, GfxBuffer* vertices)
{
    scene.ClearToBlue();
    VertexStreamSource streams[1] = {VertexStreamSource{vertices, 12}};
    DrawBuffersRange range;
    range.vertexCount = 3;
    scene.device.DrawBuffers(nullptr, streams, 1, &range, 1, scene.declaration);
    uint8_t pixels[kDrawSize * 4] = {};
    if (!scene.device.CaptureScreenshot(0, 24, kDrawSize, 1, pixels))
        return -1;
    for (int x = 0; x < kDrawSize; ++x)
        if (pixels[x * 4] == 255 && pixels[x * 4 + 2] == 0)
            return x;
    return -1;
}
} // namespace deviceclientgl

using deviceclientgl::RedScene;

// Each matrix call is followed by a draw without UpdateViewProjectionMatrix: the draw uses what
// was just set. A quarter of the clip-space width is 8 columns.
TEST(DeviceClientOnSoftwareRenderer, DrawsAfterEachMatrixCallUseTheNewMatrices)
{
    deviceclientgl::ExpectSameOnBothDevices([](RedScene& scene) {
        GfxDevice& device = scene.device;
        GfxBuffer* vertices = deviceclientgl::CreateTriangleBuffer(device);
        const int first = deviceclientgl::FirstRedColumn(scene, vertices);
        GLES_CHILD_CHECK(first > 0, 21);
        struct Step
        {
            const char* call;
            float x;
            int shift;
        };
        // The view matrix resets the world matrix, so after it only the view moves the triangle.
        const Step steps[] = {{"projection", 0.5f, 16}, {"projection", 0.0f, 0}, {"world", 0.5f, 16}, {"view", 0.25f, 8}, {"projection", -0.5f, -8}};
        int check = 22;
        for (const Step& step : steps)
        {
            if (strcmp(step.call, "projection") == 0)
                device.SetProjectionMatrix(deviceclientgl::TranslationX(step.x));
            else if (strcmp(step.call, "world") == 0)
                device.SetWorldMatrix(deviceclientgl::TranslationX(step.x));
            else
                device.SetViewMatrix(deviceclientgl::TranslationX(step.x));
            const int shift = deviceclientgl::FirstRedColumn(scene, vertices) - first;
            if (shift != step.shift)
                fprintf(stderr, "after the %s matrix: moved by %d, expected %d\n", step.call, shift, step.shift);
            GLES_CHILD_CHECK(shift == step.shift, check);
            ++check;
        }
        device.DeleteGpuBuffer(vertices);
        return 0;
    });
}

namespace deviceclientgl
{
// A share of a row of overlapping triangles, each moved by its world matrix.
struct TriangleShare : GfxDeviceAsyncContext
{
    int first = 0;
    int count = 0;
    GfxBuffer* vertices = nullptr;
    VertexDeclaration* declaration = nullptr;
};

void DrawTriangleShare(GfxDeviceAsyncContext& context, void*)
{
    TriangleShare& share = static_cast<TriangleShare&>(context);
    for (int i = share.first; i < share.first + share.count; ++i)
    {
        Matrix4x4f world;
        world.SetIdentity();
        world.SetTranslate(Vector3f(-0.9f + 0.009f * float(i), 0.25f * float(i % 3 - 1), 0.0f));
        share.device->SetWorldMatrix(world);
        VertexStreamSource streams[1] = {VertexStreamSource{share.vertices, 12}};
        DrawBuffersRange range;
        range.vertexCount = 3;
        share.device->DrawBuffers(nullptr, streams, 1, &range, 1, share.declaration);
    }
}

bool s_GraphicsJobs = false;
bool GraphicsJobsForTest() { return s_GraphicsJobs; }
}

// Two hundred triangles recorded by four jobs: in parallel (job threads recording into secondary
// clients, the worker executing their streams) they give the frame of the jobs run in turn.
TEST(DeviceClientOnSoftwareRenderer, TrianglesRecordedByParallelJobsGiveTheSequentialFrame)
{
    deviceclientgl::ExpectSameOnBothDevices([](RedScene& scene) {
        if (!JobSystemExists())
            CreateJobSystem(2);
        GetGfxDeviceHooks().graphicsJobsEnabled = &deviceclientgl::GraphicsJobsForTest;
        GfxDevice& device = scene.device;
        GfxBuffer* vertices = deviceclientgl::CreateTriangleBuffer(device);
        const int kShares = 4;
        std::vector<uint8_t> frames[2];
        for (const bool jobs : {false, true})
        {
            deviceclientgl::s_GraphicsJobs = jobs;
            scene.ClearToBlue();
            deviceclientgl::TriangleShare shares[kShares];
            GfxDeviceAsyncContext* contexts[kShares];
            for (int i = 0; i < kShares; ++i)
            {
                shares[i].first = i * 50;
                shares[i].count = 50;
                shares[i].vertices = vertices;
                shares[i].declaration = scene.declaration;
                contexts[i] = &shares[i];
            }
            device.ExecuteAsync(kShares, &deviceclientgl::DrawTriangleShare, contexts, nullptr, JobFence());
            std::vector<uint8_t>& frame = frames[jobs ? 1 : 0];
            frame.resize(size_t(deviceclientgl::kDrawSize) * deviceclientgl::kDrawSize * 4);
            GLES_CHILD_CHECK(device.CaptureScreenshot(0, 0, deviceclientgl::kDrawSize, deviceclientgl::kDrawSize, frame.data()), 21);
        }
        GLES_CHILD_CHECK(frames[0] == frames[1], 22);
        // The row covers part of the target: both colours are there.
        GLES_CHILD_CHECK(scene.IsRed(32, 32) && !scene.IsRed(0, 0), 23);
        device.DeleteGpuBuffer(vertices);
        return 0;
    });
}

// Three triangles side by side in one chunk, the outer two drawn as its two parts: the middle
// one stays the clear colour.
TEST(DeviceClientOnSoftwareRenderer, AChunkDrawnInTwoPartsDrawsOnlyThoseParts)
{
    deviceclientgl::ExpectSameOnBothDevices([](RedScene& scene) {
        GfxDevice& device = scene.device;
        const float left[3] = {-0.9f, -0.2f, 0.5f};
        DynamicVBO& vbo = device.GetDynamicVBO();
        DynamicVBOChunk chunk;
        GLES_CHILD_CHECK(vbo.GetChunk(12, 9, 0, kDynamicVBOTriangles, chunk), 21);
        float* out = static_cast<float*>(chunk.vertices);
        for (float x : left)
        {
            const float corners[9] = {x, -0.5f, 0.0f, x + 0.4f, -0.5f, 0.0f, x + 0.2f, 0.5f, 0.0f};
            memcpy(out, corners, sizeof(corners));
            out += 9;
        }
        vbo.ReleaseChunk(chunk, 9, 0);
        scene.ClearToBlue();
        const DynamicVBODrawRange parts[2] = {{12, 0, 3, 0, 0}, {12, 72, 3, 0, 0}};
        vbo.DrawChunkParts(chunk, 1, scene.declaration, parts, 2);
        // Column centres of the three triangles at row 24 (a quarter up from the bottom edge).
        GLES_CHILD_CHECK(scene.IsRed(int((left[0] + 1.2f) * 32.0f), 24), 22);
        GLES_CHILD_CHECK(!scene.IsRed(int((left[1] + 1.2f) * 32.0f), 24), 23);
        GLES_CHILD_CHECK(scene.IsRed(int((left[2] + 1.2f) * 32.0f), 24), 24);
        return 0;
    });
}

// Frames of large chunks, each with its triangle in its last three vertices on alternating
// sides: a frame that goes on behind the last one, and one that starts over at the buffer's
// start, each draw their own triangle and nothing of the frames before.
TEST(DeviceClientOnSoftwareRenderer, ChunksOfSuccessiveFramesDrawTheirOwnVertices)
{
    deviceclientgl::ExpectSameOnBothDevices([](RedScene& scene) {
        GfxDevice& device = scene.device;
        const uint32_t kVertices = 20000;  // 240 000 bytes a chunk: a few frames fill the first buffer
        const float left[2] = {-0.9f, 0.5f};
        for (int frame = 0; frame < 8; ++frame)
        {
            GfxDeviceBeginDynamicGeometryFrame(device);
            DynamicVBO& vbo = device.GetDynamicVBO();
            DynamicVBOChunk chunk;
            GLES_CHILD_CHECK(vbo.GetChunk(12, kVertices, 0, kDynamicVBOTriangles, chunk), 21);
            float* out = static_cast<float*>(chunk.vertices);
            memset(out, 0, size_t(kVertices) * 12);
            const float x = left[frame & 1];
            const float corners[9] = {x, -0.5f, 0.0f, x + 0.4f, -0.5f, 0.0f, x + 0.2f, 0.5f, 0.0f};
            memcpy(out + (kVertices - 3) * 3, corners, sizeof(corners));
            vbo.ReleaseChunk(chunk, kVertices, 0);
            scene.ClearToBlue();
            const DynamicVBODrawRange last = {12, (kVertices - 3) * 12, 3, 0, 0};
            vbo.DrawChunkParts(chunk, 1, scene.declaration, &last, 1);
            GLES_CHILD_CHECK(scene.IsRed(int((x + 1.2f) * 32.0f), 24), 22);
            GLES_CHILD_CHECK(!scene.IsRed(int((left[(frame + 1) & 1] + 1.2f) * 32.0f), 24), 23);
        }
        return 0;
    });
}

// Dynamic-geometry frames begun without a present, as a tool drawing between presents does: the
// buffer pool learns of finished GPU work only at a present, so every store given up on the way
// stays pooled. A hundred small frames go on behind one another in one store instead of giving
// up a mebibyte each.
TEST(DeviceClientOnSoftwareRenderer, FramesBegunWithoutAPresentKeepUsingOneStore)
{
    ChildResult result = RunInChild([]() {
        return deviceclientgl::RunScene(
            [](RedScene& scene) {
                GfxDevice& device = scene.device;
                const uint64_t pooledBefore = GetBufferManagerGLES()->GetPooledSize();
                for (int frame = 0; frame < 100; ++frame)
                {
                    GfxDeviceBeginDynamicGeometryFrame(device);
                    DynamicVBO& vbo = device.GetDynamicVBO();
                    DynamicVBOChunk chunk;
                    GLES_CHILD_CHECK(vbo.GetChunk(12, 768, 0, kDynamicVBOTriangles, chunk), 21);
                    memcpy(chunk.vertices, deviceclientgl::kTriangle, sizeof(deviceclientgl::kTriangle));
                    vbo.ReleaseChunk(chunk, 3, 0);
                    scene.ClearToBlue();
                    vbo.DrawChunk(chunk, 1, 0, scene.declaration);
                    GLES_CHILD_CHECK(scene.IsRed(32, 32), 22);
                }
                const uint64_t pooledGrowth = GetBufferManagerGLES()->GetPooledSize() - pooledBefore;
                if (pooledGrowth > 4u * 1048576u)
                    fprintf(stderr, "the pool grew by %llu bytes\n", static_cast<unsigned long long>(pooledGrowth));
                GLES_CHILD_CHECK(pooledGrowth <= 4u * 1048576u, 23);
                return 0;
            },
            false);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Instances under a pass without an instancing variant: the mesh once per matrix gives the pixels
// of plain draws at those matrices, and the frame statistics count what was drawn: one draw call
// and one batch per instance, each with the mesh's own triangles and vertices.
TEST(DeviceClientOnSoftwareRenderer, InstancesWithoutAnInstancingVariantDrawLikePlainDraws)
{
    deviceclientgl::ExpectSameOnBothDevices([](RedScene& scene) {
        GfxDevice& device = scene.device;
        // The threaded client's counters are the worker's, published when it runs a synchronisation:
        // a read-back makes it run the first, the second copies what that one published.
        const auto countersSoFar = [&device]() {
            uint8_t pixel[4];
            (void)device.CaptureScreenshot(0, 0, 1, 1, pixel);
            device.SynchronizeStats();
            (void)device.CaptureScreenshot(0, 0, 1, 1, pixel);
            device.SynchronizeStats();
            return device.GetFrameStats().counters;
        };
        const auto countsTwoTriangles = [](const GfxDeviceCounters& c) {
            if (c.drawCalls != 2 || c.batches != 2 || c.triangles != 2 || c.vertices != 6)
                fprintf(stderr, "draw calls %u, batches %u, triangles %u, vertices %u\n", c.drawCalls, c.batches, c.triangles, c.vertices);
            return c.drawCalls == 2 && c.batches == 2 && c.triangles == 2 && c.vertices == 6;
        };
        GfxBuffer* vertices = deviceclientgl::CreateTriangleBuffer(device);
        InstancedMeshBuffers buffers;
        buffers.streamCount = 1;
        buffers.streams[0] = VertexStreamSource{vertices, 12};
        buffers.declaration = scene.declaration;
        DrawBuffersRange range;
        range.vertexCount = 3;
        const Matrix4x4f matrices[2] = {deviceclientgl::TranslationX(-0.5f), deviceclientgl::TranslationX(0.5f)};

        scene.ClearToBlue();
        ShaderPropertySheet* arrays = BuildInstancedRendererProperties(matrices, 2, nullptr);
        device.ResetFrameStats();
        DrawMeshOncePerMatrix(device, *arrays, buffers, range);
        arrays->Release();
        GLES_CHILD_CHECK(countsTwoTriangles(countersSoFar()), 25);
        uint8_t instanced[deviceclientgl::kDrawSize * 4] = {};
        GLES_CHILD_CHECK(deviceclientgl::ReadRow(device, 24, instanced), 21);

        scene.ClearToBlue();
        device.ResetFrameStats();
        for (const Matrix4x4f& matrix : matrices)
        {
            device.SetWorldMatrix(matrix);
            device.DrawBuffers(nullptr, buffers.streams, 1, &range, 1, scene.declaration);
        }
        GLES_CHILD_CHECK(countsTwoTriangles(countersSoFar()), 26);
        uint8_t plain[deviceclientgl::kDrawSize * 4] = {};
        GLES_CHILD_CHECK(deviceclientgl::ReadRow(device, 24, plain), 22);

        for (int i = 0; i < deviceclientgl::kDrawSize * 4; ++i)
        {
            const int difference = int(instanced[i]) - int(plain[i]);
            GLES_CHILD_CHECK(difference >= -1 && difference <= 1, 23);
        }
        // Both instances are on the row, one in each half.
        GLES_CHILD_CHECK(instanced[8 * 4] == 255 && instanced[56 * 4] == 255 && instanced[32 * 4] != 255, 24);
        device.DeleteGpuBuffer(vertices);
        return 0;
    });
}

// A depth-only target cleared to 0.25, its texture sampled by a copy program: the red channel reads
// 0.25 of full scale, not the 0 of a texture left comparing depths.
TEST(DeviceClientOnSoftwareRenderer, ADepthTextureClearedToAQuarterSamplesAQuarter)
{
    deviceclientgl::ExpectSameOnBothDevices([](RedScene& scene) {
        GfxDevice& device = scene.device;
        const int kDepthFormat24 = 2;
        const uint32_t kCreateNoTexture = 64;
        const int size = 16;
        RenderSurfaceBase* placeholder = device.CreateRenderColorSurface(0, size, size, 1, 1, 2, 0, kCreateNoTexture);
        const TextureID depthTexture = device.CreateTextureID();
        RenderSurfaceBase* depth = device.CreateRenderDepthSurface(depthTexture, size, size, 1, 1, 2, kDepthFormat24, 0);
        GLES_CHILD_CHECK(placeholder != nullptr && depth != nullptr, 21);
        RenderSurfaceSetup setup;
        InitRenderSurfaceSetup(setup, placeholder, depth);
        device.SetRenderTargets(setup);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.Clear(kClearDepth, black, 0.25f, 0);

        InitRenderSurfaceSetup(setup, device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
        device.SetRenderTargets(setup);
        RectInt viewport;
        viewport.width = deviceclientgl::kDrawSize;
        viewport.height = deviceclientgl::kDrawSize;
        device.SetViewport(viewport);
        device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
        CreateGpuProgramOutput output;
        output.shaderName = "DepthCopy";
        GpuProgram* program = device.CreateGpuProgram(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(deviceclientgl::kDepthCopyProgram),
                                                      uint32_t(strlen(deviceclientgl::kDepthCopyProgram)), output);
        GLES_CHILD_CHECK(program != nullptr, 22);
        ShaderPropertySheet properties(kMemTempAlloc);
        properties.SetTextureId(FastPropertyName::FromName("_MainTex"), depthTexture, 2, 0);
        BindPassProgram(device, program, output, &properties);

        GfxBufferDesc desc;
        desc.size = sizeof(deviceclientgl::kCoveringTriangle);
        desc.kind = 0;
        desc.stride = 12;
        GfxBuffer* vertices = device.CreateGpuBuffer(desc, deviceclientgl::kCoveringTriangle, 0);
        VertexStreamSource streams[1] = {VertexStreamSource{vertices, 12}};
        DrawBuffersRange range;
        range.vertexCount = 3;
        device.DrawBuffers(nullptr, streams, 1, &range, 1, scene.declaration);
        uint8_t pixel[4] = {};
        GLES_CHILD_CHECK(device.CaptureScreenshot(32, 32, 1, 1, pixel), 23);
        if (pixel[0] < 63 || pixel[0] > 65)
            fprintf(stderr, "depth sampled as %d\n", pixel[0]);
        GLES_CHILD_CHECK(pixel[0] >= 63 && pixel[0] <= 65, 24);
        device.DeleteGpuBuffer(vertices);
        device.DestroyGpuProgram(program);
        return 0;
    });
}
