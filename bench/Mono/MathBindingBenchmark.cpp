// A script's curve evaluation, quaternion slerp and matrix build, each against the same loop of an
// empty internal call of the same shape plus the engine's own routine in a C++ loop: what the
// bindings add over a bare crossing and the work itself.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Three operations are each timed three ways: through the script binding, through an empty
// internal call and directly in C++. The script loops take only a count and set up their own
// inputs, so the C++ functions build theirs locally and share nothing with the script but kCalls.
// SetUp has to succeed first, since it registers the empty calls and finds the class that RunLoop
// invokes. main then combines each group of three into one ratio.
const int32_t kCalls = 10000000;
ScriptingClassPtr s_BenchClass = nullptr;

// The float comes back as a return value, while the quaternion and the matrix are written through
// a last pointer. Both pointer versions store a fixed identity, so the caller never reads an unset
// result.
float EmptyEvaluate(ScriptingObjectPtr, float) { return 0.0f; }
void EmptySlerp(const Quaternionf*, const Quaternionf*, float, Quaternionf* out) { *out = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
void EmptyTRS(const Vector3f*, const Quaternionf*, const Vector3f*, Matrix4x4f* out) { out->SetIdentity(); }

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    void* arguments[] = { &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptCurveEvaluate(benchmark::State& state) { RunLoop(state, "LoopEvaluate"); }
void BM_ScriptEmptyEvaluateCall(benchmark::State& state) { RunLoop(state, "LoopEmptyEvaluate"); }
void BM_NativeCurveEvaluate(benchmark::State& state)
{
    // The curve is built once, outside the timed loop. It has the value 0 at time 0, 1 at time 0.5
    // and 0 again at time 1.
    AnimationCurve curve;
    AnimationCurve::KeyframeType keys[3];
    keys[0].time = 0.0f; keys[0].value = 0.0f; keys[0].inSlope = 0.0f; keys[0].outSlope = 1.0f;
    keys[1].time = 0.5f; keys[1].value = 1.0f; keys[1].inSlope = 1.0f; keys[1].outSlope = -1.0f;
    keys[2].time = 1.0f; keys[2].value = 0.0f; keys[2].inSlope = 0.0f; keys[2].outSlope = 0.0f;
    for (const auto& key : keys)
        (void)curve.AddKey(key);
    // With ten million calls the step is 1e-7, so the times sweep from 0 to just under 1. Call
    // 5,000,000, for example, evaluates at about 0.5, next to the middle key.
    const float step = 1.0f / kCalls;
    for (auto _ : state)
    {
        // Adding up the results and handing over the sum keeps the compiler from removing the
        // evaluations.
        float sum = 0.0f;
        for (int32_t i = 0; i < kCalls; ++i)
            sum += curve.Evaluate(float(i) * step);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptSlerp(benchmark::State& state) { RunLoop(state, "LoopSlerp"); }
void BM_ScriptEmptySlerpCall(benchmark::State& state) { RunLoop(state, "LoopEmptySlerp"); }
void BM_NativeSlerp(benchmark::State& state)
{
    const Quaternionf a(0.0f, 0.0f, 0.0f, 1.0f);
    // This is a quarter turn about y, since 0.7071 is both the sine and the cosine of 45 degrees.
    // The other end, a, is the identity.
    const Quaternionf b(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    const float step = 1.0f / kCalls;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kCalls; ++i)
        {
            float t = float(i) * step;
            // The values of t made here already lie between 0 and 1, so the clamp changes none of
            // them. Its comparisons still count towards the time of the C++ loop.
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            // At t = 0.5 the result is a turn of 45 degrees, whose y is the sine of 22.5 degrees,
            // about 0.38.
            sum += Slerp(a, b, t).y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptTRS(benchmark::State& state) { RunLoop(state, "LoopTRS"); }
void BM_ScriptEmptyTRSCall(benchmark::State& state) { RunLoop(state, "LoopEmptyTRS"); }
void BM_NativeTRS(benchmark::State& state)
{
    const Quaternionf q(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    const Vector3f s(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        Matrix4x4f m;
        for (int32_t i = 0; i < kCalls; ++i)
        {
            // The translation changes with i, so the matrix differs from call to call and can't be
            // computed once ahead of the loop.
            m.SetTRS(Vector3f(float(i), 0.0f, 0.0f), q, s);
            // Only one element is read below. Passing the whole matrix here makes the compiler
            // produce the other elements as well.
            benchmark::DoNotOptimize(m);
            sum += m.Get(0, 3);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

// No graphics device or scene object is created, as these loops need only the script domain and
// the registered calls.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    // The text before the colons is the script class and the text after it the method, so these
    // strings must match the declarations in MathBench.
    RegisterInternalCall("MathBench::EmptyEvaluate", reinterpret_cast<const void*>(EmptyEvaluate));
    RegisterInternalCall("MathBench::EmptySlerp", reinterpret_cast<const void*>(EmptySlerp));
    RegisterInternalCall("MathBench::EmptyTRS", reinterpret_cast<const void*>(EmptyTRS));
    s_BenchClass = FindGameClass("", "MathBench");
    if (s_BenchClass == nullptr)
        return false;
    int32_t one = 1;
    bool threw = false;
    // All six loops are tried with a count of one, which brings out an exception before timing
    // starts and keeps first-call work out of the results.
    for (const char* loop : { "LoopEvaluate", "LoopEmptyEvaluate", "LoopSlerp", "LoopEmptySlerp", "LoopTRS", "LoopEmptyTRS" })
    {
        void* arguments[] = { &one };
        // The value of the condition is threw, evaluated after the invocation. The returned object
        // is dropped.
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    return true;
}

// The caller passes the goal because only one of the three operations has a limit. With 52 ms for
// the script and 20 ms for each of the other two, the ratio is 52 / 40 = 1.3.
void PrintAgainstEmptyPlusNative(BenchRatioReporter& reporter, const char* script, const char* empty, const char* native, TimeGoal goal)
{
    const double measured = reporter.Fastest(script);
    const double reference = reporter.Fastest(empty) + reporter.Fastest(native);
    // Nothing is printed unless both times are positive, which also rules out a division by zero.
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine(script, measured / reference, "x the time of the empty calls plus the C++ loop", goal);
}
}

// main finds the results by these function names, so the two must be kept the same.
BENCHMARK(BM_ScriptCurveEvaluate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyEvaluateCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeCurveEvaluate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSlerp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptySlerpCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeSlerp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptTRS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyTRSCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeTRS)->Unit(benchmark::kMillisecond);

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
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptCurveEvaluate", "BM_ScriptEmptyEvaluateCall", "BM_NativeCurveEvaluate", TimeGoal::AtMost(1.3));
    // The text is given as the reason for having no goal, so the slerp and matrix ratios are
    // printed without a limit.
    const char* kPure = "a pure function: the crossing is most of its cost";
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptSlerp", "BM_ScriptEmptySlerpCall", "BM_NativeSlerp", TimeGoal::None(kPure));
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptTRS", "BM_ScriptEmptyTRSCall", "BM_NativeTRS", TimeGoal::None(kPure));
    benchmark::Shutdown();
    return 0;
}
