/*
 * Checks the GraphicsCaps record: its defaults, the texts of CheckGPUSupport, the deferred path
 * flags and the format queries. Renderer type, colour space and memory size reach the code under
 * test through query functions. The fixture points these at fakes that return file-level
 * variables, so a test changes the device by assigning to a variable. An empty text from
 * CheckGPUSupport means the device is supported. The fixture's tests work on their own record,
 * while the last test uses the global one.
 */
#include <gtest/gtest.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"

namespace
{
// SetUp resets the renderer and the colour space but not the memory size or the call count, so a
// test that depends on those two has to set them itself.
int32_t s_Renderer;
int32_t s_CapsColorSpace;
uint64_t s_MemoryBytes;
int s_CapsListenerCalls;

int32_t FakeRenderer() { return s_Renderer; }
int32_t FakeCapsColorSpace() { return s_CapsColorSpace; }
uint64_t FakeMemory() { return s_MemoryBytes; }
void CountCapsListener() { ++s_CapsListenerCalls; }

// Installs the queries of the device and the settings for one test and removes them after.
class GraphicsCapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Renderer = kGfxRendererOpenGLCore;
        s_CapsColorSpace = kGammaColorSpace;
        SetRendererTypeQuery(FakeRenderer);
        SetActiveColorSpaceQuery(FakeCapsColorSpace);
        SetPhysicalMemoryQuery(FakeMemory);
        caps.rendererString = "Fake GPU";
    }
    void TearDown() override
    {
        // The queries are registered outside the fixture, so they are cleared to keep later tests
        // from reading these fakes.
        SetRendererTypeQuery(nullptr);
        SetActiveColorSpaceQuery(nullptr);
        SetPhysicalMemoryQuery(nullptr);
    }
    // Puts the version into the record, runs the check and copies the text into a std::string, so
    // the result does not depend on the lifetime of what CheckGPUSupport returned.
    std::string Check(int major, int minor)
    {
        caps.gl.majorVersion = uint32_t(major);
        caps.gl.minorVersion = uint32_t(minor);
        return CheckGPUSupport(caps).c_str();
    }

    // The test framework makes a new fixture object for each test, so changes to this record do
    // not carry over.
    GraphicsCaps caps;
};
}

TEST_F(GraphicsCapsTest, DefaultsBeforeAnyDevice)
{
    EXPECT_EQ(caps.shaderCaps, 1u);
    EXPECT_EQ(caps.activeTier, 2);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderTextureSize, 128);
    EXPECT_EQ(int(caps.videoMemoryMB), 16);
    EXPECT_TRUE(caps.renderTextureFormatSupport[7]);
    EXPECT_TRUE(caps.renderTextureFormatSupport[9]);
    EXPECT_FALSE(caps.renderTextureFormatSupport[1]);
    EXPECT_TRUE(caps.randomWriteFormatSupport[27]);
    EXPECT_EQ(caps.backEndMasks[2], ~uint64_t(0));
    EXPECT_FALSE(caps.supportsLinearRendering);
    // 145 is the last entry of the table; 146 is already treated as outside by the format queries.
    EXPECT_EQ(caps.formatCaps[145], 0u);
}

TEST_F(GraphicsCapsTest, OpenGLCoreNeedsVersion32)
{
    // 3.1 and 3.0 share their major number with the required version, so the check has to look at
    // the minor number too.
    EXPECT_EQ(Check(3, 1), "OpenGL 3.2 is required. Your GPU (Fake GPU) or OpenGL drivers only supports OpenGL 3.1");
    EXPECT_EQ(Check(3, 0), "OpenGL 3.2 is required. Your GPU (Fake GPU) or OpenGL drivers only supports OpenGL 3.0");
    EXPECT_EQ(Check(3, 2), "");
    EXPECT_EQ(Check(4, 5), "");
}

TEST_F(GraphicsCapsTest, OpenGLESChecksGoByLevel)
{
    struct Case
    {
        int renderer, level, major, minor;
        const char* expected;
    };
    // The level picks the requirement. With renderer 11, level 2 asks for 3.0 and levels 3 and 4
    // ask for 3.1; at level 2 a version of 0.0 gets a text without numbers. With renderer 8, level
    // 1 asks for 2.0, while level 7 passes even at 0.0, as do the last two renderers.
    const Case cases[] = {
        {11, 2, 0, 0, "Your GPU (Fake GPU) or driver doesn't support OpenGL ES 3"},
        {11, 2, 2, 9, "OpenGL ES 3.0 is required. Your GPU (Fake GPU) or OpenGL ES drivers only supports OpenGL 2.9"},
        {11, 2, 3, 0, ""},
        {11, 3, 3, 0, "OpenGL ES 3.1 is required. Your GPU (Fake GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 4, 3, 0, "OpenGL ES 3.1 is required. Your GPU (Fake GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {11, 3, 3, 1, ""},
        {8, 1, 1, 1, "OpenGL ES 2.0 is required. Your GPU (Fake GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {8, 1, 2, 0, ""},
        {8, 7, 0, 0, ""},
        {21, 0, 0, 0, ""},
        {4, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        s_Renderer = c.renderer;
        caps.gl.glLevel = c.level;
        EXPECT_EQ(Check(c.major, c.minor), c.expected) << c.renderer << " level " << c.level;
    }
}

TEST_F(GraphicsCapsTest, LinearProjectsNeedLinearRenderingExceptOnTheNullDevice)
{
    s_CapsColorSpace = kLinearColorSpace;
    // 4.5 satisfies the version requirement, so this text comes from the colour space check:
    // supportsLinearRendering is still at its default, false.
    EXPECT_EQ(Check(4, 5), "Your GPU (Fake GPU) or driver doesn't support linear rendering");
    s_Renderer = kGfxRendererNull;
    EXPECT_EQ(Check(0, 0), "");
    s_Renderer = kGfxRendererOpenGLCore;
    caps.supportsLinearRendering = true;
    EXPECT_EQ(Check(4, 5), "");
    // Gamma projects and projects without settings never get the linear text.
    caps.supportsLinearRendering = false;
    s_CapsColorSpace = kGammaColorSpace;
    EXPECT_EQ(Check(4, 5), "");
    SetActiveColorSpaceQuery(nullptr);
    // Without a query the colour space reads as -1, which CheckGPUSupport must not take for
    // linear.
    EXPECT_EQ(GetActiveColorSpace(), -1);
    EXPECT_EQ(Check(4, 5), "");
}

TEST_F(GraphicsCapsTest, DeferredPathsNeedMemoryRenderTargetsAndShaderSupport)
{
    struct Case
    {
        uint64_t memoryMB;
        int renderTargets;
        bool legacy, shading;
    };
    // Legacy needs 450 MB; shading needs 450 MB and 4 render targets. 449 MB fails both even with
    // 4 targets, and 3 targets at 450 MB leave legacy on.
    const Case cases[] = {
        {449, 4, false, false},
        {450, 3, true, false},
        {450, 4, true, true},
    };
    // Switched on up front so that memory and render targets decide the cases below.
    caps.shaderCaps |= 0x80;
    caps.renderTextureFormatSupport[1] = true;
    GetGlobalCallbacks().didInitializeGraphicsCaps.Register(CountCapsListener);
    for (const Case& c : cases)
    {
        // Megabytes become bytes: 450 << 20 is 471859200.
        s_MemoryBytes = c.memoryMB << 20;
        caps.maxRenderTargets = c.renderTargets;
        s_CapsListenerCalls = 0;
        caps.FinishInitialization();
        EXPECT_EQ(caps.supportsLegacyDeferredPath, c.legacy) << c.memoryMB << " MB, " << c.renderTargets;
        EXPECT_EQ(caps.supportsDeferredShadingPath, c.shading) << c.memoryMB << " MB, " << c.renderTargets;
        EXPECT_EQ(s_CapsListenerCalls, 1);
    }
    // Memory and render targets still hold the last, passing case, so losing the 0x80 bit is what
    // turns the path off.
    caps.shaderCaps = 1;
    caps.FinishInitialization();
    EXPECT_FALSE(caps.supportsLegacyDeferredPath);
    // The callback list is global, so the listener must not stay behind for other tests. The
    // checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    GetGlobalCallbacks().didInitializeGraphicsCaps.Unregister(CountCapsListener);
}

TEST_F(GraphicsCapsTest, FormatQueriesFollowTheFallbackOnlyWhenAsked)
{
    const GfxFormat format = GfxFormat(73);
    const GfxFormat fallback = GetGfxFormatDesc(format).fallbackFormat;
    // Without a real fallback the checks below would prove nothing, so the test stops here.
    ASSERT_NE(fallback, kGfxFormatNone);
    // Usage n is the first usage bit shifted left by n. Usage 2 is set and usage 0 is not, which
    // the two usage checks tell apart. The word of the format itself is left alone, so a yes has
    // to come from the fallback.
    caps.formatCaps[fallback] = kFormatCapsSample | kFormatCapsRandomWrite | (kFormatCapsUsageFirst << 2);

    EXPECT_FALSE(caps.IsFormatSampleSupported(format, kFormatNoFallback));
    EXPECT_TRUE(caps.IsFormatSampleSupported(format, kFormatAllowFallback));
    EXPECT_FALSE(caps.IsFormatRandomWriteSupported(format, kFormatNoFallback));
    EXPECT_TRUE(caps.IsFormatRandomWriteSupported(format, kFormatAllowFallback));
    EXPECT_TRUE(caps.IsFormatUsageSupported(format, 2, kFormatAllowFallback));
    EXPECT_FALSE(caps.IsFormatUsageSupported(format, 0, kFormatAllowFallback));
    EXPECT_EQ(caps.FindSampleSupportedFormat(format), fallback);
    EXPECT_EQ(caps.FindSampleSupportedFormat(kGfxFormatNone), kGfxFormatNone);
}

TEST_F(GraphicsCapsTest, FormatNumbersOutsideTheTableAreUnsupported)
{
    // With bits set in every word of the table, a no cannot come from an empty word and has to
    // come from the range check. -1 also covers a check that tests the upper end alone.
    for (uint32_t& word : caps.formatCaps)
        word = 0xFF;
    for (int32_t format : {146, -1, 100000})
    {
        EXPECT_FALSE(caps.IsFormatSampleSupported(format, kFormatAllowFallback)) << format;
        EXPECT_FALSE(caps.IsFormatUsageSupported(format, 0, kFormatAllowFallback)) << format;
        EXPECT_FALSE(caps.IsFormatRandomWriteSupported(format, kFormatAllowFallback)) << format;
        EXPECT_EQ(caps.FindSampleSupportedFormat(format), kGfxFormatNone) << format;
    }
    // Format 5 is inside the table, so here it is usage 4 that is refused.
    EXPECT_FALSE(caps.IsFormatUsageSupported(5, 4, kFormatNoFallback));
}

TEST(GraphicsCapsInstance, TheRuntimeCreatesTheGlobalRecordWithDefaults)
{
    EnsureShaderRuntime();
    GraphicsCaps& caps = GetGraphicsCaps();
    // This record is shared by the whole process, so the check relies on no earlier code having
    // stored device values in it.
    EXPECT_EQ(caps.maxTextureSize, 256);
    caps.rendererString = "Something";
    ResetGraphicsCapsStrings();
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_FALSE(IsFormatSampleSupported(146, kFormatAllowFallback));
}
