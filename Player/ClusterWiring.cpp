/*
 * Puts the player's SetRunInBackground into the cluster renderer's hook of that purpose.
 */
#include "Player/ClusterWiring.h"
#include "Modules/ClusterRenderer/ClusterRenderer.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Player/PlayerPause.h"

void InstallPlayerClusterWiring()
{
    InstallHook(GetClusterRendererHooks().setRunInBackground, &SetRunInBackground);
}
