// Evaluating graphs: the prepare traversal (once per playable per frame, effective weights and
// speeds, play states and their notifications), process functions batched per function, and the
// outputs' bookkeeping.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableFrame.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Director/Tests/PlayableScriptsForTests.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One log for playables, outputs and behaviour callbacks alike, so a test can compare their order
// across the three.
std::vector<std::string> s_Log;

// Records its prepare and process calls with the effective values it saw.
class RecordingPlayable : public Playable
{
public:
    // Keeps the pointer and not a copy, so the name must outlive the playable; the tests pass
    // string literals.
    explicit RecordingPlayable(const char* name) : m_Name(name) {}
    void PrepareFrame(const PlayableFrameVisit& visit) override
    {
        // The count adds up over evaluations, while the two effective values are those of the
        // latest visit.
        ++prepared;
        effectiveWeight = visit.frame->effectiveWeight;
        effectiveSpeed = visit.frame->effectiveSpeed;
    }
    void ProcessFrame(int32_t, const void*, void*) override { s_Log.push_back(std::string("process ") + m_Name); }
    void OnPlayStateChanged(int32_t state) override { s_Log.push_back(std::string(m_Name) + (state == kPlayStatePlaying ? " playing" : " paused")); }

    int prepared = 0;
    float effectiveWeight = 0.0f;
    float effectiveSpeed = 0.0f;

private:
    const char* m_Name;
};

// Logs how many outputs came in one call and does not process their sources, so recording outputs
// cause no "process" lines.
void RecordBatch(PlayableOutput* const*, int32_t count) { s_Log.push_back("batch of " + std::to_string(count)); }

// An output kind of the tests: any playable, one process function in bucket 1.
class RecordingOutput : public PlayableOutput
{
public:
    explicit RecordingOutput(PlayableGraph* graph) : PlayableOutput(7, graph) {}
    int32_t GetOutputKind() const override { return 1; }
    void GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const override { callbacks.push_back({&RecordBatch, 1}); }
    void OnConnectionsChanged() override { ++notified; }
    // Counts how often the output was told of changes, not how many changes there were.
    int notified = 0;
};

const char* CallbackName(PlayableBehaviourCallback callback)
{
    // The callback's value is the index, so the order must match the enum.
    const char* names[] = {"graph start", "graph stop", "play", "pause"};
    return names[callback];
}

class PlayableEvaluationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Log.clear();
        UsePlayableScriptFunctions().behaviour = [](Playable&, PlayableBehaviourCallback callback, const PlayableFrameVisit& visit) {
            // Behaviour callbacks are logged only for a playable visited without a parent, that
            // is, straight from an output. Playables further down still log their own state
            // changes, which is why "below paused" appears without a "pause" after it.
            if (visit.parent == nullptr)
                s_Log.push_back(CallbackName(callback));
        };
    }
    void TearDown() override { StopPlayableScriptFunctions(); }
    RecordingPlayable* Add(const char* name)
    {
        RecordingPlayable* playable = TOVAN_NEW(RecordingPlayable, kMemDirector)(name);
        graph.AddPlayable(*playable);
        return playable;
    }
    RecordingOutput* AddRecordingOutput(Playable* source)
    {
        RecordingOutput* output = TOVAN_NEW(RecordingOutput, kMemDirector)(&graph);
        graph.AddOutput(*output);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a pointer. A null source is accepted as well.
        EXPECT_TRUE(output->SetSourcePlayable(source));
        return output;
    }

    // Destroyed with the fixture, which is after TearDown, so the script functions are already
    // stopped by then.
    PlayableGraph graph;
};
}

TEST_F(PlayableEvaluationTest, APlayableReachedTwiceIsSteppedAndPreparedOnce)
{
    RecordingPlayable* shared = Add("shared");
    RecordingPlayable* left = Add("left");
    RecordingPlayable* right = Add("right");
    // One output port for each of the two parents.
    shared->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(shared, 0, left, -1));
    ASSERT_TRUE(Playable::Connect(shared, 1, right, -1));
    AddRecordingOutput(left);
    AddRecordingOutput(right);
    // Both outputs lead to the shared playable. Stepping it on each visit would bring its time to
    // 1.0 instead of 0.5. The second evaluation must step it again, so the mark of a visit lasts
    // for one evaluation.
    graph.Evaluate(0.5);
    EXPECT_EQ(shared->prepared, 1);
    EXPECT_DOUBLE_EQ(shared->GetTime(), 0.5);
    graph.Evaluate(0.5);
    EXPECT_EQ(shared->prepared, 2);
    EXPECT_DOUBLE_EQ(shared->GetTime(), 1.0);
}

// A chain deeper than the traversal's bound is evaluated down to the bound, with one error, and
// never recurses past it.
TEST_F(PlayableEvaluationTest, AChainDeeperThanTheBoundStopsAtTheBoundWithOneError)
{
    // chain[i] feeds chain[i - 1], so the index is the depth below the output's source. The last
    // index is the bound plus 9, well past the cut.
    std::vector<RecordingPlayable*> chain;
    chain.push_back(Add("top"));
    for (int i = 1; i < kMaxPlayableTraversalDepth + 10; ++i)
    {
        chain.push_back(Add("link"));
        ASSERT_TRUE(Playable::Connect(chain[i], 0, chain[i - 1], -1));
    }
    AddRecordingOutput(chain[0]);
    LogCapture log;
    graph.Evaluate(0.5);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // Depths 0 to the bound minus 1 are prepared, which makes as many playables as the bound says.
    EXPECT_EQ(chain[kMaxPlayableTraversalDepth - 1]->prepared, 1);
    EXPECT_EQ(chain[kMaxPlayableTraversalDepth]->prepared, 0);
}

// An input weight is held by the parent and a speed by the playable itself. For the leaf the
// weight is 0.5 * 0.5 = 0.25 and the speed 0.5 * 2.0 = 1.0; the top steps 0.25 * 0.5 = 0.125.
TEST_F(PlayableEvaluationTest, WeightsAndSpeedsMultiplyDownThePath)
{
    RecordingPlayable* top = Add("top");
    RecordingPlayable* middle = Add("middle");
    RecordingPlayable* leaf = Add("leaf");
    ASSERT_TRUE(Playable::Connect(middle, 0, top, -1));
    ASSERT_TRUE(Playable::Connect(leaf, 0, middle, -1));
    top->SetInputWeight(0, 0.5f);
    middle->SetInputWeight(0, 0.5f);
    top->SetSpeed(0.5);
    leaf->SetSpeed(2.0);
    AddRecordingOutput(top);
    graph.Evaluate(0.25);
    EXPECT_FLOAT_EQ(leaf->effectiveWeight, 0.25f);
    EXPECT_FLOAT_EQ(leaf->effectiveSpeed, 1.0f);
    EXPECT_DOUBLE_EQ(leaf->GetTime(), 0.25) << "the step delta times 1.0";
    EXPECT_DOUBLE_EQ(top->GetTime(), 0.125);
}

TEST_F(PlayableEvaluationTest, APausedPlayableStopsItsSubtreeAndHearsOfItOnce)
{
    RecordingPlayable* top = Add("top");
    RecordingPlayable* below = Add("below");
    ASSERT_TRUE(Playable::Connect(below, 0, top, -1));
    AddRecordingOutput(top);
    graph.Evaluate(0.1);
    top->SetPlayState(kPlayStatePaused);
    // Cleared after the state is set, so the expected lines show that the notifications come from
    // the next evaluation and not from SetPlayState.
    s_Log.clear();
    graph.Evaluate(0.1);
    graph.Evaluate(0.1);
    // The first paused evaluation brings the notifications, the second just its batch: the output
    // goes on processing although its source stands still. Both times stay at 0.1.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"top paused", "pause", "below paused", "batch of 1", "batch of 1"}));
    EXPECT_DOUBLE_EQ(top->GetTime(), 0.1);
    EXPECT_DOUBLE_EQ(below->GetTime(), 0.1);
    EXPECT_EQ(below->prepared, 1);
}

// Starting goes from the graph to the playable and stopping the other way round. The update in
// between adds no line, as the playable is already playing, and a second start after the stop
// repeats the first in full.
TEST_F(PlayableEvaluationTest, StopAndStartPassesDeliverTheirNotificationsInOrder)
{
    RecordingPlayable* top = Add("top");
    AddRecordingOutput(top);
    graph.PrepareOutputs(kFrameGraphStarted, 0, 0, 0.0);
    graph.PrepareOutputs(kFrameUpdate, 0, 0, 0.1);
    graph.PrepareOutputs(kFrameGraphStopped, 0, 0, 0.0);
    graph.PrepareOutputs(kFrameGraphStarted, 0, 0, 0.0);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"graph start", "top playing", "play", "top paused", "pause", "graph stop", "graph start", "top playing",
                                               "play"}));
    // A manual evaluation of a graph that was never played starts it on the first call only.
    PlayableGraph other;
    RecordingPlayable* lone = TOVAN_NEW(RecordingPlayable, kMemDirector)("lone");
    other.AddPlayable(*lone);
    RecordingOutput* output = TOVAN_NEW(RecordingOutput, kMemDirector)(&other);
    other.AddOutput(*output);
    output->SetSourcePlayable(lone);
    s_Log.clear();
    // A delta of 0 still starts the graph and processes its output; the second call finds it
    // started and just processes.
    other.Evaluate(0.0);
    other.Evaluate(0.0);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"graph start", "lone playing", "play", "batch of 1", "batch of 1"}));
}

TEST_F(PlayableEvaluationTest, OutputsSharingAProcessFunctionMakeOneBatch)
{
    RecordingPlayable* a = Add("a");
    RecordingPlayable* b = Add("b");
    AddRecordingOutput(a);
    AddRecordingOutput(b);
    // The cast is right because CreateScriptOutput made the target.
    ScriptPlayableOutput* script = static_cast<ScriptPlayableOutput*>(graph.CreateScriptOutput("Output").Target());
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetId(), ScriptOutputId("Output"));
    script->SetSourcePlayable(a);
    // Takes the start notifications, so that after the clear the second evaluation logs processing
    // alone.
    graph.Evaluate(0.1);
    s_Log.clear();
    graph.Evaluate(0.1);
    // Bucket 1 (the recording kind) before bucket 2 (scripts).
    EXPECT_EQ(s_Log, (std::vector<std::string>{"batch of 2", "process a"}));
}

TEST_F(PlayableEvaluationTest, OutputsAnswerForTheGraph)
{
    EXPECT_FALSE(graph.IsDone()) << "no outputs";
    {
        LogCapture log;
        graph.Evaluate(0.1);
        graph.PrepareOutputs(kFrameUpdate, 0, 0, 0.1);
        // Evaluate and a direct PrepareOutputs report it once each.
        EXPECT_EQ(log.Count("PlayableGraph being evaluated with no outputs. Playables will not be updated"), 2u);
    }
    RecordingPlayable* a = Add("a");
    RecordingOutput* first = AddRecordingOutput(a);
    // An output without a source counts as done, so whether the graph is done now depends on the
    // first output's playable.
    RecordingOutput* second = AddRecordingOutput(nullptr);
    EXPECT_EQ(graph.GetOutputCount(), 2);
    EXPECT_EQ(graph.GetOutput(1), second);
    EXPECT_EQ(graph.GetOutput(5), nullptr);
    EXPECT_EQ(graph.GetOutputCountByKind(1), 2);
    EXPECT_EQ(graph.GetOutputByKind(1, 1), second);
    EXPECT_EQ(graph.GetOutputByKind(3, 0), nullptr);
    EXPECT_TRUE(second->IsDone()) << "no source";
    EXPECT_FALSE(graph.IsDone());
    a->SetDone(true);
    EXPECT_TRUE(graph.IsDone());

    // A source of another kind is refused; the same target twice marks one change.
    RecordingPlayable kindOne("kind one");
    Playable onlyScripts(kPlayableOutputKindAny);
    EXPECT_TRUE(first->SetSourcePlayable(&onlyScripts));
    first->SetSourcePlayable(a);
    // Gathers the source changes made so far into one notification: the source was set three
    // times, to a, to onlyScripts and back to a. Setting the target twice adds one more, which
    // gives the 2 expected below.
    graph.NotifyOutputs();
    first->SetTarget(&kindOne);
    first->SetTarget(&kindOne);
    graph.NotifyOutputs();
    EXPECT_EQ(first->notified, 2);

    // A destroyed source answers null at once and is cleared at the next deletion.
    graph.DestroyPlayable(a->GetHandle());
    EXPECT_EQ(first->GetSourcePlayable(), nullptr);
    EXPECT_TRUE(first->GetSourceHandle().IsValid());
    graph.DestroyPendingPlayables();
    EXPECT_FALSE(first->GetSourceHandle().IsValid());
    EXPECT_EQ(first->GetSourceHandle(), PlayableHandle());
    graph.DestroyOutput(second->GetHandle());
    EXPECT_EQ(graph.GetOutputCount(), 1);
}

// A script output naming an input port of its source starts its processing at that input: the
// source itself and the other inputs are not processed, and a paused start processes nothing.
TEST_F(PlayableEvaluationTest, AScriptOutputOnAnInputPortProcessesBelowThatPortOnly)
{
    RecordingPlayable* source = Add("source");
    RecordingPlayable* first = Add("first");
    RecordingPlayable* second = Add("second");
    ASSERT_TRUE(Playable::Connect(first, 0, source, -1));
    ASSERT_TRUE(Playable::Connect(second, 0, source, -1));
    ScriptPlayableOutput* script = static_cast<ScriptPlayableOutput*>(graph.CreateScriptOutput("Port").Target());
    script->SetSourcePlayable(source);
    // Port 1 is the second playable, since connecting with -1 gave the inputs 0 and 1 in that
    // order.
    script->SetSourceInputPort(1);
    // Lets the start and state lines pass, so the log then holds processing alone.
    graph.Evaluate(0.1);
    s_Log.clear();
    graph.Evaluate(0.1);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"process second"}));
    second->SetPlayState(kPlayStatePaused);
    // Takes the pause notifications. The evaluation after the clear has none left to give, so an
    // empty log means that nothing was processed.
    graph.Evaluate(0.1);
    s_Log.clear();
    graph.Evaluate(0.1);
    EXPECT_TRUE(s_Log.empty());
}
