// Forward light lists of 10,000 renderers with 8 candidate lights each (the main directional
// light and seven point lights, importances falling off with distance; a budget of four pixel
// lights, so every block has pixel and vertex lights and a fade), against writing blocks of the
// same size with the same references and SH by plain copies. Reports time and bytes per block.
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightsBlock.h"
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Math/ColorRGBAf.h"

namespace
{
// Compares building light blocks with filling equally sized ones by plain writes, both from one
// shared fixture. The fixture holds its candidates in one flat array in which renderer r owns the
// eight entries from r * 8, the main light first and the rest by falling importance. Each
// benchmark rewrites a whole buffer per iteration and hands its final size to ReportPerBlock.
const int kRendererCount = 10000;
const int kLightsPerRenderer = 8;
const int kLightCount = 64;

struct BlockFixture
{
    // Light 0 is the only directional one. The entries, hasMainLight and the copy loop's header
    // all rely on it being at index 0.
    BlockFixture() : lights(kMemRenderer)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        for (int i = 0; i < kLightCount; ++i)
        {
            SharedLightData* light = SharedLightData::Create(kMemRenderer);
            light->m_Type = i == 0 ? kLightDirectional : kLightPoint;
            light->m_LocalToWorld.SetTranslate(Vector3f(coordinate(random), coordinate(random), coordinate(random)));
            light->ComputeDerived();
            ActiveLight record = ActiveLight();
            record.light = light;
            record.probeOcclusionLightIndex = -1;
            record.cullingMask = 0xFFFFFFFFu;
            record.lightType = light->m_Type;
            record.fade = 1.0f;
            lights.lights.push_back(record);
        }
        lights.hasMainLight = true;
        probes.ambientProbe.Clear();
        probes.ambientProbe.AddAmbientLight(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
        settings.pixelLightBudget = 4;
        // Points into this same object, so a copied or moved fixture would still refer to the old
        // one's probes.
        settings.probes = &probes;
        for (int r = 0; r < kRendererCount; ++r)
        {
            RenderNode node;
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.rendererData.worldBounds = AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(0.5f, 0.5f, 0.5f));
            nodes.push_back(node);
            // The main light's entry comes first, and its importance is far above the 100 from
            // which the others start falling.
            entries.push_back({0, 2000.0f});
            float importance = 100.0f;
            for (int k = 1; k < kLightsPerRenderer; ++k)
            {
                // Each step lowers the importance by 1.0 to 10.9, so the seven values strictly
                // descend and stay positive: the lowest possible is 100 - 7 * 10.9 = 23.7.
                importance -= 1.0f + float(random() % 100) * 0.1f;
                // Picks from 1 to 63, so never the main light; the same point light can occur
                // twice for one renderer.
                entries.push_back({uint32_t(1 + random() % (kLightCount - 1)), importance});
            }
        }
    }
    ~BlockFixture() { lights.Release(); }

    ActiveLights lights;
    LightProbeContext probes;
    ForwardLightsSettings settings;
    std::vector<RenderNode> nodes;
    std::vector<ForwardLightEntry> entries;
};

// Built on the first call, outside the timed loops, and destroyed at program exit, which is when
// the lights are released.
BlockFixture& Fixture()
{
    static BlockFixture fixture;
    return fixture;
}

// Expects the bytes of one pass over all renderers. The time counter is inverted from a rate: an
// iteration of 2 milliseconds over 10,000 blocks reports 200 ns per block.
void ReportPerBlock(benchmark::State& state, size_t bytes)
{
    state.counters["time/block"] = benchmark::Counter(double(kRendererCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["bytes/block"] = double(bytes) / double(kRendererCount);
}

void BM_BuildForwardLightsBlock(benchmark::State& state)
{
    BlockFixture& f = Fixture();
    dynamic_array<uint8_t> buffer(kMemRenderer);
    for (auto _ : state)
    {
        // Blocks are appended one after another, so without this the buffer would grow with every
        // iteration and the bytes per block would be wrong.
        buffer.clear();
        for (int r = 0; r < kRendererCount; ++r)
            (void)BuildForwardLightsBlock(buffer, &f.entries[size_t(r) * kLightsPerRenderer], kLightsPerRenderer, f.lights, f.nodes[size_t(r)], false,
                                          1.0f, f.settings);
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportPerBlock(state, buffer.size());
}
BENCHMARK(BM_BuildForwardLightsBlock)->Unit(benchmark::kMicrosecond);

// The same bytes written without deciding anything: header with the ambient SH, the first seven
// lights as references, occlusion values of 1.
void BM_CopyBlocksOfTheSameSize(benchmark::State& state)
{
    BlockFixture& f = Fixture();
    // The main light sits in the header, which leaves seven of the eight candidates as references.
    const int32_t references = kLightsPerRenderer - 1;
    const size_t blockSize = ForwardLightsBlock::GetSize(references);
    std::vector<uint8_t> buffer;
    // Allocates before timing starts, so the loop measures writing only.
    buffer.reserve(blockSize * kRendererCount);
    for (auto _ : state)
    {
        // Only the first iteration fills the buffer with zeros; later ones find the size already
        // right and do nothing here.
        buffer.resize(blockSize * kRendererCount);
        for (int r = 0; r < kRendererCount; ++r)
        {
            uint8_t* out = buffer.data() + size_t(r) * blockSize;
            ForwardLightsBlock header;
            header.sh = f.probes.ambientProbe;
            header.mainLight = &f.lights.lights[0];
            header.mainLightOcclusion = 1.0f;
            header.pixelLightCount = 4;
            // 7 - 4 = 3 vertex lights after the four pixel lights.
            header.vertexLightCount = references - 4;
            header.lastPixelLightFade = header.lastVertexLightFade = 1.0f;
            std::memcpy(out, &header, sizeof(header));
            // The header is followed by all the light pointers and then by one float for each of
            // them. With 8-byte pointers, seven references take 56 bytes and their occlusion
            // values 28.
            const ActiveLight** lights = reinterpret_cast<const ActiveLight**>(out + sizeof(header));
            float* occlusion = reinterpret_cast<float*>(lights + references);
            for (int32_t k = 0; k < references; ++k)
            {
                // The added 1 skips the main light's entry: for renderer 2, k = 0 reads entry 17.
                lights[k] = &f.lights.lights[f.entries[size_t(r) * kLightsPerRenderer + 1 + size_t(k)].lightIndex];
                occlusion[k] = 1.0f;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    ReportPerBlock(state, buffer.size());
}
BENCHMARK(BM_CopyBlocksOfTheSameSize)->Unit(benchmark::kMicrosecond);
}

// The names given to TimeRatio have no suffix because both benchmarks are registered without
// arguments or UseRealTime.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Below 1: building decides treatments and fades and adds lights to the SH; no goal is set.
    reporter.TimeRatio("BM_BuildForwardLightsBlock", "BM_CopyBlocksOfTheSameSize", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
