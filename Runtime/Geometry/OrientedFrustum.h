#pragma once
// A convex volume shaped like a camera or spot-light frustum: a pyramid with its apex at position,
// opening along the forward axis, cut at far and optionally at near. The point and sphere tests
// are exact; the frustum-frustum test reports separation only when it finds a separating plane.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Geometry/Sphere.h"

struct Matrix3x3f;

class OrientedFrustum
{
public:
    // axes: right, up and forward as columns (column-major 3x3), expected orthonormal. The half
    // sizes apply at the far distance; near <= 0 means the volume reaches the apex; far > 0.
    void Set(const Vector3f& position, const Matrix3x3f& axes, float halfWidth, float halfHeight, float nearDistance, float farDistance);

    // Appends the far corner of each (s_x, s_y) in (-, -), (-, +), (+, -), (+, +), each followed
    // by its near corner when near > 0; the apex last when near <= 0 (8 or 5 vertices).
    void GetVertices(dynamic_array<Vector3f>& outVertices) const;
    // Edges 0-3 lateral, 4-7 around the far face, 8-11 around the near face. Only the
    // directions' orientation is meaningful; their lengths differ by group.
    void GetEdge(int32_t index, Vector3f& outPoint, Vector3f& outDirection) const;

    // The squared distance to the closest point of the solid frustum; 0 inside.
    float SqrDistanceToPoint(const Vector3f& p) const;
    // radius^2 > squared distance to the centre: touching does not count.
    bool IntersectsSphere(const Sphere& sphere) const;
    // False only when a face plane of either frustum or a plane through an edge of each separates
    // them; touching frusta count as separate.
    bool Intersects(const OrientedFrustum& other) const;

    const Vector3f& GetPosition() const { return m_Position; }

private:
    bool HasNearCap() const { return m_Near > 0.0f; }
    Vector3f FarCorner(float sx, float sy) const;
    // Whether one of this frustum's face planes has all of the other's vertices on or outside it.
    bool FacePlaneSeparates(const dynamic_array<Vector3f>& otherVertices) const;
    int32_t EdgeCount() const { return HasNearCap() ? 12 : 8; }

    Vector3f m_Position;
    Vector3f m_Right, m_Up, m_Forward;
    float m_HalfWidth = 0.0f;
    float m_HalfHeight = 0.0f;
    float m_Near = 0.0f;
    float m_Far = 1.0f;
};

// 1 when no point lies behind the plane (d < 0), -1 when some lie behind and none in front, 0 when
// the plane splits them. Points on the plane count for neither side; an empty list gives 1.
int32_t ClassifyPointsAgainstPlane(const Vector3f* points, size_t count, const Vector3f& pointOnPlane, const Vector3f& normal);
