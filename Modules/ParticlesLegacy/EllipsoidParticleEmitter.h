#pragma once
// The legacy emitter that gives birth inside an ellipsoid (or a shell of it) around itself.
#include "Modules/ParticlesLegacy/ParticleEmitter.h"

class EllipsoidParticleEmitter final : public ParticleEmitter
{
    DECLARE_OBJECT_CLASS(EllipsoidParticleEmitter, ParticleEmitter)
public:
    EllipsoidParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~EllipsoidParticleEmitter() override;

    void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int32_t firstIndex) override;

    Vector3f GetEllipsoid() const { return m_Ellipsoid; }
    void SetEllipsoid(const Vector3f& v) { m_Ellipsoid = FiniteVector(v); }
    float GetMinEmitterRange() const { return m_MinEmitterRange; }
    void SetMinEmitterRange(float v) { m_MinEmitterRange = FiniteOrZero(v); }

    static void InitializeClass();
    static void CleanupClass();

private:
    void SetupParticle(LegacyParticle& particle, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);

    Vector3f m_Ellipsoid = Vector3f(1.0f, 1.0f, 1.0f);
    float m_MinEmitterRange = 0.0f;
};

// Steps shared by both concrete emitters around their shape step: the birth moment within the
// last frame, the spread along the emitter's path, the random velocity, rotation, spin, colour
// and size, in the order (and with the number of draws) every replay depends on.
struct LegacyBirthCommon
{
    const ParticleEmitter& emitter;
    LegacyRand& rand;
    const Vector3f& emitterPos;
    const Vector3f& prevEmitterPos;
    float deltaTime;

    void Energy(LegacyParticle& particle) const;
    // The birth position on the emitter's path within the last frame, before the shape offset.
    void Interpolate(LegacyParticle& particle, const Vector3f& velocity) const;
    // Random velocity turned by the rotation.
    void AddRandomVelocity(LegacyParticle& particle, const Matrix3x3f& rotation) const;
    // Rotation, spin, colour and size.
    void Finish(LegacyParticle& particle) const;
};
