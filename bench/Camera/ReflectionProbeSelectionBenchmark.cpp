// The render-node probe selection for 10,000 renderers among 100 probes against a plain loop that
// computes every probe's overlap with the renderer and keeps the best two, in the same run. Both
// see the same layouts: probe boxes of 5 to 20 units and renderers of 0.5 to 3 units spread over a
// 100-unit cube, importances 0 to 2.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/Probes/ReflectionProbeSelection.h"
#include "Runtime/Camera/ReflectionProbesContext.h"

namespace
{
const int kProbes = 100;
const int kRenderers = 10000;

// The bounds and the data in the context run in parallel: index i means the same probe in both.
struct Layout
{
    ReflectionProbesContext context{kMemDefault};
    std::vector<AABB> renderers;
};

// Builds the layout on the first call and hands out the same one afterwards, so both benchmarks
// work on identical boxes. It is kept until the process ends.
const Layout& GetLayout()
{
    static Layout* s_Layout = nullptr;
    if (s_Layout != nullptr)
        return *s_Layout;
    s_Layout = new Layout();
    // The fixed seed repeats the sequence from run to run. The order in which a compiler evaluates
    // the draws within one argument list is open, so layouts may differ between builds, but not
    // between the two benchmarks of a run.
    std::mt19937 random(7);
    // The sizes are half extents: 2.5 to 10 gives probe boxes 5 to 20 units wide, and 0.25 to 1.5
    // gives renderers of 0.5 to 3.
    std::uniform_real_distribution<float> position(0.0f, 100.0f), probeSize(2.5f, 10.0f), rendererSize(0.25f, 1.5f);
    for (int i = 0; i < kProbes; ++i)
    {
        const Vector3f center(position(random), position(random), position(random));
        s_Layout->context.bounds.push_back(AABB(center, Vector3f(probeSize(random), probeSize(random), probeSize(random))));
        ReflectionProbeData data = {};
        data.textureID = i + 1;
        data.importance = int32_t(random() % 3);
        data.localToWorld.SetTranslate(center);
        data.valid = 1;
        s_Layout->context.data.push_back(data);
    }
    for (int i = 0; i < kRenderers; ++i)
        s_Layout->renderers.push_back(AABB(Vector3f(position(random), position(random), position(random)),
                                           Vector3f(rendererSize(random), rendererSize(random), rendererSize(random))));
    return *s_Layout;
}

void BM_FindProbesForRenderer(benchmark::State& state)
{
    const Layout& layout = GetLayout();
    ReflectionProbeBlend out;
    for (auto _ : state)
    {
        // One iteration covers all 10,000 renderers, so the reported time is for the whole set and
        // not for one selection.
        for (const AABB& renderer : layout.renderers)
        {
            FindProbesForRenderer(layout.context, renderer, -1, -1, 1, out);
            benchmark::DoNotOptimize(out);
        }
    }
}

// Every probe's overlap volume, keeping the two best by importance then volume.
void BM_PlainBestTwoLoop(benchmark::State& state)
{
    const Layout& layout = GetLayout();
    for (auto _ : state)
    {
        for (const AABB& renderer : layout.renderers)
        {
            const Vector3f lo = renderer.m_Center - renderer.m_Extent, hi = renderer.m_Center + renderer.m_Extent;
            // Index -1 marks an empty slot. An importance of -1 lies below the real range of 0 to
            // 2, so the first overlapping probe takes the slot whatever its volume.
            int best[2] = {-1, -1};
            float weight[2] = {0.0f, 0.0f};
            int importance[2] = {-1, -1};
            for (int i = 0; i < kProbes; ++i)
            {
                const AABB& box = layout.context.bounds[size_t(i)];
                const Vector3f boxLo = box.m_Center - box.m_Extent, boxHi = box.m_Center + box.m_Extent;
                float volume = 1.0f;
                // Multiplies the overlap lengths of the three axes. Spans 4 to 6 and 5 to 9 share
                // 6 - 5 = 1; spans that are apart give a negative length, which is clamped to 0
                // and makes the whole volume 0. Without the clamp, two negative axes would
                // multiply to a positive volume.
                for (int axis = 0; axis < 3; ++axis)
                    volume *= std::max(0.0f, std::min(hi[axis], boxHi[axis]) - std::max(lo[axis], boxLo[axis]));
                // Also skips boxes that merely touch, as their shared volume is 0.
                if (volume <= 0.0f)
                    continue;
                const int rank = layout.context.data[size_t(i)].importance;
                // Importance decides before volume: a probe of importance 2 and volume 0.1
                // displaces one of importance 1 and volume 5. On a full tie the earlier probe
                // stays.
                if (rank > importance[0] || (rank == importance[0] && volume > weight[0]))
                {
                    // The old best moves to second place before it is overwritten; the other order
                    // would lose it.
                    best[1] = best[0], weight[1] = weight[0], importance[1] = importance[0];
                    best[0] = i, weight[0] = volume, importance[0] = rank;
                }
                else if (rank > importance[1] || (rank == importance[1] && volume > weight[1]))
                {
                    best[1] = i, weight[1] = volume, importance[1] = rank;
                }
            }
            benchmark::DoNotOptimize(best);
            benchmark::DoNotOptimize(weight);
        }
    }
}

BENCHMARK(BM_FindProbesForRenderer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBestTwoLoop)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The selection may take at most 1.2 times as long as the plain loop.
    reporter.TimeRatio("BM_FindProbesForRenderer", "BM_PlainBestTwoLoop", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
