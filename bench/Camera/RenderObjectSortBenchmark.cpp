// The depth pass's introspective sort of 50,000 draw items against std::sort with the same
// comparator in the same run (goal: at most 1.1 times its time), the library's own entry beside
// them, and for information an LSD radix sort of the items' 64-bit keys. Every iteration
// restores the unsorted order first (a copy, done alike for all).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/RenderLoops/RenderObjectJobs.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderNode.h"

namespace
{
const int kItemCount = 50000;

// Items as a scene gives them: a few sub-shaders and materials, some static batches, depths
// spread over the view range.
std::vector<DepthDrawItem> MakeItems()
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> depth(-1000.0f, -0.3f);
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    std::vector<DepthDrawItem> items(kItemCount);
    for (int i = 0; i < kItemCount; ++i)
    {
        node.meshIndex = random() % 3000;
        node.rendererData.staticBatchInfo.subMeshCount = random() % 8 == 0 ? 4 : 0;
        node.rendererData.staticBatchInfo.firstSubMesh = uint16_t(random() % 4);
        DepthDrawItem& item = items[i];
        std::memset(static_cast<void*>(&item), 0, sizeof(item));
        item.nodeIndex = uint32_t(i);
        item.subShaderIndex = int16_t(random() % 2);
        item.materialIndex = int16_t(random() % 3);
        item.sortKey = MakeRenderObjectSortKey(item.subShaderIndex, node, InstanceID(2 * (random() % 200)), depth(random));
    }
    return items;
}

const std::vector<DepthDrawItem>& Items()
{
    static const std::vector<DepthDrawItem> items = MakeItems();
    return items;
}

// The depth pass's order, written out here so that both sorts inline the same comparison.
struct SameLess
{
    bool operator()(const DepthDrawItem& a, const DepthDrawItem& b) const
    {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        return a.materialIndex < b.materialIndex;
    }
};

template<class Sort>
void RunSort(benchmark::State& state, Sort sort)
{
    const std::vector<DepthDrawItem>& items = Items();
    std::vector<DepthDrawItem> work(items.size());
    for (auto _ : state)
    {
        std::copy(items.begin(), items.end(), work.begin());
        sort(work);
        benchmark::ClobberMemory();
    }
}

void BM_IntroSortDepthItems(benchmark::State& state)
{
    RunSort(state, [](std::vector<DepthDrawItem>& work) { IntroSortRenderItems(work.data(), work.size(), SameLess()); });
}
BENCHMARK(BM_IntroSortDepthItems)->Unit(benchmark::kMicrosecond);

void BM_StdSortDepthItems(benchmark::State& state)
{
    RunSort(state, [](std::vector<DepthDrawItem>& work) { std::sort(work.begin(), work.end(), SameLess()); });
}
BENCHMARK(BM_StdSortDepthItems)->Unit(benchmark::kMicrosecond);

void BM_LibrarySortDepthItems(benchmark::State& state)
{
    RunSort(state, [](std::vector<DepthDrawItem>& work) { SortDepthDrawItems(work.data(), uint32_t(work.size())); });
}
BENCHMARK(BM_LibrarySortDepthItems)->Unit(benchmark::kMicrosecond);

// Eight stable byte passes over the keys alone (the material tie-break is not part of it).
void BM_RadixSortKeys(benchmark::State& state)
{
    const std::vector<DepthDrawItem>& items = Items();
    std::vector<uint64_t> keys(items.size()), scratch(items.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < items.size(); ++i)
            keys[i] = items[i].sortKey;
        for (int shift = 0; shift < 64; shift += 8)
        {
            size_t counts[257] = {};
            for (uint64_t key : keys)
                ++counts[((key >> shift) & 0xFF) + 1];
            for (int b = 0; b < 256; ++b)
                counts[b + 1] += counts[b];
            for (uint64_t key : keys)
                scratch[counts[(key >> shift) & 0xFF]++] = key;
            keys.swap(scratch);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RadixSortKeys)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // At least 0.91: the introspective sort takes at most 1.1 times std::sort's time.
    reporter.TimeRatio("BM_IntroSortDepthItems", "BM_StdSortDepthItems", TimeGoal::AtMost(1.1));
    reporter.TimeRatio("BM_LibrarySortDepthItems", "BM_StdSortDepthItems", TimeGoal::AtMost(1.1));
    reporter.TimeRatio("BM_RadixSortKeys", "BM_StdSortDepthItems", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
