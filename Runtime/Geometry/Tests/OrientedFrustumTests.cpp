/*
 * Tests a frustum given by a position, three axes, half sizes at the far plane and near and far
 * distances. A near distance of zero makes it a pyramid with an apex, and a positive one adds a
 * near cap, which changes its vertices and edges. The tests cover those, point classification
 * against a plane, squared distance to points, and overlap with spheres and other frusta.
 * Distances are compared with reference tables and with cases simple enough to work out by hand,
 * and touching does not count as overlap.
 */
#include <cmath>
#include "Runtime/Geometry/OrientedFrustum.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"
#include "Runtime/Math/Matrix3x3f.h"

namespace
{
#include "Runtime/Geometry/Tests/GeometryReference.inc"

// The columns of the matrix are the frustum's own axes in world space, in the order right, up,
// forward.
Matrix3x3f Axes(const Vector3f& right, const Vector3f& up, const Vector3f& forward)
{
    Matrix3x3f m;
    m.SetColumns(right, up, forward);
    return m;
}

const Matrix3x3f kIdentityAxes = Axes(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));

// The half sizes hold at the far distance, and the cross-section shrinks in proportion towards the
// position.
OrientedFrustum Make(const Vector3f& position, const Matrix3x3f& axes, float halfWidth, float halfHeight, float nearDistance, float farDistance)
{
    OrientedFrustum f;
    f.Set(position, axes, halfWidth, halfHeight, nearDistance, farDistance);
    return f;
}

TEST(OrientedFrustum, VerticesWithAndWithoutANearCap)
{
    dynamic_array<Vector3f> vertices;
    Make(Vector3f(1, 2, 3), kIdentityAxes, 2.0f, 1.0f, 0.0f, 10.0f).GetVertices(vertices);
    // Four far corners, then the apex at index 4. Corner 0 is (1 - 2, 2 - 1, 3 + 10) = (-1, 1,
    // 13).
    ASSERT_EQ(5u, vertices.size());
    EXPECT_TRUE(vertices[4] == Vector3f(1, 2, 3));
    EXPECT_TRUE(vertices[0] == Vector3f(-1, 1, 13));
    EXPECT_TRUE(vertices[1] == Vector3f(-1, 3, 13));

    vertices.clear();
    Make(Vector3f(0, 0, 0), kIdentityAxes, 2.0f, 1.0f, 1.0f, 10.0f).GetVertices(vertices);
    ASSERT_EQ(8u, vertices.size());
    // With a near cap the corners alternate: far corner k at 2k and its near partner at 2k + 1.
    // The near one is the far one scaled by near / far = 1 / 10.
    for (int k = 0; k < 4; ++k)
        EXPECT_VECTOR3_NEAR(vertices[2 * k] * 0.1f, vertices[2 * k + 1], 1e-6f);
}

TEST(OrientedFrustum, ClassifyPoints)
{
    const Vector3f origin(0, 0, 0), up(0, 1, 0);
    const Vector3f onPlane[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, 5)};
    const Vector3f split[2] = {Vector3f(0, 1, 0), Vector3f(0, -1, 0)};
    const Vector3f behindAndOn[2] = {Vector3f(0, -1, 0), Vector3f(3, 0, 0)};
    // The answer is 1 when no point is behind the plane, -1 when none is in front and 0 when both
    // sides are occupied. Points lying on the plane fit either answer, and 1 wins.
    EXPECT_EQ(1, ClassifyPointsAgainstPlane(onPlane, 2, origin, up));
    EXPECT_EQ(0, ClassifyPointsAgainstPlane(split, 2, origin, up));
    EXPECT_EQ(-1, ClassifyPointsAgainstPlane(behindAndOn, 2, origin, up));
    // An empty set has no point behind the plane, so it counts as in front, and the null pointer
    // is not read.
    EXPECT_EQ(1, ClassifyPointsAgainstPlane(nullptr, 0, origin, up));
}

TEST(OrientedFrustum, SqrDistanceToPointMatchesTheReference)
{
    const OrientedFrustum pointed = Make(Vector3f(0, 0, 0), kIdentityAxes, 1.0f, 1.5f, 0.0f, 4.0f);
    // The tolerance is 1e-4 absolute for small squared distances and relative once they exceed 1.
    for (const FrustumDistanceCase& c : kPointedFrustumDistances)
        EXPECT_NEAR(c.sqrDistance, pointed.SqrDistanceToPoint(c.point), 1e-4f * std::fmax(1.0f, c.sqrDistance)) << c.point.x << " " << c.point.y << " " << c.point.z;

    const float angle = 0.3f;
    // A turn of 0.3 radians about y. The axes stay perpendicular and of unit length, so distances
    // are unchanged by the rotation.
    const Matrix3x3f turned = Axes(Vector3f(std::cos(angle), 0, -std::sin(angle)), Vector3f(0, 1, 0), Vector3f(std::sin(angle), 0, std::cos(angle)));
    // Moved, turned and capped, so the query point has to be brought into the frustum's own axes
    // correctly as well.
    const OrientedFrustum capped = Make(Vector3f(1.0f, -2.0f, 0.5f), turned, 2.0f, 1.0f, 1.0f, 5.0f);
    for (const FrustumDistanceCase& c : kCappedFrustumDistances)
        EXPECT_NEAR(c.sqrDistance, capped.SqrDistanceToPoint(c.point), 1e-4f * std::fmax(1.0f, c.sqrDistance)) << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(OrientedFrustum, SpheresAndSimpleDistances)
{
    const OrientedFrustum f = Make(Vector3f(0, 0, 0), kIdentityAxes, 1.0f, 1.0f, 0.0f, 2.0f);
    // The far face is at z = 2, so the distance is 2 and its square 4.
    EXPECT_EQ(4.0f, f.SqrDistanceToPoint(Vector3f(0, 0, 4)));
    EXPECT_EQ(0.0f, f.SqrDistanceToPoint(Vector3f(0, 0, 0)));
    // At depth 1 the half width is 0.5, so this point is inside and its distance is zero.
    EXPECT_EQ(0.0f, f.SqrDistanceToPoint(Vector3f(0.2f, -0.3f, 1.0f)));
    // Touching exactly does not intersect.
    EXPECT_FALSE(f.IntersectsSphere(Sphere(Vector3f(0, 0, 4), 2.0f)));
    // The comparison is strict on squares: 4 < 2 * 2 fails, while 4 < 2.001 * 2.001 holds.
    EXPECT_TRUE(f.IntersectsSphere(Sphere(Vector3f(0, 0, 4), 2.001f)));
}

TEST(OrientedFrustum, FrustumPairs)
{
    // A half turn about y, which flips right along with forward and so keeps the axes' handedness.
    const Matrix3x3f backwards = Axes(Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    const OrientedFrustum a = Make(Vector3f(0, 0, 0), kIdentityAxes, 1.0f, 1.0f, 0.0f, 2.0f);
    struct Case { const char* name; OrientedFrustum other; bool intersects; };
    // The facing pair runs from z = 3.5 back to 1.5 and shares depths 1.5 to 2 with the first. The
    // side-by-side one starts at x = 2.5 - 1 = 1.5 on its far face, where the first ends at x = 1.
    // The nested one covers depths 1 to 1.5 with a half width of at most 0.2, well inside.
    const Case cases[] = {
        {"identical", a, true},
        {"apex to apex, opposite directions", Make(Vector3f(0, 0, -0.1f), backwards, 1.0f, 1.0f, 0.0f, 2.0f), false},
        {"apexes touching", Make(Vector3f(0, 0, 0), backwards, 1.0f, 1.0f, 0.0f, 2.0f), false},
        {"facing each other, overlapping", Make(Vector3f(0, 0, 3.5f), backwards, 1.0f, 1.0f, 0.0f, 2.0f), true},
        {"side by side, apart", Make(Vector3f(2.5f, 0, 0), kIdentityAxes, 1.0f, 1.0f, 0.5f, 2.0f), false},
        {"with a near cap, nested", Make(Vector3f(0, 0, 0.5f), kIdentityAxes, 0.2f, 0.2f, 0.5f, 1.0f), true},
        // Edge against edge: the two frusta pass each other crosswise, separated only by a plane
        // through an edge of each.
        {"crosswise, apart", Make(Vector3f(2.2f, 0.0f, 1.0f), Axes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)), 0.3f, 0.3f, 0.0f, 0.4f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Overlap is symmetric, so swapping the two frusta must not change the answer.
        EXPECT_EQ(c.intersects, a.Intersects(c.other));
        EXPECT_EQ(c.intersects, c.other.Intersects(a));
    }
}

TEST(OrientedFrustum, EdgesRunAlongTheVolume)
{
    const OrientedFrustum f = Make(Vector3f(0, 0, 0), kIdentityAxes, 2.0f, 1.0f, 1.0f, 10.0f);
    Vector3f point, direction;
    f.GetEdge(0, point, direction);
    // A side edge: with the apex at the origin, the direction is the far corner itself and is not
    // normalized.
    EXPECT_TRUE(point == Vector3f(-2, -1, 10) && direction == point);
    f.GetEdge(5, point, direction);
    EXPECT_TRUE(point == Vector3f(2, -1, 10) && direction == Vector3f(0, 1, 0));
    f.GetEdge(10, point, direction);
    // An edge of the near cap, starting at the far corner (2, 1, 10) scaled by 1 / 10. Edge 5
    // above lies on the far face.
    EXPECT_VECTOR3_NEAR(Vector3f(0.2f, 0.1f, 1.0f), point, 1e-6f);
    EXPECT_TRUE(direction == Vector3f(-1, 0, 0));
}
}
