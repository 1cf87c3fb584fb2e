// Nine-slice and tiled sprite meshes: cell layout and its squeezed borders, continuous and
// adaptive tiles, the vertex limit and its fallback quad, and sizes that are not drawable numbers.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Sprites/SlicedSpriteMesh.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The fixture owns one 64 by 64 texture, the sprites cut from it and one mesh that Build fills. A
// test that builds twice finds the second result in the same mesh, so it has to check the first
// one before building again.
class SlicedSpriteMeshTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last, because Build schedules its work as
        // a job.
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        texture = NewObject<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
        mesh = CreateSharedMeshData(kMemVertexData);
    }
    void TearDown() override
    {
        ReleaseSharedMeshData(mesh);
        // The sprites were created from the texture, so they are destroyed before it.
        for (Sprite* sprite : sprites)
            DestroyObjectChecked(sprite, true);
        DestroyObjectChecked(texture, true);
        JobSystemFixture::TearDown();
    }
    // Cuts a square from the texture's corner at zero, at 10 pixels per unit. Sizes and borders
    // here are in pixels while Build and Cells take world units: 30 pixels with a border of 10
    // make a 3-unit sprite with 1-unit borders.
    Sprite* Create(float pixels, float border, const Vector2f& pivot)
    {
        char error[256] = {};
        Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, pixels, pixels), pivot, 10.0f, 0, kSpriteMeshTypeFullRect,
                                      Vector4f(border, border, border, border), error, sizeof(error));
        EXPECT_NE(sprite, nullptr) << error;
        sprites.push_back(sprite);
        return sprite;
    }
    // Builds into `mesh` and waits for the job; answers whether a job was scheduled.
    bool Build(const Sprite& sprite, const Vector2f& size, int32_t drawMode, bool adaptive = false, float threshold = 0.5f)
    {
        JobFence fence;
        const bool scheduled = ScheduleSlicedSpriteMesh(fence, AcquireSharedMeshData(*mesh), size, drawMode, adaptive, sprite, threshold);
        // Waiting here lets the tests read the mesh as soon as Build returns, also when it answers
        // false.
        SyncJobFence(fence);
        return scheduled;
    }
    // Reads the first two floats of a channel, which is enough for positions in the plane and for
    // texture coordinates. The stride steps from one vertex to the next, and the copy avoids
    // relying on the alignment of the vertex data.
    Vector2f Channel(int channel, uint32_t vertex) const
    {
        const VertexData& v = mesh->m_VertexData;
        float xy[2];
        std::memcpy(xy, v.GetChannelPointer(channel) + size_t(vertex) * v.GetChannelStride(channel), sizeof(xy));
        return Vector2f(xy[0], xy[1]);
    }
    uint32_t Vertices() const { return mesh->m_VertexData.GetVertexCount(); }
    uint32_t Indices() const { return mesh->GetIndexCount(); }

    Texture2D* texture = nullptr;
    SharedMeshData* mesh = nullptr;
    std::vector<Sprite*> sprites;
};

// Runs the cell layout alone, without a mesh or a job. The pivot is zero, so target origins count
// from the rectangle's lower-left corner, unlike the centred positions of the built mesh.
std::vector<SpriteSliceCell> Cells(const Vector4f& border, const Vector2f& size, const Vector2f& spriteSize)
{
    SpriteSliceCell cells[kMaxSpriteSliceCells];
    int32_t count = -1;
    ComputeSpriteSliceCells(border, Vector2f(0, 0), size, spriteSize, cells, count);
    return std::vector<SpriteSliceCell>(cells, cells + count);
}
}

// A width of 6 less two 1-unit borders leaves 4 for the centre, which alone takes up the growth
// from 3 to 6.
TEST_F(SlicedSpriteMeshTest, SlicedLargerThanTheBordersKeepsTheCornersAtTheirSize)
{
    // 30 x 30 pixels at 10 per unit with 10-pixel borders: 1-unit borders around a 1-unit centre.
    const Sprite* sprite = Create(30, 10, Vector2f(0.5f, 0.5f));
    const std::vector<SpriteSliceCell> cells = Cells(Vector4f(1, 1, 1, 1), Vector2f(6, 6), Vector2f(3, 3));
    ASSERT_EQ(cells.size(), 9u);
    for (int32_t i = 0; i < 9; ++i)
    {
        EXPECT_EQ(cells[i].index, i);
        // Cells are numbered row by row from the lower left, so the remainder gives the column and
        // the quotient the row. Cell 5 is in column 2 and row 1: 1 wide and 4 high.
        const bool centreColumn = i % 3 == 1, centreRow = i / 3 == 1;
        EXPECT_FLOAT_EQ(cells[i].targetSize.x, centreColumn ? 4.0f : 1.0f) << i;
        EXPECT_FLOAT_EQ(cells[i].targetSize.y, centreRow ? 4.0f : 1.0f) << i;
        EXPECT_FLOAT_EQ(cells[i].sourceSize.x, 1.0f) << i;
    }
    // Cell 8 is the upper right corner. In the target it starts after the left border and the
    // stretched centre, 1 + 4 = 5; in the 3-unit source it starts at 3 - 1 = 2.
    EXPECT_FLOAT_EQ(cells[8].targetOrigin.x, 5.0f);
    EXPECT_FLOAT_EQ(cells[8].sourceOrigin.y, 2.0f);

    EXPECT_TRUE(Build(*sprite, Vector2f(6, 6), kSpriteDrawModeSliced));
    // Sliced mode gives each of the nine cells one quad: 9 x 4 = 36 vertices and 9 x 6 = 54
    // indices.
    EXPECT_EQ(Vertices(), 36u);
    EXPECT_EQ(Indices(), 54u);
    ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
    EXPECT_EQ(mesh->m_SubMeshes[0].indexCount, 54u);
    EXPECT_EQ(mesh->m_SubMeshes[0].vertexCount, 36u);
    // The pivot sits at the origin: the lower-left corner cell spans -3..-2 with the texture's
    // lower-left third (30 of 64 texels wide).
    EXPECT_FLOAT_EQ(Channel(kShaderChannelVertex, 0).x, -3.0f);
    EXPECT_FLOAT_EQ(Channel(kShaderChannelVertex, 2).x, -2.0f);
    EXPECT_NEAR(Channel(kShaderChannelTexCoord0, 2).x, 10.0f / 64.0f, 1e-6f);
    EXPECT_NEAR(Channel(kShaderChannelTexCoord0, 0).x, 0.0f, 1e-6f);
    const uint16_t* indices = mesh->GetIndices();
    // Both triangles share the diagonal from vertex 0 to vertex 2, the opposite corners of the
    // quad, which is why the checks on vertices 0 and 2 are enough to show its extent.
    const uint16_t firstQuad[6] = {0, 2, 1, 0, 3, 2};
    EXPECT_EQ(std::memcmp(indices, firstQuad, sizeof(firstQuad)), 0);
}

// The two borders want 2 units and get 1, so each shrinks to 0.5 and nothing is left for the
// middle. Dropping the middle row and column from the nine cells leaves the corners 0, 2, 6 and 8,
// which keep their numbers though they now lie at array positions 0 to 3.
TEST_F(SlicedSpriteMeshTest, SizesBelowTheBordersSqueezeThemAndDropTheCentre)
{
    const std::vector<SpriteSliceCell> cells = Cells(Vector4f(1, 1, 1, 1), Vector2f(1, 1), Vector2f(3, 3));
    ASSERT_EQ(cells.size(), 4u);
    const int32_t expected[] = {0, 2, 6, 8};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(cells[i].index, expected[i]);
        EXPECT_FLOAT_EQ(cells[i].targetSize.x, 0.5f);
        EXPECT_FLOAT_EQ(cells[i].targetSize.y, 0.5f);
    }
    EXPECT_FLOAT_EQ(cells[3].targetOrigin.x, 0.5f);

    // Without borders one centre cell covers the size; with the left border alone the middle row
    // holds cells 3 and 4; a negative size moves the rectangle but keeps the order.
    const std::vector<SpriteSliceCell> plain = Cells(Vector4f(0, 0, 0, 0), Vector2f(2, 2), Vector2f(3, 3));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].index, 4);
    const std::vector<SpriteSliceCell> left = Cells(Vector4f(1, 0, 0, 0), Vector2f(2, 2), Vector2f(3, 3));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].index, 3);
    EXPECT_EQ(left[1].index, 4);
    // A width of -6 covers -6 to 0. Cell 0 starts at -6 and the right border fills the last unit,
    // so cell 2 starts at -1.
    const std::vector<SpriteSliceCell> mirrored = Cells(Vector4f(1, 1, 1, 1), Vector2f(-6, 6), Vector2f(3, 3));
    ASSERT_EQ(mirrored.size(), 9u);
    EXPECT_FLOAT_EQ(mirrored[0].targetOrigin.x, -6.0f);
    EXPECT_FLOAT_EQ(mirrored[2].targetOrigin.x, -1.0f);
}

// The sprite is 1 unit wide, so a width of 2.5 takes two whole tiles and a half one: three quads,
// 12 vertices and 18 indices.
TEST_F(SlicedSpriteMeshTest, ContinuousTilingCropsTheLastTile)
{
    const Sprite* sprite = Create(10, 0, Vector2f(0, 0));
    EXPECT_TRUE(Build(*sprite, Vector2f(2.5f, 1), kSpriteDrawModeTiled));
    ASSERT_EQ(Vertices(), 12u);
    EXPECT_EQ(Indices(), 18u);
    // Vertices 8 to 11 belong to the third tile; 8 is on its left side and 9 on its right.
    EXPECT_FLOAT_EQ(Channel(kShaderChannelVertex, 8).x, 2.0f);
    EXPECT_FLOAT_EQ(Channel(kShaderChannelVertex, 9).x, 2.5f);
    const float uLeft = Channel(kShaderChannelTexCoord0, 8).x;
    const float uFull = Channel(kShaderChannelTexCoord0, 1).x;
    // Vertex 1 gives the texture coordinate at the right side of a whole tile. The last tile is
    // half as wide and must reach half as far into the texture, which tells cropping from
    // squeezing.
    EXPECT_NEAR(Channel(kShaderChannelTexCoord0, 9).x - uLeft, (uFull - uLeft) / 2.0f, 1e-6f);
}

// With a threshold of 0.5, 2.4 tiles become 2 of width 1.2, and 2.6 become 3 of about 0.87. A
// ratio of 0.4 would round to none, but one tile remains and shrinks to 0.4.
TEST_F(SlicedSpriteMeshTest, AdaptiveTilingStretchesWholeTilesByTheThreshold)
{
    struct Case
    {
        float ratio;
        float tiles;
    };
    const Case cases[] = {{2.4f, 2.0f}, {2.6f, 3.0f}, {0.4f, 1.0f}};
    for (const Case& c : cases)
    {
        // The source is 1 unit wide, so the target width is itself the number of natural tiles.
        const SpriteSliceCell cell = {4, Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 0), Vector2f(c.ratio, 1)};
        Vector2f tile, counts;
        ComputeSliceTileLayout(cell, kSpriteDrawModeTiled, true, tile, counts, 0.5f);
        EXPECT_FLOAT_EQ(counts.x, c.tiles) << c.ratio;
        EXPECT_FLOAT_EQ(tile.x, c.ratio / c.tiles) << c.ratio;
    }
}

// 16383 tiles need 65532 vertices and pass. 128 x 128 makes 16384 tiles, one quad more, and its
// 65536 vertices are refused.
TEST_F(SlicedSpriteMeshTest, TheVertexLimitAcceptsOneQuadLessThanItsEnd)
{
    const Sprite* sprite = Create(10, 0, Vector2f(0.5f, 0.5f));
    {
        // The inner scope ends this capture before the next one starts, so the error of the second
        // build cannot be mixed up with the first.
        LogCapture log;
        EXPECT_TRUE(Build(*sprite, Vector2f(16383, 1), kSpriteDrawModeTiled));
        EXPECT_EQ(Vertices(), 65532u);
        EXPECT_EQ(Indices(), 98298u);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
    }
    LogCapture log;
    EXPECT_FALSE(Build(*sprite, Vector2f(128, 128), kSpriteDrawModeTiled));
    EXPECT_TRUE(log.Contains("Cannot generate 9 slice most likely because the size is too big. Requires 65536 vertices and 98304 indices")) << log.All();
    // Answering false does not mean an empty mesh: the single fallback quad is already in place.
    ASSERT_EQ(Vertices(), 4u);
    EXPECT_EQ(Indices(), 6u);
    // The fallback stretches the whole sprite over the size around the pivot.
    EXPECT_FLOAT_EQ(Channel(kShaderChannelVertex, 0).x, -64.0f);
    EXPECT_FLOAT_EQ(Channel(kShaderChannelVertex, 2).y, 64.0f);
    EXPECT_NEAR(Channel(kShaderChannelTexCoord0, 2).x, 10.0f / 64.0f, 1e-6f);
}

TEST_F(SlicedSpriteMeshTest, SizesThatAreNotDrawableNumbersTakeTheFallback)
{
    const Sprite* sprite = Create(10, 0, Vector2f(0.5f, 0.5f));
    // 1e30 is finite, but at one unit per tile it asks for more tiles than a 64-bit count can
    // hold, so it has to end in the fallback like the infinity and the non-number.
    const Vector2f sizes[] = {{std::numeric_limits<float>::quiet_NaN(), 1}, {1e30f, 1}, {std::numeric_limits<float>::infinity(), 1}};
    for (const Vector2f& size : sizes)
    {
        LogCapture log;
        EXPECT_FALSE(Build(*sprite, size, kSpriteDrawModeTiled)) << size.x;
        EXPECT_EQ(Vertices(), 4u) << size.x;
        EXPECT_EQ(Indices(), 6u) << size.x;
    }
    // A zero size has nothing to draw and says nothing.
    LogCapture log;
    EXPECT_FALSE(Build(*sprite, Vector2f(0, 0), kSpriteDrawModeSliced));
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_EQ(Vertices(), 4u);
}

// The bad rotation is logged once but does not stop the build, which still answers true. Vertex 2
// would otherwise reach 10/64 in the texture; here both of its coordinates stay at zero.
TEST_F(SlicedSpriteMeshTest, AnUnknownPackingRotationStartsTheTextureRectangleAtZero)
{
    Sprite* sprite = Create(10, 0, Vector2f(0.5f, 0.5f));
    // The value is merged into the packed settings, which leaves the bits already set there as
    // they are.
    sprite->GetRenderData().settingsRaw |= 5u << kSpritePackingRotationShift;
    LogCapture log;
    EXPECT_TRUE(Build(*sprite, Vector2f(1, 1), kSpriteDrawModeSliced));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_FLOAT_EQ(Channel(kShaderChannelTexCoord0, 2).x, 0.0f);
    EXPECT_FLOAT_EQ(Channel(kShaderChannelTexCoord0, 2).y, 0.0f);
}
