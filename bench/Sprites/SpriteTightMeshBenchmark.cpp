// Tight sprite meshes of noisy-alpha sprites (128², 256², 512²) at detail 0 and 1: the whole
// generation (pixel read, trace, simplification, tessellation, reversed indices, vertex writes)
// against, in the same run, the shared tessellator layer alone on the same traced contours. The
// ratio's growth from 128² to 512² shows what the steps around the tessellator cost as sprites grow.
#include <benchmark/benchmark.h>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Geometry/Outline/OutlineGenerator.h"
#include "Runtime/Geometry/Tessellator.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Sprites/SpriteOutline.h"
#include "Runtime/Sprites/SpriteRenderData.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Sprites/NoisyAlphaTexture.h"

namespace
{
// Register pairs a whole-generation benchmark with a tessellator-only one for each size and detail
// index, and main compares the two by name once they have run. Both draw on the texture GetTexture
// builds for that size. GetContours traces that texture once and keeps the outlines, so building
// inputs stays outside the timed loops.
const int kSizes[] = {128, 256, 512};
const float kDetails[] = {0.0f, 1.0f};

Texture2D& GetTexture(int size)
{
    static std::map<int, Texture2D*> textures;
    // The reference is to the map's own slot, which starts out null for a new size; assigning
    // through it below is what stores the texture for later calls.
    Texture2D*& texture = textures[size];
    if (texture != nullptr)
        return *texture;
    testclasses::EnsureObjectModel();
    texture = NewObject<Texture2D>();
    (void)texture->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, -1);
    FillNoisyAlpha(*texture, size, uint32_t(size));
    return *texture;
}

void BM_SpriteTightMesh(benchmark::State& state)
{
    Texture2D& texture = GetTexture(int(state.range(0)));
    // The second argument is an index into kDetails, not the detail itself: 1 selects 1.0f.
    const float detail = kDetails[state.range(1)];
    const float size = float(state.range(0));
    for (auto _ : state)
    {
        // A new SpriteRenderData each turn keeps one turn's mesh from carrying over into the next;
        // its construction and destruction are timed too.
        SpriteRenderData data;
        data.texture = PPtr<Texture2D>(&texture);
        Rectf trimmed;
        data.GenerateTightMesh(Rectf(0, 0, size, size), Vector2f(0, 0), 0, trimmed, false, 100.0f, detail, nullptr);
        benchmark::DoNotOptimize(trimmed);
    }
}

// The contours the tight mesh tessellates, traced once outside the timing.
const OutlineGenerator& GetContours(int size, int detailIndex)
{
    // Elements of a std::map stay where they are when others are inserted, so a returned reference
    // remains valid as more sizes are traced.
    static std::map<std::pair<int, int>, OutlineGenerator> traced;
    auto found = traced.find({size, detailIndex});
    if (found != traced.end())
        return found->second;
    OutlineGenerator& generator = traced[{size, detailIndex}];
    Texture2D& texture = GetTexture(size);
    generator.GenerateFromPixels(texture.GetTextureData()->GetImagePixels(0), size, size, 0, true,
        SpriteDetailToSimplification(kDetails[detailIndex]), 1.0f, 1, kOutlineSimplifyRemoveVertices);
    return generator;
}

void BM_SpriteTightMesh_Tessellator(benchmark::State& state)
{
    const OutlineGenerator& generator = GetContours(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
    {
        Tessellator tess;
        // Empty outlines are skipped because points[0] must exist. The stride of one OutlinePoint
        // lets the tessellator read two coordinates per point straight from the array, without a
        // copy.
        for (const Outline& outline : generator.GetOutlines())
            if (!outline.points.empty())
                tess.AddContour(2, &outline.points[0].x, int32_t(sizeof(OutlinePoint)), int32_t(outline.points.size()));
        tess.Tessellate(kTessWindingNonZero, kTessPolygons, 3, 2, nullptr);
        benchmark::DoNotOptimize(tess.GetElementCount());
    }
}

void Register()
{
    for (int size : kSizes)
        for (int detail = 0; detail < 2; ++detail)
        {
            benchmark::RegisterBenchmark("BM_SpriteTightMesh", BM_SpriteTightMesh)->Args({size, detail})->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_SpriteTightMesh_Tessellator", BM_SpriteTightMesh_Tessellator)->Args({size, detail})->Unit(benchmark::kMillisecond);
        }
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int size : kSizes)
        for (int detail = 0; detail < 2; ++detail)
        {
            // Google Benchmark appends the arguments to the registered name, so this must follow
            // the order given to Args: size 512 with detail 1 gives "/512/1".
            const std::string args = "/" + std::to_string(size) + "/" + std::to_string(detail);
            reporter.TimeRatio("BM_SpriteTightMesh" + args, "BM_SpriteTightMesh_Tessellator" + args, TimeGoal::AtMost(3.0));
        }
    benchmark::Shutdown();
    return 0;
}
