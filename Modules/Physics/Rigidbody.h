#pragma once
// The component that makes a game object a simulated body. It owns one dynamic actor for its
// whole life: in the scene while the game object is active, outside it otherwise, rebuilt when
// it moves between the two so that velocities and hand-set mass properties carry over. Colliders
// of the game object and of its children hang their shapes on that actor; the body decides mass,
// centre of mass and inertia from them, emulates frozen axes and tells the shapes which contact
// reports its game object wants.
// Threads: main thread only.
#include <cstdint>
#include "Modules/Physics/MeshColliderLink.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"

namespace pk
{
class RigidDynamic;
class VehicleNoDrive;
struct WheelQueryResult;
}
class Collider;
class Transform;
struct RootMotionData;

// Frozen axes: positions on world axes, rotations about the principal axes of the mass frame.
enum RigidbodyConstraints : int32_t
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezePosition = 14,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezeRotation = 112,
};

// How a force argument acts (the integer of every force operation). For forces the two modes
// that do not scale with the mass are sent as an impulse or a force scaled by m_Mass, so that
// forces at a point and central forces agree.
enum RigidbodyForceMode : int32_t
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeAcceleration = 5,
};

enum RigidbodyInterpolation : uint8_t
{
    kInterpolateNone = 0,
    kInterpolateInterpolate = 1,
    kInterpolateExtrapolate = 2,
};

class Rigidbody : public Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Component)
public:
    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);

    // Registers the body's handler of an animator's root motion.
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    void SupportedMessagesDidChange(uint32_t mask) override;

    // Makes sure an actor exists, in the scene or outside it; moving between the two rebuilds it.
    void Create(bool inScene);
    void ReleaseActor(bool reattachColliders);
    void UpdateMassDistribution();
    void ApplyConstraints();
    void UpdateDepthRegistration();
    // The transform was moved by other code. The body follows it: a kinematic one through its
    // target (and from then on after each step), a dynamic one restarts its interpolation; with
    // teleport the actor is also put there at once.
    void TransformChanged(bool teleport);
    // The transform's pose becomes the body's (the target too, for a kinematic body).
    void SetPoseFromTransform();

    pk::RigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_InScene; }

    float GetMass() const;
    void SetMass(float value);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float value);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool value);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetIsKinematic(bool value);
    // A non-convex mesh collider joins the body's list; a kinematic change re-creates each.
    void RegisterMeshCollider(MeshColliderLink& link) { link.LinkAtEndOf(m_MeshColliders); }
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int value);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetCollisionDetectionMode(int mode);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool value);
    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& value);
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& value);
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& value);
    void ResetCenterOfMass();
    void ResetInertiaTensor();
    // The mass from a density and the simulation shapes' volume; m_Mass stays as it was.
    void SetDensity(float density);
    Vector3f GetWorldCenterOfMass() const;
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    void SetFreezeRotation(bool value) { SetConstraints(value ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation)); }

    // Settings that only the actor keeps (a rebuilt actor takes them over); without an actor the
    // getters answer the kit's defaults and the setters do nothing. Iteration counts are clamped
    // to [1, 255].
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float value);
    float GetMaxDepenetrationVelocity() const;
    void SetMaxDepenetrationVelocity(float value);
    int GetSolverIterations() const;
    void SetSolverIterations(int count);
    int GetSolverVelocityIterations() const;
    void SetSolverVelocityIterations(int count);
    float GetSleepThreshold() const;
    void SetSleepThreshold(float value);
    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    // Forces and torques. Each does nothing outside the scene, on a kinematic body or for an
    // exactly zero value, so that calling them every frame never wakes a body. Values that are
    // not finite are refused by the kit with an error.
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& localForce, int mode);
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& localTorque, int mode);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    // A radius of at most 1e-5 means no falloff; a body whose bounds are R or farther away is
    // not pushed.
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    // The closest point on the union of the shapes' world boxes (or the world centre of mass
    // without shapes), with its squared distance.
    Vector3f ClosestPointOnBounds(const Vector3f& point, float& squaredDistance) const;

    Vector3f GetVelocity() const;
    // Frozen world position axes get a zero component.
    void SetVelocity(const Vector3f& value);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& value);
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    // The offset is in world axes from the body's position.
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;

    // Pose reads push pending transform changes first (when the manager syncs automatically).
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetActorPose(Vector3f& position, Quaternionf& rotation) const;
    // Teleports; a kinematic body also gets the pose as its target.
    void SetPosition(const Vector3f& value);
    void SetRotation(const Quaternionf& value);
    // A kinematic body moves there during the next step; a dynamic one is teleported without
    // restarting its interpolation.
    void MovePosition(const Vector3f& value);
    void MoveRotation(const Quaternionf& value);
    void SetKinematicTargetPosition(const Vector3f& value);
    void SetKinematicTargetRotation(const Quaternionf& value);

    // The handler of an animator's root motion; sets the message's handled flag.
    void AnimatorMove(RootMotionData& message);

    // Every shape of the body swept together against the layers the body's layer collides with;
    // the direction must be unit length.
    bool SweepTest(const Vector3f& direction, RaycastHit& hit, float distance, int triggerRule);
    void SweepTestAll(const Vector3f& direction, float distance, int triggerRule, dynamic_array<RaycastHit>& hits);

    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    // The body's place in the interpolation records (kNoInterpolationRecord without one).
    uint32_t GetInterpolationRecord() const { return m_InterpolationRecord; }
    // The records moved this body's entry to index (another body's left).
    void MoveInterpolationRecord(uint32_t index) { m_InterpolationRecord = index; }
    // Teleports restart the smoothing: no stale previous pose is used.
    void ResetInterpolation();

    // Set when the kinematic target came from the transform: after the step the body is put back
    // where the transform says rather than writing its pose to the transform.
    bool KinematicFollowsTransform() const { return m_KinematicFollowsTransform; }

    // A collider attached a shape: the vehicle of this body (when it has one) re-reads its shapes.
    void NotifyVehicleShapesChanged();

    // Owned by the vehicles module, which its wheel colliders make of this body: the vehicle (null
    // without), its index in that module's registry (-1 without) and the wheels' latest query
    // results, one per slot (kept after the vehicle goes; the body frees them with itself).
    pk::VehicleNoDrive* vehicle = nullptr;
    int32_t vehicleIndex = -1;
    pk::WheelQueryResult* wheelQueryResults = nullptr;
    uint32_t wheelQueryResultCount = 0;

    // Depth-list membership, kept by the manager's write-back.
    int32_t m_DepthList = -1;
    uint32_t m_DepthIndex = 0;

private:
    void RecreateMeshColliders();
    void UnlinkMeshColliders();
    void ApplyStoredSettings();
    void ApplyMass();
    // The vehicle on this body takes the body's mass again.
    void NotifyVehicleMass();
    void WakeUpIfSleeping();
    // The three checks every force passes first; the actor when it may be pushed.
    pk::RigidDynamic* ActorForForces(const Vector3f& value) const;
    void ApplyForce(const Vector3f& force, int mode);
    void SetPoseParts(const Vector3f* position, const Quaternionf* rotation);
    void MovePoseParts(const Vector3f* position, const Quaternionf* rotation);
    void UpdateInterpolationNode();

    pk::RigidDynamic* m_Actor = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InScene = false;
    bool m_AutoInertiaTensor = true;
    bool m_AutoCenterOfMass = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    MeshColliderLink m_MeshColliders;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    bool m_KinematicFollowsTransform = false;
    uint8_t m_Interpolate = 0;
    uint32_t m_InterpolationRecord = ~0u;
};

// Finite, and of length within 0.01 of 1.
bool IsValidRotation(const Quaternionf& q);
// The transform's world rotation is q or -q, within a squared distance of 1e-10.
bool RotationMatchesTransform(const Transform& transform, const Quaternionf& q);
