/*
 * Answers window system calls from plain data, with no real window or graphics context behind
 * them. Tests fill the displays, devices and events first; the code under test then gets pointers
 * to heap or map records, which later calls cast back to read or change. Many calls also append to
 * lists such as windowCalls and swapIntervals, which tests compare afterwards. Destroying a window
 * or freeing a cursor only notes the request: the records live until the destructor, so a test can
 * still inspect them.
 */
#include "Platform/LinuxWindow/Tests/FakeWindowSystem.h"
#include <cstdint>
#include <cstdlib>
#include <cstring>

FakeWindowSystem::FakeWindowSystem() = default;

FakeWindowSystem::~FakeWindowSystem()
{
    // The one place where window records are deleted. References obtained through Window()
    // therefore hold for as long as the fake does.
    for (FakeWindow* window : m_Windows)
        delete window;
    for (Cursor* cursor : createdCursors)
        delete cursor;
}

WindowSystemWindow* FakeWindowSystem::CreateWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags)
{
    // A refusal leaves no record behind and sets the text that GetError returns.
    if (refuseWindows)
    {
        error = "No available video device";
        return nullptr;
    }
    FakeWindow* window = new FakeWindow;
    window->title = title;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->flags = flags;
    // Derived from the flags once. SetWindowFullscreen later changes fullScreen alone, so flags
    // keeps the value given at creation.
    window->fullScreen = (flags & kWindowFlagFullscreenDesktop) != 0;
    m_Windows.push_back(window);
    return reinterpret_cast<WindowSystemWindow*>(window);
}

void FakeWindowSystem::DestroyWindow(WindowSystemWindow* window)
{
    // The title is read from the record, so the window must not be null.
    windowCalls.push_back("destroy " + Window(window).title);
}

void FakeWindowSystem::SetWindowSize(WindowSystemWindow* window, int32_t width, int32_t height)
{
    Window(window).width = width;
    Window(window).height = height;
    windowCalls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
}

void FakeWindowSystem::SetWindowFullscreen(WindowSystemWindow* window, bool fullScreen)
{
    Window(window).fullScreen = fullScreen;
    windowCalls.push_back(std::string("fullscreen ") + (fullScreen ? "1" : "0"));
}

int32_t FakeWindowSystem::GetWindowDisplayIndex(WindowSystemWindow* window)
{
    // Answers the record's display field, 0 unless a test changes it; the window's position plays
    // no part. Null gives -1.
    return window != nullptr ? Window(window).display : -1;
}

void FakeWindowSystem::SetWindowIcon(WindowSystemWindow* window, const uint8_t*, int32_t width, int32_t height)
{
    Window(window).iconWidth = width;
    Window(window).iconHeight = height;
}

bool FakeWindowSystem::GetWindowBackend(WindowSystemWindow*, WindowBackendInfo* info)
{
    if (backend.subsystem == -1)
    {
        error = "Invalid window";
        return false;
    }
    *info = backend;
    return true;
}

bool FakeWindowSystem::GetDesktopDisplayMode(int32_t display, int32_t* width, int32_t* height, int32_t* refreshRate)
{
    // The size is cast to a signed type so that a negative index compares correctly. A refused
    // index leaves the outputs untouched.
    if (display < 0 || display >= int32_t(displays.size()))
        return false;
    *width = displays[size_t(display)].bounds.width;
    *height = displays[size_t(display)].bounds.height;
    *refreshRate = displays[size_t(display)].refreshRate;
    return true;
}

bool FakeWindowSystem::GetDisplayBounds(int32_t display, DisplayBounds* bounds)
{
    if (display < 0 || display >= int32_t(displays.size()))
        return false;
    *bounds = displays[size_t(display)].bounds;
    return true;
}

const char* FakeWindowSystem::GetDisplayName(int32_t display)
{
    if (display < 0 || display >= int32_t(displays.size()))
        return nullptr;
    // The text belongs to the displays entry, so the pointer holds only until that entry is
    // changed or moved.
    return displays[size_t(display)].name.c_str();
}

bool FakeWindowSystem::SetGLAttribute(GLAttribute attribute, int32_t value)
{
    glAttributes[attribute] = value;
    glAttributeOrder.push_back(attribute);
    return true;
}

bool FakeWindowSystem::GetGLAttribute(GLAttribute attribute, int32_t* value)
{
    // Looks up with find, since operator[] would add an entry to the recorded attributes just by
    // asking.
    auto found = glAttributes.find(attribute);
    *value = found != glAttributes.end() ? found->second : 0;
    return true;
}

WindowSystemGLContext FakeWindowSystem::CreateGLContext(WindowSystemWindow*)
{
    int32_t major = glAttributes[GLAttribute::kContextMajorVersion];
    int32_t minor = glAttributes[GLAttribute::kContextMinorVersion];
    // Recorded before the version check, so refused attempts show up too and a test can follow a
    // fallback from version to version.
    contextAttempts.push_back(std::to_string(major) + "." + std::to_string(minor));
    // With the default limit of 45, a request for 4.6 gives 46 and is refused, while 4.5 gives 45
    // and succeeds.
    if (major * 10 + minor > highestGLVersion)
        return nullptr;
    ++m_Contexts;
    // The handle is a made-up number, 0x1000 for the first context and 0x2000 for the second:
    // distinct and not null, but never to be dereferenced. The new context becomes current at
    // once.
    currentContext = reinterpret_cast<WindowSystemGLContext>(uintptr_t(0x1000 * m_Contexts));
    return currentContext;
}

bool FakeWindowSystem::MakeCurrent(WindowSystemWindow* window, WindowSystemGLContext context)
{
    currentWindow = window;
    currentContext = context;
    return true;
}

bool FakeWindowSystem::SetSwapInterval(int32_t interval)
{
    swapIntervals.push_back(interval);
    // The request is recorded even when refused. With the default limit of 4, an interval of 5
    // fails; with a limit of -1, both 0 and 1 fail.
    return interval <= longestSwapInterval;
}

int32_t FakeWindowSystem::ShowCursor(bool show)
{
    showCursorCalls.push_back(show ? 1 : 0);
    return show ? 1 : 0;
}

bool FakeWindowSystem::SetRelativeMouseMode(bool on)
{
    mouseModeCalls.push_back(std::string("relative ") + (on ? "1" : "0"));
    return true;
}

bool FakeWindowSystem::CaptureMouse(bool on)
{
    mouseModeCalls.push_back(std::string("capture ") + (on ? "1" : "0"));
    return true;
}

bool FakeWindowSystem::PollEvent(WindowSystemEvent& event)
{
    // Counts polls that find nothing as well, so draining two events in a loop until false adds
    // three.
    ++polls;
    if (events.empty())
        return false;
    event = events.front();
    events.pop_front();
    return true;
}

bool FakeWindowSystem::TakeTextInput(WindowSystemEvent& event)
{
    // Looks at the front event only. Text queued behind another kind stays there until that event
    // is taken, which keeps the order intact.
    if (events.empty() || events.front().kind != WindowEventKind::kTextInput)
        return false;
    event = events.front();
    events.pop_front();
    return true;
}

bool FakeWindowSystem::IsGameController(int32_t deviceIndex)
{
    return devices.count(deviceIndex) != 0;
}

WindowSystemController FakeWindowSystem::OpenController(int32_t deviceIndex)
{
    auto found = devices.find(deviceIndex);
    // Points into the map itself, so a later close is visible in devices. Adding other entries
    // does not move it; erasing this one invalidates it.
    return found != devices.end() ? &found->second : nullptr;
}

void FakeWindowSystem::CloseController(WindowSystemController controller)
{
    static_cast<FakeController*>(controller)->closed = true;
}

const char* FakeWindowSystem::GetControllerName(WindowSystemController controller)
{
    return static_cast<FakeController*>(controller)->name.c_str();
}

int32_t FakeWindowSystem::GetControllerInstanceId(WindowSystemController controller)
{
    return static_cast<FakeController*>(controller)->instanceId;
}

bool FakeWindowSystem::WaitEvent(WindowSystemEvent& event, int32_t)
{
    // The timeout is ignored and the call returns at once.
    ++waits;
    // A drained queue closes the window, so a wait in a test always ends.
    if (events.empty())
    {
        event = WindowSystemEvent();
        event.kind = WindowEventKind::kQuit;
        return true;
    }
    event = events.front();
    events.pop_front();
    return true;
}

void FakeWindowSystem::FlushEvents(WindowEventKind kind)
{
    // Only the kind is noted; events of that kind stay in the queue.
    flushedKinds.push_back(kind);
}

WindowSystemCursor FakeWindowSystem::CreateColorCursor(const void* rgba, int32_t width, int32_t height, int32_t pitch, int32_t hotX, int32_t hotY)
{
    Cursor* cursor = new Cursor;
    const uint8_t* bytes = static_cast<const uint8_t*>(rgba);
    // Copies whole rows including padding: a pitch of 128 and a height of 32 take 4096 bytes,
    // which the caller's buffer must hold. The copy lets the caller release its pixels afterwards.
    cursor->rgba.assign(bytes, bytes + size_t(pitch) * size_t(height));
    cursor->width = width;
    cursor->height = height;
    cursor->pitch = pitch;
    cursor->hotX = hotX;
    cursor->hotY = hotY;
    createdCursors.push_back(cursor);
    return cursor;
}

void FakeWindowSystem::SetCursor(WindowSystemCursor cursor)
{
    selectedCursors.push_back(cursor);
    // A null cursor is recorded but keeps the current selection, as SDL treats null as a request
    // to redraw.
    if (cursor != nullptr)
        selectedCursor = cursor;
}

void FakeWindowSystem::FreeCursor(WindowSystemCursor cursor)
{
    freedCursors.push_back(cursor);
}

char* FakeWindowSystem::GetClipboardText()
{
    // strdup allocates with malloc, so the caller owns the copy and must return it through
    // FreeText, which calls free.
    return strdup(clipboard.c_str());
}

void FakeWindowSystem::FreeText(char* text)
{
    free(text);
}

bool FakeWindowSystem::SetClipboardText(const char* text)
{
    clipboard = text;
    return true;
}

WindowSystemRenderer FakeWindowSystem::CreateRenderer(WindowSystemWindow* window)
{
    rendererCalls.push_back("create");
    // The window pointer doubles as the renderer handle, so nothing is allocated for it.
    return window;
}

void FakeWindowSystem::ClearAndPresent(WindowSystemRenderer, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // to_string widens the uint8_t values to int, so they are written as numbers and not as
    // characters.
    rendererCalls.push_back("clear " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(a));
}
