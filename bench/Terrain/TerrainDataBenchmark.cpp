// The base-map build of a terrain with a 2048 × 2048 alphamap and 8 layers of 1024 × 1024
// textures (integer blending, base map 2048), against a plain loop in this file doing the same
// weighted sums per texel over the same weight bytes and the same layer samples, stepped the same
// way. The build also extracts the weights from the alphamap textures and rebuilds both maps' mip
// levels, which the plain loop does not. Also reported: reading a terrain data asset with a
// 1025 × 1025 heightmap from its stored bytes, against memcpy of its sample bytes.
#include <cstring>
#include <memory>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kAlphamap = 2048;
const int32_t kBaseMap = 2048;
// Four weights fit one RGBA alphamap, so eight layers need two of them; the loops over t below
// count to 2 for that reason.
const int32_t kLayers = 8;
const int32_t kLayerSide = 1024;
// With 200-unit tiles over a 1000-unit terrain each layer is read at mip 2: 256 × 256 samples.
const int32_t kSampleSide = 256;
// Over 1000 units a layer repeats five times, the 5.0 in the plain loop's sample step.
const float kTile = 200.0f;

// A repeatable hash instead of a random generator: both benchmarks can produce identical weights
// from the same index without sharing a buffer. The multiplication wraps, which is well defined
// for unsigned values.
uint32_t Noise(uint32_t i)
{
    i ^= i >> 13;
    i *= 0x5bd1e995u;
    return i ^ (i >> 15);
}

// The terrain whose base map is rebuilt, made once and shared. It also brings up the managers that
// the stored terrain further down needs.
struct SplatScene
{
    SplatScene()
    {
        CreateRendererScene();
        CreateRendererUpdateManager();
        CreatePerCameraRendererScenes();
        testclasses::EnsureObjectModel();
        environment.reset(new meshtest::MeshTest());
        data = NewObject<TerrainData>();
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(1000.0f, 100.0f, 1000.0f));
        dynamic_array<SplatPrototype> layers(kLayers, kMemTempAlloc);
        for (int32_t j = 0; j < kLayers; ++j)
        {
            Texture2D* texture = NewObject<Texture2D>();
            (void)texture->InitTexture(kLayerSide, kLayerSide, TextureFormat::RGBA32, kTextureCreateMipMaps, 1, -1);
            std::vector<ColorRGBA32> pixels(size_t(kLayerSide) * kLayerSide);
            for (size_t p = 0; p < pixels.size(); ++p)
            {
                // Stepping by 8 and adding the layer gives each layer its own indices, so no two
                // layers repeat the same texels.
                const uint32_t n = Noise(uint32_t(p * 8 + size_t(j)));
                pixels[p] = ColorRGBA32(uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24));
            }
            texture->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
            // SetAllPixels32 fills level 0 only; the smaller levels that the build reads come from
            // here.
            texture->RebuildMipMap();
            layers[size_t(j)].texture = PPtr<Texture2D>(texture);
            layers[size_t(j)].tileSize = Vector2f(kTile, kTile);
        }
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(kAlphamap);
        splats.SetBaseMapResolution(kBaseMap);
        // The prototypes are set before the weights, because eight layers are what calls for the
        // second alphamap texture written below.
        splats.SetSplatPrototypes(layers);
        // Weights of each texel spread over the layers, adding up to at most 255.
        for (int32_t t = 0; t < 2; ++t)
        {
            std::vector<ColorRGBA32> weights(size_t(kAlphamap) * kAlphamap);
            for (size_t p = 0; p < weights.size(); ++p)
            {
                const uint32_t n = Noise(uint32_t(p * 2 + size_t(t)));
                // Every weight is 0 to 31, so eight of them reach at most 248.
                weights[p] = ColorRGBA32(uint8_t((n & 0x3F) % 32), uint8_t((n >> 8) % 32), uint8_t((n >> 16) % 32), uint8_t((n >> 24) % 32));
            }
            splats.GetAlphamapTexture(t)->SetAllPixels32(0, weights.data(), int64_t(weights.size()));
        }
    }
    std::unique_ptr<meshtest::MeshTest> environment;
    TerrainData* data = nullptr;
};

SplatScene& Scene()
{
    static SplatScene* scene = new SplatScene();
    return *scene;
}

// Rebuilds the same base map over and over from unchanged weights and layers, so each iteration
// does the full work again.
void BM_RecalculateBasemap(benchmark::State& state)
{
    SplatDatabase& splats = Scene().data->GetSplatDatabase();
    for (auto _ : state)
    {
        splats.RecalculateBasemap(false);
        benchmark::DoNotOptimize(splats.PeekBasemap());
    }
}

// Prepares its inputs outside the timed loop, then blends eight layers per texel in 16.16 fixed
// point: the upper 16 bits of a position are the sample index, the lower 16 the fraction.
void BM_PlainBaseMapLoop(benchmark::State& state)
{
    std::vector<uint8_t> weights(size_t(kAlphamap) * kAlphamap * kLayers);
    for (size_t p = 0; p < size_t(kAlphamap) * kAlphamap; ++p)
        for (int32_t t = 0; t < 2; ++t)
        {
            const uint32_t n = Noise(uint32_t(p * 2 + size_t(t)));
            const uint8_t c[4] = {uint8_t((n & 0x3F) % 32), uint8_t((n >> 8) % 32), uint8_t((n >> 16) % 32), uint8_t((n >> 24) % 32)};
            // The eight weights of a texel lie side by side, so the inner loop reads them through
            // one pointer. The second texture's first channel is weight 4.
            for (int32_t k = 0; k < 4; ++k)
                weights[p * kLayers + size_t(t * 4 + k)] = c[k];
        }
    std::vector<std::vector<uint32_t>> samples(kLayers, std::vector<uint32_t>(size_t(kSampleSide) * kSampleSide));
    for (int32_t j = 0; j < kLayers; ++j)
        for (size_t p = 0; p < samples[size_t(j)].size(); ++p)
            samples[size_t(j)][p] = Noise(uint32_t(p * 8 + size_t(j)));
    std::vector<uint32_t> out(size_t(kBaseMap) * kBaseMap);
    // Wrapping with a mask works only while kSampleSide is a power of two. Here the mask is
    // 0xFFFFFF, which brings a position back to 0 after 256 samples.
    const uint32_t mask = uint32_t(kSampleSide) * 65536u - 1u;
    // 5 * 256 / 2048 is 0.625 samples per texel, or 40960 in fixed point. The alphamap step is
    // 65536, exactly one, as both maps are 2048 wide.
    const uint32_t sampleStep = uint32_t(5.0 * kSampleSide / kBaseMap * 65536.0);
    const uint32_t step = uint32_t(int64_t(kAlphamap) * 65536 / kBaseMap);
    for (auto _ : state)
    {
        // Half a step in, to sample at texel centres: the positions 0.3125, 0.9375 and 1.5625 read
        // samples 0, 0 and 1.
        uint32_t v = sampleStep / 2;
        for (int32_t y = 0; y < kBaseMap; ++y)
        {
            const size_t ay = (uint32_t(y) * step) >> 16;
            // One row offset serves all layers, because they share the same tiling and size.
            const size_t row = size_t(v >> 16) * kSampleSide;
            // Each layer steps its own position, as each may have its own tiling.
            uint32_t u[kLayers];
            for (uint32_t& position : u)
                position = sampleStep / 2;
            for (int32_t x = 0; x < kBaseMap; ++x)
            {
                const uint8_t* k = &weights[(ay * kAlphamap + ((uint32_t(x) * step) >> 16)) * kLayers];
                uint32_t r = 0, g = 0, b = 0, a = 0;
                for (int32_t j = 0; j < kLayers; ++j)
                {
                    const uint32_t t = samples[size_t(j)][(u[j] >> 16) + row];
                    u[j] = (u[j] + sampleStep) & mask;
                    // Multiplies two channels at once. A byte times a byte is at most 65025 and
                    // stays within its 16-bit lane, so red never carries into blue. A channel of
                    // 200 with weight 31 gives 6200 >> 8 = 24.
                    const uint32_t rb = (((t & 0x00FF00FFu) * k[j]) >> 8) & 0x00FF00FFu;
                    // Green and alpha move down before the multiplication to leave room for the
                    // product, whose high bytes then already sit in place and need only the mask.
                    const uint32_t ga = (((t & 0xFF00FF00u) >> 8) * k[j]) & 0xFF00FF00u;
                    r += rb & 0xFF;
                    b += (rb >> 16) & 0xFF;
                    g += (ga >> 8) & 0xFF;
                    a += ga >> 24;
                }
                // With these weights a channel reaches at most 8 * 30 = 240, so the clamp changes
                // nothing here, but it remains part of the work measured. Red goes into the lowest
                // byte.
                out[size_t(y) * kBaseMap + size_t(x)] = std::min(r, 255u) | (std::min(g, 255u) << 8) | (std::min(b, 255u) << 16) | (std::min(a, 255u) << 24);
            }
            v = (v + sampleStep) & mask;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// Writes a terrain to bytes once and keeps only those bytes and an empty target to read into.
// Scene() is called first for the managers it creates.
struct StoredTerrain
{
    StoredTerrain()
    {
        Scene();
        TerrainData* source = NewObject<TerrainData>();
        source->GetHeightmap().SetResolution(1025);
        std::vector<float> heights(1025 * 1025);
        // Heights from 0 to just below 1, in steps of 1/32766.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = float(Noise(uint32_t(i)) % 32766) / 32766.0f;
        (void)source->GetHeightmap().SetHeights(0, 0, 1025, 1025, heights.data(), heights.size(), false);
        WriteObjectToByteArray(*source, bytes);
        // The bytes hold all that the reads need, so the source can go.
        DestroySingleObject(source);
        target = NewObject<TerrainData>();
    }
    dynamic_array<uint8_t> bytes = dynamic_array<uint8_t>(kMemTempAlloc);
    TerrainData* target = nullptr;
};

StoredTerrain& Stored()
{
    static StoredTerrain* stored = new StoredTerrain();
    return *stored;
}

// Reads into the same target each time, so after the first iteration a read replaces data already
// loaded.
void BM_ReadTerrainAsset(benchmark::State& state)
{
    StoredTerrain& stored = Stored();
    for (auto _ : state)
    {
        if (!ReadObjectFromByteArray(*stored.target, stored.bytes))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(stored.target);
    }
}

void BM_MemcpySampleBytes(benchmark::State& state)
{
    // 1025 * 1025 samples of two bytes, 2,101,250 in all: a floor for the read, which has to move
    // at least the samples.
    const size_t bytes = size_t(1025) * 1025 * sizeof(int16_t);
    std::vector<uint8_t> source(bytes, 7), target(bytes);
    for (auto _ : state)
    {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        // Makes the copied bytes count as used, so the copy can't be dropped from the loop.
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_RecalculateBasemap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBaseMapLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTerrainAsset)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpySampleBytes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Only this pair has a limit; the read and the memcpy differ too much in the work they do for
    // a fixed ratio.
    reporter.TimeRatio("BM_RecalculateBasemap", "BM_PlainBaseMapLoop", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_ReadTerrainAsset", "BM_MemcpySampleBytes", TimeGoal::None("reported: the read also moves the patch pyramid and the other parts"));
    benchmark::Shutdown();
    return 0;
}
