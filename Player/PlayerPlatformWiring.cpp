#include "Player/PlayerPlatformWiring.h"
#include "Platform/Linux/ApplicationInfo.h"
#include "Player/CursorWiring.h"
#include "Platform/Linux/PlatformLogHooks.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Platform/LinuxWindow/GraphicsContextPlatformLinux.h"
#include "Platform/LinuxWindow/PlayerFocusHooks.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/SdlWindowSystem.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Player/PlayerGraphicsSelection.h"
#include "Player/PlayerPaths.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include <cstring>
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Scene/LoadingServices.h"
#include "Runtime/Scene/UnloadUnusedAssetsOperation.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"
#include "Runtime/Settings/NativePluginRegistry.h"
#include "Modules/VR/Splash/VRSplashScreen.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Scene/PreloadManagerOperation.h"
#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Player/SceneChangeHelpers.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Every asynchronous scene load the scene manager starts is a preload job.
PreloadManagerOperation* LoadFirstSceneForSplash(bool asynchronous)
{
    return static_cast<PreloadManagerOperation*>(LoadFirstScene(asynchronous));
}

// The event pump reports focus as one flag; the player reacts to gains and losses apart.
void ReportPlayerFocus(bool focused)
{
    if (focused)
        PlayerFocusGained();
    else
        PlayerFocusLost();
}

const char* BootConfigValue(const char* key)
{
    BootConfigData& boot = GetBootConfigData();
    if (!boot.HasKey(key))
        return nullptr;
    const char* value = boot.GetValue(key);
    // A key present without a value still answers, as the empty text.
    return value != nullptr ? value : "";
}

bool InitDisplayListForSelectedRenderer()
{
    return InitDisplayList(GetSelectedRenderer());
}

void SyncPlayerPrefs()
{
    PlayerPrefs::Sync();
}

// The scripting runtime's question which file a native library name means. Only what the plug-in
// table opened is answered with its path; a bare name goes back for the system's search, and a
// name that was refused or failed answers nothing to open.
const char* ResolveNativePluginForRuntime(const char* name, void** libraryOut)
{
    thread_local core::string t_Answer;
    void* handle = nullptr;
    core::string path = LoadNativePlugin(name, &handle);
    if (libraryOut != nullptr)
        *libraryOut = handle;
    if (handle != nullptr)
        t_Answer = path;
    else
        t_Answer = strchr(name, '/') == nullptr ? core::string(name) : core::string();
    return t_Answer.c_str();
}

} // namespace

void InstallPlayerFilesWiring()
{
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    SetPlayerDataFolderGetter(&GetDataFolder);
}

void InstallPlayerScriptingWiring()
{
    SetScriptingBootConfigReader(&BootConfigValue);
    SetNativePluginPathResolver(&ResolveNativePluginForRuntime);
}

void InstallPlayerLogWiring()
{
    InstallPlatformLogHooks();
}

void InstallPlayerSettingsWiring()
{
    InstallPlayerSettingsHooks();
    InstallHook(GetGfxDeviceHooks().forEachPluginRenderEvent, &ForEachNativePluginRenderEvent);
    InstallHook(GetGfxDeviceHooks().isNativePluginAddress, &IsAddressInNativePlugin);
}

void InstallPlayerWindowWiring()
{
    SetWindowSystem(CreateSdlWindowSystem());
    InstallScreenManagerLinuxFactory();
    InstallLinuxGraphicsContextPlatform();
    InstallHook(GetGfxDeviceHooks().cacheFolder, &GetTemporaryCachePath);
    InstallHooks(GetPlayerFocusHooks(), {&GetPlayerPauseState, &SetPlayerPause, &ReportPlayerFocus, &ShouldRunInBackground});
    InstallPlayerCursorWiring();
}

void RemovePlayerWindowWiring()
{
    ClearHooks(GetPlayerFocusHooks());
    ClearHook(GetGfxDeviceHooks().cacheFolder);
    RemovePlayerCursorWiring();
}

void InstallPlayerSceneWiring()
{
    InstallHook(GetSceneLoadingServices().afterSceneIntegrated, &AfterSceneIntegrated);
    InstallUnusedAssetUnloading();
}

void RemovePlayerSceneWiring()
{
    ClearHook(GetSceneLoadingServices().afterSceneIntegrated);
}

void InstallPlayerFrameWiring()
{
    PlayerExecutableHooks& executable = GetPlayerExecutableHooks();
    InstallHook(executable.initDisplayList, &InitDisplayListForSelectedRenderer);
    InstallHook(executable.syncPlayerPrefs, &SyncPlayerPrefs);
    // The VR splash starts the frame driver's first-scene load behind itself (or after itself,
    // synchronously).
    InstallHook(GetVRSplashHooks().loadFirstScene, &LoadFirstSceneForSplash);
    InstallHook(GetVRSplashHooks().firstSceneStarted, &FinishFirstSceneLoad);
}

void RemovePlayerFrameWiring()
{
    PlayerExecutableHooks& executable = GetPlayerExecutableHooks();
    ClearHook(executable.initDisplayList);
    ClearHook(executable.syncPlayerPrefs);
    ClearHook(GetVRSplashHooks().loadFirstScene);
    ClearHook(GetVRSplashHooks().firstSceneStarted);
}
