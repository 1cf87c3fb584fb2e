#pragma once
// The draw order of a system's particles: a key per particle from the sort mode, then the
// (index, key) pairs ordered by the key's bit pattern read as an unsigned integer, largest first.
// For the negative distance keys that is the farthest particle first; for the age keys the
// largest value first. The geometry reads the order four particles at a time, so the padded form
// repeats the last entry up to a multiple of four.
#include <cstddef>
#include <cstdint>

class ParticleSystemParticles;

enum ParticleSortMode : uint16_t
{
    kParticleSortModeNone = 0,
    kParticleSortModeByDistance = 1,
    kParticleSortModeYoungestFirst = 2,
    kParticleSortModeOldestFirst = 3,
    kParticleSortModeCount = 4,
};

struct ParticleSortEntry
{
    uint32_t index;
    float key;
};
static_assert(sizeof(ParticleSortEntry) == 8, "one index and one key per particle");

// The key every particle at or behind the camera plane shares: -2^-23, so they come last.
inline constexpr float kParticleSortNearestKey = -1.1920929e-7f;

// A stored or scripted sort mode outside the known ones sorts nothing.
ParticleSortMode SanitizeParticleSortMode(int32_t mode);

// Writes pair i = (i, key) for the first `count` particles; plane (a, b, c, d) gives the distance
// key min(a x + b y + c z + d, kParticleSortNearestKey). Answers false, writing nothing, for
// mode 0 or a mode outside 1-3.
bool ComputeParticleSortKeys(ParticleSortEntry* pairs, const float plane[4], const ParticleSystemParticles& particles, size_t count, int32_t mode);
void SortParticleKeys(ParticleSortEntry* pairs, size_t count);
// Keys, order and padding: `pairs` has room for count rounded up to 4. Answers the entries
// written (0 when the mode sorts nothing or there are no particles).
size_t SortParticles(ParticleSortEntry* pairs, const float plane[4], const ParticleSystemParticles& particles, int32_t mode);
// True when every one of the `count` entries names one of the system's `particleCount` particles;
// otherwise logs one error. The geometry reads every channel and block row at the order's indices,
// so an order that does not fit is not used.
bool ParticleSortOrderFits(const ParticleSortEntry* pairs, size_t count, size_t particleCount);
