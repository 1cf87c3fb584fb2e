#include "Modules/AI/Carving/CarvePolygonSet.h"
#include <gtest/gtest.h>

namespace Tovan
{
namespace
{
constexpr float kSetTolerance = 1.0f / 128.0f;

void AddSetPolygon(CarvePolygonSet& set, std::initializer_list<uint16_t> corners, int32_t source = 0)
{
    const dynamic_array<uint16_t> list(corners, kMemTempAlloc);
    set.AddPolygon(list.data(), &source, int(list.size()));
}

void AddSetVertices(CarvePolygonSet& set, std::initializer_list<Vector3f> positions)
{
    for (const Vector3f& p : positions)
        set.AddVertex(p);
}
} // namespace

TEST(CarvePolygonSet, WeldCellsRoundNegativeWholeNumbersOneLower)
{
    const struct
    {
        float q;
        int32_t cell;
    } cases[] = {{0.0f, 0}, {0.7f, 0}, {1.0f, 1}, {-0.5f, -1}, {-1.0f, -2}, {-2.0f, -3}, {-2.5f, -3}, {-1e-8f, 0}, {NAN, 0}, {1e20f, 1 << 30}, {-1e20f, -(1 << 30)}};
    for (const auto& c : cases)
        EXPECT_EQ(WeldCellCoordinate(c.q), c.cell) << c.q;
    // The bucket is the low 11 bits of the wrapped sum, so negative cells land in 0 .. 2047.
    EXPECT_EQ(WeldGridBucket(-1, 0, 0), uint32_t(-835) & 2047u);
    EXPECT_EQ(WeldGridBucket(1, 1, 1), (835u + 65u + 799u) & 2047u);
}

TEST(CarvePolygonSet, LoadedVerticesStayApartAndWeldingIsStrictlyInsideTheTolerance)
{
    CarvePolygonSet set;
    set.Init(kSetTolerance);
    // Tile vertices are loaded without search: two at one position stay two.
    AddSetVertices(set, {Vector3f(1, 0, 1), Vector3f(1, 0, 1)});
    EXPECT_EQ(set.vertices.size(), 2u);
    // Exactly the tolerance away (a power of two, so the distance is exact) is a new vertex.
    EXPECT_EQ(set.weldGrid.FindOrAddVertex(Vector3f(1.0f + kSetTolerance, 0, 1)), 2);
    // Nearer than the tolerance welds to the nearest: the two loaded ones tie, the newer wins.
    EXPECT_EQ(set.weldGrid.FindOrAddVertex(Vector3f(1.0f + 0.25f * kSetTolerance, 0, 1)), 1);
    EXPECT_EQ(set.vertices.size(), 3u);
}

TEST(CarvePolygonSet, EquidistantCandidatesResolveByScanOrderThenNewestFirst)
{
    CarvePolygonSet set;
    set.Init(kSetTolerance);
    // Two coincident vertices share a bucket: the one added last heads the chain and wins.
    AddSetVertices(set, {Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 0.5f)});
    EXPECT_EQ(set.weldGrid.FindOrAddVertex(Vector3f(0.5f + 0.5f * kSetTolerance, 0, 0.5f)), 1);
    // Either side of a cell boundary in z (cells are 10 x tolerance), equally far: the lower z
    // cell is scanned first, so the older vertex there wins over the newer one above.
    const float boundary = 20.0f * kSetTolerance, offset = kSetTolerance / 4.0f;
    CarvePolygonSet split;
    split.Init(kSetTolerance);
    AddSetVertices(split, {Vector3f(0.05f, 0, boundary - offset), Vector3f(0.05f, 0, boundary + offset)});
    EXPECT_EQ(split.weldGrid.FindOrAddVertex(Vector3f(0.05f, 0, boundary)), 0);
}

TEST(CarvePolygonSet, RemovePolygonMovesTheLastIntoTheSlot)
{
    CarvePolygonSet set;
    set.Init(kSetTolerance);
    AddSetVertices(set, {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)});
    for (int32_t id = 10; id < 13; ++id)
        AddSetPolygon(set, {0, 1, 2}, id);
    set.RemovePolygon(0);
    ASSERT_EQ(set.sourceIds.size(), 2u);
    EXPECT_EQ(set.sourceIds[0], 12);
    EXPECT_EQ(set.sourceIds[1], 11);
    set.RemovePolygon(1);
    ASSERT_EQ(set.polygons.size(), 1u);
    EXPECT_EQ(set.sourceIds[0], 12);
}

TEST(CarvePolygonSet, SliversAndWrongWindingsAreRemovedAtTheOnePercentBound)
{
    // A triangle (0,0), (0,h), (L,0) wound clockwise has doubled area h L and largest squared
    // extent L^2 from corner 0: removed when (0.01 tol)^2 L^2 >= (h L)^2, i.e. h <= 0.01 tol.
    const float length = 4.0f;
    const struct
    {
        float height;
        bool removed;
    } cases[] = {{0.01f * kSetTolerance, true}, {0.02f * kSetTolerance, false}, {1.0f, false}, {-1.0f, true}};
    for (const auto& c : cases)
    {
        CarvePolygonSet set;
        set.Init(kSetTolerance);
        AddSetVertices(set, {Vector3f(0, 0, 0), Vector3f(0, 0, c.height), Vector3f(length, 0, 0)});
        AddSetPolygon(set, {0, 1, 2});
        set.RemoveSlivers();
        EXPECT_EQ(set.polygons.empty(), c.removed) << c.height;
    }
}

TEST(CarvePolygonSet, ACollapsedSliverMergesItsShortEdgeIntoTheNeighbour)
{
    CarvePolygonSet set;
    set.Init(kSetTolerance);
    // A sliver with a short edge 0 -> 1 and a quad that runs along both of its ends.
    AddSetVertices(set, {Vector3f(0, 0, 0), Vector3f(0.005f, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 0, -1), Vector3f(2, 0, -1)});
    AddSetPolygon(set, {0, 2, 1});       // flat: removed
    AddSetPolygon(set, {3, 0, 1, 2, 4}); // 0 and 1 consecutive
    set.Finalize();
    ASSERT_EQ(set.polygons.size(), 1u);
    EXPECT_EQ(set.polygons[0].vertexCount, 4);
    EXPECT_EQ(set.vertices.size(), 4u);
}

TEST(CarvePolygonSet, DegeneratesLoseRepeatedCornersAndDropBelowThree)
{
    CarvePolygonSet set;
    set.Init(kSetTolerance);
    AddSetVertices(set, {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)});
    AddSetPolygon(set, {0, 1, 2, 0}, 7);  // the last corner repeats the first
    AddSetPolygon(set, {0, 1, 1}, 8);     // a triangle with a repeated corner
    set.RemoveDegenerates();
    ASSERT_EQ(set.polygons.size(), 1u);
    EXPECT_EQ(set.sourceIds[0], 7);
    EXPECT_EQ(set.polygons[0].vertexCount, 3);
}

TEST(CarvePolygonSet, CompactionNumbersByFirstUseAndAdjacencyLinksSharedEdges)
{
    CarvePolygonSet set;
    set.Init(kSetTolerance);
    // Vertex 0 is unused; two squares share the edge between x = 1 corners.
    AddSetVertices(set, {Vector3f(9, 0, 9), Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(2, 0, 1),
                         Vector3f(2, 0, 0)});
    AddSetPolygon(set, {2, 3, 4, 1}, 0);
    AddSetPolygon(set, {1, 4, 5, 6}, 1);
    set.Finalize();
    ASSERT_EQ(set.vertices.size(), 6u);
    EXPECT_EQ(set.vertices[0], Vector3f(0, 0, 0));  // the first corner of polygon 0
    EXPECT_EQ(set.polygons[0].vertices[0], 0);
    // Polygon 0's edge 2 (corner 2 to 3) is polygon 1's edge 0.
    const uint16_t expected0[4] = {0, 0, 2, 0};
    const uint16_t expected1[4] = {1, 0, 0, 0};
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ(set.polygons[0].neighbours[s], expected0[s]) << s;
        EXPECT_EQ(set.polygons[1].neighbours[s], expected1[s]) << s;
    }
}

TEST(CarvePolygonSet, AdjacencyHandlesMoreEdgesThanSixteenBitsCanNumber)
{
    // 12,000 squares in a row make 72,000 edge slots.
    CarvePolygonSet set;
    set.Init(kSetTolerance);
    const int squares = 12000;
    for (int i = 0; i <= squares; ++i)
        AddSetVertices(set, {Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 1)});
    for (int i = 0; i < squares; ++i)
        AddSetPolygon(set, {uint16_t(2 * i), uint16_t(2 * i + 1), uint16_t(2 * i + 3), uint16_t(2 * i + 2)}, i);
    set.BuildAdjacency();
    EXPECT_EQ(set.polygons[squares - 1].neighbours[0], squares - 1);
    EXPECT_EQ(set.polygons[squares - 2].neighbours[2], squares);
    EXPECT_EQ(set.polygons[0].neighbours[0], 0);
}
} // namespace Tovan
