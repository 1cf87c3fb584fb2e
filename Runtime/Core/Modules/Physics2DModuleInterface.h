#pragma once
// What other subsystems ask of 2D physics through GetPhysics2DInterface (null while the 2D
// physics module is absent). The 2D module derives its manager from this class.
#include <cstddef>
#include "Runtime/Core/Modules/RaycastInterface.h"

class Collider2D;

class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;
    // For every chunk lane (padding lanes too), the segment from the start to the end point (x and
    // y only; z and the radius are ignored) is tested against each collider; a touch sets the
    // lane's result to 1. Results are only set, never cleared. Nothing happens while the world is
    // empty or in the middle of its own step.
    virtual void TestParticleSegments(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const* colliders, size_t colliderCount) = 0;
    // Particle collision in the x-y plane, with the arguments and records of
    // RaycastInterface::CollideParticles: one record per lane that hits a collider (z of the
    // direction and normal 0), and force records for moving bodies. Nothing happens while the
    // world cannot answer queries, which is all a world without particle support does.
    virtual void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&,
                                  dynamic_array<ParticleCollisionRecord>&, dynamic_array<ParticleForceRecord>&)
    {
    }
    // Adds each record's force to its body when that body still exists and is dynamic (main thread).
    virtual void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) {}
};
