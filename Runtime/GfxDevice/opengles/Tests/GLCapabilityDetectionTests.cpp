// Capability detection on FakeGL: levels, GPU families, memory, version strings, the console.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/GLCapabilityDetection.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Bit of shaderFeatureMask that has to be clear when hasArrayTextures is false, as the Vivante
// test checks.
const uint32_t kFeature2DArraysBit = 0x400;

// Each test describes a context to the fake through its version, strings, extensions and integers,
// then runs InitAt and reads the resulting caps. InitAt takes the level by reference: the
// requested level goes in, and the level reached comes out, or 0 if the context is refused. That
// is why the tests set the variable again before every further call.
class GLDetectionTest : public GLWrapperTest
{
protected:
    // Looks the instance up on every call, because some tests destroy and recreate it between
    // cases; a reference kept across that would dangle.
    GraphicsCaps& Caps() { return GetGraphicsCaps(); }
};

// One context and the level asked of it. In these tables levels 1 to 4 are OpenGL ES and 5 to 12
// desktop OpenGL.
struct LevelCase
{
    int32_t requested;
    int major;
    int minor;
    const char* version;
    int32_t expected;
};
} // namespace

TEST_F(GLDetectionTest, LevelFollowsTheContextVersion)
{
    const LevelCase cases[] = {
        {12, 3, 2, "3.2 Fake", 5},
        {12, 3, 3, "3.3 Fake", 6},
        {12, 4, 1, "4.1 Fake", 8},
        {12, 4, 6, "4.6 Fake", 12},
        {6, 4, 5, "4.5 Fake", 6},
        {4, 3, 0, "OpenGL ES 3.0 Fake", 2},
        {4, 3, 2, "OpenGL ES 3.2 Fake", 4},
        {1, 3, 2, "OpenGL ES 3.2 Fake", 1},
    };
    for (const LevelCase& c : cases)
    {
        DestroyGraphicsCapsInstance();
        CreateGraphicsCapsInstance();
        fake.SetVersion(c.major, c.minor, c.version);
        int32_t level = c.requested;
        EXPECT_EQ(InitAt(level), kGLInitSucceeded) << c.version;
        EXPECT_EQ(level, c.expected) << c.version;
        EXPECT_EQ(Caps().gl.level, c.expected) << c.version;
    }
}

TEST_F(GLDetectionTest, ES2ContextWithoutVersionQueriesIsRecognised)
{
    // An ES 2.0 driver knows neither the version queries nor the indexed extension strings.
    fake.SetString(GL_VERSION, "OpenGL ES 2.0 Fake");
    // Without glGetStringi the extensions have to come from the single extension string.
    // has3DTextures below shows that the list was still read.
    fake.SetMissing("glGetStringi");
    fake.SetExtensions({"GL_OES_texture_3D"});
    int32_t level = 4;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_EQ(level, 1);
    EXPECT_TRUE(Caps().isGLES2);
    EXPECT_TRUE(Caps().has3DTextures);
}

// A desktop request that cannot be met does not fall through to the ES levels 1 to 4: it fails,
// writes 0 back and logs the least version needed.
TEST_F(GLDetectionTest, DesktopContextsBelow32AreRefused)
{
    const LevelCase cases[] = {{12, 3, 1, "3.1 Fake", 0}, {12, 2, 1, "2.1 Fake", 0}, {5, 3, 0, "3.0 Fake", 0}};
    for (const LevelCase& c : cases)
    {
        LogCapture log;
        fake.SetVersion(c.major, c.minor, c.version);
        int32_t level = c.requested;
        EXPECT_EQ(InitAt(level), kGLInitNoUsableLevel) << c.version;
        EXPECT_EQ(level, 0) << c.version;
        EXPECT_TRUE(log.Contains("OpenGL 3.2 is the least it needs")) << log.All();
    }
}

// Texture swizzle is core since OpenGL 3.3, so on a 4.5 context its absence can only come from the
// renderer string.
TEST_F(GLDetectionTest, OldRadeonIsAmdWithoutSwizzle)
{
    fake.SetVersion(4, 5, "4.5 Fake");
    fake.SetString(GL_RENDERER, "ATI Radeon HD 4850");
    int32_t level = 12;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_TRUE(Caps().gl.isAmd);
    EXPECT_FALSE(Caps().gl.textureSwizzle);
}

// ES 3.0 includes array textures, yet this vendor string turns them off. The feature mask and
// hasArrayTextures have to agree.
TEST_F(GLDetectionTest, VivanteIsTiledWithoutArrays)
{
    fake.SetVersion(3, 0, "OpenGL ES 3.0 Fake");
    fake.SetString(GL_VENDOR, "Vivante Corporation");
    int32_t level = 2;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_TRUE(Caps().gl.isVivante);
    EXPECT_TRUE(Caps().gl.s3tcNoTextureStorage);
    EXPECT_TRUE(Caps().isTiledGpu);
    EXPECT_EQ(Caps().shaderFeatureMask & kFeature2DArraysBit, 0u);
    EXPECT_FALSE(Caps().hasArrayTextures);
}

TEST_F(GLDetectionTest, VideoMemoryComesFromTheMemoryExtensions)
{
    fake.SetVersion(4, 5, "4.5 Fake");
    int32_t level = 12;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    // No memory extension is listed, so this is the fallback value.
    EXPECT_EQ(Caps().videoMemoryMB, 512.0f);

    fake.SetExtensions({"GL_NVX_gpu_memory_info"});
    // The extension reports kilobytes: 65536 is 64 MB, which is raised to the minimum of 128.
    // Further down, 4 << 20 kilobytes gives 4096 MB.
    fake.SetInteger(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, 65536);
    level = 12;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_EQ(Caps().videoMemoryMB, 128.0f);

    fake.SetInteger(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, 4 << 20);
    level = 12;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_EQ(Caps().videoMemoryMB, 4096.0f);
}

// This query writes four integers at once, so a destination with room for one would be overrun.
// The first value counts: 262144 KB is 256 MB.
TEST_F(GLDetectionTest, MemoryInfoOfFourIntegersIsReadWhole)
{
    fake.SetVersion(4, 5, "4.5 Fake");
    fake.SetExtensions({"GL_ATI_meminfo"});
    fake.SetIntegers(GL_TEXTURE_FREE_MEMORY_ATI, {262144, 1, 2, 3});
    int32_t level = 12;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_EQ(Caps().videoMemoryMB, 256.0f);
}

// The context itself would do; the request of 0 alone causes the refusal, with a message of its
// own.
TEST_F(GLDetectionTest, NoRequestedLevelIsRefused)
{
    LogCapture log;
    fake.SetVersion(4, 5, "4.5 Fake");
    int32_t level = 0;
    EXPECT_EQ(InitAt(level), kGLInitNoUsableLevel);
    EXPECT_TRUE(log.Contains("No OpenGL level was requested")) << log.All();
}

// An ES version string already starts with "OpenGL ES", and what follows the version number is
// taken as the driver version. A desktop string gets "OpenGL " put in front, and its driver
// version is reported as "n/a".
TEST_F(GLDetectionTest, VersionStringsNameTheDriver)
{
    fake.SetVersion(3, 2, "OpenGL ES 3.2 Mesa 22.3.6");
    int32_t level = 4;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_EQ(Caps().gl.esVersion, 3);
    EXPECT_STREQ(Caps().driverVersionString.c_str(), "Mesa 22.3.6");
    EXPECT_STREQ(Caps().fullVersionString.c_str(), "OpenGL ES 3.2 Mesa 22.3.6");

    fake.SetVersion(4, 6, "4.6.0 NVIDIA 535.54");
    level = 12;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_EQ(Caps().gl.esVersion, 0);
    EXPECT_STREQ(Caps().driverVersionString.c_str(), "n/a");
    EXPECT_STREQ(Caps().fullVersionString.c_str(), "OpenGL 4.6.0 NVIDIA 535.54");
}

TEST_F(GLDetectionTest, DeviceInformationIsPrintedInOrder)
{
    fake.SetVersion(3, 2, "OpenGL ES 3.2 Mesa 22.3.6");
    fake.SetString(GL_RENDERER, "Fake GPU");
    fake.SetString(GL_VENDOR, "Fake Vendor");
    fake.SetExtensions({"GL_EXT_one", "GL_EXT_two"});
    // Must exist before InitAt, which does the printing. The text is compared whole, so any
    // further line printed during initialisation fails this test.
    ConsoleCapture console;
    int32_t level = 4;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_EQ(ConsoleCapture::Text(),
              "Renderer: Fake GPU\nVendor:   Fake Vendor\nVersion:  OpenGL ES 3.2 Mesa 22.3.6\nGLES:     3\n GL_EXT_one GL_EXT_two\n");
}

TEST_F(GLDetectionTest, EmptyExtensionListIsReported)
{
    fake.SetVersion(4, 5, "4.5 Fake");
    ConsoleCapture console;
    int32_t level = 12;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    // Searched for rather than compared whole, because the device lines are printed as well. A
    // missing list does not make initialisation fail.
    EXPECT_NE(ConsoleCapture::Text().find("glGetString(GL_EXTENSIONS) - failure\n"), std::string::npos);
}

TEST_F(GLDetectionTest, ProgramTypesFollowTheLevel)
{
    struct ProgramCase
    {
        int32_t level;
        int major;
        int minor;
        const char* version;
        std::vector<int32_t> types;
    };
    const ProgramCase cases[] = {
        {12, 4, 5, "4.5", {6, 7, 8}}, {6, 3, 3, "3.3", {6}}, {8, 4, 1, "4.1", {6, 7}},
        {1, 2, 0, "OpenGL ES 2.0", {5}}, {2, 3, 0, "OpenGL ES 3.0", {4}}, {4, 3, 2, "OpenGL ES 3.2", {4, 3, 2}},
    };
    for (const ProgramCase& c : cases)
    {
        fake.SetVersion(c.major, c.minor, c.version);
        int32_t level = c.level;
        ASSERT_EQ(InitAt(level), kGLInitSucceeded);
        const GraphicsCapsGL& gl = Caps().gl;
        EXPECT_EQ(std::vector<int32_t>(gl.programTypes, gl.programTypes + gl.programTypeCount), c.types) << c.version;
    }
}

// Transform feedback is expected from every row but ES 2.0, compute skinning from desktop 4.3 up.
// Either one is enough for hasGpuSkinning.
TEST_F(GLDetectionTest, GpuSkinningRunsByComputeWhereItsKernelsRunAndByTransformFeedbackPastES2)
{
    struct SkinningCase
    {
        int32_t level;
        int major;
        int minor;
        const char* version;
        bool transformFeedback;
        bool computeSkinning;
    };
    const SkinningCase cases[] = {
        {12, 4, 5, "4.5", true, true},
        {10, 4, 3, "4.3", true, true},
        {8, 4, 1, "4.1", true, false},
        {5, 3, 2, "3.2", true, false},
        // ES 3.1 runs compute, but the kernels are desktop GLSL.
        {3, 3, 1, "OpenGL ES 3.1", true, false},
        {2, 3, 0, "OpenGL ES 3.0", true, false},
        {1, 2, 0, "OpenGL ES 2.0", false, false},
    };
    for (const SkinningCase& c : cases)
    {
        DestroyGraphicsCapsInstance();
        CreateGraphicsCapsInstance();
        fake.SetVersion(c.major, c.minor, c.version);
        // Set for the ES 2.0 row too, which still expects no transform feedback: a buffer limit
        // alone does not turn it on.
        fake.SetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 4);
        int32_t level = c.level;
        ASSERT_EQ(InitAt(level), kGLInitSucceeded) << c.version;
        EXPECT_EQ(Caps().hasTransformFeedback, c.transformFeedback) << c.version;
        EXPECT_EQ(Caps().hasComputeSkinning, c.computeSkinning) << c.version;
        EXPECT_EQ(Caps().hasGpuSkinning, c.transformFeedback || c.computeSkinning) << c.version;
    }
}
