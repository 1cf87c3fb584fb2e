/*
 * Builds the world the cloth tests run in and drives it frame by frame. SetUp prepares the
 * managers, a clean module state and a fixed frame rate; GridMesh and MakeCloth then supply a mesh
 * and a cloth on it, and PinAbove rebuilds that cloth with some particles fixed. Frame runs the
 * late update and both cloth slots in order, after which OutputPositions reads the renderer's
 * vertices. Meshes and objects are kept in lists that TearDown empties.
 */
#include "Modules/Cloth/Tests/ClothWorld.h"

#include <cstring>
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

namespace clothtests
{
// The module reset restarts the random generator, so each test sees the same sequence. A capture
// rate of 8 makes a frame 0.125 s, which binary floats hold exactly, so tests can compare results
// with EXPECT_EQ.
void ClothWorld::SetUp()
{
    // The renderers' scene and update manager exist before the classes are initialised.
    rendertest::EnsureRendererEnvironment();
    PhysicsWorld::SetUp();
    meshEnvironment = std::make_unique<meshtest::MeshTest>();
    // TearDown leaves this manager alive, so a later test finds it already there.
    if (SkinnedMeshRendererManager::Get() == nullptr)
        SkinnedMeshRendererManager::Initialize();
    InstallClothInterfaceForTests();
    ResetClothModuleState();
    time->SetCaptureFramerate(8);
    SetIsWorldPlaying(true);
}

// The job is finished before anything it may use goes. Objects go before the meshes their
// renderers point to, and the base world goes last.
void ClothWorld::TearDown()
{
    SyncClothJob();
    for (auto it = created.rbegin(); it != created.rend(); ++it)
        DestroyObjectChecked(*it);
    created.clear();
    for (Mesh* mesh : meshes)
        meshtest::DestroyMesh(mesh);
    meshes.clear();
    RemoveClothInterfaceForTests();
    ResetClothModuleState();
    SetIsWorldPlaying(true);
    meshEnvironment.reset();
    PhysicsWorld::TearDown();
}

// Rows run down -y from y = 0 in the plane z = 0. A side of 4 gives 16 vertices, or 20 with the
// seam, whose column is 4 / 2 = 2.
Mesh* ClothWorld::GridMesh(const GridOptions& options)
{
    const int side = options.side;
    std::vector<Vector3f> positions;
    std::vector<int> columnOf;
    // Vertex index of (row, column); the seam column has a second copy used by the cells right of it.
    std::vector<int> left(size_t(side * side)), right(size_t(side * side));
    const int seamColumn = options.seam ? side / 2 : -1;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
        {
            const Vector3f p(float(c) * options.spacing, -float(r) * options.spacing, 0.0f);
            left[size_t(r * side + c)] = right[size_t(r * side + c)] = int(positions.size());
            positions.push_back(p);
            if (c == seamColumn)
            {
                right[size_t(r * side + c)] = int(positions.size());
                positions.push_back(p);
            }
        }
    std::vector<uint16_t> triangles;
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c)
        {
            // A cell uses the right-hand copy of its left corners and the left-hand copy of its right ones.
            const uint16_t a = uint16_t(right[size_t(r * side + c)]), b = uint16_t(left[size_t(r * side + c + 1)]);
            const uint16_t d = uint16_t(right[size_t((r + 1) * side + c)]), e = uint16_t(left[size_t((r + 1) * side + c + 1)]);
            // Both triangles wind counter-clockwise seen from +z, matching the normals. Without a
            // seam, the first cell of a 4-wide grid gives 0, 4, 1 and 1, 4, 5.
            triangles.insert(triangles.end(), {a, d, b, b, d, e});
        }
    Mesh* mesh = meshtest::NewMesh("Grid");
    meshes.push_back(mesh);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    if (options.normals)
    {
        std::vector<Vector3f> normals(positions.size(), Vector3f(0, 0, 1));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    }
    EXPECT_TRUE(mesh->SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kMeshTopologyTriangles));
    return mesh;
}

// Adding the Cloth component sets it up at once, so the renderer must have its mesh by then.
Cloth& ClothWorld::MakeCloth(Mesh* mesh, const Vector3f& position, const char* name)
{
    GameObject& go = Make(name, position, {SkinnedMeshRenderer::GetTypeStatic()});
    SkinnedMeshRenderer& renderer = *go.QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(mesh);
    SkinnedMeshRendererManager& manager = *SkinnedMeshRendererManager::Get();
    if (renderer.GetManagerIndex() < 0)
        manager.AddRenderer(renderer);
    manager.SetVisible(renderer, true);
    return static_cast<Cloth&>(GetOrAddTestComponent(go, Cloth::GetTypeStatic()));
}

// The comparison is strict and in cloth space. The rebuild replaces the actor, so pointers fetched
// earlier must not be used; if every particle ends up fixed, there is no actor at all.
void ClothWorld::PinAbove(Cloth& cloth, float y)
{
    dynamic_array<ClothConstrainCoefficients> values(cloth.GetCoefficients());
    for (size_t p = 0; p < values.size(); ++p)
        if (cloth.GetParticlePositions()[p].y > y)
            values[p].maxDistance = 0.0f;
    cloth.SetCoefficients(values.data());
    cloth.ReleaseCloth();
    cloth.SetupCloth();
}

// A dt of 0 pauses by time scale. Otherwise dt is rounded to a whole frame rate: 1/60 gives 60,
// while 0.3 gives 3 and so a frame of 1/3 s.
void ClothWorld::Frame(float dt)
{
    if (dt > 0.0f)
    {
        time->SetTimeScale(1.0f);
        time->SetCaptureFramerate(int32_t(1.0f / dt + 0.5f));
    }
    else
        time->SetTimeScale(0.0f);
    time->Update();
    GetLateUpdateBehaviourManager()->Update();
    ClothSimulationUpdate();
    ClothEndOfFrame();
}

std::vector<Vector3f> ClothWorld::OutputPositions(Cloth& cloth)
{
    SkinnedMeshRenderer& renderer = RendererOf(cloth);
    const dynamic_array<uint8_t>& bytes = renderer.GetCpuVertices();
    std::vector<Vector3f> out;
    const uint32_t count = cloth.GetMeshVertexCount();
    if (count == 0 || bytes.empty())
        return out;
    // The stride comes from the buffer's size: 384 bytes for 16 vertices would be 24 each. The
    // position must be the first thing in a vertex.
    const size_t stride = bytes.size() / count;
    for (uint32_t v = 0; v < count; ++v)
    {
        Vector3f p;
        std::memcpy(&p, bytes.data() + v * stride, sizeof(p));
        out.push_back(p);
    }
    return out;
}
} // namespace clothtests
