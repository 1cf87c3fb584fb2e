// The per-frame path of script behaviours against the runtime's own invoke, and reading a bound
// managed object against a plain pointer load, on the benchmarks' own scripting data folder.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// With 100 frames per iteration this makes 1,000,000 Update calls, the number both update
// benchmarks report as items.
const int kBehaviourCount = 10000;
const int kFrames = 100;
std::vector<MonoBehaviour*> s_Behaviours;
std::vector<Object*> s_BoundObjects;
// Filled in by SetUpScene and printed by main. An object's first binding happens once, so it
// cannot be repeated in a benchmark loop.
double s_FirstBindingNanoseconds = 0.0;

// Reaches the behaviours through the manager, not through s_Behaviours, so the manager's own walk
// over them is part of the time.
void BM_BehaviourManagerUpdate(benchmark::State& state)
{
    BehaviourManager* updates = GetUpdateBehaviourManager();
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
            updates->Update();
    state.SetItemsProcessed(state.iterations() * kFrames * kBehaviourCount);
}

// Makes as many calls as BM_BehaviourManagerUpdate, but with methods and instances gathered
// beforehand. The timed part is then only a walk over a flat array and the runtime's invoke.
void BM_RawRuntimeInvoke(benchmark::State& state)
{
    std::vector<std::pair<ScriptingMethodPtr, ScriptingObjectPtr>> calls;
    for (MonoBehaviour* b : s_Behaviours)
        calls.emplace_back(b->GetScriptCache()->methods[kScriptSlotUpdate], b->GetInstance());
    for (auto _ : state)
        for (int frame = 0; frame < kFrames; ++frame)
            for (const auto& call : calls)
            {
                MonoObject* exception = nullptr;
                benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(call.first, call.second, nullptr, &exception));
            }
    state.SetItemsProcessed(state.iterations() * kFrames * kBehaviourCount);
}

// SetUpScene has already bound these objects, so this times the lookup of an existing managed
// object and not its creation.
void BM_GetScriptingWrapperBound(benchmark::State& state)
{
    for (auto _ : state)
        for (Object* object : s_BoundObjects)
            benchmark::DoNotOptimize(GetScriptingWrapper(object));
    state.SetItemsProcessed(state.iterations() * s_BoundObjects.size());
}

// The same objects' managed pointers read straight from their handle holders.
void BM_PlainPointerLoad(benchmark::State& state)
{
    for (auto _ : state)
        for (Object* object : s_BoundObjects)
            benchmark::DoNotOptimize(object->GetScriptingHandle().cachedObject);
    state.SetItemsProcessed(state.iterations() * s_BoundObjects.size());
}

// Builds the scene once, before any benchmark runs. Returns false if there is no data folder, in
// which case the domain is not started, or if the domain fails to start.
bool SetUpScene()
{
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    MonoScript* script = MakeGameScript("EmptyUpdate");
    GameObject* holder = MakeGameObject("Behaviours", true);
    // All 10,000 behaviours share one GameObject and one script.
    for (int i = 0; i < kBehaviourCount; ++i)
        s_Behaviours.push_back(AddScriptBehaviour(*holder, script));
    // Objects whose managed objects are made on demand: the first binding is timed once here.
    std::vector<Object*> unbound;
    // Each Transform comes from its own new GameObject, giving 4,096 distinct objects. They are
    // created before the clock starts, so native creation stays out of the binding time.
    for (int i = 0; i < 4096; ++i)
        unbound.push_back(MakeGameObject("Bound", true)->QueryTransform());
    auto start = std::chrono::steady_clock::now();
    for (Object* object : unbound)
        GetScriptingWrapper(object);
    double nanoseconds = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // The average over all objects: 4,096,000 ns in total would give 1,000 ns each.
    s_FirstBindingNanoseconds = nanoseconds / double(unbound.size());
    // Handed over only after the timed pass, so both pointer benchmarks see objects that are
    // already bound.
    s_BoundObjects = unbound;
    return true;
}
}

BENCHMARK(BM_BehaviourManagerUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRuntimeInvoke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetScriptingWrapperBound);
BENCHMARK(BM_PlainPointerLoad);

int main(int argc, char** argv)
{
    // Must precede SetUpScene, which asks for the data folder.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUpScene())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios as "how many times faster": below 1 means slower than the reference.
    reporter.TimeRatio("BM_BehaviourManagerUpdate", "BM_RawRuntimeInvoke", TimeGoal::AtMost(1.3));
    // A goal of 2.0 lets a bound lookup take up to twice the time of the plain load, such as 2 ns
    // against 1 ns.
    reporter.TimeRatio("BM_GetScriptingWrapperBound", "BM_PlainPointerLoad", TimeGoal::AtMost(2.0));
    // Printed directly because this figure comes from set-up and the reporter has no benchmark run
    // for it.
    BenchRatioReporter::PrintAmountLine("First GetScriptingWrapper binding", s_FirstBindingNanoseconds, "ns per object (timed once at set-up)",
                                        AmountGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
