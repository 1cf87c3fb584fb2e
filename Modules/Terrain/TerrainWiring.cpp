#include "Modules/Terrain/TerrainWiring.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"

void InstallTerrainWiring()
{
    CreateQuadTreeNodeRendererPool();
    InitPatchIndexStripCache();
    CreateTerrainManager();
    InitializeSpeedTreeWind();
}

void RemoveTerrainWiring()
{
    FreeReleasedTreeRenderers();
    CleanupSpeedTreeWind();
    DestroyTerrainManager();
    CleanupPatchIndexStripCache();
    DestroyQuadTreeNodeRendererPool();
}
