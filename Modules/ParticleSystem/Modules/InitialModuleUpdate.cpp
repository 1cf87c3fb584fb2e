// The main module's share of every update step: gravity scaled by the gravity modifier into the
// persistent velocity, and the clears of the velocities other modules rebuild each step.
#include <atomic>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PhysicsModuleInterface.h"

namespace
{
// Shared by the update jobs of every system: exchanged, so only one of them logs.
std::atomic<bool> s_GravityWarningLogged{false};

const char kStrippedPhysicsWarning[] =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of 9.81m/sec/sec for gravity. "
    "Disable stripping in Player Settings to fix this.";

// The vector in the simulation space: world vectors turn into the emitter's space by the
// rotation part of worldToLocal unless the system simulates in world space.
Vector3f ToSimulationSpace(const Vector3f& world, const ParticleSystemMainSettings& settings, const ParticleSystemState& state)
{
    if (settings.moveWithTransform == 1)
        return world;
    const Matrix4x4f& m = state.worldToLocal;
    return Vector3f(m.Get(0, 0) * world.x + m.Get(0, 1) * world.y + m.Get(0, 2) * world.z,
        m.Get(1, 0) * world.x + m.Get(1, 1) * world.y + m.Get(1, 2) * world.z,
        m.Get(2, 0) * world.x + m.Get(2, 1) * world.y + m.Get(2, 2) * world.z);
}

void AddToVelocity(ParticleSystemParticles& particles, size_t i, __m128 x, __m128 y, __m128 z)
{
    float* vx = particles.Channel(kParticleVelocityX) + i;
    float* vy = particles.Channel(kParticleVelocityY) + i;
    float* vz = particles.Channel(kParticleVelocityZ) + i;
    _mm_store_ps(vx, _mm_add_ps(_mm_load_ps(vx), x));
    _mm_store_ps(vy, _mm_add_ps(_mm_load_ps(vy), y));
    _mm_store_ps(vz, _mm_add_ps(_mm_load_ps(vz), z));
}

// Plain stores: the same step reads these channels right back (the motion adds the animated
// velocity), and a load behind a streaming store waits for the store to reach memory.
void ClearChannel(ParticleSystemParticles& particles, ParticleChannel channel, size_t first, size_t end)
{
    float* data = particles.Channel(channel);
    for (size_t i = first; i < end; i += 4)
        _mm_store_ps(data + i, _mm_setzero_ps());
}
}

void ResetGravityWarningForTests()
{
    s_GravityWarningLogged.store(false);
}

Vector3f InitialModule::GetGravity() const
{
    if (gravityModifier.GetScalar() == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (PhysicsModuleInterface* physics = GetPhysicsInterface())
    {
        float gravity[3];
        physics->GetGravity(gravity);
        return Vector3f(gravity[0], gravity[1], gravity[2]);
    }
    // Read before the exchange: every update of every system comes here while the warning stands.
    if (!s_GravityWarningLogged.load(std::memory_order_relaxed) && !s_GravityWarningLogged.exchange(true))
        LogMessage(kStrippedPhysicsWarning, 0, "", 54, kLogScriptingWarning);
    return Vector3f(0.0f, -9.81f, 0.0f);
}

void InitialModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, ParticleSystemParticles& particles,
    size_t first, size_t end, __m128 stepTimes, bool clearAngularVelocity) const
{
    const __m128 t = _mm_set1_ps(state.time / settings.lengthInSec);
    const MinMaxCurveMode mode = gravityModifier.GetMode();
    if (mode == kCurveModeConstant || mode == kCurveModeCurve)
    {
        const Vector3f world = GetGravity();
        if (world.x * world.x + world.y * world.y + world.z * world.z > 1e-8f)
        {
            // One modifier for every particle: the increment is the same for each group.
            const Vector3f g = ToSimulationSpace(world, settings, state);
            const __m128 scale = _mm_mul_ps(gravityModifier.Evaluate4(t, _mm_set1_ps(1.0f)), stepTimes);
            const __m128 x = _mm_mul_ps(_mm_set1_ps(g.x), scale);
            const __m128 y = _mm_mul_ps(_mm_set1_ps(g.y), scale);
            const __m128 z = _mm_mul_ps(_mm_set1_ps(g.z), scale);
            for (size_t i = first; i < end; i += 4)
                AddToVelocity(particles, i, x, y, z);
        }
    }
    else
    {
        // Each particle keeps its own random factor for its whole life.
        const Vector3f g = ToSimulationSpace(GetGravity(), settings, state);
        const __m128 x = _mm_mul_ps(_mm_set1_ps(g.x), stepTimes);
        const __m128 y = _mm_mul_ps(_mm_set1_ps(g.y), stepTimes);
        const __m128 z = _mm_mul_ps(_mm_set1_ps(g.z), stepTimes);
        for (size_t i = first; i < end; i += 4)
        {
            const __m128 m = gravityModifier.Evaluate4(t, RandomFloatFromSeed4(particles.RandomSeeds() + i, kGravityRandomOffset));
            AddToVelocity(particles, i, _mm_mul_ps(x, m), _mm_mul_ps(y, m), _mm_mul_ps(z, m));
        }
    }

    if (first >= end)
        return;
    ClearChannel(particles, kParticleAnimatedVelocityX, first, end);
    ClearChannel(particles, kParticleAnimatedVelocityY, first, end);
    ClearChannel(particles, kParticleAnimatedVelocityZ, first, end);
    if (clearAngularVelocity && particles.UsesAngularVelocity())
    {
        ClearChannel(particles, kParticleAngularVelocityZ, first, end);
        if (particles.UsesRotation3D())
        {
            ClearChannel(particles, kParticleAngularVelocityX, first, end);
            ClearChannel(particles, kParticleAngularVelocityY, first, end);
        }
    }
}
