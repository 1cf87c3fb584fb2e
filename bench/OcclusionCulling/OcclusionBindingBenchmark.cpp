// Binding the static renderers of a loaded scene to its occlusion data: 20,480 renderers, enabled
// in a shuffled order, are placed at the front of the renderer scene in the data's object order
// (the settings' ids collected, each object's renderer found through the id map, the nodes swapped
// into place), against a plain loop that copies the same number of ids and swaps an array of the
// same nodes, bounds and states into the same order.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/SceneNode.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Occlusion/BakedSceneData.h"

namespace
{
struct BindingFixture
{
    OcclusionCullingBackEnd backEnd;
    OcclusionCullingData* data = nullptr;
    std::vector<Renderer*> renderers;
    std::vector<size_t> order;

    BindingFixture()
    {
        rendertest::EnsureRendererEnvironment();
        SetOcclusionCullingInterface(&backEnd);
        CreateSceneManager();
        const pvstest::PVSScene city = pvstest::City(32, 20);
        const pvstest::BakedSceneData baked = pvstest::MakeActiveSceneData(city, int32_t(city.objects.size()), 0);
        data = baked.data;
        OcclusionCullingSettings& settings = *baked.settings;
        for (size_t i = 0; i < city.objects.size(); ++i)
        {
            renderers.push_back(rendertest::NewRendererObject<rendertest::TestStripRenderer>("R"));
            settings.m_StaticRenderers.push_back(PPtr<Renderer>(renderers.back()));
        }
        order.resize(renderers.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (size_t i : order)
            renderers[i]->GetGameObject().Activate();
    }

    // Puts the renderers back in the shuffled order, as a load leaves them.
    void Shuffle()
    {
        GetRendererScene().UnbindOcclusionData();
        for (Renderer* r : renderers)
            r->SetEnabled(false);
        for (size_t i : order)
            renderers[i]->SetEnabled(true);
    }
};

BindingFixture& Fixture()
{
    static BindingFixture s_Fixture;
    return s_Fixture;
}

void BM_BindOcclusionData(benchmark::State& state)
{
    BindingFixture& fixture = Fixture();
    RendererScene& scene = GetRendererScene();
    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.Shuffle();
        state.ResumeTiming();
        scene.BindOcclusionData();
        benchmark::DoNotOptimize(scene.GetNodes());
    }
    state.counters["static_nodes"] = double(scene.GetStaticNodeCount());
}
BENCHMARK(BM_BindOcclusionData)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference: the ids copied, then the same nodes, bounds and states swapped into place.
void BM_CopyIdsAndSwapNodes(benchmark::State& state)
{
    BindingFixture& fixture = Fixture();
    const size_t n = fixture.renderers.size();
    std::vector<int32_t> source(n), ids(n);
    for (size_t i = 0; i < n; ++i)
        source[i] = fixture.renderers[i]->GetInstanceID();
    std::vector<SceneNode> nodes(n);
    std::vector<AABB> bounds(n);
    std::vector<uint8_t> states(n);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t k = 0; k < n; ++k)
        {
            nodes[k] = SceneNode();
            nodes[k].staticOcclusionIndex = int32_t(fixture.order[k]);
        }
        state.ResumeTiming();
        std::copy(source.begin(), source.end(), ids.begin());
        for (size_t k = 0; k < n; ++k)
        {
            while (nodes[k].staticOcclusionIndex != int32_t(k))
            {
                const size_t to = size_t(nodes[k].staticOcclusionIndex);
                std::swap(nodes[k], nodes[to]);
                std::swap(bounds[k], bounds[to]);
                std::swap(states[k], states[to]);
            }
        }
        benchmark::DoNotOptimize(ids.data());
        benchmark::DoNotOptimize(nodes.data());
    }
}
BENCHMARK(BM_CopyIdsAndSwapNodes)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The binding's steps besides placing the nodes, on their own, for the breakdown: collecting the
// settings' ids and dropping the binding.
void BM_CollectIdsOnly(benchmark::State& state)
{
    BindingFixture& fixture = Fixture();
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (auto _ : state)
    {
        fixture.backEnd.CollectStaticRendererIDs(fixture.data->GetDatabase(), ids);
        benchmark::DoNotOptimize(ids.data());
    }
}
BENCHMARK(BM_CollectIdsOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UnbindOnly(benchmark::State& state)
{
    for (auto _ : state)
        GetRendererScene().UnbindOcclusionData();
}
BENCHMARK(BM_UnbindOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_BindOcclusionData/real_time", "BM_CopyIdsAndSwapNodes/real_time", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
