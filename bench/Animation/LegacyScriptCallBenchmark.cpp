// 1,000,000 reads and writes of AnimationState.time and weight from C# through a held state, and
// 1,000,000 Animation.Play(name) on a component of 20 states, each against the same loop over
// empty internal calls of the same signatures on the same tracked reference and component: what
// the legacy bindings add to a bare crossing.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Modules/Animation/Bindings/Script/AnimationScriptBlocks.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Animation/AnimationScriptDomain.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times C# loops that call into native code, once through the real animation bindings and once
// through empty functions. SetUp has to succeed first: it starts the script domain, registers the
// calls, finds the loop class and builds a component with 20 states. RunLoop then invokes a
// managed loop by name with that component's wrapper and the call count. Once the benchmarks have
// run, main divides the fastest time of each real loop by that of its empty twin.
const int32_t kCalls = 1000000;
const int32_t kStates = 20;
ScriptingClassPtr s_Loops = nullptr;
ScriptingObjectPtr s_Animation = nullptr;

// These signatures must agree with the managed declarations by hand: registration takes a bare
// pointer, so the compiler cannot check them.
float EmptyGetFloat(ScriptingObjectPtr) { return 0.0f; }
void EmptySetFloat(ScriptingObjectPtr, float) {}
uint8_t EmptyPlay(ScriptingObjectPtr, ScriptingStringPtr, int32_t) { return 1; }

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    // An object argument is passed as the reference itself and a value type by its address, so
    // count has to stay alive through the calls.
    void* arguments[] = {s_Animation, &count};
    // One iteration is a single invocation that runs the whole managed loop, which spreads the
    // cost of invoking it over a million turns.
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_Loops, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptStateTimeAndWeight(benchmark::State& state) { RunLoop(state, "TimeAndWeight"); }
void BM_ScriptEmptyTimeAndWeight(benchmark::State& state) { RunLoop(state, "EmptyTimeAndWeight"); }
void BM_ScriptAnimationPlayByName(benchmark::State& state) { RunLoop(state, "PlayByName"); }
void BM_ScriptEmptyPlayByName(benchmark::State& state) { RunLoop(state, "EmptyPlayByName"); }

bool SetUp()
{
    if (!animationscripts::StartAnimationScriptDomain())
        return false;
    RegisterAnimationScriptBlocks();
    RegisterInternalCall("AnimationBindingTests.LegacyCallLoops::EmptyGetFloat", reinterpret_cast<const void*>(&EmptyGetFloat));
    RegisterInternalCall("AnimationBindingTests.LegacyCallLoops::EmptySetFloat", reinterpret_cast<const void*>(&EmptySetFloat));
    RegisterInternalCall("AnimationBindingTests.LegacyCallLoops::EmptyPlay", reinterpret_cast<const void*>(&EmptyPlay));
    s_Loops = FindScriptingClassInImage(animationscripts::TestScriptImage(), "AnimationBindingTests", "LegacyCallLoops");
    GameObject* go = MakeGameObject("Rig", true);
    Animation* animation = static_cast<Animation*>(AddComponentByName(*go, "Animation", nullptr));
    if (s_Loops == nullptr || animation == nullptr)
        return false;
    for (int32_t i = 0; i < kStates; ++i)
    {
        AnimationClip* clip = NewObject<AnimationClip>();
        clip->Reset();
        clip->SetLegacy(true);
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // Each state gets its own name, "state 0" to "state 19". The two bounds span the full
        // 32-bit range; the lower one is a subtraction because 2147483648 does not fit an int
        // literal.
        animation->AddClip(clip, core::string(("state " + std::to_string(i)).c_str()), -2147483647 - 1, 2147483647, false);
    }
    // Fewer states would make the lookup by name cheaper than the benchmark claims, so a mismatch
    // stops the run.
    if (animation->GetStateCount() != kStates)
        return false;
    s_Animation = GetScriptingWrapper(animation);
    return true;
}

void PrintAgainst(BenchRatioReporter& reporter, const char* measured, const char* reference, double goal)
{
    const double ours = reporter.Fastest(measured);
    const double theirs = reporter.Fastest(reference);
    // Prints nothing unless both times are positive, which also rules out a division by zero. With
    // 30 ms against 20 ms it reports 1.5.
    if (ours > 0.0 && theirs > 0.0)
        BenchRatioReporter::PrintTimeLine(measured, ours / theirs, "x the time of the empty calls", TimeGoal::AtMost(goal));
}
}

BENCHMARK(BM_ScriptStateTimeAndWeight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyTimeAndWeight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptAnimationPlayByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyPlayByName)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Comes before SetUp, which starts the script domain. The final 1 replaces a value already in
    // the environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_ANIMATION_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_ANIMATION_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintAgainst(reporter, "BM_ScriptStateTimeAndWeight", "BM_ScriptEmptyTimeAndWeight", 2.0);
    PrintAgainst(reporter, "BM_ScriptAnimationPlayByName", "BM_ScriptEmptyPlayByName", 3.0);
    benchmark::Shutdown();
    return 0;
}
