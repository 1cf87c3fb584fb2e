// Unloading a lightmapped scene under 100k scene renderers: the lightmap cut-out and the index
// remap of every renderer, against a plain walk that finds the same renderers and rewrites the
// same index. Reported, no goal.
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Runtime/Graphics/Lightmaps/LightmapSceneEvents.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Large enough that the per-renderer work outweighs the fixed cost of a single unload call.
const int32_t kRenderers = 100000;
const int32_t kSceneA = 1;
const int32_t kSceneB = 2;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Scene
{
    // Raw pointers into the object system. The fixture never destroys them, since it lives until
    // the process ends.
    std::vector<Renderer*> renderers;
    LightmapSettings* settings = nullptr;
    Scene()
    {
        rendertest::EnsureRendererEnvironment();
        settings = NewObject<LightmapSettings>();
        // The timed unload call takes only a scene number, so the settings are registered in the
        // context rather than passed along.
        SetManagerInContext(kLightmapSettingsSlot, settings);
        for (int32_t i = 0; i < kRenderers; ++i)
            renderers.push_back(NewObject<MeshRenderer>());
    }
    // Scene A with 2 lightmaps, then B with 3 whose renderers sit behind A's.
    void Prepare()
    {
        // Each iteration leaves the list changed or full, so it is emptied first; otherwise the
        // appends would pile up and B's lightmaps would no longer start at 2.
        settings->ClearLightmaps();
        const LightmapData five[5] = {};
        settings->AppendLightmaps(kSceneA, five, 2);
        settings->AppendLightmaps(kSceneB, five, 3);
        // A holds indices 0 and 1, B holds 2 to 4, so renderers 0, 1, 2, 3 get 2, 3, 4, 2. Both
        // benchmarks shift these indices down, so they must be rewritten before each iteration: a
        // second plain walk would turn 2, 3, 4 into -2, -1, 0.
        for (int32_t i = 0; i < kRenderers; ++i)
            renderers[size_t(i)]->SetLightmapIndex(2 + i % 3, kBakedLightmap);
    }
};

Scene& TheScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void BM_UnloadLightmappedScene(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        // Rebuilding the state costs time of its own. It stays outside the two clock reads, and
        // only their difference is handed to the library.
        scene.Prepare();
        const double start = Now();
        LightmapsOnSceneUnloaded(kSceneA);
        const double seconds = Now() - start;
        state.SetIterationTime(seconds);
    }
}

void BM_PlainRendererWalk(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state)
    {
        scene.Prepare();
        const double start = Now();
        // The result array is created inside the timed span, so filling it counts towards the
        // walk.
        dynamic_array<Object*, 16> found(kMemTempAlloc);
        Object::FindObjectsOfType(Renderer::GetTypeStatic(), found);
        for (Object* object : found)
        {
            Renderer& renderer = *static_cast<Renderer*>(object);
            // Subtracting 2 is right only because A has two lightmaps and every renderer uses one
            // of B's: 4 becomes 2.
            renderer.SetLightmapIndex(renderer.GetLightmapIndex(kBakedLightmap) - 2, kBakedLightmap);
        }
        const double seconds = Now() - start;
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_UnloadLightmappedScene)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRendererWalk)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library appends "/manual_time" to the name of a benchmark registered with UseManualTime,
    // so the lookup names have to carry it.
    reporter.TimeRatio("BM_UnloadLightmappedScene/manual_time", "BM_PlainRendererWalk/manual_time", TimeGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
