#include "Modules/Terrain/TerrainWiring.h"
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Graphics/RendererPlayerLoop.h"
#include "Runtime/GI/Enlighten/Inputs/GITerrainHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// What the realtime GI inputs ask of terrains.
Object* AsTerrain(Object* object)
{
    return object->GetType() == Terrain::GetTypeStatic() ? object : nullptr;
}
Material* BaseMapMaterial(Object* terrain) { return static_cast<Terrain*>(terrain)->GetBaseMapMaterial(); }
Mesh* GIQuadMesh(Object* terrain) { return static_cast<Terrain*>(terrain)->GetGIQuadMesh(); }
int32_t MainTexPropertyName() { return FastPropertyName::FromName("_MainTex").index; }
// Tree renderers and the tree prototypes of terrain data hold hidden meshes and material copies
// by pointer, which the clean-up's sweep deletes with every other object in no set order: they
// let go of them first, before the sweep destroys the terrains and their data. Nothing draws any
// more, so the per-frame scenes that point into the tree renderers' pages are emptied first.
void ReleaseTerrainEngineObjectsAtCleanup()
{
    ClearRendererScenes();
    if (TerrainManager* manager = GetTerrainManager())
        for (Terrain* terrain : manager->GetActiveTerrains())
            terrain->Flush();
    FreeReleasedTreeRenderers();
    dynamic_array<Object*, 16> datas(kMemTempAlloc);
    Object::FindObjectsOfType(TerrainData::GetTypeStatic(), datas);
    for (Object* data : datas)
        static_cast<TerrainData*>(data)->GetTreeDatabase().ReleasePrototypeMaterials();
}

int32_t LightmapIndex(Object* terrain, int32_t which) { return static_cast<Terrain*>(terrain)->GetLightmapIndex(which); }
Vector4f LightmapScaleOffset(Object* terrain, int32_t which) { return static_cast<Terrain*>(terrain)->GetLightmapST(which); }
} // namespace

void InstallTerrainWiring()
{
    CreateQuadTreeNodeRendererPool();
    InitPatchIndexStripCache();
    CreateTerrainManager();
    InitializeSpeedTreeWind();
    GetGlobalCallbacks().beginEngineCleanup.RegisterOnce(&ReleaseTerrainEngineObjectsAtCleanup);
    GITerrainHooks& gi = GetGITerrainHooks();
    InstallHook(gi.asTerrain, &AsTerrain);
    InstallHook(gi.getBaseMapMaterial, &BaseMapMaterial);
    InstallHook(gi.getGIQuadMesh, &GIQuadMesh);
    InstallHook(gi.getMainTexPropertyName, &MainTexPropertyName);
    InstallHook(gi.getLightmapIndex, &LightmapIndex);
    InstallHook(gi.getLightmapScaleOffset, &LightmapScaleOffset);
}

void RemoveTerrainWiring()
{
    GITerrainHooks& gi = GetGITerrainHooks();
    ClearHook(gi.asTerrain);
    ClearHook(gi.getBaseMapMaterial);
    ClearHook(gi.getGIQuadMesh);
    ClearHook(gi.getMainTexPropertyName);
    ClearHook(gi.getLightmapIndex);
    ClearHook(gi.getLightmapScaleOffset);
    GetGlobalCallbacks().beginEngineCleanup.Unregister(&ReleaseTerrainEngineObjectsAtCleanup);
    FreeReleasedTreeRenderers();
    CleanupSpeedTreeWind();
    DestroyTerrainManager();
    CleanupPatchIndexStripCache();
    DestroyQuadTreeNodeRendererPool();
}
