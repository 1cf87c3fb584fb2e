/*
 * Tests the dynamic box tree and the broad phase built on it without a physics world. Boxes go in
 * as proxies, and small recorder structs receive the callbacks of queries, ray casts and pair
 * updates. The tree stores each box enlarged by 0.1 on every side, and much of the expected
 * arithmetic follows from that margin. In the broad phase, creating, moving or touching a proxy
 * buffers it, and UpdatePairs turns the buffered proxies into pairs.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "External/Physics2DKit/BroadPhase.h"

using namespace Physics2DKit;

namespace
{
b2AABB BoxAt(float x, float y, float half = 0.5f)
{
    return {b2Vec2(x - half, y - half), b2Vec2(x + half, y + half)};
}

struct CollectingQuery
{
    bool QueryCallback(int32_t proxyId)
    {
        // The id is stored before the answer is given, so a query that stops at once still leaves
        // one entry.
        found.push_back(proxyId);
        return keepGoing;
    }
    std::vector<int32_t> found;
    bool keepGoing = true;
};

struct ClippingRayCast
{
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        visited.push_back(proxyId);
        return answer;
    }
    std::vector<int32_t> visited;
    // A negative answer leaves the ray as it is, 0 ends the cast, and a positive value becomes the
    // new maximum fraction.
    float answer = -1.0f;
};

struct PairRecorder
{
    // The arguments are the user data pointers given to CreateProxy, which lets the tests
    // recognise proxies by address.
    void AddPair(void* a, void* b) { pairs.emplace_back(a, b); }
    std::vector<std::pair<void*, void*>> pairs;
};
}

TEST(Physics2DDynamicTree, SeventeenthNodeGrowsThePoolToThirtyTwoWithOldIdsKept)
{
    b2DynamicTree tree;
    EXPECT_EQ(tree.GetNodeCapacity(), 16);
    // Eight leaves and seven internal nodes, then the ninth leaf needs two more nodes.
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 8; ++i)
        ids.push_back(tree.CreateProxy(BoxAt(3.0f * float(i), 0.0f), nullptr));
    EXPECT_EQ(tree.GetNodeCount(), 15);
    EXPECT_EQ(tree.GetNodeCapacity(), 16);
    // The new leaf takes the 16th node and its parent needs a 17th, which doubles the pool.
    ids.push_back(tree.CreateProxy(BoxAt(24.0f, 0.0f), nullptr));
    EXPECT_EQ(tree.GetNodeCapacity(), 32);
    // Reading each box through its old id shows that growth kept the nodes in place: leaf i starts
    // at 3i - 0.5 - 0.1.
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(tree.GetFatAABB(ids[i]).lowerBound.x, 3.0f * float(i) - 0.6f);
    tree.Validate();
    EXPECT_LE(tree.GetMaxBalance(), 1);
}

TEST(Physics2DDynamicTree, MoveInsideTheFatBoxChangesNothing)
{
    b2DynamicTree tree;
    const int32_t id = tree.CreateProxy(BoxAt(0.0f, 0.0f), nullptr);
    const b2AABB fat = tree.GetFatAABB(id);
    // The moved box spans -0.45 to 0.55 in x, still within the stored -0.6 to 0.6, so the tree is
    // left alone and the result is false.
    EXPECT_FALSE(tree.MoveProxy(id, BoxAt(0.05f, -0.05f), b2Vec2(0.05f, -0.05f)));
    EXPECT_EQ(tree.GetFatAABB(id).lowerBound, fat.lowerBound);
    EXPECT_EQ(tree.GetFatAABB(id).upperBound, fat.upperBound);
}

TEST(Physics2DDynamicTree, MoveStretchesTheFatBoxAlongTwiceTheDisplacement)
{
    b2DynamicTree tree;
    const int32_t id = tree.CreateProxy(BoxAt(0.0f, 0.0f), nullptr);
    const b2AABB tight = BoxAt(-1.0f, 0.5f);
    EXPECT_TRUE(tree.MoveProxy(id, tight, b2Vec2(-1.0f, 0.5f)));
    const b2AABB& fat = tree.GetFatAABB(id);
    // Twice the displacement is (-2, 1), and each axis stretches only on the side it moves
    // towards. In x the lower bound drops by 0.1 + 2 and the upper gains just the margin; in y the
    // upper bound gains 0.1 + 1.
    EXPECT_NEAR(fat.lowerBound.x, tight.lowerBound.x - 2.1f, 1e-6f);
    EXPECT_NEAR(fat.upperBound.x, tight.upperBound.x + 0.1f, 1e-6f);
    EXPECT_NEAR(fat.lowerBound.y, tight.lowerBound.y - 0.1f, 1e-6f);
    EXPECT_NEAR(fat.upperBound.y, tight.upperBound.y + 1.1f, 1e-6f);
}

TEST(Physics2DDynamicTree, ShiftOriginMovesEveryBoxIncludingFreeSlots)
{
    b2DynamicTree tree;
    tree.CreateProxy(BoxAt(0.0f, 0.0f), nullptr);
    const int32_t gone = tree.CreateProxy(BoxAt(5.0f, 0.0f), nullptr);
    // Removing the leaf also frees the parent that joined the two, so the pool now holds released
    // slots next to the one in use.
    tree.DestroyProxy(gone);
    std::vector<b2AABB> before;
    for (int32_t i = 0; i < tree.GetNodeCapacity(); ++i)
        before.push_back(tree.GetNode(i).aabb);
    tree.ShiftOrigin(b2Vec2(10.0f, 0.0f));
    for (int32_t i = 0; i < tree.GetNodeCapacity(); ++i)
    {
        // Exact equality holds because the expectation repeats the same float subtraction.
        EXPECT_EQ(tree.GetNode(i).aabb.lowerBound.x, before[i].lowerBound.x - 10.0f) << i;
        EXPECT_EQ(tree.GetNode(i).aabb.upperBound.x, before[i].upperBound.x - 10.0f) << i;
        EXPECT_EQ(tree.GetNode(i).aabb.lowerBound.y, before[i].lowerBound.y) << i;
    }
}

TEST(Physics2DDynamicTree, DestroyingTheOnlyProxyEmptiesTheTree)
{
    b2DynamicTree tree;
    const int32_t id = tree.CreateProxy(BoxAt(0.0f, 0.0f), nullptr);
    EXPECT_GT(tree.GetAreaRatio(), 0.0f);
    tree.DestroyProxy(id);
    EXPECT_EQ(tree.GetHeight(), 0);
    // An empty tree has no root area to divide by, so the ratio has to be 0 by rule.
    EXPECT_EQ(tree.GetAreaRatio(), 0.0f);
    EXPECT_EQ(tree.GetNodeCount(), 0);
}

TEST(Physics2DDynamicTree, QueriesAndRayCastsFollowTheirCallbacks)
{
    b2DynamicTree tree;
    for (int32_t i = 0; i < 10; ++i)
        tree.CreateProxy(BoxAt(2.0f * float(i), 0.0f), nullptr);
    CollectingQuery all;
    tree.Query(&all, {b2Vec2(-1.0f, -1.0f), b2Vec2(20.0f, 1.0f)});
    EXPECT_EQ(all.found.size(), 10u);
    CollectingQuery first;
    first.keepGoing = false;
    tree.Query(&first, {b2Vec2(-1.0f, -1.0f), b2Vec2(20.0f, 1.0f)});
    EXPECT_EQ(first.found.size(), 1u);
    CollectingQuery touching;
    // The fat boxes reach 0.6 from each centre: a box at 2.6 touches the second one only.
    tree.Query(&touching, {b2Vec2(2.6f, 0.0f), b2Vec2(2.6f, 0.0f)});
    // Boxes that share just an edge count as overlapping: the second fat box ends at 2.6 and the
    // third starts at 3.4.
    EXPECT_EQ(touching.found.size(), 1u);

    const b2RayCastInput ray = {b2Vec2(-5.0f, 0.0f), b2Vec2(25.0f, 0.0f), 1.0f};
    ClippingRayCast untouched;
    tree.RayCast(&untouched, ray);
    EXPECT_EQ(untouched.visited.size(), 10u);
    ClippingRayCast stop;
    stop.answer = 0.0f;
    tree.RayCast(&stop, ray);
    EXPECT_EQ(stop.visited.size(), 1u);
    // Clipped at the ray's start: only leaves whose fat box holds the start remain reachable.
    ClippingRayCast clip;
    // The first leaf visited cuts the ray to -5 + 0.01 x 30 = -4.7, while the nearest fat box
    // starts at -0.6.
    clip.answer = 0.01f;
    tree.RayCast(&clip, ray);
    EXPECT_LT(clip.visited.size(), 10u);
}

TEST(Physics2DDynamicTree, RebuildKeepsEveryLeaf)
{
    b2DynamicTree tree;
    for (int32_t i = 0; i < 40; ++i)
        tree.CreateProxy(BoxAt(float(i % 7) * 1.5f, float(i / 7) * 1.5f), nullptr);
    tree.RebuildBottomUp();
    CollectingQuery all;
    tree.Query(&all, {b2Vec2(-10.0f, -10.0f), b2Vec2(100.0f, 100.0f)});
    EXPECT_EQ(all.found.size(), 40u);
    // A binary tree with 40 leaves has 39 internal nodes.
    EXPECT_EQ(tree.GetNodeCount(), 79);
}

TEST(Physics2DBroadPhase, TwoMovedOverlappingProxiesGiveOnePairSmallerIdFirst)
{
    b2BroadPhase broadPhase;
    int a = 0, b = 0;
    const int32_t idA = broadPhase.CreateProxy(BoxAt(0.0f, 0.0f), &a);
    const int32_t idB = broadPhase.CreateProxy(BoxAt(0.5f, 0.0f), &b);
    ASSERT_LT(idA, idB);
    PairRecorder recorder;
    broadPhase.UpdatePairs(&recorder);
    // Both proxies are buffered and each finds the other, yet the pair is reported once.
    ASSERT_EQ(recorder.pairs.size(), 1u);
    EXPECT_EQ(recorder.pairs[0].first, &a);
    EXPECT_EQ(recorder.pairs[0].second, &b);

    // Both leave their fat boxes and stay overlapping: still one pair.
    broadPhase.MoveProxy(idB, BoxAt(3.0f, 0.0f), b2Vec2(2.5f, 0.0f));
    // The larger id was moved first, so the order within the pair must come from the ids and not
    // from the order of the moves.
    broadPhase.MoveProxy(idA, BoxAt(2.5f, 0.0f), b2Vec2(2.5f, 0.0f));
    recorder.pairs.clear();
    broadPhase.UpdatePairs(&recorder);
    ASSERT_EQ(recorder.pairs.size(), 1u);
    EXPECT_EQ(recorder.pairs[0].first, &a);

    // A move inside the fat box is not re-paired; touching it is.
    broadPhase.MoveProxy(idA, BoxAt(2.52f, 0.0f), b2Vec2(0.02f, 0.0f));
    recorder.pairs.clear();
    broadPhase.UpdatePairs(&recorder);
    EXPECT_TRUE(recorder.pairs.empty());
    // Touching buffers the proxy without changing its box, which is how an existing overlap is
    // offered again.
    broadPhase.TouchProxy(idA);
    broadPhase.UpdatePairs(&recorder);
    EXPECT_EQ(recorder.pairs.size(), 1u);
}

TEST(Physics2DBroadPhase, DestroyedAndLoneProxiesGiveNoPair)
{
    b2BroadPhase broadPhase;
    int a = 0, b = 0;
    broadPhase.CreateProxy(BoxAt(0.0f, 0.0f), &a);
    PairRecorder recorder;
    broadPhase.UpdatePairs(&recorder);
    EXPECT_TRUE(recorder.pairs.empty());
    const int32_t idB = broadPhase.CreateProxy(BoxAt(0.2f, 0.0f), &b);
    // Destroying the proxy must also take it out of the move buffer, or the next update would
    // query a freed node.
    broadPhase.DestroyProxy(idB);
    broadPhase.UpdatePairs(&recorder);
    EXPECT_TRUE(recorder.pairs.empty());
    EXPECT_EQ(broadPhase.GetProxyCount(), 1);
}

TEST(Physics2DBroadPhase, BuffersGrowWithoutLosingEntries)
{
    b2BroadPhase broadPhase;
    // The vector has its full size from the start, so the addresses handed out as user data stay
    // valid.
    std::vector<int> tags(20);
    // Twenty proxies in one spot: twenty buffered moves and 190 distinct pairs.
    for (int& tag : tags)
        broadPhase.CreateProxy(BoxAt(0.0f, 0.0f), &tag);
    EXPECT_EQ(broadPhase.GetMoveCapacity(), 32);
    PairRecorder recorder;
    broadPhase.UpdatePairs(&recorder);
    EXPECT_EQ(recorder.pairs.size(), 190u);
    // Each of the 20 x 19 / 2 = 190 pairs is found from both sides, so the buffer holds 380
    // entries before duplicates are dropped.
    EXPECT_GE(broadPhase.GetPairCapacity(), 380);
    for (const auto& pair : recorder.pairs)
        EXPECT_LT(static_cast<int*>(pair.first) - tags.data(), static_cast<int*>(pair.second) - tags.data());
}
