// A script setting a float on a material, against the same loop of an empty internal call of the
// same shape plus the material's own loop in C++: what the binding adds over a bare crossing and
// the work itself.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kCalls = 10000000;
ScriptingClassPtr s_BenchClass = nullptr;
Material* s_Material = nullptr;
ScriptingObjectPtr s_MaterialWrapper = nullptr;

void EmptySetFloat(ScriptingObjectPtr, int32_t, float) {}

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    void* arguments[] = { s_MaterialWrapper, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptMaterialSetFloat(benchmark::State& state) { RunLoop(state, "LoopSetFloat"); }
void BM_ScriptEmptySetFloatCall(benchmark::State& state) { RunLoop(state, "LoopEmptySetFloat"); }
void BM_NativeMaterialSetFloat(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCalls; ++i)
            s_Material->SetFloat(FastPropertyName(i & 7), float(i));
        benchmark::DoNotOptimize(s_Material->GetFloat(FastPropertyName(3)));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterMaterialBindings();
    RegisterInternalCall("MaterialBench::EmptySetFloat", reinterpret_cast<const void*>(EmptySetFloat));
    s_BenchClass = FindGameClass("", "MaterialBench");
    s_Material = Material::CreateMaterial(nullptr, 0);
    if (s_BenchClass == nullptr || s_Material == nullptr)
        return false;
    s_MaterialWrapper = GetScriptingWrapper(s_Material);
    int32_t one = 1;
    bool threw = false;
    for (const char* loop : { "LoopSetFloat", "LoopEmptySetFloat" })
    {
        void* arguments[] = { s_MaterialWrapper, &one };
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    return s_MaterialWrapper != nullptr;
}
}

BENCHMARK(BM_ScriptMaterialSetFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptySetFloatCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeMaterialSetFloat)->Unit(benchmark::kMillisecond);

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
    const double measured = reporter.Fastest("BM_ScriptMaterialSetFloat");
    const double reference = reporter.Fastest("BM_ScriptEmptySetFloatCall") + reporter.Fastest("BM_NativeMaterialSetFloat");
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine("BM_ScriptMaterialSetFloat", measured / reference, "x the time of the empty calls plus the C++ loop",
                                          TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
