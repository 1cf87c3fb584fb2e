#include <gtest/gtest.h>
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

TEST(PlayableGraph, NewGraphStartsEmptyAndStopped)
{
    PlayableGraph* graph = TOVAN_NEW_ALIGNED(PlayableGraph, kMemDirector, 16)();
    EXPECT_EQ(graph->GetGraphListLink().previous, nullptr);
    EXPECT_EQ(graph->GetGraphListLink().next, nullptr);
    EXPECT_EQ(graph->GetHandleNode(), nullptr);
    EXPECT_EQ(graph->GetTimeUpdateMode(), 0);
    EXPECT_EQ(graph->GetFrameCounter(), 0xdeadbeefull);
    EXPECT_EQ(graph->GetListIndex(), 2);
    EXPECT_EQ(graph->GetPlayableCount(), 0);
    EXPECT_EQ(graph->GetLastTimeStep(), 0.0);
    EXPECT_TRUE(graph->GetPlayables().empty());
    EXPECT_TRUE(graph->GetOutputs().empty());
    EXPECT_TRUE(graph->GetPlayablesToDestroy().empty());
    EXPECT_TRUE(graph->GetRootPlayables().empty());
    EXPECT_EQ(graph->GetPlayablesToDestroy().get_memory_label(), kMemDirector);
    EXPECT_EQ(graph->GetRootPlayables().get_memory_label(), kMemDirector);
    EXPECT_FALSE(graph->IsPlaying());
    EXPECT_FALSE(graph->IsDestructionRequested());
    EXPECT_TRUE(graph->IsInFirstListFamily());
    EXPECT_TRUE(graph->AreRootPlayablesDirty());
    EXPECT_EQ(graph->GetManagedHandle().handle, -1);
    EXPECT_EQ(graph->GetManagedHandle().kind, 0);
    EXPECT_EQ(graph->GetManagedHandle().cachedObject, nullptr);
    TOVAN_DELETE(graph, kMemDirector);
}
