// The forward loop's opaque and transparent sorts of 50,000 draw records against std::sort of
// precomputed 64-bit keys for the same records, in the same run. Each iteration restores the
// unsorted order first (a copy, done alike for both). A second set mixes static batches, several
// lightmaps and variants in, which gives the sorts wider keys.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"

namespace
{
const int kRecordCount = 50000;

// Nodes, objects, records and keys are filled in step, so index i means the same draw in all four.
// The benchmarks sort copies and leave these arrays in their unsorted order.
struct SortFixture
{
    explicit SortFixture(bool mixed)
        : queue(kMemTempJobAlloc)
    {
        // The fixed seed repeats the same data from run to run. Both sets start from it, but the
        // mixed one draws extra numbers per record, so their queues, materials and distances
        // differ too.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> distance(1.0f, 1000.0f);
        RenderNode node;
        // Fields not assigned below stay zero in each node, so in the plain set only the lightmap
        // index varies.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        for (int i = 0; i < kRecordCount; ++i)
        {
            node.rendererData.lightmapIndex = uint16_t(random() % 4);
            if (mixed)
            {
                node.rendererData.realtimeLightmapIndex = uint16_t(random() % 8);
                // About one node in three gets a count of 1, the rest 0.
                node.rendererData.staticBatchInfo.subMeshCount = uint16_t(random() % 3 == 0 ? 1 : 0);
                node.rendererData.staticBatchInfo.firstSubMesh = uint16_t(random() % 16);
                node.variantWord = int16_t(random() % 4);
            }
            queue.GetNodeArray().push_back(node);
            ForwardRenderObject object;
            std::memset(static_cast<void*>(&object), 0, sizeof(object));
            // Must equal the position of the node just pushed, since the object refers to its node
            // by index.
            object.nodeIndex = i;
            object.renderQueue = int16_t(2000 + random() % 3);
            object.materialKey = uint32_t(random() % 64) << 20;
            object.sortingGroup = 0xFFFFFFFFu;
            // Read as unsigned integers, the bits of negative floats grow with magnitude: -1.0f is
            // 0xBF800000 and -2.0f is 0xC0000000, so an ascending key sort puts distance 1 before
            // distance 2.
            const float key = -distance(random);
            std::memcpy(&object.distanceKey, &key, sizeof(key));
            objects.push_back(object);
            records.push_back({nullptr, i, kForwardFirstPass});
            uint32_t bits;
            std::memcpy(&bits, &key, sizeof(bits));
            // Queue in bits 48 to 63, material from bit 32, distance bits below. Queue 2001 with
            // material 5 gives 0x07D10005 as the upper half. The material is widened to 64 bits
            // before its shift, which a 32-bit value could not hold.
            keys.push_back((uint64_t(uint16_t(object.renderQueue)) << 48) | (uint64_t(object.materialKey >> 20) << 32) | bits);
        }
    }
    RenderNodeQueue queue;
    std::vector<ForwardRenderObject> objects;
    std::vector<ForwardDrawRecord> records;
    std::vector<uint64_t> keys;
};

SortFixture& Fixture(bool mixed)
{
    // The first call builds both sets, whichever is asked for; later calls reuse them. Callers
    // fetch the fixture before their timing loop, which keeps this cost out of the figures.
    static SortFixture plain(false);
    static SortFixture mixedFixture(true);
    return mixed ? mixedFixture : plain;
}

void SortRecords(benchmark::State& state, bool opaque, bool mixed = false)
{
    SortFixture& f = Fixture(mixed);
    // Points into the static fixture, which outlives the benchmark.
    const ForwardSortInput input = {f.objects.data(), &f.queue, true};
    // Allocated once at full size, so the loop times no allocation and the copy has room.
    std::vector<ForwardDrawRecord> work(f.records.size());
    for (auto _ : state)
    {
        std::copy(f.records.begin(), f.records.end(), work.begin());
        if (opaque)
            SortForwardOpaque(input, work.data(), uint32_t(work.size()));
        else
            SortForwardTransparent(input, work.data(), uint32_t(work.size()));
        // Makes the compiler treat memory as used here, so the sorted result counts as needed.
        benchmark::ClobberMemory();
    }
}

void BM_ForwardOpaqueSort(benchmark::State& state) { SortRecords(state, true); }
BENCHMARK(BM_ForwardOpaqueSort)->Unit(benchmark::kMicrosecond);
void BM_ForwardTransparentSort(benchmark::State& state) { SortRecords(state, false); }
BENCHMARK(BM_ForwardTransparentSort)->Unit(benchmark::kMicrosecond);
void BM_ForwardOpaqueSortMixed(benchmark::State& state) { SortRecords(state, true, true); }
BENCHMARK(BM_ForwardOpaqueSortMixed)->Unit(benchmark::kMicrosecond);
void BM_ForwardTransparentSortMixed(benchmark::State& state) { SortRecords(state, false, true); }
BENCHMARK(BM_ForwardTransparentSortMixed)->Unit(benchmark::kMicrosecond);

// The baseline for all four record sorts: the mixed ones are also measured against these plain
// keys.
void BM_SortPrecomputedKeys(benchmark::State& state)
{
    SortFixture& f = Fixture(false);
    std::vector<uint64_t> work(f.keys.size());
    for (auto _ : state)
    {
        std::copy(f.keys.begin(), f.keys.end(), work.begin());
        std::sort(work.begin(), work.end());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SortPrecomputedKeys)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Below 1: the record sorts are slower than the key sort; the goal is at most 1.3 times its time.
    reporter.TimeRatio("BM_ForwardOpaqueSort", "BM_SortPrecomputedKeys", TimeGoal::AtMost(1.3));
    // The strings must match the registered function names, so rename both together.
    reporter.TimeRatio("BM_ForwardTransparentSort", "BM_SortPrecomputedKeys", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ForwardOpaqueSortMixed", "BM_SortPrecomputedKeys", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ForwardTransparentSortMixed", "BM_SortPrecomputedKeys", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
