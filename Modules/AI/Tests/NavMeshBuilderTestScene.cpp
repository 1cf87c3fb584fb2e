/*
 * Brings up the services a navmesh build needs before each test and takes them down afterwards,
 * and gives the tests short ways to make sources, run builds and inspect tiles. Meshes and data
 * made by the helpers are recorded in one list, which teardown destroys, so tests don't free them.
 * Updates use the fixture's settings member, so a test changes that member before it builds.
 * Asynchronous builds make progress here only while the waiting helper pumps the manager's queue.
 */
#include "Modules/AI/Tests/NavMeshBuilderTestScene.h"
#include <algorithm>
#include <chrono>
#include <thread>
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Threads/ThreadId.h"

namespace Tovan
{
void NavMeshBuilderTest::SetUp()
{
    SetMainThreadId();
    CreateJobSystem(2);
    meshEnvironment = new meshtest::MeshTest();
    projectSettings = NewObject<NavMeshProjectSettings>();
    projectSettings->Reset();
    SetManagerInContext(kNavMeshProjectSettingsSlot, projectSettings);
    // Any manager left from earlier is dropped first, so the test starts with a new one, created
    // when the project settings are already in their slot.
    DestroyNavMeshManager();
    CreateNavMeshManager();
    manager = GetNavMeshManager();
}

void NavMeshBuilderTest::TearDown()
{
    // The manager goes first, while the data objects added to it still exist; the job system goes
    // last, after everything that was set up on top of it.
    DestroyNavMeshManager();
    for (Object* object : objects)
        DestroySingleObject(object);
    DestroySingleObject(projectSettings);
    delete meshEnvironment;
    StopJobSystem();
    DestroyJobSystem();
}

NavMeshData* NavMeshBuilderTest::NewData()
{
    NavMeshData* data = NewObject<NavMeshData>();
    objects.push_back(data);
    return data;
}

Mesh* NavMeshBuilderTest::NewCubeMesh(bool readable)
{
    Mesh* mesh = meshtest::NewMesh("Cube");
    Vector3f corners[8];
    // The three low bits of k pick the sign of x, y and z: k = 5 is binary 101 and gives (0.5,
    // -0.5, 0.5).
    for (int k = 0; k < 8; ++k)
        corners[k] = Vector3f((k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f);
    mesh->SetVertices(corners, 8);
    // Outward-facing triangles, counter-clockwise seen from outside.
    const uint32_t triangles[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    EXPECT_TRUE(mesh->SetIndices(triangles, 36, 0, kMeshTopologyTriangles));
    mesh->SetIsReadable(readable);
    objects.push_back(mesh);
    return mesh;
}

NavMeshBuildSource NavMeshBuilderTest::Box(const Vector3f& centre, const Vector3f& size, int area, int shape)
{
    NavMeshBuildSource source = {};
    source.transform.SetTR(centre, Quaternionf(0, 0, 0, 1));
    source.size = size;
    source.shape = shape;
    source.area = area;
    return source;
}

NavMeshBuildSource NavMeshBuilderTest::CubeMeshSource(const Vector3f& centre, const Vector3f& scale, int area)
{
    NavMeshBuildSource source = {};
    source.transform.SetTRS(centre, Quaternionf(0, 0, 0, 1), scale);
    source.shape = kBuildSourceMesh;
    source.area = area;
    // The source names its mesh by instance ID and holds no pointer. The mesh stays alive until
    // teardown because the fixture's list holds it.
    source.geometryId = NewCubeMesh()->GetInstanceID();
    return source;
}

bool NavMeshBuilderTest::Update(NavMeshData& data, const std::vector<NavMeshBuildSource>& sources, const AABB& bounds)
{
    return UpdateNavMeshData(data, settings, sources.data(), int(sources.size()), bounds);
}

// The queue is updated on the calling thread, since an operation becomes done through that call
// and not just by its work finishing. On timeout the assertion leaves this function only; the
// calling test carries on with a recorded failure.
void NavMeshBuilderTest::WaitFor(NavMeshBuildOperation& operation)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!operation.IsDone() && std::chrono::steady_clock::now() < deadline)
    {
        manager->GetBuildQueue().Update();
        if (!operation.IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(operation.IsDone());
}

int NavMeshBuilderTest::LiveTiles() const
{
    const NavMesh* mesh = manager->GetNavMesh();
    int count = 0;
    // A slot without a header holds no tile. With no navmesh at all the loop doesn't run and the
    // count is 0.
    for (int i = 0; mesh != nullptr && i < mesh->GetTileCapacity(); ++i)
        count += mesh->GetTile(i)->header != nullptr;
    return count;
}

std::vector<std::pair<int, int>> NavMeshBuilderTest::TileCoordinates(const NavMeshData& data)
{
    std::vector<std::pair<int, int>> coordinates;
    for (const NavMeshTileData& tile : data.m_NavMeshTiles)
    {
        // The header sits at the very start of a tile's bytes, so each tile must hold at least a
        // whole header.
        const NavMeshHeader* header = reinterpret_cast<const NavMeshHeader*>(tile.m_MeshData.data());
        coordinates.emplace_back(header->x, header->y);
    }
    // Sorting lets tests compare against a fixed list whatever order the tiles were stored in.
    std::sort(coordinates.begin(), coordinates.end());
    return coordinates;
}
} // namespace Tovan
