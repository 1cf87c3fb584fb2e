// Particle sorting against std::sort of the same (index, key) pairs in the same order, and the
// mesh-particle batch walk against a plain pass that reads one seed per particle.
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleBatches.h"
#include "Modules/ParticleSystem/Rendering/ParticleSorting.h"
#include "bench/BenchRatioReporter.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const float kViewPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};

// The unsorted pairs of `count` particles in sort mode `mode`, spread as a live system spreads.
const std::vector<ParticleSortEntry>& Pairs(size_t count, int mode)
{
    // The first index only tells counts above 50,000 from the rest, so each half can serve just
    // one count; another count in the same half would get the pairs cached first. Mode must lie in
    // 0 to 3.
    static std::vector<ParticleSortEntry> cache[2][4];
    std::vector<ParticleSortEntry>& pairs = cache[count > 50000 ? 1 : 0][mode];
    if (!pairs.empty())
        return pairs;
    ParticleSystemParticles particles;
    particles.Reserve(count);
    particles.Resize(count);
    uint32_t state = 0x9E3779B9u;
    for (size_t i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        particles.Channel(kParticlePositionX)[i] = float(state & 0xFF);
        particles.Channel(kParticlePositionY)[i] = float((state >> 8) & 0xFF);
        // The upper 20 bits give depths from 0 down to about -1048.6, all on one side of the view
        // plane through the origin.
        particles.Channel(kParticlePositionZ)[i] = -float(state >> 12) * 0.001f;
        // Ages run from 0 to just under 110, so about one particle in eleven is at or past 100,
        // the end of life.
        particles.Channel(kParticleAge)[i] = float(state >> 16) * (110.0f / 65536.0f);
    }
    pairs.resize(count);
    ComputeParticleSortKeys(pairs.data(), kViewPlane, particles, count, mode);
    return pairs;
}

uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void BM_Sort_Ours(benchmark::State& state)
{
    const std::vector<ParticleSortEntry>& source = Pairs(size_t(state.range(0)), int(state.range(1)));
    std::vector<ParticleSortEntry> work(source.size());
    for (auto _ : state)
    {
        // The sort works in place, so each iteration restores the unsorted pairs first; otherwise
        // later ones would sort sorted data. Both sort benchmarks time this copy.
        std::memcpy(work.data(), source.data(), source.size() * sizeof(ParticleSortEntry));
        SortParticleKeys(work.data(), work.size());
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_Sort_StdSort(benchmark::State& state)
{
    const std::vector<ParticleSortEntry>& source = Pairs(size_t(state.range(0)), int(state.range(1)));
    std::vector<ParticleSortEntry> work(source.size());
    for (auto _ : state)
    {
        std::memcpy(work.data(), source.data(), source.size() * sizeof(ParticleSortEntry));
        // Descending order of the raw bits as unsigned integers, not of the float values. The sign
        // bit puts negative keys first, so -1, 1 and 2 sort as -1, 2, 1. Integers also keep the
        // order consistent if a key is NaN.
        std::sort(work.begin(), work.end(), [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return Bits(a.key) > Bits(b.key); });
        benchmark::DoNotOptimize(work.data());
    }
}

const size_t kMeshParticles = 100000;

std::vector<uint32_t> Seeds()
{
    std::vector<uint32_t> seeds(kMeshParticles);
    uint32_t state = 12345u;
    for (uint32_t& seed : seeds)
        seed = state = state * 1664525u + 1013904223u;
    return seeds;
}

void BM_MeshBatches_Ours(benchmark::State& state)
{
    const std::vector<uint32_t> seeds = Seeds();
    MeshParticleBatches batches;
    // Clearing the whole struct leaves zero in the mesh entries and results that are not set
    // below.
    std::memset(&batches, 0, sizeof(batches));
    // Four small meshes: the particles fit the eight batches, so the walk covers all of them.
    batches.meshCount = 4;
    for (int m = 0; m < 4; ++m)
    {
        batches.meshes[m].vertexCount = uint32_t(3 + m);
        // The meshes have 3, 4, 5 and 6 vertices and 3, 6, 9 and 12 indices, that is one to four
        // triangles.
        batches.meshes[m].indexCount = 3 * (1 + m);
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(WalkMeshParticleBatches(seeds.data(), seeds.size(), batches));
        // Reading the last batch's end needs at least one batch, which the non-empty seed list
        // provides.
        benchmark::DoNotOptimize(batches.vertexEnd[batches.batchCount - 1]);
    }
}

void BM_MeshBatches_SeedPass(benchmark::State& state)
{
    const std::vector<uint32_t> seeds = Seeds();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (uint32_t seed : seeds)
            sum += seed;
        // Without this use of the sum the compiler could drop the loop. The sum may wrap, which is
        // harmless as only the reading counts.
        benchmark::DoNotOptimize(sum);
    }
}

// Gives names such as BM_Sort_Ours/50000/1, which must match those the library makes from the
// arguments registered below.
std::string SortName(const char* side, int count, int mode)
{
    return std::string("BM_Sort_") + side + "/" + std::to_string(count) + "/" + std::to_string(mode);
}
} // namespace

BENCHMARK(BM_Sort_Ours)->ArgsProduct({{50000, 1000000}, {1, 2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sort_StdSort)->ArgsProduct({{50000, 1000000}, {1, 2, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshBatches_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeshBatches_SeedPass)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These counts and modes repeat the registered ones, since a ratio needs both of its runs. A
    // goal of 1.0 means no slower than std::sort.
    for (int count : {50000, 1000000})
        for (int mode : {1, 2, 3})
            reporter.TimeRatio(SortName("Ours", count, mode), SortName("StdSort", count, mode), TimeGoal::AtMost(1.0));
    reporter.TimeRatio("BM_MeshBatches_Ours", "BM_MeshBatches_SeedPass", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
