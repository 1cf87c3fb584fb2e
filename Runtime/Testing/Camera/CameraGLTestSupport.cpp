/*
 * Runs a test scenario on a real GL device, either directly or through the threaded client, and
 * returns an exit code. Both runs create the context, start the device, select a device for the
 * process, create what the options ask for, and only then call the scenario. The direct run undoes
 * its selections and creations in reverse order; the client run leaves them standing.
 */
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include <cstdio>
#include <cstdlib>
#include <optional>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

namespace cameragltest
{
namespace
{
// Kept at file scope so that the query in InstallPackedShaderDrawing needs no capture; a later
// install changes what it answers.
int32_t s_ColorSpace = kGammaColorSpace;
int RunOnReadyDevice(const SoftwareGLRun& options, GfxDeviceGLES& device, const SoftwareGLScenario& scenario)
{
    SetRealGfxDevice(&device);
    SetGfxDevice(&device);
    if (options.passContext)
        SetThreadGfxDevice(&device);
    if (options.renderTextures)
    {
        CreateRenderSurfaceMap();
        CreateTempRenderTexturePool();
    }
    if (options.passContext)
        CreateDefaultPassContext();
    const int result = scenario(device);
    if (options.passContext)
        DestroyDefaultPassContext();
    if (options.renderTextures)
    {
        // Temporary textures are released while the pool and the surface map still exist.
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        DeleteTempRenderTexturePool();
        DestroyRenderSurfaceMap();
    }
    if (options.passContext)
        SetThreadGfxDevice(nullptr);
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    return result;
}
}

int RunOnSoftwareGL(const SoftwareGLRun& options, const SoftwareGLScenario& scenario)
{
    int result = 0;
    {
        // The inner block exists for this object's lifetime: it is destroyed at the closing brace,
        // before DestroyBufferManagerGLES is called.
        DeviceOnEgl run(EglContextApi::DesktopCore45);
        if (!run.Ready() || !run.egl.HasSurface())
            return 0;
        // Declared after run, so it ends first; it spans the scenario as well as Init.
        std::optional<ConsoleCapture> quiet;
        if (options.quiet)
            quiet.emplace();
        if (!run.device->Init(12))
            return 11;
        result = RunOnReadyDevice(options, *run.device, scenario);
    }
    DestroyBufferManagerGLES();
    return result;
}

int RunOnSoftwareGLClient(const SoftwareGLRun& options, const SoftwareGLClientScenario& scenario)
{
    DeviceOnEgl run(EglContextApi::DesktopCore45);
    if (!run.Ready() || !run.egl.HasSurface())
        return 0;
    std::optional<ConsoleCapture> quiet;
    if (options.quiet)
        quiet.emplace();
    if (!run.device->Init(12))
        return 11;
    GfxDevice* client = CreateThreadedClientOnEgl(run);
    if (client == nullptr)
        return 12;
    // From here on, code that asks for the current device gets the client instead of the GL device
    // behind it.
    SetGfxDevice(client);
    if (options.passContext)
        SetThreadGfxDevice(client);
    if (options.renderTextures)
    {
        CreateRenderSurfaceMap();
        CreateTempRenderTexturePool();
    }
    if (options.passContext)
        CreateDefaultPassContext();
    return scenario(*client);
}

void InstallPackedShaderDrawing(int32_t colorSpace)
{
    SetParsedShaderBuilder(nullptr);
    InstallGraphicsWiring();
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    s_ColorSpace = colorSpace;
    SetActiveColorSpaceQuery([] { return s_ColorSpace; });
}

bool PixelNear(const uint8_t rgba[4], int r, int g, int b)
{
    const int expected[3] = {r, g, b};
    // Alpha is not compared. The tolerance of 1 allows for rounding to 8 bits: for an expected 51,
    // the values 50 to 52 pass.
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(rgba[i]) - expected[i]) > 1)
        {
            fprintf(stderr, "pixel %d %d %d, expected %d %d %d\n", rgba[0], rgba[1], rgba[2], r, g, b);
            return false;
        }
    return true;
}
}
