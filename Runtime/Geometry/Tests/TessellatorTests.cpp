// The tessellator layer: vertex numbering, orientation and the convex polygon mode.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Geometry/Tessellator.h"

namespace
{
// Two adjacent floats, so an array of these can be passed to AddContour as 2-component vertices
// with sizeof(Point) as the stride.
struct Point
{
    float x, y;
};

// Twice the signed area of the triangle a, b, c, whose arguments are vertex indices into packed x,
// y pairs. Positive means counterclockwise: (0, 0), (4, 0), (4, 4) gives 4 * 4 - 0 * 4 = 16.
// Coordinates are widened before subtracting to keep float rounding out of the sign.
double Cross(const float* v, int32_t a, int32_t b, int32_t c)
{
    return (double(v[b * 2]) - v[a * 2]) * (double(v[c * 2 + 1]) - v[a * 2 + 1]) -
           (double(v[b * 2 + 1]) - v[a * 2 + 1]) * (double(v[c * 2]) - v[a * 2]);
}

// Each element takes polySize slots whatever its real corner count; slots left over hold a
// negative index and are skipped.
std::vector<int32_t> PolygonOf(const Tessellator& tess, int32_t element, int32_t polySize)
{
    std::vector<int32_t> polygon;
    for (int32_t k = 0; k < polySize; ++k)
        if (tess.GetElements()[element * polySize + k] >= 0)
            polygon.push_back(tess.GetElements()[element * polySize + k]);
    return polygon;
}

// Sums a triangle fan around the first corner. The result is signed, so a clockwise polygon would
// lower a total instead of adding to it.
double PolygonArea(const float* v, const std::vector<int32_t>& polygon)
{
    double area = 0.0;
    for (size_t i = 1; i + 1 < polygon.size(); ++i)
        area += 0.5 * Cross(v, polygon[0], polygon[i], polygon[i + 1]);
    return area;
}

// Expects a counterclockwise polygon and asks that the point lie strictly left of each edge, so a
// point on an edge counts as outside. An empty polygon would answer true; the caller asserts three
// corners first.
bool Contains(const float* v, const std::vector<int32_t>& polygon, float x, float y)
{
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const int32_t a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double side = (double(v[b * 2]) - v[a * 2]) * (double(y) - v[a * 2 + 1]) - (double(v[b * 2 + 1]) - v[a * 2 + 1]) * (double(x) - v[a * 2]);
        if (side <= 0.0)
            return false;
    }
    return true;
}
}

TEST(Tessellator, InputVerticesKeepTheirIndicesAndTrianglesRunCounterClockwise)
{
    // Clockwise in (x, y) on purpose.
    const Point square[] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    Tessellator tess;
    tess.AddContour(2, square, sizeof(Point), 4);
    ASSERT_TRUE(tess.Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr));
    ASSERT_EQ(tess.GetElementCount(), 2);
    ASSERT_EQ(tess.GetVertexCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Input coordinates must come back exactly and in input order, so callers can keep using
        // their own vertex numbers.
        EXPECT_EQ(tess.GetVertices()[i * 2], square[i].x);
        EXPECT_EQ(tess.GetVertices()[i * 2 + 1], square[i].y);
    }
    for (int32_t e = 0; e < 2; ++e)
    {
        const int32_t* t = tess.GetElements() + e * 3;
        EXPECT_GT(Cross(tess.GetVertices(), t[0], t[1], t[2]), 0.0);
    }
}

TEST(Tessellator, CrossingContoursAppendTheirIntersections)
{
    const Point a[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const Point b[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    Tessellator tess;
    tess.AddContour(2, a, sizeof(Point), 4);
    tess.AddContour(2, b, sizeof(Point), 4);
    ASSERT_TRUE(tess.Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr));
    // Eight input vertices come first, then the two crossings as 8 and 9. Their order is left
    // open, so the loop accepts either point at either index.
    ASSERT_EQ(tess.GetVertexCount(), 10);
    for (int32_t i = 8; i < 10; ++i)
    {
        const float x = tess.GetVertices()[i * 2], y = tess.GetVertices()[i * 2 + 1];
        EXPECT_TRUE((x == 4.0f && y == 2.0f) || (x == 2.0f && y == 4.0f)) << x << ", " << y;
    }
    double area = 0.0;
    for (int32_t e = 0; e < tess.GetElementCount(); ++e)
        area += PolygonArea(tess.GetVertices(), PolygonOf(tess, e, 3));
    // The union of two 4 x 4 squares sharing a 2 x 2 corner: 16 + 16 - 4 = 28.
    EXPECT_NEAR(area, 28.0, 1e-4);
}

// Both contours run the same way, so the inner square has winding 2. That is even, which makes it
// a hole under the odd rule, while nonzero winding would fill it.
TEST(Tessellator, OddWindingPolygonsAreConvexAndLeaveTheHoleOpen)
{
    const Point outer[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Point inner[] = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};
    Tessellator tess;
    tess.AddContour(2, outer, sizeof(Point), 4);
    tess.AddContour(2, inner, sizeof(Point), 4);
    ASSERT_TRUE(tess.Tessellate(kTessWindingOdd, kTessPolygons, 8, 2, nullptr));
    ASSERT_GT(tess.GetElementCount(), 0);
    // Eight vertices with one hole need 8 + 2 - 2 = 8 triangles, so a smaller count proves
    // merging.
    EXPECT_LT(tess.GetElementCount(), 8); // triangles were merged
    double area = 0.0;
    for (int32_t e = 0; e < tess.GetElementCount(); ++e)
    {
        const std::vector<int32_t> polygon = PolygonOf(tess, e, 8);
        ASSERT_GE(polygon.size(), 3u);
        ASSERT_LE(polygon.size(), 8u);
        for (size_t i = 0; i < polygon.size(); ++i)
            EXPECT_GE(Cross(tess.GetVertices(), polygon[i], polygon[(i + 1) % polygon.size()], polygon[(i + 2) % polygon.size()]), 0.0);
        EXPECT_FALSE(Contains(tess.GetVertices(), polygon, 5.0f, 5.0f));
        area += PolygonArea(tess.GetVertices(), polygon);
    }
    // The outer square less the hole: 100 - 16 = 84.
    EXPECT_NEAR(area, 84.0, 1e-4);
}

// Having nothing to fill is a success with zero elements, as for no contour or a two-point line
// without area. A polygon size of 2 is a failure, since no polygon has fewer than three corners.
TEST(Tessellator, UnusableRequestsGiveNoElements)
{
    Tessellator empty;
    EXPECT_TRUE(empty.Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr));
    EXPECT_EQ(empty.GetElementCount(), 0);
    const Point line[] = {{0, 0}, {1, 1}};
    Tessellator tess;
    tess.AddContour(2, line, sizeof(Point), 2);
    EXPECT_FALSE(tess.Tessellate(kTessWindingNonZero, kTessPolygons, 2, 2, nullptr));
    EXPECT_TRUE(tess.Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr));
    EXPECT_EQ(tess.GetElementCount(), 0);
}
