// Recording 100,000 SetGlobalVector commands against a memcpy of the same payload bytes into a
// ready buffer: goal within 3x of memcpy. Executing a 10,000-command buffer (depth-bias commands)
// on the null device against the same 10,000 device calls made directly: goal within 1.5x.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kRecordedVectors = 100000;
const int kExecutedCommands = 10000;
// The code word and the name id with four floats.
const size_t kVectorCommandBytes = 4 + sizeof(rendercommand::SetGlobalVector);

// One buffer serves the whole run and is emptied at the start of each pass, so the time covers
// Clear and the recording but not Create or Release.
void BM_RecordSetGlobalVector(benchmark::State& state)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (auto _ : state)
    {
        buffer->Clear();
        for (int i = 0; i < kRecordedVectors; ++i)
            buffer->SetGlobalVector(i, value);
        benchmark::DoNotOptimize(buffer->GetStreamData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordedVectors);
    buffer->Release();
}
BENCHMARK(BM_RecordSetGlobalVector);

// The reference writes into storage sized before timing, so it pays for no growth. DoNotOptimize
// and ClobberMemory keep the compiler from dropping copies that nothing reads.
void BM_MemcpyVectorPayloads(benchmark::State& state)
{
    std::vector<uint8_t> stream(size_t(kRecordedVectors) * kVectorCommandBytes);
    uint8_t command[kVectorCommandBytes] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kRecordedVectors; ++i)
        {
            // Puts the index after the four-byte code word, where the name id sits, so successive
            // payloads differ; the code word and the floats stay zero.
            memcpy(command + 4, &i, sizeof(i));
            memcpy(stream.data() + size_t(i) * kVectorCommandBytes, command, kVectorCommandBytes);
        }
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordedVectors);
}
BENCHMARK(BM_MemcpyVectorPayloads);

// Makes a null device current for the enclosing scope. The destructor body clears both pointers
// before the device member is destroyed, so neither is left dangling.
struct NullDeviceSetup
{
    NullDeviceSetup()
    {
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
    }
    ~NullDeviceSetup()
    {
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    NullGfxDevice device;
};

void BM_ExecuteDepthBiasCommands(benchmark::State& state)
{
    NullDeviceSetup setup;
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // Recorded once, outside the timing. The bias changes with i, so neighbouring commands carry
    // different values, as the direct calls do.
    for (int i = 0; i < kExecutedCommands; ++i)
        buffer->SetGlobalDepthBias(float(i), 1.0f);
    ShaderPassContext context;
    RenderNodeQueue queue(kMemTempAlloc);
    for (auto _ : state)
    {
        // The same recording is replayed in each iteration; the clean-up after execution is part
        // of the measured time.
        buffer->Execute(context, queue, 0, nullptr);
        buffer->ReleaseAfterExecution();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kExecutedCommands);
    buffer->Release();
}
BENCHMARK(BM_ExecuteDepthBiasCommands);

void BM_DirectDepthBiasCalls(benchmark::State& state)
{
    NullDeviceSetup setup;
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        for (int i = 0; i < kExecutedCommands; ++i)
            device.SetDepthBias(float(i), 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kExecutedCommands);
}
BENCHMARK(BM_DirectDepthBiasCalls);
}

int main(int argc, char** argv)
{
    // Comes before any benchmark body runs, since those create command buffers and devices.
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions. A fraction of 0.33 is the 3x goal: against
    // 300 million commands a second by memcpy, recording has to reach 99 million.
    reporter.Bandwidth("BM_RecordSetGlobalVector", "BM_MemcpyVectorPayloads", FractionGoal::AtLeast(0.33));
    reporter.TimeRatio("BM_ExecuteDepthBiasCommands", "BM_DirectDepthBiasCalls", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
