#include "Platform/LinuxWindow/GraphicsDriverPreload.h"
#include <GL/glx.h>
#include <GL/glext.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <strings.h>
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/SystemHeapSetup.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
// Xlib and GLX are reached through the loader: the player links neither, the window system
// opens them at run time. Only the types and constants come from their headers.
typedef Status (*XInitThreadsFunction)();
typedef Display* (*XOpenDisplayFunction)(const char* name);
typedef int (*XCloseDisplayFunction)(Display* display);
typedef int (*XFreeFunction)(void* data);
typedef const char* (*QueryExtensionsFunction)(Display* display, int screen);
typedef const char* (*GetClientStringFunction)(Display* display, int name);
typedef void (*DestroyContextFunction)(Display* display, GLXContext context);

struct Preload
{
    Thread thread;
    Semaphore loaded;   // signalled once, when the driver's load has ended (well or not)
    Semaphore release;  // signalled once, when the warm-up's context may go
    std::atomic<bool> releasePending{false};
    bool started = false;
    bool loadAwaited = false;
    // The window system's load of its OpenGL library, on a thread of its own beside this one's
    // screen set-up and warm-up; the result is read after the thread has been waited for.
    Thread windowSystemGLThread;
    bool (*windowSystemGLLoad)() = nullptr;
    bool windowSystemGLLoaded = false;
    bool windowSystemGLRunning = false;
    std::atomic<bool> windowSystemGLEnded{false};
    void* xlib = nullptr;
    void* gl = nullptr;
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXPbuffer surface = 0;
};
Preload s_Preload;

// A little under what the main thread's start-up takes from the C heap between its wait for the
// library's load and its first scene (29 MiB in the sample game), and under the heap's mapping
// threshold. Pages the start-up then leaves untouched stay resident: the bound keeps them few.
const size_t kHeapFaultInWhileWaiting = 24u << 20;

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

template <typename Function>
Function FindGL(PFNGLXGETPROCADDRESSPROC getProcAddress, const char* name)
{
    return reinterpret_cast<Function>(getProcAddress(reinterpret_cast<const GLubyte*>(name)));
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

// Mesa builds its compiler's built-in functions at a process's first compile and keeps them while
// a context that compiled lives. Other drivers are left alone: what would help them is not known.
void WarmShaderCompiler()
{
    Display* display = s_Preload.display;
    auto clientString = Find<GetClientStringFunction>(s_Preload.gl, "glXGetClientString");
    auto getProcAddress = Find<PFNGLXGETPROCADDRESSPROC>(s_Preload.gl, "glXGetProcAddressARB");
    if (display == nullptr || clientString == nullptr || getProcAddress == nullptr)
        return;
    const char* vendor = clientString(display, GLX_VENDOR);
    if (vendor == nullptr || strstr(vendor, "Mesa") == nullptr)
        return;
    auto chooseConfig = Find<PFNGLXCHOOSEFBCONFIGPROC>(s_Preload.gl, "glXChooseFBConfig");
    auto createContext = Find<PFNGLXCREATENEWCONTEXTPROC>(s_Preload.gl, "glXCreateNewContext");
    auto createSurface = Find<PFNGLXCREATEPBUFFERPROC>(s_Preload.gl, "glXCreatePbuffer");
    auto makeCurrent = Find<PFNGLXMAKECONTEXTCURRENTPROC>(s_Preload.gl, "glXMakeContextCurrent");
    auto freeX = Find<XFreeFunction>(s_Preload.xlib, "XFree");
    auto createShader = FindGL<PFNGLCREATESHADERPROC>(getProcAddress, "glCreateShader");
    auto shaderSource = FindGL<PFNGLSHADERSOURCEPROC>(getProcAddress, "glShaderSource");
    auto compileShader = FindGL<PFNGLCOMPILESHADERPROC>(getProcAddress, "glCompileShader");
    auto deleteShader = FindGL<PFNGLDELETESHADERPROC>(getProcAddress, "glDeleteShader");
    if (chooseConfig == nullptr || createContext == nullptr || createSurface == nullptr || makeCurrent == nullptr ||
        freeX == nullptr || createShader == nullptr || shaderSource == nullptr || compileShader == nullptr || deleteShader == nullptr)
        return;

    // A configuration the server lists for off-screen surfaces, and a legacy context on it: what
    // every GLX server offers, so that no request raises an X error (whose default handling ends
    // the process).
    const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int configCount = 0;
    GLXFBConfig* configs = chooseConfig(display, DefaultScreen(display), configAttributes, &configCount);
    if (configs == nullptr)
        return;
    if (configCount > 0)
    {
        const int surfaceAttributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        s_Preload.context = createContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        if (s_Preload.context != nullptr)
            s_Preload.surface = createSurface(display, configs[0], surfaceAttributes);
    }
    freeX(configs);
    if (s_Preload.surface == 0 || !makeCurrent(display, s_Preload.surface, s_Preload.surface, s_Preload.context))
        return;
    static const char* const kSource = "#version 110\nvoid main() { gl_Position = vec4(1.0); }\n";
    GLuint shader = createShader(GL_VERTEX_SHADER);
    shaderSource(shader, 1, &kSource, nullptr);
    compileShader(shader);
    deleteShader(shader);
    (void)makeCurrent(display, None, None, nullptr);
}

void CloseConnection()
{
    Display* display = s_Preload.display;
    if (display == nullptr)
        return;
    if (s_Preload.surface != 0)
        if (auto destroySurface = Find<PFNGLXDESTROYPBUFFERPROC>(s_Preload.gl, "glXDestroyPbuffer"))
            destroySurface(display, s_Preload.surface);
    if (s_Preload.context != nullptr)
        if (auto destroyContext = Find<DestroyContextFunction>(s_Preload.gl, "glXDestroyContext"))
            destroyContext(display, s_Preload.context);
    if (auto closeDisplay = Find<XCloseDisplayFunction>(s_Preload.xlib, "XCloseDisplay"))
        (void)closeDisplay(display);
    s_Preload.surface = 0;
    s_Preload.context = nullptr;
    s_Preload.display = nullptr;
}

void* WindowSystemGLLoadMain(void*)
{
    s_Preload.windowSystemGLLoaded = s_Preload.windowSystemGLLoad();
    s_Preload.windowSystemGLEnded.store(true, std::memory_order_release);
    return nullptr;
}

void* PreloadMain(void*)
{
    LoadDriver();
    (void)s_Preload.loaded.Signal();
    WarmShaderCompiler();
    // A failed wait (logged by the semaphore) only ends the warm-up early.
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
    s_Preload.windowSystemGLEnded.store(false, std::memory_order_relaxed);
    s_Preload.windowSystemGLThread.SetName("WindowSystemGLLoad");
    s_Preload.windowSystemGLRunning = s_Preload.windowSystemGLThread.Run(&WindowSystemGLLoadMain, nullptr);
    return s_Preload.windowSystemGLRunning;
}

bool WaitForWindowSystemGLLoad()
{
    if (!s_Preload.windowSystemGLRunning)
        return false;
    // The waiting thread has nothing else to do until the load ends: it takes the page faults of
    // the heap memory its next allocations will use (about 3 microseconds a page on a virtual
    // machine; 2-6 ms less to the sample game's first frame). It stops as the load ends, so it
    // waits no longer than it would have.
    (void)FaultInThreadSystemHeapWhile(kHeapFaultInWhileWaiting, [] { return !s_Preload.windowSystemGLEnded.load(std::memory_order_acquire); });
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
