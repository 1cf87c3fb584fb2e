// Ten graphs of a hundred playables evaluated frame after frame (prepare and process through a
// script output) against a plain recursive walk over the same playables making the same virtual
// calls in one walk; and the director's update pass preparing the graphs on one and two workers.
#include <benchmark/benchmark.h>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int kGraphs = 10;
const double kDelta = 1.0 / 60.0;

// Does a little work in each call, as a real playable would, so that both sides pay for it.
class BenchPlayable : public Playable
{
public:
    void PrepareFrame(const PlayableFrameVisit& visit) override { weight += visit.frame->effectiveWeight; }
    void ProcessFrame(int32_t, const void*, void*) override { ++processed; }
    float weight = 0.0f;
    int processed = 0;
};

// A root, 9 below it and 10 below each of those: 100 playables.
BenchPlayable* BuildTree(PlayableGraph& graph)
{
    auto add = [&graph] {
        BenchPlayable* playable = TOVAN_NEW(BenchPlayable, kMemDirector)();
        graph.AddPlayable(*playable);
        return playable;
    };
    BenchPlayable* root = add();
    for (int i = 0; i < 9; ++i)
    {
        BenchPlayable* middle = add();
        Playable::Connect(middle, 0, root, -1);
        for (int j = 0; j < 10; ++j)
            Playable::Connect(add(), 0, middle, -1);
    }
    return root;
}

struct Graphs
{
    Graphs()
    {
        CreateDirectorManager();
        for (int i = 0; i < kGraphs; ++i)
        {
            PlayableGraph* graph = GetDirectorManagerPtr()->CreateGraph();
            BenchPlayable* root = BuildTree(*graph);
            static_cast<PlayableOutput*>(graph->CreateScriptOutput("Bench").Target())->SetSourcePlayable(root);
            graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
            graphs.push_back(graph);
            roots.push_back(root);
        }
    }
    std::vector<PlayableGraph*> graphs;
    std::vector<BenchPlayable*> roots;
};

Graphs& TheGraphs()
{
    static Graphs s_Graphs;
    return s_Graphs;
}

// What evaluation does, written plainly: the same virtual calls per playable -- its play state,
// read once for each of evaluation's two walks, the step, prepare and process -- in one walk.
void PlainWalk(Playable& playable, PlayableFrameVisit& visit)
{
    if (playable.GetPlayState() != kPlayStatePlaying)
        return;
    playable.AdvanceTime(kDelta);
    playable.PrepareFrame(visit);
    if (playable.GetPlayState() == kPlayStatePlaying)
        playable.ProcessFrame(0, visit.frame, nullptr);
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
    {
        if (Playable* input = playable.GetInput(i))
            PlainWalk(*input, visit);
    }
}

void BM_Evaluate(benchmark::State& state)
{
    Graphs& graphs = TheGraphs();
    for (auto _ : state)
    {
        for (PlayableGraph* graph : graphs.graphs)
            graph->Evaluate(kDelta);
    }
    state.counters["ns_per_playable"] = benchmark::Counter(double(kGraphs * 100), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlainWalk(benchmark::State& state)
{
    Graphs& graphs = TheGraphs();
    PlayableFrameInfo frame;
    for (auto _ : state)
    {
        for (BenchPlayable* root : graphs.roots)
        {
            PlayableFrameVisit visit = {&frame, root, nullptr, 0, nullptr, 1.0f, false};
            PlainWalk(*root, visit);
        }
    }
    state.counters["ns_per_playable"] = benchmark::Counter(double(kGraphs * 100), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The director's pass 2 over the ten playing graphs, prepared on job workers.
void BM_DirectorPass(benchmark::State& state)
{
    Graphs& graphs = TheGraphs();
    DirectorManager& manager = *GetDirectorManagerPtr();
    SetMainThreadId();
    CreateJobSystem(int32_t(state.range(0)));
    for (PlayableGraph* graph : graphs.graphs)
        graph->Play();
    manager.ProcessCommands();
    for (auto _ : state)
    {
        manager.FrameStart();
        manager.UpdatePass(2);
    }
    for (PlayableGraph* graph : graphs.graphs)
        graph->Stop();
    manager.ProcessCommands();
    StopJobSystem();
    DestroyJobSystem();
}
}

BENCHMARK(BM_PlainWalk)->ReportAggregatesOnly(false);
BENCHMARK(BM_Evaluate)->ReportAggregatesOnly(false);
BENCHMARK(BM_DirectorPass)->Arg(1)->Arg(2)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_Evaluate", "BM_PlainWalk", TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
