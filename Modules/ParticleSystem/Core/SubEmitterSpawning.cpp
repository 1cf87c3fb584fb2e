// Spawning into a sub-emitter: new particles at a parent particle's position, oriented along its
// direction of travel, carrying the inherited values, and advanced to the end of the parent's step.
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Runtime/Math/Rotation.h"

namespace
{
Vector3f ReadVector(const ParticleSystemParticles& p, ParticleChannel x, size_t i)
{
    return Vector3f(p.Channel(x)[i], p.Channel(ParticleChannel(x + 1))[i], p.Channel(ParticleChannel(x + 2))[i]);
}

Vector3f ReadSize(const ParticleSystemParticles& p, size_t i)
{
    const ParticleChannel x = p.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
    if (p.UsesSize3D())
        return ReadVector(p, x, i);
    const float s = p.Channel(x)[i];
    return Vector3f(s, s, s);
}

// Rotation and scale of `r` with `position` as translation.
Matrix4x4f PlacedMatrix(const Matrix3x3f& r, const Vector3f& position)
{
    Matrix4x4f m;
    m.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = r.Get(row, column);
    m.Get(0, 3) = position.x;
    m.Get(1, 3) = position.y;
    m.Get(2, 3) = position.z;
    return m;
}
} // namespace

void FillInheritedProperties(SubEmitterSpawnInfo& info, const ParticleSystemParticles& parent, size_t index, uint32_t mask)
{
    info.color = (mask & kInheritColor) ? parent.Colors()[index] : ColorRGBA32(255, 255, 255, 255);
    info.size = (mask & kInheritSize) ? ReadSize(parent, index) : Vector3f(1.0f, 1.0f, 1.0f);
    info.rotation = Vector3f(0.0f, 0.0f, 0.0f);
    info.axisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    if (mask & kInheritRotation)
    {
        const float z = parent.Channel(kParticleRotationZ)[index];
        info.rotation = parent.UsesRotation3D() ? ReadVector(parent, kParticleRotationX, index) : Vector3f(z, z, z);
        if (parent.UsesAxisOfRotation())
            info.axisOfRotation = ReadVector(parent, kParticleAxisOfRotationX, index);
    }
    info.lifetimeFactor = 1.0f;
    if (mask & kInheritLifetime)
        info.lifetimeFactor = (1.0f - parent.Channel(kParticleAge)[index] / 100.0f) / parent.Channel(kParticleInverseStartLifetime)[index];
}

Matrix3x3f SpawnOrientation(const Vector3f& velocity)
{
    const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    const Vector3f direction = length > 0.00001f ? velocity * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    const float d = std::fabs(direction.z);
    const Vector3f up = Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - d) + Vector3f(0.0f, 1.0f, 0.0f) * d;
    Matrix3x3f r;
    if (!LookRotationToMatrix(direction, up, r))
        r.SetIdentity();
    return r;
}

void ParticleSystem::EmitFromParentParticle(const SubEmitterSpawnInfo& spawn)
{
    InitialModule& initial = m_Shared.modules->m_InitialModule;
    alignas(16) float lifetimeRange[4];
    _mm_store_ps(lifetimeRange, initial.startLifetime.FindMinMax());
    // Particles spawned this early in the step would be gone before it ends.
    if (spawn.count == 0 || spawn.emission == nullptr || !(spawn.timeLeft < lifetimeRange[1]))
        return;

    ParticleSystemUpdateData data(*this);
    ParticleSystemParticles& particles = *m_Shared.particles;

    Matrix3x3f rotation = SpawnOrientation(spawn.velocity);
    rotation *= m_State.emitterRotation;
    Matrix4x4f emission = PlacedMatrix(rotation, spawn.position);
    Vector3f velocity = spawn.velocity;
    if (m_Settings.moveWithTransform != 1)
    {
        Matrix4x4f toSimulation;
        MultiplyMatrices3x4(m_State.worldToLocal, emission, toSimulation);
        emission = toSimulation;
        velocity = m_State.worldToLocal.MultiplyVector3(velocity);
    }
    const float scale[3] = {m_State.emitterScale.x, m_State.emitterScale.y, m_State.emitterScale.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            emission.Get(row, column) *= scale[column];

    float subStep = CalculateSubStep(true, m_Settings.useUnscaledTime, 0.0f);
    subStep = LongSpanStep(spawn.timeLeft, subStep, ReadDuration(m_Settings));

    initial.SetInheritedStartValues(spawn.color, spawn.size, spawn.rotation, spawn.axisOfRotation, spawn.lifetimeFactor);
    uint64_t count = spawn.count;
    size_t first = 0;
    const size_t written = ReserveNewParticles(initial.maxNumParticles, particles, count, first);
    if (count != 0)
    {
        const Vector3f& axis = spawn.axisOfRotation;
        const bool axisUnset = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z < 0.00001f;
        data.InitializeNewParticles(*spawn.emission, true, velocity, emission, particles, spawn.emittingTime, 0.0f, written,
            _mm_set1_ps(spawn.timeFactor), uint64_t(std::max<int64_t>(spawn.rateCount, 0)), count, axisUnset);
    }
    initial.SetInheritedStartValues(ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    if (count == 0)
    {
        particles.Resize(first);
        return;
    }

    // Advance the new particles alone to the end of the parent's step.
    float timeLeft = spawn.timeLeft;
    if (subStep > 0.0001f)
    {
        while (timeLeft >= subStep && particles.GetCount() > written)
        {
            const float left = timeLeft - subStep;
            if (!(left < timeLeft))
                break;
            timeLeft = left;
            StepSubRange(data, particles, written, &count, subStep);
        }
    }
    particles.CloseEmissionGap(written, first, particles.GetCount() > written ? particles.GetCount() - written : 0);
}
