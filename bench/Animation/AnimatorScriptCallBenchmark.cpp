// 1,000,000 Animator.SetFloat(id, v) and GetFloat(id) pairs from C#, and 1,000,000
// GetCurrentAnimatorStateInfo(0), each against the same loop over empty internal calls of the same
// signatures through the same bridge: what the bindings add to a bare crossing.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// The count goes to the managed loop and also scales the reported item rate, so both uses must
// share this value.
const int32_t kCalls = 1000000;
// Both handles are filled by SetUp and read by RunLoop, so no benchmark may run before SetUp has
// succeeded.
ScriptingClassPtr s_Loops = nullptr;
ScriptingObjectPtr s_Animator = nullptr;

// The three empty functions are registered through untyped pointers, so nothing checks their
// parameters or return types. They must match the C# declarations by hand, or the call would pass
// or return values wrongly.
void EmptySetFloat(ScriptingObjectPtr, int32_t, float) {}
float EmptyGetFloat(ScriptingObjectPtr, int32_t) { return 0.0f; }
AnimatorStateInfo EmptyStateInfo(ScriptingObjectPtr, int32_t) { return AnimatorStateInfo(); }

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    // The object is passed as the reference itself and the integer by its address. A local copy of
    // the count is needed because the array holds non-const pointers.
    void* arguments[] = {s_Animator, &count};
    // Each iteration enters managed code once and makes the million calls inside it, so the cost
    // of that one entry is spread too thin to affect the ratio.
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_Loops, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptAnimatorSetGetFloat(benchmark::State& state) { RunLoop(state, "SetAndGetFloat"); }
void BM_ScriptEmptySetGetFloat(benchmark::State& state) { RunLoop(state, "EmptySetAndGetFloat"); }
void BM_ScriptAnimatorStateInfo(benchmark::State& state) { RunLoop(state, "StateInfo"); }
void BM_ScriptEmptyStateInfo(benchmark::State& state) { RunLoop(state, "EmptyStateInfoLoop"); }

// The order matters: the script domain must be running before classes are looked up in it, and the
// internal calls are bound before any loop that uses them runs.
bool SetUp()
{
    if (!animationscripts::StartAnimationScriptDomain())
        return false;
    RegisterAnimationScriptBlocks();
    // The key is namespace, class and method as the C# side declares them, and must change
    // together with it.
    RegisterInternalCall("AnimationBindingTests.AnimatorCallLoops::EmptySetFloat", reinterpret_cast<const void*>(&EmptySetFloat));
    RegisterInternalCall("AnimationBindingTests.AnimatorCallLoops::EmptyGetFloat", reinterpret_cast<const void*>(&EmptyGetFloat));
    RegisterInternalCall("AnimationBindingTests.AnimatorCallLoops::EmptyStateInfo", reinterpret_cast<const void*>(&EmptyStateInfo));
    s_Loops = FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "AnimatorCallLoops");
    GameObject* go = MakeGameObject("Rig", true);
    Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", nullptr));
    // The loop class and the component are checked together, before the animator is used to get
    // its wrapper.
    if (s_Loops == nullptr || animator == nullptr)
        return false;
    s_Animator = GetScriptingWrapper(animator);
    return true;
}

void PrintAgainst(BenchRatioReporter& reporter, const char* measured, const char* reference, double goal)
{
    const double ours = reporter.Fastest(measured);
    const double theirs = reporter.Fastest(reference);
    // Requiring both times to be positive avoids a division by zero. For example, 30 ms against 20
    // ms prints 1.5, which is within a goal of 2.0.
    if (ours > 0.0 && theirs > 0.0)
        BenchRatioReporter::PrintTimeLine(measured, ours / theirs, "x the time of the empty calls", TimeGoal::AtMost(goal));
}
}

BENCHMARK(BM_ScriptAnimatorSetGetFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptySetGetFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAnimatorStateInfo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyStateInfo)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The final 1 replaces a value already in the environment, so the bench data wins over an
    // inherited setting.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_ANIMATION_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_ANIMATION_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names are strings that must equal the registered function names; renaming a benchmark
    // means changing them here too.
    PrintAgainst(reporter, "BM_ScriptAnimatorSetGetFloat", "BM_ScriptEmptySetGetFloat", 2.0);
    PrintAgainst(reporter, "BM_ScriptAnimatorStateInfo", "BM_ScriptEmptyStateInfo", 3.0);
    benchmark::Shutdown();
    return 0;
}
