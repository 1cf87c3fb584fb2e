#pragma once
// A window system in memory: windows are records, displays and controllers are what the test
// sets up, events come from a queue the test fills, and every call that matters is recorded.
#include <deque>
#include <map>
#include <string>
#include <vector>
#include "Platform/LinuxWindow/WindowSystem.h"

struct FakeWindow
{
    std::string title;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
    bool fullScreen = false;
    int32_t display = 0;
    int32_t iconWidth = 0;
    int32_t iconHeight = 0;
};

struct FakeDisplay
{
    std::string name;
    DisplayBounds bounds;
    int32_t refreshRate = 60;
};

struct FakeController
{
    int32_t instanceId = 0;
    std::string name;
    bool closed = false;
};

class FakeWindowSystem final : public WindowSystem
{
public:
    FakeWindowSystem();
    ~FakeWindowSystem() override;

    bool Initialize() override { return true; }
    void Shutdown() override {}
    const char* GetError() override { return error.c_str(); }
    void SetHint(const char* name, const char* value) override { hints[name] = value; }

    WindowSystemWindow* CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) override;
    void DestroyWindow(WindowSystemWindow* window) override;
    void RaiseWindow(WindowSystemWindow* window) override { raisedWindows.push_back(window); }
    void SetWindowSize(WindowSystemWindow* window, int32_t width, int32_t height) override;
    void SetWindowFullscreen(WindowSystemWindow* window, bool fullScreen) override;
    int32_t GetWindowDisplayIndex(WindowSystemWindow* window) override;
    void SetWindowIcon(WindowSystemWindow* window, const uint8_t* rgba, int32_t width, int32_t height) override;
    void EnableScreenSaver(bool) override {}
    bool GetWindowBackend(WindowSystemWindow* window, WindowBackendInfo* info) override;

    bool GetDesktopDisplayMode(int32_t display, int32_t* width, int32_t* height, int32_t* refreshRate) override;
    bool GetDisplayBounds(int32_t display, DisplayBounds* bounds) override;
    int32_t GetDisplayCount() override { return int32_t(displays.size()); }
    const char* GetDisplayName(int32_t display) override;

    bool SetGLAttribute(GLAttribute attribute, int32_t value) override;
    bool GetGLAttribute(GLAttribute attribute, int32_t* value) override;
    WindowSystemGLContext CreateGLContext(WindowSystemWindow* window) override;
    void DeleteGLContext(WindowSystemGLContext context) override { deletedContexts.push_back(context); }
    bool MakeCurrent(WindowSystemWindow* window, WindowSystemGLContext context) override;
    void SwapWindow(WindowSystemWindow*) override { ++swaps; }
    bool SetSwapInterval(int32_t interval) override;
    void* GetProcAddress(const char*) override { return nullptr; }
    WindowSystemWindow* GetCurrentWindow() override { return currentWindow; }
    WindowSystemGLContext GetCurrentContext() override { return currentContext; }

    int32_t ShowCursor(bool show) override;
    bool SetRelativeMouseMode(bool on) override;
    bool CaptureMouse(bool on) override;
    WindowSystemCursor CreateColorCursor(const void* rgba, int32_t width, int32_t height, int32_t pitch, int32_t hotX, int32_t hotY) override;
    WindowSystemCursor GetCursor() override { return selectedCursor; }
    void SetCursor(WindowSystemCursor cursor) override;
    void FreeCursor(WindowSystemCursor cursor) override;
    char* GetClipboardText() override;
    void FreeText(char* text) override;
    bool SetClipboardText(const char* text) override;
    WindowSystemRenderer CreateRenderer(WindowSystemWindow* window) override;
    void ClearAndPresent(WindowSystemRenderer renderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a) override;
    void DestroyRenderer(WindowSystemRenderer) override { ++destroyedRenderers; }

    bool PollEvent(WindowSystemEvent& event) override;
    bool TakeTextInput(WindowSystemEvent& event) override;
    bool WaitEvent(WindowSystemEvent& event, int32_t timeoutMs) override;
    void PumpEvents() override { ++pumps; }
    void FlushEvents(WindowEventKind kind) override;

    bool IsGameController(int32_t deviceIndex) override;
    WindowSystemController OpenController(int32_t deviceIndex) override;
    void CloseController(WindowSystemController controller) override;
    const char* GetControllerName(WindowSystemController controller) override;
    int32_t GetControllerInstanceId(WindowSystemController controller) override;

    FakeWindow& Window(WindowSystemWindow* window) { return *reinterpret_cast<FakeWindow*>(window); }

    // Set up by tests.
    std::vector<FakeDisplay> displays;
    bool refuseWindows = false;
    std::string error;
    // Highest core version (major * 10 + minor) a context can be made for; 0 makes none.
    int32_t highestGLVersion = 45;
    // PollEvent answers false once these are drained; WaitEvent answers a quit event then.
    std::deque<WindowSystemEvent> events;
    // Device index -> controller; devices absent here are no game controllers.
    std::map<int32_t, FakeController> devices;
    // What GetWindowBackend answers; a subsystem of -1 makes it fail.
    WindowBackendInfo backend;
    // The longest swap interval the context takes; -1 for one that takes none (as under a
    // virtual X server).
    int32_t longestSwapInterval = 4;

    // Recorded.
    std::map<std::string, std::string> hints;
    std::map<GLAttribute, int32_t> glAttributes;
    std::vector<GLAttribute> glAttributeOrder;
    std::vector<std::string> contextAttempts;  // "4.5", "4.4", ...
    std::vector<WindowSystemGLContext> deletedContexts;
    std::vector<int32_t> swapIntervals;
    std::vector<int32_t> showCursorCalls;
    std::vector<std::string> mouseModeCalls;  // "relative 1", "capture 0"
    std::vector<std::string> windowCalls;     // "fullscreen 1", "size 800x600"
    std::vector<WindowSystemWindow*> raisedWindows;
    WindowSystemWindow* currentWindow = nullptr;
    WindowSystemGLContext currentContext = nullptr;
    int32_t swaps = 0;
    int32_t polls = 0;
    int32_t waits = 0;
    int32_t pumps = 0;
    std::vector<WindowEventKind> flushedKinds;
    // Cursors made (pixels copied as given), selected and freed; the fake's own cursor starts
    // selected.
    struct Cursor
    {
        std::vector<uint8_t> rgba;
        int32_t width = 0;
        int32_t height = 0;
        int32_t pitch = 0;
        int32_t hotX = 0;
        int32_t hotY = 0;
    };
    std::vector<Cursor*> createdCursors;
    std::vector<WindowSystemCursor> selectedCursors;
    std::vector<WindowSystemCursor> freedCursors;
    WindowSystemCursor systemCursor = &m_SystemCursor;
    WindowSystemCursor selectedCursor = &m_SystemCursor;
    std::string clipboard;
    std::vector<std::string> rendererCalls;  // "clear 255 0 255 255"
    int32_t destroyedRenderers = 0;

private:
    std::vector<FakeWindow*> m_Windows;
    int m_Contexts = 0;
    int m_SystemCursor = 0;
};

// Installs a fake for a test's scope and removes it afterwards.
class ScopedFakeWindowSystem
{
public:
    ScopedFakeWindowSystem() { SetWindowSystem(&fake); }
    ~ScopedFakeWindowSystem() { SetWindowSystem(nullptr); }
    FakeWindowSystem fake;
};
