// The canvas batcher over a grid of UI quads (4 materials, 2 textures, one in ten shifted onto its
// neighbour) against the batcher's own floor in the same run: std::sort of as many 16-byte keys
// plus one memcpy of the element array (goal <= 3x at 10,000). The depth step alone against a
// naive all-pairs overlap pass, and the blocks the build keeps live after its first run.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/Tests/UITestElements.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const float kQuadSize = 10.0f;
const float kSpacing = 12.0f;
const int32_t kCounts[] = {1000, 10000};

std::vector<UI::BatchElement> QuadGrid(int32_t count)
{
    std::vector<UI::BatchElement> elements;
    const int32_t columns = 100;
    for (int32_t i = 0; i < count; ++i)
    {
        float x = float(i % columns) * kSpacing;
        const float y = float(i / columns) * kSpacing;
        if (i % 10 == 9)
            x -= kSpacing * 0.5f;  // over its left neighbour
        UI::BatchElement e = uitests::Quad(1 + i % 4, x, y, kQuadSize, kQuadSize);
        e.texture = 1 + uint32_t((i / 4) % 2);
        e.index = i;
        elements.push_back(e);
    }
    return elements;
}

// As the canvas sizes its cells: a tenth of the larger extent of the pieces' bounds.
int32_t CellSize()
{
    return int32_t(100.0f * kSpacing * 0.1f);
}

struct BatchScene
{
    explicit BatchScene(int32_t count) : elements(QuadGrid(count)), sorted(elements.size()), records(elements.size()) {}
    ~BatchScene() { UI::ReleaseCanvasBatchData(data); }
    void Build()
    {
        data.batches.clear();
        data.usedSubBatchCount = 0;
        UI::SortBatchElements(elements.data(), int32_t(elements.size()), sorted.data(), CellSize());
        UI::BuildCanvasBatches(data, sorted.data(), records.data(), int32_t(elements.size()), ColorRGBAf(1, 1, 1, 1));
    }
    std::vector<UI::BatchElement> elements;
    std::vector<UI::BatchElement> sorted;
    std::vector<UI::ElementDrawRecord> records;
    UI::CanvasBatchData data;
};

void EnsureNames()
{
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    UI::InitializeCanvasBatchPropertyNames();
}

// The engine allocator keeps live counts, not a count of calls: a build that allocated and freed
// within itself would not show here, one that kept or grew anything would.
struct LiveMemory
{
    int64_t blocks;
    int64_t bytes;
};

LiveMemory MeasureLiveMemory()
{
    BaseAllocator* fallback = GetMemoryManager().GetFallbackAllocator();
    return {fallback != nullptr ? fallback->GetNumberOfAllocations() : 0, int64_t(GetMemoryManager().GetTotalAllocatedMemory()) +
                                                                             (fallback != nullptr ? int64_t(fallback->GetAllocatedMemorySize()) : 0)};
}

void BM_CanvasBatch_Ours(benchmark::State& state)
{
    EnsureNames();
    BatchScene scene(int32_t(state.range(0)));
    scene.Build();  // the first build makes the sheets and grows every array
    const LiveMemory before = MeasureLiveMemory();
    for (int i = 0; i < 20; ++i)
        scene.Build();
    const LiveMemory after = MeasureLiveMemory();
    for (auto _ : state)
    {
        scene.Build();
        benchmark::DoNotOptimize(scene.records.data());
    }
    state.counters["drawCalls"] = double(scene.data.usedSubBatchCount);
    state.counters["steadyBlocksAdded"] = double(after.blocks - before.blocks);
    state.counters["steadyBytesAdded"] = double(after.bytes - before.bytes);
}

struct Key
{
    int32_t depth, material, texture, index;
};

void BM_CanvasBatch_SortAndCopy(benchmark::State& state)
{
    const std::vector<UI::BatchElement> elements = QuadGrid(int32_t(state.range(0)));
    std::vector<UI::BatchElement> copy(elements.size());
    std::vector<Key> source(elements.size()), keys(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        source[i] = {int32_t(i % 7), elements[i].material, int32_t(elements[i].texture), int32_t(i)};
    for (auto _ : state)
    {
        keys = source;
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (a.depth != b.depth)
                return a.depth < b.depth;
            if (a.material != b.material)
                return a.material < b.material;
            if (a.texture != b.texture)
                return a.texture < b.texture;
            return a.index < b.index;
        });
        std::memcpy(copy.data(), elements.data(), elements.size() * sizeof(UI::BatchElement));
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_CanvasDepth_Ours(benchmark::State& state)
{
    const std::vector<UI::BatchElement> elements = QuadGrid(int32_t(state.range(0)));
    std::vector<int32_t> depths(elements.size());
    for (auto _ : state)
    {
        UI::ComputeBatchElementDepths(elements.data(), int32_t(elements.size()), CellSize(), depths.data());
        benchmark::DoNotOptimize(depths.data());
    }
}

// Every earlier piece against every later one with the same four-lane test.
void BM_CanvasDepth_AllPairs(benchmark::State& state)
{
    const std::vector<UI::BatchElement> elements = QuadGrid(int32_t(state.range(0)));
    for (auto _ : state)
    {
        int64_t overlaps = 0;
        for (size_t b = 0; b < elements.size(); ++b)
            for (size_t a = 0; a < b; ++a)
            {
                const Vector4f& p = elements[a].rectMinNegMax;
                const Vector4f& q = elements[b].rectMaxNegMin;
                overlaps += (p.x < q.x) & (p.y < q.y) & (p.z < q.z) & (p.w < q.w);
            }
        benchmark::DoNotOptimize(overlaps);
    }
}

std::string Name(const char* benchmark, int32_t count)
{
    return std::string(benchmark) + "/" + std::to_string(count);
}
} // namespace

BENCHMARK(BM_CanvasBatch_Ours)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasBatch_SortAndCopy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasDepth_Ours)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasDepth_AllPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int32_t count : kCounts)
    {
        reporter.TimeRatio(Name("BM_CanvasBatch_Ours", count), Name("BM_CanvasBatch_SortAndCopy", count),
                           count == 10000 ? TimeGoal::AtMost(3.0) : TimeGoal::None("the goal is set at 10,000 quads"));
        reporter.TimeRatio(Name("BM_CanvasDepth_Ours", count), Name("BM_CanvasDepth_AllPairs", count),
                           TimeGoal::None("reported against the naive pass"));
    }
    return 0;
}
