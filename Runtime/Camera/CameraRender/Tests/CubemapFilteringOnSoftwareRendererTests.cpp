// Cube filtering with the packed hidden cube shaders on the GL device and Mesa's software
// renderer: a cube of one colour keeps that colour in every mip of every face after a full
// convolution, and a red and a blue cube blended by a quarter give three quarters red and a
// quarter blue at every face centre. Each case runs in a child (the device, the capabilities and
// the context module are process-wide).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Camera/CameraRender/CubemapFiltering.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace cubefiltergl
{
// Cubes are filled with a flat colour, run through convolution or blending on a software GL
// device, and read back one texel at a time. Each scenario loads the three packed shaders into a
// ScriptMapper, creates its cubes, filters them and returns 0, or the code of the step that
// failed. RunOnEgl sets up shaders and device before it starts a scenario, and the tests call it
// inside a child process, whose exit code carries the result back. The shader holder is declared
// first in a scenario, so it is cleaned up last.
RenderTexture* NewCube(int size, bool mipmaps)
{
    RenderTexture* texture = NewObject<RenderTexture>();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetDimension(kTexDimCUBE);
    texture->SetMipMap(mipmaps);
    // Automatic mips are off, so the contents of the lower mips must come from the filtering under
    // test.
    texture->SetAutoGenerateMips(false);
    return texture;
}

// Clears mip 0 of all six faces and leaves the other mips unwritten. Stops with false at the first
// face that cannot be bound.
bool FillCube(GfxDeviceGLES& device, RenderTexture& cube, const float color[4])
{
    for (int face = 0; face < 6; ++face)
    {
        if (!RenderTexture::SetActive(&cube, 0, face, 0))
            return false;
        device.Clear(kClearColor, color, 1.0f, 0);
    }
    return true;
}

// The centre texel of one face and mip, compared with the expected bytes (±1).
bool CentreMatches(GfxDeviceGLES& device, RenderTexture& cube, int mip, int face, const int expected[3])
{
    // The shift halves the size per mip and is kept at 1 or more. For a cube of 128, mip 0 is read
    // at 64,64 and mip 7, one texel wide, at 0,0.
    const int size = std::max(cube.GetWidth() >> mip, 1);
    if (!RenderTexture::SetActive(&cube, mip, face, 0))
        return false;
    uint8_t rgba[4] = {};
    ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
    if (!device.ReadbackImage(image, size / 2, size / 2, 1, 1, 0, 0))
        return false;
    for (int c = 0; c < 3; ++c)
    {
        // One step of difference allows for rounding in the shader and the 8-bit target. Alpha is
        // read but not compared.
        if (std::abs(int(rgba[c]) - expected[c]) > 1)
        {
            fprintf(stderr, "mip %d face %d: %d %d %d\n", mip, face, rgba[0], rgba[1], rgba[2]);
            return false;
        }
    }
    return true;
}

struct PackedCubeShaders
{
    ScriptMapper* mapper = nullptr;
    Shader* shaders[3] = {};

    // Puts the mapper into the context, then loads and adds the shaders. After a failure the
    // remaining entries stay null, and the destructor copes with such a partly filled state.
    bool Load()
    {
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
        const char* descriptions[3] = {"Internal-CubeBlur.json", "Internal-CubeCopy.json", "Internal-CubeBlend.json"};
        for (int i = 0; i < 3; ++i)
        {
            shaders[i] = glpixeltest::LoadPackedShader(descriptions[i]);
            if (shaders[i] == nullptr || !shaders[i]->IsSupported())
                return false;
            mapper->AddShader(*shaders[i]);
        }
        return true;
    }
    ~PackedCubeShaders()
    {
        RenderTexture::SetActive(nullptr);
        // The filter materials use these shaders, so they go first. The context slot is likewise
        // emptied before the mapper it points at is destroyed.
        CleanupCubemapFilterMaterials();
        SetManagerInContext(kScriptMapperSlot, nullptr);
        for (Shader* shader : shaders)
            if (shader != nullptr)
                DestroySingleObject(shader);
        if (mapper != nullptr)
            DestroySingleObject(mapper);
    }
};

int ConvolveOneColour(GfxDeviceGLES& device)
{
    PackedCubeShaders packed;
    GLES_CHILD_CHECK(packed.Load(), 20);
    RenderTexture* a = NewCube(128, true);
    RenderTexture* b = NewCube(128, true);
    GLES_CHILD_CHECK(a->Create() && b->Create(), 21);
    const float green[4] = {0.2f, 0.6f, 0.4f, 1.0f};
    GLES_CHILD_CHECK(FillCube(device, *a, green), 22);
    // The cube a is both the source and the one checked afterwards; b is the second cube the
    // convolution works with and is never filled here.
    GLES_CHILD_CHECK(ConvolveCubemap(a, b, false, 63, 0, 100, true) == 1, 23);
    // The colour times 255: 0.2 gives 51, 0.6 gives 153 and 0.4 gives 102.
    const int expected[3] = {51, 153, 102};
    // A cube of 128 has eight mips, from 128 at mip 0 down to 1 at mip 7, so 48 texels are
    // compared.
    for (int mip = 0; mip <= 7; ++mip)
        for (int face = 0; face < 6; ++face)
            GLES_CHILD_CHECK(CentreMatches(device, *a, mip, face, expected), 24);
    // Nothing may stay bound to a cube that is about to be destroyed.
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(a);
    DestroySingleObject(b);
    return 0;
}

int BlendRedIntoBlue(GfxDeviceGLES& device)
{
    PackedCubeShaders packed;
    GLES_CHILD_CHECK(packed.Load(), 30);
    RenderTexture* a = NewCube(16, false);
    RenderTexture* b = NewCube(16, false);
    RenderTexture* destination = NewCube(16, false);
    GLES_CHILD_CHECK(a->Create() && b->Create() && destination->Create(), 31);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    GLES_CHILD_CHECK(FillCube(device, *a, red) && FillCube(device, *b, blue), 32);
    const struct
    {
        float factor;
        // At 0.25 red keeps 0.75 of 255, or 191.25, and blue gets 63.75, which round to 191 and
        // 64. A factor of 1.5 is clamped to 1 and gives pure blue instead of values outside the
        // range.
        int expected[3];
    } cases[] = {{0.25f, {191, 0, 64}}, {1.5f, {0, 0, 255}}};
    for (const auto& c : cases)
    {
        GLES_CHILD_CHECK(BlendCubemap(a, b, destination, c.factor), 33);
        for (int face = 0; face < 6; ++face)
            GLES_CHILD_CHECK(CentreMatches(device, *destination, 0, face, c.expected), 34);
    }
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(a);
    DestroySingleObject(b);
    DestroySingleObject(destination);
    return 0;
}

// The object model must exist before a scenario creates objects, and shader drawing is installed
// before the device starts. Gamma colour space fits the expected bytes, which are plain colours
// times 255.
int RunOnEgl(int (*scenario)(GfxDeviceGLES&))
{
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    return cameragltest::RunOnSoftwareGL(options, scenario);
}
}

TEST(CubemapFilteringOnSoftwareRenderer, ConvolvedCubeOfOneColourKeepsItInEveryMip)
{
    // A non-zero exit code names the step: 20 is shader loading, 23 the convolution and 24 a wrong
    // texel, whose mip and face are printed in the output.
    ChildResult result = RunInChild([]() { return cubefiltergl::RunOnEgl(cubefiltergl::ConvolveOneColour); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(CubemapFilteringOnSoftwareRenderer, BlendMixesTheCubesByTheClampedFactor)
{
    ChildResult result = RunInChild([]() { return cubefiltergl::RunOnEgl(cubefiltergl::BlendRedIntoBlue); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
