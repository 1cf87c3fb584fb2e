#pragma once
// Particle buffers and gradients for the module kernel tests: filled from a fixed seed, so every
// machine sees the same particles.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

namespace kernelfixtures
{
// `count` particles at rest with the given age, white, seeds 0, 1, 2 ...; the padding past the
// count repeats nothing in particular but is initialised.
inline void Fill(ParticleSystemParticles& particles, size_t count, float age = 50.0f)
{
    particles.Reserve(count + 4);
    particles.Resize(count);
    const size_t padded = RoundUpParticleCount(count, 4);
    for (int c = 0; c < kParticleChannelCount; ++c)
    {
        if (!particles.HasChannel(ParticleChannel(c)))
            continue;
        float* values = particles.Channel(ParticleChannel(c));
        for (size_t i = 0; i < padded; ++i)
            values[i] = 0.0f;
    }
    for (size_t i = 0; i < padded; ++i)
    {
        particles.Channel(kParticleAge)[i] = age;
        particles.Channel(kParticleInverseStartLifetime)[i] = 1.0f;
        particles.Channel(kParticleStartSizeX)[i] = 1.0f;
        particles.Colors()[i] = ColorRGBA32(255, 255, 255, 255);
        particles.RandomSeeds()[i] = uint32_t(i);
    }
}

// Random ages (with the ends 0, 100 and the held 100.00001 among them), velocities, colours
// and seeds.
inline void FillRandom(ParticleSystemParticles& particles, size_t count, uint32_t seed)
{
    Fill(particles, count);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> velocity(-3.0f, 3.0f);
    const size_t padded = RoundUpParticleCount(count, 4);
    const float ends[3] = {0.0f, 100.0f, 100.00001f};
    for (size_t i = 0; i < padded; ++i)
    {
        particles.Channel(kParticleAge)[i] = i % 97 < 3 ? ends[i % 97] : unit(random) * 100.0f;
        for (int a = 0; a < 3; ++a)
        {
            particles.Channel(ParticleChannel(kParticleVelocityX + a))[i] = velocity(random);
            particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + a))[i] = i % 5 == 0 ? velocity(random) : 0.0f;
        }
        particles.Channel(kParticleStartSizeX)[i] = unit(random) * 2.0f;
        const uint32_t bits = uint32_t(random());
        particles.Colors()[i] = ColorRGBA32::FromUInt32(bits);
        particles.RandomSeeds()[i] = uint32_t(random());
    }
}

// A gradient with keys at random times, the ends 0 and 1 among them, so tables get doubled
// entries at 1.0 and zero-width spans.
inline void RandomKeys(Gradient& gradient, uint32_t seed, GradientMode mode)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GradientColorKey colors[5];
    GradientAlphaKey alphas[4];
    for (int i = 0; i < 5; ++i)
        colors[i] = {ColorRGBAf(unit(random), unit(random), unit(random), 1.0f), i == 0 ? 0.0f : i == 4 ? 1.0f : unit(random)};
    for (int i = 0; i < 4; ++i)
        alphas[i] = {unit(random), i == 3 ? 1.0f : unit(random)};
    gradient.SetKeys(colors, 5, alphas, 4);
    gradient.SetMode(mode);
}

inline void TwoKeys(Gradient& gradient, const ColorRGBAf& from, const ColorRGBAf& to)
{
    const GradientColorKey colors[2] = {{from, 0.0f}, {to, 1.0f}};
    const GradientAlphaKey alphas[2] = {{from.a, 0.0f}, {to.a, 1.0f}};
    gradient.SetKeys(colors, 2, alphas, 2);
}

const ColorRGBAf kBlack(0, 0, 0, 1);
const ColorRGBAf kWhite(1, 1, 1, 1);

// Seeds whose random value is exactly 1 for the colour modules' offsets.
constexpr uint32_t kColorSeedWithRandomOne = 5545515u;
constexpr uint32_t kColorBySpeedSeedWithRandomOne = 1564226u;

// A gradient's key counts as a damaged record could hold them (the count bytes follow the keys
// and both time arrays).
inline void CorruptKeyCounts(Gradient& gradient, uint8_t count)
{
    const size_t countsOffset = sizeof(ColorRGBAf) * Gradient::kMaxKeys + 2 * sizeof(uint16_t) * Gradient::kMaxKeys;
    uint8_t counts[2] = {count, count};
    std::memcpy(reinterpret_cast<uint8_t*>(&gradient) + countsOffset, counts, 2);
}

// A row target over a module set, counting the syncs before writes.
struct RowTarget
{
    static int& Syncs()
    {
        static int syncs = 0;
        return syncs;
    }
    static void Sync(Object*) { ++Syncs(); }
    static ParticlePropertyTarget Of(ParticleSystemModules& modules)
    {
        Syncs() = 0;
        return ParticlePropertyTarget{nullptr, &modules, &RowTarget::Sync};
    }
};
}
