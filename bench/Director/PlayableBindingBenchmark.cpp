// A script reading and writing a playable's time through a held handle, against an empty internal
// call taking the same handle by reference; and a chain of a hundred playables built and destroyed
// from script, against the same chain built and destroyed natively.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Modules/Director/DirectorScriptBindings.h"
#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kPairs = 1000000;
const int32_t kChain = 100;
ScriptingClassPtr s_BenchClass = nullptr;

// Neither function looks at the handle, so a call costs the crossing from script to native code
// and little else.
double EmptyGetTime(const PlayableHandle*) { return 0.0; }
void EmptySetTime(const PlayableHandle*, double) {}

// Calls the script loop once per iteration, with count passed by address as the runtime expects
// for an int. Items are iterations times count, so the reported rate is per pair, not per loop.
void RunLoop(benchmark::State& state, const char* loop, int32_t count)
{
    void* arguments[] = { &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ScriptPlayableTime(benchmark::State& state) { RunLoop(state, "LoopTime", kPairs); }
void BM_ScriptEmptyTimeCalls(benchmark::State& state) { RunLoop(state, "LoopEmptyTime", kPairs); }

// A destroyed graph goes when the director applies its commands, as at a frame's end.
void BM_ScriptGraphBuildAndDestroy(benchmark::State& state)
{
    int32_t count = kChain;
    void* arguments[] = { &count };
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, "BuildAndDestroy", arguments));
        // Kept inside the timed loop, so that the destruction is measured and destroyed graphs do
        // not pile up from one iteration to the next.
        GetDirectorManagerPtr()->ProcessCommands();
    }
    state.SetItemsProcessed(state.iterations() * kChain);
}

void BM_NativeGraphBuildAndDestroy(benchmark::State& state)
{
    DirectorManager& manager = *GetDirectorManagerPtr();
    for (auto _ : state)
    {
        PlayableGraph* graph = manager.CreateGraph();
        // The head of the chain has no predecessor to connect to, so it is made outside the loop,
        // which starts at 1: 100 playables and 99 connections in all.
        Playable* previous = TOVAN_NEW(Playable, kMemDirector)();
        graph->AddPlayable(*previous);
        previous->SetInputCount(1);
        for (int32_t i = 1; i < kChain; ++i)
        {
            Playable* next = TOVAN_NEW(Playable, kMemDirector)();
            graph->AddPlayable(*next);
            next->SetInputCount(1);
            Playable::Connect(next, 0, previous, 0);
            previous = next;
        }
        benchmark::DoNotOptimize(graph->GetPlayableCount());
        manager.DestroyGraph(graph->GetHandle());
        manager.ProcessCommands();
    }
    state.SetItemsProcessed(state.iterations() * kChain);
}

// Internal calls are registered before any method of the bench class runs, and the director
// manager is created before its scripts build graphs. Returns false when the test data, the domain
// or the class is missing, or when a script method throws.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterDirectorScriptBindings();
    StartDirectorPlayableScripts();
    // Mono finds an internal call by its class and method name, so these names must match the
    // script's declarations and be registered before LoopEmptyTime first runs.
    RegisterInternalCall("PlayableBench::EmptyGetTime", reinterpret_cast<const void*>(EmptyGetTime));
    RegisterInternalCall("PlayableBench::EmptySetTime", reinterpret_cast<const void*>(EmptySetTime));
    CreateDirectorManager();
    s_BenchClass = FindGameClass("", "PlayableBench");
    if (s_BenchClass == nullptr)
        return false;
    // One pass with a count of 1 has Mono compile each loop before anything is timed, and makes a
    // throwing script fail here instead of giving a misleadingly short time.
    int32_t one = 1;
    void* arguments[] = { &one };
    bool threw = false;
    InvokeStaticMethod(s_BenchClass, "Prepare", nullptr, &threw);
    for (const char* loop : { "LoopTime", "LoopEmptyTime", "BuildAndDestroy" })
    {
        // The comma expression calls the loop and then tests the flag passed to that call; if
        // Prepare has already thrown, the loop is not called at all.
        if (threw || (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw))
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    // Applies the destruction that BuildAndDestroy left pending, so that the first timed iteration
    // does not pay for it.
    GetDirectorManagerPtr()->ProcessCommands();
    return true;
}
}

BENCHMARK(BM_ScriptPlayableTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyTimeCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGraphBuildAndDestroy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeGraphBuildAndDestroy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both loops run the same million pairs, so dividing their times compares one pair with
    // another: 30 ms against 20 ms would be 1.5, within the goal.
    reporter.TimeRatio("BM_ScriptPlayableTime", "BM_ScriptEmptyTimeCalls", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_ScriptGraphBuildAndDestroy", "BM_NativeGraphBuildAndDestroy", TimeGoal::None("reported, no goal"));
    benchmark::Shutdown();
    return 0;
}
