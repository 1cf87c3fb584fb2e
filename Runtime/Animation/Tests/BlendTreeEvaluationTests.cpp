/*
 * Checks how blend trees turn parameter values into child weights and a list of weighted leaves,
 * and how tree builders behave when memory runs out. The weight tests call the per-node functions
 * directly on small data records. The evaluation tests build a tree, set parameters in a value
 * array, evaluate, and then read the output list up to the entry that ends it. The last test
 * evaluates each tree twice, once through the normal entry point and once through the walk over
 * every node, and compares the two sets of records by their bits. Arrays prefilled with odd values
 * and records reused between runs expose results that an evaluation failed to write.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BlendTree2dPrecompute.h"
#include "Runtime/Animation/BlendTreeEvaluation.h"
#include "Runtime/Animation/Internal/BlendTreeWalk.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Testing/Objects/TestManagers.h"

using namespace controller_test;

namespace
{
// One set of evaluation records, reused by every Run of a test, so results of an earlier tree are
// still present when the next one is evaluated. The member order matters: members are initialised
// in the order they are declared, and layout needs allocator, values needs layout, and input needs
// both.
struct BlendTreeRun
{
    ChainedBlockAllocator allocator{kMemAnimation};
    ValueArrayConstant* layout = MakeLayout(allocator);
    ValueArray* values = CreateValueArray(*layout, allocator);
    BlendTreeInput input{layout, values};
    BlendTreeOutput* output = CreateBlendTreeOutput(8, allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(8, allocator);

    // Set the parameters before calling this, since the evaluation reads them through input. A
    // failed ASSERT_TRUE returns from Run only: the tree is not evaluated, but the calling test
    // goes on with whatever output held before.
    void Run(const BlendTreeConstant& tree)
    {
        ASSERT_TRUE(CheckBlendTreeConstant(tree));
        EvaluateBlendTree(tree, input, *output, *workspace, BlendTreeClipTable{});
    }
    // Counts entries up to the first one whose clip id is kInnerNodeClipID, which ends the list. A
    // completely full list has no such entry, so the capacity has to be tested first to keep the
    // index inside m_Leaves.
    uint32_t Listed() const
    {
        uint32_t n = 0;
        while (n < output->m_Capacity && output->m_Leaves[n].m_ClipID != kInnerNodeClipID)
            ++n;
        return n;
    }
};

struct DirectionalChildren
{
    Blend2dDataConstant data;
    // Fills in only the child count and the positions. The simple directional weights need no pair
    // or neighbour data, and the precompute test below expects the builder to make none for that
    // node type.
    DirectionalChildren(Vector2f* positions, uint32_t count)
    {
        data.m_ChildCount = count;
        data.m_ChildPositionArray.Set(positions);
    }
};
}

TEST(BlendTreeEvaluation, OneDimensionalWeightsClampAndTreatNaNAsTheFirstThreshold)
{
    float thresholds[] = {0.0f, 1.0f, 2.0f};
    Blend1dDataConstant data;
    data.m_ChildCount = 3;
    data.m_ChildThresholdArray.Set(thresholds);
    struct Case { float value; float expected[3]; };
    // 1.5 lies halfway between thresholds 1 and 2, so children 1 and 2 get 0.5 each. 5 is clamped
    // to 2 and -3 to 0, which gives an end child the whole weight, and 1 sits exactly on a
    // threshold, so its neighbours get nothing.
    const Case cases[] = {{1.5f, {0, 0.5f, 0.5f}}, {5.0f, {0, 0, 1}}, {NAN, {1, 0, 0}}, {-3.0f, {1, 0, 0}}, {1.0f, {0, 1, 0}}};
    for (const Case& c : cases)
    {
        // 9 is no possible weight here, so a child that the function leaves unwritten fails the
        // comparison.
        float weights[3] = {9, 9, 9};
        ComputeBlend1dWeights(data, weights, c.value);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(weights[i], c.expected[i]) << "value " << c.value << " child " << i;
    }
}

// The node's weights are computed several children at a time; each must equal the one-child form
// bit for bit, for every child count (groups and their remainders), and also for repeated and
// unsorted thresholds, which stored data may hold.
TEST(BlendTreeEvaluation, OneDimensionalWeightsEqualTheOneChildFormForEveryChildCount)
{
    struct Layout { const char* name; float step; bool repeat; bool reversed; };
    const Layout layouts[] = {{"ascending", 0.5f, false, false}, {"repeated", 1.0f, true, false}, {"descending", 0.75f, false, true}};
    for (const Layout& layout : layouts)
    {
        for (uint32_t count = 1; count <= 13; ++count)
        {
            float thresholds[13];
            for (uint32_t i = 0; i < count; ++i)
            {
                // Integer division makes the repeated layout 0, 0, 1, 1, 2, 2 and so on. The
                // descending layout runs 0, -0.75, -1.5, and its first threshold is a negative
                // zero.
                float t = layout.step * float(layout.repeat ? i / 2 : i);
                thresholds[i] = layout.reversed ? -t : t;
            }
            Blend1dDataConstant data;
            data.m_ChildCount = count;
            data.m_ChildThresholdArray.Set(thresholds);
            for (int step = -8; step <= 60; ++step)
            {
                // Values run from -1 to about 7.5 in steps of an eighth. Most fall on exact
                // multiples of 0.125 and so can hit thresholds exactly; each step divisible by 3
                // is moved down by 0.03 to land between them.
                float value = 0.125f * float(step) - 0.03f * float(step % 3 == 0);
                float weights[13];
                ComputeBlend1dWeights(data, weights, value);
                // The one-child form is given a value that is already clamped, while
                // ComputeBlend1dWeights gets the raw one. The order of max and min matters for
                // descending thresholds: with 0, -0.75, -1.5, a value of 0.3 stays 0.3 after the
                // max and then becomes -1.5, so the last threshold wins.
                float clamped = std::min(std::max(value, thresholds[0]), thresholds[count - 1]);
                for (uint32_t i = 0; i < count; ++i)
                {
                    float expected = ComputeBlend1dChildWeight(thresholds, count, i, clamped);
                    uint32_t a, b;
                    // Comparing the bits tells 0 from -0 and lets a NaN match an identical NaN,
                    // neither of which a float comparison does.
                    std::memcpy(&a, &weights[i], 4);
                    std::memcpy(&b, &expected, 4);
                    EXPECT_EQ(a, b) << layout.name << " count " << count << " value " << value << " child " << i;
                }
            }
        }
    }
}

TEST(BlendTreeEvaluation, SimpleDirectionalBracketsTheInputAndWeighsTheCentre)
{
    Vector2f positions[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 0}};
    DirectionalChildren node(positions, 5);
    const Blend2dDataConstant& data = node.data;
    struct Case { float x, y; float expected[5]; };
    // (0.5, 0.5) lies on the line between children 0 and 1, so they share it and the centre gets
    // nothing. At (0.1, 0.1) they get 0.1 each and the centre child takes the remaining 0.8. (2,
    // 0) is beyond child 1, whose weight still stops at 1.
    const Case cases[] = {
        {0.5f, 0.5f, {0.5f, 0.5f, 0, 0, 0}},
        {0.1f, 0.1f, {0.1f, 0.1f, 0, 0, 0.8f}},
        {0.0f, 0.0f, {0, 0, 0, 0, 1}},
        {2.0f, 0.0f, {0, 1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        float weights[5];
        ComputeBlendSimpleDirectional2dWeights(data, weights, c.x, c.y);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6f) << c.x << "," << c.y << " child " << i;
    }

    // Two centre children cannot share the centre; two opposite children span no area.
    Vector2f twoCentres[] = {{0, 0}, {1, 0}, {0, 0}};
    Vector2f opposite[] = {{1, 0}, {-1, 0}};
    float weights[3];
    // The temporary record lives until the end of the full expression, so its data stays valid for
    // the whole call.
    ComputeBlendSimpleDirectional2dWeights(DirectionalChildren(twoCentres, 3).data, weights, 0.3f, 0.4f);
    EXPECT_EQ(weights[0] + weights[1] + weights[2], 0.0f);
    // The input is at right angles to both children, so neither is nearer and each gets half. This
    // record has two children, so only the first two weights are looked at.
    ComputeBlendSimpleDirectional2dWeights(DirectionalChildren(opposite, 2).data, weights, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(weights[0], 0.5f);
    EXPECT_FLOAT_EQ(weights[1], 0.5f);
}

TEST(BlendTreeEvaluation, LeafListCountsSkippedLeavesAndScalesTime)
{
    BlendTreeRun e;
    BlendTreeConstant* tree = Tree1d(e.allocator);
    SetFloat(*e.layout, *e.values, kX, 1.5f);
    e.Run(*tree);
    ASSERT_EQ(e.Listed(), 2u);
    EXPECT_EQ(e.output->m_Leaves[0].m_ClipID, 1u);
    // Leaf 0 has no weight and is not listed, yet it still uses up an index: the first listed leaf
    // is number 1, not 0. Leaf indices therefore stay the same whichever leaves happen to be
    // active.
    EXPECT_EQ(e.output->m_Leaves[0].m_LeafIndex, 1u);
    EXPECT_FLOAT_EQ(e.output->m_Leaves[0].m_Weight, 0.5f);
    EXPECT_FLOAT_EQ(e.output->m_Leaves[0].m_TimeScale, 0.5f);
    EXPECT_EQ(e.output->m_Leaves[1].m_LeafIndex, 2u);
    EXPECT_TRUE(e.output->m_Leaves[1].m_Mirror);
    EXPECT_FLOAT_EQ(e.output->m_Leaves[1].m_CycleOffset, 0.25f);
    // This is a bound for any parameter value, not the count of the last evaluation. A value lies
    // between at most two thresholds, so a 1D node never weighs more than two children at once.
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(*tree), 2u);
}

TEST(BlendTreeEvaluation, DirectNodeKeepsAWeightAboveOneWhenTheTotalIsOne)
{
    BlendTreeRun e;
    BlendTreeConstant* tree = TreeDirect(e.allocator);
    // 2 and -1 add up to 1. The positive leaf must keep its 2 rather than be cut to 1, and the
    // negative one must not be listed.
    SetFloat(*e.layout, *e.values, kA, 2.0f);
    SetFloat(*e.layout, *e.values, kB, -1.0f);
    e.Run(*tree);
    ASSERT_EQ(e.Listed(), 1u);
    EXPECT_FLOAT_EQ(e.output->m_Leaves[0].m_Weight, 2.0f);

    // All leaves at 0: nothing listed and the duration is 1.
    SetFloat(*e.layout, *e.values, kA, 0.0f);
    SetFloat(*e.layout, *e.values, kB, 0.0f);
    // The output still holds the leaf from the first run, so this run has to end the list at entry
    // 0 itself.
    e.Run(*tree);
    EXPECT_EQ(e.Listed(), 0u);
    EXPECT_FLOAT_EQ(e.output->m_Duration, 1.0f);
}

TEST(BlendTreeEvaluation, NodeWithAMissingParameterWeighsNoChildEvenAfterAnotherTree)
{
    BlendTreeRun e;
    SetFloat(*e.layout, *e.values, kX, 1.0f);
    e.Run(*Tree1d(e.allocator));
    ASSERT_EQ(e.Listed(), 1u);

    const uint32_t children[] = {1, 2, 3};
    const float thresholds[] = {0.0f, 1.0f, 2.0f};
    // The root is node 0, and the child indices 1 to 3 refer to positions in this array. 999 is
    // used as a parameter id that the layout does not hold.
    BlendTreeNodeConstant* nodes[] = {CreateBlendTreeNode1d(999, 3, children, thresholds, e.allocator),
        CreateBlendTreeLeafNode(0, false, 1.0f, 0.0f, e.allocator), CreateBlendTreeLeafNode(1, false, 1.0f, 0.0f, e.allocator),
        CreateBlendTreeLeafNode(2, false, 1.0f, 0.0f, e.allocator)};
    // The same workspace has just held a full weight for a child of the first tree. If the root
    // left its child weights unwritten when its parameter is missing, that old weight would list a
    // leaf here.
    e.Run(*CreateBlendTreeConstant(4, nodes, e.allocator));
    EXPECT_EQ(e.Listed(), 0u);
    EXPECT_FLOAT_EQ(e.output->m_Duration, 1.0f);
}

TEST(BlendTreeEvaluation, FreeformWeightsStayFiniteAndSumToOne)
{
    BlendTreeRun e;
    const uint32_t children[] = {1, 2, 3};
    // Two coincident children: an infinite pair factor must not turn weights into NaN.
    const Vector2f coincident[] = {{1, 1}, {1, 1}, {-1, 0}};
    BlendTreeNodeConstant* cartesian[] = {CreateBlendTreeNode2d(kX, kY, kBlendTreeFreeformCartesian2d, 3, children, coincident, e.allocator),
        CreateBlendTreeLeafNode(0, false, 1, 0, e.allocator), CreateBlendTreeLeafNode(1, false, 1, 0, e.allocator),
        CreateBlendTreeLeafNode(2, false, 1, 0, e.allocator)};
    BlendTreeConstant* cartesianTree = CreateBlendTreeConstant(4, cartesian, e.allocator);
    BlendTreeConstant* directionalTree = TreeFreeform(e.allocator);
    // The inputs include the origin, the exact position of the two coincident children at (1, 1),
    // and a point well outside all of them at (-2, 5).
    const float inputs[][2] = {{0, 0}, {1, 1}, {0.3f, -0.7f}, {-2, 5}, {0.9f, 0.1f}};
    for (const BlendTreeConstant* tree : {cartesianTree, directionalTree})
        for (const auto& in : inputs)
        {
            SetFloat(*e.layout, *e.values, kX, in[0]);
            SetFloat(*e.layout, *e.values, kY, in[1]);
            e.Run(*tree);
            float sum = 0.0f;
            // Adding up the listed leaves is enough, because a leaf left out of the list carries
            // no weight.
            for (uint32_t i = 0; i < e.Listed(); ++i)
            {
                EXPECT_TRUE(std::isfinite(e.output->m_Leaves[i].m_Weight));
                sum += e.output->m_Leaves[i].m_Weight;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-5f) << in[0] << "," << in[1];
        }
}

TEST(BlendTreePrecompute, DirectionalPairsAroundACentreChildAndLonelyChildren)
{
    ChainedBlockAllocator allocator(kMemAnimation);
    const uint32_t children[] = {1, 2, 3};
    const Vector2f positions[] = {{0, 0}, {2, 0}, {0, 4}};
    BlendTreeNodeConstant* node = CreateBlendTreeNode2d(kX, kY, kBlendTreeFreeformDirectional2d, 3, children, positions, allocator);
    const Blend2dDataConstant& data = *node->m_Blend2dData;
    ASSERT_EQ(data.m_ChildPairVectorCount, 9u);
    // Pair data is a square table indexed by i + j * count, hence 9 entries for three children.
    // Child 0 sits at the origin and has no direction, so its angle to any other child is stored
    // as 0. The magnitudes 0 and m average to m / 2, whose inverse is 2 / m: 1 for the child at
    // distance 2 and 0.5 for the one at distance 4.
    for (uint32_t j = 1; j < 3; ++j)
    {
        EXPECT_EQ(data.m_ChildPairVectorArray[0 + j * 3].x, 0.0f);
        EXPECT_FLOAT_EQ(data.m_ChildPairAvgMagInvArray[0 + j * 3], 2.0f / data.m_ChildMagnitudeArray[j]);
    }
    // Entry 7 is the pair of children 1 and 2. Going from (2, 0) to (0, 4) is a quarter turn
    // counter-clockwise, so the stored angle is positive.
    EXPECT_FLOAT_EQ(data.m_ChildPairVectorArray[1 + 2 * 3].x, float(M_PI / 2));

    const Vector2f one[] = {{1, 0}};
    const uint32_t child[] = {1};
    for (uint32_t type : {kBlendTreeFreeformDirectional2d, kBlendTreeFreeformCartesian2d})
    {
        // A single child has no other child to be its neighbour, so its list must have count 0 and
        // no array at all.
        BlendTreeNodeConstant* single = CreateBlendTreeNode2d(kX, kY, type, 1, child, one, allocator);
        EXPECT_EQ(single->m_Blend2dData->m_ChildNeighborListArray[0].m_Count, 0u);
        EXPECT_TRUE(single->m_Blend2dData->m_ChildNeighborListArray[0].m_NeighborArray.IsNull());
    }
    BlendTreeNodeConstant* simple = CreateBlendTreeNode2d(kX, kY, kBlendTreeSimpleDirectional2d, 3, children, positions, allocator);
    EXPECT_EQ(simple->m_Blend2dData->m_ChildPairVectorCount, 0u);
    EXPECT_EQ(simple->m_Blend2dData->m_ChildNeighborListCount, 0u);
}

TEST(BlendTreeQueries, ParameterIdsOnceInDepthFirstOrder)
{
    ChainedBlockAllocator allocator(kMemAnimation);
    const uint32_t rootChildren[] = {1, 2};
    const float thresholds[] = {0.0f, 1.0f};
    const uint32_t directChildren[] = {3, 4};
    const uint32_t parameters[] = {kA, kX};
    BlendTreeNodeConstant* nodes[] = {CreateBlendTreeNode1d(kX, 2, rootChildren, thresholds, allocator),
        CreateBlendTreeNodeDirect(2, directChildren, parameters, false, allocator), CreateBlendTreeLeafNode(0, false, 1, 0, allocator),
        CreateBlendTreeLeafNode(1, false, 1, 0, allocator), CreateBlendTreeLeafNode(2, false, 1, 0, allocator)};
    BlendTreeConstant* tree = CreateBlendTreeConstant(5, nodes, allocator);
    dynamic_array<int32_t> ids(kMemAnimation);
    // The walk meets kX at the root, then kA and kX again at the direct node. The second kX must
    // not be added, which leaves kX, kA.
    CollectBlendTreeParameterIds(*tree, ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], int32_t(kX));
    EXPECT_EQ(ids[1], int32_t(kA));
    // Both children of the direct node can be active together, and the 1D root can blend that node
    // with its other child, a leaf: 2 + 1 = 3.
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(*tree), 3u);
    BlendTreeConstant empty;
    EXPECT_EQ(GetBlendTreeMaxActiveLeafCount(empty), 0u);
}

namespace
{
// Hands out blocks until its budget of allocations is spent, then answers null.
class BudgetFailingAllocator final : public AnimationAllocator
{
public:
    explicit BudgetFailingAllocator(int budget) : m_Budget(budget) {}
    // With a budget of 3 the first three calls succeed and the fourth finds 0. The counter keeps
    // falling below zero, so once a call has failed, later ones fail too.
    void* Allocate(size_t size, size_t alignment) override { return m_Budget-- > 0 ? m_Pool.Allocate(size, alignment) : nullptr; }
    // Blocks stay in m_Pool, and giving one back does not restore any budget.
    void Deallocate(void*) override {}

private:
    int m_Budget;
    ChainedBlockAllocator m_Pool{kMemAnimation};
};
}

TEST(BlendTreeBuilders, FailedArraysAreEmptyAndBuiltLayersPlayAtFullWeight)
{
    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0.0f, 1.0f};
    const uint32_t parameters[] = {kA, kB};
    // Node, child indices, data record, then the data array fails.
    BudgetFailingAllocator oneDimensional(3);
    BlendTreeNodeConstant* node = CreateBlendTreeNode1d(kX, 2, children, thresholds, oneDimensional);
    ASSERT_NE(node, nullptr);
    // The node still reports two children, but the data record's own count is 0 to match its null
    // array. Code that reads thresholds must therefore go by the record's count, not the node's.
    EXPECT_EQ(node->m_ChildCount, 2u);
    EXPECT_EQ(node->m_Blend1dData->m_ChildCount, 0u);
    EXPECT_TRUE(node->m_Blend1dData->m_ChildThresholdArray.IsNull());
    {
        // Over two leaves it has the shape of the short path but no thresholds to read there.
        ChainedBlockAllocator pool(kMemAnimation);
        BlendTreeNodeConstant* nodes[] = {node, CreateBlendTreeLeafNode(0, false, 1.0f, 0.0f, pool), CreateBlendTreeLeafNode(1, false, 1.0f, 0.0f, pool)};
        const BlendTreeConstant* tree = CreateBlendTreeConstant(3, nodes, pool);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->m_Shape, kBlendTreeShapeAny);
    }
    BudgetFailingAllocator direct(1);
    // The one allocation pays for the node itself. The child indices then fail, so the child count
    // drops to 0 to agree with the null array, and no direct data is attached.
    BlendTreeNodeConstant* directNode = CreateBlendTreeNodeDirect(2, children, parameters, true, direct);
    EXPECT_EQ(directNode->m_ChildCount, 0u);
    EXPECT_TRUE(directNode->m_ChildIndices.IsNull());
    EXPECT_TRUE(directNode->m_BlendDirectData.IsNull());

    // The first build has already spent this allocator's budget, so the node itself cannot be
    // allocated and the result is null.
    BlendTreeNodeConstant* leaf = CreateBlendTreeLeafNode(4, false, 1.0f, 0.0f, oneDimensional);
    EXPECT_EQ(leaf, nullptr);
    ChainedBlockAllocator allocator(kMemAnimation);
    LayerConstant* layer = CreateLayerConstant(0, 1, allocator);
    EXPECT_FLOAT_EQ(layer->m_DefaultWeight, 1.0f);
    EXPECT_EQ(layer->m_Binding, 0u);
    EXPECT_TRUE(layer->m_IKPass);
    // Zero layers is a valid request: the controller is still created, with count 0 and a null
    // array.
    ControllerConstant* none = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, allocator);
    EXPECT_EQ(none->m_LayerCount, 0u);
    EXPECT_TRUE(none->m_LayerArray.IsNull());
}

namespace
{
// Lets the assertions below compare floats as integers, so that a difference in the sign of zero
// or in the last bit counts as a mismatch.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// One evaluation of a tree into records of its own, so that two ways of evaluating it can be
// compared field by field.
struct EvaluationRecords
{
    BlendTreeOutput* output;
    BlendTreeWorkspace* workspace;
    // capacity limits the leaf list and nodes sizes the weight arrays. They are separate so that a
    // tree can be evaluated into a list too small for its leaves.
    EvaluationRecords(uint32_t capacity, uint32_t nodes, AnimationAllocator& allocator)
        : output(CreateBlendTreeOutput(capacity, allocator)), workspace(CreateBlendTreeWorkspace(nodes, allocator))
    {
        // Earlier contents that an evaluation must overwrite.
        for (uint32_t i = 0; i < nodes; ++i)
            workspace->m_NodeWeights[i] = workspace->m_ChildWeights[i] = 7.0f;
    }
};

// A 1D root over leaves 1..n, thresholds as given; leaf k plays clip k with its own duration
// multiplier, mirror and cycle offset.
BlendTreeConstant* LeafRow(const std::vector<float>& thresholds, AnimationAllocator& allocator, const std::vector<uint32_t>& order = {})
{
    const uint32_t n = uint32_t(thresholds.size());
    std::vector<uint32_t> children(n);
    // Leaf k is pushed as node k + 1 because the root takes index 0. A given order holds node
    // indices, not leaf numbers: {1, 3, 2, 4, 5} makes node 3 the second child.
    for (uint32_t k = 0; k < n; ++k)
        children[k] = order.empty() ? k + 1 : order[k];
    std::vector<BlendTreeNodeConstant*> nodes{CreateBlendTreeNode1d(kX, n, children.data(), thresholds.data(), allocator)};
    // The multipliers repeat every five leaves and include 0 and a negative one, so the duration
    // and time scale are also compared for such leaves.
    const float multipliers[] = {1.0f, 2.0f, 0.0f, -1.5f, 0.5f};
    for (uint32_t k = 0; k < n; ++k)
        nodes.push_back(CreateBlendTreeLeafNode(k, k % 2 == 1, multipliers[k % 5], 0.125f * float(k), allocator));
    return CreateBlendTreeConstant(uint32_t(nodes.size()), nodes.data(), allocator);
}
}

// The evaluation takes a shorter path for a 1D root over its leaves; whatever the tree and the
// value, it must leave exactly what the walk over every node leaves: the listed leaves, the
// entries ending the list, the duration, and the node and child weights.
TEST(BlendTreeEvaluation, ShortPathsGiveTheWalksResultsBitForBit)
{
    testmanagers::EnsureManagerContext();
    ChainedBlockAllocator allocator{kMemAnimation};
    ValueArrayConstant* layout = MakeLayout(allocator);
    ValueArray* values = CreateValueArray(*layout, allocator);
    const BlendTreeInput input{layout, values};
    // Clip 3 is missing from the table and clips 5 and above are beyond it.
    AnimationClip* clipArray[] = {NewObject<AnimationClip>(), NewObject<AnimationClip>(), NewObject<AnimationClip>(), nullptr, NewObject<AnimationClip>()};

    const float inf = std::numeric_limits<float>::infinity();
    // leafRow: the tree takes the short path.
    struct Shape { const char* name; std::vector<float> thresholds; std::vector<uint32_t> order; bool innerChild; bool leafRow; };
    // The rows marked for the short path have strictly rising thresholds over leaves 1 to n in
    // order. Every other row breaks one of those conditions: thresholds that repeat, fall or
    // cannot be compared, children out of order, or a child that is no leaf. Neighbouring floats
    // and infinite ends still count as rising.
    std::vector<Shape> shapes = {
        {"one child", {0.5f}, {}, false, true},
        {"two children", {-1.0f, 2.0f}, {}, false, true},
        {"three", {0.0f, 1.0f, 2.0f}, {}, false, true},
        {"four", {0.0f, 0.25f, 0.5f, 1.0f}, {}, false, true},
        {"five uneven", {-3.0f, -1.0f, 0.0f, 0.1f, 4.0f}, {}, false, true},
        {"eight", {0, 1, 2, 3, 4, 5, 6, 7}, {}, false, true},
        {"thirteen", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, false, true},
        {"tiny steps", {1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f), 1.5f}, {}, false, true},
        {"infinite ends", {-inf, 0.0f, 1.0f, inf}, {}, false, true},
        {"equal thresholds", {0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 3.0f}, {}, false, false},
        {"all equal", {1.0f, 1.0f, 1.0f}, {}, false, false},
        {"descending", {3.0f, 2.0f, 1.0f, 0.0f, -1.0f}, {}, false, false},
        {"a NaN threshold", {0.0f, NAN, 2.0f, 3.0f}, {}, false, false},
        {"children out of order", {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, {1, 3, 2, 4, 5}, false, false},
        {"an inner child", {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, {}, true, false},
    };
    for (const Shape& shape : shapes)
    {
        BlendTreeConstant* tree = LeafRow(shape.thresholds, allocator, shape.order);
        if (shape.innerChild)
        {
            // Node 2 becomes an inner node without children: it is no leaf and lists nothing.
            BlendTreeNodeConstant& node = *tree->m_NodeArray[2];
            // The clip id is what marks a node as a leaf or not. Node 2 is the second child, with
            // threshold 1, so a value of 1 puts the whole weight on a node that lists nothing.
            node.m_ClipID = kInnerNodeClipID;
            node.m_BlendEventID = kY;
            // Changed after it was built: its shape is decided again, as a read tree's is.
            DecideBlendTreeShape(*tree);
        }
        ASSERT_TRUE(CheckBlendTreeConstant(*tree)) << shape.name;
        // Without this check, a tree wrongly given the general shape could be walked in both
        // evaluations, and the comparison would pass without ever trying the short path.
        ASSERT_EQ(tree->m_Shape, shape.leafRow ? kBlendTreeShapeLeafRow1d : kBlendTreeShapeAny) << shape.name;
        const uint32_t nodeCount = tree->m_NodeCount, n = nodeCount - 1;

        std::vector<float> probes = {NAN, -inf, inf, -1e30f, 1e30f, 0.0f, -0.0f};
        // Each threshold is tried together with the nearest float on either side, where the clamp
        // and the choice of the two neighbours change.
        for (float t : shape.thresholds)
            probes.insert(probes.end(), {t, std::nextafter(t, -inf), std::nextafter(t, inf)});
        // Covers -5 to 13 in steps of 0.1, which reaches past the last threshold of the longest
        // row, 12.
        for (int step = -40; step <= 140; ++step)
            probes.push_back(0.1f * float(step) - 1.0f);

        struct Setting { uint32_t capacity; BlendTreeClipTable clips; bool parameter; };
        // A capacity of nodeCount is one more than the number of leaves, so the entry ending the
        // list always fits. The other settings take away the clip table, shrink the list to a
        // single entry, and point the root at a missing parameter.
        const Setting settings[] = {{nodeCount, BlendTreeClipTable{clipArray, 5}, true}, {nodeCount, BlendTreeClipTable{}, true},
            {1, BlendTreeClipTable{clipArray, 5}, true}, {nodeCount, BlendTreeClipTable{clipArray, 5}, false}};
        for (const Setting& setting : settings)
        {
            // Only the parameter id changes here and the shape is not decided again, so a leaf row
            // keeps its shape even when its parameter is missing.
            tree->m_NodeArray[0]->m_BlendEventID = setting.parameter ? uint32_t(kX) : 999u;
            for (float value : probes)
            {
                SetFloat(*layout, *values, kX, value);
                // Both records are made anew for every value, so neither evaluation can pass by
                // finding results from the previous one.
                EvaluationRecords shortPath(setting.capacity, nodeCount, allocator), walk(setting.capacity, nodeCount, allocator);
                EvaluateBlendTree(*tree, input, *shortPath.output, *shortPath.workspace, setting.clips);
                EvaluateBlendTreeByWalk(*tree, input, *walk.output, *walk.workspace, setting.clips);
                // The assertions call this only when they fail, so the many passing comparisons
                // build no text.
                const auto where = [&] { return ::testing::Message() << shape.name << ", value " << value << ", capacity " << setting.capacity << ", clips " << setting.clips.m_Count << ", parameter " << setting.parameter; };
                ASSERT_EQ(Bits(shortPath.output->m_Duration), Bits(walk.output->m_Duration)) << where();
                for (uint32_t i = 0; i < setting.capacity; ++i)
                {
                    const BlendTreeLeafOutput& a = shortPath.output->m_Leaves[i];
                    const BlendTreeLeafOutput& b = walk.output->m_Leaves[i];
                    ASSERT_EQ(a.m_ClipID, b.m_ClipID) << where() << ", entry " << i;
                    // Beyond the clip id, the fields of an ending entry are not part of the
                    // result. The loop continues instead of stopping, so the clip ids of the
                    // entries after the end are compared as well.
                    if (b.m_ClipID == kInnerNodeClipID)
                        continue;
                    ASSERT_EQ(Bits(a.m_Weight), Bits(b.m_Weight)) << where() << ", entry " << i;
                    ASSERT_EQ(Bits(a.m_TimeScale), Bits(b.m_TimeScale)) << where() << ", entry " << i;
                    ASSERT_EQ(Bits(a.m_CycleOffset), Bits(b.m_CycleOffset)) << where() << ", entry " << i;
                    ASSERT_EQ(a.m_Mirror, b.m_Mirror) << where() << ", entry " << i;
                    ASSERT_EQ(a.m_LeafIndex, b.m_LeafIndex) << where() << ", entry " << i;
                }
                // A weight that only one of the two evaluations writes shows up here, as the other
                // still holds the 7 it was filled with.
                for (uint32_t i = 0; i < nodeCount; ++i)
                    ASSERT_EQ(Bits(shortPath.workspace->m_NodeWeights[i]), Bits(walk.workspace->m_NodeWeights[i])) << where() << ", node " << i;
                // The array has room for nodeCount weights, but the root has only n children, so
                // the last entry is left out.
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(Bits(shortPath.workspace->m_ChildWeights[i]), Bits(walk.workspace->m_ChildWeights[i])) << where() << ", child " << i;
            }
        }
    }
    // The clips come from NewObject and not from the allocator, so each must be destroyed by hand;
    // the empty slot is skipped.
    for (AnimationClip* clip : clipArray)
        if (clip != nullptr)
            DestroySingleObject(clip);
}
