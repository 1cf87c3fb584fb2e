// 100,000 NavMesh.SamplePosition calls from C# against the same samples made in C++ through the
// navmesh manager the binding reaches, on the 64 x 64-tile maze: what the script call adds
// (argument passing, the filter, the hit record). For reading the figure, the same script loop
// over an empty internal call of the binding's shape shows the bare crossing. Also one 10-corner
// path computed with its corners 10,000 times from C# and in C++.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "bench/AI/NavMeshMaze.h"
#include "bench/BenchRatioReporter.h"

using namespace Tovan;

namespace
{
constexpr int32_t kSamples = 100000;
constexpr int32_t kPaths = 10000;
constexpr int kPathCorners = 10;
constexpr float kSampleDistance = 1.0f;
// SetUp and the functions it calls fill these before any benchmark runs. The loops below use them
// without checking.
ScriptingClassPtr s_BenchClass = nullptr;
NavMeshManager* s_Manager = nullptr;
// The ends of the one path that both the script loop and the C++ loop compute, chosen by
// FindTenCornerPath.
Vector3f s_PathSource, s_PathTarget;

// The points the script computes, in the same float arithmetic.
Vector3f Point(int32_t i)
{
    // Both coordinates depend only on i modulo 1024, so the loop goes round 1,024 different points
    // about 98 times. For i = 30 the products 1110 and 2730 leave 86 and 682, giving (86.25, 0.5,
    // 682.75). The largest product, 99,999 * 91, still fits in 32 bits.
    return Vector3f(float((i * 37) % 1024) + 0.25f, 0.5f, float((i * 91) % 1024) + 0.75f);
}

// Returns how many samples hit the navmesh. SetUp compares that count with the script's, so the
// points, distance and filter here have to match what the script loop uses.
int32_t NativeSampleLoop()
{
    const QueryFilter filter;
    int32_t found = 0;
    for (int32_t i = 0; i < kSamples; ++i)
    {
        NavMeshQueryHit hit;
        found += s_Manager->SamplePosition(&hit, Point(i), filter, kSampleDistance);
        benchmark::DoNotOptimize(hit);
    }
    return found;
}

// Computes the path and then its corners, and returns the corner count, or 0 when no path was
// found. FindTenCornerPath and the timed C++ loop share it, so the path is chosen by the same
// calls that are timed.
int NativePathCorners(NavMeshPath& path, const Vector3f& source, const Vector3f& target)
{
    Vector3f corners[64];
    if (s_Manager->CalculatePolygonPath(&path, source, target, QueryFilter()) <= 0)
        return 0;
    return s_Manager->CalculatePathCorners(corners, 64, path);
}

int32_t NativePathLoop()
{
    NavMeshPath path;
    int32_t total = 0;
    for (int32_t i = 0; i < kPaths; ++i)
        total += NativePathCorners(path, s_PathSource, s_PathTarget);
    return total;
}

// The callee for the bare-crossing loop. It does no work, so what that loop measures is the
// script's own loop and the call. SetUp registers it under its script name.
bool EmptySamplePosition(const Vector3f*, NavMeshQueryHit*, int32_t, float) { return false; }

// Runs one of the script's static loops and unboxes the integer it returns, or gives -1 when
// nothing came back. Arguments are passed as pointers to the values, so the locals they point at
// must live until the call returns.
int32_t ScriptLoop(const char* loop, int32_t count, bool* threw)
{
    void* sampleArguments[] = {&count};
    void* pathArguments[] = {&count, &s_PathSource, &s_PathTarget};
    // The path loop takes the count and the two end points, while the sampling loops take the
    // count alone. The array has to match the parameters of the method being called.
    const bool path = std::string(loop) == "LoopCalculatePath";
    ScriptingObjectPtr boxed = InvokeStaticMethod(s_BenchClass, loop, path ? pathArguments : sampleArguments, threw);
    return boxed != nullptr ? *static_cast<int32_t*>(UnboxScriptingObject(boxed)) : -1;
}

void PerCall(benchmark::State& state, int32_t calls)
{
    // The rate flag divides by the measured time and the invert flag turns the result over,
    // leaving time per call. At 10 ms for 100,000 calls the value is 0.0001, and 0.01 / 0.0001
    // gives 100 ns.
    state.counters["ns/call"] = benchmark::Counter(double(calls) * double(state.iterations()) / 1e9,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScriptSamplePosition(benchmark::State& state)
{
    // One iteration is a single entry into the script, which then makes all 100,000 calls itself,
    // so the cost of entering is spread thin.
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop("LoopSamplePosition", kSamples, nullptr));
    PerCall(state, kSamples);
}

void BM_ScriptEmptySamplePositionCall(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop("LoopEmptySamplePosition", kSamples, nullptr));
    PerCall(state, kSamples);
}

void BM_NativeManagerSamplePosition(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeSampleLoop());
    PerCall(state, kSamples);
}

void BM_ScriptCalculatePath(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop("LoopCalculatePath", kPaths, nullptr));
    PerCall(state, kPaths);
}

void BM_NativeManagerCalculatePath(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NativePathLoop());
    PerCall(state, kPaths);
}

// Turns the maze into navmesh data and registers it with a new manager. The shared builder always
// fills a Detour mesh as well, which has no use here and is freed as soon as the tiles are
// collected.
void BuildMaze()
{
    NavMeshData* data = NewObject<NavMeshData>();
    data->m_NavMeshBuildSettings.cellSize = 1.0f;
    data->m_NavMeshBuildSettings.tileSize = navmaze::kCellsPerTile;
    dtNavMesh* reference = navmaze::NewReferenceMesh();
    navmaze::BuildMaze(reference, false, [&](const QuadGridPolyMesh& mesh) {
        NavMeshTileData tile;
        if (CreateNavMeshTileData(mesh.params, tile.m_MeshData))
            data->m_NavMeshTiles.push_back(std::move(tile));
    });
    dtFreeNavMesh(reference);
    CreateNavMeshManager();
    s_Manager = GetNavMeshManager();
    s_Manager->AddNavMeshDataAtOwnTransform(data);
}

// The first seeded pair of open cells a few tiles apart whose complete path has 10 corners.
bool FindTenCornerPath()
{
    uint32_t seed = 7;
    NavMeshPath path;
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        seed = navmaze::Mix(seed + 0x6D2B79F5u);
        // One random number gives all four cells from different shifts. The start lies in 0 to 511
        // and the target 20 to 39 cells further on each axis, so it is at most 550 and stays
        // inside the 1,024-cell world.
        const int sx = int(seed % 512), sz = int((seed >> 9) % 512);
        const int tx = sx + 20 + int((seed >> 18) % 20), tz = sz + 20 + int((seed >> 24) % 20);
        if (!navmaze::HasWorldCell(sx, sz) || !navmaze::HasWorldCell(tx, tz))
            continue;
        const Vector3f source(float(sx) + 0.5f, 0.0f, float(sz) + 0.5f), target(float(tx) + 0.5f, 0.0f, float(tz) + 0.5f);
        // The corner count must be tested first, because that call is what fills in path.status.
        if (NativePathCorners(path, source, target) == kPathCorners && path.status == kPathComplete)
        {
            s_PathSource = source;
            s_PathTarget = target;
            return true;
        }
    }
    return false;
}

// Prepares everything in order of need: the runtime, the internal calls, the script class, the
// maze, and then the path searched on it. It returns false at the first missing piece, or when
// script and C++ disagree.
bool SetUp()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.AIModule.dll"};
    const char* const userAssemblies[] = {"NavigationBenchScripts.dll"};
    MonoManager* manager = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 3, userAssemblies, 1);
    if (manager == nullptr)
        return false;
    RegisterAIInternalCalls();
    RegisterInternalCall("NavigationBench::EmptySamplePosition", reinterpret_cast<const void*>(EmptySamplePosition));
    manager->ReloadAssembly();
    // Guards the index below, since the list may be too short to hold the benchmark's own
    // assembly.
    if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_BenchClass = FindScriptingClassInImage(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "", "NavigationBench");
    if (s_BenchClass == nullptr)
        return false;
    BuildMaze();
    if (!FindTenCornerPath())
        return false;
    // Both sides must answer the same queries for the comparison to mean anything.
    bool threw = false;
    const int32_t script = ScriptLoop("LoopSamplePosition", kSamples, &threw);
    const int32_t native = NativeSampleLoop();
    // With a count of 1 the returned total is the corner count of a single path, which can be
    // compared directly with kPathCorners.
    const int32_t scriptCorners = ScriptLoop("LoopCalculatePath", 1, &threw);
    if (script != native || native <= 0 || scriptCorners != kPathCorners)
        fprintf(stderr, "samples found: script %d, native %d of %d; path corners: script %d, native %d\n", script, native, kSamples, scriptCorners,
                kPathCorners);
    ScriptLoop("LoopEmptySamplePosition", kSamples, &threw);
    return !threw && script == native && native > 0 && scriptCorners == kPathCorners;
}
} // namespace

BENCHMARK(BM_ScriptSamplePosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptySamplePositionCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeManagerSamplePosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptCalculatePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeManagerCalculatePath)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before SetUp starts the runtime. The last argument replaces a value already in the
    // environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The navigation binding benchmark could not be set up from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ScriptSamplePosition", "BM_NativeManagerSamplePosition", TimeGoal::AtMost(1.5));
    // The time expected if the binding cost nothing beyond the crossing. With 2 ms of empty calls,
    // 8 ms of C++ and 11 ms of script, the line shows 1.1. The sum is tested before dividing, as
    // it may be 0 without results.
    const double reference = reporter.Fastest("BM_ScriptEmptySamplePositionCall") + reporter.Fastest("BM_NativeManagerSamplePosition");
    if (reference > 0.0)
        BenchRatioReporter::PrintTimeLine("BM_ScriptSamplePosition", reporter.Fastest("BM_ScriptSamplePosition") / reference,
                                          "x the time of the empty calls plus the C++ loop",
                                          TimeGoal::None("shows what the binding adds beyond the runtime's own crossing"));
    reporter.TimeRatio("BM_ScriptCalculatePath", "BM_NativeManagerCalculatePath",
                       TimeGoal::None("a 10-corner path with its corners; the search dominates"));
    benchmark::Shutdown();
    return 0;
}
