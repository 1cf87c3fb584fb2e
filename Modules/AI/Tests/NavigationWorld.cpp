/*
 * Builds and takes down the world that the navigation component tests play in. Set-up puts the
 * project settings in their manager slot, then creates the navmesh manager and marks the world as
 * playing. The helpers record each floor's data and each root object they make, and tear-down uses
 * those lists to destroy objects first, then the manager, then the data.
 */
#include "Modules/AI/Tests/NavigationWorld.h"

#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

namespace Tovan
{
void NavigationWorld::SetUp()
{
    testclasses::EnsureObjectModel();
    CreateJobSystem(2);
    projectSettings = NewObject<NavMeshProjectSettings>();
    projectSettings->Reset();
    SetManagerInContext(kNavMeshProjectSettingsSlot, projectSettings);
    DestroyNavMeshManager();
    CreateNavMeshManager();
    manager = GetNavMeshManager();
    SetIsWorldPlaying(true);
}

void NavigationWorld::TearDown()
{
    // Last made goes first, so an object is destroyed before the ones it was built on top of.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectChecked(*it);
    objects.clear();
    DestroyNavMeshManager();
    // The data outlives the manager it was added to and is destroyed only once that manager is
    // gone.
    for (NavMeshData* data : datas)
        DestroySingleObject(data);
    datas.clear();
    DestroySingleObject(projectSettings);
    SetIsWorldPlaying(false);
    StopJobSystem();
    DestroyJobSystem();
}

NavMeshData* NavigationWorld::NewFloorData(int cells, int tileCells)
{
    NavMeshData* data = NewObject<NavMeshData>();
    data->m_NavMeshBuildSettings = SettingsForTileWidth(tileCells);
    // Rounds up to whole tiles: 10 cells in tiles of 4 give (10 + 3) / 4 = 3 tiles a side, and as
    // each tile is full the floor then spans 12 cells. tileCells must not be zero.
    const int tiles = (cells + tileCells - 1) / tileCells;
    for (int tz = 0; tz < tiles; ++tz)
        for (int tx = 0; tx < tiles; ++tx)
        {
            QuadGridTile grid;
            grid.tileX = tx;
            grid.tileY = tz;
            grid.cellsX = grid.cellsZ = tileCells;
            // Cells are one unit wide, so tile (1, 2) of 4 cells starts at (4, 0, 8).
            grid.origin = Vector3f(float(tx * tileCells), 0, float(tz * tileCells));
            NavMeshTileData tile;
            const dynamic_array<uint8_t> blob = MakeQuadGridTileData(grid);
            tile.m_MeshData.assign(blob.begin(), blob.end());
            data->m_NavMeshTiles.push_back(std::move(tile));
        }
    datas.push_back(data);
    return data;
}

int32_t NavigationWorld::AddFloor(int cells, int tileCells, const Vector3f& position)
{
    return manager->AddNavMeshData(NewFloorData(cells, tileCells), position, Quaternionf::Identity());
}

GameObject& NavigationWorld::Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent)
{
    GameObject& go = MakeTestGameObject(name, position, components, parent);
    if (parent == nullptr)  // a child goes with its root
        objects.push_back(&go);
    return go;
}

void NavigationWorld::Frame(float dt)
{
    manager->UpdateAgents(dt);
    NavMeshCarvingUpdate();
}

int NavigationWorld::LiveTiles() const
{
    const NavMesh* mesh = manager->GetNavMesh();
    int count = 0;
    // Capacity counts slots, not tiles; a slot without a header is free. With no navmesh yet the
    // loop is skipped and the answer is 0.
    for (int i = 0; mesh != nullptr && i < mesh->GetTileCapacity(); ++i)
        count += mesh->GetTile(i)->header != nullptr;
    return count;
}
} // namespace Tovan
