// The director manager: commands applied in their order at the passes, the fixed and variable
// clocks, the smoothed DSP clock, the cycle limit of cascading commands, and the work left when
// the world does not play.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Director/Tests/PlayableScriptsForTests.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// What the clock callbacks answer. They read these fields when called, so a test changes a field
// between two frames and the next frame sees it. The number of fixed steps does not follow from
// the two deltas; RunFrame takes it as an argument.
struct FakeClocks
{
    float delta = 0.02f;
    float fixedDelta = 0.01f;
    bool worldPlaying = true;
    uint32_t sampleRate = 48000;
    uint32_t bufferSize = 1024;
    uint64_t dspClock = 0;
};
// At namespace scope because the clock and script lambdas capture nothing. SetUp resets it, so a
// test does not inherit the values of the one before.
FakeClocks s_Clocks;
std::vector<std::string> s_Heard;

// Adds one entry per PrepareFrame call, so the size of deltas counts the preparations and the
// entries give their steps.
class StepRecorder : public Playable
{
public:
    void PrepareFrame(const PlayableFrameVisit& visit) override { deltas.push_back(visit.frame->deltaTime); }
    std::vector<double> deltas;
};

// Registers no process callbacks: it is there to make a graph's playable reachable for preparing.
class AnyOutput : public PlayableOutput
{
public:
    explicit AnyOutput(PlayableGraph* graph) : PlayableOutput(0, graph) {}
    int32_t GetOutputKind() const override { return kPlayableOutputKindAny; }
    void GetProcessCallbacks(dynamic_array<OutputProcessCallback>&) const override {}
    void OnConnectionsChanged() override {}
};

class DirectorManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Clocks = FakeClocks();
        s_Heard.clear();
        CreateDirectorManager();
        DirectorClocks clocks;
        clocks.deltaTime = [] { return s_Clocks.delta; };
        clocks.unscaledDeltaTime = [] { return s_Clocks.delta; };
        clocks.fixedDeltaTime = [] { return s_Clocks.fixedDelta; };
        clocks.timeScale = [] { return 1.0f; };
        clocks.isWorldPlayingThisFrame = [] { return s_Clocks.worldPlaying; };
        manager().SetClocks(clocks);
        UsePlayableScriptFunctions().behaviour = [](Playable&, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit) {
            // Indexed by the callback's value, so the names must stay in the order of the enum.
            // The frame kind is appended because the same callback comes from different passes: a
            // pause reads "pause kind 2" after a stop and "pause kind 4" when the graph is
            // destroyed.
            const char* names[] = {"graph start", "graph stop", "play", "pause"};
            s_Heard.push_back(std::string(names[callback]) + " kind " + std::to_string(visit.frame->kind));
        };
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the script functions first, the manager last.
        StopPlayableScriptFunctions();
        DestroyDirectorManager();
    }
    DirectorManager& manager() { return *GetDirectorManagerPtr(); }
    // Tests that do not call this run without an audio clock. The manager must exist already, so
    // call it from a test body and not before SetUp.
    void UseAudio()
    {
        DirectorAudioClock audio;
        audio.sampleRate = [] { return s_Clocks.sampleRate; };
        audio.bufferSize = [] { return s_Clocks.bufferSize; };
        audio.dspClock = [] { return s_Clocks.dspClock; };
        manager().SetAudioClock(audio);
    }
    // A graph with one recording playable behind an output.
    PlayableGraph* NewGraph(StepRecorder** recorder = nullptr)
    {
        PlayableGraph* graph = manager().CreateGraph();
        StepRecorder* playable = TOVAN_NEW(StepRecorder, kMemDirector)();
        graph->AddPlayable(*playable);
        AnyOutput* output = TOVAN_NEW(AnyOutput, kMemDirector)(graph);
        graph->AddOutput(*output);
        output->SetSourcePlayable(playable);
        // The recorder belongs to the graph's side: callers read it but do not delete it, and it
        // is good for as long as the graph keeps the playable.
        if (recorder != nullptr)
            *recorder = playable;
        return graph;
    }
    // One frame with the given number of fixed steps, through every stage in the frame's order.
    void RunFrame(int fixedSteps)
    {
        manager().FrameStart();
        for (int i = 0; i < fixedSteps; ++i)
        {
            // Passes 0 and 1 belong to the fixed step and repeat with it, while the later passes
            // run once a frame. RunFrame(2) gives start, 0, 1, 0, 1, then 2, 3, 4, the deferred
            // stage, 5 and 6; RunFrame(0) skips passes 0 and 1 altogether.
            manager().FixedStepStart();
            manager().UpdatePass(0);
            manager().UpdatePass(1);
        }
        for (int32_t pass = 2; pass <= 4; ++pass)
            manager().UpdatePass(pass);
        manager().DeferredEvaluationStage();
        manager().UpdatePass(5);
        manager().UpdatePass(6);
    }
};
}

// Both calls come before a pass has run, so two commands wait and one frame applies them in turn.
// A queue that cancelled the pair, or kept the last command alone, would lose the start callbacks
// expected here.
TEST_F(DirectorManagerTest, PlayAndStopInOneFrameAreAppliedInTheirOrder)
{
    PlayableGraph* graph = NewGraph();
    graph->Play();
    graph->Stop();
    RunFrame(0);
    // The stop mirrors the start: the playable pauses before it hears that the graph stopped.
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"graph start kind 1", "play kind 1", "pause kind 2", "graph stop kind 2"}));
    EXPECT_FALSE(manager().IsGraphPlayingListed(*graph));
    EXPECT_FALSE(graph->IsPlaying());
}

TEST_F(DirectorManagerTest, PlayTwiceQueuesOneCommandAndManualModeNone)
{
    PlayableGraph* graph = NewGraph();
    graph->Play();
    graph->Play();
    manager().ProcessCommands();
    EXPECT_EQ(s_Heard.size(), 2u) << "one start pass: graph start and play";
    EXPECT_TRUE(manager().IsGraphPlayingListed(*graph));

    PlayableGraph* manual = NewGraph();
    manual->SetTimeUpdateMode(kDirectorUpdateManual);
    // Settles whatever the new mode queued before the log is emptied, so that anything heard
    // afterwards could come from Play alone.
    manager().ProcessCommands();
    s_Heard.clear();
    manual->Play();
    manager().ProcessCommands();
    // A manual graph counts as playing as soon as it is told to, yet the manager neither starts it
    // nor lists it; its owner has to evaluate it.
    EXPECT_TRUE(manual->IsPlaying());
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_FALSE(manager().IsGraphPlayingListed(*manual));
}

TEST_F(DirectorManagerTest, AFixedPassGraphIsPreparedInEveryFixedStepWithTheFixedDelta)
{
    StepRecorder* recorder = nullptr;
    PlayableGraph* graph = NewGraph(&recorder);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    graph->SetUpdatePass(0);
    graph->Play();
    manager().ProcessCommands();
    EXPECT_EQ(manager().GetPassGraphCount(0, true), 1);
    // Pass 0 runs inside the fixed loop, so three steps prepare three times with 0.01, not once
    // with the frame's 0.02.
    RunFrame(3);
    ASSERT_EQ(recorder->deltas.size(), 3u);
    for (double delta : recorder->deltas)
        EXPECT_FLOAT_EQ(float(delta), 0.01f);
    RunFrame(0);
    EXPECT_EQ(recorder->deltas.size(), 3u) << "no fixed step, no preparation";
}

TEST_F(DirectorManagerTest, TheDspClockStartsAtZeroStepAndNeverRunsBackwards)
{
    UseAudio();
    StepRecorder* recorder = nullptr;
    PlayableGraph* graph = NewGraph(&recorder);
    graph->Play();
    // One second of samples at 48 kHz. Were the clock not seeded from the device, the first step
    // would be 1.0 instead of 0.
    s_Clocks.dspClock = 48000;
    RunFrame(0);
    ASSERT_EQ(recorder->deltas.size(), 1u);
    EXPECT_EQ(recorder->deltas[0], 0.0) << "the first step seeds the clock";
    const uint64_t start = manager().GetVariableTime().dspClock;
    EXPECT_EQ(start, 48000u);

    s_Clocks.dspClock += 960;  // 0.02 s at 48 kHz
    RunFrame(0);
    EXPECT_NEAR(recorder->deltas[1], 0.02, 1e-6);

    // A jump of three buffers: the prediction snaps to the device, the smoothed clock follows.
    const uint64_t before = manager().GetVariableTime().dspClock;
    // 4032 samples, taking the device from 48960 to 52992. The prediction must equal 52992 at
    // once, while the smoothed clock stays below it and catches up over later frames.
    s_Clocks.dspClock += 960 + 3 * 1024;
    RunFrame(0);
    EXPECT_EQ(manager().GetVariableTime().predictedClock, s_Clocks.dspClock);
    EXPECT_GE(manager().GetVariableTime().dspClock, before);
    EXPECT_LT(manager().GetVariableTime().dspClock, s_Clocks.dspClock);
    // The device going back does not take the smoothed clock with it.
    const uint64_t ahead = manager().GetVariableTime().dspClock;
    // Down to 47992, which is below even the seed of 48000, so a clock that copied the device
    // would fail the check that follows.
    s_Clocks.dspClock -= 5000;
    RunFrame(0);
    EXPECT_GE(manager().GetVariableTime().dspClock, ahead);
}

// Without an audio module, or with one that answers a sample rate of 0, DSP graphs do not move.
TEST_F(DirectorManagerTest, NoSampleRateMeansNoDspStep)
{
    s_Clocks.sampleRate = 0;
    UseAudio();
    StepRecorder* recorder = nullptr;
    PlayableGraph* graph = NewGraph(&recorder);
    graph->Play();
    RunFrame(0);
    RunFrame(0);
    ASSERT_EQ(recorder->deltas.size(), 2u);
    // The second step is the one checked, because a first step is 0 with a working clock as well.
    EXPECT_EQ(recorder->deltas[1], 0.0);
    EXPECT_EQ(manager().GetVariableTime().dspDeltaTime, 0.0f);
}

namespace
{
// Stops its graph whenever it starts, and plays it whenever it stops: a cascade without end.
PlayableGraph* s_Cascading = nullptr;
// Counts play and pause callbacks too, not just the graph start and stop that drive the cascade.
int s_CascadeSteps = 0;
}

// Each start queues a stop and each stop queues a start, so the queue refills while it is being
// drained. Without a cycle limit the first ProcessCommands would not return; with it, the leftover
// command stays queued and the second call raises the count further.
TEST_F(DirectorManagerTest, ACommandCascadeStopsAfterTenCyclesAndGoesOnNextCall)
{
    s_Cascading = NewGraph();
    UsePlayableScriptFunctions().behaviour = [](Playable&, PlayableBehaviourCallback callback, const PlayableFrameVisit&) {
        ++s_CascadeSteps;
        if (callback == kBehaviourGraphStart)
            s_Cascading->Stop();
        else if (callback == kBehaviourGraphStop)
            s_Cascading->Play();
    };
    s_CascadeSteps = 0;
    s_Cascading->Play();
    manager().ProcessCommands();
    const int first = s_CascadeSteps;
    EXPECT_GT(first, 0);
    manager().ProcessCommands();
    EXPECT_GT(s_CascadeSteps, first) << "the rest waited for the next call";
    // The callbacks must go before the last Stop, or the stop would queue another Play and the
    // cascade would still be running at the end of the test.
    StopPlayableScriptFunctions();
    s_Cascading->Stop();
    manager().ProcessCommands();
}

// The first frame proves that the graph does get prepared, so the unchanged count after the second
// is due to worldPlaying alone. Deleting queued playables must not depend on that flag, or their
// handles would stay valid for as long as the world stands still.
TEST_F(DirectorManagerTest, WithoutAPlayingWorldNothingIsPreparedButQueuedPlayablesGo)
{
    StepRecorder* recorder = nullptr;
    PlayableGraph* graph = NewGraph(&recorder);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    graph->Play();
    RunFrame(1);
    EXPECT_EQ(recorder->deltas.size(), 1u);
    s_Clocks.worldPlaying = false;
    Playable* doomed = TOVAN_NEW(Playable, kMemDirector)();
    graph->AddPlayable(*doomed);
    const PlayableHandle handle = doomed->GetHandle();
    graph->DestroyPlayable(handle);
    RunFrame(1);
    EXPECT_EQ(recorder->deltas.size(), 1u);
    EXPECT_FALSE(handle.IsValid());
}

// A graph that never plays is never evaluated by the frame: what a script destroyed in it still
// goes at the frame's end.
TEST_F(DirectorManagerTest, PlayablesDestroyedInAStoppedGraphGoAtTheFramesEnd)
{
    PlayableGraph* graph = manager().CreateGraph();
    Playable* kept = TOVAN_NEW(Playable, kMemDirector)();
    Playable* doomed = TOVAN_NEW(Playable, kMemDirector)();
    graph->AddPlayable(*kept);
    graph->AddPlayable(*doomed);
    const PlayableHandle handle = doomed->GetHandle();
    // Queues the playable rather than deleting it; the frame below has to do the rest for a graph
    // without outputs that was not played.
    graph->DestroyPlayable(handle);
    RunFrame(0);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(graph->GetPlayableCount(), 1);
    EXPECT_TRUE(kept->GetHandle().IsValid());
}

TEST_F(DirectorManagerTest, DestroyingAGraphKillsItsHandlesAtOnce)
{
    PlayableGraph* graph = NewGraph();
    const PlayableGraphHandle handle = graph->GetHandle();
    graph->Play();
    manager().ProcessCommands();
    s_Heard.clear();
    // The handle dies inside this call, but the pause is heard too, so behaviours can let go of
    // what they hold. No "graph stop" follows, unlike after Stop.
    manager().DestroyGraph(handle);
    EXPECT_FALSE(handle.IsValid());
    manager().ProcessCommands();
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"pause kind 4"})) << "playing behaviours hear of the end";
    // A command may outlive its graph in the queue. Processing must pass over the dead handle;
    // getting through the call is the whole check.
    manager().QueueCommand(handle, kGraphCommandPlay);
    manager().ProcessCommands();
}

TEST_F(DirectorManagerTest, SteadyFramesOfAFixedGraphAllocateNothing)
{
    StepRecorder* recorder = nullptr;
    PlayableGraph* graph = NewGraph(&recorder);
    // Room for the 101 steps recorded below, so the recorder does not grow in the measured frames.
    recorder->deltas.reserve(256);
    graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
    graph->Play();
    // One frame before the count is taken applies the Play command and lets first-use allocations
    // happen.
    RunFrame(1);
    BaseAllocator* allocator = GetMemoryManager().GetAllocatorForLabel(kMemDirector);
    ASSERT_NE(allocator, nullptr);
    const int32_t before = allocator->GetNumberOfAllocations();
    for (int frame = 0; frame < 100; ++frame)
        RunFrame(1);
    EXPECT_EQ(allocator->GetNumberOfAllocations(), before);
    EXPECT_EQ(recorder->deltas.size(), 101u);
}

// Multi-threaded graphs prepared on two workers step exactly as on the main thread.
TEST_F(DirectorManagerTest, PreparesOnWorkersGiveTheTimesOfTheMainThread)
{
    std::vector<StepRecorder*> recorders;
    for (int i = 0; i < 8; ++i)
    {
        StepRecorder* recorder = nullptr;
        PlayableGraph* graph = NewGraph(&recorder);
        graph->SetTimeUpdateMode(kDirectorUpdateGameTime);
        graph->Play();
        recorders.push_back(recorder);
    }
    // Applies the eight Play commands before there are workers, so the ten frames that follow hold
    // nothing but steady preparation. It also accounts for the eleventh delta.
    RunFrame(0);
    SetMainThreadId();
    CreateJobSystem(2);
    for (int frame = 0; frame < 10; ++frame)
        RunFrame(0);
    // The workers are stopped before the recorders are read, so no job can still be writing to
    // them. Eleven steps of 0.02 give a time of 0.22.
    StopJobSystem();
    DestroyJobSystem();
    // These graphs were given no update pass; in game time they are listed at pass 2.
    EXPECT_EQ(manager().GetPassGraphCount(2, true), 8);
    for (StepRecorder* recorder : recorders)
    {
        EXPECT_EQ(recorder->deltas.size(), 11u);
        EXPECT_NEAR(recorder->GetTime(), 11 * 0.02, 1e-6);
    }
}
