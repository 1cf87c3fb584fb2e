/*
 * Pins the numeric conventions of the area and clipping functions with shapes whose results can be
 * worked out by hand. Exact comparisons are used where the arithmetic has no rounding, and
 * tolerances relative to the result where two parameter forms are compared. The perspective tests
 * run one shape through both forms, so a change to either derivation shows up as a mismatch. The
 * tests share no state beyond a helper that fills cube corners.
 */
#include <cmath>
#include "Runtime/Geometry/AreaFunctions.h"
#include "Runtime/Geometry/Tests/GeometryTestSupport.h"

namespace
{
// Corners of the unit cube [0, 1]^3 in the bit order: bit 0 x, bit 1 y, bit 2 z.
void UnitCubeCorners(Vector3f out[8])
{
    // Index 5 is binary 101, which gives (1, 0, 1).
    for (int k = 0; k < 8; ++k)
        out[k] = Vector3f(float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1));
}

TEST(AreaFunctions, TriangleAreas)
{
    EXPECT_EQ(0.5f, TriangleArea3D(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)));
    EXPECT_EQ(0.0f, TriangleArea3D(Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    // With y up, a counter-clockwise triangle is negative here; swapping the first two vertices
    // flips only the sign.
    EXPECT_EQ(-0.5f, SignedTriangleArea2D(Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)));
    EXPECT_EQ(0.5f, SignedTriangleArea2D(Vector2f(1, 0), Vector2f(0, 0), Vector2f(0, 1)));
    // The z values differ wildly to show that the three-vertex form reads x and y alone.
    const Vector3f record[3] = {Vector3f(0, 0, 5), Vector3f(1, 0, -5), Vector3f(0, 1, 9)};
    EXPECT_EQ(-0.5f, SignedTriangleArea2D(record));
}

TEST(AreaFunctions, ProjectedBoxAreaCountsFrontAndBack)
{
    Vector3f corners[8];
    UnitCubeCorners(corners); // projected along z: x and y kept
    // The front and back faces each cover 1, and the four side faces are edge-on and add nothing.
    EXPECT_EQ(2.0f, ProjectedBoxArea(corners));
}

TEST(AreaFunctions, PerspectiveAreasScaleWithDistance)
{
    // Factor form with a = 1, b = 0, c = 1: x and y divided by the distance from the origin.
    const Vector3f near[3] = {Vector3f(0, 0, -2), Vector3f(1, 0, -2), Vector3f(0, 1, -2)};
    const Vector3f far[3] = {Vector3f(0, 0, -4), Vector3f(1, 0, -4), Vector3f(0, 1, -4)};
    // The vertices at (1, 0, -2) and (0, 1, -2) are sqrt(5) away, so the near area is 0.5 / 5 =
    // 0.1; the far one is 0.5 / 17. The ratio is 3.4, not the 4 that dividing by depth would give.
    const float nearArea = PerspectiveTriangleScreenArea(near, 1.0f, 0.0f, 1.0f);
    const float farArea = PerspectiveTriangleScreenArea(far, 1.0f, 0.0f, 1.0f);
    EXPECT_GT(nearArea, 3.0f * farArea);
    EXPECT_LT(nearArea, 4.0f * farArea);

    // The field-of-view form equals the factor form with a, b and c derived as documented.
    const float fov = 60.0f, n = 0.3f, f = 100.0f, scale = 800.0f;
    const double half = double(fov * 0.5f / 360.0f * 2.0f * 3.1415927f);
    // For 60 degrees this is cot(30 degrees) * 400, about 692.8.
    const float c = float(std::cos(half) / std::sin(half) * scale * 0.5);
    const float a = (f + n) / (f - n), b = 2.0f * n * f / (f - n);
    const float triangleArea = PerspectiveTriangleScreenArea(near, fov, n, f, scale);
    EXPECT_NEAR(PerspectiveTriangleScreenArea(near, a, b, c), triangleArea, 1e-5f * triangleArea);
    Vector3f cube[8];
    UnitCubeCorners(cube);
    for (Vector3f& v : cube)
        v.z -= 5.0f;
    const float boxArea = PerspectiveBoxScreenArea(cube, fov, n, f, scale);
    // A zero area would make the relative tolerance below zero and let two empty results agree.
    EXPECT_GT(boxArea, 0.0f);
    EXPECT_NEAR(PerspectiveBoxScreenArea(cube, a, b, c), boxArea, 1e-5f * boxArea);
}

TEST(AreaFunctions, ViewedAreaFallsWithTiltAndDistance)
{
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const Vector3f centroid(1.0f / 3.0f, 1.0f / 3.0f, 0.0f);
    const float head = TriangleViewedArea(triangle, centroid + Vector3f(0, 0, 2), 90.0f, 1.0f, 1.0f);
    // 2A * 0.5 * sin^2(45 degrees) / distance = 1 * 0.5 * 0.5 / 2.
    EXPECT_NEAR(0.125f, head, 1e-6f);
    // Only the first power of distance counts: 0.125 at distance 2 becomes 0.0625 at 4.
    EXPECT_NEAR(head * 0.5f, TriangleViewedArea(triangle, centroid + Vector3f(0, 0, 4), 90.0f, 1.0f, 1.0f), 1e-6f);
    // The eye lies in the triangle's plane, so the triangle is seen edge-on.
    EXPECT_NEAR(0.0f, TriangleViewedArea(triangle, centroid + Vector3f(2, 0, 0), 90.0f, 1.0f, 1.0f), 1e-6f);
}

TEST(AreaFunctions, ClipPolygonAgainstPlaneTreatsNearVerticesAsOnThePlane)
{
    const Plane plane(0.0f, 0.0f, 1.0f, 0.0f); // keeps z > 0
    int8_t sides[4];
    Vector3f out[8];
    struct Case { const char* name; Vector3f in[4]; int count; int expected; };
    const Case cases[] = {
        {"all in front", {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)}, 3, 3},
        {"all behind", {Vector3f(0, 0, -1), Vector3f(1, 0, -1), Vector3f(0, 1, -1)}, 3, 0},
        {"one vertex 0.0005 behind", {Vector3f(0, 0, 1), Vector3f(1, 0, -0.0005f), Vector3f(0, 1, 1)}, 3, 3},
        {"lying on the plane", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, 3, 3},
        {"square cut in the middle", {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)}, 4, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.expected, ClipPolygonAgainstPlane(c.count, c.in, plane, sides, out));
        // Compares vertices only for triangles that come through whole.
        for (int i = 0; c.expected == c.count && c.count == 3 && i < 3; ++i)
            EXPECT_TRUE(out[i] == c.in[i]);
    }
    // The cut square: predecessor-first crossing, both new vertices on the plane.
    const Vector3f square[4] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)};
    ASSERT_EQ(4, ClipPolygonAgainstPlane(4, square, plane, sides, out));
    EXPECT_EQ(-1, sides[0]);
    EXPECT_EQ(1, sides[2]);
    // Vertex 0 is behind and its predecessor, vertex 3, in front, so their crossing comes out
    // first; the crossing between vertices 1 and 2 follows, then vertices 2 and 3.
    EXPECT_TRUE(out[0] == Vector3f(-1, 0, 0));
    EXPECT_TRUE(out[1] == Vector3f(1, 0, 0));
    EXPECT_TRUE(out[2] == square[2]);
    EXPECT_TRUE(out[3] == square[3]);
}
}
