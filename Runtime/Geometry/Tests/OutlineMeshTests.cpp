// Outline meshing and queries: triangle counts, the non-zero fill of crossing outlines, vertex
// merging, orientation, bounds and the 16-bit vertex limit.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include "Runtime/Geometry/Tests/OutlineTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Places an outline straight into the generator without tracing pixels, so the meshing input is
// known exactly. The reference is used only before the next outline is added, as growing the array
// may move its elements.
void AddSupplied(OutlineGenerator& generator, const OutlinePoints& points, int32_t size = 100)
{
    Outline& outline = generator.GetOutlines().emplace_back();
    outline.points = points;
    outline.SetSize(size, size);
}

// Corners run counter-clockwise with y up, so squares wind the same way and overlapping ones add
// up under the non-zero rule instead of cancelling.
OutlinePoints Square(float x, float y, float side)
{
    return PointsOf({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// Twice the signed area of the triangle, positive when a, b, c turn counter-clockwise with y up.
// Widening to double before subtracting keeps thin triangles from rounding to zero.
double Cross(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// Adds absolute areas, so triangles that overlap are counted twice and the sum matches the outline
// area only if they do not. Orientation is not seen here and needs its own check.
double MeshArea(const dynamic_array<Vector2f>& vertices, const dynamic_array<uint16_t>& indices)
{
    double area = 0.0;
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        area += 0.5 * std::fabs(Cross(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]));
    return area;
}
}

TEST(OutlineMesh, SquareGivesFourVerticesAndTwoTriangles)
{
    OutlineGenerator generator;
    AddSupplied(generator, Square(0, 0, 4));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.GenerateMesh(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_NEAR(MeshArea(vertices, indices), 16.0, 1e-6);
}

TEST(OutlineMesh, CrossingOutlinesFillTheirUnion)
{
    OutlineGenerator generator;
    AddSupplied(generator, Square(0, 0, 4));
    AddSupplied(generator, Square(2, 1, 4));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.GenerateMesh(vertices, indices, true);
    // 16 + 16 - overlap 2 x 3
    EXPECT_NEAR(MeshArea(vertices, indices), 26.0, 1e-3);
    // The outlines cross at (4, 1) and (2, 4), so the vertices added at crossings must be whole
    // numbers too, exactly and not merely nearly.
    for (const Vector2f& v : vertices)
    {
        EXPECT_EQ(v.x, std::floor(v.x));
        EXPECT_EQ(v.y, std::floor(v.y));
    }
}

TEST(OutlineMesh, VerticesWithinTheMergeDistanceBecomeOne)
{
    OutlineGenerator generator;
    AddSupplied(generator, Square(0, 0, 4));
    // This corner is 0.000005 away from (4, 4) on each axis, distinct as a float but close enough
    // to merge: 4 + 4 - 1 = 7 vertices, with two triangles per square.
    AddSupplied(generator, Square(4.000005f, 4.000005f, 4));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.GenerateMesh(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 7u);
    EXPECT_EQ(indices.size(), 12u);
}

TEST(OutlineMesh, OutlinesOfOneOrTwoPointsGiveNoTriangles)
{
    for (const OutlinePoints& points : {PointsOf({{1, 1}}), PointsOf({{1, 1}, {5, 2}})})
    {
        OutlineGenerator generator;
        AddSupplied(generator, points);
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        // A stale index, to show that a run producing no triangles still clears the array.
        indices.push_back(7);
        generator.GenerateMesh(vertices, indices, false);
        EXPECT_TRUE(indices.empty());
    }
}

TEST(OutlineMesh, EmptyGeneratorLeavesTheArraysAndHasNoBounds)
{
    OutlineGenerator generator;
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    // Unlike outlines that are too short, having no outlines at all leaves earlier contents in
    // place.
    vertices.push_back(Vector2f(1, 2));
    indices.push_back(3);
    generator.GenerateMesh(vertices, indices, false);
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices.size(), 1u);
    // The marker values show that a failed call does not write to the rectangle.
    Rectf bounds(9, 9, 9, 9);
    EXPECT_FALSE(generator.GetBounds(bounds));
    EXPECT_EQ(bounds.x, 9.0f);
}

TEST(OutlineMesh, BoundsSpanTheStoredBoundsOfAllOutlines)
{
    OutlineGenerator generator;
    AddSupplied(generator, Square(2, 3, 4));
    AddSupplied(generator, Square(10, 1, 2));
    Rectf bounds;
    ASSERT_TRUE(generator.GetBounds(bounds));
    // The squares cover x 2 to 6 and 10 to 12, y 3 to 7 and 1 to 3. Together that is x 2 to 12 and
    // y 1 to 7, so width 10 and height 6.
    EXPECT_EQ(bounds.x, 2.0f);
    EXPECT_EQ(bounds.y, 1.0f);
    EXPECT_EQ(bounds.width, 10.0f);
    EXPECT_EQ(bounds.height, 6.0f);
}

TEST(OutlineMesh, GetOutlineDropsCollinearPointsOfItsCopyOnly)
{
    OutlineGenerator generator;
    // The point (2, 0) lies on the straight line from (0, 0) to (4, 0) and adds nothing to the
    // shape.
    AddSupplied(generator, PointsOf({{0, 0}, {2, 0}, {4, 0}, {4, 4}, {0, 4}}));
    EXPECT_EQ(generator.GetOutline(0).points.size(), 4u);
    EXPECT_EQ(generator.GetOutlines()[0].points.size(), 5u);
    // An index past the end yields an empty outline instead of failing.
    EXPECT_TRUE(generator.GetOutline(3).points.empty());
}

TEST(OutlineMesh, TracedTrianglesAllHavePositiveArea)
{
    // A ring of outer radius 28 and inner radius 10. The centre 31.5 is the middle of pixels 0 to
    // 63, which keeps the ring symmetric.
    const AlphaMask mask = MaskFromFunction(64, 64, [](int32_t x, int32_t y) {
        const float dx = x - 31.5f, dy = y - 31.5f;
        const float r2 = dx * dx + dy * dy;
        return r2 < 28.0f * 28.0f && r2 > 10.0f * 10.0f;
    });
    OutlineGenerator generator;
    generator.GenerateFromPixels(mask.rgba.data(), 64, 64, 0, true, 0.25f, 1.0f, 1, kOutlineSimplifyRemoveVertices);
    // One outline for the outer edge and one for the hole.
    ASSERT_EQ(generator.GetOutlines().size(), 2u);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.GenerateMesh(vertices, indices, false);
    ASSERT_FALSE(indices.empty());
    // A strict check: it catches triangles wound the wrong way as well as ones with no area, which
    // MeshArea would let through.
    for (size_t i = 0; i < indices.size(); i += 3)
        EXPECT_GT(Cross(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]), 0.0) << i;
    // The ring's hole stays open.
    double ring = 0.0;
    // The hole winds opposite to the outer edge, so its signed area subtracts. Triangles filling
    // the hole would make the mesh area larger than this sum.
    for (const Outline& outline : generator.GetOutlines())
        ring += SignedArea(outline.points);
    EXPECT_NEAR(MeshArea(vertices, indices), ring, 1e-2);
}

TEST(OutlineMesh, MoreVerticesThanSixteenBitIndicesGiveAnEmptyMeshAndOneWarning)
{
    OutlineGenerator generator;
    // 17,500 separate squares: 70,000 distinct vertices.
    for (int32_t i = 0; i < 17500; ++i)
        AddSupplied(generator, Square(float(i % 140) * 3.0f, float(i / 140) * 3.0f, 1.0f), 1000);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    // Has to exist before the mesh is generated in order to catch the warning.
    LogCapture log;
    generator.GenerateMesh(vertices, indices, false);
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
    // One warning for the whole mesh, not one for each outline or vertex over the limit.
    EXPECT_EQ(log.Count("16-bit indices cannot address"), 1u);
}
