#pragma once
// The short-lived context of one update of one particle system: the system's settings, state and
// modules, its live sub-emitters, and the module passes and emission that act on its buffer.
// It lives on the stack of whoever steps the system (the update job or the main thread) and
// touches only that system, plus the buffers of the sub-emitters it spawns into.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"

class ParticleSystem;
class ParticleSystemMainSettings;
class ParticleSystemModules;
class ParticleSystemParticles;
class ParticleSystemRenderer;
struct EmissionState;
struct Matrix4x4f;
struct ParticleSystemState;

// The sub-emitter rows are filled by GatherSubEmitters; without the module they stay empty. The
// usual short lists fit in rows held inline; a longer one spills to the heap.
constexpr int kMaxCollectedSubEmitters = 32;

// Makes an enabled mesh shape hold its mesh's data (a skinned source posed relative to the
// emitter) for an update or a script's emission; answers whether this call took the hold.
bool AcquireShapeMeshData(ParticleSystem& system);

// When each lane of a group of new particles was born in its step: the k-th particle of an
// emission (k from 0) among the first `rateCount` is ((k + accumulator) · interval) of the way into
// a step of `step`, the others at its start; `timeOffset` steps more of emitter motion lie behind.
struct NewParticleTiming
{
    __m128 k;
    __m128 rateCount;
    __m128 interval;
    __m128 accumulator;
    __m128 step;
    __m128 timeOffset;
};

struct ParticleSystemUpdateData
{
    explicit ParticleSystemUpdateData(ParticleSystem& system);
    ParticleSystemUpdateData(const ParticleSystemUpdateData&) = delete;
    ParticleSystemUpdateData& operator=(const ParticleSystemUpdateData&) = delete;

    // The pre-move pass over [from, to): the shape module's per-step update when asked, then
    // gravity and the other per-step terms of every enabled module.
    void UpdateModulesPreMove(ParticleSystemParticles& particles, size_t from, size_t to, float dt, bool withShape);
    // The post-move pass over [from, count): sizes, sub-emitter births, then the trail rings.
    void UpdateModulesPostMove(ParticleSystemParticles& particles, size_t from, float dt);
    void UpdateSizeModules(ParticleSystemParticles& particles, size_t from, size_t to);
    void UpdateSubEmitters(ParticleSystemParticles& particles, size_t from, size_t to, float dt);
    // The pre-move pass (without the shape update) over the group of four at `index`, each lane
    // with its own step.
    void PreMoveGroup(ParticleSystemParticles& particles, size_t index, __m128 dt);
    // The end of the pre-move pass: velocity limit and drag, then custom data.
    void UpdateLimitAndCustomData(ParticleSystemParticles& particles, size_t from, size_t to, const float steps[4]);
    // The motion modules' per-step terms over [from, to) in their fixed order: rotation, velocity
    // over lifetime, noise, inherited velocity, force, wind, rotation by speed. `dt` per lane;
    // `mainStep` is false for the catch-up of new particles (the noise field does not scroll then).
    void UpdateMotionModules(ParticleSystemParticles& particles, size_t from, size_t to, __m128 dt, bool mainStep);
    // The closed-form terms of the rotation, velocity and force modules over every live particle,
    // after the particles were rebuilt at their ages.
    void UpdateMotionModulesProcedural(ParticleSystemParticles& particles);

    // Emits `count` particles at loop time `time`; `rateCount` of them came from the rate over
    // time and are spread over the step, the rest (bursts) are born at its start.
    void EmitParticles(ParticleSystemParticles& particles, uint64_t rateCount, uint64_t count, float time, float step, float timeOffset);
    // Start values, placement, start speed and catch-up of the particles from `writeIndex` (a
    // multiple of 4) to the buffer's size; particles already dead at the end are removed and
    // `count` lowered for each.
    void InitializeNewParticles(const EmissionState& emission, bool inheritVelocity, const Vector3f& emitterVelocity, const Matrix4x4f& emissionMatrix,
        ParticleSystemParticles& particles, float step, float timeOffset, size_t writeIndex, __m128 normalizedTime, uint64_t rateCount, uint64_t& count,
        bool axisOfRotationUnset = true);
    // Moves the group of four new particles at `index` over the part of their step since birth
    // (pre-move modules, age, position, rotation, sizes) and returns each lane's time moved.
    // Positions are also taken back by `emitterVelocity` over the time since birth.
    __m128 CatchUpNewGroup(ParticleSystemParticles& particles, size_t index, size_t end, const NewParticleTiming& timing, const __m128 emitterVelocity[3]);
    // Rebuilds the buffer from the queued deferred emissions, each particle moved in closed form
    // over its age.
    void FlushDeferredEmissions(ParticleSystemParticles& particles);

    ParticleSystem* system;
    ParticleSystemMainSettings* settings;
    ParticleSystemState* state;
    ParticleSystemModules* modules;
    ParticleSystemRenderer* renderer;

    // Births first, then collisions, then deaths; each row's inherited-properties mask beside it.
    ParticleSystem** subEmitters = inlineSubEmitters;
    uint32_t* subEmitterProperties = inlineSubEmitterProperties;
    ParticleSystem* inlineSubEmitters[kMaxCollectedSubEmitters] = {};
    uint32_t inlineSubEmitterProperties[kMaxCollectedSubEmitters] = {};
    dynamic_array<ParticleSystem*> spilledSubEmitters{kMemParticles};
    dynamic_array<uint32_t> spilledSubEmitterProperties = dynamic_array<uint32_t>(kMemParticles);
    int32_t birthSubEmitterCount = 0;
    int32_t collisionSubEmitterCount = 0;
    int32_t deathSubEmitterCount = 0;
    // The parent's time still to simulate after the current step, handed to every spawn.
    float subEmitterTimeLeft = 0.0f;

    // The collision planes of the step, in world space until the update moves them into the
    // simulation space; filled on the main thread before the update runs.
    CollisionPlane collisionPlanes[kCollisionPlaneSlots] = {};
    int32_t collisionPlaneCount = 0;
    bool collisionPlanesInSimulationSpace = false;
    // Reads the collision module's transforms; main thread only.
    void PrepareCollision();

    // The trigger module's colliders, resolved on the main thread before the update runs.
    TriggerColliders triggerColliders;
    // Main thread: the trigger colliders and the lights' template, for enabled modules.
    void PrepareTriggerAndLights();
    // The trigger test and the particle lights of one step, after the other post-move work.
    void UpdateTriggerAndLights(ParticleSystemParticles& particles, size_t from, float dt);

    // The wind zones of the frame, gathered while the external-forces module is enabled.
    WindZoneSnapshots windZones;

    // Called with every sub-step's length before its module pass; lets a caller watch the
    // stepping without touching the particles.
    void (*onSubStep)(void* user, float step) = nullptr;
    void* onSubStepUser = nullptr;
};
