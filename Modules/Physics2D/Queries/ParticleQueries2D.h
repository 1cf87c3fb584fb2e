#pragma once
// Particles against 2D colliders in the x-y plane, four lanes a chunk: where swept circles first
// touch colliders (with the forces they push onto dynamic bodies), and which segments touch given
// colliders. Both read the world only; the forces are applied later on the main thread.
#include <cstddef>
#include "Runtime/Core/Modules/RaycastInterface.h"

class Collider2D;

namespace Physics2DQueries
{
void CollideParticles(float timeStep, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount, const ParticleCollisionSettings& settings,
                      dynamic_array<ParticleCollisionRecord>& collisions, dynamic_array<ParticleForceRecord>& forces);
void TestParticlesInColliders(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const* colliders, size_t colliderCount);
// Each force goes to its body when that body still exists and is dynamic.
void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces);
} // namespace Physics2DQueries
