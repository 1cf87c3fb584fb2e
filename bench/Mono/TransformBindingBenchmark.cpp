// A script setting and reading a transform's position against the same loop of two empty internal
// calls of the same shape plus the engine's own SetPosition/GetPosition loop in C++: what the
// bindings add over a bare crossing and the work itself. And GetComponent<T>() on a game object of
// five components against an empty internal call taking the game object.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// An iteration makes ten million set-and-get pairs, or one million component queries. The script
// loops and their references take the same counts, so their times compare directly.
const int32_t kPositionRoundTrips = 10000000;
const int32_t kComponentQueries = 1000000;
ScriptingClassPtr s_BenchClass = nullptr;
GameObject* s_Target = nullptr;
ScriptingObjectPtr s_TargetWrapper = nullptr;
ScriptingObjectPtr s_TransformWrapper = nullptr;

// Matches the shape of a setter and a getter that both pass the position by pointer, but never
// touches the vector, so what remains is the crossing.
void EmptyRef(ScriptingObjectPtr, Vector3f*) {}
int32_t EmptyObject(ScriptingObjectPtr) { return 0; }

void RunLoop(benchmark::State& state, const char* loop, ScriptingObjectPtr target, int32_t count)
{
    // count is the function's own copy, so its address stays good for each invocation in the loop.
    // The wrapper is an object and goes in as the pointer itself.
    void* arguments[] = { target, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ScriptPositionSetGet(benchmark::State& state) { RunLoop(state, "LoopPosition", s_TransformWrapper, kPositionRoundTrips); }
void BM_ScriptEmptyRefCallPair(benchmark::State& state) { RunLoop(state, "LoopEmptyRef", s_TransformWrapper, kPositionRoundTrips); }

void BM_NativePositionSetGet(benchmark::State& state)
{
    Transform& transform = *s_Target->QueryTransform();
    Vector3f v(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kPositionRoundTrips; ++i)
        {
            // Feeding each get into the next set and summing x gives the reads a use, so the
            // compiler can't drop them as dead work.
            transform.SetPosition(v);
            v = transform.GetPosition();
            sum += v.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPositionRoundTrips);
}

// These three share a target and a count, so the empty call can serve as the reference for both
// queries.
void BM_ScriptGetComponent(benchmark::State& state) { RunLoop(state, "LoopGetComponent", s_TargetWrapper, kComponentQueries); }
void BM_ScriptGetComponentByType(benchmark::State& state) { RunLoop(state, "LoopGetComponentByType", s_TargetWrapper, kComponentQueries); }
void BM_ScriptEmptyObjectCall(benchmark::State& state) { RunLoop(state, "LoopEmptyObject", s_TargetWrapper, kComponentQueries); }

// Builds the target object and the wrappers that the loops take, then tries each loop once. The
// internal calls are registered before the first invocation, because the script's extern methods
// are bound to them by name.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterInternalCall("TransformBench::EmptyRef", reinterpret_cast<const void*>(EmptyRef));
    RegisterInternalCall("TransformBench::EmptyObject", reinterpret_cast<const void*>(EmptyObject));
    s_BenchClass = FindGameClass("", "TransformBench");
    // Five components, the one asked for last.
    s_Target = MakeGameObject("Target", true);
    MonoScript* other = MakeGameScript("OtherReceiver");
    // The transform counts as the first component; three of these and one EmptyReceiver make 1 + 3
    // + 1 = 5.
    for (int i = 0; i < 3; ++i)
        AddScriptBehaviour(*s_Target, other);
    AddScriptBehaviour(*s_Target, MakeGameScript("EmptyReceiver"));
    s_TargetWrapper = GetScriptingWrapper(s_Target);
    s_TransformWrapper = GetScriptingWrapper(s_Target->QueryTransform());
    // The count check makes sure the behaviours were really added, since a query over fewer
    // components would not be the one meant to be timed.
    if (s_BenchClass == nullptr || s_Target->GetComponentCount() != 5 || s_TransformWrapper == nullptr)
        return false;
    // One short run of each loop: a loop that throws would time nothing.
    int32_t one = 1;
    bool threw = false;
    void* transformArguments[] = { s_TransformWrapper, &one };
    void* objectArguments[] = { s_TargetWrapper, &one };
    for (const char* loop : { "LoopPosition", "LoopEmptyRef" })
        if (InvokeStaticMethod(s_BenchClass, loop, transformArguments, &threw), threw)
        {
            MonoObject* exception = nullptr;
            // InvokeStaticMethod reports a throw only as a flag here, so the loop is invoked again
            // through the runtime itself to get the exception object for the log. The method is
            // static, hence the null instance, and -1 matches any number of parameters.
            g_ScriptingRuntime.mono_runtime_invoke(FindScriptingMethodByName(s_BenchClass, loop, -1), nullptr, transformArguments, &exception);
            LogScriptingExceptionBrief(reinterpret_cast<ScriptingExceptionPtr>(exception));
            printf("%s threw\n", loop);
            return false;
        }
    // Kept apart from the loops above because these take the game object's wrapper, not the
    // transform's.
    for (const char* loop : { "LoopGetComponent", "LoopGetComponentByType", "LoopEmptyObject" })
        if (InvokeStaticMethod(s_BenchClass, loop, objectArguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    return true;
}
}

BENCHMARK(BM_ScriptPositionSetGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyRefCallPair)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativePositionSetGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGetComponent)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGetComponentByType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyObjectCall)->Unit(benchmark::kMillisecond);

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
    const double script = reporter.Fastest("BM_ScriptPositionSetGet");
    // The script pays for its crossings and for the position work, so the two references are
    // added. At 50 ms and 150 ms the sum is 200 ms, and the goal of 1.3 allows 260 ms.
    const double reference = reporter.Fastest("BM_ScriptEmptyRefCallPair") + reporter.Fastest("BM_NativePositionSetGet");
    if (script > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine("BM_ScriptPositionSetGet", script / reference, "x the time of the empty calls plus the C++ loop", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ScriptGetComponent", "BM_ScriptEmptyObjectCall", TimeGoal::AtMost(3.0));
    // Set beside the ratio above, this shows what the generic call adds; it carries no goal.
    reporter.TimeRatio("BM_ScriptGetComponentByType", "BM_ScriptEmptyObjectCall", TimeGoal::None("the same query without the generic wrapper"));
    benchmark::Shutdown();
    return 0;
}
