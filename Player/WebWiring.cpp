#include "Player/WebWiring.h"
#include "Modules/TovanWebRequestWWW/WebStream.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Player/PlayerServiceHooks.h"

// The frame driver sits above the modules: the legacy download module cannot reach the frame's
// web slot itself, so the player installs its update there.
void InstallPlayerWebWiring()
{
    InstallHook(GetPlayerModuleHooks().completeWebDownloads, &UpdateWebStreams);
}

void RemovePlayerWebWiring()
{
    ClearHook(GetPlayerModuleHooks().completeWebDownloads);
}
