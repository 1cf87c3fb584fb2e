// A clear the device cannot make itself draws a quad with the built-in clear shader: on Mesa's
// software renderer, with quad clears forced, a clear of the left half of the surface reaches
// exactly that half, and the pass chosen by the clear flags decides what is written (a depth-only
// clear leaves the colour). Runs in a child (process-wide device records).
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace clearquadongl
{
bool PixelNear(GfxDeviceGLES& device, int x, int y, const int expected[4])
{
    uint8_t rgba[4] = {};
    if (!device.CaptureScreenshot(x, y, 1, 1, rgba))
        return false;
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(rgba[i]) - expected[i]) > 1)
        {
            fprintf(stderr, "pixel (%d, %d) %d %d %d %d, expected %d %d %d %d\n", x, y, rgba[0], rgba[1], rgba[2], rgba[3], expected[0],
                    expected[1], expected[2], expected[3]);
            return false;
        }
    return true;
}

int ClearHalvesWithQuads(GfxDeviceGLES& device)
{
    glpixeltest::SetIdentityView(device);
    GLES_CHILD_CHECK(glpixeltest::InstallBuiltinShader("Internal-Clear.shader", "Internal-Clear.json") != nullptr, 20);
    GetGraphicsCaps().forceClearWithQuad = true;
    const int size = EglContext::kSurfaceSize;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    const int kRed[4] = {255, 0, 0, 255};
    const int kGreen[4] = {0, 255, 0, 255};
    struct Case
    {
        uint32_t flags;
        const int* leftHalf;
    };
    const Case cases[] = {{kClearColor, kGreen}, {kClearColor | kClearDepth, kGreen}, {kClearDepth, kRed}};
    int code = 21;
    for (const Case& c : cases)
    {
        device.Clear(kClearColor | kClearDepth, red, 1.0f, 0);
        RectInt left;
        left.width = size / 2;
        left.height = size;
        device.SetViewport(left);
        ClearRenderTarget(c.flags, green, 0, 1.0f);
        RectInt whole;
        whole.width = size;
        whole.height = size;
        device.SetViewport(whole);
        GLES_CHILD_CHECK(PixelNear(device, size / 4, size / 2, c.leftHalf), code);
        GLES_CHILD_CHECK(PixelNear(device, size * 3 / 4, size / 2, kRed), code + 1);
        code += 2;
    }
    GetGraphicsCaps().forceClearWithQuad = false;
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to read back), 11 device Init failed, 20 + n the n-th check.
int RunOnEgl()
{
    EnsureShaderRuntime();
    testclasses::EnsureObjectModel();
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    int result = 0;
    {
        DeviceOnEgl run(EglContextApi::DesktopCore45);
        if (!run.Ready() || !run.egl.HasSurface())
            return 0;
        ConsoleCapture quiet;
        if (!run.device->Init(12))
            return 11;
        SetRealGfxDevice(run.device);
        SetGfxDevice(run.device);
        SetThreadGfxDevice(run.device);
        CreateDefaultPassContext();
        result = ClearHalvesWithQuads(*run.device);
        DestroyDefaultPassContext();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    DestroyBufferManagerGLES();
    return result;
}
}

TEST(ClearQuadOnSoftwareRenderer, AQuadClearReachesTheViewportThroughThePassOfItsFlags)
{
    ChildResult result = RunInChild([]() { return clearquadongl::RunOnEgl(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
