#pragma once
// Windows and OpenGL contexts made through the window system: the main window with its icon,
// the OpenGL attribute set, context creation that steps down through the core versions, the
// graphics-context records the OpenGL device owns, and vertical sync.
// Threads: main thread only.
#include <cstdint>
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/GfxDevice/opengles/GraphicsContextGLES.h"

// One graphics context and the window it draws to: the OpenGL device's own record, so that the
// main window's context made here is the device's master without a copy. Owned by the OpenGL
// device, which deletes the context and frees the record.
using GLContext = GraphicsContextRecord;
inline WindowSystemWindow* WindowOf(const GLContext& context) { return static_cast<WindowSystemWindow*>(context.window); }

// The OpenGL device's numbering of core versions: 5 is 3.2, 6 is 3.3, 7 to 12 are 4.0 to 4.5.
enum GLLevel : int32_t
{
    kGLLevelNone = 0,
    kGLLevelCore32 = 5,
    kGLLevelCore33 = 6,
    kGLLevelCore45 = 12,
};
// 0 when the pair is no core level.
int32_t GLLevelFromVersion(int32_t major, int32_t minor);
void GLVersionFromLevel(int32_t level, int32_t* major, int32_t* minor);

[[nodiscard]] bool InitializeSDL();
void ShutdownSDL();

// Icon path may be null. x and y both 0 centre the window. Null when the window system failed.
WindowSystemWindow* CreateMainSDLWindow(const char* title, const char* iconPath, int32_t x, int32_t y, int32_t width, int32_t height, bool fullScreen, bool resizable);
WindowSystemWindow* CreateCenteredSDLWindow(const char* title, int32_t width, int32_t height);
WindowSystemWindow* CreateDisplaySDLWindow(const char* title, int32_t width, int32_t height, int32_t display, bool fullScreen);

void SetDefaultGLAttributes(bool stereo);
// Linear colour space draws with sRGB writes: the window's framebuffer must be able to take them.
void SetFramebufferSRGBAttribute(bool linearColorSpace);
// A level outside 5 to 12 becomes 12.
void SetGLContextVersion(int32_t level);
// The level of the version attributes now set; 0 when they name no core level.
int32_t GetContextGLLevel();
// Null when not even OpenGL 3.2 core can be had. The new context is not left current.
WindowSystemGLContext CreateGLContext(WindowSystemWindow* window);

// The level argument is not used: the attributes set decide.
GLContext* CreateGraphicsContextForWindow(int32_t level, WindowSystemWindow* window);
void CreateMainGraphicsContext(int32_t level, WindowSystemWindow* window);
void RefreshCurrentGraphicsContext(GLContext* context);
void SetSkipGraphicsContexts(bool skip);
void SetVSyncCount(GLContext* context, int32_t count);
// Finds the longest swap interval the current context accepts, trying from the highest vsync
// count down, and stores it as the device's maximum swap interval: 0 when the context takes none
// (a virtual X server refuses every one), so that frame pacing keeps the count in software.
void DetectMaxSwapInterval();

// A second context for the window that shares objects with the context current now (made with
// the master current, it sees the master's objects), cleared to opaque black and left current
// on the window. Null when it could not be made. The level is not used: the attributes decide.
GLContext* CreateSharedGraphicsContext(int32_t level, WindowSystemWindow* window);

// The master context (made on the main window) and the current one, with the level of the
// master context: the OpenGL device's handles, seen from the window layer.
GLContext* GetMasterWindowGLContext();
void SetMasterWindowGLContext(GLContext* context);
GLContext* GetCurrentWindowGLContext();
void SetCurrentWindowGLContext(GLContext* context);
int32_t GetMasterWindowGLContextLevel();

// What the Vulkan device needs to make its surface: the main window's X11 display and window.
struct X11WindowInfo
{
    int32_t kind = 0;  // 1 X11, 0 unknown
    void* display = nullptr;
    uint64_t window = 0;
};
// Leaves kind 0, with a console message, when the window is not on X11 or cannot be asked.
void GetX11WindowInfo(X11WindowInfo& out, WindowSystemWindow* window);

// Hooks of the OpenGL device's context code.
// Makes the current graphics context current; false when there is none or it failed.
bool ActivateCurrentGraphicsContext();
// A threaded device's render thread takes the context: leave none current here.
void ReleaseGraphicsContextWhenThreaded();
