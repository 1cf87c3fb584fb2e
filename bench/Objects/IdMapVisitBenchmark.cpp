// Visiting every live object of the id map (what FindObjectsOfType, a broadcast to every game
// object and the unused-asset sweep do) at the player's size, 131,072 buckets, with a few thousand
// objects as a small game's scene holds, against walking the same entries packed in an array.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Objects/InstanceIdMap.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const size_t kPlayerBuckets = 131072;
const int kLiveObjects = 3000;

// Ids as the engine hands them out, the objects' addresses only stand for pointers.
Object* FakeObject(int index) { return reinterpret_cast<Object*>(uintptr_t(0x10000 + index * 64)); }
InstanceID IdOf(int index) { return InstanceID(2 * index + 2); }

void BM_IdMapForEach(benchmark::State& state)
{
    InstanceIdMap map(kPlayerBuckets);
    for (int i = 0; i < kLiveObjects; ++i)
        (void)map.Insert(IdOf(i), FakeObject(i));
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        map.ForEach([&](InstanceID id, Object* object) { sum += uintptr_t(object) + uintptr_t(id); });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLiveObjects);
}
BENCHMARK(BM_IdMapForEach);

void BM_PackedEntriesForEach(benchmark::State& state)
{
    std::vector<std::pair<InstanceID, Object*>> entries;
    for (int i = 0; i < kLiveObjects; ++i)
        entries.emplace_back(IdOf(i), FakeObject(i));
    for (auto _ : state)
    {
        uintptr_t sum = 0;
        for (const auto& [id, object] : entries)
            sum += uintptr_t(object) + uintptr_t(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLiveObjects);
}
BENCHMARK(BM_PackedEntriesForEach);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_IdMapForEach", "BM_PackedEntriesForEach",
                       TimeGoal::None("the map keeps its buckets for lookups; the packed array is the floor of a visit"));
    benchmark::Shutdown();
    return 0;
}
