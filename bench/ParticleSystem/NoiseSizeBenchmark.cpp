// The noise update over 10^5 particles for each quality with one and four octaves, on one and two
// workers, against stb_perlin_noise3 sampled for the same three potentials with three samples
// each (the value and two finite differences); the size passes over 2^20 particles against memcpy
// of the bytes they touch.
#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/Jobs/JobSystem.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures the noise module at several settings and worker counts, and two modules that compute
// particle sizes. Noise runs each build a fresh buffer and their own job system, while the size
// runs share one larger static buffer. A hand-written loop over stb_perlin gives the noise
// reference, and plain memory copies give the size references. The main function registers every
// combination under a generated name and later rebuilds those names to report the ratios.
constexpr size_t kNoiseParticles = 100000;
constexpr size_t kSizeParticles = size_t(1) << 20;

struct Buffer
{
    ParticleSystemParticles particles;
    ParticleSystemMainSettings settings;
    explicit Buffer(size_t count, bool sizes)
    {
        if (sizes)
            particles.EnableSize();
        particles.Reserve(count);
        particles.Resize(count);
        // Rounds up to whole groups of four: 5 would become 8. Both counts used here are already
        // multiples of four, so nothing is written past the particle count.
        const size_t padded = (count + 3) / 4 * 4;
        // Clears every channel present, so those the next loop leaves alone hold zeros instead of
        // leftover memory.
        for (int c = 0; c < kParticleChannelCount; ++c)
            if (particles.HasChannel(ParticleChannel(c)))
                std::fill(particles.Channel(ParticleChannel(c)), particles.Channel(ParticleChannel(c)) + padded, 0.0f);
        for (size_t i = 0; i < padded; ++i)
        {
            // The waves sweep x and y between -20 and 20 while z climbs from 0 to 39.96 and
            // repeats, which spreads the samples over many noise cells.
            particles.Channel(kParticlePositionX)[i] = std::sin(float(i) * 0.013f) * 20.0f;
            particles.Channel(kParticlePositionY)[i] = std::cos(float(i) * 0.007f) * 20.0f;
            particles.Channel(kParticlePositionZ)[i] = float(i % 1000) * 0.04f;
            particles.Channel(kParticleVelocityX)[i] = float(i % 7) * 0.3f;
            particles.Channel(kParticleAge)[i] = float(i % 100);
            particles.Channel(kParticleStartSizeX)[i] = 1.0f;
            particles.RandomSeeds()[i] = uint32_t(i * 2654435761u);
        }
    }
};

void Noise(benchmark::State& state, int quality, int octaves, int workers)
{
    // The worker count is fixed per run, so the job system is created before the timed loop and
    // destroyed after it, ready for the next run to create its own.
    CreateJobSystem(workers);
    Buffer b(kNoiseParticles, false);
    NoiseModule noise;
    // Reset must precede the quality and octave settings, or it could overwrite them.
    noise.Reset();
    noise.quality = quality;
    noise.octaves = octaves;
    for (auto _ : state)
        noise.Update(b.settings, b.particles, 0, kNoiseParticles, _mm_set1_ps(0.02f), 0.0f, true);
    DestroyJobSystem();
    benchmark::DoNotOptimize(b.particles.Channel(kParticleAnimatedVelocityX)[9]);
}

// Three potentials with two finite differences each: nine samples per particle.
void NoiseReference(benchmark::State& state)
{
    Buffer b(kNoiseParticles, false);
    const float* p[3] = {b.particles.Channel(kParticlePositionX), b.particles.Channel(kParticlePositionY), b.particles.Channel(kParticlePositionZ)};
    // The factor f scales positions into noise space, and h is the step of the finite differences,
    // taken in that scaled space.
    const float f = 0.5f, h = 0.01f;
    std::vector<float> out(kNoiseParticles * 3);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kNoiseParticles; ++i)
        {
            const float x = p[0][i] * f, y = p[1][i] * f, z = p[2][i] * f;
            float d[3][2];
            // Each row is one potential, with its two differentiated coordinates first: z and y,
            // then x and z, then y and x. Adding 100 to x moves the second and third potentials to
            // another part of the noise.
            const float args[3][3] = {{z, y, x}, {x + 100.0f, z, y}, {y, x + 100.0f, z}};
            for (int k = 0; k < 3; ++k)
            {
                const float n = stb_perlin_noise3(args[k][0], args[k][1], args[k][2], 0, 0, 0);
                // A forward difference that reuses the centre sample n, so each potential costs
                // three samples instead of four.
                d[k][0] = (stb_perlin_noise3(args[k][0] + h, args[k][1], args[k][2], 0, 0, 0) - n) / h;
                d[k][1] = (stb_perlin_noise3(args[k][0], args[k][1] + h, args[k][2], 0, 0, 0) - n) / h;
            }
            // Combines the derivatives as a curl: the x component is the third potential's change
            // along y minus the second's change along z. The y and z components follow the same
            // pattern, so the indices must match the argument order above.
            out[i * 3 + 0] = d[2][0] - d[1][1];
            out[i * 3 + 1] = d[0][0] - d[2][1];
            out[i * 3 + 2] = d[1][0] - d[0][1];
        }
        benchmark::DoNotOptimize(out.data());
    }
}

Buffer& SizeBuffer()
{
    // Built on first use and kept, so both size benchmarks work on the same particles and avoid
    // refilling a million entries.
    static Buffer b(kSizeParticles, true);
    return b;
}

void SizeOverLifetime(benchmark::State& state)
{
    SizeModule size;
    size.Reset();
    Buffer& b = SizeBuffer();
    for (auto _ : state)
        size.Update(b.particles, 0, kSizeParticles);
    benchmark::DoNotOptimize(b.particles.Channel(kParticleSizeX)[5]);
}

void SizeBySpeed(benchmark::State& state)
{
    SizeBySpeedModule size;
    size.Reset();
    Buffer& b = SizeBuffer();
    for (auto _ : state)
        size.Update(b.particles, 0, kSizeParticles, true);
    benchmark::DoNotOptimize(b.particles.Channel(kParticleSizeX)[5]);
}

// Size over lifetime touches age and start size (read) and size (written): 12 bytes, a copy of
// 6 bytes moves 12. Size by speed reads six velocities and the size and writes the size: 32 bytes.
void Memcpy(benchmark::State& state, size_t bytesTouched)
{
    // Half of the touched bytes are read and half written, so 12 bytes per particle needs buffers
    // of 6 MiB and 32 bytes needs 16 MiB.
    std::vector<uint8_t> from(kSizeParticles * bytesTouched / 2, 1), to(from.size());
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_NoiseReference_stb", NoiseReference)->Unit(benchmark::kMillisecond);
    for (int quality = 0; quality < 3; ++quality)
        for (int octaves : {1, 4})
            for (int workers : {1, 2})
            {
                const std::string name = "BM_Noise_Q" + std::to_string(quality) + "_O" + std::to_string(octaves) + "_W" + std::to_string(workers);
                // Wall time is used because work done on other threads wouldn't show in the
                // calling thread's CPU time. It also makes the library add /real_time to the name.
                benchmark::RegisterBenchmark(name.c_str(), Noise, quality, octaves, workers)->Unit(benchmark::kMillisecond)->UseRealTime();
            }
    benchmark::RegisterBenchmark("BM_SizeOverLifetime", SizeOverLifetime)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_SizeBySpeed", SizeBySpeed)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Memcpy12BytesPerParticle", Memcpy, size_t(12))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Memcpy32BytesPerParticle", Memcpy, size_t(32))->Unit(benchmark::kMillisecond);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int quality = 0; quality < 3; ++quality)
        for (int octaves : {1, 4})
        {
            const std::string one = "BM_Noise_Q" + std::to_string(quality) + "_O" + std::to_string(octaves) + "_W1";
            const std::string two = "BM_Noise_Q" + std::to_string(quality) + "_O" + std::to_string(octaves) + "_W2";
            // The suffix matches the name reported for wall-time runs; the stb reference was
            // registered without it. Quality 2 with one octave has a limit, to be no slower than
            // stb, and the other settings are only reported.
            reporter.TimeRatio(one + "/real_time", "BM_NoiseReference_stb",
                               quality == 2 && octaves == 1 ? TimeGoal::AtMost(1.0) : TimeGoal::None("reported"));
            // Two workers against one: 0.5 would be perfect scaling and 1.0 no gain.
            reporter.TimeRatio(two + "/real_time", one + "/real_time", TimeGoal::None("two-worker scaling, reported"));
        }
    reporter.TimeRatio("BM_SizeOverLifetime", "BM_Memcpy12BytesPerParticle", TimeGoal::None("reported"));
    reporter.TimeRatio("BM_SizeBySpeed", "BM_Memcpy32BytesPerParticle", TimeGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
