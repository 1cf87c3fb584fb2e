#pragma once
// Sphere, box and capsule colliders: a primitive sized from local dimensions and the lossy world
// scale (sign removed, so the kit always gets positive sizes), offset by a local centre.
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/DeferredPhysicsMessages.h"

class SphereCollider : public Collider
{
    DECLARE_OBJECT_CLASS(SphereCollider, Collider)
public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    void GetShapeMatrix(Transform& transform, Matrix4x4f& out) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    float GetScaledRadius(const Vector3f& factor = Vector3f(1.0f, 1.0f, 1.0f));

private:
    void ApplyGeometry();
    float m_Radius = 0.5f;
    Vector3f m_Center;
};

class BoxCollider : public Collider
{
    DECLARE_OBJECT_CLASS(BoxCollider, Collider)
public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Create(Rigidbody* ignore) override;
    void Destroy() override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    void GetShapeMatrix(Transform& transform, Matrix4x4f& out) override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // Also queues the negative-size warning when a live box has a negative size or scale.
    Vector3f GetScaledHalfExtents(const Vector3f& factor = Vector3f(1.0f, 1.0f, 1.0f));

private:
    void ApplyGeometry();
    Vector3f m_Center;
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    DeferredMessageEntry m_NegativeSizeWarning;
};

class CapsuleCollider : public Collider
{
    DECLARE_OBJECT_CLASS(CapsuleCollider, Collider)
public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void TransformChanged(bool forceMassUpdate) override;
    void GetShapeMatrix(Transform& transform, Matrix4x4f& out) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    // Values outside 0..2 are clamped: the direction indexes the scale's axes.
    void SetDirection(int direction);
    int GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // The kit capsule's radius and half height.
    void GetScaledRadiusAndHeight(float& radius, float& halfHeight, const Vector3f& factor = Vector3f(1.0f, 1.0f, 1.0f));
    // Turns the kit capsule's x axis onto the chosen axis.
    Quaternionf GetAxisRotation() const;

private:
    void ApplyGeometry();
    float m_Radius = 0.5f;
    float m_Height = 1.0f;
    int32_t m_Direction = 1;
    Vector3f m_Center;
};
