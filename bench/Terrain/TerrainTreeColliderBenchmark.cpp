// 10,000 trees of one box-collider prototype on a 64 x 64 terrain: the terrain collider's build
// of one static actor per grid cell (169 of them) and 10,000 downward rays onto the trees, against
// the same box shapes built as one static actor per tree in the same scene set-up and the same
// rays onto them.
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Physics/PhysicsInterfaceInstall.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times tree collision in two layouts over one shared Forest: the actors the terrain collider
// builds itself, and a hand-made actor for each tree. The constructor leaves neither layout built;
// each benchmark builds the one it needs and releases it again, so the two never answer the same
// rays. The tree positions, and the rays computed from them, are common to both. Before timing,
// main builds each layout once to count its hits, and it prints the ratio of the counts after the
// timings.
const int kTreeSide = 100;  // 10,000 trees
const Vector3f kTerrainSize(64.0f, 20.0f, 64.0f);
// A box of 0.2 x 2 x 0.2. Trees stand 0.64 apart (64 / 100), so neighbouring boxes do not overlap.
const Vector3f kTreeHalfExtents(0.1f, 1.0f, 0.1f);

// Gives positions as fractions of the terrain, at the centres of a 100 x 100 grid. Tree 250 is
// column 50 of row 2, so it lies at (0.505, 0, 0.025), which is (32.32, 0, 1.6) in the world.
Vector3f TreePosition(int i)
{
    return Vector3f((float(i % kTreeSide) + 0.5f) / float(kTreeSide), 0.0f, (float(i / kTreeSide) + 0.5f) / float(kTreeSide));
}

struct Forest
{
    Forest()
    {
        manager = StartFreshPhysics();
        // Keeps transform syncing out of the queries; the cell ray benchmark syncs by hand before
        // its loop.
        manager->SetAutoSyncTransforms(false);
        install.Install();
        SetIsWorldPlaying(true);
        data = NewObject<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(kTerrainSize);
        prefab = CreateGameObject("Tree", "Transform", "BoxCollider", nullptr);
        // The prefab has a collider of its own. At 1000 below the ground it is out of reach of the
        // rays, which end at y -50.
        prefab->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, -1000.0f, 0.0f));
        // The collider takes full sizes while the kit's box geometry takes half extents, hence the
        // doubling.
        prefab->QueryComponent<BoxCollider>()->SetSize(kTreeHalfExtents * 2.0f);
        TreePrototype prototype;
        prototype.prefab.SetInstanceID(prefab->GetInstanceID());
        data->GetTreeDatabase().GetPrototypesForWrite().push_back(prototype);
        for (int i = 0; i < kTreeSide * kTreeSide; ++i)
        {
            TreeInstance tree;
            tree.position = TreePosition(i);
            tree.widthScale = tree.heightScale = 1.0f;
            data->GetTreeDatabase().GetInstances().push_back(tree);
        }
        terrain = CreateGameObject("Terrain", "Transform", nullptr);
        core::string error;
        collider = static_cast<TerrainCollider*>(AddComponentWithRequirements(*terrain, TerrainCollider::GetTypeStatic(), &error));
        // Switched off before the data is assigned, so that the constructor does not build the
        // tree layout.
        collider->SetEnableTreeColliders(false);
        collider->SetTerrainData(data->GetInstanceID());
        for (int i = 0; i < kTreeSide * kTreeSide; ++i)
        {
            const Vector3f p = TreePosition(i);
            // Starts 50 above the tree's base and points straight down its middle, so it meets the
            // top of the box at y 1.
            rays.push_back(Ray(Vector3f(p.x * kTerrainSize.x, 50.0f, p.z * kTerrainSize.z), Vector3f(0.0f, -1.0f, 0.0f)));
        }
    }
    ~Forest()
    {
        // The per-tree shapes point at the collider, so their actors go before the terrain object.
        // Physics itself stops last, after everything that lives in it.
        ReleasePerTree();
        DestroyObjectChecked(terrain);
        DestroyObjectChecked(prefab);
        DestroySingleObject(data);
        install.Remove();
        StopPhysics(manager);
    }
    void BuildCells()
    {
        // The flag comes first so that Create already sees it; ReleaseCells makes the same two
        // calls with the flag off.
        collider->SetEnableTreeColliders(true);
        collider->Create(nullptr);
    }
    void ReleaseCells()
    {
        collider->SetEnableTreeColliders(false);
        collider->Create(nullptr);
    }
    // The reference layout: the terrain's own shape settings on one static actor per tree.
    void BuildPerTree()
    {
        pk::Physics& sdk = *GetPhysicsSDK();
        pk::Scene& scene = *GetPhysicsScene();
        // Read from the terrain's existing shape, so the collider must already have its terrain
        // data.
        const pk::Shape& ground = *collider->GetShape();
        pk::Material& material = *GetDefaultPhysXMaterial();
        for (int i = 0; i < kTreeSide * kTreeSide; ++i)
        {
            // Turns fractions into world units component by component: tree 0 goes from 0.005 to
            // 0.32 in x and z.
            const Vector3f p = Scale(TreePosition(i), kTerrainSize);
            pk::RigidStatic* actor = sdk.createRigidStatic(pk::Transform(ToKit(p), pk::Quat()));
            scene.addActor(*actor);
            pk::Shape* shape = sdk.createShape(pk::Geometry::box(ToKit(kTreeHalfExtents)), material,
                                               pk::kSimulationShape | pk::kSceneQueryShape | pk::kVisualization);
            actor->attachShape(*shape);
            // Filter data and flags are copied from the ground shape, so the rays filter both
            // layouts by the same settings.
            shape->setSimulationFilterData(ground.getSimulationFilterData());
            shape->setQueryFilterData(ground.getQueryFilterData());
            shape->setFlags(ground.getFlags());
            shape->userData = collider;
            perTree.push_back(actor);
        }
    }
    void ReleasePerTree()
    {
        for (pk::RigidStatic* actor : perTree)
            actor->release();
        // Emptied so that a later call, such as the destructor's, does not release the same actors
        // twice.
        perTree.clear();
    }
    int Cast() const
    {
        int hits = 0;
        // Read only after a successful cast. A hit counts when it lies above 0.5, which accepts
        // box tops at y 1 and leaves out hits on the ground near 0. The reach of 100 from y 50
        // passes well below both.
        RaycastHit hit;
        for (const Ray& ray : rays)
            hits += GetPhysicsQuery().Raycast(ray, hit, 100.0f, ~0u, 0) && hit.point.y > 0.5f ? 1 : 0;
        return hits;
    }

    PhysicsManager* manager = nullptr;
    physicstests::InstalledPhysicsInterface install;
    TerrainData* data = nullptr;
    GameObject* prefab = nullptr;
    GameObject* terrain = nullptr;
    TerrainCollider* collider = nullptr;
    std::vector<pk::RigidStatic*> perTree;
    std::vector<Ray> rays;
};
Forest* s_Forest = nullptr;

void BM_TreeColliders_BuildCells(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Forest->BuildCells();
        // Releasing is not timed, but it must happen in each iteration, or the next build would
        // start with the old actors still present.
        state.PauseTiming();
        s_Forest->ReleaseCells();
        state.ResumeTiming();
    }
}
void BM_TreeColliders_BuildPerTree(benchmark::State& state)
{
    for (auto _ : state)
    {
        s_Forest->BuildPerTree();
        state.PauseTiming();
        s_Forest->ReleasePerTree();
        state.ResumeTiming();
    }
}
void BM_TreeColliders_RaycastCells(benchmark::State& state)
{
    s_Forest->BuildCells();
    // With automatic syncing off, pending transform changes are applied here once instead of
    // inside the timed casts.
    s_Forest->manager->SyncTransforms();
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Forest->Cast());
    s_Forest->ReleaseCells();
}
void BM_TreeColliders_RaycastPerTree(benchmark::State& state)
{
    s_Forest->BuildPerTree();
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Forest->Cast());
    s_Forest->ReleasePerTree();
}
} // namespace

// UseRealTime measures wall time and appends /real_time to the benchmark's name, which is why main
// looks the results up with that suffix.
BENCHMARK(BM_TreeColliders_BuildCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeColliders_BuildPerTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeColliders_RaycastCells)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeColliders_RaycastPerTree)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    terraintest::EnsureObjectModel();
    benchmark::Initialize(&argc, argv);
    s_Forest = new Forest();
    // Both layouts must answer every ray on a tree for the comparison to mean anything.
    s_Forest->BuildCells();
    const int cellHits = s_Forest->Cast();
    // Read while the cells are still built, since releasing them changes the list.
    const size_t cells = s_Forest->collider->GetTreeActors().size();
    s_Forest->ReleaseCells();
    s_Forest->BuildPerTree();
    const int perTreeHits = s_Forest->Cast();
    s_Forest->ReleasePerTree();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TreeColliders_BuildCells/real_time", "BM_TreeColliders_BuildPerTree/real_time", TimeGoal::AtMost(0.5));
    reporter.TimeRatio("BM_TreeColliders_RaycastCells/real_time", "BM_TreeColliders_RaycastPerTree/real_time", TimeGoal::AtMost(1.0));
    // Guards the division when no ray hit a per-tree box.
    if (perTreeHits > 0)
        BenchRatioReporter::PrintFractionLine("BM_TreeColliders_RaycastCells (" + std::to_string(cells) + " cells)", double(cellHits) / perTreeHits,
                                              " of the per-tree colliders' hits", FractionGoal::None("1.000 when both layouts answer alike"));
    // Torn down after the last report, while the object model is still up.
    delete s_Forest;
    benchmark::Shutdown();
    return 0;
}
