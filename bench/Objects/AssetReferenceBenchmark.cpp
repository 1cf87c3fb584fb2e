// Mixed adds and releases on the asset reference storage against std::unordered_map<int, int>
// doing the same counting. Prints the speed-up at the end.
#include <benchmark/benchmark.h>
#include <random>
#include <unordered_map>
#include <vector>
#include "Runtime/Objects/AssetReference.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const size_t kOperationCount = 1 << 16;
const int kDistinctAssetIds = 2048;

// Each entry adds (true) or releases (false) an id; a release always follows an add of its id, so
// counts stay balanced and a live set of a few thousand ids churns.
struct AssetReferenceOperation
{
    int32_t id;
    bool add;
};

const std::vector<AssetReferenceOperation>& GetOperations()
{
    static std::vector<AssetReferenceOperation> operations;
    if (!operations.empty())
        return operations;
    std::mt19937 engine(5);
    std::uniform_int_distribution<int> pick(0, kDistinctAssetIds - 1);
    std::vector<int32_t> live;
    while (operations.size() < kOperationCount)
    {
        if (live.empty() || engine() % 2 == 0)
        {
            const int32_t id = 2 * pick(engine) + 2;
            live.push_back(id);
            operations.push_back({id, true});
        }
        else
        {
            const size_t at = engine() % live.size();
            operations.push_back({live[at], false});
            live[at] = live.back();
            live.pop_back();
        }
    }
    for (int32_t id : live)
        operations.push_back({id, false});
    return operations;
}

void BM_AssetReferenceStorage(benchmark::State& state)
{
    const std::vector<AssetReferenceOperation>& operations = GetOperations();
    AssetReferenceStorage storage;
    for (auto _ : state)
    {
        for (const AssetReferenceOperation& op : operations)
        {
            if (op.add)
                storage.AddReference(op.id);
            else
                storage.Release(op.id);
        }
        benchmark::DoNotOptimize(storage.GetLiveCount());
    }
}
BENCHMARK(BM_AssetReferenceStorage);

void BM_AssetReferenceStorage_UnorderedMap(benchmark::State& state)
{
    const std::vector<AssetReferenceOperation>& operations = GetOperations();
    std::unordered_map<int, int> counts;
    for (auto _ : state)
    {
        for (const AssetReferenceOperation& op : operations)
        {
            if (op.add)
                ++counts[op.id];
            else
            {
                auto it = counts.find(op.id);
                if (it != counts.end() && --it->second == 0)
                    counts.erase(it);
            }
        }
        benchmark::DoNotOptimize(counts.size());
    }
}
BENCHMARK(BM_AssetReferenceStorage_UnorderedMap);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_AssetReferenceStorage", "BM_AssetReferenceStorage_UnorderedMap", TimeGoal::AtMost(1.0));
    benchmark::Shutdown();
    return 0;
}
