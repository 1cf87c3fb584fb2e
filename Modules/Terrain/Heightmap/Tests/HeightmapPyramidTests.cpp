// The patch pyramid: its sizes and indexing, the errors and bounds it holds, deferred updates and
// the vertices of a patch.
#include <cmath>
#include <tuple>
#include <vector>
#include "Modules/Terrain/Heightmap/Tests/HeightmapTestSupport.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"

namespace heightmaptest
{
// Sets no resolution, so each test chooses its grid first, which sizes the samples and the
// pyramid.
class HeightmapPyramid : public ::testing::Test
{
protected:
    void SetUp() override { terraintest::EnsureObjectModel(); }
    RecordingOwner owner;
    Heightmap heightmap{&owner};
};

// A patch spans 16 cells, so 512 cells give 32 patches a side at level 0. Each level halves that:
// 1024 + 256 + 64 + 16 + 4 + 1 = 1365. GetLevels gives the index of the top level, 5, so loops
// over levels include it. Each patch has two bounds, which makes 2730.
TEST_F(HeightmapPyramid, A513GridHasFiveLevelsOf1365PatchesAllZero)
{
    heightmap.SetResolution(513);
    EXPECT_EQ(heightmap.GetLevels(), 5);
    EXPECT_EQ(heightmap.GetWidth(), 513);
    EXPECT_EQ(heightmap.GetDepth(), 513);
    ASSERT_EQ(heightmap.GetSamples().size(), 513u * 513u);
    for (int16_t s : heightmap.GetSamples())
        ASSERT_EQ(s, 0);
    ASSERT_EQ(heightmap.GetPrecomputedErrors().size(), 1365u);
    ASSERT_EQ(heightmap.GetMinMaxPatchHeights().size(), 2730u);
    for (float e : heightmap.GetPrecomputedErrors())
        ASSERT_EQ(e, 0.0f);
    for (float m : heightmap.GetMinMaxPatchHeights())
        ASSERT_EQ(m, 0.0f);
    EXPECT_EQ(heightmap.GetPatchIndex(0, 0, 1), 1024);
    EXPECT_EQ(heightmap.GetPatchIndex(0, 0, 5), 1364);
    EXPECT_EQ(heightmap.GetPatchIndex(3, 2, 0), 2 * 32 + 3);  // x runs fastest
    EXPECT_EQ(owner.notified, std::vector<uint32_t>{kTerrainChangedHeightmap});
}

TEST_F(HeightmapPyramid, ARampHasNoErrorAndARaisedOffGridSampleIsItsPatchsError)
{
    heightmap.SetResolution(129);
    // On a plane, interpolating between the samples a coarser level keeps gives back the skipped
    // ones exactly, so no level has an error.
    FillSamples(heightmap, [](int32_t x, int32_t z) { return 3 * x + 2 * z; });
    for (int32_t level = 0; level <= heightmap.GetLevels(); ++level)
        for (int32_t pz = 0; pz < (1 << (3 - level)); ++pz)
            for (int32_t px = 0; px < (1 << (3 - level)); ++px)
                ASSERT_EQ(heightmap.GetPatchError(px, pz, level), 0.0f) << level << " " << px << " " << pz;

    // Setting the resolution again clears the ramp, even at the same value. Otherwise sample (3,
    // 5) would hold 19 before the write and the error would be 981, not 1000.
    heightmap.SetResolution(129);
    heightmap.SetSize(Vector3f(128.0f, 50.0f, 128.0f));
    const float raised = Normalised(1000);
    // Level 1 keeps every second sample. 3 and 5 are odd, so this sample is skipped there and its
    // whole height becomes the error of patch (0, 0), which covers samples 0 to 32.
    ASSERT_TRUE(heightmap.SetHeights(3, 5, 1, 1, &raised, 1, false));
    // The stored error is a fraction of the full height; GetPatchError multiplies it by the
    // terrain's height of 50.
    EXPECT_NEAR(heightmap.GetPrecomputedErrors()[size_t(heightmap.GetPatchIndex(0, 0, 1))], 1000.0f / 32766.0f, 1e-7f);
    EXPECT_NEAR(heightmap.GetPatchError(0, 0, 1), 1000.0f / 32766.0f * 50.0f, 1e-5f);
    EXPECT_EQ(heightmap.GetPatchError(1, 0, 1), 0.0f);
    EXPECT_EQ(heightmap.GetPatchError(0, 0, 0), 0.0f);  // level 0 draws every sample
    // The bounds of every level above hold the raised sample.
    const AABB top = heightmap.GetPatchBounds(0, 0, 3);
    EXPECT_NEAR(top.m_Center.y + top.m_Extent.y, 1000.0f / 32766.0f * 50.0f, 1e-4f);
    EXPECT_NEAR(top.m_Center.x, 64.0f, 1e-4f);
    EXPECT_NEAR(top.m_Extent.z, 64.0f, 1e-4f);
}

TEST_F(HeightmapPyramid, AFlatTerrainsBoundsKeepAThinExtentWidenedByTheOwner)
{
    heightmap.SetResolution(65);
    const AABB flat = heightmap.GetPatchBounds(1, 0, 0);
    EXPECT_EQ(flat.m_Extent.y, 0.0001f);
    // Patch (1, 0) covers x 16 to 32 and z 0 to 16, which puts its centre at 24 and 8.
    EXPECT_EQ(flat.m_Center, Vector3f(24.0f, 0.0f, 8.0f));
    // The multiplier scales the extents about an unchanged centre: 8 * 2 = 16 in x, 0.0001 * 3 =
    // 0.0003 in y.
    owner.multiplier = Vector3f(2.0f, 3.0f, 1.0f);
    const AABB widened = heightmap.GetPatchBounds(1, 0, 0);
    EXPECT_EQ(widened.m_Center, flat.m_Center);
    EXPECT_EQ(widened.m_Extent.x, 16.0f);
    EXPECT_NEAR(widened.m_Extent.y, 0.0003f, 1e-9f);
    EXPECT_EQ(widened.m_Extent.z, 8.0f);
}

TEST_F(HeightmapPyramid, DeferredChangesLeaveOnlyTouchedPatchesStaleUntilApplied)
{
    heightmap.SetResolution(129);
    FillSamples(heightmap, [](int32_t x, int32_t z) { return (x * 37 + z * 11) % 500; });
    // Copied before the change, so that patches outside the rectangle can be checked for unchanged
    // errors.
    const std::vector<float> errorsBefore(heightmap.GetPrecomputedErrors().begin(), heightmap.GetPrecomputedErrors().end());
    const int32_t x0 = 30, z0 = 47, w = 5, h = 3;
    const std::vector<float> block(size_t(w * h), Normalised(9000));
    ASSERT_TRUE(heightmap.SetHeights(x0, z0, w, h, block.data(), block.size(), true));
    EXPECT_EQ(owner.notified.back(), uint32_t(kTerrainChangedDelayedHeightmapUpdate));

    // A patch is touched when its samples, reaching one step past its edge, meet the rectangle.
    std::vector<int32_t> expected;
    for (int32_t level = 0; level <= 3; ++level)
    {
        const int32_t step = 1 << level, n = 1 << (3 - level);
        for (int32_t pz = 0; pz < n; ++pz)
            for (int32_t px = 0; px < n; ++px)
            {
                // At level 0 x gives px 1 and 2: patch 1 reaches 16 + 17 = 33, past 30, and patch
                // 2 starts at 32, before 35. Patch 0 ends at 17 and stays out. In the same way z
                // gives pz 2 and 3.
                const bool touchX = px * 16 * step <= x0 + w && x0 <= px * 16 * step + 17 * step;
                const bool touchZ = pz * 16 * step <= z0 + h && z0 <= pz * 16 * step + 17 * step;
                const int32_t index = heightmap.GetPatchIndex(px, pz, level);
                const float error = heightmap.GetPrecomputedErrors()[size_t(index)];
                if (touchX && touchZ)
                {
                    expected.push_back(index);
                    // An infinite error marks a patch as waiting for its update. Level 0 patches
                    // are marked too, though their real error is 0.
                    EXPECT_TRUE(std::isinf(error)) << index;
                }
                else
                    EXPECT_EQ(error, errorsBefore[size_t(index)]) << index;
            }
    }
    // The bounds are current at once.
    EXPECT_NEAR(heightmap.GetMinMaxPatchHeights()[2 * size_t(heightmap.GetPatchIndex(0, 0, 3)) + 1], Normalised(9000), 1e-6f);

    dynamic_array<int32_t> changed(kMemTempAlloc);
    // A leftover entry, which the call has to clear: the list must then equal the touched patches
    // exactly, in index order.
    changed.push_back(99);
    heightmap.ApplyDeferredPatchUpdates(changed);
    EXPECT_EQ(std::vector<int32_t>(changed.begin(), changed.end()), expected);
    for (float e : heightmap.GetPrecomputedErrors())
        ASSERT_TRUE(std::isfinite(e));
    // The same change made at once gives the same errors.
    Heightmap direct(nullptr);
    // This one has no owner, and its write is immediate, so its errors never pass through the
    // deferred state.
    direct.SetResolution(129);
    FillSamples(direct, [](int32_t x, int32_t z) { return (x * 37 + z * 11) % 500; });
    ASSERT_TRUE(direct.SetHeights(x0, z0, w, h, block.data(), block.size(), false));
    for (size_t i = 0; i < direct.GetPrecomputedErrors().size(); ++i)
        ASSERT_EQ(direct.GetPrecomputedErrors()[i], heightmap.GetPrecomputedErrors()[i]) << i;
    // Nothing is waiting any more, so a second call empties the list that the first one filled.
    heightmap.ApplyDeferredPatchUpdates(changed);
    EXPECT_TRUE(changed.empty());
}

TEST_F(HeightmapPyramid, APatchsVerticesRunAlongZInsideXWithUvsOverTheWholeTerrain)
{
    heightmap.SetResolution(65);
    // 64 cells on each axis make samples 2 units apart in x but 1 in z, so swapped axes would show
    // in the positions.
    heightmap.SetSize(Vector3f(128.0f, 10.0f, 64.0f));
    FillSamples(heightmap, [](int32_t x, int32_t z) { return x * 300 + z * 7; });
    struct Vertex
    {
        float position[3];
        float uv[2];
        float normal[3];
    };
    std::vector<Vertex> vertices(kPatchVertexCount);
    PatchVertexStreams streams;
    // The three streams share one interleaved buffer: each starts at its member of the first
    // vertex and steps by the size of a whole vertex.
    streams.positions = vertices[0].position;
    streams.positionStride = sizeof(Vertex);
    streams.uvs = vertices[0].uv;
    streams.uvStride = sizeof(Vertex);
    streams.normals = vertices[0].normal;
    streams.normalStride = sizeof(Vertex);
    heightmap.FillPatchVertices(streams, 0, 0, 0, nullptr);
    const float unit = 10.0f / 32766.0f;
    // A patch has 17 by 17 vertices and sample (x, z) is vertex x * 17 + z, so index 17 is one
    // step along x and index 1 one step along z.
    EXPECT_NEAR(vertices[17].position[0], 2.0f, 1e-6f);  // sample (1, 0)
    EXPECT_NEAR(vertices[17].position[1], 300 * unit, 1e-5f);
    EXPECT_NEAR(vertices[17].position[2], 0.0f, 1e-6f);
    EXPECT_NEAR(vertices[1].position[0], 0.0f, 1e-6f);  // sample (0, 1)
    EXPECT_NEAR(vertices[1].position[1], 7 * unit, 1e-6f);
    EXPECT_NEAR(vertices[1].position[2], 1.0f, 1e-6f);
    EXPECT_EQ(vertices[0].uv[0], 0.0f);
    EXPECT_EQ(vertices[0].uv[1], 0.0f);
    // Vertex 288 = 16 * 17 + 16 is the patch's last, sample (16, 16). Its uv is 16 / 64, a share
    // of the terrain and not of the patch.
    EXPECT_NEAR(vertices[288].uv[0], 16.0f / 64.0f, 1e-6f);
    EXPECT_NEAR(vertices[288].uv[1], 16.0f / 64.0f, 1e-6f);
    const Vector3f n = heightmap.ComputeNormalWithNeighbors(3, 4, nullptr);
    EXPECT_EQ(vertices[3 * 17 + 4].normal[1], n.y);

    // A coarser patch steps over samples: the one patch of level 2 takes every fourth.
    heightmap.FillPatchVertices(streams, 0, 0, 2, nullptr);
    // Vertex 17 is now sample (4, 0) and vertex 1 is sample (0, 4).
    EXPECT_NEAR(vertices[17].position[0], 4.0f * 2.0f, 1e-5f);
    EXPECT_NEAR(vertices[1].position[1], 4 * 7 * unit, 1e-5f);
    std::vector<float> positions(3 * kPatchVertexCount);
    // The stride is in bytes: 12 is three packed floats. Both ways of filling must give the same
    // heights.
    heightmap.FillPatchPositions(positions.data(), 12, 0, 0, 2);
    for (int32_t v = 0; v < kPatchVertexCount; ++v)
        ASSERT_EQ(positions[3 * size_t(v) + 1], vertices[size_t(v)].position[1]);
}
} // namespace heightmaptest
