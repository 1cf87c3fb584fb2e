#include "Player/TextRenderingWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TextRenderingInterface.h"
#include "Runtime/Player/PlayerServiceHooks.h"

namespace
{
// Called after the scene's game objects are destroyed and before the remaining assets are: the
// meshes go while the fonts they were made from still exist.
void ReleaseTextResources()
{
    if (TextRenderingInterface* text = GetTextRenderingInterface())
        text->FlushTextMeshCache();
}
} // namespace

void InstallTextRenderingWiring()
{
    InstallHook(GetPlayerRenderHooks().releaseTextResources, &ReleaseTextResources);
}

void RemoveTextRenderingWiring()
{
    ClearHook(GetPlayerRenderHooks().releaseTextResources);
}
