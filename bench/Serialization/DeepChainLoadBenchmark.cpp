// Loading a file that holds one chain of game objects, each the only child of the next, stored
// deepest first, through the persistent manager: the repairs run before the awake, and their
// father-loop test must not walk the chain again for every transform. Time grows with depth: ten
// times deeper should take about ten times as long. Destroying the loaded chain from its top
// game object should cost no more than a few loads of it.
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <string>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
std::string ChainPath(int64_t depth)
{
    return "mem:/chain" + std::to_string(depth);
}

void SetUpOnce()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    testclasses::EnsureObjectModel();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    CreateAsyncReadManager();
}

// Game object 2k + 1 and its transform 2k + 2; k = 0 is the deepest.
void WriteChainOnce(int64_t depth)
{
    static std::map<int64_t, bool> s_Written;
    if (s_Written[depth])
        return;
    s_Written[depth] = true;
    persistenttests::FixtureFile file(ChainPath(depth).c_str());
    Transform* below = nullptr;
    for (int64_t k = 0; k < depth; ++k)
    {
        GameObject* go = file.Add<GameObject>(2 * k + 1);
        Transform* t = file.Add<Transform>(2 * k + 2);
        go->AppendComponentBare(t);
        if (below != nullptr)
            t->AppendChildBare(*below);
        below = t;
    }
    file.Write();
}

// Destroying a deep hierarchy updates every ancestor for each transform that leaves it; the
// chain is taken apart first (block released, links cut) so that the pause between runs stays short.
void DestroyLoaded(const char* path)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    GetPersistentManager().GetLoadedInstanceIDsOfFile(path, ids);
    dynamic_array<Object*> objects(kMemTempAlloc);
    for (InstanceID id : ids)
        if (Object* o = FindObjectInIdMap(id))
            objects.push_back(o);
    for (Object* o : objects)
        if (o->GetType() == Transform::GetTypeStatic())
        {
            Transform& root = static_cast<Transform*>(o)->GetRoot();
            root.ReleaseHierarchyWithWriteBack();
            break;
        }
    for (Object* o : objects)
        if (o->GetType() == Transform::GetTypeStatic())
        {
            Transform* t = static_cast<Transform*>(o);
            t->SetParentInternal(nullptr);
            t->GetChildrenInternal().clear();
        }
    for (Object* o : objects)
        DestroySingleObject(o);
}

void BM_LoadDeepChainWithRepairs(benchmark::State& state)
{
    SetUpOnce();
    const int64_t depth = state.range(0);
    WriteChainOnce(depth);
    const std::string path = ChainPath(depth);
    for (auto _ : state)
    {
        state.PauseTiming();
        CreatePersistentManager();
        state.ResumeTiming();
        if (GetPersistentManager().LoadFileCompletely(path.c_str()) != LoadFileResult::kLoaded)
            state.SkipWithError("the chain did not load");
        state.PauseTiming();
        DestroyLoaded(path.c_str());
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    state.counters["objects_per_second"] = benchmark::Counter(double(state.iterations()) * double(depth) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadDeepChainWithRepairs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The top game object of the loaded chain.
GameObject* LoadedChainTop(const char* path)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    GetPersistentManager().GetLoadedInstanceIDsOfFile(path, ids);
    for (InstanceID id : ids)
        if (Object* o = FindObjectInIdMap(id); o != nullptr && o->GetType() == Transform::GetTypeStatic())
            return static_cast<Transform*>(o)->GetRoot().GetGameObjectPtr();
    return nullptr;
}

void BM_DestroyLoadedDeepChain(benchmark::State& state)
{
    SetUpOnce();
    const int64_t depth = state.range(0);
    WriteChainOnce(depth);
    const std::string path = ChainPath(depth);
    for (auto _ : state)
    {
        CreatePersistentManager();
        GameObject* top = GetPersistentManager().LoadFileCompletely(path.c_str()) == LoadFileResult::kLoaded ? LoadedChainTop(path.c_str()) : nullptr;
        if (top == nullptr)
        {
            state.SkipWithError("the chain did not load");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        DestroyGameObjectHierarchy(*top);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        DestroyPersistentManager();
    }
}
BENCHMARK(BM_DestroyLoadedDeepChain)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_LoadDeepChainWithRepairs/100000", "BM_LoadDeepChainWithRepairs/10000", TimeGoal::AtMost(10.0));
    reporter.TimeRatio("BM_DestroyLoadedDeepChain/10000/manual_time", "BM_LoadDeepChainWithRepairs/10000", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_DestroyLoadedDeepChain/100000/manual_time", "BM_LoadDeepChainWithRepairs/100000", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
