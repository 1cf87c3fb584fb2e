#pragma once
// Ageing and movement of a range of particles, shared by the step and the sub-emitter spawning.
#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;
struct ParticleDeathContext;

// Ages the particles from `firstIndex` (a multiple of 4) by `step`, moves them, removes the
// expired ones and turns the survivors by their angular velocity. With `trailsLinger` an expired
// particle stops where it is and stays while its trail has points.
void AgeParticleRange(ParticleSystemParticles& particles, size_t firstIndex, float step, bool trailsLinger, const ParticleDeathContext& death,
    uint64_t* removalCounter);
