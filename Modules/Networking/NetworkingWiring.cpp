#include "Modules/Networking/NetworkingWiring.h"
#include "Modules/Networking/NetworkBindings.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Core/Modules/EngineModules.h"

void InstallNetworkingWiring()
{
    RegisterEngineModuleCallbacks(&RegisterNetworkingInternalCalls, nullptr, nullptr);
    // Script classes name their RPC methods to the kit's peer as the script cache reads them.
    SetRPCRegistrationCallback(&NetworkView::RegisterRPCName);
}

void RemoveNetworkingWiring()
{
    SetRPCRegistrationCallback(nullptr);
}
