// Sorting groups against std::sort in the same run: one update of a group holding 4,000 dirty
// sprite renderers (the hierarchy walks, the key collection, the sort and the position writes)
// against sorting 4,000 64-bit keys; the walk alone (collecting the hierarchy and handing every
// entry its group's index) are reported as their share of the update.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Sprites/SortingGroup.h"
#include "Runtime/Sprites/SortingGroupRegistry.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Sizes both the scene and the key array, so the update and std::sort handle the same number of
// entries.
const int32_t kRenderers = 4000;

// One group object with all the sprites as direct children. The thread id, job system, renderer
// environment and wiring are set up before the first object is created. The fixed seed gives the
// same orders in each run.
struct Scene
{
    Scene()
    {
        SetMainThreadId();
        CreateJobSystem(2);
        rendertest::EnsureRendererEnvironment();
        InstallSpritesWiring();
        root = CreateGameObject("Group", "Transform", nullptr);
        core::string error;
        group = static_cast<SortingGroup*>(AddComponentWithRequirements(*root, SortingGroup::GetTypeStatic(), &error));
        std::mt19937 random(7);
        for (int32_t i = 0; i < kRenderers; ++i)
        {
            GameObject* child = CreateGameObject("Sprite", "Transform", nullptr);
            child->QueryTransform()->SetParent(root->QueryTransform());
            SpriteRenderer* renderer = static_cast<SpriteRenderer*>(AddComponentWithRequirements(*child, SpriteRenderer::GetTypeStatic(), &error));
            // The remainder is 0 to 1999, so orders run from -1000 to 999. With 4,000 renderers
            // over 2,000 values, some orders must repeat.
            renderer->SetSortingOrder(int16_t(random() % 2000) - 1000);
        }
        // Brings the registry up to date during set-up, so that this first pass stays out of the
        // timings.
        GetSortingGroupRegistry()->Update();
    }
    GameObject* root = nullptr;
    SortingGroup* group = nullptr;
};

Scene& GetScene()
{
    // Built on first use and kept until exit. The benchmarks fetch it before their timed loops, so
    // building it isn't measured.
    static Scene* scene = new Scene();
    return *scene;
}

void BM_UpdateSortingGroups(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // Marked again in each iteration, so that every update has a dirty group to work on rather
        // than just the first.
        scene.group->SetDirty(true);
        UpdateSortingGroups();
    }
}

void BM_SortingGroupHierarchyWalks(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // Fresh arrays in each iteration: the walk starts from empty lists, and growing them
        // counts towards its time.
        dynamic_array<Renderer*> renderers(kMemTempAlloc);
        dynamic_array<SortingGroup*> groups(kMemTempAlloc);
        ApplyNearestGroupIndices(*scene.root, scene.group->GetManagerIndex(), renderers, groups);
        benchmark::DoNotOptimize(renderers.data());
    }
}

void BM_SortingGroups_StdSort(benchmark::State& state)
{
    std::mt19937_64 random(7);
    // The work array already has its full size, so the copy in the loop needs no allocation.
    std::vector<uint64_t> keys(kRenderers), work(kRenderers);
    for (uint64_t& key : keys)
        key = random();
    for (auto _ : state)
    {
        // Restores the unsorted order; without it, iterations after the first would sort sorted
        // keys. The copy is part of the measured time.
        work = keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
}

BENCHMARK(BM_UpdateSortingGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortingGroupHierarchyWalks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortingGroups_StdSort)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_UpdateSortingGroups", "BM_SortingGroups_StdSort", TimeGoal::AtMost(5.0));
    // Here the update is the reference, so the result is a share: a walk of 100 us in an update of
    // 400 us gives 0.25.
    reporter.TimeRatio("BM_SortingGroupHierarchyWalks", "BM_UpdateSortingGroups", TimeGoal::None("reported: the hierarchy walks' share of the update"));
    benchmark::Shutdown();
    return 0;
}
