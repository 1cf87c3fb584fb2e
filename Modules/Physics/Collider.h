#pragma once
// The base of every 3D collision shape. A created collider owns one kit shape: on the dynamic
// actor of the nearest active body up its hierarchy, or on a static actor of its own placed at
// the collider's world pose. The base decides what every shape shares: the actor it goes on,
// flags, filter data, material and offsets, the finite-pose guard and the global shape limit.
// Threads: main thread only.
#include <cstdint>
#include <vector>
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

namespace pk
{
class Material;
class RigidActor;
class Shape;
struct FilterData;
struct Geometry;
}
class PhysicMaterial;
class Rigidbody;
class Transform;
struct Ray;
struct RaycastHit;
class MessageIdentifier;

// Contact-report pair flags a shape carries in bits 8-23 of filter word 0.
const uint32_t kPairFlagsTouchAndContacts = 532;
const uint32_t kPairFlagsTouchPersistsAndContacts = 540;
// Simulation filter word 2.
const uint32_t kFilterStaticActor = 1u << 0;
const uint32_t kFilterDynamicActor = 1u << 1;
const uint32_t kFilterContinuousMask = 3u << 2;
const uint32_t kFilterCollisionsOff = 1u << 4;

class Collider : public Component
{
    DECLARE_OBJECT_CLASS(Collider, Component)
public:
    Collider(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SupportedMessagesDidChange(uint32_t mask) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool value) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    // Whether the stored form holds the trigger flag; a collider that can never be a trigger may
    // still carry it in its stored form.
    virtual bool StoresTriggerFlag() const { return SupportsTrigger(); }
    virtual void SetIsTrigger(bool value);
    virtual bool GetIsTrigger() const { return m_IsTrigger; }
    // The body whose actor holds the shape; null for a static collider or without a shape.
    virtual Rigidbody* GetRigidbody() const;
    // Builds the geometry and the shape; never attaches to ignore.
    virtual void Create(Rigidbody* ignore) = 0;
    virtual void Destroy();
    virtual void ReCreate();
    virtual void CreateIfNeeded();
    virtual void ReattachToRigidbody();
    virtual void ScaleChanged() {}
    virtual void TransformChanged(bool forceMassUpdate) {}
    // The shape's world pose without scale.
    virtual void GetShapeMatrix(Transform& transform, Matrix4x4f& out);
    virtual void UpdateStaticPose();

    void SetMaterial(InstanceID id);
    InstanceID GetMaterial() const { return m_Material.GetInstanceID(); }
    float GetContactOffset() const { return m_ContactOffset; }
    void SetContactOffset(float value);
    void SetCollisionsDisabled(bool disabled);
    void SetCollisionDetectionMode(int mode);
    void CreateIfActiveAndEnabled(Rigidbody* ignore);
    void UpdateRigidbodyMass();
    bool IsIgnoring(const Collider* other) const;
    void SetIgnoreCollision(Collider* other, bool ignore);

    // The world box around the shape; without a shape, an empty box at the transform's position.
    virtual AABB GetBounds();
    // Colliders whose hits map to texture coordinates by position (terrains): the factors that
    // turn a hit's offset from the transform's position, along x and z, into one. False for the
    // others.
    virtual bool GetHitTexCoordScale(Vector2f& scale) const { (void)scale; return false; }
    // The point of the bounds closest to the point (the point itself inside them) and its squared
    // distance; without a shape, the transform's position.
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& squaredDistance);
    // This collider's shape only. A ray that starts inside the shape does not hit it.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance);

    // The nearest active body from the own game object upward, never ignore.
    Rigidbody* FindRigidbody(Rigidbody* ignore) const;
    // The shape's pose in the frame of the body's transform; false (with an error) when any
    // element is not finite.
    bool CalculateRelativeMatrix(Transform& bodyTransform, Matrix4x4f& out);
    pk::Shape* GetShape() const { return m_Shape; }

    static Collider* FromFilterWords(uint32_t word1, uint32_t word3);
    static void ToFilterWords(const Collider* collider, uint32_t& word1, uint32_t& word3);
    // From the supported-message mask: which contact reports a shape asks for.
    static uint32_t PairFlagsForMask(uint32_t mask);
    // Whether a supported-message mask holds the message; a message without a bit never does.
    static bool MaskHolds(uint32_t mask, const MessageIdentifier& message);
    // The game object's layer changed: both filter records take it.
    void LayersChangedMessage();

protected:
    void CreateWithGeometry(const pk::Geometry& geometry, Rigidbody* ignore);
    // The kit material of the physic material, else the default one.
    pk::Material* MaterialForShape() const;
    static void SetShapeLocalPose(pk::Shape& shape, pk::RigidActor& actor, const Matrix4x4f& matrix);
    bool IsActiveAndEnabled() const;
    // The pose rules every primitive shares: a static collider moves its actor, an attached one
    // its local pose on the body.
    void ApplyTransformChange(bool forceMassUpdate);
    Transform& GetTransform() const;

    pk::Shape* m_Shape = nullptr;
    // A wheel collider stores the flag after fields of its own.
    bool m_Enabled = true;

private:
    void SetupShape(const pk::Geometry& geometry, pk::RigidActor& actor, int mode, bool collisionsDisabled);
    void RefilterShape();

    PPtr<PhysicMaterial> m_Material;
    bool m_IsTrigger = false;
    // Sorted by address so that the pair filter answers with a binary search.
    std::vector<Collider*> m_IgnoredColliders;
    float m_ContactOffset = 0.0f;
    bool m_RegisteredWithManager = false;
};
