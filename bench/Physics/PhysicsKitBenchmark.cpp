// One simulation step through the physics kit (filter shader, contact report diff with points,
// sleep) against the same Bullet world with the same settings stepped directly, for a falling
// pile of 1,000 boxes and a resting 10 x 10 x 10 stack; and one step of 10,000 sleeping bodies.
// And the pile with materials of all four combine modes (every new contact point combined by the
// kit's contact-added callback) against the pile with one material and the callback off.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
const float kStep = 0.02f;
const int kStepsPerRun = 200;
const float kGravity = -9.81f;
const float kHalf = 0.5f;

class MallocAllocator : public pk::AllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override { return aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { free(ptr); }
};

class QuietErrors : public pk::ErrorCallback
{
public:
    void reportError(pk::ErrorCode, const char*, const char*, int) override {}
};

MallocAllocator s_Allocator;
QuietErrors s_Errors;
pk::Foundation* s_Foundation = nullptr;
pk::Physics* s_Physics = nullptr;

enum class Layout { kPile, kStack, kSleeping };

// How the kit world's surfaces combine: the usual one material through the callback, four
// materials of the four combine modes through it, or one material with the library's own
// per-body friction and no callback.
enum class Surfaces { kOneMaterial, kFourCombineModes, kCallbackOff };

// Box centres of each layout: a pile dropped in loose columns, a resting stack, far-apart bodies.
std::vector<btVector3> Positions(Layout layout)
{
    std::vector<btVector3> positions;
    if (layout == Layout::kPile)
        for (int i = 0; i < 1000; ++i)
            positions.emplace_back(float(i % 10) * 1.1f - 5.0f + 0.05f * float(i % 7), 1.0f + float(i / 100) * 1.2f + float(i % 3) * 0.3f,
                                   float((i / 10) % 10) * 1.1f - 5.0f);
    else if (layout == Layout::kStack)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 10; ++z)
                for (int x = 0; x < 10; ++x)
                    positions.emplace_back(float(x) - 4.5f, 0.5f + float(y), float(z) - 4.5f);
    else
        for (int i = 0; i < 10000; ++i)
            positions.emplace_back(float(i % 100) * 3.0f, 10.0f, float(i / 100) * 3.0f);
    return positions;
}

// What the engine's shader does: layers from word 0, reports for every pair.
uint16_t BenchFilterShader(uint32_t attributes0, pk::FilterData data0, uint32_t attributes1, pk::FilterData data1, uint16_t& pairFlags, const void*, uint32_t)
{
    if (((data0.word2 | data1.word2) & 16) != 0)
        return pk::kFilterSuppress;
    pairFlags = uint16_t((data0.word0 >> 8) | (data1.word0 >> 8));
    pairFlags |= ((attributes0 | attributes1) & pk::kFilterTrigger) ? uint16_t(0x414) : uint16_t(0x401);
    return pk::kFilterDefault;
}

class CountingEvents : public pk::SimulationEventCallback
{
public:
    void onContact(const pk::ContactPairHeader&, const pk::ContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
            points += pairs[i].contactCount;
    }
    void onTrigger(pk::TriggerPair*, uint32_t count) override { triggers += count; }
    uint64_t points = 0;
    uint64_t triggers = 0;
};

struct KitWorld
{
    explicit KitWorld(Layout layout, Surfaces surfaces = Surfaces::kOneMaterial)
    {
        pk::SceneDesc desc(s_Physics->getTolerancesScale());
        desc.gravity = pk::Vec3(0.0f, kGravity, 0.0f);
        desc.filterShader = BenchFilterShader;
        desc.simulationEventCallback = &events;
        scene = s_Physics->createScene(desc);
        // The combine comparison uses friction 1 and no bounce: every mode and every pair of modes
        // then gives the same coefficients, so both sides simulate the same pile.
        const float friction = surfaces == Surfaces::kOneMaterial ? 0.6f : 1.0f;
        material = s_Physics->createMaterial(friction, friction, 0.0f);
        if (surfaces == Surfaces::kFourCombineModes)
            for (int mode = 0; mode < 4; ++mode)
            {
                pk::Material* combined = s_Physics->createMaterial(friction, friction, 0.0f);
                combined->setFrictionCombineMode(pk::CombineMode(mode));
                combined->setRestitutionCombineMode(pk::CombineMode(3 - mode));
                combinedMaterials.push_back(combined);
            }
        pk::RigidStatic* ground = s_Physics->createRigidStatic(pk::Transform(pk::Vec3(0.0f, -0.5f, 0.0f)));
        ground->attachShape(*s_Physics->createShape(pk::Geometry::box(pk::Vec3(500.0f, 0.5f, 500.0f)), *material));
        scene->addActor(*ground);
        actors.push_back(ground);
        // Found, persists and lost with points: the whole report diff runs.
        const pk::FilterData reports{540u << 8, 0, 2, 0};
        for (const btVector3& p : Positions(layout))
        {
            pk::RigidDynamic* body = s_Physics->createRigidDynamic(pk::Transform(pk::Vec3(p.x(), p.y(), p.z())));
            pk::Material& surface = combinedMaterials.empty() ? *material : *combinedMaterials[actors.size() % combinedMaterials.size()];
            pk::Shape* shape = s_Physics->createShape(pk::Geometry::box(pk::Vec3(kHalf, kHalf, kHalf)), surface);
            shape->setSimulationFilterData(reports);
            body->attachShape(*shape);
            body->setMassSpaceInertiaTensor(pk::Vec3(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f));
            scene->addActor(*body);
            if (layout == Layout::kSleeping)
                body->putToSleep();
            actors.push_back(body);
        }
        if (surfaces == Surfaces::kCallbackOff)
            for (pk::RigidActor* actor : actors)
            {
                // The library multiplies the bodies' frictions: 1 as well.
                btRigidBody* body = actor->body();
                body->setCollisionFlags(body->getCollisionFlags() & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
                body->setFriction(friction);
            }
    }
    ~KitWorld()
    {
        for (pk::RigidActor* actor : actors)
            actor->release();
        scene->release();
        material->release();
        for (pk::Material* combined : combinedMaterials)
            combined->release();
    }
    void Step()
    {
        scene->simulate(kStep);
        scene->fetchResults(true);
    }
    CountingEvents events;
    pk::Scene* scene = nullptr;
    pk::Material* material = nullptr;
    std::vector<pk::Material*> combinedMaterials;
    std::vector<pk::RigidActor*> actors;
};

// The same world without the kit: a box shape per body (as the kit has one shape per actor), the
// kit's solver, damping and sleep settings.
struct DirectWorld
{
    explicit DirectWorld(Layout layout) : direct(4, btVector3(500.0f, 0.5f, 500.0f))
    {
        for (const btVector3& p : Positions(layout))
        {
            btRigidBody* body = direct.AddBox(p, true);
            if (layout == Layout::kSleeping)
                body->setActivationState(ISLAND_SLEEPING);
        }
    }
    void Step() { direct.Step(kStep); }
    DirectBulletWorld direct;
};

template<class World>
void BM_Steps(benchmark::State& state, Layout layout)
{
    TimeStepsOnFreshWorlds(state, kStepsPerRun, [layout] { return new World(layout); });
}

template<class World>
void BM_SleepingStep(benchmark::State& state)
{
    World world(Layout::kSleeping);
    for (auto _ : state)
        world.Step();
}

} // namespace

void BM_Pile_Kit(benchmark::State& state) { BM_Steps<KitWorld>(state, Layout::kPile); }
void BM_Pile_Direct(benchmark::State& state) { BM_Steps<DirectWorld>(state, Layout::kPile); }
void BM_Stack_Kit(benchmark::State& state) { BM_Steps<KitWorld>(state, Layout::kStack); }
void BM_Stack_Direct(benchmark::State& state) { BM_Steps<DirectWorld>(state, Layout::kStack); }
void BM_Sleeping_Kit(benchmark::State& state) { BM_SleepingStep<KitWorld>(state); }
void BM_Pile_FourCombineModes(benchmark::State& state)
{
    TimeStepsOnFreshWorlds(state, kStepsPerRun, [] { return new KitWorld(Layout::kPile, Surfaces::kFourCombineModes); });
}
void BM_Pile_CallbackOff(benchmark::State& state)
{
    TimeStepsOnFreshWorlds(state, kStepsPerRun, [] { return new KitWorld(Layout::kPile, Surfaces::kCallbackOff); });
}
void BM_Sleeping_Direct(benchmark::State& state) { BM_SleepingStep<DirectWorld>(state); }

// Each iteration builds a fresh world untimed and times the same steps from the same start, so
// the iterations are alike and the run length follows the command line.
// Repetitions: the reporter keeps the fastest, as other work on the machine only slows a run.
BENCHMARK(BM_Pile_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stack_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stack_Direct)->Unit(benchmark::kMillisecond);
// The combine comparison measures a few per cent: run it with many short repetitions
// (--benchmark_repetitions=9) so that the fastest escapes the other work on a shared machine.
BENCHMARK(BM_Pile_FourCombineModes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pile_CallbackOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sleeping_Kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sleeping_Direct)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // One foundation for the whole run: the library's globals (deactivation time, allocator) are
    // then the same for the kit and the direct world.
    s_Foundation = pk::createFoundation(pk::kKitVersion, s_Allocator, s_Errors);
    s_Physics = pk::createPhysics(pk::kKitVersion, *s_Foundation, pk::TolerancesScale());
    InitializeInterleaved(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_Pile_Kit", "BM_Pile_Direct", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_Stack_Kit", "BM_Stack_Direct", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_Sleeping_Kit", "BM_Sleeping_Direct", TimeGoal::None("for information"));
    PrintTimeRatioGoal(reporter, "BM_Pile_FourCombineModes", "BM_Pile_CallbackOff", 1.1);
    benchmark::Shutdown();
    s_Physics->release();
    s_Foundation->release();
    return 0;
}
