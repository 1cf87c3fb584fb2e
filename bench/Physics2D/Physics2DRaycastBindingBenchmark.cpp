// 100,000 downward rays cast from C# through Physics2D.RaycastNonAlloc (four records per ray)
// into 1,000 static 0.5 x 0.5 boxes, against the same rays issued in C++ through the limited
// query the binding reaches: what the script call adds (the receiver-free static crossing, the
// record conversion into the managed array and the collider wrapper look-up). Goal at most 1.5x.
// As the physics reference, Debian's libbox2d 2.4.1 b2World::RayCast lists and sorts the hits of
// the same rays over the same boxes in the same run; that ratio is reported only.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Queries/Physics2DQueries.h"
#include "Modules/Physics2D/Scripting/Physics2DBindings.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"
#include "Runtime/Testing/Physics2D/Physics2DStartStop.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics2D/QueryReferenceKernels.h"

namespace
{
const int32_t kRays = 100000;
const int kColumns = 40;
const int kRows = 25;
const float kSpacing = 2.0f;
const float kHalf = 0.25f;
const float kDistance = 100.0f;
const int32_t kCapacity = 4;
ScriptingClassPtr s_BenchClass = nullptr;
void* s_Reference = nullptr;
std::vector<float> s_ReferenceRays;

// The origins the script computes, in the same float arithmetic.
Vector2f Origin(int32_t i) { return Vector2f(float((i * 37) % 400) * 0.2f, 60.0f); }

// What the script's layer-mask overload passes: the settings' trigger rule, the default layers,
// the whole depth range and every normal angle.
QueryFilter2D ScriptDefaultFilter()
{
    QueryFilter2D filter;
    filter.useTriggers = GetPhysics2DSettings()->GetQueriesHitTriggers();
    filter.useLayerMask = true;
    filter.layerMask = ~(1 << 2);
    filter.useDepth = true;
    filter.minDepth = -INFINITY;
    filter.maxDepth = INFINITY;
    filter.maxNormalAngle = 359.9999f;
    return filter;
}

float NativeLoop()
{
    const Vector2f down(0.0f, -1.0f);
    const QueryFilter2D filter = ScriptDefaultFilter();
    RaycastHit2D hits[kCapacity];
    float sum = 0.0f;
    for (int32_t i = 0; i < kRays; ++i)
    {
        const int32_t count = Physics2DQueries::Raycast(Origin(i), down, filter, nullptr, false, hits, kDistance, kCapacity);
        for (int32_t h = 0; h < count; ++h)
            sum += hits[h].distance;
    }
    return sum;
}

float ScriptLoop(bool* threw)
{
    int32_t count = kRays;
    void* arguments[] = {&count};
    ScriptingObjectPtr boxed = InvokeStaticMethod(s_BenchClass, "LoopRaycastNonAlloc", arguments, threw);
    return boxed != nullptr ? *static_cast<float*>(UnboxScriptingObject(boxed)) : 0.0f;
}

void BM_ScriptPhysics2DRaycastNonAlloc(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop(nullptr));
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_NativePhysics2DQueriesRaycast(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeLoop());
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_ReferenceBox2DRayCast(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Physics2DQueryBench::ReferenceRaycastAll(s_Reference, s_ReferenceRays, kDistance));
    state.SetItemsProcessed(state.iterations() * kRays);
}

bool SetUp()
{
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.Physics2DModule.dll"};
    while (int(names.size()) < kFirstUserAssemblyIndex)
        names.push_back("Absent" + std::to_string(names.size()) + ".dll");
    names.push_back("Physics2DRaycastBenchScripts.dll");
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    RegisterPhysics2DBindings();
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_BenchClass = FindScriptingClassInImage(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "", "Physics2DRaycastBench");
    if (s_BenchClass == nullptr)
        return false;
    StartFreshPhysics2D();
    std::vector<float> centres;
    for (int x = 0; x < kColumns; ++x)
        for (int y = 0; y < kRows; ++y)
        {
            centres.insert(centres.end(), {float(x) * kSpacing, float(y) * kSpacing});
            GameObject& go = MakeTestGameObject("Box", Vector3f(float(x) * kSpacing, float(y) * kSpacing, 0.0f), {BoxCollider2D::GetTypeStatic()});
            go.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2.0f * kHalf, 2.0f * kHalf));
        }
    GetPhysics2DManager()->SyncTransforms();
    s_Reference = Physics2DQueryBench::CreateReferenceField(centres, kHalf);
    for (int32_t i = 0; i < kRays; ++i)
        s_ReferenceRays.insert(s_ReferenceRays.end(), {Origin(i).x, Origin(i).y, 0.0f, -1.0f});
    // Both loops must answer the same rays for the comparison to mean anything.
    bool threw = false;
    const float script = ScriptLoop(&threw);
    const float native = NativeLoop();
    if (script != native || native <= 0.0f)
        fprintf(stderr, "distance sums: script %.3f, native %.3f; reference hits %d\n", double(script), double(native),
                Physics2DQueryBench::ReferenceRaycastAll(s_Reference, s_ReferenceRays, kDistance));
    return !threw && script == native && native > 0.0f;
}
} // namespace

BENCHMARK(BM_ScriptPhysics2DRaycastNonAlloc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativePhysics2DQueriesRaycast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceBox2DRayCast)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The 2D raycast binding benchmark could not be set up from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ScriptPhysics2DRaycastNonAlloc", "BM_NativePhysics2DQueriesRaycast", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_ScriptPhysics2DRaycastNonAlloc", "BM_ReferenceBox2DRayCast",
                       TimeGoal::None("libbox2d lists and sorts every hit of the same rays; the physics reference, reported only"));
    benchmark::Shutdown();
    return 0;
}
