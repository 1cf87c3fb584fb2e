// Handles and their pools: a handle dies with its object and stays dead when the node is reused;
// the spare nodes of the module's start carry a version of their own; ports records grow by
// class and refill between frames.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Director/PlayablePorts.h"
#include "Runtime/Memory/MemoryMacros.h"

TEST(PlayableHandles, AHandleStaysInvalidWhenItsNodeIsReused)
{
    PlayableGraph graph;
    Playable* first = TOVAN_NEW(Playable, kMemDirector)();
    graph.AddPlayable(*first);
    const PlayableHandle kept = first->GetHandle();
    EXPECT_EQ(first->GetHandle(), kept) << "one node per object";
    EXPECT_EQ(kept.Target(), first);
    graph.DestroyPlayable(kept);
    // Destruction only queues the playable, so its node keeps its version until
    // DestroyPendingPlayables runs.
    EXPECT_TRUE(kept.IsValid()) << "queued, not yet deleted";
    graph.DestroyPendingPlayables();
    EXPECT_FALSE(kept.IsValid());
    EXPECT_EQ(kept.Target(), nullptr);

    Playable* second = TOVAN_NEW(Playable, kMemDirector)();
    graph.AddPlayable(*second);
    const PlayableHandle fresh = second->GetHandle();
    EXPECT_EQ(fresh.node, kept.node) << "the released node is the first one taken again";
    // The node's version has gone up by one since kept was taken. Both handles name the same node,
    // but kept holds the older version and so can never be mistaken for the second playable's
    // handle.
    EXPECT_EQ(fresh.version, kept.version + 1);
    EXPECT_FALSE(kept.IsValid());
    EXPECT_TRUE(fresh.IsValid());
}

TEST(PlayableHandles, SpareNodesOfTheStartCarryVersionElevenAndLaterOnesTen)
{
    // The pools are rebuilt because nodes that earlier tests released would come back with raised
    // versions.
    DestroyPlayableHandlePools();
    CreatePlayableHandlePools();
    std::vector<PlayableHandleNode*> nodes;
    // The bound is inclusive to take one node more than the pool made ahead, so the last
    // allocation has to create a new one.
    for (int32_t i = 0; i <= kPrecreatedPlayableHandleNodes; ++i)
        nodes.push_back(AllocatePlayableHandleNode(kPlayableHandleKind));
    for (int32_t i = 0; i < kPrecreatedPlayableHandleNodes; ++i)
        EXPECT_EQ(nodes[size_t(i)]->version, kPrecreatedHandleVersion) << i;
    EXPECT_EQ(nodes.back()->version, kNewHandleVersion);
    PlayableHandleNode* graphNode = AllocatePlayableHandleNode(kPlayableGraphHandleKind);
    EXPECT_EQ(graphNode->version, kNewHandleVersion) << "only playable nodes are made ahead";
    ReleasePlayableHandleNode(kPlayableGraphHandleKind, graphNode);
    // A released node goes back to its pool and is not freed, which is why the last one's version
    // can still be read below.
    for (PlayableHandleNode* node : nodes)
        ReleasePlayableHandleNode(kPlayableHandleKind, node);
    EXPECT_EQ(nodes.back()->version, kNewHandleVersion + 1);
}

TEST(PlayablePorts, TheLargestClassDoublesInPlaceAndOthersMoveUp)
{
    // A fresh pool: a largest record that an earlier test grew goes back to it at its grown size.
    DestroyPlayablePortPool();
    PlayablePorts* ports = TakePlayablePorts(0);
    EXPECT_EQ(ports->inputs.capacity(), 4u);
    ports->inputs.push_back(PlayablePort{0.5f, nullptr});
    // The record moves from class 0 to class 1, from room for 4 ports to room for 8, and its
    // entries come along. The old pointer is given up here: only the returned record is used and
    // handed back.
    PlayablePorts* grown = GrowPlayablePorts(ports);
    EXPECT_EQ(grown->sizeClass, 1);
    EXPECT_EQ(grown->inputs.capacity(), 8u);
    ASSERT_EQ(grown->inputs.size(), 1u);
    EXPECT_EQ(grown->inputs[0].weight, 0.5f);
    ReturnPlayablePorts(grown);

    // There is no class above the last one, so growing keeps the same record and doubles both of
    // its arrays from 64 to 128.
    PlayablePorts* largest = TakePlayablePorts(kPlayablePortClassCount - 1);
    EXPECT_EQ(largest->inputs.capacity(), 64u);
    EXPECT_EQ(GrowPlayablePorts(largest), largest);
    EXPECT_EQ(largest->inputs.capacity(), 128u);
    EXPECT_EQ(largest->outputs.capacity(), 128u);
    ReturnPlayablePorts(largest);
}

TEST(PlayablePorts, ADrainedClassIsRefilledWithAsManyAsItCreated)
{
    DestroyPlayablePortPool();
    CreatePlayablePortPool();
    // Later counts are compared with this one, so the test needs no assumption that nothing is in
    // use at the start.
    const int32_t before = PlayablePortsInUse();
    std::vector<PlayablePorts*> taken;
    // Class 2 has no spares in a fresh pool, so each of the three takes creates a record.
    for (int i = 0; i < 3; ++i)
        taken.push_back(TakePlayablePorts(2));
    EXPECT_EQ(PlayablePortsCreated(2), 3);
    EXPECT_EQ(PlayablePortsInUse(), before + 3);
    TopUpPlayablePorts();
    EXPECT_EQ(PlayablePortsCreated(2), 6) << "three spares for the three created";
    for (int i = 0; i < 3; ++i)
        taken.push_back(TakePlayablePorts(2));
    EXPECT_EQ(PlayablePortsCreated(2), 6) << "the spares serve the next frame without allocating";
    // The three spares are used up again, yet nothing is made: the top-up goes by the records
    // created since the previous one, not by how many spares are left.
    TopUpPlayablePorts();
    EXPECT_EQ(PlayablePortsCreated(2), 6) << "nothing was created since the last top-up";
    for (PlayablePorts* ports : taken)
        ReturnPlayablePorts(ports);
    EXPECT_EQ(PlayablePortsInUse(), before);
}
