// Graphs: their starting state, roots, and the two-step destruction of playables and subgraphs.
#include <gtest/gtest.h>
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The tests delete none of these pointers themselves. Removal goes through the graph, so a
// returned pointer must not be used once DestroyPendingPlayables has deleted its playable.
Playable* AddTo(PlayableGraph& graph)
{
    Playable* playable = TOVAN_NEW(Playable, kMemDirector)();
    graph.AddPlayable(*playable);
    return playable;
}
}

TEST(PlayableGraph, NewGraphStartsEmptyStoppedAndMultithreaded)
{
    PlayableGraph graph;
    EXPECT_EQ(graph.GetTimeUpdateMode(), kDirectorUpdateDSPClock);
    EXPECT_EQ(graph.GetFrameCounter(), 3735928559ull);
    EXPECT_EQ(graph.GetUpdatePass(), 2);
    EXPECT_EQ(graph.GetPlayableCount(), 0);
    EXPECT_EQ(graph.GetLastDeltaTime(), 0.0);
    // The flags are compared whole, so one more default bit in a new graph fails here.
    EXPECT_EQ(graph.GetFlags(), kPlayableGraphMultithreaded | kPlayableGraphRootsStale);
    EXPECT_EQ(graph.GetPendingDestroy().get_memory_label(), kMemDirector);
    EXPECT_FALSE(graph.GetResolver().HasHandle());
    EXPECT_EQ(graph.GetRootPlayableCount(), 0);
    // An index past the last root answers a default handle.
    EXPECT_EQ(graph.GetRootPlayable(0), PlayableHandle());
    const PlayableGraphHandle handle = graph.GetHandle();
    EXPECT_EQ(handle.Target(), &graph);
}

TEST(PlayableGraph, RootsAreThePlayablesThatFeedNothing)
{
    PlayableGraph graph;
    Playable* a = AddTo(graph);
    Playable* b = AddTo(graph);
    Playable* c = AddTo(graph);
    // Input -1 appends a port to c. Playable a now feeds c and drops out of the roots, which
    // leaves b and c in the order they were added.
    ASSERT_TRUE(Playable::Connect(a, 0, c, -1));
    ASSERT_EQ(graph.GetRootPlayableCount(), 2);
    EXPECT_EQ(graph.GetRootPlayable(0).Target(), b);
    EXPECT_EQ(graph.GetRootPlayable(1).Target(), c);
    EXPECT_EQ(graph.GetRootPlayable(2), PlayableHandle());
    graph.DestroyPlayable(b->GetHandle());
    EXPECT_EQ(graph.GetRootPlayableCount(), 1) << "a destroyed playable is no root, even before it is deleted";
    // Destroying c also cuts its connection from a, so c leaves the roots while a joins them and
    // the count stays 1.
    graph.DestroyPlayable(c->GetHandle());
    ASSERT_EQ(graph.GetRootPlayableCount(), 1);
    EXPECT_EQ(graph.GetRootPlayable(0).Target(), a) << "disconnected from what it fed";
}

TEST(PlayableGraph, DestroyingASubgraphTakesEveryPlayableItReads)
{
    PlayableGraph graph;
    Playable* leaf = AddTo(graph);
    Playable* middle = AddTo(graph);
    Playable* top = AddTo(graph);
    Playable* other = AddTo(graph);
    ASSERT_TRUE(Playable::Connect(leaf, 0, middle, -1));
    ASSERT_TRUE(Playable::Connect(middle, 0, top, -1));
    // The chain is leaf, middle, top, other. Destruction follows the inputs down from top, so
    // three playables are queued, and other, which reads top, survives with its input cleared.
    ASSERT_TRUE(Playable::Connect(top, 0, other, -1));
    // Taken while leaf still exists: after the deletion only the handle may be asked, not the
    // pointer.
    const PlayableHandle leafHandle = leaf->GetHandle();
    graph.DestroySubgraph(top->GetHandle());
    EXPECT_EQ(graph.GetPendingDestroy().size(), 3u);
    EXPECT_EQ(other->GetInput(0), nullptr);
    graph.DestroyPendingPlayables();
    EXPECT_EQ(graph.GetPlayableCount(), 1);
    EXPECT_FALSE(leafHandle.IsValid());
    EXPECT_TRUE(graph.GetPendingDestroy().empty());
    graph.DestroySubgraph(leafHandle);
    EXPECT_EQ(graph.GetPlayableCount(), 1) << "an invalid handle changes nothing";
}
