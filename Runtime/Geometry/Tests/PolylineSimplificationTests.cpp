/*
 * Runs polyline simplification and its index sort over inputs with known answers. Small wrappers
 * turn the index lists into vectors, so a table row can be compared in one step, once with 2D
 * points and once with the same points lifted to z = 0. The sort is checked separately against
 * std::sort over several sizes and orderings.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include "Runtime/Geometry/PolylineSimplification.h"

namespace
{
// The list uses temporary memory and ends with this call, so its indices are copied into a vector
// that EXPECT_EQ can compare and print.
std::vector<int32_t> Kept2D(const std::vector<Vector2f>& points, float tolerance)
{
    dynamic_array<int32_t> keep(kMemTempAlloc);
    SimplifyPolyline2D(points.data(), int32_t(points.size()), tolerance, keep);
    return std::vector<int32_t>(keep.begin(), keep.end());
}

std::vector<int32_t> Kept3D(const std::vector<Vector3f>& points, float tolerance)
{
    dynamic_array<int32_t> keep(kMemTempAlloc);
    SimplifyPolyline3D(points.data(), int32_t(points.size()), tolerance, keep);
    return std::vector<int32_t>(keep.begin(), keep.end());
}

// A constant z adds nothing to a distance, so the 3D routine must keep the same indices as the 2D
// one.
std::vector<Vector3f> Lift(const std::vector<Vector2f>& points)
{
    std::vector<Vector3f> out;
    for (const Vector2f& p : points)
        out.push_back(Vector3f(p.x, p.y, 0.0f));
    return out;
}

const float kNotANumber = std::numeric_limits<float>::quiet_NaN();
}

// Both routines give the same answers for planar input, so each case runs through both.
TEST(PolylineSimplification, KeepsTheShapeDefiningPoints)
{
    std::vector<Vector2f> collinear;
    // Halves of small integers are exact in float, so the inner points lie on the line with no
    // deviation at all.
    for (int i = 0; i < 10; ++i)
        collinear.push_back(Vector2f(float(i), 0.5f * float(i)));
    // The peaks stand 1 above the line between the two ends: more than a tolerance of 0.5, less
    // than one of 2.
    const std::vector<Vector2f> zigzag = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}};
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        float tolerance;
        std::vector<int32_t> expected;
    };
    // A single point gives an empty list, not index 0, while two points are both kept however
    // large the tolerance. In the coincident row, 1.0000001f is the float just above 1, so the
    // last point differs in its bits and still counts as the same place.
    const Case cases[] = {
        {"no points", {}, 1.0f, {}},
        {"one point", {{1, 2}}, 1.0f, {}},
        {"two points", {{0, 0}, {5, 5}}, 100.0f, {0, 1}},
        {"collinear", collinear, 0.01f, {0, 9}},
        {"zig-zag, small tolerance", zigzag, 0.5f, {0, 1, 2, 3, 4}},
        {"zig-zag, large tolerance", zigzag, 2.0f, {0, 4}},
        // Negative and NaN tolerances count as 0 (and do not loop for ever).
        {"zig-zag, negative tolerance", zigzag, -1.0f, {0, 1, 2, 3, 4}},
        {"zig-zag, NaN tolerance", zigzag, kNotANumber, {0, 1, 2, 3, 4}},
        // Every point on the first: the search has no distinct end and stops at index 0.
        {"all coincident", {{1, 1}, {1, 1}, {1, 1}, {1, 1.0000001f}}, 0.1f, {0, 3}},
        // Coincident ends: searched up to the last distinct point, which is not added itself.
        {"closed square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, 0.1f, {0, 1, 2, 4}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Kept2D(c.points, c.tolerance), c.expected) << c.name << " (2D)";
        EXPECT_EQ(Kept3D(Lift(c.points), c.tolerance), c.expected) << c.name << " (3D)";
    }
}

TEST(PolylineSimplification, ThreeDimensionalDeviationCounts)
{
    // The middle point leaves the x axis only along z.
    const std::vector<Vector3f> points = {{0, 0, 0}, {1, 0, 0.3f}, {2, 0, 0}};
    // The deviation of 0.3 lies between the two tolerances. A distance that ignored z would drop
    // index 1 here as well.
    EXPECT_EQ(Kept3D(points, 0.2f), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Kept3D(points, 0.4f), (std::vector<int32_t>{0, 2}));
}

TEST(PolylineSimplification, SortIndicesSortsEveryShape)
{
    // The standard fixes the generator's output for a given seed, so a failing input comes back on
    // the next run.
    std::mt19937 random(7);
    const int sizes[] = {0, 1, 2, 31, 32, 65, 66, 500, 5000};
    for (int size : sizes)
    {
        for (int pattern = 0; pattern < 4; ++pattern)
        {
            std::vector<int32_t> values(size_t(size), 0);
            for (int i = 0; i < size; ++i)
            {
                switch (pattern)
                {
                // The remainder is unsigned, so it is cast before 500 is subtracted. The values
                // run from -500 to 499.
                case 0: values[size_t(i)] = int32_t(random() % 1000) - 500; break;
                case 1: values[size_t(i)] = i; break;
                case 2: values[size_t(i)] = size - i; break;
                default: values[size_t(i)] = int32_t(random() % 3); break;   // many equal values
                }
            }
            std::vector<int32_t> expected = values;
            std::sort(expected.begin(), expected.end());
            // The range is half open, so for size 0 both pointers are equal and there is nothing
            // to read.
            SortIndices(values.data(), values.data() + values.size());
            EXPECT_EQ(values, expected) << "size " << size << " pattern " << pattern;
        }
    }
}
