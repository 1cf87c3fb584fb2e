// Cube-map convolution and blending on the recording device: the answers, the quads drawn per
// face and mip, the filtering left on the cubes, and the source levels of the finished chain.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Camera/CameraRender/CubemapFiltering.h"
#include "Runtime/Testing/Camera/CameraRenderTestSupport.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"

namespace cubefiltertest
{
const int kPoint = 0;
const int kTrilinear = 2;

class CubemapFilteringTest : public camerarendertest::CameraRenderTest
{
protected:
    void TearDown() override
    {
        CleanupCubemapFilterMaterials();
        CameraRenderTest::TearDown();
    }
    RenderTexture* NewCube(int size, bool mipmaps, bool autoGenerate = false)
    {
        RenderTexture* texture = NewObject<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDimension(kTexDimCUBE);
        texture->SetMipMap(mipmaps);
        texture->SetAutoGenerateMips(autoGenerate);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        owned.push_back(texture->GetInstanceID());
        return texture;
    }
    // Face quads drawn so far: a chunk drawn whole holds one quad a face, one drawn in parts
    // draws one face a part.
    size_t DrawCount() const
    {
        size_t quads = 0;
        for (const RecordedChunkDraw& draw : device->ChunkDraws())
            quads += draw.parts.empty() ? draw.vertexCount / 4 : draw.parts.size();
        return quads;
    }
    void AddFilterShaders(bool blur = true, bool copy = true, bool blend = true)
    {
        if (blur)
            NewShader("Hidden/CubeBlur", 1);
        if (copy)
            NewShader("Hidden/CubeCopy", 1);
        if (blend)
            NewShader("Hidden/CubeBlend", 1);
    }
};

TEST_F(CubemapFilteringTest, MissingCubeOrShaderAnswersMinusOneAndDrawsNothing)
{
    RenderTexture* a = NewCube(16, true);
    RenderTexture* b = NewCube(16, true);
    EXPECT_EQ(-1, ConvolveCubemap(a, b, false, 63, 0, 10, true)) << "no hidden shaders";
    AddFilterShaders(true, false, false);
    EXPECT_EQ(-1, ConvolveCubemap(a, b, false, 63, 0, 10, true)) << "no copy shader";
    NewShader("Hidden/CubeCopy", 1);
    EXPECT_EQ(-1, ConvolveCubemap(nullptr, b, false, 63, 0, 10, true));
    EXPECT_EQ(-1, ConvolveCubemap(a, nullptr, false, 63, 0, 10, true));
    EXPECT_EQ(0u, DrawCount());
}

TEST_F(CubemapFilteringTest, FullConvolutionBlursCopiesAndResamplesEveryMip)
{
    AddFilterShaders();
    RenderTexture* a = NewCube(128, true);
    RenderTexture* b = NewCube(128, true);
    EXPECT_EQ(1, ConvolveCubemap(a, b, false, 63, 0, 100, true));
    // Blur of mips 1..7, copy of the even mips 0..6 into B, then mips 1..7 of A from B.
    EXPECT_EQ(size_t((7 + 4 + 7) * 6), DrawCount());
    EXPECT_EQ(kTrilinear, a->GetFilterMode());
    EXPECT_EQ(kTrilinear, b->GetFilterMode());
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0)) << "the back buffer is bound again";
}

TEST_F(CubemapFilteringTest, CallWithoutTheLastFaceAnswersZeroAndLeavesPointFiltering)
{
    AddFilterShaders();
    RenderTexture* a = NewCube(128, true);
    RenderTexture* b = NewCube(128, true);
    EXPECT_EQ(0, ConvolveCubemap(a, b, false, 31, 0, 100, true));
    EXPECT_EQ(size_t((7 + 4 + 7) * 5), DrawCount());
    EXPECT_EQ(kPoint, a->GetFilterMode());
}

TEST_F(CubemapFilteringTest, ChainStoppedEarlyOrOnePixelWideSkipsTheFinish)
{
    AddFilterShaders();
    const struct
    {
        int size;
        int firstMip;
        int lastMip;
        size_t draws;
    } cases[] = {
        {128, 0, 3, 3 * 6},  // blur of mips 1..3 only
        {1, 0, 100, 0},      // nothing to blur
        // mip 1 copied into B, blur of 2..4, finish: copies of mips 0, 1, 2 and 4, then 1..4 resampled
        {16, 2, 100, (1 + 3 + 4 + 4) * 6},
    };
    for (const auto& c : cases)
    {
        const size_t before = DrawCount();
        RenderTexture* a = NewCube(c.size, true);
        RenderTexture* b = NewCube(c.size, true);
        EXPECT_EQ(1, ConvolveCubemap(a, b, false, 63, c.firstMip, c.lastMip, true)) << c.size;
        EXPECT_EQ(c.draws, DrawCount() - before) << c.size << " " << c.firstMip << " " << c.lastMip;
    }
}

// The quads of all the face groups of a call share one chunk: each part must draw its own face's
// quad, at the depth the faces step through, whichever faces the mask leaves out.
TEST_F(CubemapFilteringTest, EachFaceOfAGroupDrawsItsOwnQuad)
{
    AddFilterShaders();
    RenderTexture* a = NewCube(8, true);
    RenderTexture* b = NewCube(8, true);
    const int faces[4] = {0, 2, 3, 5};
    const size_t before = device->ChunkDraws().size();
    EXPECT_EQ(1, ConvolveCubemap(a, b, false, 0x2Du, 0, 100, true));
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_GT(draws.size(), before);
    ASSERT_EQ(0u, (draws.size() - before) % 4);
    float lastDepth = 1.0f;
    for (size_t d = before; d < draws.size(); ++d)
    {
        // Each draw records the whole chunk and the one part it draws.
        const size_t k = (d - before) % 4;
        ASSERT_EQ(sizeof(ImmediateVertex), draws[d].stride);
        ASSERT_EQ(4 * (draws.size() - before), draws[d].vertexCount) << "one chunk a call";
        ASSERT_EQ(1u, draws[d].parts.size());
        const DynamicVBODrawRange& part = draws[d].parts[0];
        ASSERT_EQ(0u, part.firstVertexOffset % part.stride);
        const uint32_t first = part.firstVertexOffset / part.stride;
        ASSERT_LE(first + 4, draws[d].vertexCount);
        EXPECT_EQ(4u, part.vertexCount);
        EXPECT_EQ(6u, part.indexCount);
        const ImmediateVertex* vertices = reinterpret_cast<const ImmediateVertex*>(draws[d].vertices.data());
        // Corner (0,0) carries the first direction of the face's table row, (0,1) the last.
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(kCubeFaceCornerDirections[faces[k]][0][c], vertices[first].texCoords[0][c]) << d;
            EXPECT_EQ(kCubeFaceCornerDirections[faces[k]][3][c], vertices[first + 1].texCoords[3][c]) << d;
        }
        EXPECT_EQ(1.0f, vertices[first + 2].position[0]);
        EXPECT_EQ(1.0f, vertices[first + 2].color[3]);
        EXPECT_LT(vertices[first].position[2], lastDepth) << "each face quad lies below the last one's depth";
        lastDepth = vertices[first].position[2];
    }
}

// A group without a program to draw with goes through immediate mode; the groups after it still
// draw every face once, each quad below the last one's depth.
TEST_F(CubemapFilteringTest, GroupInImmediateModeKeepsTheFacesAndDepthsOfTheOthers)
{
    AddFilterShaders();
    RenderTexture* a = NewCube(8, true);
    RenderTexture* b = NewCube(8, true);
    int queries = 0;
    device->answers.IsShaderActive = [&queries](int) { return ++queries != 2; };
    const size_t before = device->ChunkDraws().size();
    EXPECT_EQ(1, ConvolveCubemap(a, b, false, 63, 0, 100, true));
    // Blur of mips 1..3, copies of mips 0 and 2, then mips 1..3 resampled: 8 groups of 6 faces.
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_EQ(before + 8 * 6, draws.size());
    float lastDepth = 1.0f;
    for (size_t d = before; d < draws.size(); ++d)
    {
        const uint32_t first = draws[d].parts.empty() ? 0 : draws[d].parts[0].firstVertexOffset / draws[d].parts[0].stride;
        ASSERT_LE(first + 4, draws[d].vertexCount) << d;
        const ImmediateVertex* vertices = reinterpret_cast<const ImmediateVertex*>(draws[d].vertices.data());
        EXPECT_EQ(kCubeFaceCornerDirections[(d - before) % 6][0][0], vertices[first].texCoords[0][0]) << d;
        EXPECT_LT(vertices[first].position[2], lastDepth) << d;
        lastDepth = vertices[first].position[2];
    }
    EXPECT_TRUE(draws[before + 6].parts.empty()) << "the second group is drawn in immediate mode";
    EXPECT_EQ(24u, draws.back().vertexCount) << "the groups after it write a chunk each";
}

TEST(CubemapConvolutionLevels, MipsReadTheBlurredLevelOfTheirRoughness)
{
    EXPECT_EQ(7.0f, GetConvolutionSourceLevel(7, 7, 128)) << "the last mip reads the top of the chain";
    for (int k = 1; k < 7; ++k)
    {
        const double a = std::pow(double(k) / 6.0, 1.9) * 256.0;
        const double t = std::exp2(std::floor(std::log2(a)));
        const double expected = a < 1.0 ? -1.0 : std::min(std::log2(t), 8.0) - 1.0 + (a - std::min(t, 256.0)) / std::min(t, 256.0);
        EXPECT_NEAR(expected, GetConvolutionSourceLevel(k, 7, 128), 1e-4) << k;
    }
    EXPECT_EQ(-1.0f, GetConvolutionSourceLevel(1, 7, 8)) << "a below one texel";
}

TEST_F(CubemapFilteringTest, BlendWritesMipZeroOrTheWholeChainItOwns)
{
    RenderTexture* a = NewCube(32, false);
    RenderTexture* b = NewCube(32, false);
    EXPECT_FALSE(BlendCubemap(a, b, NewCube(32, false), 0.5f)) << "no blend shader";
    AddFilterShaders(false, false, true);
    const struct
    {
        bool mipmaps;
        bool autoGenerate;
        size_t draws;
    } cases[] = {{false, false, 6}, {true, true, 6}, {true, false, 6 * 6}};
    for (const auto& c : cases)
    {
        const size_t before = DrawCount();
        EXPECT_TRUE(BlendCubemap(a, b, NewCube(32, c.mipmaps, c.autoGenerate), 1.5f));
        EXPECT_EQ(c.draws, DrawCount() - before) << c.mipmaps << c.autoGenerate;
    }
    EXPECT_FALSE(BlendCubemap(a, b, nullptr, 0.5f));
}
}
