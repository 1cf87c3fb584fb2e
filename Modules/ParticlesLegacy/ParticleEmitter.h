#pragma once
// The abstract legacy emitter: how many particles to emit per update, their base velocity, the
// particle limit, explicit reading, writing and emission of particles, and the per-frame update
// that also drives the animator, the world collider and the renderer on the same game object.
// Where a particle is born is the concrete emitters' business (SetupParticles). Every emitter
// whose game object is active sits in one list, updated in the order the emitters joined.
// Main thread only.
#include "Modules/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/Component.h"

class ParticleEmitter : public Component
{
    DECLARE_OBJECT_CLASS(ParticleEmitter, Component)
public:
    ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override { m_Enabled = enabled; }

    // One full update: emission, animator, collider, renderer; then the collision messages.
    void Update(float deltaTime);
    void TimedEmit(float deltaTime);
    void EmitParticles(int32_t count, float invDeltaTime);
    // Appends one particle with exactly these values; nothing on a full emitter.
    void EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color,
                      float rotationDegrees, float angularVelocityDegrees);
    // Script particles are 15 floats each (rotations in degrees, colours in 0..1).
    void ReadParticles(float* buffer, int32_t first, int32_t count) const;
    void WriteParticles(const float* buffer, int32_t count);
    void ClearParticles();
    void SetEmit(bool emit);
    void ResetEmitterPos();
    void UpdateManagerState(bool active);
    Vector3f GetEmissionVelocity(float invDeltaTime);
    void InitParticleEnergy(LegacyRand& rand, LegacyParticle& particle, float deltaTime) const;

    // Initialises every particle from firstIndex to the end and grows m_Info.aabb by each.
    virtual void SetupParticles(ParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, int32_t firstIndex) = 0;

    ParticleArray& GetParticles() { return m_Particles; }
    const ParticleArray& GetParticles() const { return m_Particles; }
    EmitterParticleInfo& GetInfo() { return m_Info; }
    bool IsInEmitterList() const { return m_ListNext != nullptr; }

    // Settings. Setters store a non-finite value as 0 (and, where a negative one makes no sense,
    // a negative one as 0), so no count or reservation is ever made from NaN.
    bool GetEmit() const { return m_Emit; }
    float GetMinSize() const { return m_MinSize; }
    float GetMaxSize() const { return m_MaxSize; }
    float GetMinEnergy() const { return m_MinEnergy; }
    float GetMaxEnergy() const { return m_MaxEnergy; }
    float GetMinEmission() const { return m_MinEmission; }
    float GetMaxEmission() const { return m_MaxEmission; }
    float GetEmitterVelocityScale() const { return m_EmitterVelocityScale; }
    Vector3f GetWorldVelocity() const { return m_WorldVelocity; }
    Vector3f GetLocalVelocity() const { return m_LocalVelocity; }
    Vector3f GetRndVelocity() const { return m_RndVelocity; }
    Vector3f GetTangentVelocity() const { return m_TangentVelocity; }
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    bool GetRndRotation() const { return m_RndRotation; }
    float GetAngularVelocity() const { return m_AngularVelocity; }
    float GetRndAngularVelocity() const { return m_RndAngularVelocity; }
    bool GetOneShot() const { return m_OneShot; }
    float GetEmissionFrac() const { return m_EmissionFrac; }

    void SetMinSize(float v) { m_MinSize = NonNegative(v); }
    void SetMaxSize(float v) { m_MaxSize = NonNegative(v); }
    void SetMinEnergy(float v) { m_MinEnergy = NonNegative(v); }
    void SetMaxEnergy(float v) { m_MaxEnergy = NonNegative(v); }
    void SetMinEmission(float v) { m_MinEmission = NonNegative(v); }
    void SetMaxEmission(float v) { m_MaxEmission = NonNegative(v); }
    void SetEmitterVelocityScale(float v) { m_EmitterVelocityScale = FiniteOrZero(v); }
    void SetWorldVelocity(const Vector3f& v) { m_WorldVelocity = FiniteVector(v); }
    void SetLocalVelocity(const Vector3f& v) { m_LocalVelocity = FiniteVector(v); }
    void SetRndVelocity(const Vector3f& v) { m_RndVelocity = FiniteVector(v); }
    void SetTangentVelocity(const Vector3f& v) { m_TangentVelocity = FiniteVector(v); }
    void SetUseWorldSpace(bool v) { m_UseWorldSpace = v; }
    void SetRndRotation(bool v) { m_RndRotation = v; }
    void SetAngularVelocity(float v) { m_AngularVelocity = FiniteOrZero(v); }
    void SetRndAngularVelocity(float v) { m_RndAngularVelocity = NonNegative(v); }
    void SetOneShot(bool v) { m_OneShot = v; }

    // The list of emitters on active game objects, in joining order.
    static ParticleEmitter* GetFirstInList();
    ParticleEmitter* GetNextInList() const;

protected:
    static float NonNegative(float v) { return v > 0.0f && v <= 3.4028235e38f ? v : 0.0f; }
    static Vector3f FiniteVector(const Vector3f& v) { return Vector3f(FiniteOrZero(v.x), FiniteOrZero(v.y), FiniteOrZero(v.z)); }
    // Non-finite stored settings become 0 after every read.
    void SanitizeSettings();
    class Transform* GetTransformPtr() const;

    Vector3f m_EmitterPos = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_PrevEmitterPos = Vector3f(0.0f, 0.0f, 0.0f);
    ParticleArray m_Particles;
    EmitterParticleInfo m_Info;
    float m_EmissionFrac = 0.0f;
    float m_MinSize = 0.1f, m_MaxSize = 0.1f;
    float m_MinEnergy = 3.0f, m_MaxEnergy = 3.0f;
    float m_MinEmission = 50.0f, m_MaxEmission = 50.0f;
    float m_EmitterVelocityScale = 0.05f;
    Vector3f m_WorldVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_LocalVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TangentVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_RndVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    bool m_UseWorldSpace = true;
    bool m_RndRotation = false;
    float m_RndAngularVelocity = 0.0f;
    float m_AngularVelocity = 0.0f;
    bool m_Enabled = true;
    bool m_Emit = true;
    bool m_OneShot = false;
    bool m_FirstEmission = true;

private:
    void UpdateWithoutMessages(float deltaTime);
    void Unlink();
    friend void UpdateAllParticleEmittersWith(float deltaTime, bool worldPlaying);

    ParticleEmitter* m_ListPrev = nullptr;
    ParticleEmitter* m_ListNext = nullptr;
};

// The module's per-frame step: nothing while the world is not playing or for a delta time below
// 0.0001 s; otherwise every listed emitter's update, in list order.
void UpdateAllParticleEmitters();
// The same walk with an explicit delta time and playing state (the frame step reads the clock).
void UpdateAllParticleEmittersWith(float deltaTime, bool worldPlaying);
