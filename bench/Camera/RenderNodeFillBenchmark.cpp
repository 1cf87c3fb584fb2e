// The job-safe render node fill (the block copy of the renderer data and the material list from
// materials already built) against a plain 408-byte memcpy per node, and the life of a cull
// result sized for a large scene: creation with its visible lists, the shared data, destruction.
#include <benchmark/benchmark.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/CullResults.h"
#include "bench/Camera/BuiltBenchMaterials.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Memory/PageAllocator.h"

namespace
{
const int kRendererCount = 20000;
const int kMaterialCount = 2;
const uint32_t kLargeSceneRenderers = 100000;

// Filled by the FillFixture constructor. GetMaterialID indexes it without a check, so it needs
// kMaterialCount entries before a renderer is asked for its materials.
std::vector<int32_t> s_MaterialIDs;

// The least a renderer needs for the fill: a fixed layer and the same two materials for every
// instance.
struct BenchRenderer : BaseRenderer
{
    BenchRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 3; }
    int32_t GetMaterialCount() const override { return kMaterialCount; }
    int32_t GetMaterialID(int32_t index) const override { return s_MaterialIDs[size_t(index)]; }
};

// Shared by both node benchmarks, so the fill and the copy write to the same destination nodes.
struct FillFixture
{
    FillFixture() : nodes(size_t(kRendererCount)), source(size_t(kRendererCount))
    {
        s_MaterialIDs = benchmaterials::MakeBuiltMaterials(kMaterialCount);
        renderers.reset(new BenchRenderer[kRendererCount]);
        pages.reset(new PageAllocator());
        pages->Init(kMemTempJobAlloc, "RenderNodeFillBenchmark");
        // Writes every source byte before timing starts, so the copy reads memory that has been
        // touched. The pattern makes no valid node: its counts and pointers are meaningless and
        // may only be copied.
        std::memset(static_cast<void*>(source.data()), 1, source.size() * sizeof(RenderNode));
    }
    // What a queue's clean-up does with the references the fills took.
    void ReleaseNodes()
    {
        // Goes through the material lists before the pages are freed, since the fill was given a
        // block over those pages to build them with.
        for (RenderNode& node : nodes)
        {
            for (int32_t i = 0; i < node.materialCount; ++i)
                ReleaseNodeMaterialData(node.materials[i].sharedMaterialData);
        }
        pages->FreeAllPages();
    }

    std::vector<RenderNode> nodes;
    std::vector<RenderNode> source;
    std::unique_ptr<BenchRenderer[]> renderers;
    std::unique_ptr<PageAllocator> pages;
};

// Constructed on the first call, which both benchmarks make ahead of their timed loops.
FillFixture& Fixture()
{
    static FillFixture s_Fixture;
    return s_Fixture;
}

void BM_FillNodesThreaded(benchmark::State& state)
{
    FillFixture& f = Fixture();
    for (auto _ : state)
    {
        // A new block for each iteration, because ReleaseNodes frees all the pages at the end of
        // the one before.
        PageBlock block;
        block.Init(f.pages.get());
        for (int i = 0; i < kRendererCount; ++i)
        {
            CopyRendererData(f.renderers[i], f.nodes[size_t(i)], 0.0f);
            benchmark::DoNotOptimize(TryFillNodeMaterialsThreaded(f.renderers[i], block, f.nodes[size_t(i)]));
        }
        benchmark::ClobberMemory();
        // Dropping the references and pages is kept out of the measured time, but has to happen
        // each iteration, or references and pages would pile up.
        state.PauseTiming();
        f.ReleaseNodes();
        state.ResumeTiming();
    }
    // The inverted rate is the time per node in seconds, printed with a unit prefix: 2 ms for
    // 20,000 nodes is 1e-7, shown as 100n.
    state.counters["ns_per_node"] = benchmark::Counter(double(kRendererCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillNodesThreaded)->Unit(benchmark::kMicrosecond);

void BM_MemcpyNodes(benchmark::State& state)
{
    FillFixture& f = Fixture();
    for (auto _ : state)
    {
        // Afterwards the nodes hold the source's byte pattern, so ReleaseNodes may not run on them
        // until a fill has rewritten their materials.
        for (int i = 0; i < kRendererCount; ++i)
            std::memcpy(static_cast<void*>(&f.nodes[size_t(i)]), &f.source[size_t(i)], sizeof(RenderNode));
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_node"] = benchmark::Counter(double(kRendererCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MemcpyNodes)->Unit(benchmark::kMicrosecond);

void BM_CullResultsLargeScene(benchmark::State& state)
{
    RendererCullingSources sources;
    // Only the counts are set, 50,000 static and 50,000 dynamic; no renderers stand behind them,
    // as this benchmark sizes the lists and culls nothing.
    sources.ranges[kCullSourceStatic].count = kLargeSceneRenderers / 2;
    sources.ranges[kCullSourceDynamic].count = kLargeSceneRenderers / 2;
    for (auto _ : state)
    {
        // The whole life is timed, from creation to destruction, so the cost of allocating and
        // freeing is part of the result.
        CullResults* cull = CreateCullResults();
        cull->PrepareOcclusion(nullptr, 0);
        cull->AllocateVisibleLists(sources);
        benchmark::DoNotOptimize(&cull->GetOrCreateSharedData());
        DestroyCullResults(cull);
    }
}
BENCHMARK(BM_CullResultsLargeScene)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Below 1: the fill is slower than the copy; the goal is at most four times the copy's time.
    reporter.Bandwidth("BM_FillNodesThreaded", "BM_MemcpyNodes", FractionGoal::AtLeast(0.25));
    benchmark::Shutdown();
    return 0;
}
