// Compute dispatches of the GL device: 10,000 dispatches of a one-group kernel, each binding one
// storage buffer through UpdateComputeResources, against a hand loop of glUseProgram,
// glBindBufferBase and glDispatchCompute with the same program and buffer, in one run on Mesa's
// software renderer. Goal: at most 1.3x the hand loop's time per dispatch.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/ComputeTypes.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kStructuredKind = 0x4;
const uint32_t kShaderStorageBuffer = 0x90D2;

// The kernel copies one uint into a shared variable and writes no buffer. With a single invocation
// per group there is almost no shader work, so the time is mostly that of issuing the calls.
const char kKernel[] = R"(#version 430
layout(local_size_x = 1) in;
layout(std430, binding = 0) readonly buffer Source { uint values[]; };
shared uint sink;
void main() { sink = values[0]; }
)";

struct ComputeScene
{
    ComputeScene() : run(EglContextApi::DesktopCore45)
    {
        // An early return leaves ready false, and both benchmarks then skip with an error instead
        // of touching a null program or buffer.
        if (!run.Ready() || !run.device->Init(12))
            return;
        GfxDeviceGLES& device = *run.device;
        SetRealGfxDevice(&device);
        ComputeProgramCode code;
        code.source = kKernel;
        program = device.CreateComputeProgram(code);
        GfxBufferDesc desc;
        desc.size = 64;
        desc.kind = kStructuredKind;
        desc.stride = 4;
        desc.bufferId = device.CreateComputeBufferID();
        buffer = static_cast<BufferGLES*>(device.CreateGpuBuffer(desc, nullptr, 0));
        ComputeBufferResource resource;
        resource.buffer = desc.bufferId;
        resource.binding = 0;
        // The bindings are built once here, so the timed loop passes a finished list and pays
        // nothing for filling it.
        bindings.buffers.push_back(resource);
        // The buffer's data is checked as well because the hand loop takes its GL name from there.
        ready = program.object != nullptr && buffer != nullptr && buffer->data != nullptr;
    }
    DeviceOnEgl run;
    ComputeProgramHandle program;
    BufferGLES* buffer = nullptr;
    ComputeResourceBindings bindings;
    bool ready = false;
};

ComputeScene* s_Scene;

void BM_DeviceDispatch(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL compute device");
    GfxDeviceGLES& device = *s_Scene->run.device;
    for (auto _ : state)
    {
        device.UpdateComputeResources(s_Scene->bindings);
        device.DispatchComputeProgram(s_Scene->program, 1, 1, 1);
    }
    // This runs after the timed loop has ended. It drains the queued dispatches so that their work
    // does not fall into the next benchmark's time.
    device.GetApi().gl.glFinish();
}

void BM_RawGLDispatchLoop(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL compute device");
    GLEntryPoints& gl = s_Scene->run.device->GetApi().gl;
    // Both GL names are fetched before the loop, which leaves only the three GL calls inside the
    // timing.
    const GLuint program = static_cast<const ComputeProgramGLES*>(s_Scene->program.object)->program;
    const GLuint buffer = s_Scene->buffer->data->GetName();
    for (auto _ : state)
    {
        gl.glUseProgram(program);
        // Index 0 is the binding the kernel declares for Source and the one the device's resource
        // list uses.
        gl.glBindBufferBase(kShaderStorageBuffer, 0, buffer);
        gl.glDispatchCompute(1, 1, 1);
    }
    gl.glFinish();
}

BENCHMARK(BM_DeviceDispatch);
BENCHMARK(BM_RawGLDispatchLoop);
}

int main(int argc, char** argv)
{
    // The last argument 0 keeps a thread count already set in the environment. The call comes
    // before the scene creates its GL context.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InstallGfxDeviceGLESFactory();
    benchmark::Initialize(&argc, argv);
    // The benchmarks read s_Scene without a null test, so it must be set before they run.
    s_Scene = new ComputeScene();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DeviceDispatch", "BM_RawGLDispatchLoop", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
