// The format table and the format support of small contexts, on FakeGL.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsFormatOfTextureFormat.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// These three are bits of one formatSupport entry and are combined with or. Tests that compare a
// whole entry also prove the other bits absent, while tests that mask one bit say nothing about
// the rest.
const uint32_t kSampleBit = 2;
const uint32_t kRenderBit = 8;
const uint32_t kRandomWriteBit = 4;

// Every row that is not listed must be 0.
void ExpectSupport(const GraphicsCaps& caps, const std::vector<std::pair<std::vector<int>, uint32_t>>& granted)
{
    // The zero fill is what makes a row that no group lists count as an error when it is granted.
    uint32_t expected[kGfxFormatCount] = {};
    for (const auto& group : granted)
    {
        // A group assigns its mask and does not add to an earlier one, so a row must be listed
        // once with all its bits. If two groups name the same row, the later one wins.
        for (int row : group.first)
            expected[row] = group.second;
    }
    // A non-fatal check lets one run list all the wrong rows.
    for (int row = 0; row < kGfxFormatCount; ++row)
        EXPECT_EQ(caps.formatSupport[row], expected[row]) << "row " << row;
}

// Both ends are included: Rows(21, 28) gives eight rows. A first row above the last gives an empty
// list.
std::vector<int> Rows(int first, int last)
{
    std::vector<int> rows;
    for (int row = first; row <= last; ++row)
        rows.push_back(row);
    return rows;
}
} // namespace

TEST_F(GLWrapperTest, BareES2GrantsOnlyTheCoreFormats)
{
    DescribeES2({});
    int32_t level = kGLLevelES2;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    // Row 61 lies outside the run of sample-only rows and is added by hand. It is the row that
    // FormatTableOfBareES2 expects to be GL_ALPHA.
    std::vector<int> sampleOnly = Rows(21, 28);
    sampleOnly.push_back(61);
    ExpectSupport(GetGraphicsCaps(), {
        {{7, 8, 53, 54, 55, 87}, kSampleBit | kRenderBit},
        {sampleOnly, kSampleBit},
        {{141, 142}, kRenderBit},
    });
}

TEST_F(GLWrapperTest, RenderSnormAddsOnlyTheRenderBit)
{
    DescribeES2({"GL_EXT_render_snorm"});
    int32_t level = kGLLevelES2;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    // The whole entry is compared, so a sample bit on these rows would fail. The extension must
    // not make them readable as textures.
    for (int row : {9, 10, 12})
        EXPECT_EQ(GetGraphicsCaps().formatSupport[row], kRenderBit) << "row " << row;
    // Row 11 lies between the granted rows but stays without support even with the extension
    // present.
    EXPECT_EQ(GetGraphicsCaps().formatSupport[11], 0u);
}

TEST_F(GLWrapperTest, ES31ComputeWritesFourChannelFormats)
{
    fake.SetVersion(3, 1, "OpenGL ES 3.1 Fake");
    // The version and both limits have to be described before InitAt, because the capabilities
    // checked below are filled during that call.
    fake.SetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 4);
    fake.SetInteger(GL_MAX_IMAGE_UNITS, 4);
    int32_t level = kGLLevelES31;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Only the random-write bit is tested, since these rows may carry sample and render bits as
    // well.
    for (int row : {8, 12, 16, 20, 32, 36, 40, 44, 37, 41, 48, 49, 52})
        EXPECT_NE(caps.formatSupport[row] & kRandomWriteBit, 0u) << "row " << row;
    for (int row : {5, 6, 10, 14, 46, 50})
        EXPECT_EQ(caps.formatSupport[row] & kRandomWriteBit, 0u) << "row " << row;
}

TEST_F(GLWrapperTest, HalfFloatColorBuffersRenderOnlyHalfFormats)
{
    fake.SetVersion(3, 0, "OpenGL ES 3.0 Fake");
    fake.SetExtensions({"GL_EXT_color_buffer_half_float"});
    int32_t level = kGLLevelES3;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Only the render bit matters here. These rows and the three below differ in their float size,
    // and the half-float extension may grant the render bit to the first set alone.
    for (int row : {45, 46, 48})
        EXPECT_NE(caps.formatSupport[row] & kRenderBit, 0u) << "row " << row;
    for (int row : {49, 50, 52})
        EXPECT_EQ(caps.formatSupport[row] & kRenderBit, 0u) << "row " << row;
}

TEST_F(GLWrapperTest, AmdReportsNoETC2)
{
    fake.SetVersion(4, 5, "4.5 Fake");
    // The context is a plain 4.5 one apart from this string, so the renderer name is what takes
    // the formats away.
    fake.SetString(GL_RENDERER, "AMD Radeon RX 580");
    int32_t level = kGLLevelCore45;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    // Both ends belong to the range, which makes eleven rows. Comparing with 0 means that not even
    // sampling is granted.
    for (int row = 117; row <= 127; ++row)
        EXPECT_EQ(GetGraphicsCaps().formatSupport[row], 0u) << "row " << row;
    EXPECT_NE(GetGraphicsCaps().formatSupport[94], 0u);  // S3TC stays on desktop GL
}

TEST_F(GLWrapperTest, FormatTableOfBareES2)
{
    DescribeES2({"GL_EXT_sRGB"});
    int32_t level = kGLLevelES2;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    const GLTranslationMaps& maps = *wrapper.translationMaps;
    EXPECT_EQ(maps.GetFormatDesc(117).internalFormat, uint32_t(GL_ETC1_RGB8_OES));
    EXPECT_EQ(maps.GetFormatDesc(3).internalFormat, uint32_t(GL_SRGB));
    // The OES half-float type has another numeric value than the GL_HALF_FLOAT of later versions,
    // so the table must pick the type by level.
    EXPECT_EQ(maps.GetFormatDesc(48).type, uint32_t(GL_HALF_FLOAT_OES));
    EXPECT_EQ(maps.GetFormatDesc(61).internalFormat, uint32_t(GL_ALPHA));
    EXPECT_EQ(maps.GetFormatDesc(66).internalFormat, uint32_t(GL_BGRA));
    // The three depth rows collapse into one 16-bit format here. That includes row 89, for which
    // GraphicsFormatFromGL gives the packed depth-stencil format GL_DEPTH24_STENCIL8.
    for (int row : {87, 88, 89})
    {
        EXPECT_EQ(maps.GetFormatDesc(row).internalFormat, uint32_t(GL_DEPTH_COMPONENT16)) << "row " << row;
        EXPECT_EQ(maps.GetFormatDesc(row).type, uint32_t(GL_UNSIGNED_SHORT)) << "row " << row;
    }
    // Immutable storage is not part of core ES 2 and the fake lists no extension for it, so no row
    // may carry a sized storage format. A nonzero entry would lead allocation to a call the
    // context does not have.
    for (int row = 0; row < kGfxFormatCount; ++row)
        EXPECT_EQ(maps.GetFormatDesc(row).immutableStorage, 0u) << "row " << row;
}

// Row 8 is both the true answer for GL_RGBA8 and the answer for a format without a match, so a
// caller cannot tell the two apart. The lookup is also no exact inverse of the format table:
// GL_ETC1_RGB8_OES gives 119, while the ES 2 table uses that format for row 117.
TEST(GLTranslation, GraphicsFormatFromGLFallsBackToRGBA8)
{
    EXPECT_EQ(GraphicsFormatFromGL(GL_RGBA8), 8);
    EXPECT_EQ(GraphicsFormatFromGL(GL_RGBA32UI), 8);
    EXPECT_EQ(GraphicsFormatFromGL(0), 8);
    EXPECT_EQ(GraphicsFormatFromGL(GL_ETC1_RGB8_OES), 119);
    EXPECT_EQ(GraphicsFormatFromGL(GL_DEPTH24_STENCIL8), 89);
}

TEST_F(GLWrapperTest, RegisteredTargetsBecomeCandidates)
{
    DescribeDesktop45();
    int32_t level = kGLLevelCore45;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    GLTranslationMaps& maps = *wrapper.translationMaps;
    // A target or sampler type that nobody has registered has the dimension -1.
    EXPECT_EQ(maps.GetTextureDimension(GL_TEXTURE_EXTERNAL_OES), -1);
    EXPECT_EQ(maps.GetSamplerDimension(GL_SAMPLER_CUBE_SHADOW), 4);
    // GL_TEXTURE_2D is already the candidate of dimension 2, so it cannot be given to dimension 3.
    // The next check shows that the refusal is complete: the sampler type passed along with it is
    // not registered either.
    EXPECT_FALSE(maps.RegisterTextureTarget(3, GL_TEXTURE_2D, GL_SAMPLER_EXTERNAL_OES));
    EXPECT_EQ(maps.GetSamplerDimension(GL_SAMPLER_EXTERNAL_OES), -1);
    EXPECT_TRUE(maps.RegisterTextureTarget(2, GL_TEXTURE_EXTERNAL_OES, GL_SAMPLER_EXTERNAL_OES));
    EXPECT_EQ(maps.GetTextureDimension(GL_TEXTURE_EXTERNAL_OES), 2);
    // The new target is appended. Index 0 stays with the built-in GL_TEXTURE_2D, so code that
    // takes the first candidate sees no change.
    EXPECT_EQ(maps.GetCandidateTargetCount(2), 2);
    EXPECT_EQ(maps.GetCandidateTarget(2, 1), uint32_t(GL_TEXTURE_EXTERNAL_OES));
    EXPECT_EQ(maps.GetCandidateTarget(2, 0), uint32_t(GL_TEXTURE_2D));
}

TEST_F(GLWrapperTest, Core32WithoutSwizzleSamplesOnlyBgra)
{
    fake.SetVersion(3, 2, "3.2 Fake");
    int32_t level = kGLLevelCore32;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Core profiles have no alpha or luminance formats, so such rows need a texture swizzle to
    // stand in for them. This 3.2 context offers none, and the rows lose their support entirely.
    for (int row : {61, 62, 63, 65})
        EXPECT_EQ(caps.formatSupport[row], 0u) << "row " << row;
    // Comparing the whole entry shows that these rows can be sampled but not rendered to.
    for (int row : {64, 66})
        EXPECT_EQ(caps.formatSupport[row], kSampleBit) << "row " << row;
}

TEST_F(GLWrapperTest, Adreno3xxCannotRenderIntoHalfRedFormats)
{
    fake.SetVersion(3, 0, "OpenGL ES 3.0 Fake");
    // The extension below would allow rendering to float formats, as the second loop shows. The
    // renderer name is what removes rows 45 and 46 from that grant.
    fake.SetString(GL_RENDERER, "Adreno (TM) 330");
    fake.SetExtensions({"GL_EXT_color_buffer_float"});
    int32_t level = kGLLevelES3;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    const GraphicsCaps& caps = GetGraphicsCaps();
    for (int row : {45, 46})
        EXPECT_EQ(caps.formatSupport[row] & kRenderBit, 0u) << "row " << row;
    for (int row : {48, 49, 50, 52})
        EXPECT_NE(caps.formatSupport[row] & kRenderBit, 0u) << "row " << row;
}

TEST_F(GLWrapperTest, ForceClampedKeepsLevelRulesButDropsExtensionFeatures)
{
    // Parsed options are global to the process, so they are set in a child to keep them away from
    // later tests. A gtest failure in the child would not be counted here, so each check returns
    // its own exit code: 2 for the init, 3 to 6 for the capability checks in order.
    ChildResult result = RunInChild([this]() {
        const char* argv[] = {"player", "-force-clamped"};
        ParseCommandLine(2, argv);
        DescribeDesktop45();
        fake.SetExtensions({"GL_EXT_texture_filter_anisotropic", "GL_EXT_texture_sRGB_decode", "GL_IMG_texture_compression_pvrtc",
                            "GL_AMD_compressed_ATC_texture", "GL_KHR_texture_compression_astc_ldr", "GL_ARB_sparse_texture"});
        fake.SetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16);
        int32_t level = kGLLevelCore45;
        // InitAt takes the level by reference and may change it, so success alone does not prove
        // that the requested level was kept.
        if (InitAt(level) != kGLInitSucceeded || level != kGLLevelCore45)
            return 2;
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (caps.hasAnisotropy || caps.gl.sRGBDecode || caps.hasSparseTextures)
            return 3;
        // These rows must stay at 0 although the fake lists compression extensions above. A
        // clamped device ignores what the extension list offers.
        if (caps.formatSupport[108] != 0 || caps.formatSupport[115] != 0 || caps.formatSupport[129] != 0)
            return 4;
        // These rows follow from the level itself and must survive the clamp. Without this check,
        // a clamp that removed every compressed format would pass.
        if (caps.formatSupport[94] == 0 || caps.formatSupport[99] == 0 || caps.formatSupport[106] == 0)
            return 5;
        return caps.isGLCore && caps.gl.forceClamped ? 0 : 6;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(GLTranslation, TextureFormatsNameTheirGraphicsFormats)
{
    struct Pair
    {
        int32_t code;
        int32_t linear;
        int32_t sRGB;
    };
    // A zero means that there is no such format. Code 1, for example, has the linear row 61 but no
    // sRGB row, and codes 0 and 64 have neither.
    const Pair textureFormats[] = {{4, 8, 4}, {5, 85, 84}, {14, 66, 64}, {1, 61, 0}, {10, 94, 93}, {45, 119, 118}, {0, 0, 0}, {64, 0, 0}};
    for (const Pair& p : textureFormats)
    {
        EXPECT_EQ(GetTextureFormatGraphicsFormats(p.code).linear, p.linear) << p.code;
        EXPECT_EQ(GetTextureFormatGraphicsFormats(p.code).sRGB, p.sRGB) << p.code;
    }
    // The special render-texture formats use the rows kept for them.
    const Pair renderTextureFormats[] = {{0, 8, 4}, {1, 143, 0}, {3, 144, 0}, {7, 141, 0}, {9, 142, 0}, {21, 145, 0}, {2, 48, 0}, {-1, 0, 0}};
    // Render-texture codes are numbered apart from texture codes: 0 is a real format here, with
    // rows 8 and 4, but gives nothing in the table above. The code -1 must be caught before it is
    // used as an index and gives 0 twice.
    for (const Pair& p : renderTextureFormats)
    {
        EXPECT_EQ(GetRenderTextureFormatGraphicsFormats(p.code).linear, p.linear) << p.code;
        EXPECT_EQ(GetRenderTextureFormatGraphicsFormats(p.code).sRGB, p.sRGB) << p.code;
    }
}
