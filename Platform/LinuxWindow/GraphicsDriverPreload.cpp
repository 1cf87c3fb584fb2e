#include "Platform/LinuxWindow/GraphicsDriverPreload.h"
#include <GL/glx.h>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <strings.h>
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
// Xlib and GLX are reached through the loader: the player links neither, the window system
// opens them at run time. Only the types and constants come from their headers.
typedef Status (*XInitThreadsFunction)();
typedef Display* (*XOpenDisplayFunction)(const char* name);
typedef int (*XCloseDisplayFunction)(Display* display);
typedef const char* (*QueryExtensionsFunction)(Display* display, int screen);

struct Preload
{
    Thread thread;
    Semaphore loaded;   // signalled once, when the driver's load has ended (well or not)
    Semaphore release;  // signalled once, when the preload's connection may go
    std::atomic<bool> releasePending{false};
    bool started = false;
    bool loadAwaited = false;
    // The window system's load of its OpenGL library, on a thread of its own beside this one's
    // screen set-up; the result is read after the thread has been waited for.
    Thread windowSystemGLThread;
    bool (*windowSystemGLLoad)() = nullptr;
    bool windowSystemGLLoaded = false;
    bool windowSystemGLRunning = false;
    void* xlib = nullptr;
    void* gl = nullptr;
    Display* display = nullptr;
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

template <typename Function>
Function Find(void* library, const char* name)
{
    return reinterpret_cast<Function>(dlsym(library, name));
}

void CloseLibrary(void*& library)
{
    if (library != nullptr)
        dlclose(library);
    library = nullptr;
}

// The first question about a screen loads the screen's driver and sets it up.
void LoadDriver()
{
    s_Preload.gl = dlopen(OpenGLLibraryName(), RTLD_NOW | RTLD_LOCAL);
    auto openDisplay = Find<XOpenDisplayFunction>(s_Preload.xlib, "XOpenDisplay");
    if (s_Preload.gl == nullptr || openDisplay == nullptr)
        return;
    auto queryExtensions = Find<QueryExtensionsFunction>(s_Preload.gl, "glXQueryExtensionsString");
    if (queryExtensions == nullptr)
        return;
    s_Preload.display = openDisplay(nullptr);
    if (s_Preload.display != nullptr)
        (void)queryExtensions(s_Preload.display, DefaultScreen(s_Preload.display));
}

void CloseConnection()
{
    Display* display = s_Preload.display;
    if (display == nullptr)
        return;
    if (auto closeDisplay = Find<XCloseDisplayFunction>(s_Preload.xlib, "XCloseDisplay"))
        (void)closeDisplay(display);
    s_Preload.display = nullptr;
}

void* WindowSystemGLLoadMain(void*)
{
    s_Preload.windowSystemGLLoaded = s_Preload.windowSystemGLLoad();
    return nullptr;
}

void* PreloadMain(void*)
{
    LoadDriver();
    (void)s_Preload.loaded.Signal();
    // The connection keeps the screen's driver set up for the first window's context; a failed
    // wait (logged by the semaphore) only lets it go early.
    (void)s_Preload.release.WaitForSignal();
    CloseConnection();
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
    auto initThreads = Find<XInitThreadsFunction>(s_Preload.xlib, "XInitThreads");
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
    s_Preload.releasePending.store(true);
    s_Preload.started = s_Preload.thread.Run(&PreloadMain, nullptr);
    if (!s_Preload.started)
    {
        s_Preload.releasePending.store(false);
        CloseLibrary(s_Preload.xlib);
    }
}

void WaitForGraphicsDriverLoad()
{
    if (!s_Preload.started || s_Preload.loadAwaited)
        return;
    s_Preload.loadAwaited = true;
    // A failed wait is logged by the semaphore; the window's own load then queues on the loader.
    (void)s_Preload.loaded.WaitForSignal();
}

bool StartWindowSystemGLLoad(bool (*load)())
{
    // Only beside the preload: its start has told Xlib of the threads before the window system
    // opened its connection, which this load then shares with the main thread.
    if (!s_Preload.started || s_Preload.windowSystemGLRunning || load == nullptr)
        return false;
    s_Preload.windowSystemGLLoad = load;
    s_Preload.windowSystemGLLoaded = false;
    s_Preload.windowSystemGLThread.SetName("WindowSystemGLLoad");
    s_Preload.windowSystemGLRunning = s_Preload.windowSystemGLThread.Run(&WindowSystemGLLoadMain, nullptr);
    return s_Preload.windowSystemGLRunning;
}

bool WaitForWindowSystemGLLoad()
{
    if (!s_Preload.windowSystemGLRunning)
        return false;
    // The waiting thread just waits: heap pages touched ahead of its allocations stay resident
    // whether the start-up uses them or not (about 10 MiB of the sample game's peak at its first
    // present) and bring the first frame no sooner.
    s_Preload.windowSystemGLThread.WaitForExit(false);
    s_Preload.windowSystemGLRunning = false;
    return s_Preload.windowSystemGLLoaded;
}

void ReleaseGraphicsDriverPreload()
{
    if (s_Preload.releasePending.load(std::memory_order_relaxed) && s_Preload.releasePending.exchange(false))
        (void)s_Preload.release.Signal();
}

void StopGraphicsDriverPreload()
{
    if (!s_Preload.started)
        return;
    ReleaseGraphicsDriverPreload();
    // A load started and never waited for (a start that failed before its first window) is
    // run to its end: it uses the library closed below.
    (void)WaitForWindowSystemGLLoad();
    s_Preload.thread.WaitForExit(false);
    s_Preload.started = false;
    // A signal nobody took would answer the next start's waits early.
    (void)s_Preload.loaded.TakeAllSignals();
    (void)s_Preload.release.TakeAllSignals();
    s_Preload.loadAwaited = false;
    CloseLibrary(s_Preload.gl);
    CloseLibrary(s_Preload.xlib);
}
