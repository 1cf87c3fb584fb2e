// 100,000 downward rays cast from C# through Physics.Raycast against the same rays cast in C++
// through the scene query the binding reaches: what the script call adds (argument passing, the
// direction check, the managed hit record with its collider reference). For reading the figure,
// the same script loop over an empty internal call of the binding's shape shows what the bare
// crossing costs.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/RaycastHit.h"
#include "Modules/Physics/Scripting/PhysicsBindings.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Physics/PhysicsBenchSupport.h"

namespace
{
// Finds what casting a ray from script costs by timing a C# loop over Physics.Raycast, a C# loop
// over an empty internal call, and NativeLoop in C++. SetUp has to succeed first: it starts the
// runtime, finds the script class that ScriptLoop invokes, builds the boxes and checks that the
// script and C++ loops agree on the summed distances. If it fails, main returns 1 without running
// a benchmark.
const int32_t kRays = 100000;
const int kSide = 10;  // 100 boxes under the rays
const uint32_t kAllLayers = ~0u;
const int kEverywhereTriggers = 0;
ScriptingClassPtr s_BenchClass = nullptr;

// The origins the script computes, in the same float arithmetic.
Vector3f Origin(int32_t i)
{
    // Origins run from -10 to 9.9: i = 3 gives x = 11.1 - 10 = 1.1 and z = 7.3 - 10 = -2.7. A
    // change here must be made in the script too, or the sums compared in SetUp differ.
    return Vector3f(float((i * 37) % 200) * 0.1f - 10.0f, 20.0f, float((i * 91) % 200) * 0.1f - 10.0f);
}

// The distances are added in ray order. Float sums depend on the order of the terms, and SetUp
// compares this one with the script's for exact equality.
float NativeLoop()
{
    const Vector3f down(0.0f, -1.0f, 0.0f);
    float sum = 0.0f;
    RaycastHit hit;
    for (int32_t i = 0; i < kRays; ++i)
        if (GetPhysicsQuery().Raycast(Ray(Origin(i), down), hit, 100.0f, kAllLayers, kEverywhereTriggers))
            sum += hit.distance;
    return sum;
}

bool EmptyRaycast(const Vector3f*, const Vector3f*, void*, float, int32_t, int32_t) { return false; }

float ScriptLoop(bool* threw, const char* loop = "LoopRaycast")
{
    int32_t count = kRays;
    // The invoke takes an array of pointers to the arguments. The float comes back boxed, and a
    // null result counts as 0.
    void* arguments[] = { &count };
    ScriptingObjectPtr boxed = InvokeStaticMethod(s_BenchClass, loop, arguments, threw);
    return boxed != nullptr ? *static_cast<float*>(UnboxScriptingObject(boxed)) : 0.0f;
}

void BM_ScriptPhysicsRaycast(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop(nullptr));
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_ScriptEmptyRaycastCall(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop(nullptr, "LoopEmptyRaycast"));
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_NativePhysicsQueryRaycast(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeLoop());
    state.SetItemsProcessed(state.iterations() * kRays);
}

bool SetUp()
{
    std::vector<std::string> names = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll",
                                      "TovanEngine.PhysicsModule.dll"};
    // Fills the list up to the first user index so that the bench scripts land exactly there. If
    // that index were 6, Absent4.dll and Absent5.dll would be added.
    while (int(names.size()) < kFirstUserAssemblyIndex)
        names.push_back("Absent" + std::to_string(names.size()) + ".dll");
    names.push_back("PhysicsRaycastBenchScripts.dll");
    // Taken only once names is complete, since growing that vector could move the strings and
    // leave these pointers dangling.
    std::vector<const char*> pointers;
    for (const std::string& name : names)
        pointers.push_back(name.c_str());
    MonoManager* manager = StartTestMonoManager(MonoTestDataFolder(), pointers.data(), int(pointers.size()));
    if (manager == nullptr)
        return false;
    RegisterPhysicsBindings();
    // The cast drops the function's type, so the compiler cannot check it against the script's
    // declaration; the two parameter lists have to be kept in step by hand.
    RegisterInternalCall("PhysicsRaycastBench::EmptyRaycast", reinterpret_cast<const void*>(EmptyRaycast));
    manager->ReloadAssembly();
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_BenchClass = FindScriptingClassInImage(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "", "PhysicsRaycastBench");
    if (s_BenchClass == nullptr)
        return false;
    PhysicsManager* physics = StartFreshPhysics();
    physics->SetAutoSyncTransforms(false);
    for (int i = 0; i < kSide * kSide; ++i)
    {
        GameObject* go = CreateGameObject("Block", "Transform", nullptr);
        // Boxes 1.5 wide stand 2 apart, from -9 to 9, which leaves gaps of 0.5 where rays can
        // pass: i = 25 lies at (1, 1, -5).
        go->QueryComponent<Transform>()->SetPosition(Vector3f(float(i % kSide) * 2.0f - 9.0f, float(i % 3), float(i / kSide) * 2.0f - 9.0f));
        core::string error;
        static_cast<BoxCollider*>(AddComponentWithRequirements(*go, BoxCollider::GetTypeStatic(), &error))->SetSize(Vector3f(1.5f, 1.0f, 1.5f));
    }
    physics->SyncTransforms();
    // Both loops must answer the same rays for the comparison to mean anything.
    bool threw = false;
    const float script = ScriptLoop(&threw);
    const float native = NativeLoop();
    if (script != native || native <= 0.0f)
        fprintf(stderr, "distance sums: script %.3f, native %.3f\n", double(script), double(native));
    ScriptLoop(&threw, "LoopEmptyRaycast");
    // The test for a positive sum rejects a scene that no ray hits, where both loops would agree
    // at 0.
    return !threw && script == native && native > 0.0f;
}
}

BENCHMARK(BM_ScriptPhysicsRaycast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyRaycastCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativePhysicsQueryRaycast)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The raycast benchmark could not be set up from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    // Repetitions run shuffled, so that a burst of other work on the machine slows runs of both
    // sides instead of all the runs of one.
    InitializeInterleaved(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ScriptPhysicsRaycast", "BM_NativePhysicsQueryRaycast", TimeGoal::AtMost(1.5));
    // The reference is the fastest empty loop plus the fastest C++ loop: with 2 ms and 10 ms, a
    // script run of 15 ms gives 1.25. The check below avoids dividing by zero when there are no
    // times.
    const double reference = reporter.Fastest("BM_ScriptEmptyRaycastCall") + reporter.Fastest("BM_NativePhysicsQueryRaycast");
    if (reference > 0.0)
        BenchRatioReporter::PrintTimeLine("BM_ScriptPhysicsRaycast", reporter.Fastest("BM_ScriptPhysicsRaycast") / reference,
                                          "x the time of the empty calls plus the C++ loop",
                                          TimeGoal::None("shows what the binding adds beyond the runtime's own crossing"));
    benchmark::Shutdown();
    return 0;
}
