#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanDeviceOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsJobs.h"
#include "Runtime/GfxDeviceShared/DynamicVBO.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
const int32_t kJobFrameSize = 64;
const float kJobClearColor[4] = {0, 0, 0, 1};

struct JobVertex
{
    float position[3];
    float color[4];
};
// A small square at the bottom left of the screen, in one of two colours.
const JobVertex kRedSquare[4] = {
    {{-1, -1, 0.5f}, {1, 0.2f, 0.2f, 1}},
    {{-0.7f, -1, 0.5f}, {1, 0.2f, 0.2f, 1}},
    {{-0.7f, -0.7f, 0.5f}, {1, 0.2f, 0.2f, 1}},
    {{-1, -0.7f, 0.5f}, {1, 0.2f, 0.2f, 1}},
};
const JobVertex kBlueSquare[4] = {
    {{-1, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{-0.7f, -1, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{-0.7f, -0.7f, 0.5f}, {0.2f, 0.6f, 1, 1}},
    {{-1, -0.7f, 0.5f}, {0.2f, 0.6f, 1, 1}},
};
const uint16_t kSquareIndices[6] = {0, 1, 2, 0, 2, 3};

const char kWorldVertexSource[] =
    "#version 450\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec4 color;\n"
    "layout(set = 0, binding = 0) uniform PerDraw { mat4 world; };\n"
    "layout(location = 0) out vec4 vertexColor;\n"
    "void main() { vertexColor = color; gl_Position = world * vec4(position, 1.0); }\n";

class GraphicsJobsOnLavapipe;

// One job's share of the scene: draws first .. first + count - 1.
struct SquaresJob : GfxDeviceAsyncContext
{
    uint32_t first = 0;
    uint32_t count = 0;
    GfxDevice* recordedOn = nullptr;
};

// A job drawing a chunk of the dynamic vertex buffer.
struct ChunkJob : GfxDeviceAsyncContext
{
    DynamicVBOChunk chunk;
    // Set by jobs that look: whether the main device's geometry batch was still open when the job began.
    const GeometryJobManager* mainBatches = nullptr;
    bool batchOpenAtStart = false;
    // Non-zero: drawn as one part of that many vertices, as strips drawn from geometry jobs are.
    uint32_t partVertices = 0;
};

// A geometry job writing the blue square's two triangles into its entry.
void FillBlueSquare(void* entries, uint32_t index)
{
    DynamicVBOGeometryJobEntry& entry = static_cast<DynamicVBOGeometryJobEntry*>(entries)[index];
    JobVertex* vertices = static_cast<JobVertex*>(entry.vertices);
    for (uint32_t v = 0; v < entry.vertexCount && vertices != nullptr; ++v)
        vertices[v] = kBlueSquare[kSquareIndices[v]];
}

class GraphicsJobsOnLavapipe : public DeviceOnLavapipe
{
protected:
    void SetUp() override
    {
        FastPropertyName::InitializeRegistry();
        DeviceOnLavapipe::SetUp();
        if (IsSkipped())
            return;
        m_OwnJobSystem = !JobSystemExists();
        if (m_OwnJobSystem)
            CreateJobSystem(2);
    }
    void TearDown() override
    {
        ReleaseScene();
        DeviceOnLavapipe::TearDown();
        if (m_OwnJobSystem)
            DestroyJobSystem();
    }

    // A device (with or without graphics jobs) and what the squares need on it.
    bool MakeScene(bool graphicsJobs)
    {
        if (MakeDeviceWithWindow(graphicsJobs, kJobFrameSize, kJobFrameSize) == nullptr)
            return false;
        m_Output = std::make_unique<CreateGpuProgramOutput>();
        const uint32_t vertexStage = 1u << 26;
        const int32_t buffer = m_Output->serializedParameters.AddConstantBuffer("PerDraw", 64, int32_t(vertexStage), kConstantBufferOrdinary);
        m_Output->serializedParameters.AddMatrixParameter("tovan_ObjectToWorld", 0, 0, 0, 4, 4, buffer, nullptr);
        const std::vector<uint8_t> blob =
            MakeProgramBlob(0, {CompileGlslToSpirv("vert", kWorldVertexSource), CompileGlslToSpirv("frag", kScaledColorFragmentSource)});
        const int32_t locations[8] = {0, -1, 1, -1, -1, -1, -1, -1};
        memcpy(m_Output->channelTexcoordBindings, locations, sizeof(locations));
        m_Program.reset(static_cast<GpuProgramVK*>(CreateGpuProgramVK(blob.data(), uint32_t(blob.size()), *m_Output)));
        if (!m_Program->IsSupported())
            return false;
        GfxBufferDesc vertices;
        vertices.size = sizeof(kRedSquare);
        vertices.kind = 0;
        m_Red = m_Device->CreateGpuBuffer(vertices, kRedSquare, 0);
        m_Blue = m_Device->CreateGpuBuffer(vertices, kBlueSquare, 0);
        GfxBufferDesc indices;
        indices.size = sizeof(kSquareIndices);
        indices.kind = 1;
        m_Indices = m_Device->CreateGpuBuffer(indices, kSquareIndices, 0);
        VertexChannelLayout layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 3};
        layout.channels[2] = ChannelInfo{0, 12, 0, 4};
        m_Declaration = m_Device->GetVertexDeclaration(layout);
        return true;
    }
    void ReleaseScene()
    {
        if (m_Device == nullptr)
            return;
        m_Device->FinishRendering();
        for (GfxBuffer* buffer : {m_Red, m_Blue, m_Indices})
            if (buffer != nullptr)
                m_Device->DeleteGpuBuffer(buffer);
        m_Red = m_Blue = m_Indices = nullptr;
        PassProgramValues none = {};
        m_Device->SetShadersPrepared(none);
        m_Program.reset();
        m_Output.reset();
        DestroyDevice();
    }

    // Square i: red or blue by turns, moved across the screen so that later squares cover parts
    // of earlier ones; the frame shows the draws' order.
    void DrawSquare(GfxDevice& device, uint32_t i)
    {
        PassProgramValues values = {};
        values.programs[kShaderStageVertex] = m_Program.get();
        values.parameters[kShaderStageVertex] = m_Output->createdParameters;
        static_cast<VKGfxDeviceBase&>(device).SetShadersPrepared(values);
        Matrix4x4f world;
        world.SetTranslate(Vector3f(float(i % 37) * 0.046f, float((i * 7) % 29) * 0.058f, 0));
        device.SetWorldMatrix(world);
        VertexStreamSource stream;
        stream.buffer = (i & 1) != 0 ? m_Blue : m_Red;
        stream.stride = sizeof(JobVertex);
        DrawBuffersRange range;
        range.topology = kVKTopologyTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        range.instanceCount = 1;
        device.DrawBuffers(m_Indices, &stream, 1, &range, 1, m_Declaration);
    }
    static void DrawSquaresJob(GfxDeviceAsyncContext& context, void* userData)
    {
        SquaresJob& job = static_cast<SquaresJob&>(context);
        GraphicsJobsOnLavapipe& test = *static_cast<GraphicsJobsOnLavapipe*>(userData);
        job.recordedOn = job.device;
        for (uint32_t i = job.first; i < job.first + job.count; ++i)
            test.DrawSquare(*job.device, i);
    }

    static void DrawChunkJob(GfxDeviceAsyncContext& context, void* userData)
    {
        GraphicsJobsOnLavapipe& test = *static_cast<GraphicsJobsOnLavapipe*>(userData);
        ChunkJob& job = static_cast<ChunkJob&>(context);
        if (job.mainBatches != nullptr)
            job.batchOpenAtStart = job.mainBatches->batchFinished != job.mainBatches->batchCounter;
        PassProgramValues values = {};
        values.programs[kShaderStageVertex] = test.m_Program.get();
        values.parameters[kShaderStageVertex] = test.m_Output->createdParameters;
        static_cast<VKGfxDeviceBase*>(context.device)->SetShadersPrepared(values);
        Matrix4x4f world;
        world.SetIdentity();
        context.device->SetWorldMatrix(world);
        if (job.partVertices != 0)
        {
            const DynamicVBODrawRange part = {uint32_t(sizeof(JobVertex)), 0, job.partVertices, 0, 0};
            context.device->GetDynamicVBO().DrawChunkParts(job.chunk, 0x5, test.m_Declaration, &part, 1);
        }
        else
            context.device->GetDynamicVBO().DrawChunk(job.chunk, 0x5, 0, test.m_Declaration);
    }

    void BeginClearedFrame()
    {
        m_Device->BeginFrame();
        m_Device->SetViewport(RectInt{0, 0, kJobFrameSize, kJobFrameSize});
        m_Device->Clear(kVKClearColor | kVKClearDepth | kVKClearStencil, kJobClearColor, 1.0f, 0);
    }
    // drawCount squares in jobCount jobs of (nearly) equal shares, through ExecuteAsync.
    std::vector<SquaresJob> DrawInJobs(uint32_t drawCount, uint32_t jobCount)
    {
        std::vector<SquaresJob> jobs(jobCount);
        std::vector<GfxDeviceAsyncContext*> contexts;
        for (uint32_t j = 0; j < jobCount; ++j)
        {
            jobs[j].first = drawCount / jobCount * j;
            jobs[j].count = j + 1 == jobCount ? drawCount - jobs[j].first : drawCount / jobCount;
            contexts.push_back(&jobs[j]);
        }
        m_Device->ExecuteAsync(int(jobCount), &DrawSquaresJob, contexts.data(), this, JobFence());
        return jobs;
    }
    std::vector<uint8_t> CaptureAndPresent()
    {
        std::vector<uint8_t> pixels(size_t(kJobFrameSize) * kJobFrameSize * 4);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, kJobFrameSize, kJobFrameSize, pixels.data()));
        m_Device->EndFrame();
        m_Device->PresentFrame();
        return pixels;
    }
    // Pixels of the red and of the blue square's colour (as the fragment program scales them).
    static void CountColors(const std::vector<uint8_t>& pixels, int& red, int& blue)
    {
        red = blue = 0;
        for (size_t p = 0; p < pixels.size(); p += 4)
        {
            if (pixels[p] == 128 && pixels[p + 1] == 51 && pixels[p + 2] == 13)
                ++red;
            if (pixels[p] == 26 && pixels[p + 1] == 153 && pixels[p + 2] == 64)
                ++blue;
        }
    }

    bool m_OwnJobSystem = false;
    // Owns the program's parameters.
    std::unique_ptr<CreateGpuProgramOutput> m_Output;
    std::unique_ptr<GpuProgramVK> m_Program;
    GfxBuffer* m_Red = nullptr;
    GfxBuffer* m_Blue = nullptr;
    GfxBuffer* m_Indices = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};
} // namespace

TEST_F(GraphicsJobsOnLavapipe, TwoThousandDrawsInEightJobsGiveTheSerialFrameBitForBit)
{
    std::vector<uint8_t> frames[2];
    for (bool graphicsJobs : {false, true})
    {
        if (IsSkipped() || !MakeScene(graphicsJobs))
            return;
        BeginClearedFrame();
        m_Device->ResetFrameStats();
        // A draw before the jobs and one after them, on the main device, in the same pass.
        DrawSquare(*m_Device, 2000);
        const std::vector<SquaresJob> jobs = DrawInJobs(2000, 8);
        DrawSquare(*m_Device, 2001);
        // The jobs' draws count in the main device's frame.
        EXPECT_EQ(m_Device->GetFrameStats().counters.drawCalls, 2002u) << graphicsJobs;
        EXPECT_EQ(m_Device->GetFrameStats().counters.triangles, 2002u * 2) << graphicsJobs;
        frames[graphicsJobs] = CaptureAndPresent();
        for (const SquaresJob& job : jobs)
        {
            if (graphicsJobs)
                EXPECT_NE(job.recordedOn, static_cast<GfxDevice*>(m_Device)) << "a job recorded on the main device";
            else
                EXPECT_EQ(job.recordedOn, static_cast<GfxDevice*>(m_Device));
            EXPECT_EQ(job.device, graphicsJobs ? nullptr : static_cast<GfxDevice*>(m_Device));
        }
        ReleaseScene();
    }
    int red = 0;
    int blue = 0;
    CountColors(frames[1], red, blue);
    EXPECT_GT(red, 100);
    EXPECT_GT(blue, 100);
    EXPECT_TRUE(frames[0] == frames[1]) << "the frame recorded in jobs differs from the serial one";
}

TEST_F(GraphicsJobsOnLavapipe, NoJobsLeaveTheFrameToPresentAndTheDeviceDrawingInThePass)
{
    if (IsSkipped() || !MakeScene(true))
        return;
    // Without the mend the submission side waits for a counter that no job ever posts: the frame
    // would never be presented. The bound is far above what the frame takes.
    std::future<std::vector<uint8_t>> frame = std::async(std::launch::async, [this]() {
        BeginClearedFrame();
        const auto start = std::chrono::steady_clock::now();
        m_Device->ExecuteAsync(0, &DrawSquaresJob, nullptr, this, JobFence());
        // The one-second bound itself is a figure, read from the test's output.
        RecordProperty("executeAsyncZeroSeconds", std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
        DrawSquare(*m_Device, 1);
        std::vector<uint8_t> pixels = CaptureAndPresent();
        RecordProperty("presentedAfterSeconds", std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
        m_Device->FinishRendering();
        return pixels;
    });
    ASSERT_EQ(frame.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the frame after ExecuteAsync(0) never presented";
    int red = 0;
    int blue = 0;
    CountColors(frame.get(), red, blue);
    // The blue square drawn after the call covers 0.15 x 0.15 of the 64 x 64 frame.
    EXPECT_GT(blue, 50);
    EXPECT_EQ(red, 0);
}

TEST_F(GraphicsJobsOnLavapipe, JobsFindingEveryWorkerBusyGetNewWorkersAndAllFinish)
{
    if (IsSkipped() || !MakeScene(true))
        return;
    const uint32_t pooled = m_Device->GetWorkerDeviceCount();
    ASSERT_EQ(pooled, uint32_t(GetGfxDeviceCreationProcessorCount() + 1));
    // Every pooled worker busy elsewhere: each job of the execution finds the pool empty.
    std::vector<VKGfxDeviceBase*> borrowed;
    for (uint32_t i = 0; i < pooled; ++i)
        borrowed.push_back(m_Device->BorrowWorkerDevice());
    for (VKGfxDeviceBase* worker : borrowed)
        ASSERT_NE(worker, nullptr);
    const uint32_t jobCount = 2 * pooled;
    BeginClearedFrame();
    const std::vector<SquaresJob> jobs = DrawInJobs(jobCount, jobCount);
    const std::vector<uint8_t> pixels = CaptureAndPresent();
    for (const SquaresJob& job : jobs)
    {
        ASSERT_NE(job.recordedOn, nullptr) << "a job did not run";
        for (VKGfxDeviceBase* worker : borrowed)
            EXPECT_NE(job.recordedOn, static_cast<GfxDevice*>(worker)) << "a job recorded on a borrowed worker";
    }
    EXPECT_GT(m_Device->GetWorkerDeviceCount(), pooled);
    int red = 0;
    int blue = 0;
    CountColors(pixels, red, blue);
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
    for (VKGfxDeviceBase* worker : borrowed)
        m_Device->ReturnWorkerDevice(worker);
}

namespace
{
// What a job's device answers about the targets it renders into.
struct TargetQueriesJob : GfxDeviceAsyncContext
{
    GfxDevice* recordedOn = nullptr;
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    RenderSurfaceHandle backBuffer = nullptr;
    int colorCount = -1;
};
void AskForTheTargets(GfxDeviceAsyncContext& context, void*)
{
    TargetQueriesJob& job = static_cast<TargetQueriesJob&>(context);
    job.recordedOn = job.device;
    job.color = job.device->GetActiveRenderColorSurface(0);
    job.depth = job.device->GetActiveRenderDepthSurface();
    job.backBuffer = job.device->GetBackBufferColorSurface();
    job.colorCount = job.device->GetActiveRenderTargetCount();
}
} // namespace

// A worker device records inside the main device's pass: asked for its targets, it names the
// main device's surfaces, not surfaces of its own.
TEST_F(GraphicsJobsOnLavapipe, AJobsDeviceAnswersWithTheMainDevicesTargets)
{
    if (IsSkipped() || !MakeScene(true))
        return;
    BeginClearedFrame();
    TargetQueriesJob jobs[2];
    GfxDeviceAsyncContext* pointers[2] = {&jobs[0], &jobs[1]};
    m_Device->ExecuteAsync(2, &AskForTheTargets, pointers, nullptr, JobFence());
    for (const TargetQueriesJob& job : jobs)
    {
        ASSERT_NE(job.recordedOn, nullptr) << "a job did not run";
        EXPECT_NE(job.recordedOn, static_cast<GfxDevice*>(m_Device)) << "the job ran on the main device";
        EXPECT_EQ(job.color, m_Device->GetActiveRenderColorSurface(0));
        EXPECT_EQ(job.depth, m_Device->GetActiveRenderDepthSurface());
        EXPECT_EQ(job.backBuffer, m_Device->GetBackBufferColorSurface());
        EXPECT_EQ(job.colorCount, m_Device->GetActiveRenderTargetCount());
    }
    EXPECT_NE(jobs[0].color, nullptr);
    CaptureAndPresent();
}

namespace
{
struct GatedJobs
{
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    Semaphore gate;
};
void WaitAtTheGate(GfxDeviceAsyncContext&, void* userData)
{
    GatedJobs& gated = *static_cast<GatedJobs*>(userData);
    gated.started.fetch_add(1);
    EXPECT_TRUE(gated.gate.WaitForSignal());
    gated.finished.fetch_add(1);
}
} // namespace

TEST_F(GraphicsJobsOnLavapipe, WaitingForGraphicsJobsReturnsOnlyOnceTheJobsInFlightFinished)
{
    if (IsSkipped() || !MakeScene(true))
        return;
    GatedJobs gated;
    GfxDeviceAsyncContext contexts[2];
    GfxDeviceAsyncContext* pointers[2] = {&contexts[0], &contexts[1]};
    BeginClearedFrame();
    std::thread recording([&]() { m_Device->ExecuteAsync(2, &WaitAtTheGate, pointers, &gated, JobFence()); });
    // Both jobs wait at the gate now (the two job threads run them, or the recording thread
    // helps while it syncs their fences).
    while (gated.started.load() < 2)
        std::this_thread::yield();
    std::atomic<int> finishedWhenTheWaitReturned{-1};
    std::thread loading([&]() {
        WaitForVulkanGraphicsJobs();
        finishedWhenTheWaitReturned.store(gated.finished.load());
    });
    EXPECT_EQ(finishedWhenTheWaitReturned.load(), -1);
    EXPECT_TRUE(gated.gate.Signal(2));
    loading.join();
    recording.join();
    EXPECT_EQ(finishedWhenTheWaitReturned.load(), 2);
    CaptureAndPresent();
    // Nothing in flight: the wait returns at once.
    WaitForVulkanGraphicsJobs();
}

TEST_F(GraphicsJobsOnLavapipe, AHundredFramesOfJobsKeepDrawingTheSameFrame)
{
    if (IsSkipped() || !MakeScene(true))
        return;
    std::vector<uint8_t> first;
    for (int frame = 0; frame < 100; ++frame)
    {
        BeginClearedFrame();
        DrawInJobs(64, 4);
        DrawSquare(*m_Device, 64);
        std::vector<uint8_t> pixels = CaptureAndPresent();
        if (frame == 0)
            first = pixels;
        else if (pixels != first)
        {
            ADD_FAILURE() << "frame " << frame << " differs from the first";
            break;
        }
    }
    int red = 0;
    int blue = 0;
    CountColors(first, red, blue);
    EXPECT_GT(red, 0);
    EXPECT_GT(blue, 0);
}

TEST_F(GraphicsJobsOnLavapipe, AChunkFilledBeforeTheJobsIsDrawnInsideAJob)
{
    if (IsSkipped() || !MakeScene(true))
        return;
    BeginClearedFrame();
    // Filled on the main device, as geometry jobs fill particles' chunks before the render jobs.
    ChunkJob job;
    ASSERT_TRUE(m_Device->GetDynamicVBO().GetChunk(sizeof(JobVertex), 6, 0, kDynamicVBOTriangles, job.chunk));
    JobVertex* vertices = static_cast<JobVertex*>(job.chunk.vertices);
    for (int v = 0; v < 6; ++v)
        vertices[v] = kBlueSquare[kSquareIndices[v]];
    m_Device->GetDynamicVBO().ReleaseChunk(job.chunk, 6, 0);
    GfxDeviceAsyncContext* contexts[1] = {&job};
    m_Device->ExecuteAsync(1, &DrawChunkJob, contexts, this, JobFence());
    int red = 0;
    int blue = 0;
    CountColors(CaptureAndPresent(), red, blue);
    // The square covers 0.15 x 0.15 of the 64 x 64 frame.
    EXPECT_GT(blue, 50);
}

// Particles' chunks are filled by geometry jobs on the main device and drawn inside render jobs:
// the main device finishes that batch before the jobs begin, and no job ends the main device's
// batch from its own thread while another job draws the same chunk.
TEST_F(GraphicsJobsOnLavapipe, AGeometryBatchsChunkIsFinishedBeforeTheJobsDrawingItBegin)
{
    if (IsSkipped() || !MakeScene(true))
        return;
    BeginClearedFrame();
    DynamicVBOGeometryJobEntry entry = {};
    entry.vertexCount = 6;
    entry.stride = sizeof(JobVertex);
    DynamicVBOChunk chunk;
    m_Device->ScheduleDynamicVBOGeometryJobs(&FillBlueSquare, nullptr, &entry, 1, kDynamicVBOTriangles, chunk);
    std::vector<ChunkJob> jobs(2);
    GfxDeviceAsyncContext* contexts[2] = {&jobs[0], &jobs[1]};
    for (ChunkJob& job : jobs)
    {
        job.chunk = chunk;
        job.mainBatches = &m_Device->GetGeometryJobManager();
        job.partVertices = 6;
    }
    m_Device->ExecuteAsync(2, &DrawChunkJob, contexts, this, JobFence());
    for (const ChunkJob& job : jobs)
        EXPECT_FALSE(job.batchOpenAtStart);
    int red = 0;
    int blue = 0;
    CountColors(CaptureAndPresent(), red, blue);
    EXPECT_GT(blue, 50);
}
