// The transport's module registration. Its script calls join the bridge with the core's; its
// hooks into the frame, the pause notice and the module service come and go with the scripts'
// Init and Shutdown. A game that quits without Shutdown still has its reactor and workers
// stopped and joined: the runtime clean-up at exit shuts the global transport down.
#include "Modules/VIVERE/Bindings/TransportBindings.h"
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
    RegisterRuntimeInitializeAndCleanup::Register(nullptr, &ShutdownTransportAtExit, 0, nullptr);
}
}

DEFINE_ENGINE_MODULE(VIVERE, RegisterTransportInternalCalls, StartTransportModule, nullptr)
