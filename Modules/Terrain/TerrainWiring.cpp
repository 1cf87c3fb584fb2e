#include "Modules/Terrain/TerrainWiring.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"

void InstallTerrainWiring()
{
    CreateQuadTreeNodeRendererPool();
}

void RemoveTerrainWiring()
{
    DestroyQuadTreeNodeRendererPool();
}
