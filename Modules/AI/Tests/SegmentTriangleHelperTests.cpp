/*
 * Table-driven checks of three geometry helpers: the distance from a point to a segment, the
 * height of a triangle under a point, and the clipping of a segment against a convex polygon. The
 * flat versions work in x and z and ignore y. Output variables are preset to values no case
 * expects, so a result that was not written shows up.
 */
#include "Modules/AI/Geometry/SegmentTriangleHelpers.h"
#include <gtest/gtest.h>

namespace Tovan
{
TEST(SegmentTriangleHelpers, PointSegmentDistances)
{
    struct Case
    {
        Vector3f pt, p, q;
        bool threeD;
        float t, distSqr;
    } const cases[] = {
        {Vector3f(2, 5, 3), Vector3f(1, 0, 1), Vector3f(1, 0, 1), false, 0.0f, 5.0f},  // zero-length segment
        {Vector3f(3, 9, 1), Vector3f(0, 0, 0), Vector3f(1, 0, 0), false, 1.0f, 5.0f},  // beyond the end, y ignored
        {Vector3f(-2, 0, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), false, 0.0f, 4.0f}, // before the start
        {Vector3f(0.5f, 2, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), true, 0.5f, 4.0f},
        {Vector3f(0.5f, 2, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0), false, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        float t = -1;
        // Distances are squared and t is clamped to 0..1. In the second row the closest point is
        // (1, 0, 0), so 2 * 2 + 1 * 1 = 5. The last two rows differ only in whether the y gap of 2
        // counts.
        const float d = c.threeD ? DistancePtSegSqr(&t, c.pt, c.p, c.q) : DistancePtSegSqr2D(&t, c.pt, c.p, c.q);
        EXPECT_FLOAT_EQ(t, c.t) << c.pt.x << " " << c.threeD;
        EXPECT_FLOAT_EQ(d, c.distSqr) << c.pt.x << " " << c.threeD;
    }
}

TEST(SegmentTriangleHelpers, ClosestHeightInTriangleToleratesTinyNegativeBarycentrics)
{
    // u runs along x (towards c), v along z (towards b).
    const Vector3f a(0, 0, 0), b(0, 2, 1), c(1, 1, 0);
    float height = 7;
    EXPECT_TRUE(ClosestHeightInTriangle(&height, Vector3f(-0.00005f, 0, 0.5f), a, b, c));
    // With u = -0.00005 and v = 0.5 the height is u * 1 + v * 2 = 0.99995: the slightly negative u
    // is used as it is, not clamped to 0.
    EXPECT_NEAR(height, 0.99995f, 1e-6f);
    height = 7;
    EXPECT_FALSE(ClosestHeightInTriangle(&height, Vector3f(-0.0002f, 0, 0.5f), a, b, c));
    // Both coordinates are positive, but u + v = 1.2 lies past the edge from b to c.
    EXPECT_FALSE(ClosestHeightInTriangle(&height, Vector3f(0.6f, 0, 0.6f), a, b, c));
    EXPECT_FALSE(ClosestHeightInTriangle(&height, Vector3f(0, 0, 0), a, a, c));  // degenerate
    // A refused point leaves the caller's height untouched.
    EXPECT_EQ(height, 7.0f);
}

TEST(SegmentTriangleHelpers, IntersectSegmentPoly2D)
{
    // Clockwise with x to the right and z up.
    const Vector3f square[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};
    struct Case
    {
        Vector3f p0, p1;
        bool hit;
        float tmin, tmax;
        int32_t segMin, segMax;
    } const cases[] = {
        {Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.8f), true, 0.0f, 1.0f, -1, -1},           // wholly inside
        {Vector3f(-1, 0, 0.5f), Vector3f(2, 0, 0.5f), true, 1.0f / 3.0f, 2.0f / 3.0f, 0, 2},    // straight through
        {Vector3f(-1, 0, 0.2f), Vector3f(-1, 0, 0.8f), false, 0.0f, 1.0f, -1, -1},              // parallel, outside
        {Vector3f(2, 0, 0.5f), Vector3f(3, 0, 0.5f), false, 0.0f, -1.0f, -1, 2},               // misses beyond
    };
    for (const Case& c : cases)
    {
        float tmin = 9, tmax = 9;
        int32_t segMin = 9, segMax = 9;
        // Edge i runs from vertex i to the next. The second row enters through edge 0 at x = 0, a
        // third of the way along, and leaves through edge 2 at x = 1; -1 means that no edge cut
        // that end. A miss still writes the values reached so far: in the last row edge 2 gives
        // tmax = -1, below tmin.
        EXPECT_EQ(IntersectSegmentPoly2D(&tmin, &tmax, &segMin, &segMax, c.p0, c.p1, square, 4), c.hit) << c.p0.x << "," << c.p0.z;
        EXPECT_NEAR(tmin, c.tmin, 1e-6f) << c.p0.x;
        EXPECT_NEAR(tmax, c.tmax, 1e-6f) << c.p0.x;
        EXPECT_EQ(segMin, c.segMin) << c.p0.x;
        EXPECT_EQ(segMax, c.segMax) << c.p0.x;
    }
}
} // namespace Tovan
