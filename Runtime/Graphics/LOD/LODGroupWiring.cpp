/*
 * Connects the renderers and the quality settings to the LOD groups through hook tables.
 * Installing creates the global manager and then sets the hooks; removal clears the hooks before
 * destroying the manager, so no call arrives through them once the records are gone.
 */
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/LOD/LODGroup.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
void GetIndexAndMask(Renderer& renderer, uint32_t& index, uint8_t& mask)
{
    // A renderer without a group answers index 0, the record that belongs to none.
    index = 0;
    mask = 0;
    if (const LODGroup* group = renderer.GetLODGroup())
        group->GetLODGroupIndexAndMask(renderer, index, mask);
}

void LeaveGroup(Renderer& renderer)
{
    if (LODGroup* group = renderer.GetLODGroup())
        group->RemoveFromCachedRenderers(renderer);
}

bool SetLODLimits(float bias, int32_t maximumLevel)
{
    LODGroupManager* manager = GetLODGroupManager();
    // False tells the caller that no manager was there to take the limits.
    if (manager == nullptr)
        return false;
    manager->SetLODBias(bias);
    // A negative level would wrap to a huge unsigned one and cull each group without a forced
    // level, so it becomes 0, no limit.
    manager->SetMaximumLODLevel(maximumLevel < 0 ? 0u : uint32_t(maximumLevel));
    return true;
}
}

void InstallLODGroupWiring()
{
    InitializeLODGroupManager();
    InstallHook(GetRendererHooks().getLODGroupIndexAndMask, &GetIndexAndMask);
    InstallHook(GetRendererHooks().leaveLODGroup, &LeaveGroup);
    InstallHook(GetQualitySettingsHooks().setLODLimits, &SetLODLimits);
}

void RemoveLODGroupWiring()
{
    ClearHook(GetRendererHooks().getLODGroupIndexAndMask);
    ClearHook(GetRendererHooks().leaveLODGroup);
    ClearHook(GetQualitySettingsHooks().setLODLimits);
    CleanupLODGroupManager();
}
