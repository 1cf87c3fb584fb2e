#pragma once
// Small particle buffers for the vertex stream and quad tests: every present channel written,
// particles of size 1 at the origin, alive, unrotated, white, seed 0.
#include <initializer_list>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"

inline void ResetParticles(ParticleSystemParticles& particles, size_t count)
{
    particles.Reserve(count);
    particles.Resize(count);
    const size_t padded = RoundUpParticleCount(count, 4);
    for (int c = 0; c < kParticleChannelCount; ++c)
    {
        if (!particles.HasChannel(ParticleChannel(c)))
            continue;
        const bool size = (c >= kParticleStartSizeX && c <= kParticleSizeZ);
        for (size_t i = 0; i < padded; ++i)
            particles.Channel(ParticleChannel(c))[i] = size ? 1.0f : 0.0f;
    }
    for (size_t i = 0; i < padded; ++i)
    {
        particles.Colors()[i] = ColorRGBA32(255, 255, 255, 255);
        particles.RandomSeeds()[i] = 0;
        particles.Channel(kParticleInverseStartLifetime)[i] = 0.5f;
    }
}

inline ParticleVertexStreamList StreamListOf(std::initializer_list<uint8_t> codes)
{
    std::vector<uint8_t> bytes(codes);
    ParticleVertexStreamList list;
    SetVertexStreamList(list, bytes.data(), int(bytes.size()));
    return list;
}
