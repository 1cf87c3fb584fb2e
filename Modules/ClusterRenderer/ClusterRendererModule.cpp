/*
 * Ties the cluster service to the engine's life and to the player loop. Engine start only
 * registers two callbacks; the graphics callback installs the loop slot, publishes the service and
 * lets it read the command line. The loop function then fetches the service through the global
 * interface on every pass. Quit destroys the node but leaves the service in place, and clean-up
 * undoes the rest.
 */
#include "Modules/ClusterRenderer/ClusterRendererModule.h"
#include "Modules/ClusterRenderer/Bindings/ClusterNetworkBindings.h"
#include "Modules/ClusterRenderer/ClusterRenderer.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/GameTimeHandOver.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
void ClusterRendererRegisterBindings()
{
    RegisterClusterNetworkBindings();
}
}

void ClusterRendererPlayerLoopUpdate()
{
    ClusterRendererInterface* cluster = GetClusterRendererInterface();
    if (cluster == nullptr)
        return;
    cluster->SynchronizeFrame();
    // A connected slave's clocks now hold the master's frame: the delayed calls must see it too.
    if (!cluster->IsMasterOfCluster() && !cluster->IsDisconnected())
        HandGameTimeToDelayedCalls();
}

void ClusterRendererOnEngineInitialized()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    (void)callbacks.didInitializeEngineGraphics.RegisterOnce(&ClusterRendererOnGraphicsInitialized);
    (void)callbacks.willQuit.RegisterOnce(&ClusterRendererOnQuit);
}

void ClusterRendererOnGraphicsInitialized()
{
    // A repeated graphics start finds the service and returns, so the command line is not read
    // into a second node.
    if (GetClusterRendererInterface() != nullptr)
        return;
    (void)INSTALL_PLAYER_LOOP_SLOT(kClusterFrameSyncSlot, ClusterRendererPlayerLoopUpdate, "ClusterRenderer");
    ClusterRenderer* cluster = TOVAN_NEW(ClusterRenderer, kMemClusterRenderer)();
    SetClusterRendererInterface(cluster);
    cluster->InitializeFromCommandLine();
}

// The service stays published, so a frame that still runs after quit reaches SynchronizeFrame,
// which does nothing without a node.
void ClusterRendererOnQuit()
{
    if (ClusterRendererInterface* cluster = GetClusterRendererInterface())
        cluster->Shutdown();
}

void ClusterRendererOnEngineCleanup()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didInitializeEngineGraphics.Unregister(&ClusterRendererOnGraphicsInitialized);
    callbacks.willQuit.Unregister(&ClusterRendererOnQuit);
    ClusterRendererInterface* cluster = GetClusterRendererInterface();
    if (cluster == nullptr)
        return;
    // The slot is emptied before the service it calls is deleted. The service's destructor also
    // shuts the node down, which covers an exit without the quit callback.
    ClearPlayerLoopSlot(kClusterFrameSyncSlot);
    TOVAN_DELETE(cluster, kMemClusterRenderer);
    SetClusterRendererInterface(nullptr);
}

DEFINE_ENGINE_MODULE(ClusterRenderer, ClusterRendererRegisterBindings, ClusterRendererOnEngineInitialized, ClusterRendererOnEngineCleanup)
