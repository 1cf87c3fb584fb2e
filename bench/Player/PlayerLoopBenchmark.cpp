// One empty frame of the player loop in batch mode (core stages registered, no world, a frame
// limiter that never waits) against a plain loop that calls as many empty functions through an
// array of pointers as the frame has stages. The reported figure is the overhead per frame (frame
// minus reference; goal under 2 microseconds) and the ratio of the best times.
#include <benchmark/benchmark.h>
#include "Runtime/Player/FramePacing.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopStages.h"
#include "bench/BenchRatioReporter.h"

namespace
{
void NeverWait(FrameLimitMode, float)
{
}

int CountFrameStages()
{
    int count = 0;
    for (int position = 1; position <= kPlayerLoopPositionCount; ++position)
        if (GetPlayerLoopCallbacks().slots[GetPlayerLoopSlotAtPosition(position)] != nullptr)
            ++count;
    return count;
}

void BM_EmptyPlayerLoopFrame(benchmark::State& state)
{
    SetPlayerLoopBatchMode(true);
    SetFrameRateLimiter(&NeverWait);
    RegisterCorePlayerLoopCallbacks();
    state.counters["stages"] = double(CountFrameStages());
    for (auto _ : state)
        PlayerLoop();
}

__attribute__((noinline)) void EmptyFunction()
{
    benchmark::ClobberMemory();
}

void BM_ArrayOfEmptyFunctions(benchmark::State& state)
{
    RegisterCorePlayerLoopCallbacks();
    PlayerLoopFunction functions[kPlayerLoopPositionCount] = {};
    int count = CountFrameStages();
    for (int i = 0; i < count; ++i)
        functions[i] = &EmptyFunction;
    for (auto _ : state)
    {
        PlayerLoopFunction* volatile table = functions;
        for (int i = 0; i < kPlayerLoopPositionCount; ++i)
            if (table[i] != nullptr)
                table[i]();
    }
}

BENCHMARK(BM_EmptyPlayerLoopFrame)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ArrayOfEmptyFunctions)->Unit(benchmark::kNanosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.AddedTime("BM_EmptyPlayerLoopFrame", "BM_ArrayOfEmptyFunctions", 1.0, "ns a frame", AmountGoal::AtMost(2000.0));
    reporter.TimeRatio("BM_EmptyPlayerLoopFrame", "BM_ArrayOfEmptyFunctions", TimeGoal::None("the overhead above carries the goal"));
    benchmark::Shutdown();
    return 0;
}
