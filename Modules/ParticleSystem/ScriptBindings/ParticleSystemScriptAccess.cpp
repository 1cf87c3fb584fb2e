/*
 * Applies script input to one particle system and copies particle data out to script buffers. The
 * setters write through the references the system hands out, so nothing is queued here and a
 * change is in place when the call returns. Particle storage can be null, and the copy functions
 * then return 0. Buffers belong to the caller and must have room for the count passed in.
 */
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptAccess.h"

#include <cmath>
#include <cstring>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"

void SetParticleSystemDuration(ParticleSystem& system, float seconds)
{
    const float lo = ParticleSystemMainSettings::kMinLengthInSec;
    const float hi = ParticleSystemMainSettings::kMaxLengthInSec;
    // Written so that NaN fails both tests and lands on the lower bound.
    system.GetMainSettings().lengthInSec = seconds > hi ? hi : (seconds >= lo ? seconds : lo);
}

void SetParticleSystemSimulationSpeed(ParticleSystem& system, float speed)
{
    system.GetMainSettings().simulationSpeed = std::isfinite(speed) ? speed : 0.0f;
}

void SetParticleSystemPlayOnAwake(ParticleSystem& system, bool value)
{
    system.FindRootSystem()->SetPlayOnAwakeRecursive(value);
}

void SetParticleSystemRandomSeed(ParticleSystem& system, uint32_t seed)
{
    ParticleSystemMainSettings& settings = system.GetMainSettings();
    settings.autoRandomSeed = false;
    // The cast keeps the bits, so a seed of 4294967295 is stored as -1.
    settings.randomSeed = int32_t(seed);
}

void GetStartRotation3D(ParticleSystem& system, Vector3f& out)
{
    const InitialModule& initial = system.GetModules()->m_InitialModule;
    // The z angle is held in startRotation, the one without an axis suffix.
    out = Vector3f(initial.startRotationX.GetScalar(), initial.startRotationY.GetScalar(), initial.startRotation.GetScalar());
}

void SetStartRotation3D(ParticleSystem& system, const Vector3f& value)
{
    InitialModule& initial = system.GetModules()->m_InitialModule;
    SetCurveScalar(initial.startRotationX, value.x);
    SetCurveScalar(initial.startRotationY, value.y);
    SetCurveScalar(initial.startRotation, value.z);
}

// For 10 elements a size of 3 gives 3 and 0 stays 0, while -1 and 11 both give 10. A negative
// array length counts as 0, so it cannot turn into a huge size_t.
size_t ParticlesToSet(int32_t size, int32_t arrayLength)
{
    const int32_t length = arrayLength > 0 ? arrayLength : 0;
    return size_t(size >= 0 && size <= length ? size : length);
}

size_t CopyParticlesOut(ParticleSystem& system, Particle* records, size_t capacity)
{
    const ParticleSystemParticles* particles = system.GetParticles();
    const size_t live = particles != nullptr ? particles->GetCount() : 0;
    const size_t count = live < capacity ? live : capacity;
    // Also keeps null storage from being dereferenced, since its live count was taken as 0.
    if (count != 0)
        particles->CopyParticle(records, count, 0);
    return count;
}

size_t CopyCustomDataIn(ParticleSystem& system, int stream, const Vector4f* values, size_t count)
{
    ParticleSystemParticles* particles = system.GetParticles();
    if (particles == nullptr || stream < 0 || stream >= kParticleCustomDataStreams)
        return 0;
    if (!particles->UsesCustomData(stream))
        particles->EnableCustomData(stream);
    return particles->SetCustomData(values, stream, count);
}

size_t CopyCustomDataOut(ParticleSystem& system, int stream, Vector4f* values, size_t count)
{
    const ParticleSystemParticles* particles = system.GetParticles();
    if (particles == nullptr || stream < 0 || stream >= kParticleCustomDataStreams)
        return 0;
    const size_t live = particles->GetCount();
    const size_t n = live < count ? live : count;
    if (particles->UsesCustomData(stream))
        return particles->GetCustomData(values, stream, n);
    // Clears just the n values reported: with 5 live particles and room for 8, the last 3 elements
    // keep what they held.
    std::memset(static_cast<void*>(values), 0, n * sizeof(Vector4f));
    return n;
}
