#pragma once
// The component that makes a game object a simulated body of the 2D world. It owns one world
// body while its game object is active, keeps the body's settings, answers the body's script
// operations and keeps the poses the manager uses to synchronise and interpolate.
// Threads: main thread only.
#include <cstdint>
#include "External/Physics2DKit/Body.h"
#include "Modules/Physics2D/AngleUnits2D.h"
#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Collider2D;
struct MessageData;
class PhysicsMaterial2D;
class Rigidbody2D;
class Transform;
struct RootMotionData;

enum RigidbodyType2D : int32_t
{
    kRigidbodyDynamic = 0,
    kRigidbodyKinematic = 1,
    kRigidbodyStatic = 2,
};

enum RigidbodyConstraints2D : int32_t
{
    kFreezePositionX2D = 1,
    kFreezePositionY2D = 2,
    kFreezeRotation2D = 4,
};

enum RigidbodyInterpolation2D : int32_t
{
    kInterpolate2DNone = 0,
    kInterpolate2DInterpolate = 1,
    kInterpolate2DExtrapolate = 2,
};

struct Pose2D
{
    Vector3f position;
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
};

// The poses a body passes through and its pending kinematic moves.
class Rigidbody2DMotionState
{
public:
    explicit Rigidbody2DMotionState(Rigidbody2D& owner) { link.owner = this; body = &owner; }
    // Clears the ready flag; when copying, the synced pose becomes the previous and latest pose.
    void ResetPoses(bool copyPoses);
    // Before a step of an interpolating body: the latest pose becomes the previous one.
    void BeginStep();
    // After a step (or a pushed Transform change): the velocity a move replaced comes back.
    void RestoreLinearMove();
    void RestoreAngularMove();

    // What the write-back after every step reads and writes comes first, next to the body's own
    // fields it reads (see Rigidbody2D): the walk over every body then touches few cache lines.
    Pose2D synced, latest;
    bool interpolationReady = false;
    bool linearMovePending = false;
    bool angularMovePending = false;
    Vector2f savedLinearVelocity;
    float savedAngularVelocity = 0.0f;
    Pose2D previous;
    IntrusiveNode2D<Rigidbody2DMotionState> link;
    Rigidbody2D* body = nullptr;
};

class Rigidbody2D : public Component, public Physics2DKit::b2BodyOwner
{
    DECLARE_OBJECT_CLASS(Rigidbody2D, Component)
public:
    static constexpr float kMinMass = 0.0001f;
    static constexpr float kMaxValue = 1000000.0f;

    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    void MainThreadCleanup() override;

    // Creates the world body from the Transform's pose when there is none and the world exists.
    void CreateBody();
    // Colliders on the body move to the next body up (or the ground body) while the game object
    // stays active, and lose their shapes otherwise.
    void DestroyBody(DeactivateOperation operation = kNormalDeactivate);
    Physics2DKit::b2Body* GetBody() const { return m_Body; }
    Rigidbody2DMotionState& GetMotionState() { return m_MotionState; }
    IntrusiveNode2D<Rigidbody2D>& GetDepthLink() { return m_DepthLink; }
    // Fixed rotation from the constraints, and the joints to the ground body that hold a frozen
    // x or y position, anchored at the current centre of mass; removing only takes them away.
    void ApplyConstraints(bool removeOnly);

    Vector2f GetPosition();
    void SetPosition(const Vector2f& position);
    float GetRotation();
    void SetRotation(float degrees);
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    // Forces act only on a dynamic body, waking it first; an impulse changes the velocities at
    // once, a force is added to what the next step integrates.
    enum ForceMode2D : int32_t
    {
        kForce = 0,
        kImpulse = 1,
    };
    void AddForce(const Vector2f& force, ForceMode2D mode);
    void AddRelativeForce(const Vector2f& force, ForceMode2D mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, ForceMode2D mode);
    void AddTorque(float torque, ForceMode2D mode);
    Vector2f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector2f& centre);
    float GetInertia() const;
    void SetInertia(float inertia);
    // Off takes the body out of the broad phase; on, with resync, puts it at its Transform.
    void SetSimulated(bool simulated, bool resync = true);
    // Puts the body to sleep: velocities, force and torque cleared.
    void Sleep();
    // Point and vector conversions between world and body space, and the velocity of the body
    // at a point; (0, 0) without a body (and for the velocities of a static one).
    Vector2f GetPoint(const Vector2f& world);
    Vector2f GetRelativePoint(const Vector2f& local);
    Vector2f GetVector(const Vector2f& world);
    Vector2f GetRelativeVector(const Vector2f& local);
    Vector2f GetPointVelocity(const Vector2f& world);
    Vector2f GetRelativePointVelocity(const Vector2f& local);
    // Whether an attached collider touches the other collider (or a collider on the layers).
    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    // Kinematic-style moves reached at the next step; refused on a static body.
    void MovePosition(const Vector2f& position);
    void MoveRotation(float degrees);
    // An animator's root motion: a kinematic body is placed by the delta and turned to the
    // rotation; a dynamic body takes the velocity that covers the delta (keeping the gravity
    // weight's share of its own vertical velocity) and a rotation move. Marks the record handled;
    // a handled record, a static body or no body leaves everything alone.
    void ApplyRootMotion(RootMotionData& motion);

    float GetMass() const override { return m_Mass; }
    void SetMassValue(float mass);
    RigidbodyType2D GetBodyType() const { return RigidbodyType2D(m_BodyType); }
    void SetBodyType(int32_t type);
    int32_t GetConstraints() const { return m_Constraints; }
    void SetConstraints(int32_t constraints);
    int32_t GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int32_t mode);
    int32_t GetSleepMode() const { return m_SleepingMode; }
    void SetSleepMode(int32_t mode);
    int32_t GetCollisionDetection() const { return m_CollisionDetection; }
    void SetCollisionDetection(int32_t mode);
    bool GetSimulated() const { return m_Simulated; }
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    // Damping: clamped to [0, 1000000]; the body takes it unless a pending move will restore it.
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    // A dynamic body with a world body moves as kinematic while dragged.
    void SetDragBehaviour(bool dragged);
    bool IsSleeping() const { return !m_Body || !m_Body->IsAwake(); }
    // Wakes a body that is not static; a static body is put to sleep instead.
    void WakeUp();
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool value);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool value);
    PPtr<PhysicsMaterial2D> GetSharedMaterial() const { return m_Material; }
    void SetSharedMaterial(PPtr<PhysicsMaterial2D> material);
    // The nearest ancestor's Rigidbody2D as of the body's creation; null for a static body.
    Rigidbody2D* GetParentBody() const { return m_ParentBody.IsNull() ? nullptr : m_ParentBody.Get(); }

    // Every distinct collider with a shape on the body, in ascending address order; answers how
    // many were appended.
    int32_t GetAttachedColliders(dynamic_array<Collider2D*>& out) const;
    // The colliders of the game object and its active children that are in their manager move
    // onto this body.
    void AttachChildColliders();
    void KeepTrackedContacts();
    // Refilters the attached colliders' contacts (a static body also wakes what touches it),
    // then wakes the body.
    void RefreshContacts();

    // The body's world owner callbacks.
    bool UsesAutoMass() const override { return m_UseAutoMass; }
    void SetMass(float mass) override;
    bool HasCustomCenterOfMass() const override { return m_CenterOfMassSet; }
    Physics2DKit::b2Vec2 GetCustomCenterOfMass() const override { return Physics2DKit::b2Vec2(m_CenterOfMass.x, m_CenterOfMass.y); }
    bool HasCustomInertia() const override { return m_InertiaSet; }
    float GetCustomInertia() const override { return m_Inertia; }
    void UpdateConstraints(Physics2DKit::b2Body* body, bool keepJoints) override;

    Transform* GetTransformPtr() const;
    static void InitializeClass();

private:
    static void HandleRootMotionMessage(Object* receiver, int32_t, MessageData& data);
    void SetDefaults();
    void ClampStoredValues();
    void FindParentBody();
    static bool RefuseNonFiniteValue(bool finite, const char* what);
    void RebuildAttachedColliders();
    // The joint components on the body let go of their world joints before the body goes.
    void DestroyAttachedJoints(bool resetKeptState);

    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    bool m_UseAutoMass;
    bool m_UseFullKinematicContacts;
    int32_t m_Constraints;
    int32_t m_SleepingMode;
    int32_t m_CollisionDetection;
    PPtr<PhysicsMaterial2D> m_Material;
    bool m_CenterOfMassSet = false;
    bool m_InertiaSet = false;
    Vector2f m_CenterOfMass;
    float m_Inertia = 1.0f;
    Physics2DKit::b2Joint* m_FreezeXJoint = nullptr;
    Physics2DKit::b2Joint* m_FreezeYJoint = nullptr;
    IntrusiveNode2D<Rigidbody2D> m_DepthLink;
    // The write-back's fields, together and right before the motion state's poses it writes.
    Physics2DKit::b2Body* m_Body = nullptr;
    PPtr<Rigidbody2D> m_ParentBody;
    int32_t m_BodyType;
    int32_t m_Interpolate;
    bool m_Simulated;
    Rigidbody2DMotionState m_MotionState;
};

// The angle about z of a rotation, in radians, taken with w made non-negative first.
float AngleOfRotation2D(Quaternionf q);
