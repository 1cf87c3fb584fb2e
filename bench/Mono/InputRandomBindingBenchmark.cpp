// A script reading a key and drawing a random value, each against the same loop of an empty
// internal call of the same shape plus the engine's own read in C++ (the key bitsets, one
// generator draw): what the bindings add over a bare crossing and the work itself.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Every timed loop, script or C++, makes this many calls per iteration, so their times can be
// added and divided without scaling.
const int32_t kCalls = 10000000;
const int32_t kSpace = 32;
// SetUp fills both pointers before the first benchmark runs, and the benchmarks use them without a
// null check.
ScriptingClassPtr s_BenchClass = nullptr;
InputManager* s_Input = nullptr;

// Registration casts these functions to untyped pointers, so the compiler cannot check that their
// signatures match the script's declarations.
uint8_t EmptyKey(int32_t) { return 0; }
float EmptyValue() { return 0.0f; }

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    // The array holds the address of the count, not its value, so the variable must outlive every
    // invocation.
    void* arguments[] = { &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    // The iteration count is 64 bits wide, which the product needs: 300 iterations make
    // 3,000,000,000 calls, too many for an int32_t.
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptGetKey(benchmark::State& state) { RunLoop(state, "LoopGetKey"); }
void BM_ScriptEmptyKeyCall(benchmark::State& state) { RunLoop(state, "LoopEmptyKey"); }
void BM_NativeGetKey(benchmark::State& state)
{
    for (auto _ : state)
    {
        int32_t held = 0;
        for (int32_t i = 0; i < kCalls; ++i)
        {
            // Makes the compiler assume the pointer may have changed, so it cannot read the key
            // once and reuse the answer for the whole loop.
            benchmark::DoNotOptimize(s_Input);
            held += s_Input->GetKey(kSpace) ? 1 : 0;
        }
        benchmark::DoNotOptimize(held);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptRandomValue(benchmark::State& state) { RunLoop(state, "LoopRandomValue"); }
void BM_ScriptEmptyValueCall(benchmark::State& state) { RunLoop(state, "LoopEmptyValue"); }
void BM_NativeRandomValue(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The sum only keeps the draws from being discarded as unused; its rounding does not
        // matter.
        float sum = 0.0f;
        for (int32_t i = 0; i < kCalls; ++i)
            sum += ScriptingRandomGetValue();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// Returns false at the first step that fails, and main then exits before any benchmark runs.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterInputBindings();
    RegisterInternalCall("InputRandomBench::EmptyKey", reinterpret_cast<const void*>(EmptyKey));
    RegisterInternalCall("InputRandomBench::EmptyValue", reinterpret_cast<const void*>(EmptyValue));
    s_BenchClass = FindGameClass("", "InputRandomBench");
    s_Input = NewObject<InputManager>();
    s_Input->Reset();
    SetManagerInContext(kInputManagerSlot, s_Input);
    // Must come before the trial calls below, which invoke methods on this class.
    if (s_BenchClass == nullptr)
        return false;
    // One untimed pass through each script loop keeps first-call work such as JIT compilation out
    // of the measurements. It also catches exceptions here, since RunLoop passes no flag to
    // receive them.
    int32_t one = 1;
    bool threw = false;
    for (const char* loop : { "LoopGetKey", "LoopEmptyKey", "LoopRandomValue", "LoopEmptyValue" })
    {
        void* arguments[] = { &one };
        // The comma operator drops the call's result and tests only the flag that the call has
        // just set.
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    return true;
}

// With fastest times of 60 ms for the script, 40 ms for the empty calls and 10 ms for the C++
// loop, the ratio is 60 / (40 + 10) = 1.2, within the goal of 1.3.
void PrintAgainstEmptyPlusNative(BenchRatioReporter& reporter, const char* script, const char* empty, const char* native)
{
    const double measured = reporter.Fastest(script);
    const double reference = reporter.Fastest(empty) + reporter.Fastest(native);
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine(script, measured / reference, "x the time of the empty calls plus the C++ loop", TimeGoal::AtMost(1.3));
}
}

// All six runs share one time unit because their fastest times are combined without conversion.
BENCHMARK(BM_ScriptGetKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyKeyCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeGetKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRandomValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyValueCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeRandomValue)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set ahead of SetUp, which asks for the data folder; the final 1 overwrites a value already
    // in the environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must equal those of the registered functions, since the reporter finds each run's
    // time by its string.
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptGetKey", "BM_ScriptEmptyKeyCall", "BM_NativeGetKey");
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptRandomValue", "BM_ScriptEmptyValueCall", "BM_NativeRandomValue");
    benchmark::Shutdown();
    return 0;
}
