#pragma once
// A game object's place in the hierarchy: its parent, its children in order, and its local
// position, rotation (x, y, z, w) and scale. Only what game objects rely on; the full transform
// (world matrices, hierarchy stores, change dispatch, scenes) replaces this class.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"

class Transform : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Transform, Component)
public:
    typedef dynamic_array<Transform*> TransformComList;

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    // Leaves its parent's children and orphans its own children.
    ~Transform() override;

    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform& GetChild(size_t index) const { return *m_Children[index]; }
    // The topmost ancestor, this transform when it has no parent.
    Transform& GetRoot();

    // Moves this transform to the end of the parent's children (null: a root), then refreshes
    // its game object's activation. Refused when the parent is this transform or one of its
    // descendants.
    bool SetParent(Transform* parent);

    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const float* GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    void SetLocalPosition(const Vector3f& position) { m_LocalPosition = position; }
    void SetLocalRotation(float x, float y, float z, float w);
    void SetLocalScale(const Vector3f& scale) { m_LocalScale = scale; }

    // For code that rewires the hierarchy itself (replacing a game object's transform).
    TransformComList& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* parent) { m_Father = parent; }

private:
    void RemoveFromParentChildren();

    Vector3f m_LocalPosition;
    float m_LocalRotation[4];
    Vector3f m_LocalScale;
    TransformComList m_Children;
    Transform* m_Father;
};
