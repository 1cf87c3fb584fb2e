// A thousand script playables whose behaviours declare PrepareFrame and ProcessFrame, evaluated for
// a hundred frames through a graph, against the same managed methods called for the same
// behaviours with the same arguments through plain ScriptingInvocation calls.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Testing/Director/DirectorTestSupport.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// One iteration on either side is 100 frames of 1000 playables, so both report 100 * 1000 = 100000
// items and their times can be divided directly.
const int kPlayables = 1000;
const int kFrames = 100;
const double kDelta = 1.0 / 60.0;

// Filled once by SetUp before a benchmark runs. Both sides then use the same behaviours, one
// through the graph and the other through the playables list, which leaves out the mixer.
struct Scene
{
    PlayableGraph* graph = nullptr;
    std::vector<Playable*> playables;
    ScriptingMethodPtr prepare = nullptr;
    ScriptingMethodPtr process = nullptr;
};
Scene s_Scene;

bool SetUp()
{
    // The domain comes first, because the director manager, the test objects and their class are
    // taken below as already available.
    if (!directortest::StartDirectorTestDomain())
        return false;
    Scene& scene = s_Scene;
    scene.graph = GetDirectorManagerPtr()->CreateGraph();
    // A plain mixer feeds the script output; every script playable is one of its inputs.
    Playable* mixer = TOVAN_NEW(Playable, kMemDirector)();
    scene.graph->AddPlayable(*mixer);
    for (int i = 0; i < kPlayables; ++i)
    {
        Playable* playable = TOVAN_NEW(Playable, kMemDirector)();
        scene.graph->AddPlayable(*playable);
        playable->SetScriptInstance(directortest::NewTestObject("CountingBehaviour"));
        if (!Playable::Connect(playable, 0, mixer, -1))
            return false;
        scene.playables.push_back(playable);
    }
    // With the mixer as the output's source, one Evaluate reaches all thousand inputs.
    static_cast<PlayableOutput*>(scene.graph->CreateScriptOutput("bench").Target())->SetSourcePlayable(mixer);
    ScriptingClassPtr klass = directortest::TestClass("CountingBehaviour");
    // The parameter counts match the raw calls below: handle and info for PrepareFrame, and one
    // object more for ProcessFrame.
    scene.prepare = FindScriptingMethodByName(klass, "PrepareFrame", 2);
    scene.process = FindScriptingMethodByName(klass, "ProcessFrame", 3);
    // The raw calls use both methods without a check, so a missing one has to fail the set-up.
    return scene.prepare != nullptr && scene.process != nullptr;
}

void BM_ScriptPlayableFrames(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
            s_Scene.graph->Evaluate(kDelta);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kPlayables);
}

void BM_RawInvocationFrames(benchmark::State& state)
{
    // Kept outside the timing loop, so frameId goes on rising from one iteration to the next
    // instead of repeating.
    PlayableFrameInfo frame;
    frame.deltaTime = kDelta;
    frame.kind = kFrameManualEvaluation;
    for (auto _ : state)
    {
        for (int f = 0; f < kFrames; ++f)
        {
            frame.frameId += 1;
            for (Playable* playable : s_Scene.playables)
            {
                ScriptingObjectPtr behaviour = static_cast<ScriptingObjectPtr>(playable->GetScriptInstance());
                PlayableHandle handle = playable->GetHandle();
                // Handle and info are locals of the loop body, so the addresses given to AddStruct
                // stay valid until Invoke has returned.
                ScriptFrameInfo info = MakeScriptFrameInfo(frame, *playable);
                ScriptingInvocation prepare(s_Scene.prepare);
                prepare.target = behaviour;
                prepare.Arguments().AddStruct(&handle);
                prepare.Arguments().AddStruct(&info);
                prepare.Invoke();
            }
            // A second pass, so that every behaviour has been prepared before the first one is
            // processed.
            for (Playable* playable : s_Scene.playables)
            {
                ScriptingObjectPtr behaviour = static_cast<ScriptingObjectPtr>(playable->GetScriptInstance());
                PlayableHandle handle = playable->GetHandle();
                ScriptFrameInfo info = MakeScriptFrameInfo(frame, *playable);
                ScriptingInvocation process(s_Scene.process);
                process.target = behaviour;
                process.Arguments().AddStruct(&handle);
                process.Arguments().AddStruct(&info);
                process.Arguments().AddObject(nullptr);
                process.Invoke();
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kPlayables);
}
}

BENCHMARK(BM_ScriptPlayableFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInvocationFrames)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Set before SetUp starts the domain; the last argument, 1, replaces a value inherited from
    // the environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_DIRECTOR_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime or the director's test scripts could not be started from %s\n", TOVAN_DIRECTOR_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must match the registered functions. With the raw calls at 100 ms, the graph may
    // take up to 120 ms.
    reporter.TimeRatio("BM_ScriptPlayableFrames", "BM_RawInvocationFrames", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
