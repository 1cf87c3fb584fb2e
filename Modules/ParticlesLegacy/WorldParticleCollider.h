#pragma once
// The legacy component that bounces the particles of the emitter on its game object off the 3D
// physics world: one ray per moving particle along this frame's travel. Without physics (no ray
// interface) it does nothing. Collision messages are queued during the pass and sent once the
// emitters have finished with their particle arrays, so a handler may change or destroy them.
// Main thread only.
#include "Modules/ParticlesLegacy/LegacyParticleTypes.h"
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Objects/Component.h"

class WorldParticleCollider final : public Component
{
    DECLARE_OBJECT_CLASS(WorldParticleCollider, Component)
public:
    WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WorldParticleCollider() override;
    void Reset() override;

    void UpdateParticleCollider(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime);

    void SetBounceFactor(float v) { m_BounceFactor = v; }
    void SetCollisionEnergyLoss(float v) { m_CollisionEnergyLoss = v; }
    void SetMinKillVelocity(float v) { m_MinKillVelocity = v; }
    void SetCollidesWith(uint32_t mask) { m_CollidesWith.m_Bits = mask; }
    void SetSendCollisionMessage(bool v) { m_SendCollisionMessage = v; }
    float GetBounceFactor() const { return m_BounceFactor; }
    float GetCollisionEnergyLoss() const { return m_CollisionEnergyLoss; }
    float GetMinKillVelocity() const { return m_MinKillVelocity; }
    uint32_t GetCollidesWith() const { return m_CollidesWith.m_Bits; }
    bool GetSendCollisionMessage() const { return m_SendCollisionMessage; }

private:
    float m_MinKillVelocity = 0.0f;
    float m_BounceFactor = 0.5f;
    float m_CollisionEnergyLoss = 0.0f;
    BitField m_CollidesWith = BitField(0xFFFFFFFFu);
    bool m_SendCollisionMessage = false;
};

// Sends the queued "OnParticleCollision" pairs in the order they were recorded: first to the
// collider's game object with the hit one as argument, then the other way round. Game objects
// destroyed meanwhile are skipped.
void FlushLegacyParticleCollisionMessages();
