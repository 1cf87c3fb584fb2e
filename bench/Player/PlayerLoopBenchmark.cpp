// One empty frame of the player loop in batch mode (core stages registered, no world, a frame
// limiter that never waits) against a plain loop that calls as many empty functions through an
// array of pointers as the frame has stages. The printed figure is the overhead per frame (frame
// minus reference; goal under 2 microseconds) and the ratio of the best times.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include "Runtime/Player/FramePacing.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopStages.h"

namespace
{
std::map<std::string, double> s_BestSeconds;

void Record(benchmark::State& state, const char* name, std::chrono::steady_clock::time_point start)
{
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    double& best = s_BestSeconds[name];
    best = best == 0.0 ? seconds : std::min(best, seconds);
}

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
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        PlayerLoop();
    Record(state, "frame", start);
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
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        PlayerLoopFunction* volatile table = functions;
        for (int i = 0; i < kPlayerLoopPositionCount; ++i)
            if (table[i] != nullptr)
                table[i]();
    }
    Record(state, "reference", start);
}

BENCHMARK(BM_EmptyPlayerLoopFrame)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ArrayOfEmptyFunctions)->Unit(benchmark::kNanosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double frame = s_BestSeconds["frame"];
    double reference = s_BestSeconds["reference"];
    if (frame > 0.0 && reference > 0.0)
        printf("Empty PlayerLoop frame (%d stages): %.1f ns, %d empty calls through an array: %.1f ns: overhead %.1f ns per frame "
               "(goal under 2000 ns), ratio %.2fx\n",
               CountFrameStages(), frame * 1e9, CountFrameStages(), reference * 1e9, (frame - reference) * 1e9, frame / reference);
    benchmark::Shutdown();
    return 0;
}
