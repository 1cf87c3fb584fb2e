#pragma once
// A playing world for the navigation component tests: the object model, two job workers, the
// project's navigation settings, a fresh navmesh manager, and floors of unit quads added as
// navmesh data. Game objects made through it are destroyed at tear-down.
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Testing/AI/NavMeshQuadGrid.h"

class GameObject;
class Transform;
struct RTTI;

namespace Tovan
{
class NavMeshProjectSettings;

class NavigationWorld : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A square floor of cells x cells unit quads in tiles of tileCells, its local corner at the
    // surface's origin; the data is owned by the world.
    NavMeshData* NewFloorData(int cells, int tileCells);
    int32_t AddFloor(int cells, int tileCells, const Vector3f& position = Vector3f(0, 0, 0));
    GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent = nullptr);
    // One navigation frame: agents, then the carving stage.
    void Frame(float dt);
    int LiveTiles() const;

    NavMeshProjectSettings* projectSettings = nullptr;
    NavMeshManager* manager = nullptr;
    std::vector<NavMeshData*> datas;
    std::vector<GameObject*> objects;
};
} // namespace Tovan
