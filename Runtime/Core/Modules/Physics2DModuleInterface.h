#pragma once
// What other subsystems ask of 2D physics through GetPhysics2DModule. The 2D module derives its
// manager from this class; the base answers while the module is absent, as an empty 2D world.
#include <cstddef>
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RaycastInterface.h"

class Collider2D;
class GameObject;
class Object;
struct Ray;
struct RaycastHit2D;
struct RTTI;

class Physics2DModuleInterface
{
public:
    virtual ~Physics2DModuleInterface() = default;
    // One automatic fixed step, and the pose pass after the fixed steps of a frame.
    virtual void FixedUpdate() {}
    virtual void InterpolatePoses() {}
    // The script-side object of a collision message's native argument; null while none can be made.
    virtual void* CreateCollision2D(const void*) { return nullptr; }
    // The parameter record the module's collision messages carry, which scripts receive as
    // "Collision2D"; null for a world that delivers none.
    virtual const RTTI* GetCollision2DParameterType() const { return nullptr; }
    // Whether the 3D ray (normalised direction) hits a 2D collider on the mask's layers within the
    // distance, filling one hit.
    virtual bool IntersectRay(const Ray&, uint32_t, RaycastHit2D&, float) { return false; }
    // The game object of the hit collider's body, or of the collider; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit2D&) { return nullptr; }
    // For every chunk lane (padding lanes too), the segment from the start to the end point (x and
    // y only; z and the radius are ignored) is tested against each collider; a touch sets the
    // lane's result to 1. Results are only set, never cleared. Nothing happens while the world is
    // empty or in the middle of its own step.
    virtual void TestParticleSegments(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const* colliders, size_t colliderCount)
    {
        (void)chunks, (void)chunkCount, (void)colliders, (void)colliderCount;
    }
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
    // The body's velocity (x, y), and whether it is kinematic; (0, 0) and false for another object.
    virtual void GetRigidbodyVelocity(Object&, float velocity[2]) { velocity[0] = velocity[1] = 0.0f; }
    virtual bool IsKinematic(Object&) { return false; }
    // Pushes changed Transforms into the world when automatic synchronisation is on; readers of
    // body poses and queries call this first.
    virtual void AutoSyncTransforms() {}
    virtual void SetAutoSyncTransforms(bool) {}
    virtual bool GetAutoSyncTransforms() { return false; }
};

// The 2D physics module's interface, or the base class's answers while the module is absent.
inline Physics2DModuleInterface& GetPhysics2DModule()
{
    return ModuleOrNullObject(GetPhysics2DInterface());
}
