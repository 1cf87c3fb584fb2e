// These run the real window system: under the virtual X server the test command starts, or on
// the desktop the tests are started from. Without either they skip and say why.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Platform/LinuxWindow/Clipboard.h"
#include "Platform/LinuxWindow/GraphicsDriverPreload.h"
#include "Platform/LinuxWindow/SdlWindowSystem.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Every case runs in a child: the window system and the driver keep process-wide state, and
// the driver reads its version override once.
constexpr int kChildCannotStart = 100;
constexpr int kChildNoContext = 101;

bool HasDisplay(std::string& reason)
{
    const char* display = getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
    {
        reason = "DISPLAY is not set: run these under tools/run-with-display.sh (ctest -L window)";
        return false;
    }
    return true;
}

// Starts the window system, opens a window and makes the main graphics context on it at the
// highest core level; exits with that level.
int CreateMainContextInChild(const char* versionOverride)
{
    if (versionOverride != nullptr)
        setenv("MESA_GL_VERSION_OVERRIDE", versionOverride, 1);
    WindowSystem* system = CreateSdlWindowSystem();
    SetWindowSystem(system);
    if (!InitializeSDL())
    {
        printf("window system failed: %s\n", system->GetError());
        return kChildCannotStart;
    }
    SetDefaultGLAttributes(false);
    SetGLContextVersion(kGLLevelCore45);
    WindowSystemWindow* window = CreateCenteredSDLWindow("context test", 64, 64);
    if (window == nullptr)
    {
        printf("window failed: %s\n", system->GetError());
        return kChildCannotStart;
    }
    CreateMainGraphicsContext(kGLLevelCore45, window);
    fflush(stdout);
    if (GetMasterWindowGLContext() == nullptr)
        return kChildNoContext;
    return GetMasterWindowGLContextLevel();
}

// The GL calls the clearing cases make, taken from the window system once a context is current.
struct ClearCalls
{
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*clear)(unsigned) = nullptr;
    void (*readPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;

    bool Load(WindowSystem& system)
    {
        clearColor = reinterpret_cast<decltype(clearColor)>(system.GetProcAddress("glClearColor"));
        clear = reinterpret_cast<decltype(clear)>(system.GetProcAddress("glClear"));
        readPixels = reinterpret_cast<decltype(readPixels)>(system.GetProcAddress("glReadPixels"));
        return clearColor != nullptr && clear != nullptr && readPixels != nullptr;
    }
};

int ClearAndReadBackInChild()
{
    WindowSystem* system = CreateSdlWindowSystem();
    SetWindowSystem(system);
    if (!InitializeSDL())
        return kChildCannotStart;
    SetDefaultGLAttributes(false);
    SetGLContextVersion(kGLLevelCore45);
    WindowSystemWindow* window = CreateCenteredSDLWindow("clear test", 32, 32);
    if (window == nullptr)
        return kChildCannotStart;
    WindowSystemGLContext context = CreateGLContext(window);
    if (context == nullptr || !system->MakeCurrent(window, context))
        return kChildNoContext;
    ClearCalls gl;
    if (!gl.Load(*system))
        return kChildNoContext;
    gl.clearColor(1.0f, 0.5f, 0.0f, 1.0f);
    gl.clear(GL_COLOR_BUFFER_BIT);
    X11WindowInfo x11;
    GetX11WindowInfo(x11, window);
    printf("x11 kind %d window %s\n", x11.kind, x11.window != 0 ? "set" : "unset");
    unsigned char pixel[4] = {};
    gl.readPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    printf("pixel %d %d %d %d\n", pixel[0], pixel[1], pixel[2], pixel[3]);
    system->SwapWindow(window);
    system->DeleteGLContext(context);
    system->DestroyWindow(window);
    ShutdownSDL();
    return 0;
}

// The next event that is no window notice (the X server may still be announcing the window).
bool PollInputEvent(WindowSystem& system, WindowSystemEvent& event)
{
    while (system.PollEvent(event))
        if (event.kind != WindowEventKind::kWindow && event.kind != WindowEventKind::kOther)
            return true;
    return false;
}

// Pushes window-system events and reads them back through the interface.
int TranslateEventsInChild()
{
    WindowSystem* system = CreateSdlWindowSystem();
    SetWindowSystem(system);
    if (!InitializeSDL())
        return kChildCannotStart;
    WindowSystemWindow* window = CreateCenteredSDLWindow("event test", 32, 32);
    if (window == nullptr)
        return kChildCannotStart;
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    key.key.keysym.mod = KMOD_LSHIFT | KMOD_CAPS;
    SDL_PushEvent(&key);
    SDL_Event other = {};
    other.type = SDL_MOUSEMOTION;
    other.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    other.motion.x = 5;
    other.motion.yrel = -3;
    SDL_PushEvent(&other);
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    strcpy(text.text.text, "a");
    SDL_PushEvent(&text);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    SDL_PushEvent(&wheel);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);

    WindowSystemEvent event;
    // The text event is taken out of the queue ahead of the motion before it.
    if (!system->TakeTextInput(event) || event.kind != WindowEventKind::kTextInput)
        return 1;
    printf("text %s\n", event.text);
    if (!PollInputEvent(*system, event) || event.kind != WindowEventKind::kKeyDown)
        return 2;
    printf("key %d mods %u\n", event.keySym, event.keyModifiers);
    if (!PollInputEvent(*system, event) || event.kind != WindowEventKind::kMouseMotion)
        return 3;
    printf("motion %d %d state %u\n", event.x, event.yrel, event.motionState);
    if (!PollInputEvent(*system, event) || event.kind != WindowEventKind::kMouseWheel)
        return 4;
    printf("wheel %d\n", event.wheelY);
    if (!PollInputEvent(*system, event) || event.kind != WindowEventKind::kQuit)
        return 5;
    if (system->TakeTextInput(event))
        return 6;
    return 0;
}

class SdlWindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        // Run by hand without a display these fail and say why, rather than pass unseen.
        if (!HasDisplay(reason))
            GTEST_FAIL() << reason;
    }
};
}

TEST_F(SdlWindowSystemTest, MainContextIsMadeAtTheHighestCoreLevel)
{
    ChildResult child = RunInChild([] { return CreateMainContextInChild(nullptr); });
    ASSERT_EQ(child.exitCode, int(kGLLevelCore45)) << child.output;
    EXPECT_NE(child.output.find("New context 0x"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find(" created with attributes:\n"), std::string::npos) << child.output;
}

TEST_F(SdlWindowSystemTest, ContextStepsDownToADriverLimitedTo33)
{
    ChildResult child = RunInChild([] { return CreateMainContextInChild("3.3"); });
    ASSERT_EQ(child.exitCode, int(kGLLevelCore33)) << child.output;
    // Only the success line: the failed attempts are not reported.
    EXPECT_EQ(child.output.find("Unable"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.rfind("New context 0x", 0), 0u) << child.output;
}

TEST_F(SdlWindowSystemTest, NoCoreProfileGivesNoContext)
{
    ChildResult child = RunInChild([] { return CreateMainContextInChild("3.1"); });
    EXPECT_EQ(child.exitCode, kChildNoContext) << child.output;
    EXPECT_NE(child.output.find("Unable to find a supported OpenGL core profile\n"), std::string::npos) << child.output;
}

TEST_F(SdlWindowSystemTest, ClearedFrameReadsBackItsColour)
{
    ChildResult child = RunInChild(&ClearAndReadBackInChild);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("pixel 255 12"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("x11 kind 1 window set"), std::string::npos) << child.output;
}

TEST_F(SdlWindowSystemTest, EventsArriveInTheInterfacesTerms)
{
    ChildResult child = RunInChild(&TranslateEventsInChild);
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("text a\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("key 97 mods " + std::to_string(kKeyModShift | kKeyModCaps) + "\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("motion 5 -3 state " + std::to_string(kMouseMaskLeft | kMouseMaskRight) + "\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("wheel -2\n"), std::string::npos) << child.output;
}

// The subsystems are started in two calls (video before the timer thread): all three must be up.
TEST_F(SdlWindowSystemTest, StartsTimersVideoAndGameControllers)
{
    ChildResult child = RunInChild([] {
        SetWindowSystem(CreateSdlWindowSystem());
        if (!InitializeSDL())
            return kChildCannotStart;
        const Uint32 wanted = SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER;
        printf("started %s\n", SDL_WasInit(wanted) == wanted ? "all" : "not all");
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("started all\n"), std::string::npos) << child.output;
}

// The graphics driver's preload, and the window system's load of its OpenGL library beside it,
// start with the window system: whether its display or its library is there or not, and however
// far the start gets (no window, a window, a presented frame, or a start abandoned before its
// window as the player abandons a failed one), the start and the shutdown come back (a load left
// running would hang or crash the exit), and a presented frame shows what was drawn.
TEST_F(SdlWindowSystemTest, DriverPreloadEndsHoweverFarTheStartGets)
{
    enum Reach
    {
        kAbandoned,
        kNoWindow,
        kWindow,
        kFrame,
    };
    struct Case
    {
        const char* name;
        const char* display;    // nullptr: the test's own
        const char* glLibrary;  // nullptr: the default
        Reach reach;
        bool startedBefore;  // the window system was started and shut down once already
        const char* expected;
    };
    const Case cases[] = {
        {"abandoned start", nullptr, nullptr, kAbandoned, false, "started 1\n"},
        {"no window", nullptr, nullptr, kNoWindow, false, "started 1\n"},
        {"window", nullptr, nullptr, kWindow, false, "started 1 window 1\n"},
        {"frame", nullptr, nullptr, kFrame, false, "started 1 window 1 frame 1\n"},
        {"frame after a first start", nullptr, nullptr, kFrame, true, "started 1 window 1 frame 1\n"},
        {"missing library", nullptr, "/nonexistent/libGL.so.1", kFrame, false, "started 1 window 0\n"},
        {"unreachable display", ":4077", nullptr, kFrame, false, "started 0\n"},
    };
    for (const Case& c : cases)
    {
        ChildResult child = RunInChild([&c] {
            if (c.display != nullptr)
            {
                // Held to X11: the window system would otherwise fall back to a driver of another kind.
                setenv("DISPLAY", c.display, 1);
                setenv("SDL_VIDEODRIVER", "x11", 1);
            }
            if (c.glLibrary != nullptr)
                setenv("SDL_OPENGL_LIBRARY", c.glLibrary, 1);
            WindowSystem* system = CreateSdlWindowSystem();
            SetWindowSystem(system);
            if (c.startedBefore)
            {
                (void)InitializeSDL();
                ShutdownSDL();
            }
            // Written out at the end: making the context prints a line of its own.
            std::string reached = InitializeSDL() ? "started 1" : "started 0";
            WindowSystemWindow* window = nullptr;
            if (c.reach == kAbandoned)
            {
                StopGraphicsDriverPreload();
                printf("%s\n", reached.c_str());
                return 0;
            }
            if (reached == "started 1" && c.reach != kNoWindow)
            {
                window = CreateCenteredSDLWindow("preload test", 32, 32);
                reached += window != nullptr ? " window 1" : " window 0";
            }
            if (window != nullptr && c.reach == kFrame)
            {
                WindowSystemGLContext context = CreateGLContext(window);
                ClearCalls gl;
                bool drawn = false;
                if (context != nullptr && system->MakeCurrent(window, context) && gl.Load(*system))
                {
                    // Two presents: the second finds the preload released.
                    for (int frame = 0; frame < 2; ++frame)
                    {
                        gl.clearColor(0.0f, 1.0f, 0.0f, 1.0f);
                        gl.clear(GL_COLOR_BUFFER_BIT);
                        uint8_t pixel[4] = {};
                        gl.readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
                        system->SwapWindow(window);
                        drawn = pixel[0] == 0 && pixel[1] == 255;
                    }
                }
                reached += drawn ? " frame 1" : " frame 0";
            }
            ShutdownSDL();
            printf("%s\n", reached.c_str());
            return 0;
        });
        EXPECT_EQ(child.exitCode, 0) << c.name << "\n" << child.output;
        EXPECT_NE(child.output.find(c.expected), std::string::npos) << c.name << "\n" << child.output;
    }
}

TEST_F(SdlWindowSystemTest, ClipboardKeepsUtf8TextAndIsEmptyWithoutVideo)
{
    ChildResult child = RunInChild([] {
        WindowSystem* system = CreateSdlWindowSystem();
        SetWindowSystem(system);
        // Before the video subsystem starts there is no clipboard to read.
        printf("before [%s]\n", GetClipboardText().c_str());
        if (!InitializeSDL())
            return kChildCannotStart;
        SetClipboardText(core::string("h\xc3\xa9llo"));
        printf("after [%s]\n", GetClipboardText().c_str());
        return 0;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    EXPECT_NE(child.output.find("before []\n"), std::string::npos) << child.output;
    EXPECT_NE(child.output.find("after [h\xc3\xa9llo]\n"), std::string::npos) << child.output;
}

TEST_F(SdlWindowSystemTest, ColourCursorIsMadeSelectedAndFreed)
{
    ChildResult child = RunInChild([] {
        WindowSystem* system = CreateSdlWindowSystem();
        SetWindowSystem(system);
        if (!InitializeSDL())
            return kChildCannotStart;
        WindowSystemWindow* window = CreateCenteredSDLWindow("cursor test", 64, 64);
        WindowSystemCursor own = system->GetCursor();
        uint8_t pixels[4 * 4 * 4];
        memset(pixels, 0xff, sizeof(pixels));
        WindowSystemCursor cursor = system->CreateColorCursor(pixels, 4, 4, 16, 1, 1);
        if (cursor == nullptr)
            return 2;
        system->SetCursor(cursor);
        if (system->GetCursor() != cursor)
            return 3;
        system->SetCursor(own);
        system->FreeCursor(cursor);
        WindowSystemRenderer renderer = system->CreateRenderer(window);
        system->ClearAndPresent(renderer, 255, 0, 255, 255);
        system->DestroyRenderer(renderer);
        system->DestroyWindow(window);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}
