#include "Modules/Networking/NetworkingWiring.h"
#include "Modules/Networking/NetworkBindings.h"
#include "Runtime/Core/Modules/EngineModules.h"

void InstallNetworkingWiring()
{
    RegisterEngineModuleCallbacks(&RegisterNetworkingInternalCalls, nullptr, nullptr);
}

void RemoveNetworkingWiring()
{
}
