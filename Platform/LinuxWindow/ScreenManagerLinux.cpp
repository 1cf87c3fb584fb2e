/*
 * Creates the player's main window and keeps three sizes in step: the desktop's, the window's and
 * the one rendered at. A requested change goes through SetResolutionImmediate and a change
 * reported by the window system through OnWindowResized; both end in SaveResolutionAndNotify,
 * which stores the preferences, tells the device and the callbacks, and reapplies the cursor
 * state. With OpenGL core, full screen below the desktop size renders into off-screen surfaces
 * that replace the back buffer and are stretched onto the window by BlitDownscaledViewport.
 * Initialize must come first, because it reads the desktop mode the rest relies on.
 */
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
struct TableSize
{
    int32_t width;
    int32_t height;
};

// Candidates for BuildResolutionList, which keeps this order in the list scripts receive. The
// order is not strictly by width, so a reader of the list must not assume it is sorted.
constexpr TableSize kStandardResolutions[] = {
    {640, 480}, {720, 480}, {768, 480}, {800, 480}, {854, 480}, {960, 540}, {1024, 576}, {800, 600},
    {1024, 600}, {960, 640}, {1024, 640}, {1136, 640}, {960, 720}, {1152, 720}, {1280, 720}, {1024, 768},
    {1152, 768}, {1280, 768}, {1366, 768}, {1280, 800}, {1152, 864}, {1280, 864}, {1440, 900}, {1600, 900},
    {1280, 960}, {1440, 960}, {1280, 1024}, {1600, 1024}, {1400, 1050}, {1680, 1050}, {1920, 1080}, {2560, 1080},
    {2048, 1152}, {1600, 1200}, {1920, 1200}, {1792, 1344}, {1856, 1392}, {1920, 1440}, {2160, 1440}, {2304, 1440},
    {2560, 1440}, {3440, 1440}, {2048, 1536}, {2560, 1600}, {2880, 1800}, {3200, 1800}, {2560, 1920}, {2560, 2048},
    {3200, 2048}, {3840, 2160}, {4096, 2160}, {5120, 2160}, {3200, 2400}, {3840, 2400}, {3200, 2560}, {4096, 2560},
    {5120, 2880}, {4096, 3072}, {5120, 3200}, {5760, 3240}, {5120, 4096}, {6400, 4096}, {7680, 4320}, {10080, 4320},
    {6400, 4800}, {7680, 4800}, {8192, 5120}, {15360, 8640}, {30720, 17280}, {61440, 34560}, {122880, 69120},
};

// Smallest side accepted for the first window, and the fallback for a windowed request without a
// usable size when no render size is known yet.
constexpr int kMinimumInitialSide = 100;

// Points into the quality settings and is null without them; VSyncCount then answers 0.
// SetResolutionImmediate fetches it again on each change, since the current level may have moved.
const QualitySetting* CurrentQualityLevel()
{
    QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? &settings->GetCurrent() : nullptr;
}

bool IsOpenGLCore(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLCore;
}

ScreenManager* CreateLinuxScreenManager()
{
    return new ScreenManagerLinux;
}

// Counterpart of CreateLinuxScreenManager: the object came from new here and is deleted here.
void DestroyLinuxScreenManager(ScreenManager* screenManager)
{
    delete screenManager;
}
}

ScreenManagerLinux::ScreenManagerLinux() = default;

ScreenManagerLinux::~ScreenManagerLinux()
{
    // On a normal quit the window is left to the window system's shut-down.
    InputManager* input = static_cast<InputManager*>(GetInputManagerPtr());
    // The surfaces go first, so the device has its own back buffer again before the window is
    // destroyed. Without a real renderer, without an input manager or with a quit pending, neither
    // is touched.
    int32_t renderer = GetScreenGraphicsRenderer();
    if (renderer != kGfxRendererNull && input != nullptr && !input->GetQuitPending())
    {
        DestroyDownscaledViewport();
        if (m_Window != nullptr)
            if (WindowSystem* system = GetWindowSystem())
                system->DestroyWindow(m_Window);
    }
}

bool ScreenManagerLinux::Initialize(bool batchMode, int width, int height, bool fullScreen, int qualityLevel, int monitor, bool popupWindow)
{
    (void)batchMode;
    (void)qualityLevel;
    // A negative value means that no display was chosen: desktop queries then use display 0, and
    // the window origin keeps its defaults.
    m_SelectedDisplay = monitor;
    m_PopupWindow = popupWindow;
    bool stereo = HasCommandLineOption(core::string("enable-stereoscopic3d"));
    int32_t renderer = GetScreenGraphicsRenderer();
    // Window attributes for OpenGL must be set before the window is created. They are also set
    // while no device exists, when the renderer is not known yet; the sRGB request is then false.
    if (GetScreenGraphicsDevice() == nullptr || IsOpenGLCore(renderer))
    {
        SetDefaultGLAttributes(stereo);
        SetFramebufferSRGBAttribute(GetScreenGraphicsDevice() != nullptr && GetScreenGraphicsDevice()->IsLinearColorSpace());
    }
    m_Stereoscopic = stereo;

    // Must precede the size check below, which takes the desktop size for a full-screen start.
    ReadDesktopMode(m_SelectedDisplay > 0 ? m_SelectedDisplay : 0);

    // On a 1920 x 1080 desktop, -1 x -1 with full screen becomes 1920 x 1080. Without full screen
    // the same values fall to the next branch and give 100 x 100. So does 1280 x 80: one side that
    // is too short resets both.
    if (width == -1 && height == -1 && fullScreen)
    {
        width = m_DesktopWidth;
        height = m_DesktopHeight;
    }
    else if (height < kMinimumInitialSide || width < kMinimumInitialSide)
    {
        PrintConsole("Invalid initial resolution %d x %d - forcing to %d x %d\n", width, height, kMinimumInitialSide, kMinimumInitialSide);
        width = height = kMinimumInitialSide;
    }

    WindowSystem* system = GetWindowSystem();
    DisplayBounds bounds;
    if (m_SelectedDisplay >= 0 && system != nullptr && system->GetDisplayBounds(m_SelectedDisplay, &bounds))
    {
        m_DisplayOriginX = bounds.x;
        m_DisplayOriginY = bounds.y;
    }
    // Uses the display origin found just above. Its failure is logged but not returned, so
    // Initialize answers true even without a window.
    CreateMainWindow(width, height, fullScreen);
    BuildResolutionList(m_Resolutions, m_DesktopWidth, m_DesktopHeight);
    return true;
}

void ScreenManagerLinux::ReadDesktopMode(int display)
{
    WindowSystem* system = GetWindowSystem();
    // A failed query keeps what was known.
    if (system != nullptr)
        (void)system->GetDesktopDisplayMode(display, &m_DesktopWidth, &m_DesktopHeight, &m_DesktopRefreshRate);
    PrintConsole("Desktop is %d x %d @ %d Hz\n", m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate);
}

void ScreenManagerLinux::CreateMainWindow(int width, int height, bool fullScreen)
{
    core::string iconPath = JoinPath(GetPlayerDataFolder(), core::string("Resources/TovanPlayer.png"));
    PlayerSettings* settings = GetPlayerSettingsPtr();
    core::string title = settings != nullptr ? settings->productName : core::string();
    // Only a windowed start can be resizable, and only if the player settings exist and allow it.
    bool resizable = !fullScreen && settings != nullptr && settings->resizableWindow;
    WindowSystemWindow* window = CreateMainSDLWindow(title.c_str(), iconPath.c_str(), m_DisplayOriginX, m_DisplayOriginY, width, height, fullScreen, resizable);
    if (window == nullptr)
    {
        // The player goes on without a window (nothing will be drawn); say why.
        WindowSystem* system = GetWindowSystem();
        ErrorStringFormat("Unable to create the player window: %s", system != nullptr ? system->GetError() : "no window system");
    }
    // A null window is stored as well; the later window calls test m_Window before using it.
    SetWindow(window);
}

void ScreenManagerLinux::SetWindow(WindowSystemWindow* window)
{
    ScopedGraphicsThreadOwnership ownership;
    m_Window = window;
    // The master context record names the window it draws to, so it must follow when the window is
    // replaced. The ownership scope above covers this write.
    GLContext* master = GetMasterWindowGLContext();
    if (IsOpenGLCore(GetScreenGraphicsRenderer()) && master != nullptr)
        master->window = window;
}

// Appends without clearing, so the caller must pass an empty list. A size must fit on both sides:
// with a 1920 x 1080 desktop, 1920 x 1080 stays and 1920 x 1200 is dropped.
void ScreenManagerLinux::BuildResolutionList(dynamic_array<Resolution>& resolutions, int maxWidth, int maxHeight)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    for (const TableSize& size : kStandardResolutions)
    {
        if (settings != nullptr && !settings->IsAspectRatioSupported(size.width, size.height))
            continue;
        if (size.width > maxWidth || size.height > maxHeight)
            continue;
        // The refresh rate is a fixed 60, not one read from the display.
        resolutions.push_back(Resolution{size.width, size.height, 60});
    }
}

void ScreenManagerLinux::GetResolutions(dynamic_array<Resolution>& resolutions) const
{
    // Whatever the caller had in the list is discarded first.
    resolutions.clear_dealloc();
    for (const Resolution& resolution : m_Resolutions)
        resolutions.push_back(resolution);
}

// Answers the desktop's mode as last read, not the size of the window or of the rendering.
Resolution ScreenManagerLinux::GetCurrentResolution() const
{
    return Resolution{m_DesktopWidth, m_DesktopHeight, m_DesktopRefreshRate};
}

int32_t ScreenManagerLinux::VSyncCount() const
{
    return m_QualityLevel != nullptr ? m_QualityLevel->vSyncCount : 0;
}

// Settles the sizes, drops the off-screen surfaces, changes the window, then saves and notifies.
// Returns false only in batch mode, before anything is changed; a missing window or device skips
// just the steps that need it.
bool ScreenManagerLinux::SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate)
{
    PrintConsole("requesting resize %d x %d\n", width, height);
    if (IsBatchMode())
        return false;
    // Sizes a script gave as zero or negative keep the current ones (a windowed 0 x 0 window
    // would leave nothing to render to).
    if (!fullScreen)
    {
        // Each side is replaced on its own: 0 x 720 while rendering at 1280 x 600 becomes 1280 x
        // 720.
        if (width <= 0)
            width = m_RenderWidth > 0 ? m_RenderWidth : kMinimumInitialSide;
        if (height <= 0)
            height = m_RenderHeight > 0 ? m_RenderHeight : kMinimumInitialSide;
    }
    if (m_QualityLevel == nullptr)
        m_QualityLevel = CurrentQualityLevel();
    m_RequestedRefreshRate = refreshRate;
    int32_t renderer = GetScreenGraphicsRenderer();
    bool openGLCore = IsOpenGLCore(renderer);
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();

    if (!fullScreen)
    {
        m_NativeFullScreen = false;
        if (device != nullptr)
            device->ReleaseAllRenderTextures();
        ReleaseDownscaledViewport();
    }
    else
    {
        // Reaching the desktop on one side is enough for native mode: on a 1920 x 1080 desktop,
        // 1280 x 1080 becomes 1920 x 1080, while 1280 x 720 keeps its own render size.
        // OnWindowResized later uses the flag to decide whether the render size follows the
        // window.
        if ((width < 0 && height < 0) || m_DesktopHeight <= height || m_DesktopWidth <= width)
        {
            PrintConsole("Using native desktop resolution %d x %d\n", m_DesktopWidth, m_DesktopHeight);
            m_NativeFullScreen = true;
            width = m_DesktopWidth;
            height = m_DesktopHeight;
        }
        else
        {
            m_NativeFullScreen = false;
        }
        if (device != nullptr)
            device->ReleaseAllRenderTextures();
        ReleaseDownscaledViewport();
        // A full-screen window covers the desktop whatever size is rendered, so window and render
        // size may differ from here on.
        m_WindowWidth = m_DesktopWidth;
        m_WindowHeight = m_DesktopHeight;
        if (m_DesktopWidth < width || m_DesktopHeight < height)
            PrintConsole("Clamping fullscreen resolution to %d x %d\n", m_DesktopWidth, m_DesktopHeight);
        if (width > m_WindowWidth)
            width = m_WindowWidth;
        if (height > m_WindowHeight)
            height = m_WindowHeight;
    }

    // If a device exists, the release above has already handed back any saved back buffer, so for
    // OpenGL core this binds the default framebuffer.
    RestoreBackBuffer();
    WindowSystem* system = GetWindowSystem();
    if (fullScreen)
    {
        PrintConsole("requesting fullscreen %d x %d at %d Hz\n", width, height, refreshRate);
        // The render size and the full-screen state are set before the window is switched, so that
        // a resize reported afterwards is judged by OnWindowResized against the new request.
        m_RenderWidth = width;
        m_RenderHeight = height;
        SetFullscreenState(true);
        if (system != nullptr && m_Window != nullptr)
            system->SetWindowFullscreen(m_Window, true);
        // 1280 x 720 on a 1920 x 1080 desktop needs the off-screen surfaces. Vulkan takes no part
        // in this: its swap chain is given both the window and the render size below.
        if (openGLCore && (m_WindowWidth > width || m_WindowHeight > height))
            SetupDownscaledViewport(width, height);
    }
    else
    {
        PrintConsole("resizing window to %d x %d\n", width, height);
        if (system != nullptr && m_Window != nullptr)
        {
            // IsFullscreen still answers for the old state here, because the state is cleared only
            // after the window calls. Clearing it earlier would skip leaving full screen. The size
            // is set after that switch, when the window is windowed again.
            if (IsFullscreen())
                system->SetWindowFullscreen(m_Window, false);
            system->SetWindowSize(m_Window, width, height);
        }
        m_RenderWidth = m_WindowWidth = width;
        m_RenderHeight = m_WindowHeight = height;
        SetFullscreenState(false);
    }

    // Refreshed before the swap chain and the save below, both of which read the vertical sync
    // count from it.
    m_QualityLevel = CurrentQualityLevel();
    ReadDesktopMode(m_SelectedDisplay > 0 ? m_SelectedDisplay : 0);
    // Stays null unless OpenGL core runs; NotifyResolutionChanged then activates no context.
    GLContext* context = nullptr;
    if (openGLCore)
        context = GetCurrentWindowGLContext();
    else if (renderer == kGfxRendererVulkan)
        ResizeSwapChain(refreshRate);
    SaveResolutionAndNotify(context, renderer);
    return true;
}

void ScreenManagerLinux::ResizeSwapChain(int refreshRate)
{
    ScopedGraphicsThreadOwnership ownership;
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    if (device == nullptr)
        return;
    // A window size of zero means it is not known yet; the render size is used in its place.
    int32_t windowWidth = m_WindowWidth != 0 ? m_WindowWidth : m_RenderWidth;
    int32_t windowHeight = m_WindowHeight != 0 ? m_WindowHeight : m_RenderHeight;
    device->ResizeSwapChain(windowWidth, windowHeight, m_RenderWidth, m_RenderHeight, refreshRate, IsFullscreen(), VSyncCount());
}

void ScreenManagerLinux::SaveResolutionAndNotify(GLContext* context, int32_t renderer)
{
    // What is stored is the render size, not the window's: 1280 x 720 stretched over a 1920 x 1080
    // screen is saved as 1280 x 720.
    PlayerPrefs::SetInt(core::string("Screenmanager Resolution Width"), m_RenderWidth);
    PlayerPrefs::SetInt(core::string("Screenmanager Resolution Height"), m_RenderHeight);
    PlayerPrefs::SetInt(core::string("Screenmanager Is Fullscreen mode"), IsFullscreen() ? 1 : 0);
    PlayerPrefs::SetInt(core::string("TovanSelectMonitor"), m_SelectedDisplay);
    if (IsOpenGLCore(renderer))
        SetVSyncCount(context, VSyncCount());
    NotifyResolutionChanged(m_RenderWidth, m_RenderHeight, IsFullscreen(), context);
    ResetInputAxes();
    // Cursor visibility depends on the full-screen state, which may just have changed. The
    // requested value is passed, not the shown one, so a hide request that was overridden can take
    // effect now.
    SetShowCursor(m_RequestedCursorVisible);
    SetLockCursor(m_CursorLockMode);
}

// Ownership of the device is held only for the inner block and is given back before the callbacks
// run. The render size is stored before the callbacks too, so a listener that asks for it gets the
// new one.
void ScreenManagerLinux::NotifyResolutionChanged(int width, int height, bool fullScreen, GLContext* context)
{
    {
        ScopedGraphicsThreadOwnership ownership;
        ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
        if (device != nullptr && IsOpenGLCore(device->GetRenderer()) && context != nullptr)
        {
            (void)device->ActivateGraphicsContext(context);
            SetCurrentWindowGLContext(context);
        }
        m_RenderWidth = width;
        m_RenderHeight = height;
        if (device != nullptr)
            device->NotifyScreenSize(width, height);
    }
    GetGlobalCallbacks().didChangeScreenResolution.Invoke(uint32_t(width), uint32_t(height), fullScreen);
}

// Handles a size the window system reports. Repeating the known size does nothing, which also
// keeps the report of a size just set by SetResolutionImmediate from saving and notifying twice.
void ScreenManagerLinux::OnWindowResized(int windowWidth, int windowHeight)
{
    if (IgnoresWindowResize() || (windowWidth == m_WindowWidth && windowHeight == m_WindowHeight))
        return;
    // A minimised or collapsed window reports no area; there is nothing to render at.
    if (windowWidth <= 0 || windowHeight <= 0)
        return;
    bool downscale = false;
    if (!IsFullscreen())
    {
        m_RenderWidth = m_WindowWidth = windowWidth;
        m_RenderHeight = m_WindowHeight = windowHeight;
    }
    else
    {
        PrintConsole("Changing real window size to %d x %d\n", windowWidth, windowHeight);
        m_WindowWidth = windowWidth;
        m_WindowHeight = windowHeight;
        // In native full screen the render size follows the window. Otherwise the requested render
        // size stays. With 1280 x 720 requested, a report of 1024 x 700 is taken as a step on the
        // way and ends here without notice, while 1920 x 1080 goes on to downscaling.
        if (m_NativeFullScreen)
        {
            m_RenderWidth = windowWidth;
            m_RenderHeight = windowHeight;
        }
        else if (windowWidth <= m_RenderWidth && windowHeight <= m_RenderHeight)
        {
            PrintConsole("Ignoring window size change to %dx%d : waiting for fullscreen at %dx%d\n", windowWidth, windowHeight, m_RenderWidth, m_RenderHeight);
            return;
        }
        else
        {
            downscale = true;
        }
    }
    int32_t renderer = GetScreenGraphicsRenderer();
    if (renderer == kGfxRendererVulkan)
        ResizeSwapChain(m_RequestedRefreshRate);
    GLContext* context = GetCurrentWindowGLContext();
    // The old surfaces go before the notice and new ones are made after it. Setting up without
    // this release would save the off-screen pair as if it were the real back buffer.
    if (IsFullscreen() && IsOpenGLCore(renderer))
        ReleaseDownscaledViewport();
    SaveResolutionAndNotify(context, renderer);
    if (downscale && IsOpenGLCore(renderer))
        SetupDownscaledViewport(m_RenderWidth, m_RenderHeight);
}

void ScreenManagerLinux::OnWindowDisplayChanged(int display)
{
    // Once several displays are active, the selected display no longer follows the window.
    if (m_MultiDisplayActivated || display == m_SelectedDisplay)
        return;
    m_SelectedDisplay = display;
    // The desktop size must be read before the list is rebuilt, since it is the limit for the
    // sizes offered. The list is cleared because BuildResolutionList appends.
    ReadDesktopMode(display > 0 ? display : 0);
    m_Resolutions.clear_dealloc();
    BuildResolutionList(m_Resolutions, m_DesktopWidth, m_DesktopHeight);
    PlayerPrefs::SetInt(core::string("TovanSelectMonitor"), display);
}

// Scales each axis by render size over window size: with a 1920 x 1080 window rendering at 1280 x
// 720, the point (960, 540) becomes (640, 360).
Vector2f ScreenManagerLinux::WindowToRenderPoint(const Vector2f& point) const
{
    // Before the first resize and while minimised the window has no size: keep the point.
    if (m_WindowWidth <= 0 || m_WindowHeight <= 0)
        return point;
    return Vector2f(point.x * float(m_RenderWidth) / float(m_WindowWidth), point.y * float(m_RenderHeight) / float(m_WindowHeight));
}

// Expects that no off-screen pair is in place; the callers release it first.
void ScreenManagerLinux::SetupDownscaledViewport(int width, int height)
{
    PrintConsole("Setting up downscaled viewport at %d x %d\n", m_RenderWidth, m_RenderHeight);
    ScopedGraphicsThreadOwnership ownership;
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    if (device == nullptr)
        return;
    RenderSurfaceRequest colour;
    colour.width = width;
    colour.height = height;
    // The sRGB flag is added only in linear colour space; the depth surface below does without it.
    colour.flags = kSurfaceCreateNeverReleased | (device->IsLinearColorSpace() ? kSurfaceCreateSRGB : 0u);
    m_DownscaleColor = device->CreateColorSurface(colour);
    RenderSurfaceRequest depth;
    depth.width = width;
    depth.height = height;
    depth.format = kDepthFormatWithStencil;
    depth.flags = kSurfaceCreateNeverReleased;
    m_DownscaleDepth = device->CreateDepthSurface(depth);
    // The real back buffer must be read before it is replaced on the next line, or it could not be
    // restored later.
    device->GetBackBuffer(&m_SavedBackBufferColor, &m_SavedBackBufferDepth);
    device->SetBackBuffer(m_DownscaleColor, m_DownscaleDepth);
    device->BindBackBuffer();
}

void ScreenManagerLinux::BlitDownscaledViewport()
{
    // Without an off-screen colour surface the rendering went to the window directly and there is
    // nothing to stretch. Otherwise 1280 x 720, for example, is spread over the full 1920 x 1080
    // window.
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    if (device == nullptr || m_DownscaleColor == nullptr)
        return;
    device->BlitToDefaultFramebuffer(m_RenderWidth, m_RenderHeight, m_WindowWidth, m_WindowHeight);
}

void ScreenManagerLinux::ReleaseDownscaledViewport()
{
    if (GetScreenGraphicsDevice() != nullptr)
        DestroyDownscaledViewport();
}

// Takes thread ownership for callers that do not hold it; ReleaseDownscaledViewport takes none
// itself.
void ScreenManagerLinux::ReleaseDeviceSurfaces()
{
    ScopedGraphicsThreadOwnership ownership;
    ReleaseDownscaledViewport();
}

void ScreenManagerLinux::DestroyDownscaledViewport()
{
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    if (device == nullptr)
        return;
    // The back buffer is put back and bound before the surfaces are destroyed, so the device does
    // not keep a destroyed surface as its target.
    if (m_SavedBackBufferColor != nullptr || m_SavedBackBufferDepth != nullptr)
    {
        device->SetBackBuffer(m_SavedBackBufferColor, m_SavedBackBufferDepth);
        m_SavedBackBufferColor = m_SavedBackBufferDepth = nullptr;
    }
    device->BindBackBuffer();
    if (m_DownscaleColor != nullptr)
        device->DestroySurface(m_DownscaleColor);
    if (m_DownscaleDepth != nullptr)
        device->DestroySurface(m_DownscaleDepth);
    // Clearing the handles makes a second call destroy nothing and stops BlitDownscaledViewport
    // from drawing.
    m_DownscaleColor = m_DownscaleDepth = nullptr;
    device->ReleaseBlitTexture();
}

void ScreenManagerLinux::RestoreBackBuffer()
{
    ScopedGraphicsThreadOwnership ownership;
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    if (device == nullptr)
        return;
    // Hands back the saved pair once and forgets it, without destroying the off-screen surfaces.
    // With nothing saved, only OpenGL core has something to bind.
    if (m_SavedBackBufferColor != nullptr || m_SavedBackBufferDepth != nullptr)
    {
        device->SetBackBuffer(m_SavedBackBufferColor, m_SavedBackBufferDepth);
        m_SavedBackBufferColor = m_SavedBackBufferDepth = nullptr;
        device->BindBackBuffer();
    }
    else if (IsOpenGLCore(device->GetRenderer()))
    {
        device->BindDefaultFramebuffer();
    }
}

void ScreenManagerLinux::SetShowCursor(bool show)
{
    // The request is kept apart from what is shown: a hide request in windowed mode has no visible
    // effect while the pointer is outside the window. Calling again with the stored request
    // applies it once the pointer is inside or full screen is on.
    m_RequestedCursorVisible = show;
    bool shown = show || (!IsFullscreen() && !GetCursorInsideWindow());
    if (shown == m_CursorShown)
        return;
    WindowSystem* system = GetWindowSystem();
    if (shown != m_CursorShownByWindowSystem && system != nullptr)
        system->ShowCursor(shown);
    m_CursorShown = shown;
    m_CursorShownByWindowSystem = shown;
}

void ScreenManagerLinux::SetLockCursor(int mode)
{
    WindowSystem* system = GetWindowSystem();
    bool relative = false;
    bool capture = false;
    if (!GetAllowCursorLock())
    {
        // While locking is not allowed, any requested mode is replaced by none, and both mouse
        // modes are switched off below.
        m_CursorLockMode = kCursorLockNone;
    }
    else
    {
        // Stored before the value is checked: an unknown mode can be read back but leaves the
        // mouse as it was.
        m_CursorLockMode = mode;
        if (mode != kCursorLockNone && mode != kCursorLocked && mode != kCursorConfined)
            return;
        relative = mode == kCursorLocked;
        capture = mode == kCursorConfined;
    }
    if (system == nullptr)
        return;
    // The window system refuses these without a window; the stored mode is what scripts read.
    (void)system->SetRelativeMouseMode(relative);
    // Locked uses relative mode and confined uses capture. For none, both are switched off,
    // relative mode first.
    if (!relative)
        (void)system->CaptureMouse(capture);
}

bool ScreenManagerLinux::SetupBatchModeResolution()
{
    SetFullscreenState(false);
    // Batch mode has no context to activate, hence null, but an installed device and the listeners
    // are still told a size of 640 x 480.
    NotifyResolutionChanged(640, 480, false, nullptr);
    return true;
}

void ScreenManagerLinux::ActivateWindow(bool batchMode)
{
    WindowSystem* system = GetWindowSystem();
    if (!batchMode && m_Window != nullptr && system != nullptr)
        system->RaiseWindow(m_Window);
}

bool ScreenManagerLinux::ActivateMultiDisplay()
{
    // Done once. A failed switch, as in batch mode, leaves the flag false, so the next call tries
    // again.
    if (!m_MultiDisplayActivated)
    {
        const DisplayInfo* main = GetDisplayInfo(0);
        // The rendering size of display 0 is preferred; the desktop size serves when the table has
        // no such entry.
        int width = main != nullptr ? main->renderingWidth : m_DesktopWidth;
        int height = main != nullptr ? main->renderingHeight : m_DesktopHeight;
        m_MultiDisplayActivated = SetResolutionImmediate(width, height, true, 0);
    }
    return m_MultiDisplayActivated;
}

ScreenManagerLinux* GetScreenManagerLinuxPtr()
{
    // The cast is unchecked and relies on the factory below having made the screen manager; null
    // stays null.
    return static_cast<ScreenManagerLinux*>(GetScreenManagerPtr());
}

void InstallScreenManagerLinuxFactory()
{
    // Has to be installed before the screen manager is created, and hands over creation and
    // destruction as a pair.
    SetScreenManagerFactory(ScreenManagerFactory{&CreateLinuxScreenManager, &DestroyLinuxScreenManager});
}
