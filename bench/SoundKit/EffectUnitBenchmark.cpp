// The kit's low-pass unit over one second of 48 kHz stereo, block by block as the mixer calls it,
// against a textbook direct-form-I biquad loop over the same samples with the same coefficients
// (goal: ours at most 1.2x its time). The reverb's line reports its real-time factor: seconds of
// audio processed per second of one core.
#include "External/SoundKit/KitInternal.h"
#include "External/SoundKit/SoundKit.h"
#include "bench/BenchRatioReporter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
using namespace SoundKit;

// The fixture, both low-pass loops and the realtime counter take their sizes from these constants,
// so changing one keeps the two sides on equal input.
constexpr int kRate = 48000;
constexpr unsigned int kBlock = 1024;
constexpr int kChannels = 2;
// Rounded up to whole blocks that cover the second: 48000 / 1024 is 46.875, so 47 blocks, or 48128
// frames (about 1.003 s).
constexpr unsigned int kBlocks = (kRate + kBlock - 1) / kBlock;

struct Fixture
{
    System* system = nullptr;
    std::vector<float> in, out;

    Fixture()
    {
        System_Create(&system);
        system->setOutput(OUTPUT_OFFLINE);
        system->setSoftwareFormat(kRate, SOUND_FORMAT_PCMFLOAT, kChannels, 0, RESAMPLER_LINEAR);
        // The block length matches the kBlock frames that RunUnit passes to read. Format and block
        // size are set before init.
        system->setDSPBufferSize(kBlock, 4);
        system->init(32, 0, nullptr);
        in.resize(size_t(kBlocks) * kBlock * kChannels);
        out.resize(in.size());
        // The index runs over interleaved samples, so left and right are neighbouring points of
        // one curve. The peak stays within 0.75.
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(0.5 * std::sin(0.031 * double(i)) + 0.25 * std::sin(0.0007 * double(i)));
    }
    ~Fixture() { system->release(); }

    // Gives the implementation behind the public handle, so that RunUnit can call the unit's
    // callbacks directly, with no mixer around them. The cast relies on having asked for
    // Kind::Dsp.
    Internal::DspImpl* Unit(DSPType type)
    {
        DSP* dsp = nullptr;
        system->createDSPByType(type, &dsp);
        return static_cast<Internal::DspImpl*>(Internal::ResolveHandle(dsp, Internal::Kind::Dsp));
    }
};

Fixture* s_Fixture = nullptr;

// Sets the given parameters before the timed loop, then runs the whole signal through the unit.
// The unit's state carries over from one iteration to the next, as the textbook loop's history
// does.
void RunUnit(benchmark::State& state, DSPType type, std::initializer_list<std::pair<int, float>> parameters)
{
    Internal::DspImpl* unit = s_Fixture->Unit(type);
    for (const auto& [index, value] : parameters)
        unit->description.setParameter(&unit->state, index, value);
    for (auto _ : state)
    {
        for (unsigned int b = 0; b < kBlocks; ++b)
        {
            // Offset in floats, not frames: block 1 starts at 2048, and the last block, 46, starts
            // at 94208 and ends at 96256, exactly the buffer's size.
            const size_t at = size_t(b) * kBlock * kChannels;
            unit->description.read(&unit->state, s_Fixture->in.data() + at, s_Fixture->out.data() + at, kBlock, kChannels, kChannels);
        }
        benchmark::DoNotOptimize(s_Fixture->out.data());
        benchmark::ClobberMemory();
    }
    // The library multiplies this by the iterations and divides by the measured time. An iteration
    // holds about 1.003 s of audio, so one that takes 10 ms reports about 100.
    state.counters["realtime"] = benchmark::Counter(double(kBlocks) * kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_LowPassUnit(benchmark::State& state)
{
    RunUnit(state, DSP_TYPE_LOWPASS, {{0, 1000.0f}, {1, 1.0f}});
}

// The same coefficients (resonant low-pass at 1 kHz, Q 1) in a plain direct-form-I loop.
void BM_TextbookBiquad(benchmark::State& state)
{
    // Alpha is sin(w0) / (2Q) with Q = 1. Dividing by a0 here spares the loop a division; b0 comes
    // to about 0.0040, a1 to -1.861 and a2 to 0.877.
    const double w0 = 2.0 * M_PI * 1000.0 / kRate, alpha = std::sin(w0) / 2.0, cosW = std::cos(w0), a0 = 1.0 + alpha;
    const float b0 = float((1.0 - cosW) / 2.0 / a0), b1 = float((1.0 - cosW) / a0), b2 = b0;
    const float a1 = float(-2.0 * cosW / a0), a2 = float((1.0 - alpha) / a0);
    // History is kept per channel, so left and right don't mix.
    float x1[kChannels] = {}, x2[kChannels] = {}, y1[kChannels] = {}, y2[kChannels] = {};
    const size_t frames = size_t(kBlocks) * kBlock;
    for (auto _ : state)
    {
        const float* in = s_Fixture->in.data();
        float* out = s_Fixture->out.data();
        for (size_t i = 0; i < frames; ++i)
            for (int c = 0; c < kChannels; ++c)
            {
                const float x = in[i * kChannels + c];
                const float y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                // The older slot takes the newer value before that is overwritten; swapped, both
                // slots would hold the current sample.
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                out[i * kChannels + c] = y;
            }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void BM_ReverbUnit(benchmark::State& state)
{
    RunUnit(state, DSP_TYPE_SFXREVERB, {{1, 0.0f}, {3, 1.49f}, {5, -2602.0f}, {7, 200.0f}});
}
} // namespace

BENCHMARK(BM_LowPassUnit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextbookBiquad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverbUnit)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Must exist before the benchmarks run, as they use s_Fixture without a null check.
    s_Fixture = new Fixture();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_LowPassUnit", "BM_TextbookBiquad", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    delete s_Fixture;
    return 0;
}
