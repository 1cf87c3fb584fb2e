#pragma once
// The physics module's answer to the raycast interface: rays through the scene queries, and
// particles collided four at a time against the candidate shapes of one box overlap.
#include "Runtime/Core/Modules/RaycastInterface.h"

class PhysicsRaycast : public RaycastInterface
{
public:
    void CollideParticles(float timeStep, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount,
                          const ParticleCollisionSettings& settings, dynamic_array<ParticleCollisionRecord>& collisions,
                          dynamic_array<ParticleForceRecord>& forces) override;
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) override;
    void TestParticleTriggers(ParticleTriggerChunk* chunks, size_t chunkCount, Collider* const* colliders, size_t colliderCount) override;
    bool Raycast(const Ray& ray, uint32_t layerMask, int triggerRule, RaycastHit& hit, float distance) override;
    void RaycastAll(const Ray& ray, uint32_t layerMask, int triggerRule, RaycastHitArray& hits, float distance) override;
    GameObject* GetHitGameObject(const RaycastHit& hit) override;
};
