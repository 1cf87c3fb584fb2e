// Area-weighted triangle picks on a mesh of 10^5 triangles: 10^6 picks through the sorted table, its
// coarse lookup and its running sums against prefix sums searched with std::upper_bound and against
// std::discrete_distribution over the same areas (the plain walk from the lookup is reported too);
// the table build against std::sort of the areas.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Modules/ParticleSystem/Modules/ShapeMeshSource.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Compares ways of picking a triangle with a chance proportional to its area, and the cost of
// preparing the table for it. One shared set of random areas and draws feeds the benchmarks, so
// the table, walk and upper-bound picks answer the same draws. MakeTable turns the areas into the
// sorted table with its lookup and search data, either once before a timed loop or inside it when
// the build itself is measured. The main function registers the runs by name and then uses those
// names for the ratios.
constexpr size_t kTriangles = 100000;
constexpr size_t kPicks = 1000000;

struct Areas
{
    std::vector<float> areas;
    std::vector<float> draws;
    Areas()
    {
        // A fixed seed gives the same areas and draws in each process using the same standard
        // library. The areas are taken first, so changing kTriangles also changes the draws.
        std::mt19937 random(11);
        // The lower bound of 0.01 keeps every area above zero, so no triangle is impossible to
        // pick.
        std::uniform_real_distribution<float> area(0.01f, 4.0f), unit(0.0f, 1.0f);
        for (size_t i = 0; i < kTriangles; ++i)
            areas.push_back(area(random));
        for (size_t i = 0; i < kPicks; ++i)
            draws.push_back(unit(random));
    }
};
const Areas& Data()
{
    static Areas data;
    return data;
}

void MakeTable(ShapeMeshTables& tables)
{
    // TableBuild calls this repeatedly on the same tables, so the triangles and the total must
    // start from nothing or the old ones would be counted again.
    tables.meshTriangles.resize_uninitialized(0);
    tables.meshTotalArea = 0.0f;
    for (float a : Data().areas)
    {
        tables.meshTriangles.push_back(MeshTriangle{a, {0, 1, 2}, 0});
        tables.meshTotalArea += a;
    }
    // The order matters: the lookup is built over the sorted triangles, and the search structure
    // takes both the sorted triangles and the lookup.
    SortTrianglesByArea(tables.meshTriangles);
    BuildMeshAreaLookup(tables.meshTriangles, tables.meshTotalArea, tables.meshAreaLookup);
    tables.search.Build(tables.meshTriangles, tables.meshAreaLookup);
}

void TablePicks(benchmark::State& run)
{
    ShapeMeshTables tables;
    MakeTable(tables);
    for (auto _ : run)
    {
        // A million indices of up to 99,999 add up to nearly 10^11, which needs 64 bits.
        int64_t sum = 0;
        for (float r : Data().draws)
            sum += PickMeshTriangle(tables, r);
        benchmark::DoNotOptimize(sum);
    }
}

void WalkPicks(benchmark::State& run)
{
    ShapeMeshTables tables;
    MakeTable(tables);
    const dynamic_array<MeshTriangle>& t = tables.meshTriangles;
    for (auto _ : run)
    {
        int64_t sum = 0;
        // Passes the triangles, lookup and total but not tables.search, so this pick works without
        // the running sums.
        for (float r : Data().draws)
            sum += PickTriangleByArea(t.data(), t.size(), tables.meshAreaLookup.data(), tables.meshAreaLookup.size(), tables.meshTotalArea, r);
        benchmark::DoNotOptimize(sum);
    }
}

void UpperBoundPicks(benchmark::State& run)
{
    std::vector<float> prefix;
    float sum = 0.0f;
    // Each entry is the total up to and including its triangle, in the original unsorted order.
    // Areas 1, 2, 3 give 1, 3, 6.
    for (float a : Data().areas)
        prefix.push_back(sum += a);
    for (auto _ : run)
    {
        int64_t picked = 0;
        // The first prefix greater than r * sum is the pick: with 1, 3, 6 and r = 0.5 the target 3
        // gives index 2. The minimum guards the top end, where a target equal to the last prefix
        // would give an index one past the end.
        for (float r : Data().draws)
            picked += std::min<int64_t>(std::upper_bound(prefix.begin(), prefix.end(), r * sum) - prefix.begin(), int64_t(prefix.size()) - 1);
        benchmark::DoNotOptimize(picked);
    }
}

void DiscreteDistributionPicks(benchmark::State& run)
{
    std::discrete_distribution<int> distribution(Data().areas.begin(), Data().areas.end());
    std::mt19937 random(3);
    for (auto _ : run)
    {
        int64_t picked = 0;
        // The distribution draws its own numbers, so generator time is included here, unlike the
        // picks that read prepared draws.
        for (size_t i = 0; i < kPicks; ++i)
            picked += distribution(random);
        benchmark::DoNotOptimize(picked);
    }
}

void TableBuild(benchmark::State& run)
{
    ShapeMeshTables tables;
    for (auto _ : run)
    {
        MakeTable(tables);
        benchmark::DoNotOptimize(tables.search.prefix.data());
    }
}

void SortAreas(benchmark::State& run)
{
    std::vector<float> areas;
    for (auto _ : run)
    {
        // Copying restores the unsorted order; without it later iterations would sort sorted data.
        // The copy is part of the measured time.
        areas = Data().areas;
        std::sort(areas.begin(), areas.end());
        benchmark::DoNotOptimize(areas.data());
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("BM_MeshAreaPicks", TablePicks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeshAreaPicks_UpperBound", UpperBoundPicks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeshAreaPicks_Walk", WalkPicks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeshAreaPicks_DiscreteDistribution", DiscreteDistributionPicks)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeshTableBuild", TableBuild)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_MeshTableBuild_SortAreas", SortAreas)->Unit(benchmark::kMillisecond);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The one ratio with a limit: table picks may take no longer than the binary search.
    reporter.TimeRatio("BM_MeshAreaPicks", "BM_MeshAreaPicks_UpperBound", TimeGoal::AtMost(1.0));
    reporter.TimeRatio("BM_MeshAreaPicks", "BM_MeshAreaPicks_DiscreteDistribution", TimeGoal::None("a second reference for scale"));
    reporter.TimeRatio("BM_MeshAreaPicks_Walk", "BM_MeshAreaPicks_UpperBound", TimeGoal::None("the walk from the lookup that the searches stand for"));
    reporter.TimeRatio("BM_MeshTableBuild", "BM_MeshTableBuild_SortAreas", TimeGoal::None("the build sorts records and adds the lookup and the running sums"));
    benchmark::Shutdown();
    return 0;
}
