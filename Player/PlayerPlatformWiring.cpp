#include "Player/PlayerPlatformWiring.h"
#include "Platform/Linux/PlatformLogHooks.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Platform/LinuxWindow/PlayerFocusHooks.h"
#include "Platform/LinuxWindow/ScreenManagerLinux.h"
#include "Platform/LinuxWindow/SdlWindowSystem.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Player/PlayerGraphicsSelection.h"
#include "Player/PlayerPaths.h"
#include "Player/PlayerPauseAdapters.h"
#include "Runtime/Core/Logging/LogHooks.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Player/BootConfig.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/NativePluginRegistry.h"
#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SplashScreen.h"

namespace
{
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
} // namespace

void InstallPlayerServices()
{
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    SetPlayerDataFolderGetter(&GetDataFolder);
    SetPlayerLogFolderFunction(&GetPrefsFolder);
    InstallPlatformLogHooks();
    InstallPlayerSettingsHooks();
    SetScriptingBootConfigReader(&BootConfigValue);
    SetLoadPreloadedPluginsFunction(&LoadPreloadedPlugins);

    SetWindowSystem(CreateSdlWindowSystem());
    InstallScreenManagerLinuxFactory();
    SetPlayerFocusHooks({&GetPlayerPauseStateValue, &SetPlayerPauseValue, &ReportPlayerFocus, &PlayerShouldRunInBackground});

    PlayerModuleHooks modules = GetPlayerModuleHooks();
    modules.initDisplayList = &InitDisplayListForSelectedRenderer;
    modules.syncPlayerPrefs = &SyncPlayerPrefs;
    SetPlayerModuleHooks(modules);
    PlayerRenderHooks render = GetPlayerRenderHooks();
    render.drawSplashScreenOverFrame = &DrawSplashScreenOverFrame;
    SetPlayerRenderHooks(render);
}
