// The particle buffer's removal sweep against a plain structure-of-arrays swap-with-last loop over
// the same channels, and a growth of a buffer with trails against copying the bytes it ends with.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// With every tenth particle expired, one sweep removes 10,000 of these and leaves 90,000.
constexpr size_t kParticles = 100000;
constexpr size_t kGrownCapacity = 65536;
constexpr size_t kTrailPoints = 16;

// Every tenth particle has expired.
float AgeOf(size_t i)
{
    // Indices 0, 10, 20 and so on get 150, past the limit of 100 that the reference loop tests;
    // the rest get 50 and survive.
    return i % 10 == 0 ? 150.0f : 50.0f;
}

void BM_RemoveExpired_Ours(benchmark::State& state)
{
    ParticleSystemParticles particles;
    for (auto _ : state)
    {
        // A sweep shrinks and reorders the data, so the size and the ages are set again before the
        // next one, with the clock stopped.
        state.PauseTiming();
        particles.Resize(kParticles);
        // Fetched after Resize, because a pointer taken before it could refer to storage that has
        // since moved.
        float* ages = particles.Channel(kParticleAge);
        for (size_t i = 0; i < kParticles; ++i)
            ages[i] = AgeOf(i);
        state.ResumeTiming();
        uint64_t count = kParticles;
        RemoveExpiredParticles(count, ParticleDeathContext(), particles, 0);
        benchmark::DoNotOptimize(count);
    }
}

// The channels a new buffer carries, each a plain array, moved one particle at a time.
struct PlainParticles
{
    std::vector<std::vector<float>> channels;
    // Points into channels, so it is set once that vector has stopped growing; a later
    // emplace_back could move the elements and leave it dangling.
    std::vector<float>* ages = nullptr;
    std::vector<ColorRGBA32> colors;
    std::vector<uint32_t> seeds;

    PlainParticles()
    {
        ParticleSystemParticles layout;
        for (int c = 0; c < kParticleChannelCount; ++c)
            if (layout.HasChannel(ParticleChannel(c)))
                channels.emplace_back(kParticles);
        // The plain arrays are packed without gaps, so the position of the age array is the number
        // of present channels before it, not its enum value. If one earlier channel were absent,
        // age would sit one place lower than kParticleAge.
        for (int c = 0, used = 0; c < kParticleChannelCount; ++c)
            if (layout.HasChannel(ParticleChannel(c)))
            {
                if (c == kParticleAge)
                    ages = &channels[size_t(used)];
                ++used;
            }
        colors.resize(kParticles);
        seeds.resize(kParticles);
    }
};

void BM_RemoveExpired_Reference(benchmark::State& state)
{
    PlainParticles plain;
    std::vector<float*> channels;
    for (std::vector<float>& channel : plain.channels)
        channels.push_back(channel.data());
    for (auto _ : state)
    {
        state.PauseTiming();
        float* ages = plain.ages->data();
        for (size_t i = 0; i < kParticles; ++i)
            ages[i] = AgeOf(i);
        state.ResumeTiming();
        size_t count = kParticles;
        size_t i = 0;
        // A removal does not advance i, so the particle moved in from the end is tested too. At i
        // = 0 the count drops to 99,999 and slot 0 takes particle 99,999 with age 50; the next
        // pass keeps it and moves on to 1.
        while (i < count)
        {
            if (ages[i] > 100.0f)
            {
                --count;
                // The age array is among these channels, so the moved particle brings its own age
                // to the next test. When i is the last slot, the copy is onto itself and changes
                // nothing.
                for (float* channel : channels)
                    channel[i] = channel[count];
                plain.colors[i] = plain.colors[count];
                plain.seeds[i] = plain.seeds[count];
            }
            else
                ++i;
        }
        benchmark::DoNotOptimize(count);
    }
}

// A buffer of 32 particles with trails of 16 points.
void MakeSmallBufferWithTrails(ParticleSystemParticles& particles)
{
    particles.Resize(32);
    particles.EnableTrails();
    particles.LayOutTrails(32, kTrailPoints);
}

// The bytes a buffer grown to kGrownCapacity holds in its arrays.
size_t GrownBytes()
{
    ParticleSystemParticles layout;
    // Bytes per particle outside the float channels: colour, seed, 16 trail records and three
    // 64-bit values. The loop then adds 4 bytes for each channel a new buffer has.
    size_t perParticle = sizeof(ColorRGBA32) + sizeof(uint32_t) + kTrailPoints * sizeof(ParticleTrailRecord) + 3 * sizeof(uint64_t);
    for (int c = 0; c < kParticleChannelCount; ++c)
        if (layout.HasChannel(ParticleChannel(c)))
            perParticle += sizeof(float);
    return perParticle * kGrownCapacity;
}

void BM_GrowWithTrails_Ours(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // Growth from 32 to 65,536 happens once in a buffer's life, so each iteration needs a new
        // one; building and deleting it are kept off the clock.
        auto* particles = new ParticleSystemParticles();
        MakeSmallBufferWithTrails(*particles);
        state.ResumeTiming();
        particles->Reserve(kGrownCapacity);
        // Asks for the row of the last particle, 65,535, so the grown trail storage is used and
        // the growth cannot be dropped as dead work.
        benchmark::DoNotOptimize(particles->TrailRow(kGrownCapacity - 1));
        state.PauseTiming();
        delete particles;
        state.ResumeTiming();
    }
}

void BM_GrowWithTrails_Memcpy(benchmark::State& state)
{
    const size_t bytes = GrownBytes();
    // Filling both blocks here touches their pages before the timing starts, so the loop measures
    // copying rather than first-touch page faults.
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
}

BENCHMARK(BM_RemoveExpired_Reference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveExpired_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowWithTrails_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowWithTrails_Ours)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, since the results are looked up by them after
    // the run.
    reporter.TimeRatio("BM_RemoveExpired_Ours", "BM_RemoveExpired_Reference", TimeGoal::AtMost(1.2));
    reporter.Bandwidth("BM_GrowWithTrails_Ours", "BM_GrowWithTrails_Memcpy", FractionGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
