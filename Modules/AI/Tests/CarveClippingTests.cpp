/*
 * Tests polygon clipping, merging and carving in the x-z plane on small hand-made shapes. The
 * squares are wound up +z and then along +x, the direction for which CarveArea is positive, and a
 * plane's inside is where its signed distance is zero or below. Clipping keeps the part of a
 * polygon inside the planes; carving does the opposite and removes from a set what lies inside a
 * hull. Each set gets its tolerance through Init before it is filled or handed to the clipper.
 */
#include "Modules/AI/Carving/CarveClipping.h"
#include <gtest/gtest.h>
#include "Modules/AI/Carving/CarvePolygonSet.h"

namespace Tovan
{
namespace
{
constexpr float kClipTolerance = 1.0f / 128.0f;

dynamic_array<Vector3f> PointsXZ(std::initializer_list<std::pair<float, float>> points)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    for (const auto& p : points)
        out.push_back(Vector3f(p.first, 0, p.second));
    return out;
}

// Inside where x <= at (sign 1) or x >= at (sign -1); likewise for z.
CarvePlane CutPlaneX(float at, float sign = 1.0f) { return CarvePlane{Vector3f(sign, 0, 0), -sign * at}; }
// The signed distance is sign * z - sign * at. With at 1 and sign 1, z = 3 gives 2 and is outside;
// with sign -1 it gives -2 and is inside.
CarvePlane CutPlaneZ(float at, float sign = 1.0f) { return CarvePlane{Vector3f(0, 0, sign), -sign * at}; }

// The four normals point out of the box, so a point is inside only when it is inside each plane.
dynamic_array<CarvePlane> BoxPlanes(float x0, float z0, float x1, float z1)
{
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    planes.push_back(CutPlaneX(x1));
    planes.push_back(CutPlaneX(x0, -1.0f));
    planes.push_back(CutPlaneZ(z1));
    planes.push_back(CutPlaneZ(z0, -1.0f));
    return planes;
}

// Sums a fan of triangles from the first corner, which is right for convex pieces. CarveArea
// returns twice the signed area, hence the half; a piece wound the wrong way comes out negative.
float PieceArea(const CarvePolygonSet& set, const CarvePolygon& p)
{
    float sum = 0.0f;
    for (int k = 2; k < p.vertexCount; ++k)
        sum += CarveArea(set.vertices[p.vertices[0]], set.vertices[p.vertices[k - 1]], set.vertices[p.vertices[k]]);
    return 0.5f * sum;
}

// A set of unit squares in a row along x, square i with source id i.
void CarveSquareRow(CarvePolygonSet& set, int count, float size = 1.0f)
{
    // Column i adds vertices 2i at z 0 and 2i + 1 at z size, so neighbouring squares share two
    // vertices. Square 1 has corners 2, 3, 5, 4. The corner arithmetic needs vertices to be
    // numbered in the order they are added.
    set.Init(kClipTolerance);
    for (int i = 0; i <= count; ++i)
    {
        set.AddVertex(Vector3f(float(i) * size, 0, 0));
        set.AddVertex(Vector3f(float(i) * size, 0, size));
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const uint16_t corners[4] = {uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 3), uint16_t(2 * i + 2)};
        set.AddPolygon(corners, &i, 4);
    }
}
} // namespace

TEST(CarveClipping, APlaneThroughTwoOppositeEdgesKeepsTwoCornersAndTheCrossings)
{
    CarvePolygonSet set;
    set.Init(kClipTolerance);
    dynamic_array<Vector3f> square = PointsXZ({{0, 0}, {0, 2}, {2, 2}, {2, 0}}), scratch(kMemTempAlloc);
    dynamic_array<uint8_t> tags(kMemTempAlloc);
    dynamic_array<CarvePlane> hull(kMemTempAlloc);
    hull.push_back(CutPlaneX(1.0f));
    ClipPolygonByPlanes(set, square, hull, scratch, tags);
    const dynamic_array<Vector3f> expected = PointsXZ({{1, 0}, {0, 0}, {0, 2}, {1, 2}});
    ASSERT_EQ(square.size(), 4u);
    // The outline comes back inside on its closing edge, from (2, 0) to (0, 0), so that crossing
    // is first in the result and carries 0x80. The kept corners carry 0 and 1, and the crossing at
    // (1, 2), where the outline leaves, carries 2.
    const uint8_t expectedTags[4] = {0x80, 0, 1, 2};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(square[i], expected[i]) << i;
        EXPECT_EQ(tags[i], expectedTags[i]) << i;
    }
}

TEST(CarveClipping, InsideOutsideAndTouchingPolygons)
{
    CarvePolygonSet set;
    set.Init(kClipTolerance);
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    dynamic_array<uint8_t> tags(kMemTempAlloc);
    // Strictly inside every plane: unchanged, tags 0 .. n - 1.
    dynamic_array<Vector3f> inside = PointsXZ({{1, 1}, {1, 2}, {2, 2}});
    ClipPolygonByPlanes(set, inside, BoxPlanes(0, 0, 5, 5), scratch, tags);
    EXPECT_EQ(inside.size(), 3u);
    EXPECT_EQ(tags[2], 2);
    // Strictly outside one plane: empty, whatever the others are.
    dynamic_array<CarvePlane> hull = BoxPlanes(0, 0, 5, 5);
    // The triangle spans x 1 to 2, so it is strictly outside both added planes, although it lies
    // inside the four box planes before them.
    hull.push_back(CutPlaneX(0.5f));
    hull.push_back(CutPlaneX(3.0f, -1.0f));
    dynamic_array<Vector3f> outside = PointsXZ({{1, 1}, {1, 2}, {2, 2}});
    ClipPolygonByPlanes(set, outside, hull, scratch, tags);
    EXPECT_TRUE(outside.empty());
    // A corner within the tolerance of the plane stays where it is; no crossing beside it.
    dynamic_array<Vector3f> near = PointsXZ({{0, 0}, {0, 2}, {1.0f + 0.5f * kClipTolerance, 1}, {2, 0}});
    dynamic_array<CarvePlane> cut(kMemTempAlloc);
    cut.push_back(CutPlaneX(1.0f));
    ClipPolygonByPlanes(set, near, cut, scratch, tags);
    ASSERT_EQ(near.size(), 4u);
    // The crossing (1, 0) on the closing edge comes first and moves the other corners up by one,
    // so input corner 2 is found at index 3.
    EXPECT_EQ(near[3], Vector3f(1.0f + 0.5f * kClipTolerance, 0, 1));
    // Touching the plane from outside along an edge leaves that edge.
    dynamic_array<Vector3f> touching = PointsXZ({{1, 0}, {1, 1}, {2, 1}, {2, 0}});
    ClipPolygonByPlanes(set, touching, cut, scratch, tags);
    // The two corners at x 1 have distance zero and count as inside. A result can therefore have
    // no area without being empty.
    EXPECT_EQ(touching.size(), 2u);
}

// The first triangle runs the shared edge from (1, 1) to (0, 0) and the second runs it the other
// way. The merged outline starts at (0, 0), where the first one's shared edge ends, follows that
// triangle round to (1, 1) and then adds the second one's remaining corner.
TEST(CarveMerging, TwoTrianglesOfAConvexQuadMergeFromTheFarEndOfTheSharedEdge)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    ASSERT_TRUE(MergeConvexPolygons(out, PointsXZ({{0, 0}, {0, 1}, {1, 1}}), PointsXZ({{0, 0}, {1, 1}, {1, 0}})));
    const dynamic_array<Vector3f> expected = PointsXZ({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    ASSERT_EQ(out.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

// Merging drops two corners, so 4 and 5 corners would give 7, one more than a polygon may have. In
// the non-convex case the outline turns the wrong way at (0, 0), coming from (-0.5, -1) and going
// on to (0, 1). 1.0000001f is a different float from 1, which is enough to stop the edges
// matching.
TEST(CarveMerging, MergesThatWouldBendOrGrowTooLargeAreRefused)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    // The corner at (0, 1) has doubled area exactly 0.01 in the merged polygon: refused; at 0.02
    // it is accepted.
    EXPECT_FALSE(MergeConvexPolygons(out, PointsXZ({{0, 1}, {0.01f, 2}, {1, 0}}), PointsXZ({{0, 0}, {0, 1}, {1, 0}})));
    EXPECT_TRUE(MergeConvexPolygons(out, PointsXZ({{0, 1}, {0.02f, 2}, {1, 0}}), PointsXZ({{0, 0}, {0, 1}, {1, 0}})));
    // Non-convex at the junction.
    EXPECT_FALSE(MergeConvexPolygons(out, PointsXZ({{0, 0}, {0, 1}, {1, 1}}), PointsXZ({{0, 0}, {1, 1}, {-0.5f, -1}})));
    // A 4-corner and a 5-corner polygon sharing an edge.
    EXPECT_FALSE(MergeConvexPolygons(out, PointsXZ({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), PointsXZ({{1, 0}, {1, 1}, {2, 1.5f}, {3, 1}, {3, 0}})));
    // Edges equal only within a tolerance are not shared.
    EXPECT_FALSE(MergeConvexPolygons(out, PointsXZ({{0, 0}, {0, 1}, {1, 1}}), PointsXZ({{0, 0}, {1, 1.0000001f}, {1, 0}})));
}

TEST(CarveObstacles, AHullOverHalfASquareLeavesTheOtherHalfAsOneCarvedQuad)
{
    CarvePolygonSet set;
    CarveSquareRow(set, 1, 2.0f);
    // Replaces the row's default id 0, so that the check below can tell a source id carried over
    // from one that is merely zero.
    set.sourceIds[0] = 42;
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // One plane makes an open hull, the whole half-space x <= 1. Of the 2 x 2 square it leaves x 1
    // to 2, an area of 1 x 2.
    hulls.emplace_back().planes.push_back(CutPlaneX(1.0f));
    ASSERT_TRUE(set.CarveHulls(hulls));
    ASSERT_EQ(set.polygons.size(), 1u);
    EXPECT_EQ(set.polygons[0].vertexCount, 4);
    EXPECT_EQ(set.polygons[0].carved, 1);
    EXPECT_EQ(set.sourceIds[0], 42);
    EXPECT_FLOAT_EQ(PieceArea(set, set.polygons[0]), 2.0f);
    for (int j = 0; j < 4; ++j)
        EXPECT_GE(set.vertices[set.polygons[0].vertices[j]].x, 1.0f);
}

TEST(CarveObstacles, AHullInsideAPolygonLeavesARingOfTheRightArea)
{
    CarvePolygonSet set;
    CarveSquareRow(set, 1, 4.0f);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    hulls.emplace_back().planes = BoxPlanes(1, 1.5f, 2, 2.5f);
    ASSERT_TRUE(set.CarveHulls(hulls));
    float area = 0.0f;
    for (const CarvePolygon& p : set.polygons)
    {
        // A positive area for each piece shows that cutting neither flips the winding nor leaves
        // slivers without area.
        EXPECT_GT(PieceArea(set, p), 0.0f);
        EXPECT_LE(p.vertexCount, 6);
        area += PieceArea(set, p);
    }
    EXPECT_NEAR(area, 16.0f - 1.0f, 1e-4f);
}

TEST(CarveObstacles, ListedPolygonsAreCutRetiredInPlaceAndCompound)
{
    const struct
    {
        const char* name;
        std::initializer_list<int32_t> ids;
        dynamic_array<CarvePlane> planes;
        bool changed;
        std::initializer_list<int32_t> order;  // source ids afterwards
    } cases[] = {
        {"no ids", {}, BoxPlanes(-1, -1, 9, 9), false, {0, 1, 2, 3, 4}},
        {"listed but outside", {1}, BoxPlanes(7, 0, 8, 1), false, {0, 1, 2, 3, 4}},
        // Square 2 wholly inside: retired without replacement, square 0 takes its slot.
        {"wholly inside", {2}, BoxPlanes(1.5f, -1, 3.5f, 2), true, {1, 0, 3, 4}},
        // Square 2 cut in half: the other half follows the untouched squares.
        {"cut", {2}, BoxPlanes(1.5f, -1, 2.5f, 2), true, {1, 0, 3, 4, 2}},
    };
    // The first box covers the whole row, yet nothing changes, because an obstacle cuts only the
    // polygons it lists. In the wholly inside case square 0 moves to slot 2 and the front slot
    // goes, so 0 1 2 3 4 becomes 1 0 3 4. Squares 1 and 3 overlap that box too but are not listed,
    // so they survive whole.
    for (const auto& c : cases)
    {
        CarvePolygonSet set;
        CarveSquareRow(set, 5);
        dynamic_array<CarveObstacle> obstacles(kMemTempAlloc);
        CarveObstacle& o = obstacles.emplace_back();
        o.planes = c.planes;
        for (int32_t id : c.ids)
            o.polygonIds.push_back(id);
        EXPECT_EQ(set.CarveObstacles(obstacles), c.changed) << c.name;
        ASSERT_EQ(set.sourceIds.size(), c.order.size()) << c.name;
        size_t i = 0;
        for (int32_t id : c.order)
            EXPECT_EQ(set.sourceIds[i++], id) << c.name;
    }
    // A second obstacle listing the same tile polygon cuts the first one's pieces.
    CarvePolygonSet set;
    CarveSquareRow(set, 1, 4.0f);
    dynamic_array<CarveObstacle> obstacles(kMemTempAlloc);
    for (float x : {0.5f, 2.5f})
    {
        CarveObstacle& o = obstacles.emplace_back();
        o.planes = BoxPlanes(x, 1, x + 1, 2);
        // Id 0 names the source polygon, not a slot in the set. By the second obstacle's turn the
        // square is already in pieces, which are found through the source id they inherited.
        o.polygonIds.push_back(0);
    }
    ASSERT_TRUE(set.CarveObstacles(obstacles));
    float area = 0.0f;
    for (const CarvePolygon& p : set.polygons)
        area += PieceArea(set, p);
    // Both boxes measure 1 x 1 and do not overlap, so 14 of the 16 remain; had the second been
    // skipped, it would be 15.
    EXPECT_NEAR(area, 16.0f - 2.0f, 1e-4f);
}
} // namespace Tovan
