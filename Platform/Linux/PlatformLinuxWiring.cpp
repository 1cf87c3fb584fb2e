// What the Linux platform layer connects at start: the script calls of the player prefs, and
// the clock of the advertising identifier. The advertising-identifier requests measure
// the age of a result in seconds since start-up; Linux has no source of the identifier, so the
// clock is all the platform gives them.
#include "Platform/Linux/PlatformLinuxWiring.h"
#include "Platform/Linux/PlayerPrefsBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"

void InstallPlatformLinuxWiring()
{
    InstallHook(GetAdvertisingIdentifierHooks().timeSinceStartup, GetTimeSinceStartup);
    AddBindingBlockRegistration(&RegisterPlayerPrefsBindings);
}

void RemovePlatformLinuxWiring()
{
    ClearHook(GetAdvertisingIdentifierHooks().timeSinceStartup);
    RemoveBindingBlockRegistration(&RegisterPlayerPrefsBindings);
}
