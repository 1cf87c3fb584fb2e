#pragma once
// The GL device on Mesa's software renderer, set up the way the camera areas' pixel tests draw:
// the device made current on an EGL pbuffer and selected as the real, main and render-thread
// device, with the render surfaces, temporary render textures and default pass context the draw
// paths look up. Use inside a child process (RunInChild): all of it is process-wide.
#include <cstdint>
#include <functional>

class GfxDevice;
class GfxDeviceGLES;

namespace cameragltest
{
struct SoftwareGLRun
{
    // Keep the device's start-up messages off the console.
    bool quiet = true;
    // Select the device for the render thread too and create the default pass context.
    bool passContext = true;
    // Create the render-surface map and the temporary render-texture pool (and empty them after).
    bool renderTextures = false;
};

typedef std::function<int(GfxDeviceGLES&)> SoftwareGLScenario;

// Exit codes: 0 when the scenario passes or there is no pbuffer to read back, 11 when the device
// does not start, otherwise what the scenario returns. The GL buffer manager goes after the device.
int RunOnSoftwareGL(const SoftwareGLRun& options, const SoftwareGLScenario& scenario);

// The same run with the device behind the threaded device client: the client's render worker
// takes the context over and the scenario calls the client. The worker and the device end with
// the child process. Exit codes as RunOnSoftwareGL's, and 12 when the client cannot be made.
typedef std::function<int(GfxDevice&)> SoftwareGLClientScenario;
int RunOnSoftwareGLClient(const SoftwareGLRun& options, const SoftwareGLClientScenario& scenario);

// What drawing packed shaders needs: real GLSL programs (not the builder other tests of the same
// executable may have installed), pooled constant buffers, program values, the colour space and
// the renderer library's texture queries.
void InstallPackedShaderDrawing(int32_t colorSpace);

// A read-back pixel within 1 of the expected 8-bit red, green and blue; prints both when not.
bool PixelNear(const uint8_t rgba[4], int r, int g, int b);
}
