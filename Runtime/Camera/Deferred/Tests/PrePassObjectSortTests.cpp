// The deferred paths' opaque order against its criteria written out one after the other: the
// packed comparison must answer as the chain does for every pair, zeros, NaN distances, negative
// queues and high mesh indices included, with and without distance buckets.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Camera/Deferred/PrePassObjectSort.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"

namespace
{
int32_t Bits(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

int CompareValue(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order as a chain of criteria: key and queue, statically batched first (then material,
// combined mesh, first sub-mesh, and nothing else), distance bucket, lightmaps, material,
// sub-mesh and batch descending, nearer first (NaN as the float key comparison answers), larger
// variant first.
bool ChainLess(const RenderNodeQueue& nodes, bool distanceSorting, const ForwardRenderObject& a, const ForwardRenderObject& b)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const RenderNode& na = nodes.GetNode(uint32_t(a.nodeIndex));
    const RenderNode& nb = nodes.GetNode(uint32_t(b.nodeIndex));
    const bool batchedA = na.rendererData.staticBatchInfo.subMeshCount != 0;
    const bool batchedB = nb.rendererData.staticBatchInfo.subMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA;
    if (batchedA)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        if (na.meshIndex != nb.meshIndex)
            return int32_t(na.meshIndex) < int32_t(nb.meshIndex);
        return na.rendererData.staticBatchInfo.firstSubMesh < nb.rendererData.staticBatchInfo.firstSubMesh;
    }
    if (distanceSorting && (uint32_t(a.distanceKey) >> 24) != (uint32_t(b.distanceKey) >> 24))
        return (uint32_t(a.distanceKey) >> 24) < (uint32_t(b.distanceKey) >> 24);
    const uint32_t mapsA = uint32_t(na.rendererData.lightmapIndex) | (uint32_t(na.rendererData.realtimeLightmapIndex) << 16);
    const uint32_t mapsB = uint32_t(nb.rendererData.lightmapIndex) | (uint32_t(nb.rendererData.realtimeLightmapIndex) << 16);
    if (int c = CompareValue(mapsA, mapsB))
        return c < 0;
    if (int c = CompareValue(a.materialKey, b.materialKey))
        return c < 0;
    if (a.subMeshAndBatch != b.subMeshAndBatch)
        return a.subMeshAndBatch > b.subMeshAndBatch;
    const int distance = CompareFloatKeys(a.distanceKey, b.distanceKey);
    if (distance == 0)
        return uint16_t(na.variantWord) > uint16_t(nb.variantWord);
    return distance > 0;
}

// A fixed spread of objects over few values per criterion, so that most pairs tie on the early
// criteria and the late ones decide.
struct SortFixture
{
    SortFixture()
        : nodes(kMemTempAlloc)
    {
        const float distances[] = {1.0f, 2.5f, 0.0f, -0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   1e-40f, 300.0f, 1.0f};
        const uint32_t meshes[] = {0u, 7u, 0x80000001u};
        const uint16_t lightmaps[] = {0xFFFF, 0, 3};
        const int16_t queues[] = {-5, 2000, 2450};
        const int16_t variants[] = {-1, 0, 5};
        const uint32_t count = 240;
        nodes.GetNodeArray().resize_initialized(count, RenderNode());
        uint32_t state = 12345;
        const auto next = [&state](uint32_t range) {
            state = state * 1664525u + 1013904223u;
            return (state >> 16) % range;
        };
        for (uint32_t i = 0; i < count; ++i)
        {
            RenderNode& node = nodes.GetNode(i);
            node.rendererData.staticBatchInfo.subMeshCount = uint16_t(next(4) == 0 ? 1 : 0);
            node.rendererData.staticBatchInfo.firstSubMesh = uint16_t(next(3));
            node.meshIndex = meshes[next(3)];
            node.rendererData.lightmapIndex = lightmaps[next(3)];
            node.rendererData.realtimeLightmapIndex = lightmaps[next(3)];
            node.variantWord = variants[next(3)];
            ForwardRenderObject object = {};
            object.nodeIndex = int32_t(i);
            object.sortingKey = next(2);
            object.renderQueue = queues[next(3)];
            object.materialKey = next(3) << 20;
            object.subMeshAndBatch = next(2) | (next(2) << 16);
            object.distanceKey = Bits(distances[next(10)]);
            objects.push_back(object);
        }
    }

    RenderNodeQueue nodes;
    std::vector<ForwardRenderObject> objects;
};

TEST(PrePassObjectSort, ThePackedOrderAnswersAsTheChainOfCriteriaForEveryPair)
{
    SortFixture fixture;
    for (bool distanceSorting : {false, true})
    {
        SCOPED_TRACE(distanceSorting ? "distance buckets" : "no distance buckets");
        const PrePassSortInput input = {&fixture.nodes, distanceSorting};
        int mismatches = 0;
        for (const ForwardRenderObject& a : fixture.objects)
            for (const ForwardRenderObject& b : fixture.objects)
                mismatches += PrePassObjectLess(input, a, b) != ChainLess(fixture.nodes, distanceSorting, a, b) ? 1 : 0;
        EXPECT_EQ(mismatches, 0);

        std::vector<ForwardRenderObject> sorted = fixture.objects;
        SortPrePassObjects(input, sorted.data(), uint32_t(sorted.size()));
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [&](const ForwardRenderObject& a, const ForwardRenderObject& b) {
            return ChainLess(fixture.nodes, distanceSorting, a, b);
        }));
        std::vector<int32_t> order;
        for (const ForwardRenderObject& object : sorted)
            order.push_back(object.nodeIndex);
        std::sort(order.begin(), order.end());
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_EQ(order[i], int32_t(i)) << "every object is kept exactly once";
    }
}

// The sort's result, ties included, is the order std::sort gives the objects under the packed
// comparison, whether every criterion differs between objects, only the distance (and its
// bucket) does, or the distance and one of the variant, the lightmaps or static batching do: a
// sort that compares fewer words, or fewer bits of them, or leaves out the node's bits where they
// are the same for every object, must still make the same moves. The variant case's varying bits
// fill a whole word, and with the buckets more than one word holds.
TEST(PrePassObjectSort, TheOrderIsThatOfTheFullComparisonWhateverCriteriaVary)
{
    enum Varying
    {
        kEveryCriterion,
        kDistanceOnly,
        kDistanceAndVariant,
        kDistanceAndLightmaps,
        kDistanceAndBatches,
    };
    const struct
    {
        const char* name;
        Varying varying;
    } cases[] = {{"every criterion varies", kEveryCriterion},
                 {"only the distance varies", kDistanceOnly},
                 {"the distance and the variant vary", kDistanceAndVariant},
                 {"the distance and the lightmaps vary", kDistanceAndLightmaps},
                 {"the distance and static batching vary", kDistanceAndBatches}};
    for (const auto& c : cases)
    {
        SortFixture fixture;
        if (c.varying != kEveryCriterion)
        {
            for (ForwardRenderObject& object : fixture.objects)
            {
                RenderNode& node = fixture.nodes.GetNode(uint32_t(object.nodeIndex));
                if (c.varying != kDistanceAndBatches)
                    node.rendererData.staticBatchInfo.subMeshCount = 0;
                if (c.varying != kDistanceAndLightmaps)
                    node.rendererData.lightmapIndex = node.rendererData.realtimeLightmapIndex = 0xFFFF;
                if (c.varying != kDistanceAndVariant)
                    node.variantWord = 0;
                object.sortingKey = 0;
                object.renderQueue = 2000;
                object.materialKey = 1u << 20;
                object.subMeshAndBatch = 0;
            }
        }
        for (bool distanceSorting : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (distanceSorting ? ", distance buckets" : ", no distance buckets"));
            const PrePassSortInput input = {&fixture.nodes, distanceSorting};
            std::vector<ForwardRenderObject> sorted = fixture.objects;
            SortPrePassObjects(input, sorted.data(), uint32_t(sorted.size()));
            std::vector<ForwardRenderObject> expected = fixture.objects;
            std::sort(expected.begin(), expected.end(),
                      [&](const ForwardRenderObject& a, const ForwardRenderObject& b) { return PrePassObjectLess(input, a, b); });
            std::vector<int32_t> sortedNodes, expectedNodes;
            for (size_t i = 0; i < sorted.size(); ++i)
            {
                sortedNodes.push_back(sorted[i].nodeIndex);
                expectedNodes.push_back(expected[i].nodeIndex);
            }
            EXPECT_EQ(sortedNodes, expectedNodes);
        }
    }
}
}
