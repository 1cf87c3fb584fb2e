// Bundle look-ups on a 10,000-entry container: GetPathRange by full path and FindAsset by short
// name against std::map<std::string, ...>::equal_range over the same lower-cased keys (the query
// lower-cased in the loop, as the bundle does); and, for information, the reader-writer lock's
// uncontended lock and unlock against std::shared_mutex, and 8 readers beside 1 writer.
#include <benchmark/benchmark.h>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
const int kEntries = 10000;

// This and the three containers below are filled by SetUpBundle, which must run before any
// benchmark reads them.
AssetBundle* s_Bundle = nullptr;
std::map<std::string, AssetInfo> s_Map;
std::vector<std::string> s_Paths;
std::vector<std::string> s_Names;

// The number i makes each path unique, and the capitals give the lower-casing work to do.
// PathOf(100) is "assets/level3/Texture100.PNG", since 100 % 97 = 3.
std::string PathOf(int i)
{
    return "assets/level" + std::to_string(i % 97) + "/Texture" + std::to_string(i) + ".PNG";
}

// Works on its own copy and changes ASCII letters only. Backslashes become slashes, so "A\B.PNG"
// turns into "a/b.png".
std::string Lowered(std::string text)
{
    for (char& c : text)
    {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

void SetUpBundle()
{
    testclasses::EnsureObjectModel();
    s_Bundle = NewObject<AssetBundle>();
    for (int i = 0; i < kEntries; ++i)
    {
        AssetInfo info;
        info.asset.SetInstanceID(0);
        // Both containers are keyed by the lowered path, while s_Paths keeps the original spelling
        // for the queries.
        const std::string key = Lowered(PathOf(i));
        s_Bundle->GetContainer().insert(AssetBundle::Entry(core::string(key.c_str()), info));
        s_Map.emplace(key, info);
        s_Paths.push_back(PathOf(i));
        s_Names.push_back("Texture" + std::to_string(i));
    }
    // Must follow the last insert, as the tables are built from the container's contents.
    s_Bundle->BuildLookupTables();
}

void BM_GetPathRange(benchmark::State& state)
{
    size_t i = 0;
    std::vector<core::string> queries;
    // The conversion to core::string is done up front so that only the look-up is timed.
    for (const std::string& path : s_Paths)
        queries.push_back(core::string(path.c_str()));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s_Bundle->GetPathRange(queries[i]));
        // 7919 shares no factor with 10,000, so the index visits every query once before
        // repeating, in scattered order: 0, 7919, 5838, 3757. Neighbouring keys are thus not
        // looked up in a row.
        i = (i + 7919) % queries.size();
    }
}
BENCHMARK(BM_GetPathRange);

void BM_MapEqualRange(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        // Lowering copies the string inside the timed loop, so the map pays for it on each query.
        benchmark::DoNotOptimize(s_Map.equal_range(Lowered(s_Paths[i])));
        i = (i + 7919) % s_Paths.size();
    }
}
BENCHMARK(BM_MapEqualRange);

// A short name falls back through the name table; every asset id is 0, so the walk over the
// range is the same as the map's.
void BM_FindAssetByName(benchmark::State& state)
{
    size_t i = 0;
    std::vector<core::string> queries;
    for (const std::string& name : s_Names)
        queries.push_back(core::string(name.c_str()));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s_Bundle->FindAsset(queries[i], AssetBundle::GetTypeStatic()));
        i = (i + 7919) % queries.size();
    }
}
BENCHMARK(BM_FindAssetByName);

// Keyed by lowered short names without folder or extension, such as "texture100". It is filled in
// main, after SetUpBundle has made s_Names.
std::map<std::string, AssetInfo> s_NameMap;
void BM_MapEqualRangeByName(benchmark::State& state)
{
    size_t i = 0;
    for (auto _ : state)
    {
        auto range = s_NameMap.equal_range(Lowered(s_Names[i]));
        // The keys of a map are unique, so this visits at most one entry. Reading its id stands
        // against the bundle's walk over its own range.
        for (auto it = range.first; it != range.second; ++it)
            benchmark::DoNotOptimize(it->second.asset.GetInstanceID());
        i = (i + 7919) % s_Names.size();
    }
}
BENCHMARK(BM_MapEqualRangeByName);

// Shared by all threads of a benchmark, so these have to be globals and not locals of the
// functions.
ReadWriteLock s_Lock;
std::shared_mutex s_SharedMutex;
void BM_ReadWriteLockUncontended(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Lock.ReadLock();
        s_Lock.ReadUnlock();
    }
}
BENCHMARK(BM_ReadWriteLockUncontended);

void BM_SharedMutexUncontended(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_SharedMutex.lock_shared();
        s_SharedMutex.unlock_shared();
    }
}
BENCHMARK(BM_SharedMutexUncontended);

// Thread 0 writes, the others read.
void BM_ReadWriteLockReadersAndAWriter(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The locked section is empty, so only the cost of the lock and of waiting for it is
        // measured.
        if (state.thread_index() == 0)
        {
            s_Lock.WriteLock();
            s_Lock.WriteUnlock();
        }
        else
        {
            s_Lock.ReadLock();
            s_Lock.ReadUnlock();
        }
    }
}
// Nine threads are one writer and eight readers. Wall time is used because a thread blocked on the
// lock uses little processor time and would look cheap.
BENCHMARK(BM_ReadWriteLockReadersAndAWriter)->Threads(9)->UseRealTime();

void BM_SharedMutexReadersAndAWriter(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (state.thread_index() == 0)
        {
            s_SharedMutex.lock();
            s_SharedMutex.unlock();
        }
        else
        {
            s_SharedMutex.lock_shared();
            s_SharedMutex.unlock_shared();
        }
    }
}
BENCHMARK(BM_SharedMutexReadersAndAWriter)->Threads(9)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SetUpBundle();
    // The values are default ones, as the benchmark reads nothing from them but the id.
    for (int i = 0; i < kEntries; ++i)
        s_NameMap.emplace(Lowered(s_Names[size_t(i)]), AssetInfo());
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A bundle look-up may take up to one and a half times the map's, so 200 ns for the map allow
    // 300 ns.
    reporter.TimeRatio("BM_GetPathRange", "BM_MapEqualRange", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_FindAssetByName", "BM_MapEqualRangeByName", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_ReadWriteLockUncontended", "BM_SharedMutexUncontended", TimeGoal::None("reported: one compare-and-swap each way"));
    // Threads and UseRealTime extend the benchmark's name, so the suffix here must follow any
    // change to those registrations.
    reporter.TimeRatio("BM_ReadWriteLockReadersAndAWriter/real_time/threads:9", "BM_SharedMutexReadersAndAWriter/real_time/threads:9",
        TimeGoal::None("reported: 8 readers beside 1 writer"));
    benchmark::Shutdown();
    return 0;
}
