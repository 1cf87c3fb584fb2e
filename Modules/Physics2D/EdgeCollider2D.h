#pragma once
// An open line through points, thickened by an edge radius: one chain shape, with points that
// fall too close to their predecessor dropped. It has no inside, so it never feeds a composite.
// Threads: main thread only.
#include "Modules/Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    DECLARE_OBJECT_CLASS(EdgeCollider2D, Collider2D)
public:
    static constexpr float kMaxEdgeRadius = 1000000.0f;

    EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(ShapeList2D& shapes, const Matrix4x4f& colliderToBody) override;
    // Adopts the first path when it has at least two points.
    void OnSetPolygon2D(const Polygon2D& polygon) override;

    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    int32_t GetPointCount() const { return int32_t(m_Points.size()); }
    int32_t GetEdgeCount() const { return int32_t(m_Points.size()) - 1; }
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    // Any count; a point with a non-finite coordinate is stored as (0, 0). Rebuilds.
    bool SetPoints(const Vector2f* points, int32_t count);
    // Refuses fewer than two points, changing nothing.
    bool SetPointsChecked(const Vector2f* points, int32_t count);

private:
    void SetDefaultPoints();

    float m_EdgeRadius;
    dynamic_array<Vector2f> m_Points;
};
