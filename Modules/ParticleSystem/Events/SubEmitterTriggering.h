#pragma once
// Firing sub-emitters from a parent system's particles: the rows of live sub-emitters that one
// update drives, the parent particle's world position and velocity, and the spawn requests for a
// birth step, a collision and a death. The rows are gathered on the main thread before the update;
// the triggers run inside the parent's update and write only the sub-emitters' buffers.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

class ParticleSystem;
class ParticleSystemParticles;
struct EmissionState;
struct ParticleDeathContext;
struct ParticleSystemUpdateData;
struct SubEmitterSpawnBatch;
struct Vector3f;

// Fills the sub-emitter rows of `data` (births, then collisions, then deaths) from the system's
// sub-emitter module and readies each sub-emitter for being spawned into; nothing while the
// module is off. Rows past the update data's capacity are left out, deaths first. Main thread.
void GatherSubEmitters(ParticleSystemUpdateData& data, ParticleSystem& system);
// The optional channels the sub-emitter's modules need, and the flags that mark it as driven by
// a parent: it does not emit on its own and its course can no longer be computed ahead.
void PrepareSubEmitterSystem(ParticleSystem& system);

// Particle `index` of the parent's buffer in world space; velocity includes the animated part.
void GetParentParticleWorldState(Vector3f& position, Vector3f& velocity, const ParticleSystemUpdateData& data,
    const ParticleSystemParticles& particles, size_t index);

// The emission state of one parent particle's request: nothing carried, and the random words
// seeded from the particle's seed plus the parent system's emission random word.
void SeedSubEmitterEmission(EmissionState& emission, const ParticleSystemUpdateData& data, uint32_t particleSeed);

// One request of row `subIndex` among the rows of `kind` (a SubEmitterType) for parent particle
// `index`. Birth: by the sub-emitter's rate over distance over the step `dt` ending at the
// parent's age `time`, then by its rate over time and bursts over [max(0, time − dt), time), its
// curves read at time / `length`. Collision and death: the count of the sub-emitter's first burst
// at `countTime`, nothing without bursts. A row out of range does nothing.
void TriggerSubEmitter(EmissionState& emission, ParticleSystemUpdateData& data, const ParticleSystemParticles& particles, int kind, int subIndex,
    float time, float countTime, float dt, float length, size_t index);

// The requests of row `row` (of type `kind`) for parent particle `index`, as TriggerSubEmitter
// makes them, gathered into `batch`, whose target is the row's system; the batch emits them when
// it is full or flushed. `emission` moves on as each request is counted.
void GatherSubEmitterSpawns(SubEmitterSpawnBatch& batch, EmissionState& emission, const ParticleSystemUpdateData& data,
    const ParticleSystemParticles& particles, int kind, int row, float time, float countTime, float dt, float length, size_t index);

// The birth requests of row `row` for the parents of the four-aligned group at `group` whose
// bits are set in `lanes`, counted four at once: what GatherSubEmitterSpawns gives each of them
// for a sub-emitter that emits by its rate over time alone (no bursts, no rate over distance).
// Each lane's parent has the age `age` (seconds) at the end of its step `dt`, its fraction in
// `carried` (read and written back), and the curves are read at age / `length`. False, with
// nothing done, when a lane's step would wrap the sub-emitter's cycle.
bool GatherBirthSpawns4(SubEmitterSpawnBatch& batch, const ParticleSystemUpdateData& data, const ParticleSystemParticles& particles, int row,
    size_t group, int lanes, __m128 age, __m128 dt, float length, float* carried);

// Runs every death row for particle `index`, then removes it (the last particle moves in) and
// lowers `aliveCount`.
void TriggerDeathSubEmitters(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, uint64_t& aliveCount);
// The removal sweep's death handler for `data`: the death sub-emitters fire when it has death
// rows, else the particle is only removed.
ParticleDeathContext DeathSubEmitterContext(ParticleSystemUpdateData& data);

// The live sub-emitter systems of `system` (for walks over sub-emitter chains); up to `capacity`.
size_t CollectLiveSubEmitterSystems(ParticleSystem& system, ParticleSystem** out, size_t capacity);
