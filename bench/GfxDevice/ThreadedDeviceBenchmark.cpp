// The threaded device client's command rate: a loop of {SetShadersMainThread with 256 bytes of
// parameter values, SetTextures with two bindings, DrawProcedural} written into the render worker
// over a device that does nothing, against the same calls on a client that calls that device at
// once (no worker), and against copying the same bytes with memcpy into a ring of the same size.
// Reported per benchmark: commands per second and nanoseconds per command on the main thread, and
// the main thread's stall time on a full ring per command. Goal: at least 5 million commands per
// second on the main thread with the worker keeping up (the stall counter near 0) on 2 cores
// (run it pinned, e.g. taskset -c 2,3, on a quiet machine).
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GpuProgramRequests.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kCommandsPerLoop = 3;
const uint32_t kValueBytes = 256;

GfxDevice* CreateQuietDevice(int32_t, uint32_t)
{
    return TOVAN_NEW(NullGfxDevice, kMemGfxDevice)();
}

bool WriteValues(GpuProgramParameters&, const void*, void*, dynamic_array<uint8_t>& buffer)
{
    const size_t start = buffer.size();
    buffer.resize_uninitialized(start + kValueBytes);
    memset(buffer.data() + start, 0x3c, kValueBytes);
    return true;
}

struct Pass
{
    GpuProgram program;
    GpuProgramParameters parameters;
    PassStageEntry entry;
    GpuProgramShaderPass pass;
    GfxTextureBinding textures[2] = {{0, 0, 5}, {1, 1, 6}};

    Pass()
    {
        program.stage = 0;
        entry = {&program, &parameters};
        pass.stages[0] = &entry;
    }
};

void PlayLoop(GfxDevice& device, Pass& pass, int i)
{
    device.SetShadersMainThread(pass.pass, nullptr, nullptr);
    device.SetTextures(0, 2, pass.textures);
    device.DrawProcedural(0, 3 + (i & 7), 1);
}

void RunClient(benchmark::State& state, bool threaded)
{
    CreateGraphicsCapsInstance();
    SetBackEndFactory(&CreateQuietDevice);
    GfxDevice* client = CreateGfxDeviceClient(17, threaded ? kGfxCreateThreaded : 0u);
    // The client installs the real writer; the benchmark's takes its place.
    SetWriteProgramValuesHook(nullptr);
    SetWriteProgramValuesHook(&WriteValues);
    Pass pass;
    ResetMainThreadStreamWait();
    int i = 0;
    for (auto _ : state)
        PlayLoop(*client, pass, i++);
    // The worker finishes what was queued before the client goes.
    client->WaitOnCpuFence(client->InsertCpuFence());
    const double commands = double(state.iterations()) * kCommandsPerLoop;
    state.counters["commands_per_s"] = benchmark::Counter(commands, benchmark::Counter::kIsRate);
    state.counters["ns_per_command"] = benchmark::Counter(commands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["stall_ns_per_command"] = double(GetMainThreadStreamWaitNanoseconds()) / commands;
    TOVAN_DELETE(client, kMemGfxDevice);
    SetBackEndFactory(nullptr);
    SetWriteProgramValuesHook(nullptr);
    DestroyGraphicsCapsInstance();
}

void BM_ThreadedClient(benchmark::State& state) { RunClient(state, true); }
BENCHMARK(BM_ThreadedClient)->UseRealTime();

void BM_DirectCalls(benchmark::State& state) { RunClient(state, false); }
BENCHMARK(BM_DirectCalls)->UseRealTime();

// The bytes one loop writes into the stream: the three ids, the program record with its padding,
// the value block with its length, the texture command and the draw.
const size_t kLoopBytes = (4 + 4 + 96 + 4 + kValueBytes) + (4 + 4 + 4 + 24) + (4 + 12);

void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    std::vector<uint8_t> ring(8u * 1024u * 1024u);
    uint8_t source[kLoopBytes];
    memset(source, 0x3c, sizeof(source));
    size_t at = 0;
    for (auto _ : state)
    {
        if (at + kLoopBytes > ring.size())
            at = 0;
        memcpy(ring.data() + at, source, kLoopBytes);
        at += kLoopBytes;
        benchmark::ClobberMemory();
    }
    const double commands = double(state.iterations()) * kCommandsPerLoop;
    state.counters["commands_per_s"] = benchmark::Counter(commands, benchmark::Counter::kIsRate);
    state.counters["ns_per_command"] = benchmark::Counter(commands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->UseRealTime();
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ThreadedClient/real_time", "BM_DirectCalls/real_time", TimeGoal::None("the price of queueing against calling a device that does nothing"));
    reporter.Bandwidth("BM_ThreadedClient/real_time", "BM_MemcpyOfTheSameBytes/real_time", FractionGoal::None("the floor of writing the same bytes"));
    benchmark::Shutdown();
    return 0;
}
