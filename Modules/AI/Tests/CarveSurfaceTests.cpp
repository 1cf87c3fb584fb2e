/*
 * Checks the steps that lead from an obstacle to the surface it cuts: box queries and height
 * sampling on cached detail triangles, the convex plane volume grown around a shape, the regions
 * where that volume meets a tile, and the welding of detail vertices. Region tests follow the full
 * path: a test tile is mapped to a view, the view fills a cache around the tile centre, a shape's
 * corners give a volume, and volume and cache together give regions. A shape's bounds have to be
 * current before regions are collected, because the search box is made from them.
 */
#include <cmath>
#include <gtest/gtest.h>
#include "Modules/AI/Carving/CarveRegions.h"
#include "Modules/AI/Carving/CarvedDetailMesh.h"
#include "Modules/AI/Carving/DetailSurfaceCache.h"
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Runtime/Testing/AI/CarveTestTiles.h"

namespace Tovan
{
namespace
{
// A cache of one polygon whose `count` triangles are unit right triangles in a row along x.
void TriangleRow(DetailSurfaceCache& cache, int count, bool tree)
{
    // Column i holds vertex 2i at z 0 and vertex 2i + 1 at z 1. The row needs one column more than
    // it has triangles, so 7 triangles use 16 vertices.
    for (int i = 0; i <= count; ++i)
    {
        cache.vertices.push_back(Vector3f(float(i), 0, 0));
        cache.vertices.push_back(Vector3f(float(i), 0, 1));
    }
    // Four values are stored per triangle, three corners and a trailing 0. Triangle 3 is 6, 7, 8,
    // 0: the points (3, 0), (3, 1) and (4, 0) in x and z.
    for (int i = 0; i < count; ++i)
        for (uint16_t v : {uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 2), uint16_t(0)})
            cache.triangles.push_back(v);
    cache.records.push_back(DetailPolyRecord{0, 2 * count + 2, 0, count, 0, 0});
    if (!tree)
        return;
    dynamic_array<DetailTriangleItem> items(kMemTempAlloc);
    // Each item carries its triangle's bounding box, and neighbouring boxes share a side: item 3
    // ends at x = 4, where item 4 starts.
    for (int i = 0; i < count; ++i)
        items.push_back(DetailTriangleItem{Vector3f(float(i), 0, 0), Vector3f(float(i + 1), 0, 1), i});
    DetailSurfaceCache::BuildTriangleTree(cache.nodes, items.data(), 0, count);
    // The record starts with no nodes, and the count is filled in only after the build, when the
    // tree's size is known.
    cache.records[0].nodeCount = int32_t(cache.nodes.size());
}

// Logs the size of each batch apart from the triangle ids, so tests can check both how results are
// split and what they contain. Nothing is reset between queries, so each query needs its own
// visitor.
class RecordingVisitor final : public DetailTriangleVisitor
{
public:
    void Visit(const DetailSurfaceCache&, const DetailPolyRecord&, const int32_t* triangles, int count) override
    {
        batches.push_back(count);
        for (int i = 0; i < count; ++i)
            seen.push_back(triangles[i]);
    }
    dynamic_array<int> batches = dynamic_array<int>(kMemTempAlloc);
    dynamic_array<int32_t> seen = dynamic_array<int32_t>(kMemTempAlloc);
};

ObstacleShape TransformedBox(const Vector3f& extents, const Vector3f& xAxis = Vector3f(1, 0, 0), const Vector3f& yAxis = Vector3f(0, 1, 0),
    const Vector3f& zAxis = Vector3f(0, 0, 1))
{
    ObstacleShape s;
    s.shape = kObstacleShapeBox;
    s.extents = extents;
    s.xAxis = xAxis;
    s.yAxis = yAxis;
    s.zAxis = zAxis;
    // The bounds are refreshed once extents and axes are set. A caller that moves the box
    // afterwards must refresh them again, as the dome case does.
    UpdateObstacleShapeBounds(s);
    return s;
}

// Returns 0 when no volume can be built, which cannot be mistaken for a real plane count.
int VolumePlanes(const ObstacleShape& s, float radius = 0.5f)
{
    Vector3f corners[8];
    GetBoxCorners(corners, s.position, s.extents, s.xAxis, s.yAxis, s.zAxis);
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    if (!BuildObstacleCarveVolume(planes, s, corners, 8, 2.0f, radius))
        return 0;
    return int(planes.size());
}
} // namespace

TEST(DetailSurfaceCache, PolygonsOfMoreThanSixTrianglesGetATreeOfTwoNMinusOneNodes)
{
    const dynamic_array<uint8_t> tile = MakeCarveTestTile(CarveTestTile{});
    DetailSurfaceCache small;
    small.Build(MapCarveTile(tile.data()), Vector3f(0, 0, 0));
    EXPECT_EQ(small.records[0].nodeCount, 0);

    DetailSurfaceCache cache;
    TriangleRow(cache, 7, true);
    // Seven leaves need six inner nodes to join them, 2 * 7 - 1 = 13. The root's index is minus
    // the 12 nodes that follow it.
    ASSERT_EQ(cache.nodes.size(), 13u);
    EXPECT_EQ(cache.nodes[0].index, -12);
    // A box touching only triangle 3's right edge at x = 4 reports triangles 3 and 4.
    RecordingVisitor visitor;
    // At z 0.5 the point x = 4 lies outside triangle 3 itself, so the hit comes from its bounding
    // box, whose ends count as inside. The ids are summed, 3 + 4, so that their order does not
    // matter.
    cache.QueryTriangles(cache.records[0], Vector3f(4, 0, 0.5f), Vector3f(4, 0, 0.6f), visitor);
    ASSERT_EQ(visitor.seen.size(), 2u);
    EXPECT_EQ(visitor.seen[0] + visitor.seen[1], 7);
}

TEST(DetailSurfaceCache, QueriesReportInBatchesOfThirtyTwo)
{
    for (bool tree : {false, true})
    {
        DetailSurfaceCache cache;
        TriangleRow(cache, 70, tree);
        RecordingVisitor visitor;
        // The box covers the whole row, so all 70 triangles are sent as 32 + 32 + 6. The last
        // batch is a partial one that must still be flushed.
        cache.QueryTriangles(cache.records[0], Vector3f(-1, 0, -1), Vector3f(100, 0, 2), visitor);
        ASSERT_EQ(visitor.batches.size(), 3u) << tree;
        EXPECT_EQ(visitor.batches[0], 32);
        EXPECT_EQ(visitor.batches[1], 32);
        EXPECT_EQ(visitor.batches[2], 6);
        // The tree finds exactly the triangles under a narrow box.
        RecordingVisitor narrow;
        cache.QueryTriangles(cache.records[0], Vector3f(10.5f, 0, 0), Vector3f(11.5f, 0, 1), narrow);
        // Without a tree the box is not tested and all 70 come through, so a visitor must not
        // assume its triangles touch the box. With a tree, 10.5 to 11.5 meets only the boxes 10 to
        // 11 and 11 to 12.
        EXPECT_EQ(narrow.seen.size(), tree ? 2u : 70u);
    }
}

TEST(DetailSurfaceCache, TheHeightSamplerPrefersContainingTrianglesThenTheNearestEdge)
{
    DetailSurfaceCache cache;
    // Triangle 0 at height 1, triangle 1 at height 3, sharing the edge x = 1.
    for (const Vector3f& v : {Vector3f(0, 1, 0), Vector3f(0, 1, 1), Vector3f(1, 1, 0), Vector3f(1, 3, 0), Vector3f(1, 3, 1), Vector3f(2, 3, 0)})
        cache.vertices.push_back(v);
    for (uint16_t v : {0, 1, 2, 0, 3, 4, 5, 0})
        cache.triangles.push_back(v);
    cache.records.push_back(DetailPolyRecord{0, 6, 0, 2, 0, 0});
    SurfaceHeightSampler sampler;
    const int32_t both[2] = {0, 1};
    // Vertices 2 and 3 both stand at x 1, z 0, but at heights 1 and 3, so the sampled height tells
    // which triangle won.
    sampler.Set(Vector3f(1, 0, 0), 7.0f, 3.4028235e38f);
    sampler.Visit(cache, cache.records[0], both, 2);
    EXPECT_EQ(sampler.height, 3.0f);  // on both: the last visited
    // Outside both: the nearest edge point's height.
    sampler.Set(Vector3f(-0.5f, 0, 0.5f), 7.0f, 3.4028235e38f);
    sampler.Visit(cache, cache.records[0], both, 2);
    EXPECT_EQ(sampler.height, 1.0f);
    // The distance is kept squared: the point is 0.5 from the edge at x = 0, and 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(sampler.bestDistance, 0.25f);
    // Sent nothing, it keeps its start.
    sampler.Set(Vector3f(5, 0, 5), 7.0f, 3.4028235e38f);
    // This record has a triangle count of 0, so even a box around everything sends nothing to the
    // sampler.
    cache.QueryTriangles(DetailPolyRecord{0, 6, 0, 0, 0, 0}, Vector3f(-9, 0, -9), Vector3f(9, 0, 9), sampler);
    EXPECT_EQ(sampler.height, 7.0f);
}

TEST(CarveVolume, OutlinesAreGrownByTheAgentRadiusWithMitresAndBevels)
{
    const float r = 0.5f;
    // A square footprint keeps one mitred point per corner: four sides 1 + r out, plus the two
    // planes along the upright axis.
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    const ObstacleShape cube = TransformedBox(Vector3f(1, 1, 1));
    Vector3f corners[8];
    GetBoxCorners(corners, cube.position, cube.extents, cube.xAxis, cube.yAxis, cube.zAxis);
    ASSERT_TRUE(BuildObstacleCarveVolume(planes, cube, corners, 8, 2.0f, r));
    ASSERT_EQ(planes.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(planes[i].distance, -1.5f, 1e-5f) << i;
    // A point p lies on a plane where dot(normal, p) + distance is 0, and inside where it is
    // negative. Here -y - 3 = 0 puts the floor at y = -3.
    EXPECT_EQ(planes[4].normal, Vector3f(0, -1, 0));
    EXPECT_FLOAT_EQ(planes[4].distance, -1.0f - 2.0f);  // bottom at y -1, stretched down by the agent height
    EXPECT_FLOAT_EQ(planes[5].distance, -1.0f);
    // A box of zero depth projects to a segment: each end gets two bevel points reaching r
    // beyond it, a rectangle.
    EXPECT_EQ(VolumePlanes(TransformedBox(Vector3f(1, 1, 0))), 4 + 2);
    // A footprint with 60 degree corners bevels each of them.
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(0.5f, 0, 0.8660254f), Vector3f(1, 0, 0)};
    // Three corners with two bevel points each give six sides, plus two axis planes. The array
    // still held the cube's six planes, so a count of 8 also shows that the builder starts the
    // list afresh.
    ASSERT_TRUE(BuildObstacleCarveVolume(planes, cube, triangle, 3, 2.0f, r));
    EXPECT_EQ(planes.size(), 6u + 2u);
    // A single point offsets to nothing.
    const Vector3f point[2] = {Vector3f(1, 0, 1), Vector3f(1, 2, 1)};
    // The two points differ only in y, so they project to the same spot and leave no outline to
    // grow.
    EXPECT_FALSE(BuildObstacleCarveVolume(planes, cube, point, 2, 2.0f, r));
}

TEST(CarveVolume, OnlyLeaningElongatedShapesGetHorizontalCaps)
{
    const float c = std::cos(0.2617994f), s = std::sin(0.2617994f);  // 15 degrees about z
    const Vector3f x(c, s, 0), y(-s, c, 0), z(0, 0, 1);
    const struct
    {
        const char* name;
        ObstacleShape shape;
        bool caps;
    } cases[] = {
        {"cube upright", TransformedBox(Vector3f(1, 1, 1)), false},
        {"cube tilted", TransformedBox(Vector3f(1, 1, 1), x, y, z), false},
        {"pole upright", TransformedBox(Vector3f(0.1f, 1, 0.1f)), false},
        {"pole tilted", TransformedBox(Vector3f(0.1f, 1, 0.1f), x, y, z), true},
    };
    for (const auto& k : cases)
    {
        Vector3f corners[8];
        GetBoxCorners(corners, k.shape.position, k.shape.extents, k.shape.xAxis, k.shape.yAxis, k.shape.zAxis);
        dynamic_array<CarvePlane> planes(kMemTempAlloc);
        ASSERT_TRUE(BuildObstacleCarveVolume(planes, k.shape, corners, 8, 2.0f, 0.5f)) << k.name;
        // Side planes are vertical: with caps, the third plane from the end is the axis top.
        const bool capped = planes[planes.size() - 3].normal.y != 0.0f;
        // Without caps the list ends with a side, the axis bottom and the axis top, so the third
        // from the end is a side with y 0. Two caps at the end move the axis top there, and its
        // normal has y = cos 15 degrees, about 0.97.
        EXPECT_EQ(capped, k.caps) << k.name;
    }
}

TEST(CarveRegions, RegionsFollowInternalLinksAndTheirHullsStayClippable)
{
    // Two squares linked inside the tile, a third cut off by a gap: one obstacle over all three
    // gives two regions.
    CarveTestTile tileLayout;
    tileLayout.quadsX = 4;
    tileLayout.cellsPerQuad = 2;
    tileLayout.hasQuad = [](int x, int) { return x != 2; };
    const dynamic_array<uint8_t> tile = MakeCarveTestTile(tileLayout);
    const CarveTileView view = MapCarveTile(tile.data());
    const Vector3f centre = CarveTileCentre(*view.header);
    DetailSurfaceCache cache;
    cache.Build(view, centre);
    // The shape sits at the origin, which is the middle of the tile, because the cache is built
    // relative to the tile centre.
    const ObstacleShape box = TransformedBox(Vector3f(3.5f, 1, 0.5f));
    Vector3f corners[8];
    GetBoxCorners(corners, box.position, box.extents, box.xAxis, box.yAxis, box.zAxis);
    dynamic_array<CarvePlane> volume(kMemTempAlloc);
    ASSERT_TRUE(BuildObstacleCarveVolume(volume, box, corners, 8, 2.0f, 0.5f));
    dynamic_array<CarveObstacle> regions(kMemTempAlloc);
    // The search box is widened by more than the volume grew: 1 against a radius of 0.5 at the
    // sides, and 3 against an agent height of 2 below.
    ASSERT_TRUE(CollectCarveRegions(regions, volume, box.boundsMin - Vector3f(1, 3, 1), box.boundsMax + Vector3f(1, 0, 1), cache, view, 0.003f, centre));
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].polygonIds.size(), 2u);
    EXPECT_EQ(regions[1].polygonIds.size(), 1u);

    // A dome cut by the volume's floor leaves a round footprint, more edges than a clip can tag.
    CarveTestTile dome;
    dome.quadsX = dome.quadsZ = 24;
    dome.cellsPerQuad = 1;
    dome.cellSize = 0.25f;
    dome.cellHeight = 0.01f;
    dome.bmin = Vector3f(-3, 0, -3);
    // The top, at grid point (12, 12), is 300 steps of 0.01 high, about 3 units. Even the tile's
    // corners keep 300 - 288 = 12 steps.
    dome.height = [](int x, int z) {
        const float dx = float(x) - 12.0f, dz = float(z) - 12.0f;
        return uint16_t(std::max(0.0f, 300.0f - (dx * dx + dz * dz)));
    };
    const dynamic_array<uint8_t> domeTile = MakeCarveTestTile(dome);
    const CarveTileView domeView = MapCarveTile(domeTile.data());
    const Vector3f domeCentre = CarveTileCentre(*domeView.header);
    DetailSurfaceCache domeCache;
    domeCache.Build(domeView, domeCentre);
    ObstacleShape high = TransformedBox(Vector3f(2.5f, 0.2f, 2.5f));
    // The box's underside is at 4.3, so the volume's floor is at 2.3. The dome rises above that
    // within about 8.4 cells, or 2.1 units, of its middle. The volume's sides stand 3 units out,
    // so the floor alone shapes the cut.
    high.position = Vector3f(0, 4.5f - domeCentre.y, 0);
    UpdateObstacleShapeBounds(high);
    GetBoxCorners(corners, high.position, high.extents, high.xAxis, high.yAxis, high.zAxis);
    ASSERT_TRUE(BuildObstacleCarveVolume(volume, high, corners, 8, 2.0f, 0.5f));
    // Emptied so that the two regions of the first tile cannot count towards the one expected
    // here.
    regions.clear();
    ASSERT_TRUE(CollectCarveRegions(regions, volume, high.boundsMin - Vector3f(1, 3, 1), high.boundsMax + Vector3f(1, 0, 1), domeCache, domeView,
        0.25f / 64.0f, domeCentre));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_GE(regions[0].planes.size(), 3u);
    EXPECT_LE(regions[0].planes.size(), size_t(kCarveMaxRegionPlanes));
}

TEST(CarveRegions, SimplifyRemovesNearlyStraightPointsInOnePass)
{
    dynamic_array<Vector2f> ring(kMemTempAlloc);
    for (const Vector2f& p : {Vector2f(0, 0), Vector2f(0, 1), Vector2f(0.001f, 2), Vector2f(1, 2), Vector2f(1, 0)})
        ring.push_back(p);
    // The point (0, 1) is only about 0.0005 off the line from (0, 0) to (0.001, 2), well under
    // 0.01, so it goes and its successor moves up to index 1.
    SimplifyPolygon2D(ring, 0.01f);
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring[1], Vector2f(0.001f, 2));
}
} // namespace Tovan

namespace Tovan
{
TEST(CarvedDetailMesh, WeldsWithinTheToleranceAndAcrossTheCellBoundaryAtZero)
{
    const float tolerance = 0.01f, cell = 10.0f * tolerance;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    DetailWeldGrid grid;
    // The grid appends new points to this array through the pointer, so the array has to outlive
    // the grid's use.
    grid.Reset(tolerance, &vertices);
    const Vector3f p(0.5f, 0, 0.5f);
    EXPECT_EQ(grid.Weld(p), 0);
    EXPECT_EQ(grid.Weld(p + Vector3f(0.2f * tolerance, 0, 0)), 0);
    EXPECT_EQ(grid.Weld(p + Vector3f(1.5f * tolerance, 0, 0)), 1);
    EXPECT_EQ(grid.Weld(Vector3f(-0.0001f * cell, 0, 0)), 2);
    // The two points are 0.00002 apart but lie in cells -1 and 0, so a search of the point's own
    // cell alone would add a fourth vertex.
    EXPECT_EQ(grid.Weld(Vector3f(0.0001f * cell, 0, 0)), 2);
    EXPECT_EQ(vertices.size(), 3u);
}
} // namespace Tovan
