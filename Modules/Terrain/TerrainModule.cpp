#include "Modules/Terrain/TerrainModule.h"
#include "Modules/Terrain/Bindings/TerrainBindings.h"
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Graphics/RendererPlayerLoop.h"

namespace
{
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
} // namespace

void StartTerrainModule()
{
    CreateQuadTreeNodeRendererPool();
    // The patch index strips are built by the first terrain that draws.
    CreateTerrainManager();
    InitializeSpeedTreeWind();
    GetGlobalCallbacks().beginEngineCleanup.RegisterOnce(&ReleaseTerrainEngineObjectsAtCleanup);
}

void ShutdownTerrainModule()
{
    GetGlobalCallbacks().beginEngineCleanup.Unregister(&ReleaseTerrainEngineObjectsAtCleanup);
    FreeReleasedTreeRenderers();
    CleanupSpeedTreeWind();
    DestroyTerrainManager();
    CleanupPatchIndexStripCache();
    DestroyQuadTreeNodeRendererPool();
    FreeTerrainScriptingClasses();
}

DEFINE_ENGINE_MODULE(Terrain, RegisterTerrainInternalCalls, StartTerrainModule, ShutdownTerrainModule)
