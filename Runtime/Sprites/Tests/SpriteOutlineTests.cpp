// Sprite outline generation: the pixel rectangle, parameter mapping, outlines around the pivot,
// the tight mesh with its reversed indices and whole-pixel vertices, the readability failure and
// the quad fallback.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Sprites/SpriteOutline.h"
#include "Runtime/Sprites/SpriteRenderData.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Paints simple shapes into the alpha of textures and checks what outline tracing, and the tight
// mesh built on it, make of them. The fixture makes the textures and destroys everything in its
// list after each test; a test that creates its own texture adds it to that list. The trace takes
// its outputs as pointers, and tests pass null for those they do not want. The last test runs in a
// child process, where it swaps the atlas pixels for a mostly unreadable mapping and measures
// allocator peaks around a single trace.
class SpriteOutlineTest : public ::testing::Test
{
protected:
    void SetUp() override { rendertest::EnsureRendererEnvironment(); }
    void TearDown() override
    {
        for (Texture2D* t : textures)
            DestroyObjectChecked(t, true);
    }
    // A size x size RGBA32 texture whose pixel (x, y) is opaque where inside holds.
    template<class Inside>
    Texture2D* NewTexture(int32_t size, Inside inside)
    {
        Texture2D* texture = NewObject<Texture2D>();
        // Listed before InitTexture runs, so a texture that fails to initialise is still
        // destroyed.
        textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, -1));
        // Every pixel is white with alpha 0, so alpha is the only thing that separates the shape
        // from its surroundings.
        dynamic_array<ColorRGBA32> pixels(size_t(size) * size, ColorRGBA32(255, 255, 255, 0), kMemTempAlloc);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x)
                if (inside(x, y))
                    pixels[size_t(y) * size + x].a = 255;
        // The copy fills image 0 in one go, which relies on RGBA32 rows following each other
        // without padding.
        uint8_t* target = texture->GetWritableTextureData()->GetImagePixels(0);
        std::memcpy(target, pixels.data(), pixels.size() * sizeof(ColorRGBA32));
        return texture;
    }
    SpriteOutlineRequest Request(Texture2D* texture, const Rectf& rect)
    {
        SpriteOutlineRequest request;
        // The texture is named by instance ID, not by pointer, so it must still exist when the
        // trace looks it up.
        request.texture = texture->GetInstanceID();
        request.rect = rect;
        request.holeDetection = true;
        // Detail 1 maps to a simplification of 0, so the outlines stay as close to the pixels as
        // the tracer allows.
        request.detail = 1.0f;
        return request;
    }
    std::vector<Texture2D*> textures;
};

// 31.5 is the middle of pixels 0 to 63. Comparing squared distances keeps pixels between radius 10
// and 24 and leaves a hole in the centre.
bool Ring(int32_t x, int32_t y)
{
    const float dx = x - 31.5f, dy = y - 31.5f, r2 = dx * dx + dy * dy;
    return r2 < 24.0f * 24.0f && r2 > 10.0f * 10.0f;
}
}

TEST(SpriteOutlineMapping, DetailAndExtrudeMapToTheTracerSettings)
{
    // The mapping is 1 - detail, so 0.25 gives 0.75. Detail above 1 counts as 1, while a negative
    // detail gives -1 and not 1 - (-1) = 2.
    EXPECT_EQ(SpriteDetailToSimplification(1.0f), 0.0f);
    EXPECT_EQ(SpriteDetailToSimplification(0.25f), 0.75f);
    EXPECT_EQ(SpriteDetailToSimplification(2.0f), 0.0f);
    EXPECT_EQ(SpriteDetailToSimplification(-1.0f), -1.0f);
    // Dilation stays within 1 to 32: an extrude of 0 is raised to 1 and 40 is cut to 32. A
    // negative extrude lands on the upper bound, not the lower one.
    EXPECT_EQ(SpriteExtrudeToDilation(0), 1);
    EXPECT_EQ(SpriteExtrudeToDilation(1), 1);
    EXPECT_EQ(SpriteExtrudeToDilation(40), 32);
    EXPECT_EQ(SpriteExtrudeToDilation(-1), 32);
}

TEST_F(SpriteOutlineTest, HoleDetectionDecidesWhetherARingHasTwoOutlines)
{
    Texture2D* ring = NewTexture(64, Ring);
    SpriteOutlineRequest request = Request(ring, Rectf(0, 0, 64, 64));
    for (bool holes : {false, true})
    {
        request.holeDetection = holes;
        // Fresh for each setting, so outlines from the first round cannot add to the count of the
        // second.
        SpriteOutlines outlines;
        GenerateSpriteOutline(request, &outlines, nullptr, nullptr, nullptr);
        EXPECT_EQ(outlines.size(), holes ? 2u : 1u);
    }
}

TEST_F(SpriteOutlineTest, OutlinesOfAnOpaqueSpriteLieAroundItsPivot)
{
    Texture2D* opaque = NewTexture(32, [](int32_t, int32_t) { return true; });
    SpriteOutlines outlines;
    Vector4f uvTransform;
    GenerateSpriteOutline(Request(opaque, Rectf(0, 0, 32, 32)), &outlines, nullptr, nullptr, &uvTransform);
    ASSERT_EQ(outlines.size(), 1u);
    // Points are in pixels relative to the pivot at the centre, so a 32-pixel square reaches 16 to
    // each side.
    for (const Vector2f& p : outlines[0])
    {
        EXPECT_GE(p.x, -16.0f);
        EXPECT_LE(p.x, 16.0f);
        EXPECT_GE(p.y, -16.0f);
        EXPECT_LE(p.y, 16.0f);
    }
    EXPECT_EQ(uvTransform.x, 100.0f);
    // Half of the rectangle's 32-pixel width, which is where the pivot sits.
    EXPECT_EQ(uvTransform.y, 16.0f);
    // A rectangle past the texture's one-pixel allowance produces nothing.
    SpriteOutlines none;
    GenerateSpriteOutline(Request(opaque, Rectf(0, 0, 33.5f, 32)), &none, nullptr, nullptr, nullptr);
    EXPECT_TRUE(none.empty());
}

TEST_F(SpriteOutlineTest, TightMeshOfADiscHasWholePixelVerticesAndReversedIndices)
{
    Texture2D* disc = NewTexture(64, [](int32_t x, int32_t y) {
        const float dx = x - 31.5f, dy = y - 31.5f;
        return dx * dx + dy * dy < 20.0f * 20.0f;
    });
    SpriteRenderData data;
    // The texture has to be set first, because GenerateTightMesh takes no texture argument and
    // reads this member.
    data.texture = PPtr<Texture2D>(disc);
    Rectf textureRect;
    data.GenerateTightMesh(Rectf(0, 0, 64, 64), Vector2f(0, 0), 0, textureRect, false, 100.0f, 0.25f, nullptr);
    SharedMeshData* shared = data.AcquireSharedData();
    const VertexData& vertices = shared->m_VertexData;
    // The fallback quad has exactly four vertices, so a larger count shows that the trace
    // succeeded.
    EXPECT_GT(vertices.GetVertexCount(), 4u);
    ASSERT_EQ(shared->m_SubMeshes.size(), 1u);
    EXPECT_EQ(shared->m_SubMeshes[0].indexCount, shared->GetIndexCount());
    for (uint32_t i = 0; i < vertices.GetVertexCount(); ++i)
    {
        float p[3];
        std::memcpy(p, vertices.GetChannelPointer(kShaderChannelVertex) + i * vertices.GetChannelStride(kShaderChannelVertex), sizeof(p));
        // Positions are stored in units of 100 pixels. Multiplying back must give whole pixels, as
        // 0.13 gives 13; the tolerance absorbs the rounding of the division.
        EXPECT_NEAR(p[0] * 100.0f, std::round(p[0] * 100.0f), 1e-3f);
        EXPECT_NEAR(p[1] * 100.0f, std::round(p[1] * 100.0f), 1e-3f);
    }
    // Reversed against the tessellator: every triangle turns clockwise in (x, y).
    const uint16_t* indices = shared->GetIndices();
    // Testing t + 2 avoids subtracting from an unsigned count, which would wrap if the mesh had no
    // indices.
    for (uint32_t t = 0; t + 2 < shared->GetIndexCount(); t += 3)
    {
        float a[3], b[3], c[3];
        const uint8_t* base = vertices.GetChannelPointer(kShaderChannelVertex);
        const uint32_t stride = vertices.GetChannelStride(kShaderChannelVertex);
        std::memcpy(a, base + indices[t] * stride, sizeof(a));
        std::memcpy(b, base + indices[t + 1] * stride, sizeof(b));
        std::memcpy(c, base + indices[t + 2] * stride, sizeof(c));
        // The cross product of b - a and c - a is negative for a clockwise turn: (0, 0), (0, 1),
        // (1, 0) gives 0 * 0 - 1 * 1 = -1. The strict comparison also rejects triangles without
        // area.
        EXPECT_LT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0.0f) << t;
    }
    // The index and channel pointers above point into this data, so the hold is given up only
    // after the loop.
    ReleaseSharedMeshData(shared);
    // The disc is about 40 pixels across, so the returned rectangle must have shrunk from the full
    // 64 without cutting into the shape.
    EXPECT_GT(textureRect.width, 30.0f);
    EXPECT_LT(textureRect.width, 64.0f);
}

TEST_F(SpriteOutlineTest, UnreadablePixelsLogAndTheTightMeshFallsBackToTheQuad)
{
    Texture2D* empty = NewObject<Texture2D>();
    textures.push_back(empty);
    SpriteRenderData data;
    data.texture = PPtr<Texture2D>(empty);
    ASSERT_TRUE(empty->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
    SharedTextureData* pixels = empty->GetWritableTextureData();
    // Only the bytes go; size and format stay valid, so the failure comes from reading pixels and
    // not from a missing texture.
    pixels->data.clear_dealloc();
    Rectf textureRect;
    LogCapture log;
    data.GenerateTightMesh(Rectf(0, 0, 64, 64), Vector2f(0, 0), 0, textureRect, false, 100.0f, 0.25f, nullptr);
    EXPECT_EQ(log.Count("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?"), 1u);
    SharedMeshData* shared = data.AcquireSharedData();
    // Despite the logged error the sprite keeps drawable geometry: a four-vertex quad in one
    // sub-mesh.
    EXPECT_EQ(shared->m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(shared->m_SubMeshes.size(), 1u);
    ReleaseSharedMeshData(shared);
}

TEST_F(SpriteOutlineTest, AnAtlasRectangleIsReadAloneWithTheSameOutlines)
{
    // The same blob at (0, 0) of a small texture and at (200, 100) of a large one.
    auto blob = [](int32_t x, int32_t y) { return (x - 12) * (x - 12) + (y - 9) * (y - 9) < 64; };
    Texture2D* small = NewTexture(32, blob);
    // Shifting by (200, 100) puts the blob's centre (12, 9) at atlas pixel (212, 109), and the
    // range checks keep the rest of the atlas transparent.
    Texture2D* large = NewTexture(512, [&](int32_t x, int32_t y) { return x >= 200 && y >= 100 && x < 232 && y < 132 && blob(x - 200, y - 100); });
    SpriteOutlines a, b;
    GenerateSpriteOutline(Request(small, Rectf(0, 0, 32, 32)), &a, nullptr, nullptr, nullptr);
    GenerateSpriteOutline(Request(large, Rectf(200, 100, 32, 32)), &b, nullptr, nullptr, nullptr);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Sizes must match before the loop indexes both outlines together. The points can be equal
    // because they are relative to the rectangle, not to its place in the atlas.
    ASSERT_EQ(a[0].size(), b[0].size());
    for (size_t i = 0; i < a[0].size(); ++i)
        EXPECT_EQ(a[0][i], b[0][i]) << i;
}

// RGBA32 rows are copied as they are; other formats go through the texture's block read, with the
// same outlines.
TEST_F(SpriteOutlineTest, AnotherPixelFormatGivesTheSameOutlines)
{
    auto blob = [](int32_t x, int32_t y) { return (x - 20) * (x - 20) + (y - 14) * (y - 14) < 100; };
    Texture2D* rgba = NewTexture(48, blob);
    Texture2D* argb = NewObject<Texture2D>();
    textures.push_back(argb);
    ASSERT_TRUE(argb->InitTexture(48, 48, TextureFormat::ARGB32, 0, 1, -1));
    uint8_t* bytes = argb->GetWritableTextureData()->GetImagePixels(0);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 48; ++x)
        {
            // ARGB32 keeps alpha in the first byte, where RGBA32 has red. Reading it in the wrong
            // order would find 255 as alpha everywhere and trace the full rectangle.
            const uint8_t pixel[4] = {uint8_t(blob(x, y) ? 255 : 0), 255, 255, 255};
            std::memcpy(bytes + (size_t(y) * 48 + x) * 4, pixel, 4);
        }
    SpriteOutlines a, b;
    // The rectangle starts away from the origin and is not square, so mistaken offsets or swapped
    // sides in either read path would change the outlines.
    GenerateSpriteOutline(Request(rgba, Rectf(4, 2, 40, 30)), &a, nullptr, nullptr, nullptr);
    GenerateSpriteOutline(Request(argb, Rectf(4, 2, 40, 30)), &b, nullptr, nullptr, nullptr);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(a[0].size(), b[0].size());
    for (size_t i = 0; i < a[0].size(); ++i)
        EXPECT_EQ(a[0][i], b[0][i]) << i;
}

namespace
{
// Every allocator of the memory manager with what it holds now, so that a later look at its peak
// bounds what was allocated in between.
struct AllocatorLevels
{
    std::vector<BaseAllocator*> allocators;
    // Parallel to allocators: entry i is the level of allocator i when this object was built.
    std::vector<size_t> allocated;
    AllocatorLevels()
    {
        MemoryManager& manager = GetMemoryManager();
        allocators.push_back(manager.GetFallbackAllocator());
        for (int i = 0; i < manager.GetAllocatorCount(); ++i)
            allocators.push_back(manager.GetAllocator(i));
        for (BaseAllocator* allocator : allocators)
            allocated.push_back(allocator->GetAllocatedMemorySize());
    }
    // The most any allocator held above its level since it was taken, summed over allocators.
    size_t PeakGrowth(std::string& detail) const
    {
        size_t sum = 0;
        for (size_t i = 0; i < allocators.size(); ++i)
        {
            const size_t peak = allocators[i]->GetPeakAllocatedMemorySize();
            // Peaks cover the allocator's whole life, so this is an upper bound: a level of 10 MB
            // with an older peak of 12 MB reports 2 MB even if nothing was allocated since. The
            // comparison keeps the unsigned difference from wrapping.
            const size_t growth = peak > allocated[i] ? peak - allocated[i] : 0;
            detail += std::string(allocators[i]->GetName()) + " " + std::to_string(growth) + "\n";
            sum += growth;
        }
        return sum;
    }
};
}

// A sprite of a 4096 x 4096 atlas (64 MB of pixels) traces from its rectangle's rows alone: every
// other row of the atlas lies in pages that may not be read, and what the trace allocates stays
// near the rectangle's own 12 KB of pixels instead of a copy of the whole atlas.
TEST_F(SpriteOutlineTest, AnAtlasRectangleTracesFromItsRowsAloneAndAllocatesForThemAlone)
{
    // A fresh process: the allocators' peaks then hold nothing but this test's start.
    const ChildResult result = RunInFreshProcess([] {
        const int32_t size = 4096, x0 = 1000, y0 = 2000, w = 64, h = 48;
        Texture2D* atlas = NewObject<Texture2D>();
        // Each check in the child has its own number, 1 to 6, to tell which step failed.
        CHILD_CHECK_CODE(atlas->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, -1), 1);
        SharedTextureData* data = atlas->GetWritableTextureData();
        // The texture's own block stays allocated, so the allocators' levels already count it.
        dynamic_array<uint8_t> ownBlock(kMemTexture);
        ownBlock.swap(data->data);
        const size_t rowBytes = size_t(size) * 4, atlasBytes = rowBytes * size_t(size);
        // PROT_NONE reserves the atlas's addresses without access, so touching a row that is not
        // opened below kills the child with a signal.
        void* mapped = mmap(nullptr, atlasBytes + 4, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        CHILD_CHECK_CODE(mapped != MAP_FAILED, 2);
        uint8_t* pixels = static_cast<uint8_t*>(mapped);
        // Rows of 16 KB start on page boundaries.
        CHILD_CHECK_CODE(mprotect(pixels + rowBytes * size_t(y0), rowBytes * size_t(h), PROT_READ | PROT_WRITE) == 0, 3);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                // The disc spans x 13 to 47 and y 5 to 39, well inside the 64 x 48 rectangle, so
                // its outline is one closed loop.
                const int32_t dx = x - 30, dy = y - 22;
                ColorRGBA32 c(255, 255, 255, dx * dx + dy * dy < 18 * 18 ? 255 : 0);
                std::memcpy(pixels + rowBytes * size_t(y0 + y) + size_t(x0 + x) * 4, &c, 4);
            }
        // The array has to refer to the mapping itself; copying the 64 MB would run into the
        // unreadable rows.
        data->data.assign_external(pixels, pixels + atlasBytes);

        SpriteOutlineRequest request;
        request.texture = atlas->GetInstanceID();
        request.rect = Rectf(float(x0), float(y0), float(w), float(h));
        request.detail = 1.0f;
        SharedMeshData* mesh = CreateSharedMeshData(kMemVertexData);
        SpriteOutlines outlines;
        // Taken after the mesh and the mapped atlas are set up, so that their cost belongs to the
        // starting level and not to the trace.
        const AllocatorLevels levels;
        GenerateSpriteOutline(request, &outlines, mesh, nullptr, nullptr);
        std::string detail;
        const size_t growth = levels.PeakGrowth(detail);
        CHILD_CHECK_CODE(outlines.size() == 1 && outlines[0].size() > 8, 4);
        CHILD_CHECK_CODE(mesh->GetIndexCount() > 0, 5);
#if !TOVAN_SYSTEM_ALLOCATOR
        // The rectangle's pixels, its corner grids and the outlines come to well under 1 MB.
        fprintf(stderr, "the trace allocated up to %zu bytes:\n%s", growth, detail.c_str());
        // The limit of 1048576 bytes is about 85 times the rectangle's 12288, yet a copy of the
        // atlas would exceed it 64 times over.
        CHILD_CHECK_CODE(growth < size_t(1) << 20, 6);
#else
        (void)growth;
#endif
        return 0;
    });
    // The signal is printed because a read outside the rectangle's rows ends the child that way,
    // without reaching any numbered check.
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal << "\n" << result.output;
}
