#pragma once
// What other subsystems ask of 3D physics' ray casts through GetRaycastInterface (null while the
// physics module is absent): single rays for cameras and lens flares, particle collision and the
// forces particles push onto bodies, and particle trigger tests.
// Threads: Raycast, RaycastAll, CollideParticles, TestParticleTriggers and GetHitGameObject may
// run on any thread while the physics scene is neither stepping nor syncing transforms (automatic
// transform sync off); ApplyParticleForces changes bodies and runs on the main thread.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Collider;
class GameObject;
struct Ray;
struct RaycastHit;

// The hit record lives in a higher layer, so its array is named with the alignment spelled out:
// the default would need the complete type. The physics module checks both name one type.
using RaycastHitArray = dynamic_array<RaycastHit, 16>;

// Four particles side by side, one lane each. Start is where a particle begins the step, end
// where it would arrive.
struct ParticleCollisionChunk
{
    int32_t particleIndex[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};

struct ParticleTriggerChunk
{
    int32_t user[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
    // 1 when the particle touches one of the colliders, else 0.
    int32_t result[4];
};

struct ParticleCollisionSettings
{
    uint32_t layerMask = ~0u;
    int32_t maxCollisionShapes = 256;
    float colliderForce = 0.0f;
    bool collidesWithDynamic = true;
    bool multiplyColliderForceByParticleSize = false;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByCollisionAngle = false;
};

struct ParticleVector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct ParticleCollisionRecord
{
    int32_t particleIndex = 0;
    ParticleVector3 start;
    // Unit length; zero for a particle at rest.
    ParticleVector3 direction;
    ParticleVector3 normal;
    ParticleVector3 contact;
    int32_t colliderInstanceID = 0;
    // The collider's body, or the collider itself when it has none.
    int32_t bodyOrColliderInstanceID = 0;
};

// The body is named by its instance id and found again when the force is applied, so a body
// destroyed in between receives nothing.
struct ParticleForceRecord
{
    ParticleVector3 force;
    ParticleVector3 position;
    int32_t bodyInstanceID = 0;
};

class RaycastInterface
{
public:
    virtual ~RaycastInterface() = default;
    // Collides the first particleCount particles of the chunks with the scene over one step;
    // nothing when the settings allow no collision shapes or the step is not finite and positive
    // (then only forces are skipped).
    virtual void CollideParticles(float timeStep, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount,
                                  const ParticleCollisionSettings& settings, dynamic_array<ParticleCollisionRecord>& collisions,
                                  dynamic_array<ParticleForceRecord>& forces) = 0;
    virtual void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) = 0;
    virtual void TestParticleTriggers(ParticleTriggerChunk* chunks, size_t chunkCount, Collider* const* colliders, size_t colliderCount) = 0;
    virtual bool Raycast(const Ray& ray, uint32_t layerMask, int triggerRule, RaycastHit& hit, float distance) = 0;
    // Appends every hit to the caller's array.
    virtual void RaycastAll(const Ray& ray, uint32_t layerMask, int triggerRule, RaycastHitArray& hits, float distance) = 0;
    // The hit collider's body's game object, else the collider's own; null without a collider.
    virtual GameObject* GetHitGameObject(const RaycastHit& hit) = 0;
};
