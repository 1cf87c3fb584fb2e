// The kit's ChannelGroup::getSpectrum at 1024 and 8192 values (2048- and 16384-point windows of
// the master group's history) against libkissfft called directly on the same samples, windowed
// beforehand, with the same magnitudes (goal: ours at most 1.1x its time).
#include "External/SoundKit/KitInternal.h"
#include "External/SoundKit/SoundKit.h"
#include "bench/BenchRatioReporter.h"

#include <cmath>
#include <cstdio>
#include <kiss_fftr.h>
#include <vector>

namespace
{
using namespace SoundKit;

// Both are set in main before any benchmark runs; BM_KitSpectrum uses the group without a check.
System* s_System = nullptr;
ChannelGroup* s_Master = nullptr;

void BM_KitSpectrum(benchmark::State& state)
{
    std::vector<float> values(size_t(state.range(0)));
    for (auto _ : state)
    {
        s_Master->getSpectrum(values.data(), int(values.size()), 0, 3);
        benchmark::DoNotOptimize(values.data());
    }
}

void BM_KissFFT(benchmark::State& state)
{
    // A real transform of N points yields N / 2 values here, so 1024 values need 2048 points.
    const size_t count = size_t(state.range(0)) * 2;
    std::vector<float> windowed(count);
    // A sine under a Hann window, whose weight is 0 at both ends and about 1 in the middle. It is
    // built before the loop, so its cost isn't timed.
    for (size_t i = 0; i < count; ++i)
        windowed[i] = float(std::sin(0.1 * double(i)) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(count - 1))));
    // With null buffers kissfft allocates the plan itself, so it must be freed below. The 0
    // selects the forward transform.
    kiss_fftr_cfg config = kiss_fftr_alloc(int(count), 0, nullptr, nullptr);
    // The transform writes N / 2 + 1 bins, 1025 for 2048 points; the last one, at half the sample
    // rate, is left out of the values.
    std::vector<kiss_fft_cpx> bins(count / 2 + 1);
    std::vector<float> values(count / 2);
    for (auto _ : state)
    {
        kiss_fftr(config, windowed.data(), bins.data());
        for (size_t k = 0; k < values.size(); ++k)
            values[k] = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i);
        benchmark::DoNotOptimize(values.data());
    }
    kiss_fftr_free(config);
}
} // namespace

BENCHMARK(BM_KitSpectrum)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KissFFT)->Arg(1024)->Arg(8192)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    System_Create(&s_System);
    s_System->setOutput(OUTPUT_OFFLINE);
    s_System->init(32, 0, nullptr);
    s_System->getMasterChannelGroup(&s_Master);
    // Run before the benchmarks so that the master group has mixed blocks behind it; the output
    // itself isn't wanted.
    s_System->mixBlocks(16, nullptr);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Arg appends its value to the run's name, so each size is compared with its own reference.
    for (const char* size : {"1024", "8192"})
        reporter.TimeRatio(std::string("BM_KitSpectrum/") + size, std::string("BM_KissFFT/") + size, TimeGoal::AtMost(1.1));
    benchmark::Shutdown();
    s_System->release();
    return 0;
}
