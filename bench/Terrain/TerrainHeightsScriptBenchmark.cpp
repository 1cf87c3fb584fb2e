// A 513 x 513 terrain's whole heightmap (263,169 samples) read with TerrainData.GetHeights and
// written with TerrainData.SetHeights from C#, against the same heightmap calls made in C++ (the
// read into a buffer kept between calls; the write with the tree positions' refresh the script
// call also makes). The script side includes the crossing, the new two-dimensional array of each
// read (and the collections its megabyte brings about) and the checks of both calls. Goal: at
// most 1.3x the native calls' time, each way. Also reported: the time per sample.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "Modules/Terrain/Bindings/TerrainBindings.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int32_t kResolution = 513;
constexpr size_t kSamples = size_t(kResolution) * kResolution;
ScriptingClassPtr s_BenchClass = nullptr;
TerrainData* s_Data = nullptr;
std::vector<float> s_Read(kSamples), s_Ramp(kSamples);

int32_t ScriptLoop(const char* loop, int32_t count, bool* threw)
{
    void* arguments[] = {&count};
    ScriptingObjectPtr boxed = InvokeStaticMethod(s_BenchClass, loop, arguments, threw);
    return boxed != nullptr ? *static_cast<int32_t*>(UnboxScriptingObject(boxed)) : -1;
}

void PerSample(benchmark::State& state)
{
    // Seconds per sample, shown with its SI prefix.
    state.counters["per_sample"] = benchmark::Counter(double(kSamples) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScriptGetHeights(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop("LoopGetHeights", 1, nullptr));
    PerSample(state);
}

void BM_NativeGetHeights(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s_Data->GetHeightmap().GetHeights(0, 0, kResolution, kResolution, s_Read.data(), s_Read.size()));
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

void BM_ScriptSetHeights(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop("LoopSetHeights", 1, nullptr));
    PerSample(state);
}

void BM_NativeSetHeights(benchmark::State& state)
{
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s_Data->GetHeightmap().SetHeights(0, 0, kResolution, kResolution, s_Ramp.data(), s_Ramp.size(), false));
        s_Data->GetTreeDatabase().RecalculateTreePositions();
    }
    PerSample(state);
}

bool SetUp()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TerrainModule.dll"};
    const char* const userAssemblies[] = {"TerrainHeightsBenchScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 3, userAssemblies, 1);
    if (manager == nullptr)
        return false;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    RegisterTerrainInternalCalls();
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_BenchClass = FindScriptingClassInImage(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "", "TerrainHeightsBench");
    if (s_BenchClass == nullptr)
        return false;
    bool threw = false;
    const int32_t id = ScriptLoop("SetUp", kResolution, &threw);
    s_Data = PPtr<TerrainData>::FromInstanceID(id).Get();
    if (threw || s_Data == nullptr || s_Data->GetHeightmap().GetWidth() != kResolution)
        return false;
    for (int32_t z = 0; z < kResolution; ++z)
        for (int32_t x = 0; x < kResolution; ++x)
            s_Ramp[size_t(z) * kResolution + size_t(x)] = float(x + z) / (2.0f * float(kResolution - 1));
    // Both sides must move the same samples: the script's write reads back as the ramp, to the
    // 16-bit steps the heightmap stores.
    ScriptLoop("LoopSetHeights", 1, &threw);
    (void)s_Data->GetHeightmap().GetHeights(0, 0, kResolution, kResolution, s_Read.data(), s_Read.size());
    size_t off = 0;
    for (size_t i = 0; i < kSamples; ++i)
        off += std::abs(s_Read[i] - s_Ramp[i]) > 1.0f / 32766.0f ? 1 : 0;
    ScriptLoop("LoopGetHeights", 1, &threw);
    if (off != 0)
        fprintf(stderr, "samples %zu, read back off the ramp %zu\n", kSamples, off);
    return !threw && off == 0;
}
} // namespace

BENCHMARK(BM_ScriptGetHeights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeGetHeights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSetHeights)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeSetHeights)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The terrain heights benchmark could not be set up from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ScriptGetHeights", "BM_NativeGetHeights", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ScriptSetHeights", "BM_NativeSetHeights", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
