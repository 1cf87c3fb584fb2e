#pragma once
// What the runtime builder tests share: a job system of two workers, the object model with
// meshes, a navmesh manager with the project's settings, and build sources for boxes and cube
// meshes.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace Tovan
{
class NavMeshProjectSettings;

class NavMeshBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    NavMeshData* NewData();
    // A unit cube mesh (corners at ±0.5), readable unless said otherwise.
    Mesh* NewCubeMesh(bool readable = true);
    static NavMeshBuildSource Box(const Vector3f& centre, const Vector3f& size, int area = 0, int shape = kBuildSourceBox);
    NavMeshBuildSource CubeMeshSource(const Vector3f& centre, const Vector3f& scale, int area = 0);
    static AABB Bounds(float extent = 20.0f) { return AABB(Vector3f(0, 0, 0), Vector3f(extent, extent, extent)); }
    bool Update(NavMeshData& data, const std::vector<NavMeshBuildSource>& sources, const AABB& bounds = Bounds());
    // Integrates finished builds until the operation is done (bounded wait).
    void WaitFor(NavMeshBuildOperation& operation);
    int LiveTiles() const;
    // The data's tile coordinates, sorted.
    static std::vector<std::pair<int, int>> TileCoordinates(const NavMeshData& data);

    meshtest::MeshTest* meshEnvironment = nullptr;
    NavMeshProjectSettings* projectSettings = nullptr;
    NavMeshManager* manager = nullptr;
    NavMeshBuildSettings settings;
    std::vector<Object*> objects;
    QueryFilter filter;
};
} // namespace Tovan
