/*
 * Carries the window code's graphics calls to the engine's graphics device through one stateless
 * adapter object, which the two functions at the end put in place and take away. Methods that use
 * the device first ask whether it exists and otherwise give an empty answer or do nothing.
 * Surfaces, the back buffer and thread ownership go through the device's own methods, while work
 * on the window's framebuffer is done with raw GL calls that need a current context. The device
 * does not see those, so the blit ends by invalidating its state. For Vulkan, a resize goes to the
 * swap chain instead.
 */
#include "Platform/LinuxWindow/EngineScreenGraphicsDevice.h"
#include "Platform/LinuxWindow/ScreenGraphicsDevice.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
// The few GL calls the window code makes outside the device's own state: on a context the
// device has just been told about, or on the default framebuffer while presenting.
const uint32_t kGLColorBufferBit = 0x4000;
const uint32_t kGLDepthBufferBit = 0x0100;
const uint32_t kGLStencilBufferBit = 0x0400;
const uint32_t kGLFramebuffer = 0x8D40;
const uint32_t kGLReadFramebuffer = 0x8CA8;
const uint32_t kGLDrawFramebuffer = 0x8CA9;
const uint32_t kGLLinear = 0x2601;
// Plain function pointer types are enough here: GL entry points on Linux use the default C calling
// convention.
typedef void (*ClearColorProc)(float, float, float, float);
typedef void (*ClearDepthProc)(double);
typedef void (*ClearStencilProc)(int);
typedef void (*ClearProc)(uint32_t);
typedef void (*BindFramebufferProc)(uint32_t, uint32_t);
typedef void (*GetIntegervProc)(uint32_t, int32_t*);
typedef void (*BlitFramebufferProc)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t);
const uint32_t kGLDrawFramebufferBinding = 0x8CA6;

// Looks the entry point up anew on each call and gives null when the loader has none, so callers
// test the result before use. The cast checks nothing: Proc must match the GL function's real
// signature.
template <class Proc>
Proc GLProc(const char* name)
{
    return reinterpret_cast<Proc>(GetGLProcAddress(name));
}

// Clears whatever framebuffer is bound in the current context, and leaves the clear values it sets
// behind in that context. Does nothing unless both the colour value and the clear itself can be
// called.
void ClearBoundFramebufferToBlack()
{
    ClearColorProc clearColor = GLProc<ClearColorProc>("glClearColor");
    // Desktop GL has this double version, OpenGL ES only glClearDepthf. The depth value is
    // therefore optional: without it the context's own value is used, which is 1.0 in a new
    // context.
    ClearDepthProc clearDepth = GLProc<ClearDepthProc>("glClearDepth");
    ClearStencilProc clearStencil = GLProc<ClearStencilProc>("glClearStencil");
    ClearProc clear = GLProc<ClearProc>("glClear");
    if (clearColor == nullptr || clear == nullptr)
        return;
    clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    if (clearDepth != nullptr)
        clearDepth(1.0);
    if (clearStencil != nullptr)
        clearStencil(0);
    clear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit);
}

// Guards the raw GL calls: under another renderer, such as Vulkan, there may be no GL context for
// them to act on.
bool IsOpenGLRendererType(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLCore || renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x;
}

// Holds no device pointer: each method asks for the device again, so the object itself cannot keep
// a stale one when the device goes.
class EngineScreenGraphicsDevice final : public ScreenGraphicsDevice
{
public:
    int32_t GetRenderer() const override { return IsGfxDevice() ? GetThreadOrMainGfxDevice()->GetRenderer() : int32_t(kGfxRendererNull); }
    // True only when there is a device and the calling thread does not own the real one. Without a
    // device it is false, matching the acquire and release below, which then do nothing.
    bool NeedsThreadOwnership() const override { return IsGfxDevice() && !IsRealGfxDeviceThreadOwner(); }
    void AcquireThreadOwnership() override
    {
        if (IsGfxDevice())
            GetThreadOrMainGfxDevice()->AcquireThreadOwnership();
    }
    void ReleaseThreadOwnership() override
    {
        if (IsGfxDevice())
            GetThreadOrMainGfxDevice()->ReleaseThreadOwnership();
    }
    int32_t GetThreadingMode() const override { return GetGfxThreadingMode(); }

    RenderSurfaceHandle CreateColorSurface(const RenderSurfaceRequest& r) override
    {
        if (!IsGfxDevice())
            return nullptr;
        return GetThreadOrMainGfxDevice()->CreateRenderColorSurface(r.textureId, r.width, r.height, r.samples, r.depth, r.dimension, r.format, r.flags);
    }
    RenderSurfaceHandle CreateDepthSurface(const RenderSurfaceRequest& r) override
    {
        if (!IsGfxDevice())
            return nullptr;
        return GetThreadOrMainGfxDevice()->CreateRenderDepthSurface(r.textureId, r.width, r.height, r.samples, r.depth, r.dimension, r.format, r.flags);
    }
    // Accepts the null that the create methods return without a device, so a caller can hand their
    // result back unchecked.
    void DestroySurface(RenderSurfaceHandle surface) override
    {
        if (IsGfxDevice() && surface != nullptr)
            GetThreadOrMainGfxDevice()->DestroyRenderSurface(surface);
    }
    // Both outputs are written in every case, with null when there is no device.
    void GetBackBuffer(RenderSurfaceHandle* colour, RenderSurfaceHandle* depth) override
    {
        GfxDevice* device = IsGfxDevice() ? GetThreadOrMainGfxDevice() : nullptr;
        *colour = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
        *depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    }
    void SetBackBuffer(RenderSurfaceHandle colour, RenderSurfaceHandle depth) override
    {
        if (IsGfxDevice())
            GetThreadOrMainGfxDevice()->SetBackBufferSurfaces(colour, depth);
    }
    // Binds through the device's render target call, not through raw GL, so the device knows what
    // is bound.
    void BindBackBuffer() override
    {
        if (!IsGfxDevice())
            return;
        GfxDevice& device = *GetThreadOrMainGfxDevice();
        RenderSurfaceSetup setup;
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.colorCount = 1;
        setup.depth = device.GetBackBufferDepthSurface();
        device.SetRenderTargets(setup);
    }
    // Framebuffer 0 is the window's own. The combined target binds it for reading and drawing at
    // once.
    void BindDefaultFramebuffer() override
    {
        if (BindFramebufferProc bind = GLProc<BindFramebufferProc>("glBindFramebuffer"))
            bind(kGLFramebuffer, 0);
    }
    // Render textures sized for the screen are released by the graphics layer when it hears of
    // the new screen size; there is no texture of the window code's own to release.
    void ReleaseAllRenderTextures() override {}
    void ReleaseBlitTexture() override {}
    bool IsLinearColorSpace() const override { return GetActiveColorSpace() == kLinearColorSpace; }
    // Activating the window's context (done just before) makes the device re-read the back
    // buffer's size from the screen manager.
    void NotifyScreenSize(int32_t, int32_t) override {}
    // The Vulkan device's swap chain of the main window: its X11 handles, the window's size and the
    // size the engine renders at.
    void ResizeSwapChain(int32_t windowWidth, int32_t windowHeight, int32_t renderWidth, int32_t renderHeight, int32_t refreshRate,
        bool fullScreen, int32_t vSyncCount) override
    {
        // The X11 handles are read from the screen manager's window on each call, so a window that
        // has been replaced is picked up at the next resize.
        ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
        X11WindowInfo window;
        if (screen != nullptr)
            GetX11WindowInfo(window, screen->GetWindow());
        VKSwapChainDescription description;
        description.display = static_cast<Display*>(window.display);
        description.window = Window(window.window);
        // Two sizes travel side by side: rendering at 1280x720 in a 1920x1080 window gives width
        // 1280 and windowWidth 1920.
        description.width = renderWidth;
        description.height = renderHeight;
        description.windowWidth = windowWidth;
        description.windowHeight = windowHeight;
        description.refreshRate = refreshRate;
        description.fullScreen = fullScreen;
        description.vSyncCount = vSyncCount;
        // The method returns nothing, so a failure reaches the log but not the caller.
        if (!InitializeOrResetSwapChain(description))
            ErrorString("Vulkan: the window has no swap chain");
    }

    // Stretches the off-screen image over the window: a 1280x720 source fills a 1920x1080 target.
    // All three entry points are looked up before any state changes, so a missing one leaves the
    // bindings as they were.
    void BlitToDefaultFramebuffer(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight) override
    {
        BindFramebufferProc bind = GLProc<BindFramebufferProc>("glBindFramebuffer");
        GetIntegervProc getIntegerv = GLProc<GetIntegervProc>("glGetIntegerv");
        BlitFramebufferProc blit = GLProc<BlitFramebufferProc>("glBlitFramebuffer");
        if (bind == nullptr || getIntegerv == nullptr || blit == nullptr)
            return;
        // The off-screen back buffer is the framebuffer bound for drawing now.
        int32_t offscreen = 0;
        // Must be read before the binds below, since binding framebuffer 0 for drawing replaces
        // this very value.
        getIntegerv(kGLDrawFramebufferBinding, &offscreen);
        bind(kGLReadFramebuffer, uint32_t(offscreen));
        bind(kGLDrawFramebuffer, 0);
        // Colour only: GL refuses linear filtering when depth or stencil is part of a blit.
        blit(0, 0, sourceWidth, sourceHeight, 0, 0, targetWidth, targetHeight, kGLColorBufferBit, kGLLinear);
        // Puts the off-screen framebuffer back for both reading and drawing, so rendering after
        // the present does not land in the window.
        bind(kGLFramebuffer, uint32_t(offscreen));
        // The binds above went past the device, whose record of the GL state may no longer match.
        if (IsGfxDevice())
            GetThreadOrMainGfxDevice()->InvalidateState();
    }
    void ClearCurrentContext() override
    {
        if (IsGfxDevice() && IsOpenGLRendererType(GetRenderer()))
            ClearBoundFramebufferToBlack();
    }
    // Reads the capabilities only if they already exist; 0 stands for not known yet.
    int32_t GetMaxSwapInterval() const override
    {
        const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
        return caps != nullptr ? caps->maxSwapInterval : 0;
    }
    void SetMaxSwapInterval(int32_t interval) override
    {
        if (GraphicsCaps* caps = GetGraphicsCapsPtr())
            caps->maxSwapInterval = interval;
    }
    bool ActivateGraphicsContext(GLContext* context) override
    {
        // The leading :: picks the free function. Without it the name would find this method again
        // and call itself without end.
        return context != nullptr && ::ActivateGraphicsContext(context);
    }
    bool ActivateDisplay(int32_t windowSystemDisplay) override
    {
        return IsGfxDevice() && GetThreadOrMainGfxDevice()->ActivateDisplay(windowSystemDisplay);
    }
};

// Static, because its address is handed out as the installed device and must stay valid until
// removal.
EngineScreenGraphicsDevice s_EngineScreenDevice;
} // namespace

void InstallEngineScreenGraphicsDevice()
{
    SetScreenGraphicsDevice(&s_EngineScreenDevice);
}

// Removes only its own object: a different device installed in the meantime stays, and a second
// call changes nothing.
void RemoveEngineScreenGraphicsDevice()
{
    if (GetScreenGraphicsDevice() == &s_EngineScreenDevice)
        SetScreenGraphicsDevice(nullptr);
}
