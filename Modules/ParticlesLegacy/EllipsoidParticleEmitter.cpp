/*
 * Gives newly added legacy particles their energy, position, velocity, spin, colour and size, with
 * positions spread through an ellipsoid around the emitter. SetupParticles walks the new end of
 * the array, and SetupParticle places each particle, calling the LegacyBirthCommon steps before
 * and after its own offset. These steps draw from one random stream passed by reference, so
 * adding, dropping or reordering a draw changes the values of every later particle.
 */
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"

#include <cmath>
#include "Modules/ParticlesLegacy/LegacyParticleClasses.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/Transfer.h"

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
EllipsoidParticleEmitter::~EllipsoidParticleEmitter() = default;

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_Ellipsoid);
    TRANSFER(m_MinEmitterRange);
    // Only a read passes the values through the finite helpers; a write stores them as they are.
    if constexpr (TransferFunction::kIsReading)
    {
        m_Ellipsoid = FiniteVector(m_Ellipsoid);
        m_MinEmitterRange = FiniteOrZero(m_MinEmitterRange);
    }
}
IMPLEMENT_TRANSFERS(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::InitializeClass()
{
    RegisterLegacyReseed(&ReseedEllipsoidRandom);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    // Must name the same function that InitializeClass registered.
    UnregisterLegacyReseed(&ReseedEllipsoidRandom);
}

void LegacyBirthCommon::Energy(LegacyParticle& particle) const
{
    emitter.InitParticleEnergy(rand, particle, deltaTime);
}

// Sets the position outright, so it has to run before any offset is added. One draw moves the
// particle along its velocity for part of the frame, and a second picks a point on the emitter's
// path. With r0 = 0.25 and a step of 0.1 s, a speed of 10 adds 0.75.
void LegacyBirthCommon::Interpolate(LegacyParticle& particle, const Vector3f& velocity) const
{
    particle.position = prevEmitterPos;
    const float r0 = rand.GetFloat();
    particle.position += velocity * ((1.0f - r0) * deltaTime);
    const float r1 = rand.GetFloat();
    particle.position += (emitterPos - prevEmitterPos) * r1;
}

void LegacyBirthCommon::AddRandomVelocity(LegacyParticle& particle, const Matrix3x3f& rotation) const
{
    const Vector3f rnd = emitter.GetRndVelocity();
    const float z = 1.0f - 2.0f * rand.GetFloat();
    const float a = kLegacyTwoPi * (1.0f - rand.GetFloat());
    const float s = std::sqrt(1.0f - z * z);
    // The cube root spreads points evenly through the volume instead of crowding them at the
    // centre: a draw of 0.125 gives half the radius.
    const float k = std::pow(rand.GetFloat(), 1.0f / 3.0f);
    const Vector3f offset(s * std::cos(a) * k * rnd.x, s * std::sin(a) * k * rnd.y, z * k * rnd.z);
    particle.velocity += RotateVector(rotation, offset);
}

void LegacyBirthCommon::Finish(LegacyParticle& particle) const
{
    // The draw happens only when random rotation is on, so this setting also shifts all later
    // draws.
    particle.rotation = emitter.GetRndRotation() ? kLegacyTwoPi * (1.0f - rand.GetFloat()) : 0.0f;
    const float r = rand.GetFloat();
    const float rnd = emitter.GetRndAngularVelocity();
    // The random part runs from -rnd to +rnd: with rnd = 40 and r = 0.25 it is 30 - 10 = 20. The
    // sum is then turned from degrees into radians.
    particle.angularVelocity = (emitter.GetAngularVelocity() + (rnd * (1.0f - r) - rnd * r)) / 360.0f * kLegacyTwoPi;
    particle.color = ColorRGBA32(255, 255, 255, 255);
    const float rs = rand.GetFloat();
    particle.size = emitter.GetMinSize() * rs + emitter.GetMaxSize() * (1.0f - rs);
}

namespace
{
// Very short vectors give zero, which avoids a division by zero for an offset at the centre.
Vector3f UnitOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

void EllipsoidParticleEmitter::SetupParticle(LegacyParticle& particle, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime)
{
    LegacyBirthCommon common{*this, GetEllipsoidRand(), m_EmitterPos, m_PrevEmitterPos, deltaTime};
    LegacyRand& rand = common.rand;
    common.Energy(particle);
    common.Interpolate(particle, velocity);

    const float z = 1.0f - 2.0f * rand.GetFloat();
    const float a = kLegacyTwoPi * (1.0f - rand.GetFloat());
    const float s = std::sqrt(1.0f - z * z);
    const float r = rand.GetFloat();
    // The range applies before the cube root: m_MinEmitterRange = 0.125 keeps particles outside
    // half the radius, and 1 puts them all on the surface.
    const float k = std::pow(m_MinEmitterRange * r + (1.0f - r), 1.0f / 3.0f);
    const Vector3f offset(s * std::cos(a) * m_Ellipsoid.x * k, s * std::sin(a) * m_Ellipsoid.y * k, z * m_Ellipsoid.z * k);
    particle.position += RotateVector(rotation, offset);
    // An assignment, so it must come before the random and tangent parts that add to it.
    particle.velocity = velocity;

    common.AddRandomVelocity(particle, rotation);

    // Tangent directions of the unturned offset; the second is (x, 0, −y), kept as stored data
    // has always been played.
    const Vector3f t1 = UnitOrZero(Vector3f(offset.z, 0.0f, -offset.x));
    const Vector3f t2 = UnitOrZero(Vector3f(offset.x, 0.0f, -offset.y));
    const Vector3f t3 = UnitOrZero(offset);
    particle.velocity += RotateVector(rotation, t1 * m_TangentVelocity.x) + RotateVector(rotation, t2 * m_TangentVelocity.y) +
                         RotateVector(rotation, t3 * m_TangentVelocity.z);

    common.Finish(particle);
}

void EllipsoidParticleEmitter::SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int32_t firstIndex)
{
    const float deltaTime = GetTimeManager().GetDeltaTime();
    // Particles before firstIndex are already alive and keep their state.
    for (size_t i = size_t(firstIndex); i < particles.size(); ++i)
    {
        SetupParticle(particles[i], velocity, rotation, deltaTime);
        // The bounds only grow here, to take in each new position.
        m_Info.aabb.Encapsulate(particles[i].position);
    }
}
