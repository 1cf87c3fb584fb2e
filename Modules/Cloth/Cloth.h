#pragma once
// Simulated cloth over the mesh of the SkinnedMeshRenderer on the same game object. The component
// keeps the cloth's settings (stored with the scene), builds the cloth kit's actor from the
// renderer's welded mesh, pushes every setting to it, and each frame turns its settings into
// forces, pins the particles to the skinned surface and writes the simulation back into the
// renderer's vertices, blended with the skinned pose while it fades in or out.
//
// Threads: settings, set-up, the late update and destruction run on the main thread. Between the
// cloth-simulation slot and the cloth end-of-frame slot the actor and the scene belong to the
// cloth job, which calls ApplySkinnedPose and ReadBackSimulation; every main-thread operation that
// touches the actor or the scene waits for that job first (SyncClothJob).
#include <cstdint>
#include <utility>
#include "Modules/Physics/PrimitiveColliders.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/PPtr.h"

class SkinnedMeshRenderer;
class Transform;
namespace ck
{
class Cloth;
class ClothScene;
}

// How far a particle may move from its skinned position (0 or less pins it) and how deep it may
// sink behind its skinned surface. The largest float means unconstrained.
struct ClothConstrainCoefficients
{
    float maxDistance = 3.4028235e38f;
    float collisionSphereDistance = 3.4028235e38f;
    DECLARE_SERIALIZE_BLITTABLE(ClothConstrainCoefficients)
};
static_assert(sizeof(ClothConstrainCoefficients) == 8, "stored and copied to scripts as two raw floats");

const float kClothUnconstrained = 3.4028235e38f;

class Cloth final : public Behaviour
{
    DECLARE_OBJECT_CLASS(Cloth, Behaviour)
public:
    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cloth() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void WillDestroyComponent() override;
    void SetEnabled(bool enabled) override;
    void LateUpdate() override;

    // ---- Settings: each stores the clamped value and passes it to a live actor at once ---------
    void SetStretchingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetBendingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetUseTethers(bool value);
    bool GetUseTethers() const { return m_UseTethers; }
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetDamping(float value);
    float GetDamping() const { return m_Damping; }
    // These three are read every late update; a changed value asks for a wake-up.
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetWorldVelocityScale(float value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldAccelerationScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetFriction(float value);
    float GetFriction() const { return m_Friction; }
    void SetCollisionMassScale(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetUseContinuousCollision(bool value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    // Rebuilds the actor's virtual particles: one at each triangle's centroid when on.
    void SetUseVirtualParticles(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetSolverFrequency(float value);
    float GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSleepThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    // Copies as many entries as the stored array holds; the caller has checked the count.
    void SetCoefficients(const ClothConstrainCoefficients* values);
    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }

    // The collider lists, replaced whole by scripts (which then call SetupColliders).
    typedef std::pair<PPtr<SphereCollider>, PPtr<SphereCollider>> SphereColliderPair;
    dynamic_array<PPtr<CapsuleCollider>>& GetCapsuleColliders() { return m_CapsuleColliders; }
    dynamic_array<SphereColliderPair>& GetSphereColliders() { return m_SphereColliders; }

    // Fades the output toward the simulation (enabled) or the skinned mesh over time seconds;
    // fading out leaves the component enabled and simulating.
    void SetEnabledFading(bool enabled, float time);
    // Counted: the actor sleeps while any suspension holds.
    void SetSuspended(bool suspend);
    // After a teleport: the actor jumps to the root's pose and the next late update adds no drag.
    void ClearTransformMotion();

    // ---- Set-up -----------------------------------------------------------------------------------
    // Builds the actor from the renderer's mesh, or re-uses the one there is.
    void SetupCloth();
    // False when the renderer still shows the mesh of the set-up; otherwise sets up anew.
    bool CheckMeshChanged(SkinnedMeshRenderer& renderer);
    void ApplySettings();
    void SetupColliders();
    void UpdateCollisionSpheres();
    void ComputeParticleNormals();
    void ReleaseCloth();

    // ---- The frame (job thread between the two cloth slots) --------------------------------------
    void ApplySkinnedPose(const void* positions, const void* normals, int32_t stride);
    void ReadBackSimulation();
    void GetWorldBounds(Vector3f& center, Vector3f& extents) const
    {
        center = m_BoundsCenter;
        extents = m_BoundsExtents;
    }

    // ---- Run-time state, for the module and tests ------------------------------------------------
    ck::Cloth* GetSimulatedCloth() const { return m_Cloth; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetMeshVertexCount() const { return m_MeshVertexCount; }
    const dynamic_array<uint16_t>& GetVertexToParticle() const { return m_VertexToParticle; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_ParticlePositions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_ParticleNormals; }
    const dynamic_array<InstanceID>& GetCollisionSphereIds() const { return m_CollisionSphereIds; }
    bool HasPinnedParticles() const { return m_HasPinnedParticles; }
    float GetFadeWeight() const { return m_FadeWeight; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeTime() const { return m_FadeTime; }
    bool IsWakeUpRequested() const { return m_WakeUpRequested; }
    bool IsPutToSleepByComponent() const { return m_PutToSleepByComponent; }
    int32_t GetSuspendCount() const { return m_SuspendCount; }

    // The set-up steps on a welded mesh: degenerate triangles go (the last takes each one's place).
    static void RemoveDegenerateTriangles(dynamic_array<uint16_t>& triangles);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ApplyDefaults();
    void ApplyStretchConfig(int phase, float stiffness);
    void ApplyTetherConfig();
    void FreeActor();
    SkinnedMeshRenderer* FindRenderer() const;
    Transform* RootBone() const;
    void LinkRenderer(SkinnedMeshRenderer* renderer);
    bool BuildParticles(SkinnedMeshRenderer& renderer);
    void StoreBounds();
    Vector3f DrawRandomAcceleration();

    // Serialized settings, in stored order.
    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    float m_SolverFrequency;
    float m_SleepThreshold;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    dynamic_array<PPtr<CapsuleCollider>> m_CapsuleColliders;
    dynamic_array<SphereColliderPair> m_SphereColliders;

    // Run-time state.
    Vector3f m_BoundsCenter;
    Vector3f m_BoundsExtents;
    dynamic_array<InstanceID> m_CollisionSphereIds;
    dynamic_array<Vector4f> m_CollisionSpheres;
    ck::Cloth* m_Cloth = nullptr;
    ck::ClothScene* m_ClothScene = nullptr;
    InstanceID m_MeshReference = 0;
    uint32_t m_ParticleCount = 0;
    uint32_t m_MeshVertexCount = 0;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_ParticlePositions;
    dynamic_array<Vector3f> m_ParticleNormals;
    // The renderer this cloth drives and where the skinning callback put its vertices this frame.
    SkinnedMeshRenderer* m_Renderer = nullptr;
    uint8_t* m_OutputPositions = nullptr;
    uint8_t* m_OutputNormals = nullptr;
    int32_t m_OutputStride = 0;
    float m_FadeWeight = 0.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeTime = 0.1f;
    int32_t m_SuspendCount = 0;
    bool m_PutToSleepByComponent = false;
    bool m_WakeUpRequested = false;
    bool m_FirstUpdate = true;
    bool m_HasPinnedParticles = false;
    Vector3f m_PreviousRootPosition;
    BehaviourListNode m_LateUpdateNode;
};
