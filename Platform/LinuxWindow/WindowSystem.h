#pragma once
// The one door to the window system: windows, OpenGL contexts, displays, the mouse cursor and
// the event queue. Every call is a thin pass-through so that the decisions above it (window
// flags, context versions, the event dispatch) can run on a fake in tests; only the SDL
// implementation includes the window system's headers.
// Threads: main thread only (the thread that initialised the window system's video).
#include <cstdint>

struct WindowSystemWindow;  // opaque: the window system's window
typedef void* WindowSystemGLContext;
typedef void* WindowSystemController;
typedef void* WindowSystemCursor;    // opaque: the window system's cursor
typedef void* WindowSystemRenderer;  // opaque: a 2D renderer of one window

enum WindowFlags : uint32_t
{
    kWindowFlagFullscreenDesktop = 1u << 0,
    kWindowFlagOpenGL = 1u << 1,
    kWindowFlagShown = 1u << 2,
    kWindowFlagInputFocus = 1u << 3,
    kWindowFlagMouseFocus = 1u << 4,
    kWindowFlagResizable = 1u << 5,
};

// Window positions: a plain number is a pixel position; these ask the window system to centre.
constexpr int32_t kWindowPositionCentered = INT32_MIN;
// Centred on one display: kWindowPositionCenteredOnDisplay | display.
constexpr int32_t kWindowPositionCenteredOnDisplay = 0x2FFF0000;

enum class GLAttribute : int32_t
{
    kRedSize,
    kGreenSize,
    kBlueSize,
    kAlphaSize,
    kDepthSize,
    kStencilSize,
    kDoubleBuffer,
    kShareWithCurrentContext,
    kMultisampleBuffers,
    kMultisampleSamples,
    kStereo,
    kContextProfileMask,
    kContextMajorVersion,
    kContextMinorVersion,
    kFramebufferSRGBCapable,
};
constexpr int32_t kGLContextProfileCore = 1;

enum class WindowEventKind : uint32_t
{
    kOther,
    kQuit,
    kWindow,
    kKeyDown,
    kKeyUp,
    kTextInput,
    kMouseMotion,
    kMouseButtonDown,
    kMouseButtonUp,
    kMouseWheel,
    kControllerAxisMotion,
    kControllerButtonDown,
    kControllerButtonUp,
    kControllerDeviceAdded,
    kControllerDeviceRemoved,
};

enum class WindowEventId : uint8_t
{
    kOther,
    kMoved,
    kResized,
    kFocusGained,
    kFocusLost,
    kClose,
};

// Key modifier bits as the window system reports them on a key event.
enum KeyModifierBits : uint32_t
{
    kKeyModShift = 1u << 0,
    kKeyModControl = 1u << 1,
    kKeyModAlt = 1u << 2,
    kKeyModGui = 1u << 3,
    kKeyModCaps = 1u << 4,
};

// Buttons held during a mouse motion.
enum MouseButtonMask : uint32_t
{
    kMouseMaskLeft = 1u << 0,
    kMouseMaskMiddle = 1u << 1,
    kMouseMaskRight = 1u << 2,
};

// The window system's game-controller numbering (checked against it where it is included).
enum ControllerButton : int32_t
{
    kControllerButtonA = 0,
    kControllerButtonB = 1,
    kControllerButtonX = 2,
    kControllerButtonY = 3,
    kControllerButtonBack = 4,
    kControllerButtonGuide = 5,
    kControllerButtonStart = 6,
    kControllerButtonLeftStick = 7,
    kControllerButtonRightStick = 8,
    kControllerButtonLeftShoulder = 9,
    kControllerButtonRightShoulder = 10,
    kControllerButtonDPadUp = 11,
    kControllerButtonDPadDown = 12,
    kControllerButtonDPadLeft = 13,
    kControllerButtonDPadRight = 14,
};

enum ControllerAxis : int32_t
{
    kControllerAxisLeftX = 0,
    kControllerAxisLeftY = 1,
    kControllerAxisRightX = 2,
    kControllerAxisRightY = 3,
    kControllerAxisTriggerLeft = 4,
    kControllerAxisTriggerRight = 5,
};

// Window-system mouse button numbers: 1 left, 2 middle, 3 right, 4 and 5 the side buttons.
// Controller buttons and axes use the window system's game-controller numbering.
struct WindowSystemEvent
{
    WindowEventKind kind = WindowEventKind::kOther;
    uint32_t timestamp = 0;
    WindowEventId windowEvent = WindowEventId::kOther;
    int32_t data1 = 0;
    int32_t data2 = 0;
    // Key events: the window system's key code and modifier bits.
    int32_t keySym = 0;
    uint32_t keyModifiers = 0;
    // Text input: UTF-8, terminated.
    char text[32] = {};
    // Mouse motion.
    uint32_t motionState = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t xrel = 0;
    int32_t yrel = 0;
    // Mouse button.
    uint8_t button = 0;
    // Wheel.
    int32_t wheelX = 0;
    int32_t wheelY = 0;
    // Controllers: device index for "added", instance id for the others.
    int32_t which = 0;
    uint8_t controllerAxisOrButton = 0;
    int16_t controllerAxisValue = 0;
};

struct DisplayBounds
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The windowing system under a window: the window system's own backend number, and the X11
// display and window when that backend is X11.
struct WindowBackendInfo
{
    int32_t subsystem = 0;
    bool isX11 = false;
    void* x11Display = nullptr;
    uint64_t x11Window = 0;
};

class WindowSystem
{
public:
    virtual ~WindowSystem() {}

    // Set-up and shut-down: timer, video and game controllers.
    [[nodiscard]] virtual bool Initialize() = 0;
    virtual void Shutdown() = 0;
    // The window system's text for its last failure.
    virtual const char* GetError() = 0;
    virtual void SetHint(const char* name, const char* value) = 0;

    // Windows.
    virtual WindowSystemWindow* CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) = 0;
    virtual void DestroyWindow(WindowSystemWindow* window) = 0;
    virtual void RaiseWindow(WindowSystemWindow* window) = 0;
    virtual void SetWindowSize(WindowSystemWindow* window, int32_t width, int32_t height) = 0;
    virtual void SetWindowFullscreen(WindowSystemWindow* window, bool fullScreen) = 0;
    virtual int32_t GetWindowDisplayIndex(WindowSystemWindow* window) = 0;
    // RGBA rows, red in the lowest byte of each pixel.
    virtual void SetWindowIcon(WindowSystemWindow* window, const uint8_t* rgba, int32_t width, int32_t height) = 0;
    virtual void EnableScreenSaver(bool enable) = 0;
    // False when the window system cannot say.
    [[nodiscard]] virtual bool GetWindowBackend(WindowSystemWindow* window, WindowBackendInfo* info) = 0;

    // Displays.
    [[nodiscard]] virtual bool GetDesktopDisplayMode(int32_t display, int32_t* width, int32_t* height, int32_t* refreshRate) = 0;
    [[nodiscard]] virtual bool GetDisplayBounds(int32_t display, DisplayBounds* bounds) = 0;
    virtual int32_t GetDisplayCount() = 0;
    // Null when the display has no name.
    virtual const char* GetDisplayName(int32_t display) = 0;

    // OpenGL.
    [[nodiscard]] virtual bool SetGLAttribute(GLAttribute attribute, int32_t value) = 0;
    [[nodiscard]] virtual bool GetGLAttribute(GLAttribute attribute, int32_t* value) = 0;
    virtual WindowSystemGLContext CreateGLContext(WindowSystemWindow* window) = 0;
    virtual void DeleteGLContext(WindowSystemGLContext context) = 0;
    [[nodiscard]] virtual bool MakeCurrent(WindowSystemWindow* window, WindowSystemGLContext context) = 0;
    virtual void SwapWindow(WindowSystemWindow* window) = 0;
    [[nodiscard]] virtual bool SetSwapInterval(int32_t interval) = 0;
    virtual void* GetProcAddress(const char* name) = 0;
    virtual WindowSystemWindow* GetCurrentWindow() = 0;
    virtual WindowSystemGLContext GetCurrentContext() = 0;

    // Mouse.
    virtual int32_t ShowCursor(bool show) = 0;
    [[nodiscard]] virtual bool SetRelativeMouseMode(bool on) = 0;
    [[nodiscard]] virtual bool CaptureMouse(bool on) = 0;
    // A colour cursor from RGBA rows (red in the lowest byte, alpha in the highest); null when
    // the window system refused it.
    virtual WindowSystemCursor CreateColorCursor(const void* rgba, int32_t width, int32_t height, int32_t pitch, int32_t hotX, int32_t hotY) = 0;
    // The cursor selected now (the window system's own until one is set).
    virtual WindowSystemCursor GetCursor() = 0;
    // Selecting null leaves the cursor as it is.
    virtual void SetCursor(WindowSystemCursor cursor) = 0;
    virtual void FreeCursor(WindowSystemCursor cursor) = 0;

    // Clipboard text, UTF-8. GetClipboardText answers a copy to release with FreeText (null
    // when there is none); SetClipboardText is false when the window system refused it.
    virtual char* GetClipboardText() = 0;
    virtual void FreeText(char* text) = 0;
    [[nodiscard]] virtual bool SetClipboardText(const char* text) = 0;

    // A small 2D renderer of one window: clear to one colour and show it.
    virtual WindowSystemRenderer CreateRenderer(WindowSystemWindow* window) = 0;
    virtual void ClearAndPresent(WindowSystemRenderer renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
    virtual void DestroyRenderer(WindowSystemRenderer renderer) = 0;

    // Events. PollEvent takes the next event; TakeTextInput takes only a pending text event.
    [[nodiscard]] virtual bool PollEvent(WindowSystemEvent& event) = 0;
    [[nodiscard]] virtual bool TakeTextInput(WindowSystemEvent& event) = 0;
    // Sleeps until an event is pending or the time has passed; false on time-out.
    [[nodiscard]] virtual bool WaitEvent(WindowSystemEvent& event, int32_t timeoutMs) = 0;
    virtual void PumpEvents() = 0;
    // Drops the pending events of one kind.
    virtual void FlushEvents(WindowEventKind kind) = 0;

    // Game controllers.
    virtual bool IsGameController(int32_t deviceIndex) = 0;
    virtual WindowSystemController OpenController(int32_t deviceIndex) = 0;
    virtual void CloseController(WindowSystemController controller) = 0;
    // Null when the controller has no name.
    virtual const char* GetControllerName(WindowSystemController controller) = 0;
    virtual int32_t GetControllerInstanceId(WindowSystemController controller) = 0;
};

// The process's window system; null until one is installed. The player installs the SDL one
// at start; tests install fakes.
WindowSystem* GetWindowSystem();
void SetWindowSystem(WindowSystem* system);
