#pragma once
// The one object that runs 2D physics for the player: it owns the world and its ground body,
// steps the world per fixed step or on request, keeps the rigid bodies by hierarchy depth for the
// write-back, and answers the module interface other areas reach 2D physics through.
// Threads: main thread only.
#include <cstdint>
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics2D/ColliderPair2D.h"
#include "Modules/Physics2D/ContactFilter2D.h"
#include "Modules/Physics2D/ContactTable2D.h"
#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Modules/Physics2D/Physics2DHashMap.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/Transform/TransformAccess.h"
#include "Runtime/Memory/MemoryLabels.h"

namespace Physics2DKit
{
class b2World;
class b2Body;
}

class Collider2D;
class Effector2D;
class Joint2D;
class PendingPoses2D;
class Rigidbody2D;
class Rigidbody2DMotionState;
class Transform;

class Physics2DManager : public Physics2DModuleInterface, public Physics2DKit::b2ContactListener, public Physics2DKit::b2DestructionListener
{
public:
    static const int kDepthListCount = 64;

    explicit Physics2DManager(MemLabelIdentifier label);
    ~Physics2DManager() override;

    // Module interface.
    void FixedUpdate() override;
    void InterpolatePoses() override;
    // The nearest 2D hit of a 3D ray; reads only (worker threads ask it while the world is still).
    bool IntersectRay(const Ray& ray, uint32_t layerMask, RaycastHit2D& hit, float distance) override;
    GameObject* GetHitGameObject(const RaycastHit2D& hit) override;
    void TestParticleSegments(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const* colliders, size_t colliderCount) override;
    void CollideParticles(float timeStep, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount, const ParticleCollisionSettings& settings,
                          dynamic_array<ParticleCollisionRecord>& collisions, dynamic_array<ParticleForceRecord>& forces) override;
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces) override;
    // The native half of the script-side collision; the managed object comes with the script
    // bindings, so this answers null.
    void* CreateCollision2D(const void* report) override;
    const RTTI* GetCollision2DParameterType() const override;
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
    void SetBodyTransformInterest(Rigidbody2D& body, bool on);

    // Colliders: the first enabled collider of a game object switches on its Transform and
    // hierarchy changes, the last one's removal switches them off.
    void AddColliderTransformInterest(Collider2D& collider);
    void ReleaseColliderTransformInterest(Collider2D& collider);
    int32_t GetColliderTransformSystem() const { return m_ColliderTransformSystem; }

    // The world's contact listener.
    // The effectors hear of each contact before the manager's own tracking does.
    void BeginContact(Physics2DKit::b2Contact* contact) override;
    void EndContact(Physics2DKit::b2Contact* contact) override;
    void PreSolve(Physics2DKit::b2Contact* contact, const Physics2DKit::b2Manifold*) override;
    void PostSolve(Physics2DKit::b2Contact* contact, const Physics2DKit::b2ContactImpulse* impulse) override { m_Contacts.PostSolve(*contact, *impulse); }

    // Effectors that keep contact lists, in the order they were (last) added; each with contacts
    // is updated after every step.
    void AddEffector(Effector2D& effector);
    void UpdateEffectors(float step);

    // Joints whose break force or torque is finite, in the order they were linked.
    void AddBreakableJoint(Joint2D& joint);
    // Every breakable joint whose reaction over the step exceeds a limit hears "OnJointBreak2D"
    // and is then destroyed.
    void BreakJoints(float step);
    // A world joint a component let go of while the world was stepping goes once the step is over.
    void DestroyWorldJointAfterStep(Physics2DKit::b2Joint* joint);
    // The world freed a joint with its body: its component drops the handle.
    void SayGoodbye(Physics2DKit::b2Joint* joint) override;
    void SayGoodbye(Physics2DKit::b2Fixture*) override {}

    // Contacts after a step: every entry (or the collider's) moves on, and with callbacks the
    // messages of what entered, stayed or exited are delivered.
    void ProcessContacts(const Collider2D* collider, bool callbacks);
    void KeepContacts(const Collider2D& collider) { m_Contacts.Keep(collider); }
    void ForgetContacts(const Collider2D& collider) { m_Contacts.Forget(collider); }
    ContactTable2D& GetContactTable() { return m_Contacts; }
    bool IsTouching(const Collider2D* a, const Collider2D* b);
    bool IsTouchingLayers(const Collider2D* collider, uint32_t layerMask);
    // Contact points seen from the collider (or body), whole records while they fit.
    int32_t GetContacts(const Collider2D& collider, ContactPoint2D* out, int32_t capacity);
    int32_t GetContacts(const Rigidbody2D& body, ContactPoint2D* out, int32_t capacity);
    int32_t GetContacts(const Collider2D* a, const Collider2D* b, ContactPoint2D* out, int32_t capacity);

    // The contact points of a collision as the receiving side (otherCollider) sees them, from the
    // live table; empty for triggers, pairs no longer touching and pairs without points.
    void CreateCollisionContacts(const Collider2D* collider, const Collider2D* otherCollider, const Rigidbody2D* rigidbody, const Rigidbody2D* otherRigidbody, bool enabled,
                                 dynamic_array<ContactPoint2D>& out);
    // Appends each collider in contact with the collider (or the body's colliders) once; trigger
    // pairs count when asked. Answers the number appended.
    int32_t GetContactColliders(const Collider2D& collider, bool useTriggers, dynamic_array<Collider2D*>& out);
    int32_t GetContactColliders(const Rigidbody2D& body, bool useTriggers, dynamic_array<Collider2D*>& out);

    // Ignored collider pairs, and the layer matrix with the bodies on those layers refiltered.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(const Collider2D* a, const Collider2D* b);
    void RemoveIgnoredPairs(const Collider2D& collider);
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    // The step length a kinematic move is spread over: the fixed delta time, or 0 when it is
    // not a finite positive length (the move then changes nothing).
    float GetMoveStep() const;
    int32_t GetBodyTransformSystem() const { return m_BodyTransformSystem; }
    double GetLastSimulationTime() const { return m_LastSimulationTime; }
    float GetLastSimulationStep() const { return m_LastSimulationStep; }

private:
    // One body of the write-back's walk: the body with its Transform and that Transform's block
    // and slot as they were when the walk was last laid out.
    struct WriteBackEntry2D
    {
        Rigidbody2D* body;
        Transform* transform;
        TransformAccess access;
        int32_t depth;
    };
    // Lays the depth lists out again, in their order, when a body joined or left one or a
    // transform tree changed shape since the last layout.
    void RefreshWriteBackOrder();
    // Every simulated body's pose into its Transform, depth by depth (step 9 of the simulation).
    void WriteBackBodies();
    // The body's pose joins the batch of Transform writes (a kinematic child with a moving parent
    // body takes its pose from its Transform instead).
    void WriteBack(const WriteBackEntry2D& entry, PendingPoses2D& poses);
    // The change systems of bodies' and colliders' Transforms.
    uint64_t OwnChangeSystemsMask() const;
    void ClearTransformChanges();
    void SyncBodies();
    void SyncColliders();
    static void ReattachColliders(const TransformAccess* transforms, uint32_t count);

    Physics2DHashMap<ColliderPair2D, int32_t> m_IgnoredPairs;
    MemLabelIdentifier m_Label;
    Physics2DKit::b2World* m_World = nullptr;
    Physics2DKit::b2Body* m_GroundBody = nullptr;
    ContactFilter2D* m_ContactFilter = nullptr;
    ContactTable2D m_Contacts;
    IntrusiveList2D<Rigidbody2D> m_BodyLists[kDepthListCount];
    IntrusiveList2D<Rigidbody2DMotionState> m_InterpolationList;
    // The depth lists laid out for the write-back: walking them node by node waits on each
    // body's memory in turn, while an array lets the walk load bodies ahead of their turn.
    dynamic_array<WriteBackEntry2D> m_WriteBackOrder;
    uint64_t m_WriteBackStamp = 0;
    uint64_t m_BodyListsVersion = 1;
    uint64_t m_WriteBackVersion = 0;
    IntrusiveList2D<Joint2D> m_BreakableJoints;
    IntrusiveList2D<Effector2D> m_Effectors;
    dynamic_array<Physics2DKit::b2Joint*> m_JointsToDestroy;
    int32_t m_BodyTransformSystem = -1;
    int32_t m_ColliderTransformSystem = -1;
    int32_t m_HierarchySystem = -1;
    Physics2DHashMap<GameObjectKey2D, int32_t> m_TransformInterest;
    double m_LastSimulationTime = 0.0;
    float m_LastSimulationStep = 0.0f;
    bool m_InterpolationListDirty = true;
    bool m_InSimulation = false;
};

// The manager, or null while the module is not started.
Physics2DManager* GetPhysics2DManager();
