// The advertising-identifier requests measure the age of a result in seconds since start-up.
// Linux has no source of the identifier, so the clock is all the platform gives them.
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"

namespace
{
void InstallAdvertisingIdentifierClock(void*)
{
    InstallHook(GetAdvertisingIdentifierHooks().timeSinceStartup, GetTimeSinceStartup);
}

void RemoveAdvertisingIdentifierClock(void*)
{
    ClearHook(GetAdvertisingIdentifierHooks().timeSinceStartup);
}

RegisterRuntimeInitializeAndCleanup s_AdvertisingIdentifierClockRegistration(InstallAdvertisingIdentifierClock, RemoveAdvertisingIdentifierClock);
}
