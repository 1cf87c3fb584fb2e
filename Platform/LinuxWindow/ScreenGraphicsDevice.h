#pragma once
// What the window code needs of the graphics device: render surfaces for the downscaled
// viewport, the back buffer, the screen-size notice, thread ownership and the framebuffer blit.
// The device installs its implementation when it is created and removes it when it goes; while
// none is installed the window code behaves as when no device exists.
// Threads: main thread only.
#include <cstdint>

struct GraphicsContextRecord;
using GLContext = GraphicsContextRecord;
// The graphics device's own surface handle.
struct RenderSurfaceBase;
typedef RenderSurfaceBase* RenderSurfaceHandle;

// Arguments of one render-surface creation, in the device's order.
struct RenderSurfaceRequest
{
    int32_t textureId = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    int32_t depth = 0;
    int32_t dimension = 2;
    // Colour surfaces: 0, the default colour format; depth surfaces: the depth format.
    int32_t format = 0;
    uint32_t flags = 0;
};

constexpr uint32_t kSurfaceCreateNeverReleased = 0x800;
constexpr uint32_t kSurfaceCreateSRGB = 0x004;
constexpr int32_t kDepthFormatWithStencil = 2;

class ScreenGraphicsDevice
{
public:
    virtual ~ScreenGraphicsDevice() {}

    // GfxDeviceRenderer of the real device.
    virtual int32_t GetRenderer() const = 0;
    // True when the calling thread does not own the real device (a threaded device runs).
    virtual bool NeedsThreadOwnership() const = 0;
    virtual void AcquireThreadOwnership() = 0;
    virtual void ReleaseThreadOwnership() = 0;
    // Non-zero for a threaded device.
    virtual int32_t GetThreadingMode() const = 0;

    virtual RenderSurfaceHandle CreateColorSurface(const RenderSurfaceRequest& request) = 0;
    virtual RenderSurfaceHandle CreateDepthSurface(const RenderSurfaceRequest& request) = 0;
    virtual void DestroySurface(RenderSurfaceHandle surface) = 0;
    virtual void GetBackBuffer(RenderSurfaceHandle* colour, RenderSurfaceHandle* depth) = 0;
    virtual void SetBackBuffer(RenderSurfaceHandle colour, RenderSurfaceHandle depth) = 0;
    // Makes the back buffer the active render target.
    virtual void BindBackBuffer() = 0;
    // OpenGL core: the default framebuffer for drawing and reading.
    virtual void BindDefaultFramebuffer() = 0;
    virtual void ReleaseAllRenderTextures() = 0;
    virtual void ReleaseBlitTexture() = 0;
    virtual bool IsLinearColorSpace() const = 0;

    // The new screen size: the device and the cameras' aspect ratios follow it.
    virtual void NotifyScreenSize(int32_t width, int32_t height) = 0;
    // Vulkan: the main window's swap chain.
    virtual void ResizeSwapChain(int32_t windowWidth, int32_t windowHeight, int32_t renderWidth, int32_t renderHeight, int32_t refreshRate, bool fullScreen, int32_t vSyncCount) = 0;

    // Stretches (0, 0, source size) of the off-screen framebuffer onto (0, 0, target size) of
    // the current context's default framebuffer, then clears it to opaque black.
    virtual void BlitToDefaultFramebuffer(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight) = 0;
    // Clears colour, depth and stencil of the current context to opaque black.
    virtual void ClearCurrentContext() = 0;
    // The most refreshes a present may wait (the capabilities' maximum swap interval), and its
    // setter for the window layer, which finds what the context accepts.
    virtual int32_t GetMaxSwapInterval() const = 0;
    virtual void SetMaxSwapInterval(int32_t interval) = 0;
    // Activation of a graphics context by the OpenGL device; false when it failed.
    virtual bool ActivateGraphicsContext(GLContext* context) = 0;
    // Asks the device to drive a secondary display; false when it cannot.
    virtual bool ActivateDisplay(int32_t windowSystemDisplay) = 0;
};

ScreenGraphicsDevice* GetScreenGraphicsDevice();
void SetScreenGraphicsDevice(ScreenGraphicsDevice* device);
int32_t GetScreenGraphicsRenderer();  // kGfxRendererNull without a device

// Holds the device's thread ownership for a scope when the calling thread needs it.
class ScopedGraphicsThreadOwnership
{
public:
    ScopedGraphicsThreadOwnership();
    ~ScopedGraphicsThreadOwnership();
    ScopedGraphicsThreadOwnership(const ScopedGraphicsThreadOwnership&) = delete;
    ScopedGraphicsThreadOwnership& operator=(const ScopedGraphicsThreadOwnership&) = delete;

private:
    ScreenGraphicsDevice* m_Acquired = nullptr;
};
