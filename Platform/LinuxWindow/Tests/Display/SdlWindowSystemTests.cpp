// These run the real window system: under the virtual X server the test command starts, or on
// the desktop the tests are started from. Without either they skip and say why.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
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
        reason = "no X display (DISPLAY is unset); the test command runs these under xvfb-run";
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
    if (GetMasterGraphicsContext() == nullptr)
        return kChildNoContext;
    return GetMasterGraphicsContextLevel();
}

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
    typedef void (*ClearColor)(float, float, float, float);
    typedef void (*Clear)(unsigned);
    typedef void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void*);
    auto clearColor = reinterpret_cast<ClearColor>(system->GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<Clear>(system->GetProcAddress("glClear"));
    auto readPixels = reinterpret_cast<ReadPixels>(system->GetProcAddress("glReadPixels"));
    if (clearColor == nullptr || clear == nullptr || readPixels == nullptr)
        return kChildNoContext;
    clearColor(1.0f, 0.5f, 0.0f, 1.0f);
    clear(GL_COLOR_BUFFER_BIT);
    X11WindowInfo x11;
    GetX11WindowInfo(x11, window);
    printf("x11 kind %d window %s\n", x11.kind, x11.window != 0 ? "set" : "unset");
    unsigned char pixel[4] = {};
    readPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    printf("pixel %d %d %d %d\n", pixel[0], pixel[1], pixel[2], pixel[3]);
    system->SwapWindow(window);
    system->DeleteGLContext(context);
    system->DestroyWindow(window);
    ShutdownSDL();
    return 0;
}

class SdlWindowSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!HasDisplay(reason))
        {
            fprintf(stderr, "Skipping the window-system tests: %s\n", reason.c_str());
            GTEST_SKIP() << reason;
        }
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
