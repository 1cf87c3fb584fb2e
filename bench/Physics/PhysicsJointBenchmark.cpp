// A chain of 100 hinge joints (101 boxes, the first one static) stepped through the physics kit
// against the same chain of the library's hinge constraints in a Bullet world stepped directly.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <cstdlib>
#include <vector>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Foundation.h"
#include "External/PhysicsKit/Joint.h"
#include "External/PhysicsKit/Material.h"
#include "External/PhysicsKit/Physics.h"
#include "External/PhysicsKit/Scene.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
// Times one swinging chain built two ways, as a KitChain and as a DirectChain, over kSteps steps
// of kStep seconds. Both place their boxes with LinkPosition and hinge each box to the one before
// it, so the two worlds start alike. The benchmark functions hand TimeStepsOnFreshWorlds a lambda
// that builds a new chain. KitChain creates its scene, material and actors from s_Physics, so main
// sets that pointer before the benchmarks run and releases it after the ratio is printed.
const float kStep = 0.02f;
const int kSteps = 200;
const int kLinks = 100;
const float kSpacing = 1.2f;

class MallocAllocator : public pk::AllocatorCallback
{
public:
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // the next 16: 20 bytes become 32, and 32 stay 32.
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
pk::Physics* s_Physics = nullptr;

pk::Vec3 LinkPosition(int i) { return pk::Vec3(float(i) * kSpacing, 10.0f, 0.0f); }
// The hinge turns about world Z; the kit's joints turn about their frame's X.
const pk::Quat kXToZ(0.0f, -0.70710677f, 0.0f, 0.70710677f);

struct KitChain
{
    KitChain()
    {
        pk::SceneDesc desc(s_Physics->getTolerancesScale());
        desc.gravity = pk::Vec3(0.0f, -9.81f, 0.0f);
        scene = s_Physics->createScene(desc);
        material = s_Physics->createMaterial(0.6f, 0.6f, 0.0f);
        for (int i = 0; i <= kLinks; ++i)
        {
            pk::RigidActor* actor = i == 0 ? static_cast<pk::RigidActor*>(s_Physics->createRigidStatic(pk::Transform(LinkPosition(i))))
                                           : s_Physics->createRigidDynamic(pk::Transform(LinkPosition(i)));
            // Unit boxes of mass 1, as on the directly stepped side.
            actor->attachShape(*s_Physics->createShape(pk::Geometry::box(pk::Vec3(0.5f, 0.5f, 0.5f)), *material));
            // A cube of side 1 and mass 1 has inertia (1 + 1) / 12 = 1/6 about each axis. Box 0 is
            // skipped because it is static, and the cast would be wrong for it.
            if (i > 0)
                static_cast<pk::RigidDynamic*>(actor)->setMassSpaceInertiaTensor(pk::Vec3(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f));
            scene->addActor(*actor);
            actors.push_back(actor);
            // Both anchors name one world point: between boxes 0 and 1 that is x = 0 + 0.6 from
            // the left and 1.2 - 0.6 from the right.
            if (i > 0)
                joints.push_back(pk::createRevoluteJoint(*s_Physics, actors[i - 1], pk::Transform(pk::Vec3(kSpacing * 0.5f, 0.0f, 0.0f), kXToZ), actor,
                                                         pk::Transform(pk::Vec3(-kSpacing * 0.5f, 0.0f, 0.0f), kXToZ)));
        }
    }
    // Joints go before the actors they connect, and the actors before the scene they were added
    // to.
    ~KitChain()
    {
        for (pk::Joint* joint : joints)
            joint->release();
        for (pk::RigidActor* actor : actors)
            actor->release();
        scene->release();
        material->release();
    }
    void Step()
    {
        scene->simulate(kStep);
        scene->fetchResults(true);
    }
    pk::Scene* scene = nullptr;
    pk::Material* material = nullptr;
    std::vector<pk::RigidActor*> actors;
    std::vector<pk::Joint*> joints;
};

struct DirectChain
{
    DirectChain() : world(4, btVector3(500.0f, 0.5f, 500.0f))
    {
        std::vector<btRigidBody*> links;
        for (int i = 0; i <= kLinks; ++i)
        {
            const pk::Vec3 p = LinkPosition(i);
            btRigidBody* body = world.AddBox(btVector3(p.x, p.y, p.z), true);
            if (i == 0)
            {
                // Bullet sorts a body as static or dynamic when it is added, so the body leaves
                // the world before its mass becomes 0 and is added again afterwards. The mask
                // drops the static bit from AllFilter, so static bodies are not paired with each
                // other.
                world.world.removeRigidBody(body);
                body->setMassProps(0.0f, btVector3(0, 0, 0));
                world.world.addRigidBody(body, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            }
            links.push_back(body);
            if (i > 0)
            {
                btHingeConstraint* hinge = new btHingeConstraint(*links[i - 1], *body, btVector3(kSpacing * 0.5f, 0, 0), btVector3(-kSpacing * 0.5f, 0, 0),
                                                                 btVector3(0, 0, 1), btVector3(0, 0, 1));
                // Passing true switches off collisions between the two boxes the hinge links.
                world.world.addConstraint(hinge, true);
                hinges.push_back(hinge);
            }
        }
    }
    // The Bullet world does not own its constraints. This body runs before the member world is
    // destroyed, so each hinge is taken out of a live world and then deleted.
    ~DirectChain()
    {
        for (btHingeConstraint* hinge : hinges)
        {
            world.world.removeConstraint(hinge);
            delete hinge;
        }
    }
    void Step() { world.Step(kStep); }
    DirectBulletWorld world;
    std::vector<btHingeConstraint*> hinges;
};

void BM_HingeChain_Kit(benchmark::State& state) { TimeStepsOnFreshWorlds(state, kSteps, [] { return new KitChain(); }); }
void BM_HingeChain_Direct(benchmark::State& state) { TimeStepsOnFreshWorlds(state, kSteps, [] { return new DirectChain(); }); }
} // namespace

// Each iteration builds a fresh world untimed and times the same steps from the same start, so
// the iterations are alike and the run length follows the command line.
BENCHMARK(BM_HingeChain_Kit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HingeChain_Direct)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The physics object is made from the foundation, so it is created second and released first.
    pk::Foundation* foundation = pk::createFoundation(pk::kKitVersion, s_Allocator, s_Errors);
    s_Physics = pk::createPhysics(pk::kKitVersion, *foundation, pk::TolerancesScale());
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTimeRatioGoal(reporter, "BM_HingeChain_Kit", "BM_HingeChain_Direct", 1.2);
    s_Physics->release();
    foundation->release();
    return 0;
}
