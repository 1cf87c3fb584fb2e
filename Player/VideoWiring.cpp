#include "Player/VideoWiring.h"

#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/VideoInterface.h"
#include "Runtime/Player/PlayerServiceHooks.h"

namespace
{
// The module may be absent, or its manager not yet created: then there is nothing to pause.
void SetVideoPaused(bool paused)
{
    if (VideoInterface* video = GetVideoInterface())
        video->SetPaused(paused);
}
} // namespace

void InstallPlayerVideoWiring()
{
    InstallHook(GetPlayerModuleHooks().setModulesPaused, &SetVideoPaused);
}

void RemovePlayerVideoWiring()
{
    ClearHook(GetPlayerModuleHooks().setModulesPaused);
}
