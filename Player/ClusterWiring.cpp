#include "Player/ClusterWiring.h"
#include "Modules/ClusterRenderer/ClusterRenderer.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Player/GameTimeHandOver.h"
#include "Runtime/Player/PlayerPause.h"

void InstallPlayerClusterWiring()
{
    InstallHook(GetClusterRendererHooks().setRunInBackground, &SetRunInBackground);
    InstallHook(GetClusterRendererHooks().handGameTimeToDelayedCalls, &HandGameTimeToDelayedCalls);
}
