#pragma once
// A particle buffer with settings and state for the motion modules' kernel tests: every channel
// zero, seeds 1, 2, 3 ... (or given), one lifetime for all, a local-space system.
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModulesTransfer.h"
#include <algorithm>
#include <immintrin.h>

struct MotionBuffer
{
    ParticleSystemParticles particles;
    ParticleSystemMainSettings settings;
    ParticleSystemState state;

    explicit MotionBuffer(size_t count, float lifetime = 2.0f)
    {
        settings.moveWithTransform = 0;
        particles.Reserve(count + 8);
        particles.Resize(count);
        std::fill(Channel(kParticleInverseStartLifetime), Channel(kParticleInverseStartLifetime) + Padded(), 1.0f / lifetime);
        Clear();
        for (size_t i = 0; i < count; ++i)
            particles.RandomSeeds()[i] = uint32_t(i + 1);
    }
    size_t Padded() const { return (particles.GetCount() + 3) / 4 * 4; }
    float* Channel(ParticleChannel c) { return particles.Channel(c); }
    // Zero in every channel the buffer has but the lifetimes, padding included.
    void Clear()
    {
        for (int c = 0; c < kParticleChannelCount; ++c)
            if (c != kParticleInverseStartLifetime && particles.HasChannel(ParticleChannel(c)))
                std::fill(particles.Channel(ParticleChannel(c)), particles.Channel(ParticleChannel(c)) + Padded(), 0.0f);
    }
    void SetAgePercent(float percent) { std::fill(Channel(kParticleAge), Channel(kParticleAge) + Padded(), percent); }
    float Get(ParticleChannel c, size_t i) { return particles.Channel(c)[i]; }
};

// One module read and written inside a particle system's stored form, so that its check runs
// after the transfer as it does for a loaded system.
template<class Module>
struct StoredModule
{
    Module module;
    StoredModule() { module.Reset(); }
    static const char* GetTypeString() { return Module::kSerializedName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferParticleModule(transfer, module, 5.0f);
    }
};

inline float Lane(__m128 v, int k)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return lanes[k];
}
