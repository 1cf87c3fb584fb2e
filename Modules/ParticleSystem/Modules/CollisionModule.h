#pragma once
// Makes particles collide with up to six planes, each given by a Transform's position and up
// axis, or with the colliders of the physics scene. A collision dampens and bounces the particle,
// takes part of its lifetime, kills it outside a speed range and may record an event for scripts.
//
// Stored version 3. Version 1 kept "dampen", "bounce" and "energyLossOnCollision" as plain floats;
// version 2 and older in world mode with 3D physics load a radius scale of 0.01.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Objects/PPtr.h"

class Transform;
class Physics2DModuleInterface;
class RaycastInterface;
class CollisionPlaneCache;
class SafeBinaryRead;
class ParticleSystemMainSettings;
class ParticleSystemParticles;
struct ParticleSystemState;
struct ParticleSystemUpdateData;

enum ParticleCollisionType : int32_t
{
    kCollisionTypePlanes = 0,
    kCollisionTypeWorld = 1,
};

enum ParticleCollisionMode : int32_t
{
    kCollisionMode3D = 0,
    kCollisionMode2D = 1,
};

enum ParticleCollisionQuality : int32_t
{
    kCollisionQualityHigh = 0,
    kCollisionQualityMedium = 1,
    kCollisionQualityLow = 2,
};

constexpr int kCollisionPlaneSlots = 6;

// A plane in use for one step: n · p + distance is positive in front of it.
struct CollisionPlane
{
    float nx, ny, nz;
    float distance;
    int32_t instanceId;
};

// One colliding particle of a step. Normal and contact are in the simulation space; origin and
// travel key the surface cache only.
struct CollisionHit
{
    int32_t index;
    float origin[3];
    float travel[3];
    float normal[3];
    float contact[3];
    int32_t colliderInstanceId;
    int32_t receiverInstanceId;
};

// What the response of one step works on besides the module's own settings.
struct CollisionResponseContext
{
    ParticleSystemParticles* particles;
    // 1 when the system simulates in world space; otherwise events are carried to world space.
    int32_t moveWithTransform;
    const ParticleSystemState* state;
    // Null unless events are recorded.
    ParticleCollisionEventList* events;
    // Re-checks every hit against the particle's own displacement (cached surfaces).
    bool revalidate;
    // Gives the collision sub-emitter rows; null for none.
    ParticleSystemUpdateData* updateData = nullptr;
};

class CollisionModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "CollisionModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr int kStoredVersion = 3;
    static constexpr float kMinRadiusScale = 0.01f;
    static constexpr float kMinVoxelSize = 0.01f;
    // The age percentage just above 100, at which a particle is removed.
    static constexpr float kKilledAge = 100.00001f;

    CollisionModule();
    ~CollisionModule() override;
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;

    // Off, planes, 3D, High; the planes, the cache and the random generator are left alone.
    void Reset();
    // Curve scalars and kill speeds into range, radius scale and voxel size at least 0.01 (a NaN
    // voxel size becomes 0.5); type, mode, quality and the layer mask are kept as stored.
    void CheckConsistency();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // One step's collisions of the particles [start, count) after they moved by `dt`: detection,
    // the response and the sorting of the recorded events. Runs in the system's update.
    void Process(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t start, float dt);

    // World detection over [start, count): the query window (all of it at High quality) goes to
    // `raycast` (3D) or else `physics2D`, whose hits are also stored in the cache; the rest is
    // answered from the cache. Moves the state's window start on and keeps the unspent budget.
    // Nothing without either.
    void DetectWorldCollisions(RaycastInterface* raycast, int32_t moveWithTransform, ParticleSystemState& state,
        const ParticleSystemParticles& particles, size_t start, float dt, dynamic_array<CollisionHit>& hits,
        Physics2DModuleInterface* physics2D = nullptr);
    // Cache answers for [first, end).
    void DetectCachedCollisions(int32_t moveWithTransform, const ParticleSystemState& state, const ParticleSystemParticles& particles,
        size_t first, size_t end, float dt, dynamic_array<CollisionHit>& hits) const;
    // The cache that world collision uses now: only world type 1 below High quality has one.
    CollisionPlaneCache* ActiveCache() const { return type == kCollisionTypeWorld && quality > 0 ? m_Cache : nullptr; }

    // Lane k of `random` starts from randomSeed + 367·k.
    void SeedRandom(const ParticleSystemMainSettings& settings);

    // The voxel size the cache keys use: at least 0.01 whatever a script wrote, NaN giving 0.5.
    float GetUsableVoxelSize() const;
    // Collects the planes of the existing transforms in slot order, in world space; returns the
    // count written to `out` (room for kCollisionPlaneSlots). Creates the cache on first need.
    int PreparePlanes(CollisionPlane* out);
    // Brings world-space planes into a local simulation space; `worldToLocal` and its inverse
    // `localToWorld` carry points and normals (the inverse transpose, so scaled spaces keep them
    // perpendicular).
    static void ConvertPlanesToSimulationSpace(CollisionPlane* planes, int count, const ParticleSystemState& state);
    // Appends a hit for each particle of [start, count) that touches or has passed a plane; the
    // first qualifying plane in list order wins.
    void DetectPlaneCollisions(const CollisionPlane* planes, int planeCount, const ParticleSystemParticles& particles, size_t start,
        dynamic_array<CollisionHit>& hits) const;
    // Reflects, dampens and ages every hit particle, kills those outside the speed range and
    // records events. Advances `random` three steps per four hits.
    void ResolveCollisions(const dynamic_array<CollisionHit>& hits, const CollisionResponseContext& context, float dt);
    // size × 0.5 × radiusScale, size being the largest axis of the current (else start) size.
    float CollisionRadius(const ParticleSystemParticles& particles, size_t index) const;

    CollisionPlaneCache* GetCache() const { return m_Cache; }

    int32_t type = kCollisionTypePlanes;
    int32_t collisionMode = kCollisionMode3D;
    float colliderForce = 0.0f;
    bool multiplyColliderForceByCollisionAngle = true;
    bool multiplyColliderForceByParticleSpeed = false;
    bool multiplyColliderForceByParticleSize = false;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    float radiusScale = 1.0f;
    bool collidesWithDynamic = true;
    bool interiorCollisions = false;
    int32_t maxCollisionShapes = 256;
    BitField collidesWith{0xFFFFFFFFu};
    int32_t quality = kCollisionQualityHigh;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    PPtr<Transform> planes[kCollisionPlaneSlots];
    Random4 random;

private:
    void ConvertOldData(SafeBinaryRead& transfer);

    CollisionPlaneCache* m_Cache = nullptr;
};

template<class Module>
class ParticleModuleRowsHandler;
// Twelve animated values: enabled, the three curves' scalar and minScalar, the kill speeds, the
// dynamic-collider switch (a float row read and written as a bool), radius scale, collider force.
extern ParticleModuleRowsHandler<CollisionModule> g_CollisionModulePropertyHandler;
