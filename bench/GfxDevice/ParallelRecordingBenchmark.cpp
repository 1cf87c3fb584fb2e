// The main thread's CPU time for a frame of 1,000 cube draws (a world matrix and an indexed draw
// each) on the threaded device client over a device that does nothing, recorded by two parallel
// device jobs against one, and against the same draws recorded on the main thread itself
// (graphics jobs off). Each frame ends with a CPU fence so that the worker keeps pace; waiting
// costs the main thread no CPU time, which is what is reported.
#include <benchmark/benchmark.h>
#include <cstdio>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times frames of cube draws issued through a threaded device client. A run builds one small mesh
// and divides the cubes into shares; each timed frame then hands the shares to ExecuteAsync, whose
// callback sets a matrix and draws once for each cube of its share. A global flag, read through a
// device hook, decides whether graphics jobs are on. The job system has to exist before the
// benchmarks run, and the ratios are reported once they have finished.
const int kCubes = 1000;

GfxDevice* CreateQuietDevice(int32_t, uint32_t)
{
    return TOVAN_NEW(NullGfxDevice, kMemGfxDevice)();
}

// The hook is a plain function with no argument to carry state, so RunFrames passes its choice
// through this global, before it creates the client.
bool s_GraphicsJobs = true;
bool GraphicsJobs() { return s_GraphicsJobs; }

// One callback's work: the cubes from first up to, but not including, first + count. The mesh
// pointers are shared between shares, and the device that the callback draws with comes from the
// base context.
struct CubeShare : GfxDeviceAsyncContext
{
    int first = 0;
    int count = 0;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
};

void DrawCubeShare(GfxDeviceAsyncContext& context, void*)
{
    CubeShare& share = static_cast<CubeShare&>(context);
    VertexStreamSource streams[1] = {VertexStreamSource{share.vertices, 12}};
    DrawBuffersRange range;
    range.indexCount = 36;
    range.vertexCount = 24;
    for (int i = share.first; i < share.first + share.count; ++i)
    {
        Matrix4x4f world;
        world.SetIdentity();
        // Integer division lays the cubes on a 10 x 10 x 10 grid: cube 357 lands at (7, 5, 3).
        world.SetTranslate(Vector3f(float(i % 10), float(i / 10 % 10), float(i / 100)));
        share.device->SetWorldMatrix(world);
        share.device->DrawBuffers(share.indices, streams, 1, &range, 1, share.declaration);
    }
}

void RunFrames(benchmark::State& state, int jobs, bool graphicsJobs)
{
    CreateGraphicsCapsInstance();
    // The factory and the hook are both in place before the client is created, so it starts with
    // the quiet device and the chosen recording mode.
    SetBackEndFactory(&CreateQuietDevice);
    GetGfxDeviceHooks().graphicsJobsEnabled = &GraphicsJobs;
    s_GraphicsJobs = graphicsJobs;
    GfxDevice* client = CreateGfxDeviceClient(17, kGfxCreateThreaded);
    GfxBufferDesc vertexDesc;
    vertexDesc.size = 24 * 12;
    vertexDesc.stride = 12;
    GfxBuffer* vertices = client->CreateGpuBuffer(vertexDesc, nullptr, 0);
    GfxBufferDesc indexDesc;
    indexDesc.size = 36 * 2;
    indexDesc.kind = 1;
    GfxBuffer* indices = client->CreateGpuBuffer(indexDesc, nullptr, 0);
    VertexChannelLayout layout;
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    VertexDeclaration* declaration = client->GetVertexDeclaration(layout);

    CubeShare shares[2];
    GfxDeviceAsyncContext* contexts[2] = {&shares[0], &shares[1]};
    for (int i = 0; i < jobs; ++i)
    {
        // Two jobs get cubes 0 to 499 and 500 to 999; one job gets all 1,000. The arrays hold two
        // shares, so jobs must not exceed 2, and it must divide kCubes or the remainder is never
        // drawn.
        shares[i].first = i * kCubes / jobs;
        shares[i].count = kCubes / jobs;
        shares[i].vertices = vertices;
        shares[i].indices = indices;
        shares[i].declaration = declaration;
    }
    for (auto _ : state)
    {
        // The shares live on this stack frame and are reused by every frame; the fence wait comes
        // before the next frame passes them again.
        client->ExecuteAsync(jobs, &DrawCubeShare, contexts, nullptr, JobFence());
        client->WaitOnCpuFence(client->InsertCpuFence());
    }
    state.counters["cubes_per_frame"] = kCubes;
    // Buffers go back through the client that made them, so they are deleted before it. The hook
    // and the factory are reset last, so that the next run starts from a clean state.
    client->DeleteGpuBuffer(vertices);
    client->DeleteGpuBuffer(indices);
    TOVAN_DELETE(client, kMemGfxDevice);
    ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
    SetBackEndFactory(nullptr);
    DestroyGraphicsCapsInstance();
}

void BM_FrameRecordedByTwoJobs(benchmark::State& state) { RunFrames(state, 2, true); }
BENCHMARK(BM_FrameRecordedByTwoJobs)->Unit(benchmark::kMicrosecond);

void BM_FrameRecordedByOneJob(benchmark::State& state) { RunFrames(state, 1, true); }
BENCHMARK(BM_FrameRecordedByOneJob)->Unit(benchmark::kMicrosecond);

// Still passes two shares, so the draws match the two-job run and only the flag differs.
void BM_FrameRecordedOnTheMainThread(benchmark::State& state) { RunFrames(state, 2, false); }
BENCHMARK(BM_FrameRecordedOnTheMainThread)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    CreateJobSystem(2);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names are strings that must match the registered benchmark functions. Neither ratio has
    // a goal; both are only reported.
    reporter.TimeRatio("BM_FrameRecordedByTwoJobs", "BM_FrameRecordedByOneJob", TimeGoal::None("main-thread CPU time, two jobs against one"));
    reporter.TimeRatio("BM_FrameRecordedByTwoJobs", "BM_FrameRecordedOnTheMainThread", TimeGoal::None("against recording on the main thread"));
    benchmark::Shutdown();
    DestroyJobSystem();
    return 0;
}
