/*
 * Holds the one table of terrain functions that GI code calls through, filled with null hooks from
 * the start so that a slot can be called before a terrain module sets it. The table is registered
 * by name together with its slot names and its null version.
 */
#include "Runtime/GI/Enlighten/Inputs/GITerrainHooks.h"
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
constexpr GITerrainHooks MakeNoTerrainHooks()
{
    GITerrainHooks hooks{};
    hooks.asTerrain = NULL_HOOK(GITerrainHooks, asTerrain);
    hooks.getBaseMapMaterial = NULL_HOOK(GITerrainHooks, getBaseMapMaterial);
    hooks.getMainTexPropertyName = NULL_HOOK(GITerrainHooks, getMainTexPropertyName);
    hooks.getGIQuadMesh = NULL_HOOK(GITerrainHooks, getGIQuadMesh);
    hooks.getLightmapIndex = NULL_HOOK(GITerrainHooks, getLightmapIndex);
    hooks.getLightmapScaleOffset = NULL_HOOK(GITerrainHooks, getLightmapScaleOffset);
    return hooks;
}
// Being constexpr, it lets the live table below be filled before any dynamic initialiser runs.
constexpr GITerrainHooks kNoTerrainHooks = MakeNoTerrainHooks();
GITerrainHooks s_GITerrainHooks = kNoTerrainHooks;
// A slot added to the struct must be added here and in MakeNoTerrainHooks.
const HookSlotName kGITerrainSlots[] = {
    HOOK_SLOT(GITerrainHooks, asTerrain),
    HOOK_SLOT(GITerrainHooks, getBaseMapMaterial),
    HOOK_SLOT(GITerrainHooks, getMainTexPropertyName),
    HOOK_SLOT(GITerrainHooks, getGIQuadMesh),
    HOOK_SLOT(GITerrainHooks, getLightmapIndex),
    HOOK_SLOT(GITerrainHooks, getLightmapScaleOffset),
};
RegisterHookTable s_GITerrainRegistration("GITerrainHooks", s_GITerrainHooks, kGITerrainSlots, &kNoTerrainHooks);
}

GITerrainHooks& GetGITerrainHooks()
{
    return s_GITerrainHooks;
}
