/*
 * Tests a freely oriented frustum against points, spheres and other frusta. Set stores a frame,
 * the half sizes at the far distance and the two depths; corners, edges and planes are derived
 * from these on demand, so Set has to come first. The sphere test compares the radius with the
 * distance to the nearest face. The frustum test searches for a separating plane, first among the
 * faces of both, then among planes spanned by one edge of each.
 */
#include "Runtime/Geometry/OrientedFrustum.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Matrix3x3f.h"

namespace
{
// Edge numbers below 4 are the slanted side edges, 4 to 7 go around the far face, and those from 8
// on go around the near face.
const int32_t kLateralEdges = 4;
const int32_t kFarEdgesEnd = 8;

// The corner of edge k and the side it runs along, both walked around the rectangle.
const float kEdgeCorner[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
const float kEdgeSide[4][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};

Vector3f ClosestPointOnSegment(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f e = b - a;
    const float sqrLength = SqrMagnitude(e);
    // A side face narrows to a point at the apex when the near distance is 0, and that edge would
    // otherwise divide 0 by 0.
    if (sqrLength == 0.0f)
        return a;
    const float t = std::min(std::max(Dot(p - a, e) / sqrLength, 0.0f), 1.0f);
    return a + e * t;
}

// Squared distance from p to a convex planar quadrilateral (two corners may coincide).
float SqrDistanceToQuad(const Vector3f& p, const Vector3f q[4])
{
    // The cross product of the diagonals stays usable when two neighbouring corners coincide,
    // where one built from the collapsed edge would be zero.
    const Vector3f n = Cross(q[2] - q[0], q[3] - q[1]);
    const float sqrLength = SqrMagnitude(n);
    if (sqrLength > 0.0f)
    {
        // n is not normalised, so dividing by its squared length completes the projection.
        const Vector3f onPlane = p - n * (Dot(p - q[0], n) / sqrLength);
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i)
            inside = Dot(Cross(q[(i + 1) & 3] - q[i], onPlane - q[i]), n) >= 0.0f;
        if (inside)
            return SqrMagnitude(p - onPlane);
    }
    // With the projection outside, or the quad without area, the nearest point lies on one of the
    // edges.
    float best = SqrMagnitude(p - ClosestPointOnSegment(p, q[0], q[1]));
    for (int i = 1; i < 4; ++i)
        best = std::min(best, SqrMagnitude(p - ClosestPointOnSegment(p, q[i], q[(i + 1) & 3])));
    return best;
}
}

// Returns 0 when points lie strictly on both sides, -1 when some lie behind and none in front, and
// 1 otherwise. Points on the plane count for neither side, so a set wholly on the plane, or an
// empty one, gives 1. Only signs are used, so the normal needs no particular length.
int32_t ClassifyPointsAgainstPlane(const Vector3f* points, size_t count, const Vector3f& pointOnPlane, const Vector3f& normal)
{
    bool behind = false, inFront = false;
    for (size_t i = 0; i < count; ++i)
    {
        const float d = Dot(points[i] - pointOnPlane, normal);
        behind |= d < 0.0f;
        inFront |= d > 0.0f;
        if (behind && inFront)
            return 0;
    }
    return behind ? -1 : 1;
}

void OrientedFrustum::Set(const Vector3f& position, const Matrix3x3f& axes, float halfWidth, float halfHeight, float nearDistance, float farDistance)
{
    m_Position = position;
    m_Right = Vector3f(axes.Get(0, 0), axes.Get(1, 0), axes.Get(2, 0));
    m_Up = Vector3f(axes.Get(0, 1), axes.Get(1, 1), axes.Get(2, 1));
    m_Forward = Vector3f(axes.Get(0, 2), axes.Get(1, 2), axes.Get(2, 2));
    m_HalfWidth = halfWidth;
    m_HalfHeight = halfHeight;
    m_Near = nearDistance;
    m_Far = farDistance;
}

Vector3f OrientedFrustum::FarCorner(float sx, float sy) const
{
    return m_Position + m_Right * (sx * m_HalfWidth) + m_Up * (sy * m_HalfHeight) + m_Forward * m_Far;
}

void OrientedFrustum::GetVertices(dynamic_array<Vector3f>& out) const
{
    static const float kOrder[4][2] = {{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    // Near corners are far corners pulled toward the apex: near 1 and far 4 give q = 0.25, so a
    // far half width of 2 becomes 0.5. The far distance must not be 0.
    const float q = m_Near / m_Far;
    for (const float* s : kOrder)
    {
        const Vector3f corner = FarCorner(s[0], s[1]);
        out.push_back(corner);
        if (HasNearCap())
            out.push_back(m_Position + (corner - m_Position) * q);
    }
    // Without a near cap the side edges meet at the position, which is added once. Vertices are
    // appended, so the caller supplies an empty array.
    if (!HasNearCap())
        out.push_back(m_Position);
}

void OrientedFrustum::GetEdge(int32_t index, Vector3f& outPoint, Vector3f& outDirection) const
{
    const int32_t k = index & 3;
    const Vector3f corner = FarCorner(kEdgeCorner[k][0], kEdgeCorner[k][1]);
    if (index < kLateralEdges)
    {
        outPoint = corner;
        outDirection = corner - m_Position;
    }
    else if (index < kFarEdgesEnd)
    {
        outPoint = corner;
        outDirection = m_Right * (kEdgeSide[k][0] * m_HalfWidth) + m_Up * (kEdgeSide[k][1] * m_HalfHeight);
    }
    else
    {
        outPoint = m_Position + (corner - m_Position) * (m_Near / m_Far);
        // Only the direction matters to the cross product in Intersects, so the near edges skip
        // the scaling by half size.
        outDirection = m_Right * kEdgeSide[k][0] + m_Up * kEdgeSide[k][1];
    }
}

float OrientedFrustum::SqrDistanceToPoint(const Vector3f& point) const
{
    // In the frustum's frame, mirrored into x >= 0, y >= 0: the closest point then lies on the far
    // face, the near face or the right or top side face (each with its edges), never the others.
    const Vector3f d = point - m_Position;
    // These are world distances only while the three axes are unit length and perpendicular.
    const Vector3f p(std::fabs(Dot(d, m_Right)), std::fabs(Dot(d, m_Up)), Dot(d, m_Forward));
    // A negative near distance is treated as 0, which shrinks the near face to the apex.
    const float dMax = m_Far, dMin = std::max(m_Near, 0.0f);
    const float rMax = m_HalfWidth, uMax = m_HalfHeight;
    const float rMin = rMax * (dMin / dMax), uMin = uMax * (dMin / dMax);
    // The side tests are multiplied out to avoid a division. With half width 2 at depth 4, the
    // limit at depth 2 is x = 1: 4 * 1 - 2 * 2 = 0 passes, while x = 1.5 gives 2 and fails.
    if (p.z >= dMin && p.z <= dMax && dMax * p.x - rMax * p.z <= 0.0f && dMax * p.y - uMax * p.z <= 0.0f)
        return 0.0f;

    // Mirroring made x and y non-negative, so clamping to the upper limits is enough.
    const Vector3f farClosest(std::min(p.x, rMax), std::min(p.y, uMax), dMax);
    const Vector3f nearClosest(std::min(p.x, rMin), std::min(p.y, uMin), dMin);
    // Corners go around each face in order, as SqrDistanceToQuad takes neighbouring entries to be
    // edges.
    const Vector3f right[4] = {Vector3f(rMin, -uMin, dMin), Vector3f(rMin, uMin, dMin), Vector3f(rMax, uMax, dMax), Vector3f(rMax, -uMax, dMax)};
    const Vector3f top[4] = {Vector3f(rMin, uMin, dMin), Vector3f(-rMin, uMin, dMin), Vector3f(-rMax, uMax, dMax), Vector3f(rMax, uMax, dMax)};
    float best = std::min(SqrMagnitude(p - farClosest), SqrMagnitude(p - nearClosest));
    best = std::min(best, SqrDistanceToQuad(p, right));
    return std::min(best, SqrDistanceToQuad(p, top));
}

bool OrientedFrustum::IntersectsSphere(const Sphere& sphere) const
{
    // Touching does not count, and a sphere of radius 0 never intersects, even inside.
    return sphere.radius * sphere.radius > SqrDistanceToPoint(sphere.center);
}

bool OrientedFrustum::FacePlaneSeparates(const dynamic_array<Vector3f>& other) const
{
    const Vector3f farCenter = m_Position + m_Forward * m_Far;
    const Vector3f farNormal = m_Forward * m_Far;
    // The normals point out of this frustum, so a result of 1 means the other one lies wholly
    // beyond the face or on it; frusta that only touch at a face are separated.
    if (ClassifyPointsAgainstPlane(other.data(), other.size(), farCenter, farNormal) == 1)
        return true;
    if (HasNearCap() && ClassifyPointsAgainstPlane(other.data(), other.size(), m_Position + m_Forward * m_Near, -farNormal) == 1)
        return true;
    // Each normal is perpendicular to its slanted side: the right side runs along (halfWidth,
    // far), and its dot product with (far, -halfWidth) is 0.
    const Vector3f sideNormals[4] = {
        m_Right * -m_Far - m_Forward * m_HalfWidth, m_Right * m_Far - m_Forward * m_HalfWidth,
        m_Up * -m_Far - m_Forward * m_HalfHeight, m_Up * m_Far - m_Forward * m_HalfHeight};
    const Vector3f sidePoints[4] = {
        farCenter - m_Right * m_HalfWidth, farCenter + m_Right * m_HalfWidth,
        farCenter - m_Up * m_HalfHeight, farCenter + m_Up * m_HalfHeight};
    for (int i = 0; i < 4; ++i)
        if (ClassifyPointsAgainstPlane(other.data(), other.size(), sidePoints[i], sideNormals[i]) == 1)
            return true;
    return false;
}

bool OrientedFrustum::Intersects(const OrientedFrustum& other) const
{
    dynamic_array<Vector3f> mine(kMemTempAlloc), theirs(kMemTempAlloc);
    GetVertices(mine);
    other.GetVertices(theirs);
    // Both directions are needed, since a face of either frustum may be the one that separates.
    // Running this first can spare the loop over all edge pairs.
    if (FacePlaneSeparates(theirs) || other.FacePlaneSeparates(mine))
        return false;

    // Planes through an edge of each: a zero axis (parallel edges) puts every vertex on the plane,
    // which never separates.
    for (int32_t i = 0; i < EdgeCount(); ++i)
    {
        Vector3f pointA, directionA;
        GetEdge(i, pointA, directionA);
        for (int32_t j = 0; j < other.EdgeCount(); ++j)
        {
            Vector3f pointB, directionB;
            other.GetEdge(j, pointB, directionB);
            const Vector3f axis = Cross(directionA, directionB);
            const int32_t sideA = ClassifyPointsAgainstPlane(mine.data(), mine.size(), pointA, axis);
            // The plane cuts through this frustum itself, so it cannot separate and the other's
            // vertices need no check.
            if (sideA == 0)
                continue;
            const int32_t sideB = ClassifyPointsAgainstPlane(theirs.data(), theirs.size(), pointA, axis);
            if (sideB != 0 && sideA != sideB)
                return false;
        }
    }
    // For two convex solids, finding no separating plane among the faces and edge pairs means they
    // overlap.
    return true;
}
