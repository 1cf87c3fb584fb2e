#pragma once
// Tests particles against up to six colliders and acts on four events: inside a collider, outside
// all of them, entered since the last test, left since the last test. Each event is ignored, kills
// the particle, or lists its index for the "OnParticleTrigger" message.
//
// The collider slots are resolved on the main thread before an update job is scheduled
// (ResolveColliders); the job only uses the resolved pointers, and a collider's destruction waits
// for the particle jobs that may hold it, so a collider a script destroys is never read freed.
#include <cstddef>
#include <cstdint>
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Objects/PPtr.h"

class Component;
class Collider;
class Collider2D;
class ParticleSystemParticles;
class RaycastInterface;
class Physics2DModuleInterface;
struct Matrix4x4f;

enum TriggerAction : int32_t
{
    kTriggerActionIgnore = 0,
    kTriggerActionKill = 1,
    kTriggerActionCallback = 2,
};

// The order of the particle buffer's trigger lists.
enum TriggerEventList : int
{
    kTriggerListInside = 0,
    kTriggerListOutside = 1,
    kTriggerListEnter = 2,
    kTriggerListExit = 3,
};

constexpr int kTriggerColliderSlots = 6;

// The slots' colliders as the main thread found them for one update: the first collider of each
// slot's game object, by kind, with the instance ids they were found under.
struct TriggerColliders
{
    Collider* colliders3D[kTriggerColliderSlots] = {};
    InstanceID ids3D[kTriggerColliderSlots] = {};
    int32_t count3D = 0;
    Collider2D* colliders2D[kTriggerColliderSlots] = {};
    InstanceID ids2D[kTriggerColliderSlots] = {};
    int32_t count2D = 0;
};

// Where the particles are tested: positions are carried to world space unless the system
// simulates there (moveWithTransform 1).
struct TriggerTestSpace
{
    int32_t moveWithTransform;
    const Matrix4x4f* localToWorld;
};

class TriggerModule : public ParticleModule
{
public:
    static constexpr const char* kSerializedName = "TriggerModule";
    static const char* GetTypeString() { return kSerializedName; }
    static constexpr float kMinRadiusScale = 0.01f;
    // The end of life: the next ageing step takes the particle past it and removes it.
    static constexpr float kKilledAge = 100.0f;

    // Off, kill inside, ignore the rest, radius scale 1; the slots are left alone.
    void Reset();
    // Radius scale at least 0.01 (NaN too); the actions are kept as stored.
    void CheckConsistency();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Main thread: resolves the slots in order.
    void ResolveColliders(TriggerColliders& out) const;
    // One step's test of particles [begin, count) moved over `dt`, and its actions. The queries
    // are the physics modules' (either may be null: that kind then touches nothing).
    void Update(const TriggerColliders& colliders, const TriggerTestSpace& space, RaycastInterface* raycast, Physics2DModuleInterface* physics2D,
        ParticleSystemParticles& particles, size_t begin, float dt) const;

    PPtr<Component> collisionShapes[kTriggerColliderSlots];
    int32_t inside = kTriggerActionKill;
    int32_t outside = kTriggerActionIgnore;
    int32_t enter = kTriggerActionIgnore;
    int32_t exit = kTriggerActionIgnore;
    float radiusScale = 1.0f;

private:
    bool KeepsState() const { return enter == kTriggerActionCallback || exit == kTriggerActionCallback || exit == kTriggerActionKill; }
    void ApplyActions(const uint32_t* entries, size_t count, ParticleSystemParticles& particles) const;
    void ApplyWithoutColliders(ParticleSystemParticles& particles) const;
};

template<class Module>
class ParticleModuleRowsHandler;
// Two rows: enabled and radiusScale.
extern ParticleModuleRowsHandler<TriggerModule> g_TriggerModulePropertyHandler;
