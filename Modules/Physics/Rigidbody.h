#pragma once
// The component that makes a game object a simulated body. It owns one dynamic actor for its
// whole life: in the scene while the game object is active, outside it otherwise, rebuilt when
// it moves between the two so that velocities and hand-set mass properties carry over. Colliders
// of the game object and of its children hang their shapes on that actor; the body decides mass,
// centre of mass and inertia from them, emulates frozen axes and tells the shapes which contact
// reports its game object wants.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"

namespace pk
{
class RigidDynamic;
}
class Collider;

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

class Rigidbody : public Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Component)
public:
    static constexpr float kMinMass = 1e-7f;
    static constexpr float kMaxMass = 1e9f;

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);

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
    // The transform moved: the actor follows it.
    void TransformChanged(bool notFromAnimation);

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
    bool IsSleeping() const;

    // Set when the kinematic target came from the transform: after the step the body is put back
    // where the transform says rather than writing its pose to the transform.
    bool KinematicFollowsTransform() const { return m_KinematicFollowsTransform; }

    // Depth-list membership, kept by the manager's write-back.
    int32_t m_DepthList = -1;
    uint32_t m_DepthIndex = 0;

private:
    void ApplyStoredSettings();
    void SetPoseFromTransform();
    void ApplyMass();
    void WakeUpIfSleeping();

    pk::RigidDynamic* m_Actor = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InScene = false;
    bool m_AutoInertiaTensor = true;
    bool m_AutoCenterOfMass = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    bool m_KinematicFollowsTransform = false;
    uint8_t m_Interpolate = 0;
};
