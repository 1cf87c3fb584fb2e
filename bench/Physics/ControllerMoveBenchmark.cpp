// Character controller moves in a scene of 1,000 static boxes: the kit's collide-and-slide
// controller walking a circle through them, and, as a reference only (its semantics differ: no
// slope limit, no hit reports), the library's kinematic character controller doing the same walk.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Controller.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
// Drives a capsule along the same closed walk through the same field of boxes, once with the kit's
// controller and once with Bullet's. Both benchmarks take their boxes from BoxCentres and their
// displacements from WalkStep, so a change to either reaches both sides. Scene and controller are
// built before the timed loop, and one iteration is a whole lap. The kit's side also depends on
// the foundation and physics objects that main creates before the run and releases after it.
const int kMovesPerRun = 1000;
const float kStep = 0.02f;

class MallocAllocator : public pk::AllocatorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so sizes are rounded up: 1
    // becomes 16, 16 stays and 17 becomes 32.
    void* allocate(size_t size, const char*, const char*, int) override { return aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { free(ptr); }
};

class QuietErrors : public pk::ErrorCallback
{
public:
    // Drops every report, so the kit's messages do not mix with the benchmark output.
    void reportError(pk::ErrorCode, const char*, const char*, int) override {}
};

// Handed to the foundation in main. Being static, both callbacks are still there when the
// foundation is released.
MallocAllocator s_Allocator;
QuietErrors s_Errors;
pk::Foundation* s_Foundation = nullptr;
pk::Physics* s_Physics = nullptr;

// 1,000 boxes of 1 m on a 40 x 25 grid, 2 m apart; the walk starts in a gap and runs into them.
std::vector<btVector3> BoxCentres()
{
    std::vector<btVector3> centres;
    for (int i = 0; i < 1000; ++i)
        centres.emplace_back(float(i % 40) * 2.0f - 40.0f + 1.0f, 0.5f, float(i / 40) * 2.0f - 25.0f + 1.0f);
    return centres;
}

// The walk: 1 m/s once around a circle of 20 m with a steady fall, one move per fixed step, so
// that every run starts where the last one began (boxes in the way only bend the path).
btVector3 WalkStep(int move)
{
    // 1000 moves of 0.02 m make a circumference of 20 m, so the radius is about 3.18 m and the
    // angle reaches a full turn after the last move.
    const float radius = float(kMovesPerRun) * kStep / 6.2831853f;
    const float angle = float(move) * kStep / radius;
    // The tangent of the circle, starting along +z, with 0.004 m downwards per move to keep the
    // capsule pressed to the ground.
    return btVector3(-std::sin(angle) * kStep, -0.2f * kStep, std::cos(angle) * kStep);
}

void BM_ControllerMoves_Kit(benchmark::State& state)
{
    pk::SceneDesc desc(s_Physics->getTolerancesScale());
    desc.gravity = pk::Vec3(0.0f, -9.81f, 0.0f);
    pk::Scene* scene = s_Physics->createScene(desc);
    pk::Material* material = s_Physics->createMaterial(0.6f, 0.6f, 0.0f);
    std::vector<pk::RigidActor*> actors;
    // Half a metre below zero with a half height of 0.5, so the top face lies at 0.
    pk::RigidStatic* ground = s_Physics->createRigidStatic(pk::Transform(pk::Vec3(0.0f, -0.5f, 0.0f)));
    ground->attachShape(*s_Physics->createShape(pk::Geometry::box(pk::Vec3(100.0f, 0.5f, 100.0f)), *material));
    scene->addActor(*ground);
    actors.push_back(ground);
    for (const btVector3& c : BoxCentres())
    {
        pk::RigidStatic* box = s_Physics->createRigidStatic(pk::Transform(pk::Vec3(c.x(), c.y(), c.z())));
        box->attachShape(*s_Physics->createShape(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), *material));
        scene->addActor(*box);
        actors.push_back(box);
    }
    pk::ControllerManager* manager = pk::createControllerManager(*scene);
    pk::CapsuleControllerDesc capsule;
    // x = 6 lies midway between the boxes at 5 and 7, whose faces leave a gap of 1 m. At rest the
    // centre is at 1.08: half the height of 0.7, the radius of 0.3 and the contact offset of 0.08.
    // The start is 0.02 higher, which five moves of falling use up.
    capsule.position = pk::ExtendedVec3(6.0, 1.1, 0.0);
    capsule.radius = 0.3f;
    capsule.height = 1.4f;
    capsule.contactOffset = 0.08f;
    capsule.stepOffset = 0.3f;
    capsule.material = material;
    pk::Controller* controller = manager->createController(capsule);
    for (auto _ : state)
        for (int move = 0; move < kMovesPerRun; ++move)
        {
            const btVector3 d = WalkStep(move);
            benchmark::DoNotOptimize(controller->move(pk::Vec3(d.x(), d.y(), d.z()), 0.001f, kStep, pk::ControllerFilters()));
        }
    // kIsRate divides by seconds, and the division by 1000 turns that into milliseconds: a lap of
    // 1000 moves in 2 ms gives 500.
    state.counters["moves/ms"] = benchmark::Counter(double(kMovesPerRun) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
    // Standing on the ground after the walk: the moves did collide.
    if (!controller || std::fabs(controller->getPosition().y - 1.08) > 0.05)
        state.SkipWithError(controller ? std::to_string(controller->getPosition().y).c_str() : "no controller");
    // Released from the dependent to the owner: the manager was created on the scene, and the
    // actors are in it.
    manager->release();
    for (pk::RigidActor* actor : actors)
        actor->release();
    scene->release();
    material->release();
}

void BM_ControllerMoves_BulletKinematic(benchmark::State& state)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    // Without this callback the broadphase would not tell the ghost object about its overlaps, and
    // the character would find nothing to collide with.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    btBoxShape groundShape(btVector3(100.0f, 0.5f, 100.0f));
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<btCollisionObject*> objects;
    // Adds an object that collides with everything except other static ones, so the boxes form no
    // pairs with the ground or each other. The shapes are shared and stay with the caller; the
    // objects are deleted at the end.
    auto addStatic = [&](btCollisionShape& shape, const btVector3& at) {
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(&shape);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        world.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        objects.push_back(object);
    };
    addStatic(groundShape, btVector3(0.0f, -0.5f, 0.0f));
    for (const btVector3& c : BoxCentres())
        addStatic(boxShape, c);
    // The same radius, cylinder height and starting point as the kit's capsule.
    btCapsuleShape capsule(0.3f, 1.4f);
    btPairCachingGhostObject ghost;
    ghost.setCollisionShape(&capsule);
    ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(6.0f, 1.1f, 0.0f)));
    world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
    // 0.3 is the step height, equal to the kit's stepOffset.
    btKinematicCharacterController character(&ghost, &capsule, 0.3f, btVector3(0.0f, 1.0f, 0.0f));
    character.setMaxSlope(btRadians(45.0f));
    for (auto _ : state)
        for (int move = 0; move < kMovesPerRun; ++move)
        {
            // Takes a displacement per step, not a speed, so WalkStep's result fits unchanged.
            character.setWalkDirection(WalkStep(move));
            // preStep takes over the ghost's current position, from which playerStep then moves,
            // so the order matters. The world itself is never stepped, and the timing covers the
            // character alone.
            character.preStep(&world);
            character.playerStep(&world, kStep);
        }
    state.counters["moves/ms"] = benchmark::Counter(double(kMovesPerRun) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
    // The world holds plain pointers and goes through its remaining objects when destroyed. The
    // ghost is declared later and dies earlier, so it has to be taken out first, as do the boxes
    // before their deletion.
    world.removeCollisionObject(&ghost);
    for (btCollisionObject* object : objects)
    {
        world.removeCollisionObject(object);
        delete object;
    }
}
} // namespace

BENCHMARK(BM_ControllerMoves_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControllerMoves_BulletKinematic)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Physics is created from the foundation, so the two are released in the opposite order below.
    s_Foundation = pk::createFoundation(pk::kKitVersion, s_Allocator, s_Errors);
    s_Physics = pk::createPhysics(pk::kKitVersion, *s_Foundation, pk::TolerancesScale());
    // Repetitions of the two benchmarks are shuffled, so a passing slowdown of the machine does
    // not fall on one side only.
    InitializeInterleaved(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ControllerMoves_Kit", "BM_ControllerMoves_BulletKinematic",
                       TimeGoal::None("reference only: the library's controller has other semantics"));
    benchmark::Shutdown();
    s_Physics->release();
    s_Foundation->release();
    return 0;
}
