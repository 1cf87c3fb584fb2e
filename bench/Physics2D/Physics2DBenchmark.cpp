// The 2D kit's kernels against Debian's libbox2d 2.4.1 over the same fixed random inputs, both
// sides compiled from one kernel body: box queries and ray casts on a tree of 10,000 proxies
// (1,000 of each a call), 10,000 small-block allocate/free pairs, and b2Distance,
// b2TimeOfImpact and b2CollidePolygons over 1,000 polygon pairs. Each benchmark times the two
// engines call by call in turns and reports both medians in ns per operation and their ratio
// (goal: at most 1.2x the reference's time).
//
// The world step: the same scenes built in both engines and stepped in turns, one step of each a
// benchmark iteration, for a fixed number of steps (1/60 s, 8 velocity and 3 position
// iterations): the large pyramid (5,050 boxes, sleeping off, 500 steps), 20 small pyramids,
// 2,000 falling circles and capsules, a bullet rain, and a joint scene (a 100-plank bridge on
// revolute joints, 50 prismatic and 50 wheel joints, no contacts, 500 steps) whose solver share
// of the step is reported for both engines. Both engines keep 0.01 skins, so their
// contact counts, reported beside the times, agree within a few per cent.
#include <cmath>
#include <cstdio>

#include "bench/BenchRatioReporter.h"
#include "bench/Physics2D/Physics2DBenchKernels.h"
#include "bench/Physics2D/WorldSceneKernels.h"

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

// One iteration plays the whole scene from a fresh build, both engines stepping in turns: the
// state evolves, so the scene's own step count is the unit, and the command line sets how many
// times it is played. The counters of the scene's end come from the last play.
void BM_WorldStep(benchmark::State& state, WorldScene scene)
{
    void* ours = nullptr;
    void* reference = nullptr;
    BenchTakingTurns turns;
    double oursSolverMs = 0.0, oursStepMs = 0.0, referenceSolverMs = 0.0, referenceStepMs = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        if (ours != nullptr)
        {
            Ours::DestroyWorldScene(ours);
            Reference::DestroyWorldScene(reference);
        }
        ours = Ours::BuildWorldScene(scene);
        reference = Reference::BuildWorldScene(scene);
        const bool sameSize = Ours::WorldSceneBodyCount(ours) == Reference::WorldSceneBodyCount(reference);
        state.ResumeTiming();
        if (!sameSize)
        {
            state.SkipWithError("the engines built scenes of different sizes");
            break;
        }
        for (int step = 0; step < WorldSceneSteps(scene); ++step)
        {
            turns.Run([&] { Ours::StepWorldScene(ours); }, [&] { Reference::StepWorldScene(reference); });
            oursSolverMs += Ours::WorldSceneSolverMs(ours);
            oursStepMs += Ours::WorldSceneStepMs(ours);
            referenceSolverMs += Reference::WorldSceneSolverMs(reference);
            referenceStepMs += Reference::WorldSceneStepMs(reference);
        }
    }
    if (ours == nullptr || state.error_occurred())
    {
        if (ours != nullptr)
        {
            Ours::DestroyWorldScene(ours);
            Reference::DestroyWorldScene(reference);
        }
        return;
    }
    // The share of each step spent in the island solver; in the joint scene, whose bodies never
    // touch, that is the joints' share.
    state.counters["ours_solver_share"] = oursStepMs > 0.0 ? oursSolverMs / oursStepMs : 0.0;
    state.counters["libbox2d_solver_share"] = referenceStepMs > 0.0 ? referenceSolverMs / referenceStepMs : 0.0;
    const double oursContacts = Ours::WorldSceneContactCount(ours);
    const double referenceContacts = Reference::WorldSceneContactCount(reference);
    const double oursTouching = Ours::WorldSceneTouchingCount(ours);
    const double referenceTouching = Reference::WorldSceneTouchingCount(reference);
    if (turns.Ours() > 0.0 && turns.Reference() > 0.0)
    {
        state.counters["ours_ms_per_step"] = turns.Ours() * 1e3;
        state.counters["libbox2d_ms_per_step"] = turns.Reference() * 1e3;
        state.counters["ratio"] = turns.Ours() / turns.Reference();
    }
    state.counters["bodies"] = Ours::WorldSceneBodyCount(ours);
    // Bodies that ended under the floor: tunnelled through it, or fell off its ends.
    state.counters["ours_below_floor"] = Ours::WorldSceneBodiesBelow(ours, -0.5f);
    state.counters["libbox2d_below_floor"] = Reference::WorldSceneBodiesBelow(reference, -0.5f);
    state.counters["ours_contacts"] = oursContacts;
    state.counters["libbox2d_contacts"] = referenceContacts;
    state.counters["contact_ratio"] = referenceContacts > 0.0 ? oursContacts / referenceContacts : 0.0;
    // Contacts whose shapes touch: the fat boxes (and so the count of all contacts) of bodies that
    // moved fast stay larger in this kit's tree, which keeps a box until the body leaves it.
    state.counters["ours_touching"] = oursTouching;
    state.counters["libbox2d_touching"] = referenceTouching;
    state.counters["touching_ratio"] = referenceTouching > 0.0 ? oursTouching / referenceTouching : 0.0;
    Ours::DestroyWorldScene(ours);
    Reference::DestroyWorldScene(reference);
}

constexpr struct
{
    const char* name;
    WorldScene scene;
} kWorldScenes[] = {
    {"BM_WorldStep/LargePyramid", WorldScene::kLargePyramid},
    {"BM_WorldStep/SmallPyramids", WorldScene::kSmallPyramids},
    {"BM_WorldStep/CirclesAndCapsules", WorldScene::kCirclesAndCapsules},
    {"BM_WorldStep/BulletRain", WorldScene::kBulletRain},
    {"BM_WorldStep/Joints", WorldScene::kJoints},
};
}

int32_t Physics2DBench::WorldSceneSteps(WorldScene scene)
{
    return scene == WorldScene::kLargePyramid || scene == WorldScene::kJoints ? 500 : 300;
}

BENCHMARK(BM_TreeQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeRayCasts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlockAllocateFreePairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Distance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimeOfImpact)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollidePolygons)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    for (const auto& entry : kWorldScenes)
        benchmark::RegisterBenchmark(entry.name, BM_WorldStep, entry.scene)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    Ours::Prepare(BenchInputs());
    Reference::Prepare(BenchInputs());
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* reference = "libbox2d 2.4.1 (interleaved calls, medians)";
    for (const char* run : {"BM_TreeQueries", "BM_TreeRayCasts", "BM_BlockAllocateFreePairs", "BM_Distance", "BM_TimeOfImpact", "BM_CollidePolygons"})
        reporter.CounterTimeRatio(run, "ratio", reference, TimeGoal::AtMost(1.2));
    for (const auto& entry : kWorldScenes)
        reporter.CounterTimeRatio(entry.name, "ratio", "libbox2d 2.4.1 (the same scene stepped in turns, medians)", TimeGoal::AtMost(1.2));
    Ours::Release();
    Reference::Release();
    benchmark::Shutdown();
    return 0;
}
