/*
 * Checks the three barycentric weights computed for a point against a triangle, in corner order a,
 * b, c. Cases cover points off the plane, several orientations and triangles without area, and
 * each result goes through one helper with a tolerance of 1e-6.
 */
#include <gtest/gtest.h>
#include "Runtime/Geometry/TriangleBarycentric.h"
#include "Runtime/Math/Vector3f.h"

namespace
{
void ExpectWeights(const float got[3], float a, float b, float c, const char* label)
{
    EXPECT_NEAR(got[0], a, 1e-6f) << label;
    EXPECT_NEAR(got[1], b, 1e-6f) << label;
    EXPECT_NEAR(got[2], c, 1e-6f) << label;
}
}

TEST(TriangleBarycentric, DistanceFromThePlaneDoesNotMatter)
{
    float w[3];
    // The point lies 7 above the plane and must be treated as its projection (0.25, 0.5). Those
    // coordinates are the weights of b and c, leaving 1 - 0.25 - 0.5 = 0.25 for a.
    CalculateTriangleBarycentric(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.25f, 0.5f, 7.0f), w);
    ExpectWeights(w, 0.25f, 0.25f, 0.5f, "above the xy triangle");
}

// The same triangle laid in each coordinate plane and in both windings: every projection axis and
// sign of the chosen normal component.
TEST(TriangleBarycentric, CornersAndInnerPointInEveryOrientation)
{
    struct Case
    {
        const char* label;
        Vector3f a, b, c;
    };
    // The slanted triangle has the normal (7, 11, 10), with no zero component, unlike the
    // axis-aligned ones.
    const Case cases[] = {
        {"xy", Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)},
        {"xy reversed", Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(2, 0, 0)},
        {"xz", Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 0, 2)},
        {"xz reversed", Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(2, 0, 0)},
        {"yz", Vector3f(0, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 2)},
        {"yz reversed", Vector3f(0, 0, 0), Vector3f(0, 0, 2), Vector3f(0, 2, 0)},
        {"slanted", Vector3f(1, 2, 3), Vector3f(4, 1, 2), Vector3f(2, 5, -1)},
    };
    for (const Case& c : cases)
    {
        float w[3];
        CalculateTriangleBarycentric(c.a, c.b, c.c, c.a, w);
        ExpectWeights(w, 1, 0, 0, c.label);
        CalculateTriangleBarycentric(c.a, c.b, c.c, c.b, w);
        ExpectWeights(w, 0, 1, 0, c.label);
        CalculateTriangleBarycentric(c.a, c.b, c.c, c.c, w);
        ExpectWeights(w, 0, 0, 1, c.label);
        // Three different weights that sum to 1 put the point inside the triangle, and swapped
        // corners would show in the result.
        const Vector3f inner = c.a * 0.2f + c.b * 0.3f + c.c * 0.5f;
        CalculateTriangleBarycentric(c.a, c.b, c.c, inner, w);
        ExpectWeights(w, 0.2f, 0.3f, 0.5f, c.label);
    }
}

// Collinear or coincident corners have a zero normal, so there is no area to divide by. The
// expected answer is finite equal weights, wherever the point is.
TEST(TriangleBarycentric, DegenerateTriangleGivesEqualThirds)
{
    const Vector3f collinear[3] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(2, 2, 2)};
    const Vector3f point[3] = {Vector3f(5, 5, 5), Vector3f(5, 5, 5), Vector3f(5, 5, 5)};
    for (const Vector3f* corners : {collinear, point})
    {
        float w[3];
        CalculateTriangleBarycentric(corners[0], corners[1], corners[2], Vector3f(0.5f, 3.0f, -1.0f), w);
        ExpectWeights(w, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, "degenerate");
    }
}
