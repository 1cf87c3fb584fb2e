/*
 * Carries out the engine's window-system interface with SDL2. Flags, positions and attributes pass
 * inward through small conversion functions, and SDL events come back as WindowSystemEvent values.
 * Windows, contexts, cursors, controllers and renderers cross as plain pointers to SDL's own
 * objects, so each goes back to the destroy, close or free call that matches it. Initialize starts
 * the graphics driver's preload, then SDL, then on X11 a load of the OpenGL library on another
 * thread. Two flags follow that load: the first SDL call that could collide with it waits for it,
 * and the library reference it leaves is given back after a window is created or at shutdown.
 */
#include "Platform/LinuxWindow/SdlWindowSystem.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <cstring>
#include "Platform/LinuxWindow/GraphicsDriverPreload.h"
#include "Platform/LinuxWindow/WindowSystem.h"

// Both parameters are plain integers, so an engine constant and an SDL enumerator of unrelated
// types can be compared, and constexpr lets the static_asserts below call it.
constexpr bool SameNumber(int32_t ours, int theirs)
{
    return ours == theirs;
}
// FromSdl copies a controller button's number into the event without a conversion, so the two
// numberings must agree. A mismatch at one of these points stops the build instead of turning one
// button into another at run time.
static_assert(SameNumber(kControllerButtonA, SDL_CONTROLLER_BUTTON_A) && SameNumber(kControllerButtonBack, SDL_CONTROLLER_BUTTON_BACK) &&
                  SameNumber(kControllerButtonGuide, SDL_CONTROLLER_BUTTON_GUIDE) && SameNumber(kControllerButtonStart, SDL_CONTROLLER_BUTTON_START) &&
                  SameNumber(kControllerButtonLeftStick, SDL_CONTROLLER_BUTTON_LEFTSTICK) && SameNumber(kControllerButtonLeftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER) &&
                  SameNumber(kControllerButtonDPadUp, SDL_CONTROLLER_BUTTON_DPAD_UP) && SameNumber(kControllerButtonDPadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
              "controller buttons are numbered as the window system numbers them");
// The same holds for controller axes, whose number shares the event field controllerAxisOrButton
// with the buttons.
static_assert(SameNumber(kControllerAxisRightX, SDL_CONTROLLER_AXIS_RIGHTX) && SameNumber(kControllerAxisTriggerLeft, SDL_CONTROLLER_AXIS_TRIGGERLEFT) &&
                  SameNumber(kControllerAxisTriggerRight, SDL_CONTROLLER_AXIS_TRIGGERRIGHT),
              "controller axes are numbered as the window system numbers them");

namespace
{
// The engine's handle is the SDL_Window pointer under another type. The cast changes no address,
// and null stays null in both directions, which is how a failed SDL_CreateWindow reaches the
// caller.
SDL_Window* ToSdl(WindowSystemWindow* window)
{
    return reinterpret_cast<SDL_Window*>(window);
}

WindowSystemWindow* FromSdl(SDL_Window* window)
{
    return reinterpret_cast<WindowSystemWindow*>(window);
}

// The switch has no default, so a compiler that checks enum switches can report an attribute added
// without its SDL counterpart. The return after it is reached only by a value that has no case.
SDL_GLattr ToSdl(GLAttribute attribute)
{
    switch (attribute)
    {
        case GLAttribute::kRedSize: return SDL_GL_RED_SIZE;
        case GLAttribute::kGreenSize: return SDL_GL_GREEN_SIZE;
        case GLAttribute::kBlueSize: return SDL_GL_BLUE_SIZE;
        case GLAttribute::kAlphaSize: return SDL_GL_ALPHA_SIZE;
        case GLAttribute::kDepthSize: return SDL_GL_DEPTH_SIZE;
        case GLAttribute::kStencilSize: return SDL_GL_STENCIL_SIZE;
        case GLAttribute::kDoubleBuffer: return SDL_GL_DOUBLEBUFFER;
        case GLAttribute::kShareWithCurrentContext: return SDL_GL_SHARE_WITH_CURRENT_CONTEXT;
        case GLAttribute::kMultisampleBuffers: return SDL_GL_MULTISAMPLEBUFFERS;
        case GLAttribute::kMultisampleSamples: return SDL_GL_MULTISAMPLESAMPLES;
        case GLAttribute::kStereo: return SDL_GL_STEREO;
        case GLAttribute::kContextProfileMask: return SDL_GL_CONTEXT_PROFILE_MASK;
        case GLAttribute::kContextMajorVersion: return SDL_GL_CONTEXT_MAJOR_VERSION;
        case GLAttribute::kContextMinorVersion: return SDL_GL_CONTEXT_MINOR_VERSION;
        case GLAttribute::kFramebufferSRGBCapable: return SDL_GL_FRAMEBUFFER_SRGB_CAPABLE;
    }
    return SDL_GL_RED_SIZE;
}

// Only the core profile's value needs translating. Sizes, counts and version numbers mean the same
// on both sides, so a major version of 4 passes through as 4.
int32_t ToSdlValue(GLAttribute attribute, int32_t value)
{
    if (attribute == GLAttribute::kContextProfileMask && value == kGLContextProfileCore)
        return SDL_GL_CONTEXT_PROFILE_CORE;
    return value;
}

// The bits are matched one by one, so the engine's flag values need not equal SDL's. A bit without
// a test here is dropped, so a new window flag needs its own line.
uint32_t ToSdlWindowFlags(uint32_t flags)
{
    uint32_t result = 0;
    if (flags & kWindowFlagFullscreenDesktop)
        result |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & kWindowFlagOpenGL)
        result |= SDL_WINDOW_OPENGL;
    if (flags & kWindowFlagShown)
        result |= SDL_WINDOW_SHOWN;
    if (flags & kWindowFlagInputFocus)
        result |= SDL_WINDOW_INPUT_FOCUS;
    if (flags & kWindowFlagMouseFocus)
        result |= SDL_WINDOW_MOUSE_FOCUS;
    if (flags & kWindowFlagResizable)
        result |= SDL_WINDOW_RESIZABLE;
    return result;
}

// A position is either a coordinate or one of two centring requests. With the display form, the
// upper 16 bits mark the request and the lower 16 hold the display:
// kWindowPositionCenteredOnDisplay | 1 centres on display 1. An ordinary coordinate such as 100
// matches neither test and is passed on unchanged.
int ToSdlPosition(int32_t position)
{
    if (position == kWindowPositionCentered)
        return SDL_WINDOWPOS_CENTERED;
    if ((position & 0xFFFF0000) == kWindowPositionCenteredOnDisplay)
        return SDL_WINDOWPOS_CENTERED_DISPLAY(position & 0xFFFF);
    return position;
}

// Window notices without a case become kOther. SDL's SIZE_CHANGED is one of them: it accompanies
// RESIZED, so a resize by the user is not reported as kResized twice.
WindowEventId FromSdlWindowEvent(uint8_t id)
{
    switch (id)
    {
        case SDL_WINDOWEVENT_MOVED: return WindowEventId::kMoved;
        case SDL_WINDOWEVENT_RESIZED: return WindowEventId::kResized;
        case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowEventId::kFocusGained;
        case SDL_WINDOWEVENT_FOCUS_LOST: return WindowEventId::kFocusLost;
        case SDL_WINDOWEVENT_CLOSE: return WindowEventId::kClose;
        default: return WindowEventId::kOther;
    }
}

// SDL's masks for shift, control, alt and GUI cover the left and the right key, so either one sets
// the engine's single bit. KMOD_LSHIFT | KMOD_CAPS becomes kKeyModShift | kKeyModCaps; modifiers
// not tested here, such as num lock, are left out.
uint32_t FromSdlModifiers(uint16_t mod)
{
    uint32_t result = 0;
    if (mod & KMOD_SHIFT)
        result |= kKeyModShift;
    if (mod & KMOD_CTRL)
        result |= kKeyModControl;
    if (mod & KMOD_ALT)
        result |= kKeyModAlt;
    if (mod & KMOD_GUI)
        result |= kKeyModGui;
    if (mod & KMOD_CAPS)
        result |= kKeyModCaps;
    return result;
}

// Reports the buttons held during a motion. Extra buttons beyond these three are dropped here,
// while a button press or release event carries SDL's button number as it is.
uint32_t FromSdlButtonState(uint32_t state)
{
    uint32_t result = 0;
    if (state & SDL_BUTTON_LMASK)
        result |= kMouseMaskLeft;
    if (state & SDL_BUTTON_MMASK)
        result |= kMouseMaskMiddle;
    if (state & SDL_BUTTON_RMASK)
        result |= kMouseMaskRight;
    return result;
}

// Copies at most 31 bytes, so the terminator always fits: a 40-byte text would be cut to 31 bytes
// with the zero at index 31. strnlen also bounds the read if the source has no terminator within
// that range. The limit counts bytes, not characters, which matters for UTF-8 if either buffer's
// size changes.
void CopyText(char (&target)[32], const char* text)
{
    const size_t length = strnlen(text, sizeof(target) - 1);
    memcpy(target, text, length);
    target[length] = '\0';
}

void FromSdl(const SDL_Event& sdl, WindowSystemEvent& event)
{
    // The reset lets a caller reuse one event object in a loop: fields that the new kind does not
    // fill return to their defaults instead of keeping the previous event's values.
    event = WindowSystemEvent();
    event.timestamp = sdl.common.timestamp;
    switch (sdl.type)
    {
        case SDL_QUIT:
            event.kind = WindowEventKind::kQuit;
            break;
        case SDL_WINDOWEVENT:
            event.kind = WindowEventKind::kWindow;
            event.windowEvent = FromSdlWindowEvent(sdl.window.event);
            // The meaning of these two depends on the notice: the new x and y for a move, the new
            // width and height for a resize.
            event.data1 = sdl.window.data1;
            event.data2 = sdl.window.data2;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // SDL's repeat mark is not carried over, so a held key's automatic repeats arrive as
            // further kKeyDown events.
            event.kind = sdl.type == SDL_KEYDOWN ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp;
            event.keySym = sdl.key.keysym.sym;
            event.keyModifiers = FromSdlModifiers(sdl.key.keysym.mod);
            break;
        case SDL_TEXTINPUT:
            event.kind = WindowEventKind::kTextInput;
            CopyText(event.text, sdl.text.text);
            break;
        case SDL_MOUSEMOTION:
            event.kind = WindowEventKind::kMouseMotion;
            event.motionState = FromSdlButtonState(sdl.motion.state);
            event.x = sdl.motion.x;
            event.y = sdl.motion.y;
            event.xrel = sdl.motion.xrel;
            event.yrel = sdl.motion.yrel;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event.kind = sdl.type == SDL_MOUSEBUTTONDOWN ? WindowEventKind::kMouseButtonDown : WindowEventKind::kMouseButtonUp;
            event.button = sdl.button.button;
            break;
        case SDL_MOUSEWHEEL:
            event.kind = WindowEventKind::kMouseWheel;
            event.wheelX = sdl.wheel.x;
            event.wheelY = sdl.wheel.y;
            break;
        case SDL_CONTROLLERAXISMOTION:
            event.kind = WindowEventKind::kControllerAxisMotion;
            // For axis and button events this is the joystick's instance id, the number
            // GetControllerInstanceId returns for an opened controller.
            event.which = sdl.caxis.which;
            event.controllerAxisOrButton = sdl.caxis.axis;
            event.controllerAxisValue = sdl.caxis.value;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            event.kind = sdl.type == SDL_CONTROLLERBUTTONDOWN ? WindowEventKind::kControllerButtonDown : WindowEventKind::kControllerButtonUp;
            event.which = sdl.cbutton.which;
            event.controllerAxisOrButton = sdl.cbutton.button;
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
            event.kind = sdl.type == SDL_CONTROLLERDEVICEADDED ? WindowEventKind::kControllerDeviceAdded : WindowEventKind::kControllerDeviceRemoved;
            // The number's meaning differs between the two kinds. For an added device it is a
            // device index, fit for IsGameController and OpenController; for a removed one it is
            // the instance id, to be compared with GetControllerInstanceId.
            event.which = sdl.cdevice.which;
            break;
        default:
            // An unknown SDL event is still delivered. PollEvent answers true for it, so a
            // caller's polling loop goes on to the events queued behind it.
            event.kind = WindowEventKind::kOther;
            break;
    }
}

// Zero is SDL's success value. A true answer means SDL has counted one reference to the library,
// which DropOwnOpenGLLibraryReference later gives back.
bool LoadOpenGLLibrary()
{
    return SDL_GL_LoadLibrary(nullptr) == 0;
}

// The object's own state is the two flags at its end; the rest lives inside SDL. It has no
// destructor of its own, so Shutdown is what ends SDL, not deleting the object.
class SdlWindowSystem final : public WindowSystem
{
public:
    bool Initialize() override
    {
        // Tells SDL that the program supplies its own main function, and so has to come before
        // SDL_Init.
        SDL_SetMainReady();
        // The driver's load overlaps SDL's start and the scripting runtime's (20-25 ms less to the
        // first frame, although the main thread then waits on the loader's lock for part of it).
        StartGraphicsDriverPreload();
        // Video before timers: the timer subsystem starts SDL's timer thread, and video's start
        // reads the X input method's compose table (half a megabyte) a character at a time through
        // stdio, which takes a lock per character once the process has a second thread (7-8 ms of
        // the start-up's CPU against under 2). That still counts where the preload does not run.
        bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_TIMER) == 0;
        // SDL's load of the OpenGL library is most of the first window's time (the screen's
        // set-up on SDL's own connection, a context and window of its own to ask for extensions);
        // on a thread beside the preload's it runs with the scripting runtime's start (12-17 ms
        // less to the first frame, after the wait at the first display query). It loads what the
        // first window would: the library SDL_OPENGL_LIBRARY names, under the same hints; the
        // context attributes, set later, only pick the visual of its extension query there, and
        // would switch it to EGL for an ES profile, which the player never asks for.
        const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
        // The driver's name is null when the start failed, hence the test before strcmp. On a
        // video driver other than X11, LoadOpenGLLibrary is not handed over, and SDL loads the
        // library when the first OpenGL window is created.
        bool x11 = driver != nullptr && strcmp(driver, "x11") == 0;
        m_OpenGLLibraryLoading = StartWindowSystemGLLoad(x11 ? &LoadOpenGLLibrary : nullptr);
        // The answer covers SDL's subsystems only. A library that cannot be loaded shows up later:
        // with a path that does not exist the start still succeeds, and creating the OpenGL window
        // fails.
        return started;
    }
    void Shutdown() override
    {
        // The order matters. The wait gets the loading thread out of SDL, the reference is dropped
        // while the video subsystem still exists, and SDL_Quit comes last because it takes that
        // subsystem down.
        SettleOpenGLLibrary();
        DropOwnOpenGLLibraryReference();
        StopGraphicsDriverPreload();
        SDL_Quit();
    }
    // The text belongs to SDL and a later error can overwrite it, so read or copy it right after
    // the call that failed.
    const char* GetError() override { return SDL_GetError(); }
    void SetHint(const char* name, const char* value) override
    {
        SettleOpenGLLibrary();
        SDL_SetHint(name, value);
    }

    WindowSystemWindow* CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) override
    {
        SettleOpenGLLibrary();
        // SDL's own load of the driver would only queue behind the preload's on the loader's lock.
        WaitForGraphicsDriverLoad();
        SDL_Window* window = SDL_CreateWindow(title, ToSdlPosition(x), ToSdlPosition(y), width, height, ToSdlWindowFlags(flags));
        // An OpenGL window holds a reference to the library of its own.
        DropOwnOpenGLLibraryReference();
        return FromSdl(window);
    }
    void DestroyWindow(WindowSystemWindow* window) override { SDL_DestroyWindow(ToSdl(window)); }
    void RaiseWindow(WindowSystemWindow* window) override { SDL_RaiseWindow(ToSdl(window)); }
    void SetWindowSize(WindowSystemWindow* window, int32_t width, int32_t height) override { SDL_SetWindowSize(ToSdl(window), width, height); }
    void SetWindowFullscreen(WindowSystemWindow* window, bool fullScreen) override
    {
        // The desktop form covers the screen at the desktop's current resolution and does not
        // switch the display mode; 0 returns to a window.
        SDL_SetWindowFullscreen(ToSdl(window), fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    int32_t GetWindowDisplayIndex(WindowSystemWindow* window) override { return SDL_GetWindowDisplayIndex(ToSdl(window)); }
    // Rows must be packed without padding, since the pitch is given as width * 4: 256 bytes for an
    // icon 64 pixels wide. SDL keeps its own copy of the icon, so the surface is freed at once and
    // the caller's pixels are needed only during the call.
    void SetWindowIcon(WindowSystemWindow* window, const uint8_t* rgba, int32_t width, int32_t height) override
    {
        // Red in the lowest byte of each little-endian 32-bit pixel, alpha in the highest.
        SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(const_cast<uint8_t*>(rgba), width, height, 32, width * 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
        if (surface == nullptr)
            return;
        SDL_SetWindowIcon(ToSdl(window), surface);
        SDL_FreeSurface(surface);
    }
    void EnableScreenSaver(bool enable) override
    {
        SettleOpenGLLibrary();
        if (enable)
            SDL_EnableScreenSaver();
        else
            SDL_DisableScreenSaver();
    }

    // On false the caller's struct is left untouched. SDL checks the version in the request before
    // it fills anything in, so that must be set before the call.
    bool GetWindowBackend(WindowSystemWindow* window, WindowBackendInfo* backend) override
    {
        SDL_SysWMinfo info;
        memset(&info, 0, sizeof(info));
        // The request names the oldest interface version whose X11 fields are read.
        info.version.major = 2;
        info.version.minor = 0;
        info.version.patch = 4;
        if (!SDL_GetWindowWMInfo(ToSdl(window), &info))
            return false;
        backend->subsystem = int32_t(info.subsystem);
        backend->isX11 = info.subsystem == SDL_SYSWM_X11;
        // Another subsystem still answers true but leaves the display and window fields as the
        // caller had them, so isX11 has to be checked before they are read.
        if (backend->isX11)
        {
            backend->x11Display = info.info.x11.display;
            backend->x11Window = uint64_t(info.info.x11.window);
        }
        return true;
    }

    // The outputs are written only on success. A refresh rate of 0 means that SDL does not know
    // it.
    bool GetDesktopDisplayMode(int32_t display, int32_t* width, int32_t* height, int32_t* refreshRate) override
    {
        SettleOpenGLLibrary();
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(display, &mode) != 0)
            return false;
        *width = mode.w;
        *height = mode.h;
        *refreshRate = mode.refresh_rate;
        return true;
    }
    // The rectangle lies in the coordinates shared by all displays: a second screen placed to the
    // right of one 1920 wide starts at x 1920.
    bool GetDisplayBounds(int32_t display, DisplayBounds* bounds) override
    {
        SettleOpenGLLibrary();
        SDL_Rect rect = {0, 0, 0, 0};
        if (SDL_GetDisplayBounds(display, &rect) != 0)
            return false;
        bounds->x = rect.x;
        bounds->y = rect.y;
        bounds->width = rect.w;
        bounds->height = rect.h;
        return true;
    }
    int32_t GetDisplayCount() override
    {
        SettleOpenGLLibrary();
        // SDL answers with a negative number on failure, and it is passed on as it is.
        return SDL_GetNumVideoDisplays();
    }
    const char* GetDisplayName(int32_t display) override
    {
        SettleOpenGLLibrary();
        return SDL_GetDisplayName(display);
    }

    // SDL stores these values and uses them for windows and contexts made later, so they have to
    // be set before CreateWindow and CreateGLContext.
    bool SetGLAttribute(GLAttribute attribute, int32_t value) override
    {
        SettleOpenGLLibrary();
        return SDL_GL_SetAttribute(ToSdl(attribute), ToSdlValue(attribute, value)) == 0;
    }
    bool GetGLAttribute(GLAttribute attribute, int32_t* value) override
    {
        SettleOpenGLLibrary();
        // SDL writes through an int pointer, so a local takes the answer and the caller's value
        // stays unchanged on failure.
        int result = 0;
        if (SDL_GL_GetAttribute(ToSdl(attribute), &result) != 0)
            return false;
        *value = result;
        return true;
    }
    // SDL also makes the new context current on the calling thread; null means that it could not
    // be made.
    WindowSystemGLContext CreateGLContext(WindowSystemWindow* window) override { return SDL_GL_CreateContext(ToSdl(window)); }
    void DeleteGLContext(WindowSystemGLContext context) override { SDL_GL_DeleteContext(context); }
    bool MakeCurrent(WindowSystemWindow* window, WindowSystemGLContext context) override { return SDL_GL_MakeCurrent(ToSdl(window), context) == 0; }
    void SwapWindow(WindowSystemWindow* window) override
    {
        SDL_GL_SwapWindow(ToSdl(window));
        // Released after the swap, so the preload lasts until a frame has been presented. This
        // runs on each later swap too, so the release has to accept repeated calls.
        ReleaseGraphicsDriverPreload();
    }
    // 0 swaps at once, 1 waits for the vertical retrace, and -1 asks for adaptive sync. False
    // means the driver refused, which is common for -1, so a caller can then try 1.
    bool SetSwapInterval(int32_t interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
    // Under GLX a non-null answer does not prove that the driver supports the function; the
    // context's version or extension list has to tell that.
    void* GetProcAddress(const char* name) override
    {
        SettleOpenGLLibrary();
        return SDL_GL_GetProcAddress(name);
    }
    WindowSystemWindow* GetCurrentWindow() override { return FromSdl(SDL_GL_GetCurrentWindow()); }
    WindowSystemGLContext GetCurrentContext() override { return SDL_GL_GetCurrentContext(); }

    int32_t ShowCursor(bool show) override
    {
        SettleOpenGLLibrary();
        return SDL_ShowCursor(show ? 1 : 0);
    }
    bool SetRelativeMouseMode(bool on) override
    {
        SettleOpenGLLibrary();
        return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
    }
    bool CaptureMouse(bool on) override
    {
        SettleOpenGLLibrary();
        return SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE) == 0;
    }
    // Unlike the icon, the cursor image brings its own pitch, so rows may be padded; a packed
    // image 4 pixels wide passes 16. The hot spot counts in pixels from the top left corner.
    WindowSystemCursor CreateColorCursor(const void* rgba, int32_t width, int32_t height, int32_t pitch, int32_t hotX, int32_t hotY) override
    {
        SettleOpenGLLibrary();
        // The surface only borrows the pixels; the cursor keeps its own copy.
        SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(const_cast<void*>(rgba), width, height, 32, pitch, 0xffu, 0xff00u, 0xff0000u, 0xff000000u);
        if (surface == nullptr)
            return nullptr;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
        // Freed whether or not the cursor was made; a null cursor then tells the caller of the
        // failure.
        SDL_FreeSurface(surface);
        return cursor;
    }
    // This is SDL's active cursor itself, not a copy. A caller that puts its own cursor in place
    // can keep this one and select it again before freeing its own.
    WindowSystemCursor GetCursor() override
    {
        SettleOpenGLLibrary();
        return SDL_GetCursor();
    }
    void SetCursor(WindowSystemCursor cursor) override
    {
        SettleOpenGLLibrary();
        SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
    }
    void FreeCursor(WindowSystemCursor cursor) override { SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor)); }
    // The caller owns the returned text and has to give it back through FreeText, because SDL's
    // allocator need not be the one behind free or delete.
    char* GetClipboardText() override
    {
        SettleOpenGLLibrary();
        return SDL_GetClipboardText();
    }
    void FreeText(char* text) override { SDL_free(text); }
    bool SetClipboardText(const char* text) override
    {
        SettleOpenGLLibrary();
        return SDL_SetClipboardText(text) == 0;
    }
    // An index of -1 with no flags lets SDL take the first render driver that works for this
    // window.
    WindowSystemRenderer CreateRenderer(WindowSystemWindow* window) override { return SDL_CreateRenderer(ToSdl(window), -1, 0); }
    void ClearAndPresent(WindowSystemRenderer renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a) override
    {
        SDL_Renderer* sdlRenderer = static_cast<SDL_Renderer*>(renderer);
        // A null renderer is accepted here and in DestroyRenderer, so the result of a failed
        // CreateRenderer can be passed along unchecked.
        if (sdlRenderer == nullptr)
            return;
        SDL_SetRenderDrawColor(sdlRenderer, r, g, b, a);
        SDL_RenderClear(sdlRenderer);
        SDL_RenderPresent(sdlRenderer);
    }
    void DestroyRenderer(WindowSystemRenderer renderer) override
    {
        if (renderer != nullptr)
            SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer));
    }

    // Takes the oldest event, gathering new ones from the system when needed. On an empty queue
    // the caller's event is left as it was.
    bool PollEvent(WindowSystemEvent& event) override
    {
        SettleOpenGLLibrary();
        SDL_Event sdl;
        if (SDL_PollEvent(&sdl) != 1)
            return false;
        FromSdl(sdl, event);
        return true;
    }
    // False covers both a timeout and an SDL failure, so the caller cannot tell them apart by the
    // result.
    bool WaitEvent(WindowSystemEvent& event, int32_t timeoutMs) override
    {
        SettleOpenGLLibrary();
        SDL_Event sdl;
        if (SDL_WaitEventTimeout(&sdl, timeoutMs) != 1)
            return false;
        FromSdl(sdl, event);
        return true;
    }
    void PumpEvents() override
    {
        SettleOpenGLLibrary();
        SDL_PumpEvents();
    }
    // Only events already in the queue are dropped; nothing new is gathered first. Releases stay
    // queued when presses are flushed, so a key-up can arrive without its key-down. Kinds without
    // a case are left alone.
    void FlushEvents(WindowEventKind kind) override
    {
        SettleOpenGLLibrary();
        switch (kind)
        {
            case WindowEventKind::kKeyDown: SDL_FlushEvent(SDL_KEYDOWN); break;
            case WindowEventKind::kMouseButtonDown: SDL_FlushEvent(SDL_MOUSEBUTTONDOWN); break;
            case WindowEventKind::kControllerButtonDown: SDL_FlushEvent(SDL_CONTROLLERBUTTONDOWN); break;
            case WindowEventKind::kControllerAxisMotion: SDL_FlushEvent(SDL_CONTROLLERAXISMOTION); break;
            default: break;
        }
    }
    bool TakeTextInput(WindowSystemEvent& event) override
    {
        SettleOpenGLLibrary();
        SDL_Event sdl;
        // The same type as lower and upper bound picks the oldest text event and leaves the others
        // in their order: from key, motion, text, wheel it takes the text, and polling then gives
        // key, motion, wheel. SDL_PeepEvents gathers nothing itself, so new text is seen only
        // after PumpEvents or a poll.
        if (SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) != 1)
            return false;
        FromSdl(sdl, event);
        return true;
    }

    bool IsGameController(int32_t deviceIndex) override
    {
        SettleOpenGLLibrary();
        return SDL_IsGameController(deviceIndex) == SDL_TRUE;
    }
    // Takes a device index, which can shift as devices come and go; the instance id of the opened
    // controller stays the same. Null means that it could not be opened, and each successful open
    // needs its own CloseController.
    WindowSystemController OpenController(int32_t deviceIndex) override
    {
        SettleOpenGLLibrary();
        return SDL_GameControllerOpen(deviceIndex);
    }
    void CloseController(WindowSystemController controller) override { SDL_GameControllerClose(static_cast<SDL_GameController*>(controller)); }
    const char* GetControllerName(WindowSystemController controller) override { return SDL_GameControllerName(static_cast<SDL_GameController*>(controller)); }
    int32_t GetControllerInstanceId(WindowSystemController controller) override
    {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(controller)));
    }

private:
    // While the preload's thread loads the OpenGL library, SDL is called from nowhere else (the
    // load creates a window, reads hints and attributes, and pumps the event queue): every call
    // here that can be the first after the start waits for it first. The calls on something the
    // window system made (a window, a context, a cursor, a controller, a text) come after one that
    // waited, and the calling thread's own error and current context are its own.
    void SettleOpenGLLibrary()
    {
        // Once the load is settled this is a single test of a flag, so it can stand at the head of
        // calls made each frame.
        if (!m_OpenGLLibraryLoading)
            return;
        m_OpenGLLibraryLoading = false;
        // False when the load failed; there is then no reference to give back.
        m_HoldsOpenGLLibrary = WaitForWindowSystemGLLoad();
    }
    // The early load counts as one reference to the library, which SDL unloads with the last.
    void DropOwnOpenGLLibraryReference()
    {
        if (m_HoldsOpenGLLibrary)
            SDL_GL_UnloadLibrary();
        // Clearing the flag makes a further call do nothing. Otherwise a second CreateWindow or
        // Shutdown would give back a reference that belongs to a window.
        m_HoldsOpenGLLibrary = false;
    }

    // Set by Initialize and cleared by the first call that waits for the loading thread.
    bool m_OpenGLLibraryLoading = false;
    // True from a successful early load until its one reference is dropped.
    bool m_HoldsOpenGLLibrary = false;
};
}

// SDL is not started yet: Initialize has to run before windows, displays or events are asked for.
WindowSystem* CreateSdlWindowSystem()
{
    return new SdlWindowSystem;
}
