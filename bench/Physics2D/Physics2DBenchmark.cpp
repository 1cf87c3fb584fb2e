// The 2D kit's kernels against Debian's libbox2d 2.4.1 over the same fixed random inputs, both
// sides compiled from one kernel body: box queries and ray casts on a tree of 10,000 proxies
// (1,000 of each a call), 10,000 small-block allocate/free pairs, and b2Distance,
// b2TimeOfImpact and b2CollidePolygons over 1,000 polygon pairs. Each benchmark times the two
// engines call by call in turns and reports both medians in ns per operation and their ratio
// (goal: at most 1.2x the reference's time).
#include <cmath>
#include <cstdio>

#include "bench/BenchRatioReporter.h"
#include "bench/Physics2D/Physics2DBenchKernels.h"

namespace
{
using namespace Physics2DBench;

template<class OursKernel, class ReferenceKernel>
void RunInTurns(benchmark::State& state, double operations, OursKernel ours, ReferenceKernel reference)
{
    const Inputs& inputs = BenchInputs();
    // Equal work on both sides, or the comparison means nothing.
    if (ours(inputs) != reference(inputs))
    {
        state.SkipWithError("the engines disagree on the kernel's checksum");
        return;
    }
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { benchmark::DoNotOptimize(ours(inputs)); }, [&] { benchmark::DoNotOptimize(reference(inputs)); });
    if (turns.Ours() > 0.0 && turns.Reference() > 0.0)
    {
        state.counters["ours_ns_per_op"] = turns.Ours() * 1e9 / operations;
        state.counters["libbox2d_ns_per_op"] = turns.Reference() * 1e9 / operations;
        state.counters["ratio"] = turns.Ours() / turns.Reference();
    }
}

double Count(const std::vector<Box>& v) { return double(v.size()); }

void BM_TreeQueries(benchmark::State& state)
{
    RunInTurns(state, Count(BenchInputs().queries), Ours::TreeQueries, Reference::TreeQueries);
}

void BM_TreeRayCasts(benchmark::State& state)
{
    RunInTurns(state, double(BenchInputs().rays.size()), Ours::TreeRayCasts, Reference::TreeRayCasts);
}

void BM_BlockAllocateFreePairs(benchmark::State& state)
{
    RunInTurns(state, double(BenchInputs().blockSizes.size()), Ours::BlockAllocateFreePairs, Reference::BlockAllocateFreePairs);
}

double PairCount() { return double(BenchInputs().polygons.size() / 2); }

// Distances and times of impact agree within rounding, not bit for bit: compared by their sums.
template<double (*OursKernel)(const Inputs&), double (*ReferenceKernel)(const Inputs&)>
void RunFloatKernel(benchmark::State& state)
{
    const Inputs& inputs = BenchInputs();
    const double ours = OursKernel(inputs), reference = ReferenceKernel(inputs);
    if (std::abs(ours - reference) > 1e-3 * (1.0 + std::abs(reference)))
    {
        state.SkipWithError("the engines disagree on the kernel's sum");
        return;
    }
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run([&] { benchmark::DoNotOptimize(OursKernel(inputs)); }, [&] { benchmark::DoNotOptimize(ReferenceKernel(inputs)); });
    if (turns.Ours() > 0.0 && turns.Reference() > 0.0)
    {
        state.counters["ours_ns_per_op"] = turns.Ours() * 1e9 / PairCount();
        state.counters["libbox2d_ns_per_op"] = turns.Reference() * 1e9 / PairCount();
        state.counters["ratio"] = turns.Ours() / turns.Reference();
    }
}

void BM_Distance(benchmark::State& state)
{
    RunFloatKernel<Ours::Distances, Reference::Distances>(state);
}

void BM_TimeOfImpact(benchmark::State& state)
{
    RunFloatKernel<Ours::TimesOfImpact, Reference::TimesOfImpact>(state);
}

void BM_CollidePolygons(benchmark::State& state)
{
    RunInTurns(state, PairCount(), Ours::CollidePolygons, Reference::CollidePolygons);
}
}

BENCHMARK(BM_TreeQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeRayCasts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockAllocateFreePairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Distance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeOfImpact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollidePolygons)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Ours::Prepare(BenchInputs());
    Reference::Prepare(BenchInputs());
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* reference = "libbox2d 2.4.1 (interleaved calls, medians)";
    for (const char* run : {"BM_TreeQueries", "BM_TreeRayCasts", "BM_BlockAllocateFreePairs", "BM_Distance", "BM_TimeOfImpact", "BM_CollidePolygons"})
        reporter.CounterTimeRatio(run, "ratio", reference, TimeGoal::AtMost(1.2));
    Ours::Release();
    Reference::Release();
    benchmark::Shutdown();
    return 0;
}
