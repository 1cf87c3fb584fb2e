// Unloading unused assets over 100,000 loaded objects, half of them unreachable, without and with
// managed references (reported per object), and the collection with nothing to unload (the
// snapshot and the marking alone). Then the runtime's liveness walk from statics over a managed
// heap holding 50,000 engine objects, against a full collection of the same heap by the runtime
// (System.GC.Collect, which is what mono_gc_collect does once the calling thread may run managed code).
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Unloading/UnloadUnusedAssets.h"
#include "bench/BenchRatioReporter.h"

// An asset listing others, as a material lists its textures.
class BenchListingAsset : public Object
{
    DECLARE_OBJECT_CLASS(BenchListingAsset, Object)
public:
    using Super::Super;
    dynamic_array<PPtr<Object>> m_Listed;
};
template<class TransferFunction>
void BenchListingAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Listed);
}
IMPLEMENT_OBJECT_CLASS(BenchListingAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 4801})
IMPLEMENT_TRANSFERS(BenchListingAsset)

namespace
{
const int kObjectCount = 100000;
const int kRootCount = 1000;
const int kListedPerRoot = kObjectCount / 2 / kRootCount - 1;

std::vector<Object*> s_Kept;

bool SilenceConsole(int32_t, const char*, va_list)
{
    return false;
}

BenchListingAsset* NewPersistentAsset()
{
    BenchListingAsset* asset = NewObject<BenchListingAsset>();
    asset->SetIsPersistent(true);
    return asset;
}

// 1,000 roots kept by hide flag 32, each listing 49 assets: 50,000 reachable objects.
void MakeReachableHalf()
{
    for (int r = 0; r < kRootCount; ++r)
    {
        BenchListingAsset* root = NewPersistentAsset();
        root->SetHideFlags(32);
        s_Kept.push_back(root);
        for (int i = 0; i < kListedPerRoot; ++i)
        {
            BenchListingAsset* listed = NewPersistentAsset();
            root->m_Listed.push_back(PPtr<Object>(listed));
            s_Kept.push_back(listed);
        }
    }
}

void MakeUnreachable(int count)
{
    for (int i = 0; i < count; ++i)
        NewPersistentAsset();
}

void RunCollections(benchmark::State& state, bool managed, int unreachable)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        MakeUnreachable(unreachable);
        state.ResumeTiming();
        UnloadUnusedAssets(managed);
    }
    state.counters["ns_per_object"] = benchmark::Counter(double(state.iterations()) * double(s_Kept.size() + unreachable),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_UnloadHalfUnreachable(benchmark::State& state)
{
    RunCollections(state, false, kObjectCount / 2);
}

void BM_UnloadHalfUnreachableWithManagedReferences(benchmark::State& state)
{
    RunCollections(state, true, kObjectCount / 2);
}

// Everything reachable: the snapshot, the mapping and the marking, without deletion.
void BM_UnloadNothingUnreachable(benchmark::State& state)
{
    RunCollections(state, false, 0);
}

void BM_UnloadNothingUnreachableWithManagedReferences(benchmark::State& state)
{
    RunCollections(state, true, 0);
}

// The kept objects' managed objects in a static array of the game's scripts.
bool HoldKeptObjectsInAStatic()
{
    ScriptingClassPtr keeper = FindGameClass("", "AssetKeeper");
    ScriptingMethodPtr keep = keeper != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(keeper, "KeepAll", 1) : nullptr;
    if (keep == nullptr)
        return false;
    MonoArray* array = g_ScriptingRuntime.mono_array_new(g_ScriptingRuntime.mono_domain_get(), g_ScriptingRuntime.mono_get_object_class(), s_Kept.size());
    for (size_t i = 0; i < s_Kept.size(); ++i)
    {
        ScriptingObjectPtr wrapper = GetScriptingWrapper(s_Kept[i]);
        *reinterpret_cast<ScriptingObjectPtr*>(g_ScriptingRuntime.mono_array_addr_with_size(array, sizeof(void*), i)) = wrapper;
    }
    void* arguments[1] = {array};
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(keep, nullptr, arguments, &exception);
    return exception == nullptr;
}

void IgnoreReport(MonoObject**, int, void*)
{
}

void IgnoreWorld()
{
}

void BM_ManagedLivenessFromStatics(benchmark::State& state)
{
    ScriptingClassPtr objectClass = GetScriptingClassForType(Object::GetTypeStatic());
    for (auto _ : state)
    {
        void* walk = BeginScriptingLivenessCalculation(objectClass, kObjectCount, &IgnoreReport, nullptr, &IgnoreWorld, &IgnoreWorld);
        ScriptingLivenessFromStatics(walk);
        EndScriptingLivenessCalculation(walk);
    }
}

// Through managed code: the runtime collects only from a thread in its running state.
void BM_RuntimeFullCollection(benchmark::State& state)
{
    ScriptingClassPtr keeper = FindGameClass("", "AssetKeeper");
    ScriptingMethodPtr collect = g_ScriptingRuntime.mono_class_get_method_from_name(keeper, "CollectGarbage", 0);
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(collect, nullptr, nullptr, &exception);
    }
}
}

BENCHMARK(BM_UnloadHalfUnreachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadHalfUnreachableWithManagedReferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadNothingUnreachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadNothingUnreachableWithManagedReferences)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedLivenessFromStatics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuntimeFullCollection)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    InstallUnusedAssetMarking();
    BuildIgnoredReferenceTypes();
    SetLogOutputHook(&SilenceConsole);
    UnloadUnusedAssets(false);
    MakeReachableHalf();
    if (!HoldKeptObjectsInAStatic())
    {
        printf("The benchmark's scripts are missing\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ManagedLivenessFromStatics", "BM_RuntimeFullCollection", TimeGoal::None("the walk against a full collection"));
    benchmark::Shutdown();
    return 0;
}
