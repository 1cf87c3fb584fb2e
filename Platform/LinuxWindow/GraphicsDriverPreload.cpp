#include "Platform/LinuxWindow/GraphicsDriverPreload.h"
#include <dlfcn.h>
#include <cstdlib>
#include <strings.h>
#include "Runtime/Jobs/Thread.h"

namespace
{
// Xlib and GLX are reached through the loader: the player links neither, the window system
// opens them at run time.
typedef int (*XInitThreadsFunction)();
typedef void* (*XOpenDisplayFunction)(const char* name);
typedef int (*XDefaultScreenFunction)(void* display);
typedef int (*XCloseDisplayFunction)(void* display);
typedef const char* (*QueryExtensionsFunction)(void* display, int screen);

struct Preload
{
    Thread thread;
    void* xlib = nullptr;
    void* gl = nullptr;
    void* display = nullptr;
    bool started = false;
};
Preload s_Preload;

// The window system's own choice of driver: X11 unless another one is asked for first.
bool WindowSystemWillUseX11()
{
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return false;
    const char* driver = getenv("SDL_VIDEODRIVER");
    return driver == nullptr || *driver == '\0' || strncasecmp(driver, "x11", 3) == 0;
}

// The library the window system loads for its OpenGL windows.
const char* OpenGLLibraryName()
{
    const char* name = getenv("SDL_OPENGL_LIBRARY");
    return name != nullptr && *name != '\0' ? name : "libGL.so.1";
}

void CloseLibrary(void*& library)
{
    if (library != nullptr)
        dlclose(library);
    library = nullptr;
}

void* PreloadMain(void*)
{
    auto openDisplay = reinterpret_cast<XOpenDisplayFunction>(dlsym(s_Preload.xlib, "XOpenDisplay"));
    auto defaultScreen = reinterpret_cast<XDefaultScreenFunction>(dlsym(s_Preload.xlib, "XDefaultScreen"));
    s_Preload.gl = dlopen(OpenGLLibraryName(), RTLD_NOW | RTLD_LOCAL);
    if (s_Preload.gl == nullptr || openDisplay == nullptr || defaultScreen == nullptr)
        return nullptr;
    auto queryExtensions = reinterpret_cast<QueryExtensionsFunction>(dlsym(s_Preload.gl, "glXQueryExtensionsString"));
    if (queryExtensions == nullptr)
        return nullptr;
    s_Preload.display = openDisplay(nullptr);
    // The first question about a screen loads the screen's driver and sets it up.
    if (s_Preload.display != nullptr)
        (void)queryExtensions(s_Preload.display, defaultScreen(s_Preload.display));
    return nullptr;
}
}

void StartGraphicsDriverPreload()
{
    if (s_Preload.started || !WindowSystemWillUseX11())
        return;
    s_Preload.xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (s_Preload.xlib == nullptr)
        return;
    // Two threads are about to use Xlib, each on its own connection: it must know before either
    // opens one.
    auto initThreads = reinterpret_cast<XInitThreadsFunction>(dlsym(s_Preload.xlib, "XInitThreads"));
    if (initThreads == nullptr || initThreads() == 0)
    {
        CloseLibrary(s_Preload.xlib);
        return;
    }
    // The window system's start may fork (the message bus's autolaunch) while this thread is
    // inside the loader: the C library gives the child a fresh loader lock, and the driver's
    // libraries install no fork handlers, so the child, which only starts the launcher, has
    // nothing of this thread's to wait for.
    s_Preload.thread.SetName("GraphicsDriverPreload");
    s_Preload.started = s_Preload.thread.Run(&PreloadMain, nullptr);
    if (!s_Preload.started)
        CloseLibrary(s_Preload.xlib);
}

void FinishGraphicsDriverPreload()
{
    if (s_Preload.started)
        s_Preload.thread.WaitForExit(false);
}

void ReleaseGraphicsDriverPreload()
{
    if (!s_Preload.started)
        return;
    s_Preload.thread.WaitForExit(false);
    s_Preload.started = false;
    if (s_Preload.display != nullptr)
        if (auto closeDisplay = reinterpret_cast<XCloseDisplayFunction>(dlsym(s_Preload.xlib, "XCloseDisplay")))
            (void)closeDisplay(s_Preload.display);
    s_Preload.display = nullptr;
    CloseLibrary(s_Preload.gl);
    CloseLibrary(s_Preload.xlib);
}
