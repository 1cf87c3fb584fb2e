// The cluster input module's registration: the ClusterInput script calls; once the engine is up,
// a hook at the end of graphics initialisation that creates the device registry and fills the
// cluster-input slot of the frame; at clean-up, the registry's destruction.
#include "Modules/ClusterInput/Bindings/ClusterInputBindings.h"
#include "Modules/ClusterInput/ClusterInputModule.h"
#include "Modules/ClusterInput/VRPNDeviceRegistry.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

void ClusterInputPlayerLoopUpdate()
{
    if (VRPNDeviceRegistry* registry = GetVRPNDeviceRegistry())
        registry->Update();
}

void ClusterInputOnGraphicsInitialized()
{
    CreateVRPNDeviceRegistry();
    if (GetPlayerLoopCallbacks().slots[kClusterInputLoopSlot] != &ClusterInputPlayerLoopUpdate)
        (void)INSTALL_PLAYER_LOOP_SLOT(kClusterInputLoopSlot, &ClusterInputPlayerLoopUpdate, "ClusterInput");
}

void ClusterInputOnEngineInitialized()
{
    (void)GetGlobalCallbacks().didInitializeEngineGraphics.RegisterOnce(&ClusterInputOnGraphicsInitialized);
}

void ClusterInputOnEngineCleanup()
{
    if (GetPlayerLoopCallbacks().slots[kClusterInputLoopSlot] == &ClusterInputPlayerLoopUpdate)
        ClearPlayerLoopSlot(kClusterInputLoopSlot);
    GetGlobalCallbacks().didInitializeEngineGraphics.Unregister(&ClusterInputOnGraphicsInitialized);
    if (GetVRPNDeviceRegistry() != nullptr)
        DestroyVRPNDeviceRegistry();
}

DEFINE_ENGINE_MODULE(ClusterInput, &RegisterClusterInputBindings, &ClusterInputOnEngineInitialized, &ClusterInputOnEngineCleanup)
