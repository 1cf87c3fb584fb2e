/*
 * Stands in for the real device behind the window code. A test sets the public fields to choose
 * what the device answers, runs the window code, and then reads the recorded lines in call order.
 * The scoped holder at the end owns the device and registers its address for as long as the holder
 * lives.
 */
#pragma once
// A graphics device that records what the window code asks of it, one line a call.
#include <string>
#include <vector>
#include "Platform/LinuxWindow/ScreenGraphicsDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"

class RecordingGraphicsDevice final : public ScreenGraphicsDevice
{
public:
    int32_t GetRenderer() const override { return renderer; }
    bool NeedsThreadOwnership() const override { return threaded; }
    void AcquireThreadOwnership() override { calls.push_back("acquire"); }
    void ReleaseThreadOwnership() override { calls.push_back("release"); }
    // Follows the same flag as NeedsThreadOwnership, so the two answers cannot disagree.
    int32_t GetThreadingMode() const override { return threaded ? 1 : 0; }

    RenderSurfaceHandle CreateColorSurface(const RenderSurfaceRequest& request) override;
    RenderSurfaceHandle CreateDepthSurface(const RenderSurfaceRequest& request) override;
    void DestroySurface(RenderSurfaceHandle surface) override;
    void GetBackBuffer(RenderSurfaceHandle* colour, RenderSurfaceHandle* depth) override;
    void SetBackBuffer(RenderSurfaceHandle colour, RenderSurfaceHandle depth) override;
    void BindBackBuffer() override { calls.push_back("bind back buffer"); }
    void BindDefaultFramebuffer() override { calls.push_back("bind default framebuffer"); }
    void ReleaseAllRenderTextures() override { calls.push_back("release render textures"); }
    // Leaves no line, so a test cannot tell from calls that it ran.
    void ReleaseBlitTexture() override {}
    bool IsLinearColorSpace() const override { return linear; }
    void NotifyScreenSize(int32_t width, int32_t height) override;
    void ResizeSwapChain(int32_t windowWidth, int32_t windowHeight, int32_t renderWidth, int32_t renderHeight, int32_t refreshRate, bool fullScreen, int32_t vSyncCount) override;
    void BlitToDefaultFramebuffer(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight) override;
    void ClearCurrentContext() override { calls.push_back("clear"); }
    int32_t GetMaxSwapInterval() const override { return maxSwapInterval; }
    // Not logged either; the stored value is what GetMaxSwapInterval returns next.
    void SetMaxSwapInterval(int32_t interval) override { maxSwapInterval = interval; }
    bool ActivateGraphicsContext(GLContext*) override { return true; }
    bool ActivateDisplay(int32_t display) override;

    // Lines of the form "colour surface (0, 1280, 720, 1, 0, 2, 0, 0x800)".
    std::vector<std::string> calls;
    // The surface lines again, without the other calls between them.
    std::vector<std::string> surfaces;
    int32_t renderer = kGfxRendererOpenGLCore;
    bool threaded = false;
    bool linear = false;
    // The answer ActivateDisplay gives; set it to false to play a display that cannot be
    // activated.
    bool acceptDisplays = true;
    int32_t maxSwapInterval = 4;

private:
    // Starts above both back buffer values and only counts up, so a created surface is never
    // mistaken for the back buffer.
    intptr_t m_NextSurface = 0x100;
    // Non-null markers to compare, never to dereference.
    RenderSurfaceHandle m_BackColour = reinterpret_cast<RenderSurfaceHandle>(intptr_t(0x10));
    RenderSurfaceHandle m_BackDepth = reinterpret_cast<RenderSurfaceHandle>(intptr_t(0x20));
};

// Installs a recording device for a test's scope.
class ScopedRecordingGraphicsDevice
{
public:
    ScopedRecordingGraphicsDevice() { SetScreenGraphicsDevice(&device); }
    // Runs before the device member is destroyed, so no pointer to a dead device stays registered.
    // It sets null and not the previous device, so these scopes must not be nested.
    ~ScopedRecordingGraphicsDevice() { SetScreenGraphicsDevice(nullptr); }
    RecordingGraphicsDevice device;
};
