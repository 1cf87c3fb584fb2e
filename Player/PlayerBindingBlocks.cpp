/*
 * Gathers the executable's script binding blocks into one function and hands its address to the
 * runtime's registration list, so the whole group is added or removed as a single entry.
 */
#include "Player/PlayerBindingBlocks.h"
#include "Platform/LinuxWindow/ScreenBindings.h"
#include "Player/ActiveColorGamutBindings.h"
#include "Player/ApplicationBindings.h"
#include "Player/BootConfigDataBindings.h"
#include "Player/PlayerPrefsBindings.h"
#include "Player/QualitySettingsBindings.h"
#include "Player/SystemInfoBindings.h"
#include "Player/SplashScreenBindings.h"
#include "Player/TimeBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

void RegisterPlayerStartupBindingBlocks()
{
    RegisterSplashScreenBindings();
    RegisterTimeBindings();
    RegisterQualitySettingsBindings();
    RegisterActiveColorGamutBindings();
    RegisterPlayerPrefsBindings();
    RegisterBootConfigDataBindings();
    RegisterSystemInfoBindings();
    RegisterPlayerApplicationBindings();
    RegisterScreenBindings();
}

// Passes only the address; this line itself registers no block.
void InstallPlayerStartupBindingBlocks() { AddBindingBlockRegistration(&RegisterPlayerStartupBindingBlocks); }
// Must name the same function as the install, since its address identifies the entry.
void RemovePlayerStartupBindingBlocks() { RemoveBindingBlockRegistration(&RegisterPlayerStartupBindingBlocks); }
