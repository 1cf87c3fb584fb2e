// The path colliders against the libraries underneath them, each ratio from the same run:
// - composite merge: GenerateGeometry of a composite over 1,000 member boxes (the union of the
//   members' cached integer paths, the outline back in floats, its chain loops) against the
//   clipper's union and clean-up of the same integer paths: goal at most 1.2x;
// - polygon decomposition: CreatePolygonShapes (tessellation under the odd rule, convex pieces of
//   at most 8 vertices, each tested and made a polygon shape) of a 1,000-vertex star and of a
//   1,000-vertex comb-shaped maze against the system tessellator's triangulation of the same
//   contours: goal at most 2x;
// - tile edits: one cell's edit of a 100 x 100 map of grid tiles handled in LateUpdate against a
//   full rebuild of the same collider: goal at least 100x faster (a time ratio of at most 0.01);
// - 500 balls falling onto a merged tile map (a 100-cell row with bumps, one composite outline),
//   the 2D module's whole step against libbox2d 2.4.1 stepping the same chain loops and circles:
//   reported per step;
// - effectors: 200 circles in an area effector with variation, 200 boxes resting on one-way
//   platform effectors, 200 on a surface effector and a 100-link hinge chain, 500 steps of the 2D
//   module against libbox2d stepping the same bodies and joints with the effects applied by a loop
//   after each step: goal at most 1.5x per step (a reference only), with the share of the step
//   that the effectors' update takes.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <map>
#include <vector>
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/World.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Effectors/ContactEffectors2D.h"
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/PolygonShapes2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Tilemap/TilemapCollider2D.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Physics2D/Physics2DStartStop.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/Physics2D/TableTileScriptHost.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics2D/ColliderReferenceKernels.h"

namespace
{
using namespace ColliderBench;
const float kStep = 1.0f / 60.0f;
const int kMemberBoxes = 1000;
const int kBalls = 500;

// The module started fresh with gravity (0, -10) and a 1/60 s step.
class ModuleScene
{
public:
    ModuleScene()
    {
        playertests::EnsurePlayerObjectModel();
        settings = StartFreshPhysics2D();
        settings->SetGravity(Vector2f(0.0f, -10.0f));
        time = NewObject<TimeManager>();
        time->Reset();
        time->SetFixedDeltaTime(kStep);
        SetManagerInContext(kTimeManagerSlot, time);
        SetTileScriptHost(&host);
    }
    ~ModuleScene()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it);
        for (Object* asset : assets)
            DestroySingleObject(asset);
        SetTileScriptHost(nullptr);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        StopPhysics2D(settings);
    }
    GameObject& Make(const char* name, const Vector3f& position, std::initializer_list<const RTTI*> components, Transform* parent = nullptr)
    {
        GameObject& go = MakeTestGameObject(name, position, components, parent);
        objects.push_back(&go);
        return go;
    }
    // A grid tile (with a plain sprite, so the store announces its old state on a change).
    InstanceID GridTile()
    {
        Object* sprite = NewObject<Sprite>();
        Object* asset = NewObject<PhysicsMaterial2D>();
        assets.push_back(sprite);
        assets.push_back(asset);
        TileAssetData data;
        data.colliderType = kTileColliderGrid;
        data.sprite = sprite->GetInstanceID();
        host.tiles[asset->GetInstanceID()] = data;
        return asset->GetInstanceID();
    }
    // A tilemap under a grid; on a static body feeding its composite when asked.
    Tilemap& TileMap(bool composite)
    {
        GameObject& grid = Make("Grid", Vector3f(), {Grid::GetTypeStatic()});
        GameObject& map = composite ? Make("Map", Vector3f(), {Tilemap::GetTypeStatic(), Rigidbody2D::GetTypeStatic(), CompositeCollider2D::GetTypeStatic()}, grid.QueryComponent<Transform>())
                                    : Make("Map", Vector3f(), {Tilemap::GetTypeStatic()}, grid.QueryComponent<Transform>());
        if (composite)
            map.QueryComponent<Rigidbody2D>()->SetBodyType(kRigidbodyStatic);
        return *map.QueryComponent<Tilemap>();
    }
    TilemapCollider2D& AddTileCollider(Tilemap& map, bool usedByComposite)
    {
        TilemapCollider2D& collider = static_cast<TilemapCollider2D&>(GetOrAddTestComponent(*map.GetGameObjectPtr(), TilemapCollider2D::GetTypeStatic()));
        if (usedByComposite)
            collider.SetUsedByComposite(true);
        return collider;
    }
    Physics2DManager& Manager() { return *GetPhysics2DManager(); }

    TableTileScriptHost host;
    Physics2DSettings* settings = nullptr;
    TimeManager* time = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Object*> assets;
};

// 1,000 unit boxes on a 40 x 25 lattice 0.9 apart, each overlapping its neighbours.
Vector2f MemberOffset(int i) { return Vector2f(float(i % 40) * 0.9f, float(i / 40) * 0.9f); }

CompositeCollider2D& BuildMemberComposite(ModuleScene& scene)
{
    GameObject& root = scene.Make("Composite", Vector3f(), {Rigidbody2D::GetTypeStatic(), CompositeCollider2D::GetTypeStatic()});
    root.QueryComponent<Rigidbody2D>()->SetBodyType(kRigidbodyStatic);
    CompositeCollider2D& composite = *root.QueryComponent<CompositeCollider2D>();
    composite.SetGenerationType(CompositeCollider2D::kManual);
    for (int i = 0; i < kMemberBoxes; ++i)
    {
        GameObject& go = scene.Make("Box", Vector3f(), {BoxCollider2D::GetTypeStatic()}, root.QueryComponent<Transform>());
        BoxCollider2D& box = *go.QueryComponent<BoxCollider2D>();
        box.SetOffset(MemberOffset(i));
        box.SetUsedByComposite(true);
    }
    composite.GenerateGeometry();
    return composite;
}

void BM_CompositeMerge(benchmark::State& state)
{
    ModuleScene scene;
    CompositeCollider2D& composite = BuildMemberComposite(scene);
    for (auto _ : state)
    {
        composite.GenerateGeometry();
        benchmark::DoNotOptimize(composite.GetPathCount());
    }
    state.counters["paths"] = composite.GetPathCount();
    state.counters["points"] = composite.GetPointCount();
}

void BM_CompositeMerge_Clipper(benchmark::State& state)
{
    IntPolygons paths;
    for (int i = 0; i < kMemberBoxes; ++i)
    {
        const Vector2f o = MemberOffset(i);
        const float corners[4][2] = {{o.x - 0.5f, o.y - 0.5f}, {o.x + 0.5f, o.y - 0.5f}, {o.x + 0.5f, o.y + 0.5f}, {o.x - 0.5f, o.y + 0.5f}};
        std::vector<IntPoint64> path;
        for (const auto& c : corners)
            path.push_back(IntPoint64{int64_t(c[0] * 10000000.0f), int64_t(c[1] * 10000000.0f)});
        paths.push_back(path);
    }
    int32_t count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count = ClipperUnionAndClean(paths));
    state.counters["paths"] = count;
}

// A star of 500 points (1,000 vertices) between radii 10 and 5.
FloatContours StarContour()
{
    std::vector<float> star;
    for (int i = 0; i < 1000; ++i)
    {
        const float angle = float(i) * (6.2831853f / 1000.0f);
        const float radius = i % 2 == 0 ? 10.0f : 5.0f;
        star.push_back(radius * std::cos(angle));
        star.push_back(radius * std::sin(angle));
    }
    return {star};
}

// A comb: a bar with 249 teeth, 1,000 vertices, concave at every tooth.
FloatContours MazeContour()
{
    std::vector<float> comb;
    const int teeth = 249;
    for (int t = 0; t < teeth; ++t)
    {
        const float x = float(t) * 0.4f;
        comb.insert(comb.end(), {x, 1.0f, x, 3.0f, x + 0.2f, 3.0f, x + 0.2f, 1.0f});
    }
    const float end = float(teeth) * 0.4f;
    comb.insert(comb.end(), {end, 1.0f, end, 0.0f, 0.0f, 0.0f, -0.2f, 0.5f});
    // Counter-clockwise like the star: the teeth were laid left to right along the top.
    std::vector<float> reversed;
    for (size_t i = comb.size(); i >= 2; i -= 2)
        reversed.insert(reversed.end(), {comb[i - 2], comb[i - 1]});
    return {reversed};
}

FloatContours ContourOf(int64_t kind) { return kind == 0 ? StarContour() : MazeContour(); }

void BM_Decompose(benchmark::State& state)
{
    ModuleScene scene;
    const FloatContours contours = ContourOf(state.range(0));
    Polygon2D polygon(kMemTempAlloc);
    std::vector<Vector2f> points;
    for (size_t i = 0; i + 1 < contours[0].size(); i += 2)
        points.push_back(Vector2f(contours[0][i], contours[0][i + 1]));
    polygon.SetPoints(points.data(), int32_t(points.size()));
    Matrix4x4f identity;
    identity.SetIdentity();
    Physics2DKit::b2BlockAllocator& allocator = scene.Manager().GetWorld()->m_blockAllocator;
    ShapeList2D shapes(kMemTempAlloc);
    size_t made = 0;
    for (auto _ : state)
    {
        int32_t error = 0;
        CreatePolygonShapes(shapes, polygon, identity, Vector2f(0.0f, 0.0f), error, kPolygonWeldDistance);
        made = shapes.size();
        for (Physics2DKit::b2Shape* shape : shapes)
        {
            const int32_t size = Physics2DKit::b2ShapeBlockSize(shape->GetType());
            shape->~b2Shape();
            allocator.Free(shape, size);
        }
        shapes.clear();
    }
    state.counters["pieces"] = double(made);
}

void BM_Decompose_GLU(benchmark::State& state)
{
    const FloatContours contours = ContourOf(state.range(0));
    int32_t triangles = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(triangles = GluTriangulateOdd(contours));
    state.counters["triangles"] = triangles;
}

// A 100 x 100 map of grid tiles with its own fixtures.
struct EditScene
{
    ModuleScene scene;
    Tilemap* map = nullptr;
    TilemapCollider2D* collider = nullptr;

    EditScene()
    {
        map = &scene.TileMap(false);
        const InstanceID tile = scene.GridTile();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                map->SetTileAsset(Vector3Int(x, y, 0), tile);
        collider = &scene.AddTileCollider(*map, false);
    }
};

void BM_TileEdit(benchmark::State& state)
{
    EditScene edit;
    Matrix4x4f matrices[2];
    matrices[0].SetIdentity();
    matrices[1].SetIdentity();
    matrices[1].Get(0, 0) = 0.5f;
    int flip = 0;
    for (auto _ : state)
    {
        edit.map->SetTransformMatrix(Vector3Int(50, 50, 0), matrices[flip ^= 1]);
        edit.collider->LateUpdate();
    }
    state.counters["fixtures"] = edit.collider->GetShapeCount();
}

void BM_TileFullRebuild(benchmark::State& state)
{
    EditScene edit;
    for (auto _ : state)
        edit.collider->RecreateShapes(nullptr);
    state.counters["fixtures"] = edit.collider->GetShapeCount();
}

// The merged map: a row of 100 cells with a bump of three cells in every ten.
void FillBumpyRow(ModuleScene& scene, Tilemap& map)
{
    const InstanceID tile = scene.GridTile();
    for (int x = 0; x < 100; ++x)
    {
        map.SetTileAsset(Vector3Int(x, 0, 0), tile);
        if (x % 10 < 3)
            map.SetTileAsset(Vector3Int(x, 1, 0), tile);
    }
}

std::vector<float> BallPositions()
{
    std::vector<float> positions;
    for (int i = 0; i < kBalls; ++i)
        positions.insert(positions.end(), {1.0f + float(i % 49) * 2.0f, 4.0f + float(i / 49) * 1.2f});
    return positions;
}

const float kBallRadius = 0.4f;
const int kBallSteps = 300;

// The balls falling on the tile row, in the module and in libbox2d's chain world from the same start.
struct BallsOnTilesScene
{
    BallsOnTilesScene()
    {
        Tilemap& map = scene.TileMap(true);
        FillBumpyRow(scene, map);
        scene.AddTileCollider(map, true);
        const CompositeCollider2D& composite = *map.GetGameObjectPtr()->QueryComponent<CompositeCollider2D>();
        for (int32_t p = 0; p < composite.GetPathCount(); ++p)
        {
            std::vector<float> loop;
            for (const Vector2f& point : composite.GetCompositePolygon().GetPath(p))
                loop.insert(loop.end(), {point.x, point.y});
            loops.push_back(loop);
        }
        const std::vector<float> positions = BallPositions();
        for (size_t i = 0; i + 1 < positions.size(); i += 2)
        {
            GameObject& ball = scene.Make("Ball", Vector3f(positions[i], positions[i + 1], 0.0f), {Rigidbody2D::GetTypeStatic(), CircleCollider2D::GetTypeStatic()});
            ball.QueryComponent<CircleCollider2D>()->SetRadius(kBallRadius);
        }
        reference = BuildChainWorld(loops, positions, kBallRadius);
    }
    ~BallsOnTilesScene() { DestroyChainWorld(reference); }
    ModuleScene scene;
    FloatContours loops;
    void* reference = nullptr;
};

// Both worlds stepped in turns, one step of each at a time. One iteration plays the scene's steps
// from a fresh build (the state evolves, so a play is the unit); the command line sets how many
// plays run, and the counters of the scene's end come from the last one.
void BM_BallsOnTiles(benchmark::State& state)
{
    std::unique_ptr<BallsOnTilesScene> play;
    BenchTakingTurns turns;
    for (auto _ : state)
    {
        state.PauseTiming();
        play.reset();
        play = std::make_unique<BallsOnTilesScene>();
        state.ResumeTiming();
        for (int step = 0; step < kBallSteps; ++step)
            turns.Run([&] { play->scene.Manager().Simulate(kStep); }, [&] { StepChainWorld(play->reference); });
    }
    if (!play)
        return;
    state.counters["vs_libbox2d"] = turns.Ours() / turns.Reference();
    state.counters["module_us"] = turns.Ours() * 1e6;
    state.counters["libbox2d_us"] = turns.Reference() * 1e6;
    state.counters["loops"] = double(play->loops.size());
    state.counters["contacts"] = play->scene.Manager().GetWorld()->GetContactCount();
    state.counters["libbox2d_contacts"] = ChainWorldContactCount(play->reference);
}
const int kEffectorSteps = 500;

GameObject& StaticBoxObject(ModuleScene& scene, const Vector3f& centre, const Vector2f& size, bool usedByEffector, bool trigger = false)
{
    GameObject& go = scene.Make("Static", centre, {BoxCollider2D::GetTypeStatic()});
    BoxCollider2D& box = *go.QueryComponent<BoxCollider2D>();
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    box.SetUsedByEffector(usedByEffector);
    return go;
}

Rigidbody2D& DynamicObject(ModuleScene& scene, const Vector3f& position, const RTTI* collider, Transform* parent = nullptr)
{
    GameObject& go = scene.Make("Body", position, {Rigidbody2D::GetTypeStatic(), collider}, parent);
    Rigidbody2D& body = *go.QueryComponent<Rigidbody2D>();
    body.SetUseAutoMass(true);
    if (BoxCollider2D* box = go.QueryComponent<BoxCollider2D>())
        box->SetSize(Vector2f(0.5f, 0.5f));
    if (CircleCollider2D* circle = go.QueryComponent<CircleCollider2D>())
        circle->SetRadius(0.25f);
    return body;
}

// The scene of BuildEffectorWorld, built from components.
void BuildEffectorScene(ModuleScene& scene)
{
    GameObject& area = StaticBoxObject(scene, Vector3f(-34.3f, 4.75f, 0.0f), Vector2f(13.0f, 6.5f), true, true);
    AreaEffector2D& areaEffector = static_cast<AreaEffector2D&>(GetOrAddTestComponent(area, AreaEffector2D::GetTypeStatic()));
    areaEffector.SetForceAngle(90.0f);
    areaEffector.SetForceVariation(1.0f);
    for (int i = 0; i < 200; ++i)
        DynamicObject(scene, Vector3f(-40.0f + float(i % 20) * 0.6f, 2.0f + float(i / 20) * 0.6f, 0.0f), CircleCollider2D::GetTypeStatic());
    for (int p = 0; p < 20; ++p)
    {
        GameObject& platform = StaticBoxObject(scene, Vector3f(float(p) * 4.0f, 0.0f, 0.0f), Vector2f(3.0f, 0.5f), true);
        GetOrAddTestComponent(platform, PlatformEffector2D::GetTypeStatic());
        for (int i = 0; i < 10; ++i)
            DynamicObject(scene, Vector3f(float(p) * 4.0f - 1.2f + float(i % 5) * 0.6f, 0.5f + float(i / 5) * 0.55f, 0.0f), BoxCollider2D::GetTypeStatic());
    }
    GameObject& belt = StaticBoxObject(scene, Vector3f(0.0f, -20.0f, 0.0f), Vector2f(120.0f, 1.0f), true);
    SurfaceEffector2D& surface = static_cast<SurfaceEffector2D&>(GetOrAddTestComponent(belt, SurfaceEffector2D::GetTypeStatic()));
    surface.SetSpeed(2.0f);
    for (int i = 0; i < 200; ++i)
        DynamicObject(scene, Vector3f(-55.0f + float(i % 100) * 1.1f, -19.25f + float(i / 100) * 0.55f, 0.0f), BoxCollider2D::GetTypeStatic());
    GameObject& anchor = scene.Make("Anchor", Vector3f(100.0f, 30.0f, 0.0f), {Rigidbody2D::GetTypeStatic()});
    anchor.QueryComponent<Rigidbody2D>()->SetBodyType(kRigidbodyStatic);
    Rigidbody2D* previous = anchor.QueryComponent<Rigidbody2D>();
    for (int i = 0; i < 100; ++i)
    {
        GameObject& link = scene.Make("Link", Vector3f(100.25f + 0.5f * float(i), 30.0f, 0.0f), {Rigidbody2D::GetTypeStatic(), BoxCollider2D::GetTypeStatic()});
        link.QueryComponent<Rigidbody2D>()->SetUseAutoMass(true);
        link.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(0.5f, 0.1f));
        HingeJoint2D& hinge = static_cast<HingeJoint2D&>(GetOrAddTestComponent(link, HingeJoint2D::GetTypeStatic()));
        hinge.SetAnchor(Vector2f(-0.25f, 0.0f));
        hinge.SetConnectedBody(previous->GetInstanceID());
        previous = link.QueryComponent<Rigidbody2D>();
    }
}

struct EffectorPlay
{
    EffectorPlay()
    {
        BuildEffectorScene(scene);
        reference = BuildEffectorWorld();
    }
    ~EffectorPlay() { DestroyEffectorWorld(reference); }
    ModuleScene scene;
    void* reference = nullptr;
};

// One iteration plays the scene's steps from fresh builds, as for the balls on tiles.
void BM_EffectorScene(benchmark::State& state)
{
    std::unique_ptr<EffectorPlay> play;
    BenchTakingTurns turns;
    for (auto _ : state)
    {
        state.PauseTiming();
        play.reset();
        play = std::make_unique<EffectorPlay>();
        state.ResumeTiming();
        for (int step = 0; step < kEffectorSteps; ++step)
            turns.Run([&] { play->scene.Manager().Simulate(kStep); }, [&] { StepEffectorWorld(play->reference); });
    }
    if (!play)
        return;
    ModuleScene& scene = play->scene;
    // The effectors' own update on the last state, against the whole step.
    std::vector<double> updates;
    for (int i = 0; i < 50; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        scene.Manager().UpdateEffectors(kStep);
        updates.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["vs_libbox2d"] = turns.Ours() / turns.Reference();
    state.counters["module_us"] = turns.Ours() * 1e6;
    state.counters["libbox2d_us"] = turns.Reference() * 1e6;
    state.counters["effector_update_share"] = BenchMedian(updates) / turns.Ours();
    state.counters["contacts"] = scene.Manager().GetWorld()->GetContactCount();
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BM_CompositeMerge", BM_CompositeMerge)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CompositeMerge_Clipper", BM_CompositeMerge_Clipper)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Decompose", BM_Decompose)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Decompose_GLU", BM_Decompose_GLU)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_TileEdit", BM_TileEdit)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_TileFullRebuild", BM_TileFullRebuild)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_BallsOnTiles", BM_BallsOnTiles)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_EffectorScene", BM_EffectorScene)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_CompositeMerge", "BM_CompositeMerge_Clipper", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_Decompose/0", "BM_Decompose_GLU/0", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_Decompose/1", "BM_Decompose_GLU/1", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_TileEdit", "BM_TileFullRebuild", TimeGoal::AtMost(0.01));
    reporter.CounterTimeRatio("BM_BallsOnTiles", "vs_libbox2d", "libbox2d's step of the same chains and circles", TimeGoal::None("reported per step"));
    reporter.CounterTimeRatio("BM_EffectorScene", "vs_libbox2d", "libbox2d's step with the effects applied by a loop", TimeGoal::AtMost(1.5));
    reporter.CounterTimeRatio("BM_EffectorScene", "effector_update_share", "the module's whole step (the effectors' update)", TimeGoal::None("a part of the step"),
        "BM_EffectorScene (effector update)");
    benchmark::Shutdown();
    return 0;
}
