// The handle checks of script calls: which exception and message each handle state gets, that
// membership is answered and not enforced, and that connecting across graphs does nothing.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableArgumentChecks.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableScripts.h"
#include "Runtime/Director/Tests/PlayableScriptsForTests.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// What the raise function received, in order. Recording an exception does not throw, so the check
// under test carries on and its return value can be tested as well.
std::vector<std::pair<PlayableScriptException, std::string>> s_CheckRaised;

class PlayableArgumentChecks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_CheckRaised.clear();
        // The message is copied into a string, so it does not matter how long the caller's text
        // lives.
        UsePlayableScriptFunctions().raise = [](PlayableScriptException kind, const char* message) { s_CheckRaised.push_back({kind, message}); };
    }
    void TearDown() override { StopPlayableScriptFunctions(); }
    Playable* AddTo(PlayableGraph& graph)
    {
        Playable* playable = TOVAN_NEW(Playable, kMemDirector)();
        graph.AddPlayable(*playable);
        return playable;
    }
    // The one exception raised since the last call, or {-1, ""}.
    std::pair<int, std::string> TakeRaised()
    {
        // The kinds -1 and -2 are markers of this helper for none and for more than one. The
        // record is emptied in either case, so one row of a table cannot be blamed for the
        // exception of another.
        std::pair<int, std::string> one = {-1, ""};
        if (s_CheckRaised.size() == 1)
            one = {int(s_CheckRaised[0].first), s_CheckRaised[0].second};
        else if (!s_CheckRaised.empty())
            one = {-2, "more than one exception"};
        s_CheckRaised.clear();
        return one;
    }
};

// Makes a handle that has a node but the wrong version, the state left behind by a deleted object.
// The node is static because the returned handle points at it after the function ends; each Kind
// gets a node of its own.
template <int Kind>
PlayableHandleOf<Kind> DeadHandle()
{
    // A node whose version moved on since the handle was taken.
    static PlayableHandleNode node = {};
    node.version = 12;
    PlayableHandleOf<Kind> handle;
    handle.node = &node;
    handle.version = 11;
    return handle;
}

// Sets the version and leaves the node as the default constructor has it. A version different from
// the default handle's is what separates "is null" from "is invalid, use the Create method", so
// pass a nonzero one such as 5.
template <int Kind>
PlayableHandleOf<Kind> NullHandle(uint32_t version)
{
    PlayableHandleOf<Kind> handle;
    handle.version = version;
    return handle;
}
}

// Each handle type is tried in three states: default, null and deleted. The state picks the
// exception and the text, and scripts can see both, so the messages are compared word for word.
TEST_F(PlayableArgumentChecks, EachDeadHandleStateGetsItsOwnException)
{
    const int invalidOperation = kPlayableInvalidOperationException;
    const struct
    {
        const char* what;
        // The graph check returns the graph and the others a bool, so the graph rows compare with
        // nullptr to fit one signature.
        std::function<bool()> check;
        int kind;
        const char* message;
    } cases[] = {
        {"default graph", [] { return ValidatePlayableGraphHandle(PlayableGraphHandle()) != nullptr; }, invalidOperation,
            "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method."},
        {"null graph", [] { return ValidatePlayableGraphHandle(NullHandle<kPlayableGraphHandleKind>(5)) != nullptr; },
            kPlayableNullReferenceException,
            "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling methods on them."},
        {"deleted graph", [] { return ValidatePlayableGraphHandle(DeadHandle<kPlayableGraphHandleKind>()) != nullptr; }, invalidOperation,
            "This PlayableGraph is invalid. It may have been deleted."},
        {"default output", [] { return ValidatePlayableOutputHandle(PlayableOutputHandle()); }, invalidOperation,
            "This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method."},
        {"null output", [] { return ValidatePlayableOutputHandle(NullHandle<kPlayableOutputHandleKind>(5)); }, kPlayableNullReferenceException,
            "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling methods on them."},
        {"deleted output", [] { return ValidatePlayableOutputHandle(DeadHandle<kPlayableOutputHandleKind>()); }, invalidOperation,
            "This PlayableOutput is invalid. It may have been deleted."},
        // The version test comes first: even with null allowed, the default handle is refused.
        {"default playable", [] { return ValidatePlayableHandleArgument(PlayableHandle(), true); }, kPlayableArgumentException,
            "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method"},
        {"null playable", [] { return ValidatePlayableHandleArgument(NullHandle<kPlayableHandleKind>(5), false); },
            kPlayableArgumentNullException,
            "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them."},
        {"deleted playable", [] { return ValidatePlayableHandleArgument(DeadHandle<kPlayableHandleKind>(), true); }, invalidOperation,
            "The playable passed as an argument is invalid. It may have been deleted."},
    };
    for (const auto& c : cases)
    {
        // The check runs first and TakeRaised second, which ties the exception to this row; the
        // row's name is printed on failure.
        EXPECT_FALSE(c.check()) << c.what;
        const std::pair<int, std::string> raised = TakeRaised();
        EXPECT_EQ(raised.first, c.kind) << c.what;
        EXPECT_EQ(raised.second, c.message) << c.what;
    }
}

TEST_F(PlayableArgumentChecks, LiveHandlesPassAndNullPlayablesPassOnlyWhenAllowed)
{
    PlayableGraph graph;
    Playable* playable = AddTo(graph);
    EXPECT_EQ(ValidatePlayableGraphHandle(graph.GetHandle()), &graph);
    EXPECT_TRUE(ValidatePlayableHandleArgument(playable->GetHandle(), false));
    // The same handle is refused in the table above when null is not allowed.
    EXPECT_TRUE(ValidatePlayableHandleArgument(NullHandle<kPlayableHandleKind>(5), true));
    // One look after the three checks is enough: -1 means that the record is still empty.
    EXPECT_EQ(TakeRaised().first, -1);
}

// The handle is taken from a real graph, not built by hand, so this covers the graph's destructor:
// it has to move the version on, or the kept handle would still pass as live.
TEST_F(PlayableArgumentChecks, GraphHandleKeptPastItsGraphIsDeleted)
{
    PlayableGraphHandle kept;
    {
        PlayableGraph graph;
        kept = graph.GetHandle();
    }
    // The answer is "deleted" and not "null", as the handle still knows its node.
    EXPECT_EQ(ValidatePlayableGraphHandle(kept), nullptr);
    EXPECT_EQ(TakeRaised(), std::make_pair(int(kPlayableInvalidOperationException), std::string("This PlayableGraph is invalid. It may have been deleted.")));
}

// Asking about a playable of another graph is a question with the answer no, so nothing is raised.
// A dead handle is different and raises even here.
TEST_F(PlayableArgumentChecks, MembershipIsAnsweredAndConnectingAcrossGraphsDoesNothing)
{
    PlayableGraph a;
    PlayableGraph b;
    Playable* inA = AddTo(a);
    Playable* inB = AddTo(b);
    Playable* alsoInB = AddTo(b);
    EXPECT_TRUE(ValidatePlayableBelongsToGraph(b.GetHandle(), inB->GetHandle()));
    EXPECT_FALSE(ValidatePlayableBelongsToGraph(b.GetHandle(), inA->GetHandle()));
    EXPECT_EQ(TakeRaised().first, -1);

    // Both handles are live and only the graph of the first differs. The two ends are checked
    // afterwards because a connection made halfway would leave one of them pointing at the other.
    EXPECT_FALSE(ConnectPlayablesInGraph(b.GetHandle(), inA->GetHandle(), 0, inB->GetHandle(), -1));
    EXPECT_EQ(inB->GetInputCount(), 0);
    EXPECT_EQ(inA->GetOutput(0), nullptr);
    EXPECT_EQ(TakeRaised().first, -1) << "a playable of another graph is no error";

    // The same call with a playable of graph b succeeds, so the refusal above was due to
    // membership. Input port -1 adds a new input, which becomes number 0 here.
    EXPECT_TRUE(ConnectPlayablesInGraph(b.GetHandle(), alsoInB->GetHandle(), 0, inB->GetHandle(), -1));
    EXPECT_EQ(inB->GetInput(0), alsoInB);

    EXPECT_FALSE(ValidatePlayableBelongsToGraph(b.GetHandle(), DeadHandle<kPlayableHandleKind>()));
    EXPECT_EQ(TakeRaised().second, "The playable passed as an argument is invalid. It may have been deleted.");
}
