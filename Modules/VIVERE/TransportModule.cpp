// The transport's module registration. Its script calls join the bridge with the core's; its
// frame update is connected at the module's start and runs while the scripts' Init has started
// the global transport; the pause notice comes and goes with Init and Shutdown. A game that quits without Shutdown still has its reactor and workers
// stopped and joined: the runtime clean-up at exit shuts the global transport down.
#include "Modules/VIVERE/Bindings/TransportBindings.h"
#include "Modules/VIVERE/TransportEngineHooks.h"
#include "Modules/VIVERE/TransportGlobal.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"

namespace
{
void RegisterTransportInternalCalls()
{
    RegisterNetworkTransportInternalCalls();
    RegisterTransportConfigInternalCalls();
}

void ShutdownTransportAtExit(void*)
{
    NetworkTransport::Shutdown();
}

void StartTransportModule()
{
    InstallTransportUpdateSlot();
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, &ShutdownTransportAtExit, 0, nullptr);
}

void ShutdownTransportModule()
{
    ClearTransportUpdateSlot();
}
}

DEFINE_ENGINE_MODULE(VIVERE, RegisterTransportInternalCalls, StartTransportModule, ShutdownTransportModule)
