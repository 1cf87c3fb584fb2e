// Recording 100,000 render context commands (camera set-ups and skyboxes, each a 16-byte command
// entry and an 8-byte payload carved from the context's pages) against a memcpy of the same bytes
// into ready buffers: goal within 3x of memcpy.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Has to stay even, because the recording loop adds two commands a pass: 50,000 passes give
// 100,000.
const int kRecordedCommands = 100000;
const size_t kPayloadBytes = 8;

void BM_RecordRenderContextCommands(benchmark::State& state)
{
    ScriptableRenderContext context;
    for (auto _ : state)
    {
        // Empties the one context that all iterations share; otherwise the command list would grow
        // by 100,000 with every iteration.
        context.ResetCommands();
        for (int i = 0; i < kRecordedCommands; i += 2)
        {
            context.SetupCameraProperties(i);
            context.DrawSkybox(i + 1);
        }
        benchmark::DoNotOptimize(context.GetCommands().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordedCommands);
}
BENCHMARK(BM_RecordRenderContextCommands);

void BM_MemcpyRenderContextCommands(benchmark::State& state)
{
    std::vector<RenderLoopCommand> commands(kRecordedCommands);
    std::vector<uint8_t> payloads(size_t(kRecordedCommands) * kPayloadBytes);
    for (auto _ : state)
    {
        for (int i = 0; i < kRecordedCommands; ++i)
        {
            // Each command has its own 8-byte slot, so command 3 writes at byte 24.
            uint8_t* payload = payloads.data() + size_t(i) * kPayloadBytes;
            // Even numbers are camera set-ups and odd ones skyboxes, the same alternation as in
            // the recording benchmark.
            const RenderLoopCommand command = {i & 1 ? kRenderLoopDrawSkybox : kRenderLoopSetupCameraProperties, -1, payload};
            memcpy(&commands[size_t(i)], &command, sizeof(command));
            // Writes the 4 bytes of the int at the start of the slot; the rest of the slot stays
            // zero from the vector's construction.
            memcpy(payload, &i, sizeof(i));
        }
        benchmark::DoNotOptimize(commands.data());
        benchmark::DoNotOptimize(payloads.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecordedCommands);
}
BENCHMARK(BM_MemcpyRenderContextCommands);
}

int main(int argc, char** argv)
{
    // The registered initialisers have to run before the first benchmark constructs a context.
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both sides handle 100,000 commands an iteration, so their times can be compared as they are.
    reporter.TimeRatio("BM_RecordRenderContextCommands", "BM_MemcpyRenderContextCommands", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
