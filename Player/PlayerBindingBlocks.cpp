#include "Player/PlayerBindingBlocks.h"
#include "Player/ActiveColorGamutBindings.h"
#include "Player/SplashScreenBindings.h"
#include "Player/TimeBindings.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"

void RegisterPlayerStartupBindingBlocks()
{
    RegisterSplashScreenBindings();
    RegisterTimeBindings();
    RegisterActiveColorGamutBindings();
}

void InstallPlayerStartupBindingBlocks() { AddBindingBlockRegistration(&RegisterPlayerStartupBindingBlocks); }
void RemovePlayerStartupBindingBlocks() { RemoveBindingBlockRegistration(&RegisterPlayerStartupBindingBlocks); }
