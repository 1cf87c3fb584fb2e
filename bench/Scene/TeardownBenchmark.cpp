// Taking a scene apart against building it: enabled lights, and boxes with body and collider
// resting on one ground (so that every box holds a shape pair with it), 1,000 and 10,000 of each.
// Each set is made and destroyed in every iteration; one benchmark times the making, its twin the
// destroying, and the ratio of the two says whether a removal costs what an addition costs or
// grows with what is left. (The deep hierarchy's teardown is timed against its load beside it.)
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void EnsureEnvironment()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetMainThreadId();
    playertests::EnsurePlayerObjectModel();
    CreateJobSystem(2);
    if (GetLightManager() == nullptr)
        LightManager::InitializeClass();
}

// What one iteration built, and the time each half took.
struct Timings
{
    double create = 0.0;
    double destroy = 0.0;
};

Timings LightsOnce(int count)
{
    Timings t;
    std::vector<GameObject*> objects;
    objects.reserve(size_t(count));
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        GameObject* go = CreateGameObject("Light", "Transform", "Light", nullptr);
        go->QueryComponent<Transform>()->SetPosition(Vector3f(float(i % 40), 1.0f, float(i / 40)));
        objects.push_back(go);
    }
    t.create = Seconds(start);
    start = Clock::now();
    // In the order they were made, as a scene's objects are destroyed when it unloads.
    for (GameObject* go : objects)
        DestroyObjectChecked(go);
    t.destroy = Seconds(start);
    return t;
}

Component* AddComponent(GameObject& go, const RTTI* type)
{
    core::string error;
    return AddComponentWithRequirements(go, type, &error);
}

Timings BoxesOnce(int count)
{
    Timings t;
    PhysicsManager* manager = StartFreshPhysics();
    GameObject* ground = CreateGameObject("Ground", "Transform", nullptr);
    ground->QueryComponent<Transform>()->SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
    static_cast<BoxCollider*>(AddComponent(*ground, BoxCollider::GetTypeStatic()))->SetSize(Vector3f(1000.0f, 1.0f, 1000.0f));
    std::vector<GameObject*> boxes;
    boxes.reserve(size_t(count));
    Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        GameObject* box = CreateGameObject("Box", "Transform", nullptr);
        box->QueryComponent<Transform>()->SetPosition(Vector3f(float(i % 40) * 2.0f - 40.0f, 0.5f, float(i / 40) * 2.0f - 25.0f));
        AddComponent(*box, Rigidbody::GetTypeStatic());
        AddComponent(*box, BoxCollider::GetTypeStatic());
        boxes.push_back(box);
    }
    t.create = Seconds(start);
    // Two steps find the box-ground pairs and their contacts.
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    start = Clock::now();
    for (GameObject* box : boxes)
        DestroyObjectChecked(box);
    t.destroy = Seconds(start);
    DestroyObjectChecked(ground);
    StopPhysics(manager);
    return t;
}

template<bool kDestroy, class Once>
void TimeHalf(benchmark::State& state, Once once)
{
    EnsureEnvironment();
    for (auto _ : state)
    {
        const Timings t = once();
        state.SetIterationTime(kDestroy ? t.destroy : t.create);
    }
}

void BM_CreateLights(benchmark::State& state) { TimeHalf<false>(state, [&] { return LightsOnce(int(state.range(0))); }); }
void BM_DestroyLights(benchmark::State& state) { TimeHalf<true>(state, [&] { return LightsOnce(int(state.range(0))); }); }
void BM_CreateBoxes(benchmark::State& state) { TimeHalf<false>(state, [&] { return BoxesOnce(int(state.range(0))); }); }
void BM_DestroyBoxes(benchmark::State& state) { TimeHalf<true>(state, [&] { return BoxesOnce(int(state.range(0))); }); }
} // namespace

BENCHMARK(BM_CreateLights)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestroyLights)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateBoxes)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestroyBoxes)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* count : {"1000", "10000"})
    {
        const std::string run = std::string("/") + count + "/manual_time";
        reporter.TimeRatio("BM_DestroyLights" + run, "BM_CreateLights" + run, TimeGoal::AtMost(3.0));
        reporter.TimeRatio("BM_DestroyBoxes" + run, "BM_CreateBoxes" + run, TimeGoal::AtMost(3.0));
    }
    benchmark::Shutdown();
    return 0;
}
