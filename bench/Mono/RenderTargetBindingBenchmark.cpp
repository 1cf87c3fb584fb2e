// A script recording SetRenderTarget a million times with an identifier built from a texture
// object, against the same recordings with an identifier from a name id: what naming a texture by
// object adds to a recording.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Two script loops are timed and compared with each other, with no C++ loop beside them. SetUp has
// the script create the command buffer, wraps a new texture and keeps both for RunLoop, which
// hands them to either loop in the same way. The difference in time therefore comes from the loop
// bodies and not from how they are invoked.
const int32_t kCalls = 1000000;
ScriptingClassPtr s_BenchClass = nullptr;
ScriptingObjectPtr s_Buffer = nullptr;
ScriptingObjectPtr s_Texture = nullptr;

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    // Both loops receive the same three arguments in this order, so the name id loop is given the
    // texture as well.
    void* arguments[] = { s_Buffer, s_Texture, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptSetRenderTargetByTexture(benchmark::State& state) { RunLoop(state, "LoopByTexture"); }
void BM_ScriptSetRenderTargetByNameID(benchmark::State& state) { RunLoop(state, "LoopByNameID"); }

bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterCommandBufferBindings();
    s_BenchClass = FindGameClass("", "RenderTargetBench");
    if (s_BenchClass == nullptr)
        return false;
    bool threw = false;
    // The buffer comes from a script method, so what is kept here is the managed object and not a
    // native pointer.
    s_Buffer = InvokeStaticMethod(s_BenchClass, "NewBuffer", nullptr, &threw);
    s_Texture = GetScriptingWrapper(NewObject<Texture2D>());
    // One check covers an exception in NewBuffer, a missing buffer and a missing texture wrapper,
    // before either loop can use them.
    if (threw || s_Buffer == nullptr || s_Texture == nullptr)
        return false;
    int32_t one = 1;
    for (const char* loop : { "LoopByTexture", "LoopByNameID" })
    {
        void* arguments[] = { s_Buffer, s_Texture, &one };
        // The comma operator makes threw the condition, and the result of the loop is dropped.
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    return true;
}
}

// The names given to TimeRatio in main must match these two functions.
BENCHMARK(BM_ScriptSetRenderTargetByTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSetRenderTargetByNameID)->Unit(benchmark::kMillisecond);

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
    // With 20 ms for the name id loop, the texture loop may take up to 30 ms.
    reporter.TimeRatio("BM_ScriptSetRenderTargetByTexture", "BM_ScriptSetRenderTargetByNameID", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
