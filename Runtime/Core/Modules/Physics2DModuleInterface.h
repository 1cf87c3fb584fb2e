#pragma once
// What other subsystems ask of 2D physics through GetPhysics2DInterface (null while the 2D
// physics module is absent). The 2D module derives its manager from this class.
#include <cstddef>

class Collider2D;
struct ParticleTriggerChunk;

class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;
    // For every chunk lane (padding lanes too), the segment from the start to the end point (x and
    // y only; z and the radius are ignored) is tested against each collider; a touch sets the
    // lane's result to 1. Results are only set, never cleared. Nothing happens while the world is
    // empty or in the middle of its own step.
    virtual void TestParticleSegments(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const* colliders, size_t colliderCount) = 0;
};
