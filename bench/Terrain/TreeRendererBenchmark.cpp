// Trees for one camera: one tree renderer's Render over 10,000 mesh-tree instances scattered on a
// 1000 x 1000 terrain (the cell walk, the near list with each near tree's shader values, the far
// cells' and straddling cells' billboard quads), against a plain loop in this file that tests each
// instance's bounding sphere against the same six frustum planes and sorts the visible ones by
// distance. Also reported: building one billboard quad mesh of 10,000 instances.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Trees/TreeBillboardCell.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/MatrixUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Compares a tree renderer's work for one camera with a hand-written cull and sort of the same
// instances from the same view. The scene is built once, on the first call of Scene, and all
// benchmarks then share its terrain data, camera and renderer. Tree positions come from a fixed
// seed, so repeated runs handle the same trees. The billboard benchmark takes only the tree
// database and the terrain size from the scene and fills a mesh of its own.
const int32_t kTreeCount = 10000;
const float kTerrainSide = 1000.0f;
// Passed to the renderer and also used as the plain loop's limit, so both sides stop at the same
// range. The two distances below go to the renderer alone.
const float kTreeDistance = 500.0f;
const float kBillboardDistance = 50.0f;
const float kCrossFade = 20.0f;

struct TreeScene
{
    TreeScene()
    {
        CreateRendererScene();
        CreateRendererUpdateManager();
        CreatePerCameraRendererScenes();
        testclasses::EnsureObjectModel();
        shaderruntimetests::EnsureShaderObjectModel();
        // The registry may exist already, so it is only set up when it does not.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        environment.reset(new meshtest::MeshTest());
        CreateMeshIntermediateRendererPool();
        data = NewObject<TerrainData>();
        data->GetHeightmap().SetResolution(0);
        data->GetHeightmap().SetSize(Vector3f(kTerrainSide, 50.0f, kTerrainSide));

        // A tree 2 high and 1 wide standing on its origin.
        Mesh* mesh = NewObject<Mesh>();
        // One triangle is enough, as its corners span the wanted bounds: x and z from -0.5 to 0.5
        // and y from 0 to 2. The plain loop's sphere is derived from this box.
        const Vector3f positions[3] = {{-0.5f, 0.0f, -0.5f}, {0.5f, 2.0f, 0.5f}, {0.5f, 0.0f, -0.5f}};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        (void)mesh->SetIndices16(indices, 3, 0, kMeshTopologyTriangles);
        GameObject* prefab = NewObject<GameObject>();
        prefab->AppendComponent(NewObject<Transform>());
        MeshFilter* filter = NewObject<MeshFilter>();
        prefab->AppendComponent(filter);
        filter->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer* meshRenderer = NewObject<MeshRenderer>();
        prefab->AppendComponent(meshRenderer);
        // Makes slot 0 exist before a material is put into it.
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterial(MaterialReference::FromInstanceID(Material::CreateMaterial(nullptr, 0)->GetInstanceID()), 0);

        TreeDatabase& trees = data->GetTreeDatabase();
        dynamic_array<TreePrototype> prototypes(1, kMemTempAlloc);
        prototypes[0].prefab = PPtr<GameObject>(prefab);
        trees.GetPrototypesForWrite() = prototypes;
        // Called only once the prefab has its mesh and material and the prototype list is in
        // place, since it works from them.
        trees.RefreshPrototypes();
        uint32_t seed = 12345u;
        auto next = [&seed]() {
            // The unsigned product wraps at 32 bits. Dropping the low 8 bits leaves 24, which a
            // float holds exactly, so the result can reach 0 but never 1.
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int32_t i = 0; i < kTreeCount; ++i)
        {
            TreeInstance tree;
            tree.position = Vector3f(next(), 0.0f, next());
            // One draw sets both scales, between 0.8 and 1.2, so each tree keeps its proportions.
            tree.widthScale = tree.heightScale = 0.8f + 0.4f * next();
            tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            trees.GetInstances().push_back(tree);
        }
        // The camera at the terrain's middle, 10 above it, looking along +z with a 60 degree view.
        camera.position = Vector3f(0.5f * kTerrainSide, 10.0f, 0.5f * kTerrainSide);
        camera.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        Matrix4x4f projection, view;
        // The far plane at 1000 lies beyond the tree distance of 500, so it is the distance limit
        // that ends the visible range.
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        view.SetIdentity();
        // View space looks down -z: turn +z to -z and move the camera to the origin.
        view.Get(0, 0) = -1.0f;
        view.Get(2, 2) = -1.0f;
        // With x and z negated, the offsets for those axes are positive: view x is 500 - x and
        // view z is 500 - z, while view y is y - 10. The camera's own position maps to the origin,
        // and a point 100 ahead at (500, 10, 600) maps to (0, 0, -100), in front of the viewer.
        view.Get(0, 3) = camera.position.x;
        view.Get(1, 3) = -camera.position.y;
        view.Get(2, 3) = camera.position.z;
        MultiplyMatrices4x4(projection, view, camera.worldToClip);
        // Made last, when all instances are in the database it is given.
        renderer = std::make_unique<TreeRenderer>(trees, Vector3f(0.0f, 0.0f, 0.0f));
    }
    std::unique_ptr<meshtest::MeshTest> environment;
    TerrainData* data = nullptr;
    TreeRenderCamera camera;
    std::unique_ptr<TreeRenderer> renderer;
};

TreeScene& Scene()
{
    // Built on first use, which each benchmark does ahead of its timed loop. It is never deleted,
    // so nothing is torn down in an uncertain order at exit.
    static TreeScene* scene = new TreeScene();
    return *scene;
}

void BM_TreeRenderOneCamera(benchmark::State& state)
{
    TreeScene& scene = Scene();
    for (auto _ : state)
    {
        scene.renderer->Render(scene.camera, nullptr, 0, 0, 0, kTreeDistance, kBillboardDistance, kCrossFade);
        // Render queues renderers into the scenes. Without these two clears they would pile up,
        // and later iterations would work on ever larger scenes. The clearing is part of the
        // measured time.
        GetPerCameraRendererScenes()->ClearAllScenes();
        GetRendererScene().Clear();
    }
    // The counters show the lists left by the last Render; the camera does not move, so they stand
    // for every iteration.
    state.counters["near"] = double(scene.renderer->GetNearList().size());
    state.counters["billboards"] = double(scene.renderer->GetIndividualBillboards().size());
    state.counters["cells"] = double(scene.renderer->GetDrawnCells().size());
}

// Each instance's bounding sphere against the six planes, then the visible ones sorted far to near.
void BM_PlainSphereCullAndSort(benchmark::State& state)
{
    TreeScene& scene = Scene();
    const dynamic_array<TreeInstance>& instances = scene.data->GetTreeDatabase().GetInstances();
    Plane planes[6];
    std::vector<std::pair<float, int32_t>> visible;
    // Room for all instances up front keeps memory allocation out of the timed loop.
    visible.reserve(instances.size());
    for (auto _ : state)
    {
        // Done inside the loop because a new camera position would need it in each frame.
        ExtractProjectionPlanes(scene.camera.worldToClip, planes);
        visible.clear();
        for (int32_t i = 0; i < int32_t(instances.size()); ++i)
        {
            const TreeInstance& tree = instances[size_t(i)];
            // The box is 2 high, so its middle sits at 1 times the height scale. A tree at (0.25,
            // 0, 0.5) with scale 0.8 gets its centre at (250, 0.8, 500).
            const Vector3f centre(tree.position.x * kTerrainSide, tree.heightScale, tree.position.z * kTerrainSide);
            // Half the diagonal of the 1 x 2 x 1 box is about 1.22, taken here as 1.2; a scale of
            // 0.8 gives a radius of 0.96.
            const float radius = 1.2f * tree.heightScale;
            bool inside = true;
            // A tree is dropped only when its sphere lies wholly behind a plane. With a radius of
            // 0.96, a centre 0.5 behind stays and one 1.0 behind goes; the first failing plane
            // ends the test.
            for (const Plane& plane : planes)
                if (plane.GetDistanceToPoint(centre) < -radius)
                {
                    inside = false;
                    break;
                }
            const Vector3f d = centre - scene.camera.position;
            // Measured on the ground, without the height, and left squared: comparing it with 500
            // x 500 = 250,000 saves a square root for each tree, and the squares sort in the same
            // order as the distances.
            const float distanceSqr = d.x * d.x + d.z * d.z;
            if (inside && distanceSqr < kTreeDistance * kTreeDistance)
                visible.emplace_back(distanceSqr, i);
        }
        std::sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(visible.data());
    }
}

void BM_BillboardMeshOf10000Quads(benchmark::State& state)
{
    TreeScene& scene = Scene();
    // Names every instance from 0 to 9999, so nothing is culled and the mesh always gets the full
    // number of quads.
    std::vector<int64_t> list(kTreeCount);
    for (int32_t i = 0; i < kTreeCount; ++i)
        list[size_t(i)] = i;
    // The scene has a single prototype, so this one entry serves as the whole strip array. The
    // source keeps its address, so it must outlive the loop.
    const Vector2f strip(0.0f, 1.0f);
    TreeBillboardMeshSource source;
    source.database = &scene.data->GetTreeDatabase();
    source.placement = {Vector3f(0.0f, 0.0f, 0.0f), scene.data->GetHeightmap().GetSize()};
    source.prototypeStrips = &strip;
    // The same mesh is refilled in each iteration, so creating the object is not part of the time.
    Mesh* mesh = NewObject<Mesh>();
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerateTreeBillboardMesh(*mesh, source, list.data(), list.size(), true));
    DestroySingleObject(mesh);
}
} // namespace

BENCHMARK(BM_TreeRenderOneCamera)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSphereCullAndSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BillboardMeshOf10000Quads)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TreeRenderOneCamera", "BM_PlainSphereCullAndSort", TimeGoal::AtMost(1.5));
    // Has no goal, as the two do different work; the plain loop only gives the mesh rebuild a
    // scale.
    reporter.TimeRatio("BM_BillboardMeshOf10000Quads", "BM_PlainSphereCullAndSort", TimeGoal::None("reported: one 10,000-quad billboard mesh rebuild"));
    benchmark::Shutdown();
    return 0;
}
