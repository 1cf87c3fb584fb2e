#include "Modules/Terrain/TerrainWiring.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"

void InstallTerrainWiring()
{
    CreateQuadTreeNodeRendererPool();
    InitializeSpeedTreeWind();
}

void RemoveTerrainWiring()
{
    CleanupSpeedTreeWind();
    DestroyQuadTreeNodeRendererPool();
}
