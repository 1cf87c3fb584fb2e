// The 2D module's whole step (Physics2DManager::Simulate: transform sync, the world step with the
// module's contact filter and listener, the depth-ordered write-back and the contact messages)
// on scenes built from components, against the same scenes built directly in this project's 2D
// kit and in Debian's libbox2d 2.4.1, each stepped in turns with the module, one step of each a
// benchmark iteration (1/60 s, 8 velocity and 3 position iterations):
// - the large pyramid: 5,050 boxes, each a Rigidbody2D with a BoxCollider2D, a script-free
//   receiver of the collision messages on every tenth box, sleeping off, 500 steps;
// - 2,000 circles falling onto a box, 300 steps.
// Goals: at most 1.3x the raw kit's step and (reported) 1.55x libbox2d's; with the receivers,
// at most 1.5x libbox2d's with its empty listener.
//
// The parts of the step: the listener's share (the module's world step against the raw kit's,
// same scene), the contact processing and delivery (ProcessContacts on the settled pyramid, ns
// per contact pair), and the contact table's insert/find/erase mix against std::unordered_map
// on the same keys.
//
// Synchronisation and write-back: 10,000 bodies in 100 hierarchies of 100, with 1% of the
// Transforms moved each frame: ns per changed Transform for SyncTransforms and per awake body
// for the step outside the world's own step, with 2 workers against 1; and the module's sync and
// step against the raw kit stepping the same bodies after placing the same ones (goal at most
// 1.3x), with the world's own step against the raw kit's as a part of it.
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <cstdio>
#include <unordered_map>
#include <vector>
#include "External/Physics2DKit/World.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Physics2D/Physics2DStartStop.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics2D/WorldSceneKernels.h"

namespace
{
using namespace Physics2DBench;
const float kStep = 1.0f / 60.0f;

// A script-free receiver of the three collision messages that counts them.
class ContactCounter2D : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ContactCounter2D, Component)
public:
    ContactCounter2D(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    static void InitializeClass();
    uint32_t GetSupportedMessages() override
    {
        return (1u << kOnCollisionEnter2D.messageIndex) | (1u << kOnCollisionStay2D.messageIndex) | (1u << kOnCollisionExit2D.messageIndex);
    }
    uint64_t messages = 0;
};

void CountMessage(Object* receiver, int32_t, MessageData&) { ++static_cast<ContactCounter2D*>(receiver)->messages; }
} // namespace

IMPLEMENT_OBJECT_CLASS(ContactCounter2D, {.persistentTypeID = kFirstTestPersistentTypeID + 5290, .callbacks = {.initialize = ContactCounter2D::InitializeClass}})

void ContactCounter2D::InitializeClass()
{
    for (const MessageIdentifier* message : {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D})
        GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), *message, &CountMessage, GetCollision2DMessageParameterType());
}

namespace
{
double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The module started fresh, with the kit scenes' gravity, step and friction.
class ModuleWorld
{
public:
    ModuleWorld()
    {
        settings = StartFreshPhysics2D();
        settings->SetGravity(Vector2f(0.0f, -10.0f));
        time = NewObject<TimeManager>();
        time->Reset();
        time->SetFixedDeltaTime(kStep);
        SetManagerInContext(kTimeManagerSlot, time);
        material = NewObject<PhysicsMaterial2D>();
        material->Reset();
        material->SetFriction(0.6f);
    }
    ~ModuleWorld()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it);
        DestroySingleObject(material);
        SetManagerInContext(kTimeManagerSlot, nullptr);
        DestroySingleObject(time);
        StopPhysics2D(settings);
    }
    Physics2DManager& Manager() { return *GetPhysics2DManager(); }

    GameObject& StaticBox(const Vector3f& centre, const Vector2f& size)
    {
        GameObject& go = Keep(MakeTestGameObject("Ground", centre, {BoxCollider2D::GetTypeStatic()}));
        go.QueryComponent<BoxCollider2D>()->SetSharedMaterial(PPtr<PhysicsMaterial2D>(material));
        go.QueryComponent<BoxCollider2D>()->SetSize(size);
        return go;
    }
    // A dynamic body of density 1 (auto-mass) with one collider of the kind.
    GameObject& Dynamic(const Vector3f& position, const RTTI* colliderKind, Transform* parent = nullptr)
    {
        GameObject& go = Keep(MakeTestGameObject("Body", position, {Rigidbody2D::GetTypeStatic()}, parent));
        Rigidbody2D& body = *go.QueryComponent<Rigidbody2D>();
        body.SetUseAutoMass(true);
        body.SetSharedMaterial(PPtr<PhysicsMaterial2D>(material));
        if (colliderKind)
            GetOrAddTestComponent(go, colliderKind);
        return go;
    }
    GameObject& Keep(GameObject& go)
    {
        objects.push_back(&go);
        return go;
    }

    Physics2DSettings* settings = nullptr;
    TimeManager* time = nullptr;
    PhysicsMaterial2D* material = nullptr;
    std::vector<GameObject*> objects;
};

void BuildModulePyramid(ModuleWorld& world, bool receivers)
{
    world.Manager().GetWorld()->SetAllowSleeping(false);
    world.StaticBox(Vector3f(0.0f, -0.5f, 0.0f), Vector2f(400.0f, 1.0f));
    Vector2f rowStart(-56.0f, 0.75f);
    int index = 0;
    for (int row = 0; row < 100; ++row)
    {
        Vector2f p = rowStart;
        for (int column = row; column < 100; ++column, ++index)
        {
            GameObject& box = world.Dynamic(Vector3f(p.x, p.y, 0.0f), BoxCollider2D::GetTypeStatic());
            if (receivers && index % 10 == 0)
            {
                GetOrAddTestComponent(box, ContactCounter2D::GetTypeStatic());
                box.UpdateMessageMask();
            }
            p.x += 1.125f;
        }
        rowStart = rowStart + Vector2f(0.5625f, 1.25f);
    }
}

void BuildModuleCircles(ModuleWorld& world)
{
    world.StaticBox(Vector3f(0.0f, -0.5f, 0.0f), Vector2f(60.0f, 1.0f));
    for (int row = 0; row < 50; ++row)
        for (int column = 0; column < 40; ++column)
        {
            GameObject& go = world.Dynamic(Vector3f(-19.0f + 0.95f * float(column) + 0.3f * float(row & 1), 1.0f + 1.2f * float(row), 0.0f), CircleCollider2D::GetTypeStatic());
            go.QueryComponent<CircleCollider2D>()->SetRadius(0.3f);
        }
}

struct SceneCase
{
    WorldScene scene;
    int steps;
    bool receivers;
};

// The module's step, the raw kit's and libbox2d's, in turns; the world's own step time of the
// module (its profile) gives the listener's share against the raw kit's. One iteration plays the
// scene's steps from fresh builds (the state evolves, so a play is the unit); the command line
// sets how many plays run, and the counters of the scene's end come from the last one.
void BM_Scene(benchmark::State& state, SceneCase c)
{
    std::unique_ptr<ModuleWorld> module;
    void* kit = nullptr;
    void* reference = nullptr;
    std::vector<double> ours, raw, ref, moduleWorldStep, rawWorldStep;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (kit != nullptr)
        {
            Ours::DestroyWorldScene(kit);
            Reference::DestroyWorldScene(reference);
        }
        module.reset();
        module = std::make_unique<ModuleWorld>();
        if (c.scene == WorldScene::kFallingCircles)
            BuildModuleCircles(*module);
        else
            BuildModulePyramid(*module, c.receivers);
        kit = Ours::BuildWorldScene(c.scene);
        reference = Reference::BuildWorldScene(c.scene);
        state.ResumeTiming();
        for (int step = 0; step < c.steps; ++step)
        {
            const auto t0 = std::chrono::steady_clock::now();
            module->Manager().Simulate(kStep);
            const auto t1 = std::chrono::steady_clock::now();
            Ours::StepWorldScene(kit);
            const auto t2 = std::chrono::steady_clock::now();
            Reference::StepWorldScene(reference);
            const auto t3 = std::chrono::steady_clock::now();
            ours.push_back(Seconds(t0, t1));
            raw.push_back(Seconds(t1, t2));
            ref.push_back(Seconds(t2, t3));
            moduleWorldStep.push_back(module->Manager().GetWorld()->GetProfile().step);
            rawWorldStep.push_back(Ours::WorldSceneStepMs(kit));
        }
    }
    if (kit == nullptr)
        return;
    const double o = BenchMedian(ours), k = BenchMedian(raw), r = BenchMedian(ref);
    state.counters["module_ms"] = o * 1e3;
    state.counters["kit_ms"] = k * 1e3;
    state.counters["libbox2d_ms"] = r * 1e3;
    state.counters["vs_kit"] = o / k;
    state.counters["vs_libbox2d"] = o / r;
    state.counters["listener_share"] = BenchMedian(moduleWorldStep) / BenchMedian(rawWorldStep);
    state.counters["contacts"] = module->Manager().GetWorld()->GetContactCount();
    state.counters["kit_contacts"] = Ours::WorldSceneContactCount(kit);
    Ours::DestroyWorldScene(kit);
    Reference::DestroyWorldScene(reference);
}

// ProcessContacts with messages on the settled pyramid (every pair staying and awake), with the
// receivers on every tenth box (argument 1) or none (0), ns per contact pair.
void BM_ProcessContacts(benchmark::State& state)
{
    ModuleWorld module;
    BuildModulePyramid(module, state.range(0) != 0);
    for (int i = 0; i < 120; ++i)
        module.Manager().Simulate(kStep);
    const double pairs = double(module.Manager().GetContactTable().GetMap().Size());
    for (auto _ : state)
        module.Manager().ProcessContacts(nullptr, true);
    state.counters["pairs"] = pairs;
    state.SetItemsProcessed(int64_t(state.iterations() * pairs));
}

// The contact table's mix (insert all, find each twice, erase a third, insert them again, erase
// all) against std::unordered_map on the same keys, in turns.
struct PairHasher
{
    size_t operator()(const ColliderPair2D& p) const { return Hash(p); }
};

void BM_ContactTableMix(benchmark::State& state)
{
    std::vector<ColliderPair2D> keys;
    for (int i = 0; i < 15000; ++i)
        keys.push_back(ColliderPair2D{-2 * (i + 6), -2 * (i + 6) - 2 * (1 + i % 7)});
    BenchTakingTurns turns;
    int64_t found = 0;
    auto mix = [&](auto& map, auto insert, auto find, auto erase) {
        for (const ColliderPair2D& k : keys)
            insert(map, k);
        for (int pass = 0; pass < 2; ++pass)
            for (const ColliderPair2D& k : keys)
                found += find(map, k) ? 1 : 0;
        for (size_t i = 0; i < keys.size(); i += 3)
            erase(map, keys[i]);
        for (size_t i = 0; i < keys.size(); i += 3)
            insert(map, keys[i]);
        for (const ColliderPair2D& k : keys)
            erase(map, k);
    };
    for (auto _ : state)
    {
        turns.Run(
            [&] {
                Physics2DHashMap<ColliderPair2D, ContactEntry2D> map(kMemTempAlloc, ColliderPair2D::Empty(), ColliderPair2D::Deleted());
                mix(map, [](auto& m, const ColliderPair2D& k) { m.Insert(k).touchingCount = 1; }, [](auto& m, const ColliderPair2D& k) { return m.Find(k) != nullptr; },
                    [](auto& m, const ColliderPair2D& k) { m.Erase(k); });
            },
            [&] {
                std::unordered_map<ColliderPair2D, ContactEntry2D, PairHasher> map;
                mix(map, [](auto& m, const ColliderPair2D& k) { m[k].touchingCount = 1; }, [](auto& m, const ColliderPair2D& k) { return m.find(k) != m.end(); },
                    [](auto& m, const ColliderPair2D& k) { m.erase(k); });
            });
    }
    benchmark::DoNotOptimize(found);
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["ours_ns_per_op"] = turns.Ours() * 1e9 / (keys.size() * 5.67);
}

// 100 hierarchies of 100 bodies (gravity off, each moving, so all awake), 1% of the Transforms
// moved each frame; one benchmark per worker count.
void BM_SyncAndWriteBack(benchmark::State& state)
{
    const int32_t workers = int32_t(state.range(0));
    SetMainThreadId();
    CreateJobSystem(workers);
    {
        ModuleWorld module;
        module.settings->SetGravity(Vector2f(0.0f, 0.0f));
        std::vector<GameObject*> bodies;
        for (int h = 0; h < 100; ++h)
        {
            GameObject& root = module.Keep(MakeTestGameObject("Root", Vector3f(float(h) * 10.0f, 0.0f, 0.0f), {}));
            for (int i = 0; i < 100; ++i)
            {
                GameObject& go = module.Dynamic(Vector3f(float(h) * 10.0f + 0.05f * float(i), float(i) * 0.1f, 0.0f), nullptr, root.QueryComponent<Transform>());
                go.QueryComponent<Rigidbody2D>()->SetSleepMode(0);
                go.QueryComponent<Rigidbody2D>()->SetVelocity(Vector2f(0.1f, 0.0f));
                bodies.push_back(&go);
            }
        }
        module.Manager().Simulate(kStep);
        // The same bodies in a world of the raw kit, never sleeping, moving alike.
        Physics2DKit::b2World raw(Physics2DKit::b2Vec2(0.0f, 0.0f));
        std::vector<Physics2DKit::b2Body*> rawBodies;
        for (GameObject* go : bodies)
        {
            const Vector3f p = go->QueryComponent<Transform>()->GetPosition();
            Physics2DKit::b2BodyDef def;
            def.type = Physics2DKit::b2_dynamicBody;
            def.position = Physics2DKit::b2Vec2(p.x, p.y);
            def.linearVelocity = Physics2DKit::b2Vec2(0.1f, 0.0f);
            def.allowSleep = false;
            rawBodies.push_back(raw.CreateBody(&def));
        }
        raw.Step(kStep, 8, 3);
        uint32_t seed = 7u;
        std::vector<double> sync, outside, ours, kit, moduleWorldStep, kitWorldStep;
        for (auto _ : state)
        {
            uint32_t rawSeed = seed;
            for (int m = 0; m < 100; ++m)
            {
                seed = seed * 1664525u + 1013904223u;
                Transform& t = *bodies[(seed >> 8) % bodies.size()]->QueryComponent<Transform>();
                const Vector3f p = t.GetPosition();
                t.SetPosition(Vector3f(p.x + 0.01f, p.y, p.z));
            }
            const auto t0 = std::chrono::steady_clock::now();
            module.Manager().SyncTransforms();
            const auto t1 = std::chrono::steady_clock::now();
            module.Manager().Simulate(kStep);
            const auto t2 = std::chrono::steady_clock::now();
            for (int m = 0; m < 100; ++m)
            {
                rawSeed = rawSeed * 1664525u + 1013904223u;
                Physics2DKit::b2Body* b = rawBodies[(rawSeed >> 8) % rawBodies.size()];
                b->SetTransform(Physics2DKit::b2Vec2(b->GetPosition().x + 0.01f, b->GetPosition().y), b->GetAngle());
            }
            raw.Step(kStep, 8, 3);
            const auto t3 = std::chrono::steady_clock::now();
            sync.push_back(Seconds(t0, t1));
            outside.push_back(Seconds(t1, t2) - module.Manager().GetWorld()->GetProfile().step * 1e-3);
            ours.push_back(Seconds(t0, t2));
            kit.push_back(Seconds(t2, t3));
            moduleWorldStep.push_back(module.Manager().GetWorld()->GetProfile().step);
            kitWorldStep.push_back(raw.GetProfile().step);
        }
        state.counters["sync_ns_per_changed_transform"] = BenchMedian(sync) * 1e9 / 100.0;
        state.counters["writeback_ns_per_awake_body"] = BenchMedian(outside) * 1e9 / double(bodies.size());
        state.counters["module_ms"] = BenchMedian(ours) * 1e3;
        state.counters["kit_ms"] = BenchMedian(kit) * 1e3;
        state.counters["vs_kit"] = BenchMedian(ours) / BenchMedian(kit);
        state.counters["world_step_vs_kit"] = BenchMedian(moduleWorldStep) / BenchMedian(kitWorldStep);
    }
    StopJobSystem();
    DestroyJobSystem();
}

const SceneCase kPyramid = {WorldScene::kLargePyramidOnBox, 500, false};
const SceneCase kPyramidWithReceivers = {WorldScene::kLargePyramidOnBox, 500, true};
const SceneCase kCircles = {WorldScene::kFallingCircles, 300, false};
} // namespace

int main(int argc, char** argv)
{
    playertests::EnsurePlayerObjectModel();
    benchmark::RegisterBenchmark("BM_Simulate/LargePyramid", BM_Scene, kPyramid)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Simulate/LargePyramidWithReceivers", BM_Scene, kPyramidWithReceivers)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Simulate/FallingCircles", BM_Scene, kCircles)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_ProcessContacts", BM_ProcessContacts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_ContactTableMix", BM_ContactTableMix)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_SyncAndWriteBack", BM_SyncAndWriteBack)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* run : {"BM_Simulate/LargePyramid", "BM_Simulate/FallingCircles"})
    {
        reporter.CounterTimeRatio(run, "vs_kit", "the raw kit's step", TimeGoal::AtMost(1.3));
        reporter.CounterTimeRatio(run, "vs_libbox2d", "libbox2d's step", TimeGoal::None("reference only; 1.55x expected"), std::string(run) + " (libbox2d)");
        reporter.CounterTimeRatio(run, "listener_share", "the raw kit's world step (filter and listener share)", TimeGoal::None("a part of the step"), std::string(run) + " (world step)");
    }
    reporter.CounterTimeRatio("BM_Simulate/LargePyramidWithReceivers", "vs_libbox2d", "libbox2d's step with an empty listener", TimeGoal::AtMost(1.5));
    reporter.CounterTimeRatio("BM_ContactTableMix", "ratio", "std::unordered_map on the same keys", TimeGoal::None("reported"));
    for (const char* run : {"BM_SyncAndWriteBack/1", "BM_SyncAndWriteBack/2"})
    {
        reporter.CounterTimeRatio(run, "vs_kit", "the raw kit's step of the same moved bodies", TimeGoal::AtMost(1.3));
        reporter.CounterTimeRatio(run, "world_step_vs_kit", "the raw kit's world step", TimeGoal::None("a part of the step"), std::string(run) + " (world step)");
    }
    const double one = reporter.Fastest("BM_SyncAndWriteBack/1"), two = reporter.Fastest("BM_SyncAndWriteBack/2");
    if (one > 0.0 && two > 0.0)
        BenchRatioReporter::PrintTimeLine("BM_SyncAndWriteBack/2", two / one, "x the time of BM_SyncAndWriteBack/1 (2 workers against 1)", TimeGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
