#include "Player/PlayerMain.h"
#include <cstdio>
#include <cstring>
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/Linux/ProcessServices.h"
#include "Platform/Linux/NativePlugins.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Platform/LinuxWindow/DisplayPublication.h"
#include "Platform/LinuxWindow/GraphicsDriverPreload.h"
#include "Platform/LinuxWindow/MouseCursor.h"
#include "Platform/LinuxWindow/ScreenGraphicsDevice.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/ScreenSelector.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Platform/LinuxWindow/WindowContexts.h"
#include "Player/EngineWiring.h"
#include "Player/PlayerExit.h"
#include "Player/PlayerGraphicsSelection.h"
#include "Player/PlayerMainLoop.h"
#include "Player/PlayerPaths.h"
#include "Player/PlayerPlatformWiring.h"
#include "Player/PlayerStartupOptions.h"
#include "Runtime/Player/PlayerQuit.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CrashHandler.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/PersistentManager.h"

namespace
{
const int kExitNormal = 0;
const int kExitStartupFailure = 1;
const int kExitNoWindow = 255;
const int kExitNoCleanedLog = 127;
// Not an exit status: start-up went through and the main loop runs.
const int kStartupContinues = -1;

// Created on first use and kept for the life of the process: the lock goes with it.
SingleInstanceLock* s_SingleInstanceLock = nullptr;

bool AnotherInstanceIsRunning()
{
    if (s_SingleInstanceLock == nullptr)
        s_SingleInstanceLock = TOVAN_NEW(SingleInstanceLock, kMemUtility)(GetPrefsFolder());
    return s_SingleInstanceLock->IsAlreadyRunning();
}

void OpenLogsFromCommandLine()
{
    if (HasCommandLineOption(core::string("logfile")))
    {
        core::string path = GetCommandLineOptionValue(core::string("logfile"));
        OpenLogFile(path.empty() ? nullptr : path.c_str());
    }
    if (HasCommandLineOption(core::string("cleanedLogFile")) && !OpenCleanedLogFile())
        ExitPlayerImmediately(kExitNoCleanedLog);
}

core::string ExecutableFolderOf(const core::string& path)
{
    const char* slash = strrchr(path.c_str(), '/');
    return slash == nullptr || slash == path.c_str() ? core::string("/") : core::string(path.c_str(), size_t(slash - path.c_str()));
}

bool LoadScriptingRuntimeFromDataFolder(const core::string& dataFolder, int argc, const char** argv)
{
    ScriptingRuntimeVersionFromBootConfig();
    core::string library, folder;
    GetScriptingRuntimePaths(ScriptingRuntimeVersion(GetScriptingRuntimeVersion()), library, folder);
    dynamic_array<core::string> assemblyFolders;
    assemblyFolders.push_back(JoinPath(dataFolder, core::string("Managed")));
    return LoadScriptingRuntime(assemblyFolders, folder + "/etc", library, argc, argv, nullptr);
}

// Steps of the start-up that open the window and the graphics device; the answer is the exit
// status on failure, kStartupContinues to go on.
int OpenWindowAndDevice(const PlayerStartupOptions& options, const StartupScreenSettings& screen)
{
    SetSkipGraphicsContexts(options.batchMode);
    if (options.noGraphics)
        return kStartupContinues;
    SetGLContextVersion(int32_t(GetRequestedGLLevel()));
    ScreenManagerLinux* linuxScreen = GetScreenManagerLinuxPtr();
    if (linuxScreen == nullptr || !linuxScreen->Initialize(options.batchMode, screen.width, screen.height, screen.fullScreen,
                                                          options.qualityLevel, screen.monitor, options.popupWindow))
    {
        PrintConsole("Failed to initialize ScreenManager\n");
        return kExitNoWindow;
    }
    // The failures are logged by the selection; the exit puts them on disk first.
    if (PrepareStartupGraphicsContext(linuxScreen->GetWindow()) != kStartupContextReady)
        ExitPlayerImmediately(kExitStartupFailure);
    return kStartupContinues;
}

// False when the device cannot draw to the window (Vulkan without X11).
bool ApplyStartupScreen(const PlayerStartupOptions& options)
{
    ScreenManagerLinux* linuxScreen = GetScreenManagerLinuxPtr();
    if (options.batchMode || options.noGraphics)
    {
        if (linuxScreen != nullptr)
            (void)linuxScreen->SetupBatchModeResolution();
        return true;
    }
    // One hand-over of the graphics device for the whole screen set-up: each step below brackets
    // its graphics work only when the calling thread does not own the device already, and behind
    // the render thread every hand-over is a full wait for it and a synchronised context switch
    // on both threads.
    ScopedGraphicsThreadOwnership ownership;
    if (!PrepareWindowForStartupDevice())
        return false;
    PublishDisplaysToScripts();
    if (!ApplyStartupResolution())
        if (ScreenManager* screen = GetScreenManagerPtr())
            (void)screen->SetResolutionImmediate(1024, 768, false, 0);
    if (options.qualityLevel >= 0)
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->SetQualityLevel(options.qualityLevel, true);
    return true;
}

// Whether every assembly of the game loaded: a failed load has logged its error; a game assembly
// the build names but whose file is gone, and an engine module a game assembly needs but that is
// gone, are named here.
bool AllScriptAssembliesLoaded()
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return true;
    dynamic_array<core::string> absent(kMemTempAlloc);
    manager->CollectAbsentGameAssemblies(absent);
    for (const core::string& path : absent)
        ErrorStringFormat("The game's script assembly \"%s\" does not exist.", path.c_str());
    dynamic_array<core::string> modules(kMemTempAlloc);
    manager->CollectMissingModuleReferences(modules);
    for (const core::string& module : modules)
        ErrorStringFormat("The game's scripts need the engine module assembly \"Managed/%s\", which did not load.", module.c_str());
    return absent.empty() && modules.empty() && !manager->DidAnAssemblyLoadFail();
}

void StartFirstScene(const PlayerStartupOptions& options, MainLoopState& loop)
{
    if (!options.batchMode && IsSplashScreenEnabled())
    {
        AsyncOperation* operation = BeginSplashAndFirstScene(true);
        if (operation != nullptr)
        {
            loop.splashRunning = true;
            loop.firstSceneOperation = operation;
            operation->SetAllowSceneActivation(false);
            BeginSplashScreen();
        }
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->SetAllowCursorLock(true);
        return;
    }
    loop.splashRunning = false;
    (void)BeginSplashAndFirstScene(false);
    // A VR device's splash loads the first scene later and tells scripts once it is active.
    if (!VRDeviceLoadsFirstScene())
        FinishFirstSceneLoad();
    // Without a window nobody can close a broken game: a batch run whose first scene or scripts
    // did not load ends after the error, through the normal quit, with status 1.
    if (options.batchMode && (!GetPersistentManager().GetLoadErrorMessage("level0").empty() || !AllScriptAssembliesLoaded()))
    {
        loop.exitStatus = kExitStartupFailure;
        if (InputManager* input = GetInputManager())
            input->RequestQuit();
    }
}

// "-print-frame-schedule": the player starts, prints the frame's schedule and ends without
// playing.
bool PrintsFrameScheduleOnly()
{
    return HasCommandLineOption(core::string("print-frame-schedule"));
}

// The start-up sequence up to the running main loop; the answer is the exit status on failure,
// kStartupContinues when the main loop should run.
int StartPlayer(int argc, const char** argv, PlayerStartupOptions& options, MainLoopState& loop)
{
    (void)GetTimeSinceStartup();
    options = ReadPlayerStartupOptions();
    // The environment is written while the process has one thread (see the function).
    PrepareScriptingRuntimeEnvironment();
    // Without graphics no window opens, so the window system is not started: probing for a
    // display there only prints the display drivers' complaints. Without a display the other
    // paths run window-less; they do not need it either. SDL starts before the scripting runtime,
    // not beside it: its start can fork (the message bus's autolaunch), and a child forked while
    // the runtime's threads hold their locks waits on them for ever, with the parent waiting on it.
    if (!options.noGraphics)
        (void)InitializeSDL();

    SelectStartupRenderer(options.noGraphics);
    OpenLogsFromCommandLine();
    if (options.optionMissingValue != nullptr)
    {
        ErrorStringFormat("Missing value for option '-%s'.", options.optionMissingValue);
        return kExitStartupFailure;
    }

    core::string executable = FindExecutablePath(argc > 0 ? argv[0] : nullptr);
    if (executable.empty())
    {
        PrintConsole("No path found\n");
        return kExitStartupFailure;
    }
    // The engine's own working directory; the process's is never changed.
    FileSystem::SetCurrentDirectory(ExecutableFolderOf(executable));
    PrintConsole("Found path: %s\n", executable.c_str());
    FileSystem::SetApplicationPath(executable.c_str());

    core::string dataFolder = GetDataFolder();
    if (!dataFolder.empty())
        LoadBootConfig(GetBootConfigData(), dataFolder.c_str(), argv, argc);
    else
        GetBootConfigData().AddCommandLine(argv, argc);
    if ((options.singleInstance || GetBootConfigData().HasKey("single-instance")) && AnotherInstanceIsRunning())
    {
        ErrorString("Player is already running");
        return kExitNormal;
    }
    if (dataFolder.empty())
    {
        PrintConsole("There is no data folder\n");
        return kExitStartupFailure;
    }
    if (!LoadScriptingRuntimeFromDataFolder(dataFolder, argc, argv))
    {
        PrintConsole("Failed to load mono\n");
        return kExitStartupFailure;
    }
    (void)PreloadNativePlugins();
    if (!PlayerInitEngineNoGraphics(dataFolder.c_str()))
    {
        PrintConsole("Failed to initialize player\n");
        return kExitStartupFailure;
    }
    PlayerPrefs::Sync();
    OpenPlayerLog();
    // A crash from here on is traced into the log just opened.
    UpdateCrashHandlerOutput();
    // The launcher's dialog may change the screen prefs read next.
    if (!options.batchMode && !options.noGraphics)
        (void)ShowScreenSelector();

    StartupScreenSettings screen = DecideStartupScreenSettings(options);
    int windowStatus = OpenWindowAndDevice(options, screen);
    if (windowStatus != kStartupContinues)
        return windowStatus;
    if (!PlayerInitEngineGraphics(options.batchMode))
    {
        PrintConsole("Failed to initialize player\n");
        return kExitStartupFailure;
    }
    if (!ApplyStartupScreen(options))
    {
        PrintConsole("Vulkan is currently only supported on X11\n");
        return kExitStartupFailure;
    }
    InitPlatformInput();
    // The frame schedule is complete once the engine has started; printing it plays no scene.
    if (PrintsFrameScheduleOnly())
    {
        ReportEmptyHookSlots();
        ReportUnsetModuleInterfaces();
        EndStartupWiring();
        return kStartupContinues;
    }
    StartFirstScene(options, loop);
    // The new window comes to the front once the first scene has started.
    if (ScreenManagerLinux* screen = GetScreenManagerLinuxPtr())
        screen->ActivateWindow(options.batchMode);
    ReportEmptyHookSlots();
    ReportUnsetModuleInterfaces();
    // What start-up has not connected stays unconnected: later writes are refused by name.
    EndStartupWiring();
    return kStartupContinues;
}
} // namespace

int PlayerMain(int argc, const char** argv)
{
    ParseCommandLine(argc, argv);
    InstallEngineWiring();
    PlayerPreInitialize();
    // The scene manager installs the player's scene services when it is made.
    CreateSceneManager();

    PlayerStartupOptions options;
    MainLoopState loop;
    int status = StartPlayer(argc, argv, options, loop);
    if (status == kStartupContinues)
    {
        if (PrintsFrameScheduleOnly())
        {
            core::string schedule = FormatFrameSchedule();
            fputs(schedule.c_str(), stdout);
            fflush(stdout);
            // The engine started in full: it ends as a forced quit ends it.
            (void)RequestPlayerQuit(true);
        }
        else
            RunPlayerMainLoop(options, loop);
        ShutdownPlatformInput();
        CleanupCursors();
        ShutdownSDL();
        PlayerPrefs::Sync();
        status = loop.exitStatus;
    }
    else
    {
        // A failed start may find the window system still loading the graphics driver on a
        // thread of its own: it must not run on into the process's exit.
        StopGraphicsDriverPreload();
    }
    DestroySceneManager();
    PlayerFinalTeardown();
    return status;
}
