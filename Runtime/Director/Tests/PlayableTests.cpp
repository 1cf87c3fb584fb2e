// Playables: ports and weights, connections with their refusals, cycles refused, disconnecting
// the right output, and the time step in each wrap mode.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Director/Tests/PlayableScriptsForTests.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Kept outside the fixture because the script side takes plain function pointers, and a lambda
// converts to one only if it captures nothing.
std::vector<std::pair<PlayableScriptException, std::string>> s_Raised;

// Gives each test its own graph and a script side that records the exceptions raised. The script
// side is global, so TearDown must remove it or it would stay installed for later tests.
class PlayableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Raised.clear();
        // UsePlayableScriptFunctions clears both functions first, so behaviour stays null here and
        // behaviour callbacks do nothing.
        UsePlayableScriptFunctions().raise = [](PlayableScriptException kind, const char* message) { s_Raised.push_back({kind, message}); };
    }
    void TearDown() override { StopPlayableScriptFunctions(); }
    Playable* Add()
    {
        Playable* playable = TOVAN_NEW(Playable, kMemDirector)();
        graph.AddPlayable(*playable);
        return playable;
    }

    PlayableGraph graph;
};
}

TEST_F(PlayableTest, NewPlayablesHaveOneOutputAndNoInputs)
{
    Playable* p = Add();
    EXPECT_EQ(p->GetInputCount(), 0);
    EXPECT_EQ(p->GetOutputCount(), 1);
    // A port that does not exist answers -1, which cannot be confused with a stored weight because
    // negative weights are ignored.
    EXPECT_EQ(p->GetInputWeight(0), -1.0f);
    EXPECT_EQ(p->GetPlayState(), kPlayStatePlaying);
    EXPECT_EQ(p->GetWrapMode(), kDirectorWrapNone);
    EXPECT_EQ(p->GetFlags(), kPlayableConnectionsChanged);
    EXPECT_EQ(p->GetLastEffectivePlayState(), -1);

    p->SetInputCount(2);
    EXPECT_EQ(p->GetInputWeight(1), 0.0f);
    p->SetInputWeight(1, -0.5f);
    EXPECT_EQ(p->GetInputWeight(1), 0.0f) << "negative weights are ignored";
    // Port 5 does not exist while there are two inputs. Setting its weight raises nothing, so the
    // single exception counted below comes from the negative count.
    p->SetInputWeight(5, 0.5f);
    p->SetInputCount(-1);
    EXPECT_EQ(p->GetInputCount(), 2);
    ASSERT_EQ(s_Raised.size(), 1u);
    EXPECT_EQ(s_Raised[0].first, kPlayableArgumentException);
    EXPECT_EQ(s_Raised[0].second, "Playable Input Count cannot be a negative number.");
    // Past the first record's room the ports move to a larger one.
    p->SetInputCount(40);
    EXPECT_EQ(p->GetInputCount(), 40);
    EXPECT_EQ(p->GetInputWeight(39), 0.0f);
}

// Counts above the limit are refused like negative ones, on both sides, and change nothing; the
// limit itself is accepted.
TEST_F(PlayableTest, PortCountsAboveTheLimitAreRefused)
{
    Playable* p = Add();
    struct Case
    {
        bool inputs;
        int32_t count;
        bool refused;
    };
    // The refused input counts come before the accepted one, so they must leave the count at 0;
    // the refused output count must leave it at the initial 1.
    const Case cases[] = {
        {true, kMaxPlayablePortCount + 1, true},
        {true, INT32_MAX, true},
        {true, kMaxPlayablePortCount, false},
        {false, kMaxPlayablePortCount + 1, true},
        {false, kMaxPlayablePortCount, false},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, since the check below counts the exceptions of one call.
        s_Raised.clear();
        const int32_t before = c.inputs ? p->GetInputCount() : p->GetOutputCount();
        if (c.inputs)
            p->SetInputCount(c.count);
        else
            p->SetOutputCount(c.count);
        const int32_t after = c.inputs ? p->GetInputCount() : p->GetOutputCount();
        EXPECT_EQ(after, c.refused ? before : c.count) << c.count;
        ASSERT_EQ(s_Raised.size(), c.refused ? 1u : 0u) << c.count;
        if (c.refused)
        {
            // Counts that are too large are reported with the same text as negative ones.
            EXPECT_EQ(s_Raised[0].second, c.inputs ? "Playable Input Count cannot be a negative number." : "Playable Output Count cannot be a negative number.");
        }
    }
}

TEST_F(PlayableTest, ConnectionsAppendOrKeepTheirWeightAndRefuseOccupiedOutputs)
{
    Playable* a = Add();
    Playable* b = Add();
    Playable* c = Add();
    // An appended port starts at weight 1, while a port made by SetInputCount starts at 0.
    ASSERT_TRUE(Playable::Connect(a, 0, c, -1));
    EXPECT_EQ(c->GetInputWeight(0), 1.0f) << "an appended port";
    c->SetInputCount(2);
    // The value 0.25 is neither of the two starting weights, so a connection that reset the weight
    // would show.
    c->SetInputWeight(1, 0.25f);
    ASSERT_TRUE(Playable::Connect(b, 0, c, 1));
    EXPECT_EQ(c->GetInputWeight(1), 0.25f) << "an existing port keeps its weight";
    EXPECT_EQ(c->GetInput(1), b);

    LogCapture log;
    // The only output of a already leads to c. The refusal must come before b is given a new port,
    // so b still has no inputs.
    EXPECT_FALSE(Playable::Connect(a, 0, b, -1));
    EXPECT_EQ(log.Count("Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"), 1u);
    EXPECT_EQ(b->GetInputCount(), 0);
    Playable::Disconnect(c, 5);
    EXPECT_EQ(log.Count("Attempt to disconnect invalid input (5)"), 1u);

    // Disconnecting clears both ends, which frees the output of a for the connection to b below.
    Playable::Disconnect(c, 0);
    EXPECT_EQ(a->GetOutput(0), nullptr);
    EXPECT_EQ(c->GetInputWeight(0), 1.0f) << "a disconnected input's weight is reset";
    EXPECT_TRUE(Playable::Connect(a, 0, b, -1)) << "free again";
}

TEST_F(PlayableTest, ACycleIsRefusedAndTheGraphStaysWalkable)
{
    Playable* a = Add();
    Playable* b = Add();
    ASSERT_TRUE(Playable::Connect(a, 0, b, -1));
    // Output 1 has to exist and be free, so that the first refusal below can come only from the
    // cycle.
    b->SetOutputCount(2);
    LogCapture log;
    EXPECT_FALSE(Playable::Connect(b, 1, a, -1)) << "b already reads a";
    EXPECT_FALSE(Playable::Connect(a, 0, a, -1)) << "a playable cannot feed itself";
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
    EXPECT_EQ(a->GetInputCount(), 0);
    EXPECT_EQ(b->GetOutput(1), nullptr) << "nothing half-made";
    // With propagation on, a time set on b is passed down to its input a. Had a refused connection
    // left a link from b back into a, this walk would have no end.
    a->SetPropagateSetTime(true);
    b->SetPropagateSetTime(true);
    b->SetTime(2.0);
    EXPECT_EQ(a->GetTime(), 2.0);
}

// A source with two outputs disconnected where its second output leads keeps its first.
TEST_F(PlayableTest, DisconnectClearsOnlyTheSourcesPortThatNamedThePlayable)
{
    Playable* source = Add();
    Playable* first = Add();
    Playable* second = Add();
    source->SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(source, 0, first, -1));
    ASSERT_TRUE(Playable::Connect(source, 1, second, -1));
    // The input number and the output number differ here: input 0 of second is fed by output 1 of
    // source. Clearing the source's output by the input's number would cut off first instead.
    Playable::Disconnect(second, 0);
    EXPECT_EQ(source->GetOutput(0), first);
    EXPECT_EQ(source->GetOutput(1), nullptr);
    // The second playable goes; no port of the source may still name it.
    graph.DestroyPlayable(second->GetHandle());
    graph.DestroyPendingPlayables();
    // This walks both outputs of source after second has been deleted. A pointer left in output 1
    // would be followed into freed memory.
    source->DisconnectAllOutputs();
    EXPECT_EQ(first->GetInput(0), nullptr);
    EXPECT_EQ(graph.GetPlayableCount(), 2);
}

TEST_F(PlayableTest, ReservedPortsCountAsConnectedAndRefuseInputs)
{
    Playable* a = Add();
    Playable* b = Add();
    // The reserved value occupies the output without naming a real playable. That is enough to
    // take a out of the roots, so only b is counted.
    ASSERT_TRUE(Playable::Connect(a, 0, kReservedPlayablePort, 0));
    EXPECT_EQ(graph.GetRootPlayableCount(), 1) << "a feeds something";
    EXPECT_TRUE(Playable::Connect(a, 0, b, -1)) << "an output connection may overwrite the reserved value";
    b->SetInputCount(2);
    ASSERT_TRUE(Playable::Connect(nullptr, 0, b, 1));
    // The two sides differ: an output holding the reserved value may be given a real connection,
    // but an input holding it refuses a playable.
    EXPECT_TRUE(b->SetInputConnection(kReservedPlayablePort, 1));
    EXPECT_FALSE(b->SetInputConnection(a, 1)) << "the reserved value refuses an input";
}

TEST_F(PlayableTest, TimeStepsFollowTheWrapMode)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        double duration, time, delta, expected;
        uint8_t timeFlags;
        bool done;
    };
    // The first, third and fourth cases step past the end: 1.5 + 1.0 = 2.5 against a duration of
    // 2.0, which loops to 0.5 or clamps to 2.0. A loop with duration 0 lands on 0. Hold reports
    // the end through its time flag, and only the none mode becomes done.
    const Case cases[] = {
        {"loop wraps", kDirectorWrapLoop, 2.0, 1.5, 1.0, 0.5, kPlayableTimeLooped, false},
        {"loop of no length", kDirectorWrapLoop, 0.0, 1.5, 1.0, 0.0, kPlayableTimeLooped, false},
        {"hold clamps", kDirectorWrapHold, 2.0, 1.5, 1.0, 2.0, kPlayableTimeReachedEnd, false},
        {"none clamps and is done", kDirectorWrapNone, 2.0, 1.5, 1.0, 2.0, 0, true},
        {"none before the end", kDirectorWrapNone, 2.0, 0.5, 1.0, 1.5, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Playable* p = Add();
        p->SetWrapMode(c.mode);
        p->SetDuration(c.duration);
        p->SetTime(c.time);
        // A time set explicitly is kept by the next step, so an empty step uses that up first.
        // Without it the step by c.delta would leave the time at c.time.
        p->AdvanceTime(0.0);
        p->AdvanceTime(c.delta);
        EXPECT_DOUBLE_EQ(p->GetTime(), c.expected);
        EXPECT_DOUBLE_EQ(p->GetPreviousTime(), c.time);
        EXPECT_EQ(p->GetTimeFlags(), c.timeFlags);
        EXPECT_EQ(p->IsDone(), c.done);
    }
}

TEST_F(PlayableTest, AnExplicitTimeSurvivesOneStep)
{
    Playable* p = Add();
    // The first step of 0.5 is spent on keeping 3.0, and the second one moves the time to 3.5.
    p->SetTime(3.0);
    p->AdvanceTime(0.5);
    EXPECT_EQ(p->GetTime(), 3.0);
    EXPECT_EQ(p->GetFlags() & kPlayableTimeAdvanced, 0) << "the step reports no advance";
    p->AdvanceTime(0.5);
    EXPECT_EQ(p->GetTime(), 3.5);
    EXPECT_NE(p->GetFlags() & kPlayableTimeAdvanced, 0);
}
