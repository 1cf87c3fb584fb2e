// 100,000 rays into 10,000 static colliders through PhysicsQuery::Raycast against Bullet's own
// collision world answering the same rays on the same shapes with its closest-hit callback; the
// same rays split over two threads; and 100,000 non-allocating sphere overlaps.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <thread>
#include <vector>
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Puts the same spheres into the engine's physics (EngineField) and into a bare Bullet collision
// world (BulletField), then times both on the same rays. Positions, radii and rays come from index
// formulas without random numbers, so each field computes an identical set. main builds both
// fields once, before the benchmarks run, and the benchmark functions read them through s_Engine
// and s_Bullet. After the runs main prints the time ratios and how the hit counts compare.
const int kSide = 100;  // 10,000 colliders
const int kRays = 100000;
const uint32_t kAllLayers = ~0u;

// A grid of 100 by 100 with a pitch of 2 and heights from 0 to 4: i = 203 gives x = 6, z = 4 and y
// = 1421 % 5 = 1.
Vector3f ColliderPosition(int i)
{
    return Vector3f(float(i % kSide) * 2.0f, float((i * 7) % 5), float(i / kSide) * 2.0f);
}

float ColliderRadius(int i) { return 0.4f + 0.1f * float(i % 5); }

// Rays from above the field, tilted a little, each meant to reach it.
Ray RayNumber(int i)
{
    // Origins cover 0 to 199.9 on both axes. They repeat every 2,000 rays and the tilts every 35,
    // so the whole sequence repeats after 14,000.
    const float x = float((i * 37) % 2000) * 0.1f, z = float((i * 91) % 2000) * 0.1f;
    const Vector3f direction = Normalize(Vector3f(0.05f * float(i % 7 - 3), -1.0f, 0.05f * float(i % 5 - 2)));
    return Ray(Vector3f(x, 20.0f, z), direction);
}

struct EngineField
{
    EngineField()
    {
        manager = StartFreshPhysics();
        // With automatic syncing off, the new positions reach the physics scene through the one
        // SyncTransforms call after the loop, which must come before the first cast.
        manager->SetAutoSyncTransforms(false);
        for (int i = 0; i < kSide * kSide; ++i)
        {
            GameObject* go = CreateGameObject("Post", "Transform", nullptr);
            go->QueryComponent<Transform>()->SetPosition(ColliderPosition(i));
            core::string error;
            static_cast<SphereCollider*>(AddComponentWithRequirements(*go, SphereCollider::GetTypeStatic(), &error))->SetRadius(ColliderRadius(i));
            objects.push_back(go);
        }
        manager->SyncTransforms();
        for (int i = 0; i < kRays; ++i)
            rays.push_back(RayNumber(i));
    }
    ~EngineField()
    {
        for (GameObject* go : objects)
            DestroyObjectChecked(go);
        StopPhysics(manager);
    }
    // Casts the half-open range [begin, end). The hit record is local and the rays are only read,
    // so two threads can each take a part.
    int Cast(int begin, int end) const
    {
        int hits = 0;
        RaycastHit hit;
        for (int i = begin; i < end; ++i)
            hits += GetPhysicsQuery().Raycast(rays[i], hit, 100.0f, kAllLayers, 0) ? 1 : 0;
        return hits;
    }

    PhysicsManager* manager = nullptr;
    std::vector<GameObject*> objects;
    std::vector<Ray> rays;
};

// The same spheres as plain collision objects in Bullet's collision world.
struct BulletField
{
    BulletField() : dispatcher(&config), world(&dispatcher, &broadphase, &config)
    {
        for (int i = 0; i < kSide * kSide; ++i)
        {
            shapes.push_back(new btSphereShape(ColliderRadius(i)));
            btCollisionObject* object = new btCollisionObject();
            object->setCollisionShape(shapes.back());
            const Vector3f p = ColliderPosition(i);
            object->getWorldTransform().setOrigin(btVector3(p.x, p.y, p.z));
            // The mask leaves out only static bodies. A ray callback with Bullet's default filter
            // is in the default group, so the rays still find these spheres.
            world.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            objects.push_back(object);
        }
        world.updateAabbs();
        for (int i = 0; i < kRays; ++i)
            rays.push_back(RayNumber(i));
    }
    // Objects leave the world before they are deleted, while the member world still exists; the
    // shapes go last because the objects point to them.
    ~BulletField()
    {
        for (btCollisionObject* object : objects)
        {
            world.removeCollisionObject(object);
            delete object;
        }
        for (btCollisionShape* shape : shapes)
            delete shape;
    }
    int Cast() const
    {
        int hits = 0;
        for (const Ray& ray : rays)
        {
            const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
            // The direction has unit length, so this end point gives the ray the same reach of 100
            // that EngineField::Cast passes as its distance.
            const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * 100.0f;
            btCollisionWorld::ClosestRayResultCallback closest(from, to);
            world.rayTest(from, to, closest);
            hits += closest.hasHit() ? 1 : 0;
        }
        return hits;
    }

    // Declaration order matters: the dispatcher is built from config and the world from all three,
    // and destruction runs the other way.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    std::vector<btCollisionShape*> shapes;
    std::vector<btCollisionObject*> objects;
    std::vector<Ray> rays;
};

EngineField* s_Engine = nullptr;
BulletField* s_Bullet = nullptr;
} // namespace

void BM_Raycast_PhysicsQuery(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Engine->Cast(0, kRays));
}

void BM_Raycast_BulletRayTest(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(s_Bullet->Cast());
}

void BM_Raycast_PhysicsQueryTwoThreads(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The thread is started and joined inside the timed loop, so its cost counts. The other
        // thread writes second, which may be read only after join.
        int first = 0, second = 0;
        std::thread other([&] { second = s_Engine->Cast(kRays / 2, kRays); });
        first = s_Engine->Cast(0, kRays / 2);
        other.join();
        benchmark::DoNotOptimize(first + second);
    }
}

void BM_OverlapSphereNonAlloc(benchmark::State& state)
{
    Collider* found[16];
    for (auto _ : state)
    {
        int total = 0;
        for (int i = 0; i < kRays; ++i)
        {
            const Vector3f centre(float((i * 37) % 2000) * 0.1f, 1.0f, float((i * 91) % 2000) * 0.1f);
            total += GetPhysicsQuery().OverlapSphereNonAlloc(centre, 1.0f, found, 16, kAllLayers, 0);
        }
        benchmark::DoNotOptimize(total);
    }
}

// UseRealTime measures wall-clock time, which the two-thread case needs, and adds the /real_time
// suffix that main uses to look up the results.
BENCHMARK(BM_Raycast_PhysicsQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raycast_BulletRayTest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Raycast_PhysicsQueryTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlapSphereNonAlloc)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    playertests::EnsurePlayerObjectModel();
    benchmark::Initialize(&argc, argv);
    s_Engine = new EngineField();
    s_Bullet = new BulletField();
    // Both answer the same rays: the hit counts must agree for the comparison to mean anything.
    const int ourHits = s_Engine->Cast(0, kRays), bulletHits = s_Bullet->Cast();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_Raycast_PhysicsQuery/real_time", "BM_Raycast_BulletRayTest/real_time", TimeGoal::AtMost(1.5));
    // Perfect scaling would give 0.5; where one thread takes 100 ms, the goal allows two threads
    // 62 ms.
    reporter.TimeRatio("BM_Raycast_PhysicsQueryTwoThreads/real_time", "BM_Raycast_PhysicsQuery/real_time", TimeGoal::AtMost(0.62));
    if (bulletHits > 0)
        BenchRatioReporter::PrintFractionLine("BM_Raycast_PhysicsQuery", double(ourHits) / bulletHits, " of Bullet's hits",
                                              FractionGoal::None("1.000 when both answer alike"));
    delete s_Bullet;
    delete s_Engine;
    benchmark::Shutdown();
    return 0;
}
