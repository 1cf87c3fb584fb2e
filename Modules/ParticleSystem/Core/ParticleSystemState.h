#pragma once
// A particle system's runtime state: play state and its qualifying flags, the times the culled
// and stopped queries need, the emitter's transform and velocity as the update captured them,
// the bounds and the per-system random state. Nothing of it is stored.
#include <cstdint>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Modules/EmissionCounting.h"
#include "Runtime/Core/Containers/DynamicArray.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector3f.h"

enum ParticlePlayState : int32_t
{
    kParticleStopped = 0,
    kParticlePlaying = 1,
    kParticlePaused = 2,
};

// One emission recorded while a system fast-forwards; the flush turns the queue into particles
// whose ages and motion are computed in closed form.
struct DeferredEmission
{
    float time;         // time in loop when it happened
    float age;          // seconds simulated since
    float accumulator;  // the emission's carried fraction right after it
    float stepOffset;   // the emitting part of the sub-step times the inverse emission amount
    int32_t count;
    int64_t rateCount;  // how many of `count` came from the rate over time
};

struct ParticleSystemState
{
    ParticleSystemState();

    int32_t playState = kParticleStopped;
    float timeToSimulate = 0.0f;
    float startDelay = 0.0f;
    bool needRestart = true;
    bool stopEmitting = false;
    bool isSubEmitter = false;
    bool supportsProcedural = true;
    bool proceduralInvalidated = false;
    bool culled = false;
    bool firstUpdate = true;
    bool emitterRefreshRequested = false;
    // Script emission asked for three rotation or size axes; kept until the next restart.
    bool scriptRotation3D = false;
    bool scriptSize3D = false;
    double cullTime = 0.0;
    double stopTime = 0.0;
    int64_t stepCollisionBudget = 0;
    // Where the next world-collision query window starts in the buffer.
    int64_t collisionWindowStart = 0;
    // Pushes of this update's particles onto bodies, applied on the main thread after the job.
    dynamic_array<ParticleForceRecord> colliderForces{kMemParticles};
    uint32_t loopCount = 0;
    // The emitter's placement as the last update took it: localToWorld is the custom space's matrix
    // when the system simulates in one, simulationMatrix the emitter inside the simulation space
    // and worldToLocal the inverse of localToWorld.
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Matrix4x4f simulationMatrix;
    Matrix3x3f emitterRotation;
    Vector3f shapeScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f previousEmitterPosition;
    Vector3f emitterVelocity;
    Vector3f emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f boundsEmitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    bool velocityValid = false;
    Vector3f previousPosition;
    Vector3f currentPosition;
    Vector3f rigidbodyVelocity;
    Vector3f boundsMin;
    Vector3f boundsMax;
    float maxSize = 0.0f;
    float time = 0.0f;  // inside the current loop, in [0, lengthInSec]
    EmissionState emission;
    RandomState random;
    dynamic_array<DeferredEmission> deferredEmissions{kMemParticles};
};

// The script queries. A culled system is not updated, so whether it would have finished by `now`
// (the time manager's time) is worked out from when it was culled or stopped; the particle buffer
// is not touched. `startLifetime` is the scalar of the initial module's start lifetime.
bool HasFinishedWhileCulled(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now);
bool IsParticleSystemPlaying(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now);
bool IsParticleSystemEmitting(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now);
bool IsParticleSystemStopped(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now);
inline void UpdatePlaybackTime(ParticleSystemState& state, const ParticleSystemMainSettings& settings, float dt)
{
    UpdatePlaybackTime(state.time, state.loopCount, settings, dt);
}

inline bool IsParticleSystemPaused(const ParticleSystemState& state) { return state.playState == kParticlePaused; }
