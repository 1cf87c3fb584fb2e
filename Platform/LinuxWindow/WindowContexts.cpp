#include "Platform/LinuxWindow/WindowContexts.h"
#include "Platform/LinuxWindow/ScreenGraphicsDevice.h"
#include "Platform/LinuxWindow/WindowIcon.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDeviceShared/RendererType.h"

namespace
{
struct GLVersion
{
    int32_t major;
    int32_t minor;
};
// Index: level - kGLLevelCore32.
constexpr GLVersion kCoreVersions[] = {{3, 2}, {3, 3}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}};
constexpr int32_t kCoreLevelCount = int32_t(sizeof(kCoreVersions) / sizeof(kCoreVersions[0]));

bool s_SkipGraphicsContexts = false;

uint32_t WindowedFlags()
{
    return kWindowFlagOpenGL | kWindowFlagShown | kWindowFlagInputFocus | kWindowFlagMouseFocus;
}

WindowSystemWindow* CreateWindowWithHint(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags)
{
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return nullptr;
    // A full-screen player must stay up when another window takes the focus.
    system->SetHint("SDL_VIDEO_MINIMIZE_ON_FOCUS_LOSS", "0");
    return system->CreateWindow(title, x, y, width, height, flags);
}

void SetAttribute(WindowSystem& system, GLAttribute attribute, int32_t value)
{
    // A refused attribute shows up as a failed context creation, which is reported there.
    (void)system.SetGLAttribute(attribute, value);
}
}

int32_t GLLevelFromVersion(int32_t major, int32_t minor)
{
    for (int32_t i = 0; i < kCoreLevelCount; ++i)
        if (kCoreVersions[i].major == major && kCoreVersions[i].minor == minor)
            return kGLLevelCore32 + i;
    return kGLLevelNone;
}

void GLVersionFromLevel(int32_t level, int32_t* major, int32_t* minor)
{
    if (level < kGLLevelCore32 || level > kGLLevelCore45)
        level = kGLLevelCore45;
    *major = kCoreVersions[level - kGLLevelCore32].major;
    *minor = kCoreVersions[level - kGLLevelCore32].minor;
}

bool InitializeSDL()
{
    WindowSystem* system = GetWindowSystem();
    return system != nullptr && system->Initialize();
}

void ShutdownSDL()
{
    if (WindowSystem* system = GetWindowSystem())
        system->Shutdown();
}

WindowSystemWindow* CreateMainSDLWindow(const char* title, const char* iconPath, int32_t x, int32_t y, int32_t width, int32_t height, bool fullScreen, bool resizable)
{
    uint32_t flags = WindowedFlags();
    if (fullScreen)
        flags |= kWindowFlagFullscreenDesktop;
    if (resizable)
        flags |= kWindowFlagResizable;
    if (x == 0 && y == 0)
        x = y = kWindowPositionCentered;
    WindowSystemWindow* window = CreateWindowWithHint(title, x, y, width, height, flags);
    if (window != nullptr && iconPath != nullptr)
        ApplyWindowIcon(*GetWindowSystem(), window, iconPath);
    return window;
}

WindowSystemWindow* CreateCenteredSDLWindow(const char* title, int32_t width, int32_t height)
{
    return CreateWindowWithHint(title, kWindowPositionCentered, kWindowPositionCentered, width, height, WindowedFlags());
}

WindowSystemWindow* CreateDisplaySDLWindow(const char* title, int32_t width, int32_t height, int32_t display, bool fullScreen)
{
    int32_t position = kWindowPositionCenteredOnDisplay | display;
    uint32_t flags = WindowedFlags() | (fullScreen ? uint32_t(kWindowFlagFullscreenDesktop) : 0u);
    return CreateWindowWithHint(title, position, position, width, height, flags);
}

void SetDefaultGLAttributes(bool stereo)
{
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return;
    SetAttribute(*system, GLAttribute::kRedSize, 8);
    SetAttribute(*system, GLAttribute::kGreenSize, 8);
    SetAttribute(*system, GLAttribute::kBlueSize, 8);
    SetAttribute(*system, GLAttribute::kAlphaSize, 8);
    SetAttribute(*system, GLAttribute::kDepthSize, 24);
    SetAttribute(*system, GLAttribute::kStencilSize, 8);
    SetAttribute(*system, GLAttribute::kDoubleBuffer, 1);
    SetAttribute(*system, GLAttribute::kShareWithCurrentContext, 1);
    SetAttribute(*system, GLAttribute::kMultisampleBuffers, 0);
    SetAttribute(*system, GLAttribute::kMultisampleSamples, 0);
    if (stereo)
        SetAttribute(*system, GLAttribute::kStereo, 1);
}

void SetFramebufferSRGBAttribute(bool linearColorSpace)
{
    if (WindowSystem* system = GetWindowSystem())
        SetAttribute(*system, GLAttribute::kFramebufferSRGBCapable, linearColorSpace ? 1 : 0);
}

void SetGLContextVersion(int32_t level)
{
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return;
    int32_t major = 0;
    int32_t minor = 0;
    GLVersionFromLevel(level, &major, &minor);
    SetAttribute(*system, GLAttribute::kContextProfileMask, kGLContextProfileCore);
    SetAttribute(*system, GLAttribute::kContextMajorVersion, major);
    SetAttribute(*system, GLAttribute::kContextMinorVersion, minor);
}

int32_t GetContextGLLevel()
{
    WindowSystem* system = GetWindowSystem();
    int32_t major = 0;
    int32_t minor = 0;
    if (system == nullptr || !system->GetGLAttribute(GLAttribute::kContextMajorVersion, &major) || !system->GetGLAttribute(GLAttribute::kContextMinorVersion, &minor))
        return kGLLevelNone;
    return GLLevelFromVersion(major, minor);
}

WindowSystemGLContext CreateGLContext(WindowSystemWindow* window)
{
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return nullptr;
    WindowSystemGLContext remembered = system->GetCurrentContext();
    WindowSystemGLContext context = system->CreateGLContext(window);
    // The level is counted here rather than read back after each failure: a driver that
    // reports a version outside the core range would otherwise restart at 4.5 for ever. Past
    // the first try it steps from 4.5 (or the level asked for) down to 3.2, at most 8 tries.
    int32_t level = kGLLevelNone;
    if (context == nullptr)
    {
        level = GetContextGLLevel();
        if (level == kGLLevelNone)
            level = kGLLevelCore45 + 1;
    }
    while (context == nullptr)
    {
        if (level <= kGLLevelCore32)
        {
            PrintConsole("Unable to find a supported OpenGL core profile\n");
            return nullptr;
        }
        --level;
        SetGLContextVersion(level);
        context = system->CreateGLContext(window);
    }
    PrintConsole("New context %p created with attributes:\n", context);
    // Creating a context makes it current; the caller's context stays the one in use.
    (void)system->MakeCurrent(window, remembered);
    return context;
}

GLContext* CreateGraphicsContextForWindow(int32_t level, WindowSystemWindow* window)
{
    (void)level;
    ScopedGraphicsThreadOwnership ownership;
    if (s_SkipGraphicsContexts)
        return nullptr;
    WindowSystemGLContext context = CreateGLContext(window);
    if (context == nullptr)
        return nullptr;
    GLContext* record = new GLContext;
    record->window = window;
    record->context = context;
    RefreshCurrentGraphicsContext(record);
    return record;
}

void CreateMainGraphicsContext(int32_t level, WindowSystemWindow* window)
{
    ScopedGraphicsThreadOwnership ownership;
    if (s_SkipGraphicsContexts)
        return;
    GLContext* record = CreateGraphicsContextForWindow(level, window);
    if (record == nullptr)
        return;
    SetMasterGraphicsContext(record);
    WindowSystem* system = GetWindowSystem();
    WindowSystemWindow* previousWindow = system->GetCurrentWindow();
    WindowSystemGLContext previousContext = system->GetCurrentContext();
    // The level is an attribute of the context: read it with the new one current.
    (void)system->MakeCurrent(window, record->context);
    SetMasterContextGLLevel(GetContextGLLevel());
    (void)system->MakeCurrent(previousWindow, previousContext);
}

GLContext* CreateSharedGraphicsContext(int32_t level, WindowSystemWindow* window)
{
    (void)level;
    ScopedGraphicsThreadOwnership ownership;
    WindowSystem* system = GetWindowSystem();
    if (s_SkipGraphicsContexts || system == nullptr)
        return nullptr;
    // Made while the caller's context is current, so the two share their objects.
    WindowSystemGLContext context = system->CreateGLContext(window);
    if (context == nullptr)
    {
        PrintConsole("Unable to create a shared OpenGL context: %s\n", system->GetError());
        return nullptr;
    }
    GLContext* record = new GLContext;
    record->window = window;
    record->context = context;
    if (system->MakeCurrent(window, context))
        if (ScreenGraphicsDevice* device = GetScreenGraphicsDevice())
            device->ClearCurrentContext();
    return record;
}

void RefreshCurrentGraphicsContext(GLContext* context)
{
    (void)context;
    ScopedGraphicsThreadOwnership ownership;
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return;
    WindowSystemWindow* window = system->GetCurrentWindow();
    WindowSystemGLContext current = system->GetCurrentContext();
    if (ScreenGraphicsDevice* device = GetScreenGraphicsDevice())
        device->ClearCurrentContext();
    (void)system->MakeCurrent(window, current);
}

void SetSkipGraphicsContexts(bool skip)
{
    s_SkipGraphicsContexts = skip;
}

void SetVSyncCount(GLContext* context, int32_t count)
{
    ScopedGraphicsThreadOwnership ownership;
    WindowSystem* system = GetWindowSystem();
    if (context == nullptr || system == nullptr)
        return;
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    int32_t interval = count;
    if (device != nullptr && device->GetMaxSwapInterval() < interval)
        interval = device->GetMaxSwapInterval();
    (void)system->SetSwapInterval(interval);
}

void DetectMaxSwapInterval()
{
    // Counts above this wait longer than any vsync count the quality settings set.
    const int32_t kLongestSwapIntervalTried = 4;
    ScopedGraphicsThreadOwnership ownership;
    WindowSystem* system = GetWindowSystem();
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    if (system == nullptr || device == nullptr)
        return;
    int32_t accepted = 0;
    for (int32_t interval = kLongestSwapIntervalTried; interval >= 1 && accepted == 0; --interval)
        if (system->SetSwapInterval(interval))
            accepted = interval;
    device->SetMaxSwapInterval(accepted);
}

GLContext* GetMasterWindowGLContext()
{
    // No master is made on request on this platform: the one CreateMainGraphicsContext stored.
    return HasMasterGraphicsContext() ? GetMasterGraphicsContext() : nullptr;
}

void SetMasterWindowGLContext(GLContext* context)
{
    SetMasterGraphicsContext(context);
}

GLContext* GetCurrentWindowGLContext()
{
    return GetCurrentGraphicsContext();
}

void SetCurrentWindowGLContext(GLContext* context)
{
    SetCurrentGraphicsContext(context);
}

int32_t GetMasterWindowGLContextLevel()
{
    return GetMasterContextGLLevel();
}

bool ActivateCurrentGraphicsContext()
{
    WindowSystem* system = GetWindowSystem();
    GLContext* current = GetCurrentGraphicsContext();
    if (system == nullptr || current == nullptr || current->context == nullptr)
        return false;
    return system->MakeCurrent(WindowOf(*current), current->context);
}

void ReleaseGraphicsContextWhenThreaded()
{
    ScreenGraphicsDevice* device = GetScreenGraphicsDevice();
    WindowSystem* system = GetWindowSystem();
    if (device != nullptr && system != nullptr && device->GetThreadingMode() != 0)
        (void)system->MakeCurrent(nullptr, nullptr);
}

void GetX11WindowInfo(X11WindowInfo& out, WindowSystemWindow* window)
{
    out = X11WindowInfo();
    WindowSystem* system = GetWindowSystem();
    if (system == nullptr)
        return;
    WindowBackendInfo backend;
    if (!system->GetWindowBackend(window, &backend))
    {
        PrintConsole("Error getting system window info: %s\n", system->GetError());
        return;
    }
    if (!backend.isX11)
    {
        PrintConsole("Unsupported backend %d\n", backend.subsystem);
        return;
    }
    out.kind = 1;
    out.display = backend.x11Display;
    out.window = backend.x11Window;
}
