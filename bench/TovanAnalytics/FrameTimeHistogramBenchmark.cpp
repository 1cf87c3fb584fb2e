// The frame-time histogram's per-frame sample against a plain loop adding the same frames into a
// 64-bin array (bin search over the same edges, weighted add), taking turns in one run. The
// histogram does more: it keeps the window so that leaving frames are taken out exactly.
#include <cstdint>
#include <vector>
#include "Modules/TovanAnalytics/Events/FrameTimeHistogram.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kSamples = 20000;

std::vector<float> FrameTimes()
{
    std::vector<float> times(kSamples);
    uint32_t state = 12345;
    for (float& t : times)
    {
        state = state * 1664525u + 1013904223u;
        // Mostly near 60 fps, one frame in sixteen slow.
        t = (state >> 28) == 0 ? 0.02f + float(state & 0xFFFF) * 1e-6f : 0.014f + float(state & 0xFFF) * 1e-6f;
    }
    return times;
}

void BM_SampleAgainstPlainBins(benchmark::State& state)
{
    const std::vector<float> times = FrameTimes();
    FrameTimeHistogram histogram;
    histogram.Init(60);
    float edges[64];
    for (int i = 0; i < 64; ++i)
        edges[i] = histogram.GetEdges()[i];
    uint32_t plain[64] = {};
    const float target = 1.0f / 60.0f;
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                for (float t : times)
                    histogram.AddSample(t, 1.0f, 100, 50);
                benchmark::DoNotOptimize(histogram.GetBins().data());
            },
            [&] {
                for (float t : times)
                {
                    int bin = 0;
                    while (bin < 63 && edges[bin] <= t)
                        ++bin;
                    const float periods = t > target ? t : target;
                    plain[bin] += uint32_t(periods / target);
                }
                benchmark::DoNotOptimize(plain);
            });
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["ours_ns_per_sample"] = turns.Ours() * 1e9 / kSamples;
    state.counters["plain_ns_per_sample"] = turns.Reference() * 1e9 / kSamples;
}
} // namespace

BENCHMARK(BM_SampleAgainstPlainBins)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_SampleAgainstPlainBins", "ratio", "a plain loop adding the same frames into 64 bins (medians)",
                              TimeGoal::AtMost(3.0));
    reporter.CounterTimeRatio("BM_DeviceInfoRecordAgainstRapidJson", "ratio", "RapidJSON's writer producing the same record (medians)",
                              TimeGoal::None("reported, no goal"));
    benchmark::Shutdown();
    return 0;
}
