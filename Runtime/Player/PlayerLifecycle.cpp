/*
 * Takes the player from process set-up to its first scene and back down again. Initialisation is
 * split in two: the half without graphics sets the current directory and path redirects and loads
 * the global managers, then the graphics half fills the manager slots still empty. The start-up
 * resolution and the first scene need the managers those halves leave behind. Failures in either
 * half are printed and returned as false, leaving the caller to stop.
 */
#include "Runtime/Player/PlayerLifecycle.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Modules/VR/VRPlayerCalls.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Settings/GameTimeHandOver.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/SceneSystemHooks.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/ShaderTimeParams.h"
#include "Runtime/Threads/ThreadId.h"

static bool s_PreInitialized = false;
// Null means no check is installed, and PlayerInitEngineGraphics then goes on as if the GPU were
// supported.
static GpuSupportCheck s_GpuSupportCheck = nullptr;

static const int32_t kFirstSceneLoadMode = 2;

void SetGpuSupportCheck(GpuSupportCheck check)
{
    s_GpuSupportCheck = check;
}

void PlayerPreInitialize()
{
    if (s_PreInitialized)
        return;
    // The order matters: the thread is recorded as the main one before the memory manager's
    // main-thread set-up, and the initialisers run last, when memory and the file system are
    // ready.
    SetMainThreadId();
    s_PreInitialized = true;
    GetMemoryManager().InitializeMainThread();
    if (!IsFileSystemCreated())
        CreateFileSystem();
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
}

void PlayerFinalTeardown()
{
    if (!s_PreInitialized)
        return;
    s_PreInitialized = false;
    // Cleanups run while the file system still exists, the reverse of the set-up order. The flag
    // is already cleared, so a second call does nothing and PlayerPreInitialize can run again.
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanups();
    DestroyFileSystem();
    GetMemoryManager().FrameMaintenance(true);
}

static core::string JoinPath(const char* folder, const char* name)
{
    core::string path(folder);
    // Adds a slash only where one is missing: "Data" and "Data/" with "x" both give "Data/x". An
    // empty folder gives plain "x", not the root path "/x".
    if (!path.empty() && path[path.size() - 1] != '/')
        path += '/';
    path += name;
    return path;
}

static core::string AsciiLowerCase(const char* text)
{
    core::string lower(text);
    for (size_t i = 0; i < lower.size(); ++i)
        lower[i] = ToLowerAscii(lower[i]);
    return lower;
}

bool PlayerInitEngineNoGraphics(const char* dataFolder)
{
    // PlayerInitEngineGraphics later names its files without a folder, so it depends on this
    // current directory.
    FileSystem::SetCurrentDirectory(core::string(dataFolder));
    PersistentManager& persistentManager = GetPersistentManagerPtr() != nullptr ? GetPersistentManager() : CreatePersistentManager();
    persistentManager.AddPathRedirect("library/tovan default resources", JoinPath(dataFolder, "Resources/tovan default resources").c_str());
    // Only the redirect's key is lower-cased; the target keeps its case because file names on
    // Linux are case-sensitive.
    persistentManager.AddPathRedirect(AsciiLowerCase("Resources/tovan_builtin_extra").c_str(), JoinPath(dataFolder, "Resources/tovan_builtin_extra").c_str());

    if (!InitializeEngine())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    // The archive is optional, and one that fails to mount is only logged. Start-up ends below
    // only when globalgamemanagers is missing or cannot be loaded.
    core::string archive = JoinPath(dataFolder, "data.tovan3d");
    if (FileExists(archive) && !GetFileSystem()->InstallPlayerDataArchive(core::string(dataFolder), archive))
        ErrorStringFormat("The data archive '%s' could not be mounted", archive.c_str());

    core::string settingsPath = JoinPath(dataFolder, "globalgamemanagers");
    if (!FileExists(settingsPath))
    {
        PrintConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder);
        return false;
    }
    core::string error = LoadGlobalGameManagers(settingsPath.c_str());
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetGlobalCallbacks().didLoadGlobalManagers.Invoke();
    return true;
}

// Every global slot the first pass left empty.
static uint32_t EmptyGlobalSlots()
{
    // One bit per slot, so kGlobalManagerCount must not exceed 32. With only slots 0 and 3 empty
    // the mask is 1 + 8 = 9.
    uint32_t mask = 0;
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
        if (GetManagerFromContext(slot) == nullptr)
            mask |= 1u << slot;
    return mask;
}

bool PlayerInitEngineGraphics(bool batchMode)
{
    if (!InitializeEngineGraphics(batchMode))
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // Both a null answer and an empty text count as supported; any other text is printed as the
    // reason for the failure.
    const char* unsupported = s_GpuSupportCheck != nullptr ? s_GpuSupportCheck() : nullptr;
    if (unsupported != nullptr && unsupported[0] != '\0')
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported);
        return false;
    }
    // The mask is computed at this point, so managers that already fill a slot are not asked for
    // again.
    core::string error = LoadGlobalGameManagersAndAssets("globalgamemanagers", "globalgamemanagers.assets", EmptyGlobalSlots());
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // The clocks' shader values exist before anything that initialised graphics draws.
    SetTimeShaderParams(-1.0f);
    GetGlobalCallbacks().didLoadGraphicsManagers.Invoke();
    return true;
}

bool ApplyStartupResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (screen == nullptr || settings == nullptr)
        return false;
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);

    const core::string widthKey("Screenmanager Resolution Width");
    const core::string heightKey("Screenmanager Resolution Height");
    // A saved preference wins over the player settings' default, for each value on its own.
    int32_t width = PlayerPrefs::GetInt(widthKey, settings->defaultScreenWidth);
    int32_t height = PlayerPrefs::GetInt(heightKey, settings->defaultScreenHeight);
    bool fullScreen = PlayerPrefs::GetInt(core::string("Screenmanager Is Fullscreen mode"), settings->defaultIsFullScreen ? 1 : 0) != 0;
    if (fullScreen)
    {
        // The current resolution is used unless both sizes were saved. With 1280 and 720 saved,
        // full screen keeps 1280x720; with only the width saved, that width is dropped and the
        // current resolution replaces both values.
        bool native = settings->defaultIsNativeResolution && !(PlayerPrefs::HasKey(widthKey) && PlayerPrefs::HasKey(heightKey));
        if (native)
        {
            Resolution current = screen->GetCurrentResolution();
            width = current.width;
            height = current.height;
        }
    }
    bool applied = screen->SetResolutionImmediate(width, height, fullScreen, 0);
    // The cursor is shown even when the resolution was refused; the result reports only the
    // resolution.
    screen->SetShowCursor(true);
    return applied;
}

AsyncOperation* LoadFirstScene(bool asynchronous)
{
    // Time is reset before it is handed to the delayed calls, so they start from the reset clock.
    if (TimeManager* timeManager = GetTimeManagerPtr())
        timeManager->ResetTime();
    HandGameTimeToDelayedCalls();

    BuildSettings* build = GetBuildSettingsPtr();
    // Without build settings or scenes the path is empty, yet the load still goes ahead with the
    // level0 file.
    core::string scenePath = build != nullptr && !build->scenes.empty() ? build->scenes[0] : core::string();
    if (GetSceneManagerPtr() == nullptr)
    {
        ErrorStringFormat("The first scene '%s' cannot be loaded: no scene manager is installed", scenePath.c_str());
        return nullptr;
    }
    AsyncOperation* operation = LoadSceneForPlayer(scenePath.c_str(), "level0", "sharedassets0.assets", kFirstSceneLoadMode, asynchronous);
    // A synchronous load answers null even on success, so callers must not read null as a failure.
    return asynchronous ? operation : nullptr;
}

AsyncOperation* BeginSplashAndFirstScene(bool asynchronous)
{
    // An active scene is ensured first, so the callbacks already have one to work in.
    EnsureActiveSceneForPlayer();
    GetGlobalCallbacks().beforeFirstScene.Invoke();
    // A VR device that wants its own splash shows it in the headset and loads the first scene
    // behind it: the player's own splash and load stay out.
    if (VRDeviceLoadsFirstScene())
    {
        ShowVRDeviceSplash();
        return nullptr;
    }
    return LoadFirstScene(asynchronous);
}

bool VRDeviceLoadsFirstScene()
{
    return VRDeviceShowsSplash();
}

void FinishFirstSceneLoad()
{
    // Pause is broadcast before focus. Without a screen manager the player counts as focused, and
    // without build settings only the pause message is sent.
    MessageData pause(GetBoolMessageParameterType(), GetPlayerPauseState() == kPlayerPaused);
    BroadcastMessageToAllGameObjects(kOnApplicationPause, pause);
    ScreenManager* screen = GetScreenManagerPtr();
    bool focused = screen != nullptr ? screen->IsFocused() : true;
    if (GetBuildSettingsPtr() == nullptr)
        return;
    // SetPlayerFocus stores the focus, resets the axes when it is lost and tells scripts.
    SetPlayerFocus(focused);
}
