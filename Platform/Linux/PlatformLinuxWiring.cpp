// What the Linux platform layer connects at start. The advertising-identifier requests measure
// the age of a result in seconds since start-up; Linux has no source of the identifier, so the
// clock is all the platform gives them.
#include "Platform/Linux/PlatformLinuxWiring.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"

void InstallPlatformLinuxWiring()
{
    InstallHook(GetAdvertisingIdentifierHooks().timeSinceStartup, GetTimeSinceStartup);
}

void RemovePlatformLinuxWiring()
{
    ClearHook(GetAdvertisingIdentifierHooks().timeSinceStartup);
}
