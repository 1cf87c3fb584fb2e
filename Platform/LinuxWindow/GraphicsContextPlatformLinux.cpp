/*
 * Supplies the OpenGL code with plain functions that look up the window system or the screen
 * manager on each call. One install call registers them in three places: the context platform, the
 * GL loader and the back buffer size query. Since nothing is cached, a hook called while its
 * provider is absent gives false or null or does nothing.
 */
#include "Platform/LinuxWindow/GraphicsContextPlatformLinux.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"

namespace
{
bool MakeWindowContextCurrent(void* window, void* context)
{
    WindowSystem* system = GetWindowSystem();
    return system != nullptr && system->MakeCurrent(static_cast<WindowSystemWindow*>(window), context);
}

void DeleteWindowContext(void* context)
{
    if (WindowSystem* system = GetWindowSystem())
        system->DeleteGLContext(context);
}

void SwapWindowBuffers(void* window)
{
    WindowSystem* system = GetWindowSystem();
    if (system != nullptr && window != nullptr)
        system->SwapWindow(static_cast<WindowSystemWindow*>(window));
}

void* CurrentWindowContext()
{
    WindowSystem* system = GetWindowSystem();
    return system != nullptr ? system->GetCurrentContext() : nullptr;
}

void* ScreenWindow()
{
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    return screen != nullptr ? screen->GetWindow() : nullptr;
}

// Lets the screen manager bring an image rendered at a smaller size onto the window before the
// buffers are swapped.
void PrepareScreenForPresent()
{
    if (ScreenManagerLinux* screen = GetScreenManagerLinuxPtr())
        screen->BlitDownscaledViewport();
}

void* WindowProcAddress(const char* name)
{
    WindowSystem* system = GetWindowSystem();
    return system != nullptr ? system->GetProcAddress(name) : nullptr;
}

// On false the outputs are left untouched. A width or height of zero or less counts as no size.
bool ScreenBackBufferSize(int32_t& width, int32_t& height)
{
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    if (screen == nullptr || screen->GetWidth() <= 0 || screen->GetHeight() <= 0)
        return false;
    width = screen->GetWidth();
    height = screen->GetHeight();
    return true;
}
} // namespace

void InstallLinuxGraphicsContextPlatform()
{
    // Starts from a default value, so hooks not assigned below keep their defaults.
    GraphicsContextPlatform platform = GraphicsContextPlatform();
    platform.makeCurrent = &MakeWindowContextCurrent;
    platform.deleteContext = &DeleteWindowContext;
    platform.swapWindow = &SwapWindowBuffers;
    platform.currentContext = &CurrentWindowContext;
    platform.screenWindow = &ScreenWindow;
    platform.prepareForPresent = &PrepareScreenForPresent;
    SetGraphicsContextPlatform(&platform);
    // The loader gets the current-context query as well as the lookup, the same function the
    // platform uses, so both see the same context.
    SetGLLoader(&WindowProcAddress, &CurrentWindowContext);
    SetBackBufferSizeQueryGLES(&ScreenBackBufferSize);
}
