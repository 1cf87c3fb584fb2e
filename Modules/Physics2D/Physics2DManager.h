#pragma once
// The one object that runs 2D physics for the player: it owns the world and its ground body,
// steps the world per fixed step or on request, keeps the rigid bodies by hierarchy depth for the
// write-back, and answers the module interface other areas reach 2D physics through.
// Threads: main thread only.
#include <cstdint>
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace Physics2DKit
{
class b2World;
class b2Body;
}

class Rigidbody2D;
class Rigidbody2DMotionState;

class Physics2DManager : public Physics2DModuleInterface, public Physics2DKit::b2ContactListener
{
public:
    static const int kDepthListCount = 64;

    explicit Physics2DManager(MemLabelIdentifier label);
    ~Physics2DManager() override;

    // Module interface.
    void FixedUpdate() override;
    void InterpolatePoses() override;
    void TestParticleSegments(ParticleTriggerChunk*, size_t, Collider2D* const*, size_t) override {}
    void GetRigidbodyVelocity(Object& body, float velocity[2]) override;
    bool IsKinematic(Object& body) override;
    void AutoSyncTransforms() override;
    void SetAutoSyncTransforms(bool value) override;
    bool GetAutoSyncTransforms() override;

    void CreateWorld(const Vector2f& gravity);
    void DestroyWorld();
    // A world holding nothing but its bare ground body is made anew with the settings' gravity.
    void RecreateWorldIfEmpty();
    bool IsWorldEmpty() const;
    Physics2DKit::b2World* GetWorld() const { return m_World; }
    Physics2DKit::b2Body* GetGroundBody() const { return m_GroundBody; }

    // One step of the given length; false (with a warning) for a negative or non-finite step and
    // from inside a step's callbacks. Nothing happens, answering true, without a world or on an
    // empty one.
    bool Simulate(float step);
    bool IsSimulating() const { return m_InSimulation; }
    // Pushes every changed Transform of a body into the world.
    void SyncTransforms();
    // The pose pass for the given current time (seconds), against the last simulation's time.
    void InterpolatePosesAt(double now);

    // Links the body into the depth list of its Transform's depth (63 and deeper share one).
    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    void MarkInterpolationListDirty() { m_InterpolationListDirty = true; }
    // The step length a kinematic move is spread over: the fixed delta time, or 0 when it is
    // not a finite positive length (the move then changes nothing).
    float GetMoveStep() const;
    int32_t GetBodyTransformSystem() const { return m_BodyTransformSystem; }
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastSimulationStep() const { return m_LastSimulationStep; }

private:
    void WriteBack(Rigidbody2D& body, int depth);
    void ClearTransformChanges();


    MemLabelIdentifier m_Label;
    Physics2DKit::b2World* m_World = nullptr;
    Physics2DKit::b2Body* m_GroundBody = nullptr;
    Physics2DKit::b2ContactFilter* m_ContactFilter = nullptr;
    IntrusiveList2D<Rigidbody2D> m_BodyLists[kDepthListCount];
    IntrusiveList2D<Rigidbody2DMotionState> m_InterpolationList;
    int32_t m_BodyTransformSystem = -1;
    double m_LastSimulationTime = 0.0;
    float m_LastSimulationStep = 0.0f;
    bool m_InterpolationListDirty = true;
    bool m_InSimulation = false;
};

// The manager, or null while the module is not started.
Physics2DManager* GetPhysics2DManager();
