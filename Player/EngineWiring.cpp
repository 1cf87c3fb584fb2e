#include "Player/EngineWiring.h"
#include <cstring>
#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Modules/Networking/NetworkingWiring.h"
#include "Platform/Linux/PlatformLinuxWiring.h"
#include "Platform/LinuxWindow/ScreenBindings.h"
#include "Player/ClusterWiring.h"
#include "Player/PlayerGraphicsSelection.h"
#include "Player/PlayerPlatformWiring.h"
#include "Player/SplashScreenWiring.h"
#include "Player/SubstanceWiring.h"
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GI/Enlighten/Runtime/RealtimeGIWiring.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceInterfaceWiring.h"
#include "Runtime/Graphics/GraphicsWiring.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Graphics/MeshScripting/MeshScriptingWiring.h"
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Graphics/TextureScripting/TextureScriptingWiring.h"
#include "Runtime/Graphics/Lines/LineBindings.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererBindings.h"
#include "Runtime/Input/InputBindings.h"
#include "Runtime/Player/ApplicationQuitBindings.h"
#include "Runtime/Scene/SceneWiring.h"
#include "Runtime/Settings/SettingsWiring.h"
#include "Runtime/Sprites/SpritesWiring.h"

namespace
{
const EngineWiringEntry kEngineWiring[] = {
#define ENGINE_WIRING(Library, install, remove) {#Library, install, remove},
#include "Player/EngineWiring.inc"
#undef ENGINE_WIRING
};
const size_t kEngineWiringCount = sizeof(kEngineWiring) / sizeof(kEngineWiring[0]);

// Every module interface by name: a row or a module's start sets each for a subsystem this
// player builds and starts. Their callers answer as an absent subsystem would while none is set,
// so only this check tells a subsystem left unwired from one not built.
struct WiredModuleInterface
{
    const char* name;
    bool (*isSet)();
};
const WiredModuleInterface kWiredModuleInterfaces[] = {
#define MODULE_INTERFACE(Name, Class) {#Name, [] { return Get##Name##Interface() != nullptr; }},
#include "Runtime/Core/Modules/ModuleInterfaces.inc"
#undef MODULE_INTERFACE
};

// The rows that stay null in a player that started as it should: no module ever sets the
// auxiliary module's, and the XR device's and its camera adapter's are set only while a device
// is loaded.
const char* const kInterfacesNullAfterStartup[] = {"AuxiliaryModule", "VRDevice", "CameraVR"};

bool MayBeNullAfterStartup(const char* name)
{
    for (const char* optional : kInterfacesNullAfterStartup)
    {
        if (strcmp(optional, name) == 0)
            return true;
    }
    return false;
}

// Which rows are installed, so that removal takes down exactly those.
bool s_Installed[kEngineWiringCount] = {};
bool s_CleanupRegistered = false;

void RemoveEngineWiringAtCleanup(void*) { RemoveEngineWiring(); }
}

const EngineWiringEntry* GetEngineWiring(size_t& count)
{
    count = kEngineWiringCount;
    return kEngineWiring;
}

void InstallEngineWiring(const char* skippedLibrary)
{
    for (size_t i = 0; i < kEngineWiringCount; ++i)
    {
        if (s_Installed[i] || (skippedLibrary != nullptr && strcmp(kEngineWiring[i].library, skippedLibrary) == 0))
            continue;
        s_Installed[i] = true;
        kEngineWiring[i].install();
    }
    if (!s_CleanupRegistered)
    {
        s_CleanupRegistered = true;
        RegisterRuntimeInitializeAndCleanup::Register(nullptr, RemoveEngineWiringAtCleanup, 0, nullptr);
    }
}

void RemoveEngineWiring()
{
    for (size_t i = kEngineWiringCount; i-- > 0;)
    {
        if (!s_Installed[i])
            continue;
        s_Installed[i] = false;
        if (kEngineWiring[i].remove != nullptr)
            kEngineWiring[i].remove();
    }
}

int32_t ReportUnsetModuleInterfaces()
{
    int32_t unset = 0;
    for (const WiredModuleInterface& wired : kWiredModuleInterfaces)
    {
        if (wired.isSet() || MayBeNullAfterStartup(wired.name))
            continue;
        ErrorStringFormat("Module interface %s is not set after start-up", wired.name);
        ++unset;
    }
    return unset;
}
