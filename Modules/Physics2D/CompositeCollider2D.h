#pragma once
// A collider without shapes of its own: it merges the outlines of the colliders that feed it (those
// with usedByComposite on whose rigid body sits on its game object) into one geometry, either
// closed chain outlines or the convex pieces filling them. Each member's outline is kept as
// integer paths, so a change of one member re-converts only that member before the merge; both the
// member paths and the merged outlines are stored, so a loaded composite builds without merging.
// Threads: main thread only.
#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/Geometry/Polygon2D.h"

class MessageIdentifier;
class Transform;

class CompositeCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(CompositeCollider2D, Collider2D)
public:
    enum GeometryType : int32_t
    {
        kOutlines = 0,
        kPolygons = 1,
    };
    enum GenerationType : int32_t
    {
        kSynchronous = 0,
        kManual = 1,
    };

    // One member's outline in the composite's body space.
    struct SubCollider
    {
        PPtr<Collider2D> m_Collider;
        IntPaths m_ColliderPaths;

        SubCollider() : m_ColliderPaths(kMemPhysics2D) {}
        DECLARE_SERIALIZE(SubCollider)
    };

    CompositeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return false; }
    bool GetEnabled() const override { return true; }
    // Refused under manual generation.
    void RecreateShapes(const Rigidbody2D* exclude) override;
    void SetOffset(const Vector2f& offset) override;
    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) override;

    int32_t GetGeometryType() const { return m_GeometryType; }
    void SetGeometryType(int32_t type);
    int32_t GetGenerationType() const { return m_GenerationType; }
    void SetGenerationType(int32_t type);
    float GetVertexDistance() const { return m_VertexDistance; }
    void SetVertexDistance(float distance);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    // Merges (under manual generation) and rebuilds the shapes in either generation type.
    void GenerateGeometry();

    // The merged outlines.
    int32_t GetPathCount() const { return m_CompositePaths.GetPathCount(); }
    int32_t GetPointCount() const { return m_CompositePaths.GetTotalPointCount(); }
    // -1 for an index not below the path count.
    int32_t GetPathPointCount(int32_t index) const;
    // Copies up to capacity points of path index; -1 for an index not below the path count.
    int32_t GetPath(int32_t index, Vector2f* points, int32_t capacity) const;
    const Polygon2D& GetCompositePolygon() const { return m_CompositePaths; }

    // The member protocol.
    bool ListsCollider(const Collider2D& collider) const { return FindCollider(collider) != nullptr; }
    const SubCollider* FindCollider(const Collider2D& collider) const;
    void SetColliderPaths(Collider2D& collider, const IntPaths& paths);
    void SetColliderShapes(Collider2D& collider, const ShapeList2D& shapes);
    void RemoveCollider(Collider2D& collider);
    void ClearColliders();
    int32_t GetColliderCount() const { return int32_t(m_ColliderPaths.size()); }

    // While set, member updates only mark the outlines for merging.
    bool IsBroadcasting() const { return m_Broadcasting; }
    void SetBroadcasting(bool broadcasting) { m_Broadcasting = broadcasting; }

private:
    void SetDefaults();
    SubCollider& EntryFor(Collider2D& collider);
    void MemberChanged();
    Transform* OwnTransform() const;
    void GatherColliders();
    void GatherFrom(Transform& transform);
    void Broadcast(const MessageIdentifier& message);
    // The union of the members into m_CompositePaths; false when it leaves nothing.
    bool MergeOutlines(const Matrix4x4f& colliderToBody);
    bool CreateOutlineShapes(ShapeList2D& shapes);
    // Drops stored member paths the clipper could not take, with one error.
    void RefuseUnusableStoredPaths();

    int32_t m_GeometryType;
    int32_t m_GenerationType;
    float m_VertexDistance;
    float m_EdgeRadius;
    dynamic_array<SubCollider> m_ColliderPaths;
    Polygon2D m_CompositePaths;
    bool m_Regenerate = false;
    bool m_Broadcasting = false;
};
