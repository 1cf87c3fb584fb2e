// Reading a heightmap: the resolution rule, heights on the cells' triangles, normals and
// steepness, normalised heights, and heights read across the edges into neighbouring terrains.
#include <cmath>
#include "Modules/Terrain/Heightmap/Tests/HeightmapTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"

namespace heightmaptest
{
class HeightmapQueries : public ::testing::Test
{
protected:
    void SetUp() override { terraintest::EnsureObjectModel(); }
    RecordingOwner owner;
};

// Before its resolution is set a heightmap has no samples: every query reads it flat.
TEST_F(HeightmapQueries, AHeightmapWithoutSamplesReadsZero)
{
    Heightmap empty(&owner);
    ASSERT_TRUE(empty.GetSamples().empty());
    for (int32_t at : {0, 5, -3})
    {
        EXPECT_EQ(empty.GetSample(at, at), 0) << at;
        EXPECT_EQ(empty.GetHeight(at, at), 0.0f) << at;
    }
    EXPECT_EQ(empty.GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
}

TEST_F(HeightmapQueries, TheResolutionRuleRoundsUpToAPowerOfTwoLevelAndStopsAt4097)
{
    struct Case
    {
        int32_t requested, resolution;
    } cases[] = {{-5, 33}, {0, 33}, {33, 33}, {50, 33}, {51, 65}, {100, 129}, {513, 513}, {545, 513}, {561, 1025}, {4097, 4097}};
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(Heightmap::GetAdjustedSize(c.requested), c.resolution) << c.requested;
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
    // Above the largest grid the largest is used, with an error.
    EXPECT_EQ(Heightmap::GetAdjustedSize(100000), 4097);
    EXPECT_EQ(Heightmap::GetAdjustedSize(0x7FFFFFFF), 4097);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u) << log.All();
}

TEST_F(HeightmapQueries, HeightsInterpolateOnTheCellsTrianglesAndClampAtTheEdges)
{
    Heightmap heightmap(&owner);
    heightmap.SetResolution(0);
    heightmap.SetSize(Vector3f(64.0f, 20.0f, 32.0f));
    // Corners (0, 0), (1, 0), (0, 1), (1, 1) of the cell at (2, 3) hold a, b, c, d.
    const int a = 1000, b = 5000, c = 9000, d = 3000;
    const float values[4] = {Normalised(a), Normalised(b), Normalised(c), Normalised(d)};
    ASSERT_TRUE(heightmap.SetHeights(2, 3, 2, 2, values, 4, false));
    const float unit = 20.0f / 32766.0f;
    const float ha = a * unit, hb = b * unit, hc = c * unit, hd = d * unit;
    auto at = [&](float tx, float tz) { return heightmap.GetInterpolatedHeight((2.0f + tx) / 32.0f, (3.0f + tz) / 32.0f); };
    EXPECT_NEAR(at(0.75f, 0.25f), ha + (hb - ha) * 0.75f + (hd - hb) * 0.25f, 1e-4f);
    // On the diagonal the other triangle's formula applies.
    EXPECT_NEAR(at(0.5f, 0.5f), ha + (hd - hc) * 0.5f + (hc - ha) * 0.5f, 1e-4f);
    EXPECT_NEAR(at(0.25f, 0.75f), ha + (hd - hc) * 0.25f + (hc - ha) * 0.75f, 1e-4f);
    EXPECT_FLOAT_EQ(heightmap.GetHeight(3, 3), hb);
    // Indices clamp: the far corner is the last sample exactly, and reads outside the grid give
    // the edge samples.
    ASSERT_TRUE(heightmap.SetHeights(32, 32, 1, 1, values, 1, false));
    EXPECT_EQ(heightmap.GetInterpolatedHeight(1.0f, 1.0f), heightmap.GetHeight(32, 32));
    EXPECT_EQ(heightmap.GetHeight(40, 99), heightmap.GetHeight(32, 32));
    EXPECT_EQ(heightmap.GetHeight(-1, 3), heightmap.GetHeight(0, 3));
    EXPECT_EQ(heightmap.GetSize(), Vector3f(64.0f, 20.0f, 32.0f));
}

TEST_F(HeightmapQueries, AFlatTerrainFacesUpEverywhereAndASlopeTiltsAwayFromItsRise)
{
    Heightmap heightmap(&owner);
    heightmap.SetResolution(0);
    FillSamples(heightmap, [](int32_t, int32_t) { return 16383; });
    for (float u : {0.0f, 0.3f, 1.0f})
        for (float v : {0.0f, 0.55f, 1.0f})
        {
            EXPECT_EQ(heightmap.GetInterpolatedNormal(u, v), Vector3f(0.0f, 1.0f, 0.0f));
            EXPECT_EQ(heightmap.GetSteepness(u, v), 0.0f);
        }
    // Rising along x by one world unit per unit: 45 degrees, the normal leaning to -x.
    heightmap.SetSize(Vector3f(32.0f, 32766.0f, 32.0f));
    FillSamples(heightmap, [](int32_t x, int32_t) { return x; });
    const Vector3f n = heightmap.GetInterpolatedNormal(0.5f, 0.5f);
    EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(n.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(heightmap.GetSteepness(0.5f, 0.5f), 45.0f, 1e-3f);
}

TEST_F(HeightmapQueries, NormalisedHeightsComeBackRowsAlongZ)
{
    Heightmap heightmap(&owner);
    heightmap.SetResolution(0);
    FillSamples(heightmap, [](int32_t x, int32_t z) { return x == 5 && z == 6 ? 32766 : x * 100 + z; });
    float out[6];
    ASSERT_TRUE(heightmap.GetHeights(4, 6, 3, 2, out, 6));
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);                          // sample (5, 6)
    EXPECT_NEAR(out[3], Normalised(4 * 100 + 7), 1e-7f);       // sample (4, 7): [j * w + i]
    EXPECT_NEAR(out[5], Normalised(6 * 100 + 7), 1e-7f);
}

TEST_F(HeightmapQueries, HeightsBeyondAnEdgeComeFromTheNeighbourThere)
{
    Heightmap self(&owner), left(nullptr), diagonal(nullptr), empty(nullptr);
    self.SetResolution(0);
    left.SetResolution(513);
    diagonal.SetResolution(513);
    FillSamples(self, [](int32_t x, int32_t z) { return 10 + x * 40 + z; });
    FillSamples(left, [](int32_t x, int32_t z) { return 20000 + (x % 64) * 100 + (z % 64); });
    FillSamples(diagonal, [](int32_t x, int32_t z) { return 5000 + (x % 100) * 33 + (z % 33); });
    FixedNeighbor leftNeighbor, diagonalNeighbor, emptyNeighbor;
    leftNeighbor.heightmap = &left;
    diagonalNeighbor.heightmap = &diagonal;
    emptyNeighbor.heightmap = &empty;
    leftNeighbor.neighbors.sides[kNeighborBeyondFirstZ] = &diagonalNeighbor;
    TerrainNeighbors neighbors;
    neighbors.sides[kNeighborBeyondFirstX] = &leftNeighbor;

    EXPECT_EQ(self.GetHeightWithNeighbors(-1, 7, &neighbors), left.GetHeight(511, 7));
    // The corner takes two hops, along x and then along z through the x neighbour's own set.
    EXPECT_EQ(self.GetHeightWithNeighbors(-1, -1, &neighbors), diagonal.GetHeight(511, 511));
    EXPECT_EQ(self.GetHeightWithNeighbors(3, 4, &neighbors), self.GetHeight(3, 4));
    // Without a neighbour, or with one whose heightmap holds nothing, the edge clamps.
    EXPECT_EQ(self.GetHeightWithNeighbors(-1, 7, nullptr), self.GetHeight(0, 7));
    TerrainNeighbors emptySide;
    emptySide.sides[kNeighborBeyondFirstX] = &emptyNeighbor;
    EXPECT_EQ(self.GetHeightWithNeighbors(-1, 7, &emptySide), self.GetHeight(0, 7));
    emptyNeighbor.heightmap = nullptr;
    EXPECT_EQ(self.GetHeightWithNeighbors(-1, 7, &emptySide), self.GetHeight(0, 7));

    // The far edges subtract the shared row: x = 33 is the right neighbour's x = 1.
    TerrainNeighbors right;
    FixedNeighbor rightNeighbor;
    rightNeighbor.heightmap = &diagonal;
    right.sides[kNeighborBeyondLastX] = &rightNeighbor;
    right.sides[kNeighborBeyondLastZ] = &rightNeighbor;
    EXPECT_EQ(self.GetHeightWithNeighbors(33, 2, &right), diagonal.GetHeight(1, 2));
    EXPECT_EQ(self.GetHeightWithNeighbors(2, 34, &right), diagonal.GetHeight(2, 2));
}

TEST_F(HeightmapQueries, NormalsAtTheEdgeSeeTheNeighboursSlope)
{
    // Two terrains of one ramp along x: the edge normal of the right one matches its inside.
    Heightmap left(nullptr), self(&owner);
    for (Heightmap* h : {&left, &self})
    {
        h->SetResolution(0);
        h->SetSize(Vector3f(32.0f, 32766.0f, 32.0f));
    }
    FillSamples(left, [](int32_t x, int32_t) { return 100 + x; });
    FillSamples(self, [](int32_t x, int32_t) { return 132 + x; });
    FixedNeighbor neighbor;
    neighbor.heightmap = &left;
    TerrainNeighbors set;
    set.sides[kNeighborBeyondFirstX] = &neighbor;
    const Vector3f inside = self.ComputeNormalWithNeighbors(5, 5, &set);
    const Vector3f edge = self.ComputeNormalWithNeighbors(0, 5, &set);
    EXPECT_NEAR(edge.x, inside.x, 1e-6f);
    EXPECT_NEAR(edge.y, inside.y, 1e-6f);
    // Without the neighbour the edge sees half the slope.
    EXPECT_GT(self.ComputeNormalWithNeighbors(0, 5, nullptr).y, edge.y + 0.05f);
}
} // namespace heightmaptest
