// The module interface's query operations.
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Queries/ParticleQueries2D.h"
#include "Modules/Physics2D/Queries/Physics2DQueries.h"
#include "Modules/Physics2D/Rigidbody2D.h"

bool Physics2DManager::IntersectRay(const Ray& ray, uint32_t layerMask, RaycastHit2D& hit, float distance)
{
    // Asks for a single record, so the hit is the one nearest in depth along the ray. When nothing
    // is struck, no record is copied and hit keeps what the caller had in it. The cast to signed
    // leaves the mask's bits as they are.
    return Physics2DQueries::GetRayIntersection(ray, int32_t(layerMask), nullptr, &hit, 1, distance) > 0;
}

GameObject* Physics2DManager::GetHitGameObject(const RaycastHit2D& hit)
{
    // A record without a collider stands for no hit and gives null.
    if (!hit.collider)
        return nullptr;
    // The body's object takes precedence, so a hit on a child object's collider answers with the
    // object that carries the body.
    if (Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false))
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

void Physics2DManager::TestParticleSegments(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const* colliders, size_t colliderCount)
{
    Physics2DQueries::TestParticlesInColliders(chunks, chunkCount, colliders, colliderCount);
}

void Physics2DManager::CollideParticles(float timeStep, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount,
                                        const ParticleCollisionSettings& settings, dynamic_array<ParticleCollisionRecord>& collisions,
                                        dynamic_array<ParticleForceRecord>& forces)
{
    Physics2DQueries::CollideParticles(timeStep, chunks, chunkCount, particleCount, settings, collisions, forces);
}

void Physics2DManager::ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) { Physics2DQueries::ApplyParticleForces(forces); }
