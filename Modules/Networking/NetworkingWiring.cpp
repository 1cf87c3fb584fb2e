#include "Modules/Networking/NetworkingWiring.h"
#include "Modules/Networking/NetworkBindings.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/MonoScriptCache/NetworkingInterface.h"

namespace
{
// Script classes name their RPC methods to the kit's peer as the script cache reads them.
class ScriptRPCNames final : public NetworkingInterface
{
public:
    void RegisterRPCName(const char* methodName) override { NetworkView::RegisterRPCName(methodName); }
};
ScriptRPCNames s_RPCNames;
}

void InstallNetworkingWiring()
{
    RegisterEngineModuleCallbacks(&RegisterNetworkingInternalCalls, nullptr, nullptr);
    SetNetworkingInterface(&s_RPCNames);
}

void RemoveNetworkingWiring()
{
    if (GetNetworkingInterface() == &s_RPCNames)
        SetNetworkingInterface(nullptr);
}
