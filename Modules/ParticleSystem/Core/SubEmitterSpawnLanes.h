#pragma once
// Spawn requests from many parent particles started in one pass: their particles are packed
// behind each other, so a group of four new particles may hold lanes of up to four requests, and
// each pass over the groups reads every lane's values from the request it belongs to. One resize,
// one pass of start values, start speed and catch-up then serve all the requests, where a request
// at a time would pay them each, over whole groups, for the one or two particles a parent spawns.
// The requests are placed four at a time too.
//
// Modules that place the particles of one emission as a whole (the shape and the lights) need
// each request in groups of its own; their systems take the requests one at a time.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"

class ParticleSystem;
class ParticleSystemParticles;
struct Matrix4x4f;
struct InitialStartLanes;
struct NewParticleTiming;
struct ParticleSystemUpdateData;

class SubEmitterSpawnLanes
{
public:
    static constexpr int kCapacity = SubEmitterSpawnBatch::kCapacity;
    static_assert(kCapacity % 4 == 0, "requests are placed four at a time");

    // Places the requests of `batch` (their counts already within the room there is) in the
    // simulation space of `target`, the system they spawn into.
    SubEmitterSpawnLanes(const ParticleSystem& target, const SubEmitterSpawnBatch& batch);

    // Writes the particles of every request from the first multiple of 4 at or after `end`, gives
    // them their start values and moves each over the part of its parent's step since its birth;
    // expired ones are dropped and the gap after `end` closed. Returns the buffer's new count.
    size_t Emit(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t end) const;

    // Each lane's request and its index inside that request, for one group of new particles.
    enum GroupLayout
    {
        kOneRequest,
        kFourRequests,  // one after another
        kMixed,
    };
    struct GroupLanes
    {
        int request[4];
        float index[4];
        GroupLayout layout;
    };

private:
    struct Cursor
    {
        int request = 0;
        uint64_t index = 0;
    };
    GroupLanes NextGroup(Cursor& cursor) const;
    void Place(const ParticleSystem& target);
    // Positions and velocities of the four requests at `first`, and the z axis `axis` when given,
    // from world space into the local or custom simulation space by `worldToSimulation`.
    void MoveIntoSimulationSpace(const Matrix4x4f& worldToSimulation, int first, __m128 axis[3]);
    // The lane values of one group as its layout reads them from the requests.
    template<GroupLayout kLayout>
    void Gather(const GroupLanes& lanes, InitialStartLanes& values, __m128 velocity[3], NewParticleTiming& timing) const;
    void StartGroups(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t written, size_t end) const;
    void SpawnBirths(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, size_t end, const GroupLanes& lanes, __m128 dt) const;

    const SubEmitterSpawnBatch& m_Batch;
    // In the target's simulation space; a field per array, so that a lane is one load from the
    // array of its request.
    alignas(16) float m_Position[3][kCapacity];
    alignas(16) float m_Direction[3][kCapacity];
    alignas(16) float m_Velocity[3][kCapacity];
    alignas(16) float m_AxisOfRotation[3][kCapacity];
};
