#pragma once
// The legacy component that ages and moves the particles of the emitter on its game object:
// energy countdown and removal, five colour keys over the life, damping, force, random force,
// rotation of the velocity, growth, spin, the emitter's box, and autodestruct of the game object
// once its particles have come and gone. All animators share one generator. Main thread only.
#include "Modules/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/Component.h"

class ParticleAnimator final : public Component
{
    DECLARE_OBJECT_CLASS(ParticleAnimator, Component)
public:
    ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleAnimator() override;

    void UpdateAnimator(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime);
    bool IsAutodestructDue(const EmitterParticleInfo& info) const;
    void GetColorAnimation(ColorRGBAf out[5]) const;
    void SetColorAnimation(const ColorRGBAf colors[5]);

    bool GetDoesAnimateColor() const { return m_DoesAnimateColor; }
    void SetDoesAnimateColor(bool v) { m_DoesAnimateColor = v; }
    Vector3f GetWorldRotationAxis() const { return m_WorldRotationAxis; }
    void SetWorldRotationAxis(const Vector3f& v) { m_WorldRotationAxis = v; }
    Vector3f GetLocalRotationAxis() const { return m_LocalRotationAxis; }
    void SetLocalRotationAxis(const Vector3f& v) { m_LocalRotationAxis = v; }
    Vector3f GetRndForce() const { return m_RndForce; }
    void SetRndForce(const Vector3f& v) { m_RndForce = v; }
    Vector3f GetForce() const { return m_Force; }
    void SetForce(const Vector3f& v) { m_Force = v; }
    float GetDamping() const { return m_Damping; }
    void SetDamping(float v) { m_Damping = v; }
    float GetSizeGrow() const { return m_SizeGrow; }
    void SetSizeGrow(float v) { m_SizeGrow = v; }
    int32_t GetAutodestructState() const { return m_Autodestruct; }
    void SetAutodestruct(bool v) { m_Autodestruct = v ? 1 : 0; }
    bool GetStopSimulation() const { return m_StopSimulation; }
    void SetStopSimulation(bool v) { m_StopSimulation = v; }
    const ColorRGBA32* GetColorKeys() const { return m_ColorAnimation; }

    static void InitializeClass();
    static void CleanupClass();

private:
    void Simulate(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime);

    Vector3f m_WorldRotationAxis = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_LocalRotationAxis = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_RndForce = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Force = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Damping = 1.0f;
    float m_SizeGrow = 0.0f;
    ColorRGBA32 m_ColorAnimation[5] = {ColorRGBA32(255, 255, 255, 10), ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 255),
                                       ColorRGBA32(255, 255, 255, 180), ColorRGBA32(255, 255, 255, 10)};
    int32_t m_Autodestruct = 0;  // 0 off, 1 on, 2 armed (the emitter has had live particles)
    bool m_DoesAnimateColor = true;
    bool m_StopSimulation = false;
};

// The blend of two packed colours with weight 0..255 toward b, on the 32-bit words.
inline uint32_t BlendPackedColors(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t low = ((a & 0x00FF00FFu) + ((((b & 0x00FF00FFu) - (a & 0x00FF00FFu)) * w) >> 8)) & 0x00FF00FFu;
    const uint32_t high = ((((b >> 8) & 0x00FF00FFu) - ((a >> 8) & 0x00FF00FFu)) * w + (a & 0xFF00FF00u)) & 0xFF00FF00u;
    return low | high;
}
