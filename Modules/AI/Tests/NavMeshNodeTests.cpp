/*
 * Checks the node pool, queue and reference hash on their own, without a navmesh. The pool finds
 * or makes a node per reference until it is full, and the queue hands nodes back by lowest total.
 */
#include <gtest/gtest.h>
#include "Modules/AI/NavMesh/NavMeshNode.h"

using namespace Tovan;

TEST(NavMeshNodePool, FindsExistingNodesAndRefusesNewOnesWhenFull)
{
    NavMeshNodePool pool(4, 2);
    NavMeshNode* first = pool.GetNode(11);
    ASSERT_NE(first, nullptr);
    first->cost = 3.0f;
    EXPECT_EQ(pool.GetNode(11), first);
    EXPECT_EQ(first->cost, 3.0f);
    // With 11 already in, these three fill the pool's four places, so 15 is refused while 13 can
    // still be found.
    for (NavMeshPolyRef ref : {12, 13, 14})
        ASSERT_NE(pool.GetNode(ref), nullptr);
    EXPECT_EQ(pool.GetNode(15), nullptr);
    EXPECT_EQ(pool.GetNode(13), pool.FindNode(13));
    EXPECT_NE(pool.FindNode(13), nullptr);

    pool.Clear();
    EXPECT_EQ(pool.FindNode(11), nullptr);
    EXPECT_EQ(pool.GetNodeCount(), 0);
}

TEST(NavMeshNodeQueue, PopsByTotalAndKeepsEqualTotalsInPushOrder)
{
    NavMeshNode nodes[5] = {};
    const float totals[5] = {3.0f, 1.0f, 2.0f, 1.0f, 0.5f};
    NavMeshNodeQueue queue(5);
    for (int i = 0; i < 5; ++i)
    {
        nodes[i].total = totals[i];
        nodes[i].id = NavMeshPolyRef(i);
        queue.Push(&nodes[i]);
    }
    // A decreased total moves up.
    nodes[0].total = 0.25f;
    queue.Modify(&nodes[0]);
    // The totals are now 0.25, 1, 2, 1 and 0.5. Nodes 1 and 3 tie at 1, and 1 was pushed first.
    const NavMeshPolyRef expected[5] = {0, 4, 1, 3, 2};
    for (NavMeshPolyRef id : expected)
    {
        ASSERT_FALSE(queue.Empty());
        EXPECT_EQ(queue.Pop()->id, id);
    }
    EXPECT_TRUE(queue.Empty());
}

TEST(NavMeshNodePool, HashSpreadsReferencesOverTheBuckets)
{
    // The same reference always lands in the same bucket; neighbouring references do not all
    // share one.
    int used[8] = {};
    // The mask keeps the low three bits, one of 8 buckets.
    for (NavMeshPolyRef ref = 0; ref < 64; ++ref)
        ++used[HashNavMeshRef(ref) & 7];
    for (int bucket : used)
        EXPECT_GT(bucket, 0);
    EXPECT_EQ(HashNavMeshRef(12345), HashNavMeshRef(12345));
}
