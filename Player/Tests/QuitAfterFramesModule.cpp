// A module linked only into the test build of the player: it ends a run after the number of
// frames given by "-test-quit-after-frames" (default 3) by setting the input manager's quit
// flags, as a game's script would, and prints the scene the run has reached. It also registers
// the test build's own internal calls, or records the start-up's registrations.
#include <signal.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Modules/NetworkSockets/BroadcastAddresses.h"
#include "Player/PlayerMain.h"
#include "Player/Tests/InternalCallRecorder.h"
#include "Player/Tests/TestPlayerBindings.h"
#include "Player/Tests/TestSplashClock.h"
#include "Player/Tests/TestWallClock.h"
#include "Player/Tests/X11WindowSize.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Testing/GraphicsDriversKeptLoaded.h"
#include "Runtime/Scene/Scene.h"
#include "Runtime/Scene/SceneManager.h"

namespace
{
// A slot of the frame that no engine module uses.
const int32_t kTestQuitSlot = 109;

// The main window's size as the X server has it, when the run has a window on X11.
void PrintX11WindowSize()
{
    ScreenManagerLinux* screen = GetScreenManagerLinuxPtr();
    if (screen == nullptr || screen->GetWindow() == nullptr)
        return;
    X11WindowInfo window;
    GetX11WindowInfo(window, screen->GetWindow());
    int32_t width = 0, height = 0;
    if (window.kind != 1 || !ReadX11WindowSize(window.display, window.window, width, height))
        return;
    PrintConsole("Test player: X11 window %d x %d\n", int(width), int(height));
}

void PrintActiveScene()
{
    SceneManager* scenes = GetSceneManagerPtr();
    Scene* active = scenes != nullptr ? scenes->GetActiveScene() : nullptr;
    if (active == nullptr)
    {
        PrintConsole("Test player: no active scene\n");
        return;
    }
    PrintConsole("Test player: active scene '%s' loaded %d with %d roots\n", active->GetPath().c_str(), int(active->IsLoaded()),
                 int(active->GetRootCount()));
    if (ScreenManager* screen = GetScreenManagerPtr())
        PrintConsole("Test player: screen %d x %d\n", screen->GetWidth(), screen->GetHeight());
    PrintX11WindowSize();
}

void CountFrameAndQuit()
{
    static int s_Frames = 0;
    static int s_Limit = -1;
    if (s_Limit < 0)
    {
        core::string value = GetCommandLineOptionValue(core::string("test-quit-after-frames"));
        s_Limit = value.empty() ? 3 : atoi(value.c_str());
    }
    if (s_Frames == 0)
    {
        WriteRecordedInternalCalls();
        // The context is made by now; its driver then stays mapped for the leak checker's report.
        KeepGraphicsDriversLoaded();
    }
    if (++s_Frames < s_Limit)
        return;
    PrintActiveScene();
    if (InputManager* input = GetInputManager())
        input->RequestQuit();
}
// With "-test-report-scripting-shutdown": what the quit left of the scripting side, on the
// standard output (the log is closed by now).
void ReportScriptingShutdown()
{
    struct sigaction segv = {};
    sigaction(SIGSEGV, nullptr, &segv);
    const bool crashHandler = (segv.sa_flags & SA_SIGINFO) != 0 || segv.sa_handler != SIG_DFL;
    printf("Test player: after the quit the scripting runtime is %s, the attribute manager %s, the crash handler %s\n",
        IsScriptingRuntimeInitialized() ? "up" : "down", GetManagedAttributeManager() != nullptr ? "kept" : "freed",
        crashHandler ? "installed" : "reset");
}
} // namespace

int main(int argc, char** argv)
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kTestQuitSlot, &CountFrameAndQuit, "TovanTestPlayer");
    InstallTestWallClock(argc, argv);
    InstallTestSplashClock(argc, argv);
    // With TOVAN_TEST_BROADCAST_LOOPBACK set, the transport's LAN announcements go to the loopback
    // address only: two test players on one machine find each other without touching the network.
    if (getenv("TOVAN_TEST_BROADCAST_LOOPBACK") != nullptr)
        SetBroadcastAddressListerForTesting(&ListLoopbackAddressOnly);
    // A recorded start-up is the player's own: the test build's calls stay out of it.
    if (!StartRecordingInternalCalls(argc, argv))
        InstallTestPlayerBindings();
    int status = PlayerMain(argc, const_cast<const char**>(argv));
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-test-report-scripting-shutdown") == 0)
            ReportScriptingShutdown();
    return status;
}
