// The sample stream ring's read of 48 kHz stereo blocks (1024 frames, wrapping around its end)
// against memcpy of the same bytes (goal: ours at most 1.5x its time).
#include <cstring>
#include <vector>
#include "Modules/Audio/AudioSampleRingBuffer.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr uint32_t kFrames = 1024;
constexpr uint32_t kChannels = 2;

void BM_RingRead(benchmark::State& state)
{
    AudioSampleRingBuffer ring;
    ring.Allocate(AudioSampleRingBuffer::CapacityFor(kChannels, 48000));
    std::vector<float> block(kFrames * kChannels, 0.25f), out(block.size());
    // Offset by a third of a block so that reads keep crossing the end.
    ring.Write(block.data(), 682, kChannels);
    ring.Read(out.data(), 682, kChannels);
    for (auto _ : state)
    {
        state.PauseTiming();
        ring.Write(block.data(), uint32_t(block.size()), kChannels);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ring.Read(out.data(), uint32_t(out.size()), kChannels));
        benchmark::ClobberMemory();
    }
    ring.Free();
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<float> in(kFrames * kChannels, 0.25f), out(in.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        state.ResumeTiming();
        std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_RingRead);
BENCHMARK(BM_Memcpy);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_RingRead", "BM_Memcpy", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
