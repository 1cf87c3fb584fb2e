// The opaque and transparent sorts against the pairwise orders they implement, over random
// records crowded with ties: static batches and others mixed, several passes per object, records
// out of object order, NaN, infinite and signed-zero distances, sorting groups; and the material
// slot order of a renderer's passes.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"

namespace
{
// Random scenes of nodes, objects and records are built from a seed, put through the two forward
// sorts and judged with the pairwise comparison functions. A case picks the seed and the shape of
// the scene, while depthFirst goes straight into the sort input. Records name objects by index and
// objects name nodes by index, so the input carries both the object array and the node queue. It
// holds pointers into the scene, which must outlive it. The last test builds its few objects by
// hand to pin down the material slot order.
struct SortCase
{
    uint32_t seed;
    bool depthFirst;
    bool shuffled;
    bool mixedBatches;
};

// About one draw in four is a special value. The rest are multiples of 0.25 from -250 to 250, so
// 1500 objects share 2001 ordinary distances and ties are common.
float PickDistance(std::mt19937& random)
{
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1.0f, -4.0f};
    if (random() % 4 == 0)
        return special[random() % (sizeof(special) / sizeof(special[0]))];
    return float(int32_t(random() % 2001) - 1000) * 0.25f;
}

// One record per pass; each node's objects share their material, so the transparent order's
// material slot never applies.
struct RandomSortScene
{
    // There are half as many nodes as objects, so objects often share node data. objectCount must
    // be at least 2: with 1, nodeCount would be 0 and the modulo that picks a node would divide by
    // zero.
    RandomSortScene(const SortCase& c, int32_t objectCount) : queue(kMemTempAlloc)
    {
        std::mt19937 random(c.seed);
        const int32_t nodeCount = objectCount / 2;
        for (int32_t n = 0; n < nodeCount; ++n)
        {
            RenderNode node;
            // Zeroed bytes make the fields not set below equal in all nodes, so leftover memory
            // cannot decide a comparison.
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            node.rendererData.lightmapIndex = uint16_t(random() % 2 == 0 ? 0xFFFF : random() % 3);
            node.rendererData.realtimeLightmapIndex = uint16_t(random() % 2);
            node.rendererData.staticBatchInfo.subMeshCount = uint16_t(c.mixedBatches && random() % 3 == 0 ? 1 : 0);
            node.rendererData.staticBatchInfo.firstSubMesh = uint16_t(random() % 3);
            node.variantWord = int16_t(int32_t(random() % 3) - 1);
            queue.GetNodeArray().push_back(node);
            // Eight keys are possible: 0 to 3 from bit 20 up, combined with 0 or 1 in bit 0. The
            // entry gets the same index as the node just pushed.
            nodeMaterials.push_back(uint32_t(random() % 4) << 20 | uint32_t(random() % 2));
        }
        for (int32_t i = 0; i < objectCount; ++i)
        {
            ForwardRenderObject object;
            std::memset(static_cast<void*>(&object), 0, sizeof(object));
            object.nodeIndex = int32_t(random() % uint32_t(nodeCount));
            object.materialKey = nodeMaterials[size_t(object.nodeIndex)];
            object.renderQueue = int16_t(random() % 4 == 0 ? -5 : 2000 + int32_t(random() % 3));
            // The two values are neighbours, yet they differ in all of their low 16 bits.
            object.sortingKey = random() % 5 == 0 ? 0x80008000u : 0x80007FFFu;
            const float distance = PickDistance(random);
            // The float's bits are copied without conversion, so the sign of a NaN and the
            // difference between 0.0 and -0.0 reach the sort.
            std::memcpy(&object.distanceKey, &distance, sizeof(distance));
            // The low half is 0 or 1 and the high half holds -1, 0 or 1 as 16 bits; -1 gives
            // 0xFFFF0000 before the low half is added.
            object.subMeshAndBatch = uint32_t(random() % 2) | (uint32_t(int32_t(random() % 3) - 1) << 16);
            object.sortingGroup = random() % 3 == 0 ? uint32_t(random() % 3) << 12 : kNoSortingGroupWord + uint32_t(random() % 2) * 0xFFFu;
            object.materialSlot = 0;
            objects.push_back(object);
            // One to three records follow for the object. The pass number sits in flags, so object
            // index and flags together tell records apart.
            const uint32_t passes = 1 + random() % 3;
            for (uint32_t p = 0; p < passes; ++p)
                records.push_back({nullptr, i, p | (p == 0 ? kForwardFirstPass : 0u)});
        }
        // Without the shuffle the records stay in object order with rising passes, which is the
        // other input shape the sorts have to handle.
        if (c.shuffled)
            std::shuffle(records.begin(), records.end(), random);
    }

    RenderNodeQueue queue;
    std::vector<uint32_t> nodeMaterials;
    std::vector<ForwardRenderObject> objects;
    std::vector<ForwardDrawRecord> records;
};

TEST(ForwardSortOrders, SortsAgreeWithTheirPairwiseOrders)
{
    const SortCase cases[] = {
        {1, true, false, false}, {2, false, false, false}, {3, true, true, true}, {4, false, true, true}, {5, true, false, true},
    };
    for (const SortCase& c : cases)
    {
        for (bool opaque : {true, false})
        {
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << (opaque ? " opaque" : " transparent"));
            RandomSortScene scene(c, 1500);
            // The input borrows scene.objects and the queue; the records are sorted in a copy so
            // that the original list stays available for the permutation check.
            const ForwardSortInput input = {scene.objects.data(), &scene.queue, c.depthFirst};
            std::vector<ForwardDrawRecord> sorted = scene.records;
            if (opaque)
                SortForwardOpaque(input, sorted.data(), uint32_t(sorted.size()));
            else
                SortForwardTransparent(input, sorted.data(), uint32_t(sorted.size()));
            int32_t outOfOrder = 0;
            for (size_t i = 1; i < sorted.size(); ++i)
            {
                // Asks whether a record belongs strictly before its predecessor. Equal records
                // answer false, so ties pass here in either order; their order is checked by the
                // stable sort test below.
                const bool later = opaque ? ForwardOpaqueLess(input, sorted[i], sorted[i - 1]) : ForwardTransparentLess(input, sorted[i], sorted[i - 1]);
                outOfOrder += later ? 1 : 0;
            }
            EXPECT_EQ(outOfOrder, 0);
            // A permutation: every record once.
            std::vector<int32_t> seen(scene.records.size(), 0);
            for (const ForwardDrawRecord& record : sorted)
                for (size_t r = 0; r < scene.records.size(); ++r)
                    if (scene.records[r].objectIndex == record.objectIndex && scene.records[r].flags == record.flags)
                    {
                        // Stopping at the first match makes a duplicated record raise one counter
                        // to 2 while the lost record's counter stays 0, so both kinds of damage
                        // show in the count of ones.
                        ++seen[r];
                        break;
                    }
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), int64_t(seen.size()));
        }
    }
}

// Few records take another sorting path than many: both must keep equal records in their given
// order, so each result is exactly a stable sort by the pairwise order.
TEST(ForwardSortOrders, OpaqueSortIsTheStableSortOfItsPairwiseOrderAtEveryCount)
{
    const SortCase cases[] = {{6, true, true, true}, {7, false, true, true}, {8, true, false, true}, {9, false, true, false}};
    for (const SortCase& c : cases)
    {
        // With one to three passes each, 2 objects give 2 to 6 records and 40 objects give 40 to
        // 120.
        for (int32_t objectCount : {2, 3, 5, 8, 12, 40})
        {
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << objectCount << " objects");
            RandomSortScene scene(c, objectCount);
            const ForwardSortInput input = {scene.objects.data(), &scene.queue, c.depthFirst};
            std::vector<ForwardDrawRecord> sorted = scene.records;
            SortForwardOpaque(input, sorted.data(), uint32_t(sorted.size()));
            std::vector<ForwardDrawRecord> expected = scene.records;
            // The reference result needs ForwardOpaqueLess to be a strict weak order, also for the
            // NaN distances in the scene.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const ForwardDrawRecord& a, const ForwardDrawRecord& b) { return ForwardOpaqueLess(input, a, b); });
            ASSERT_EQ(sorted.size(), expected.size());
            for (size_t i = 0; i < sorted.size(); ++i)
            {
                EXPECT_EQ(sorted[i].objectIndex, expected[i].objectIndex) << "at " << i;
                EXPECT_EQ(sorted[i].flags, expected[i].flags) << "at " << i;
            }
        }
    }
}

// Slot order must win over the material key: by key alone, node 0's slots would come out as 2, 1,
// 0.
TEST(ForwardSortOrders, ARenderersTransparentMaterialsDrawInSlotOrder)
{
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    queue.GetNodeArray().push_back(node);
    queue.GetNodeArray().push_back(node);
    // Node 0 has three materials, the one in slot 2 with the smallest key; node 1 one material.
    const uint32_t materials[] = {3u << 20, 2u << 20, 1u << 20};
    std::vector<ForwardRenderObject> objects;
    for (int16_t slot = 0; slot < 3; ++slot)
    {
        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.materialSlot = slot;
        object.materialKey = materials[slot];
        object.sortingGroup = kNoSortingGroupWord;
        objects.push_back(object);
    }
    ForwardRenderObject other = objects[0];
    other.nodeIndex = 1;
    other.materialSlot = 0;
    other.materialKey = 0;
    objects.push_back(other);
    std::vector<ForwardDrawRecord> records;
    // Records go in from object 3 down to 0, so node 0's slots start reversed and a sort that left
    // them alone would fail.
    for (int32_t i = 3; i >= 0; --i)
        records.push_back({nullptr, i, kForwardFirstPass});
    const ForwardSortInput input = {objects.data(), &queue, false};
    SortForwardTransparent(input, records.data(), uint32_t(records.size()));
    std::vector<int32_t> slots;
    // Node 1's record is left out, so its place relative to node 0 is not part of the test.
    for (const ForwardDrawRecord& record : records)
        if (objects[size_t(record.objectIndex)].nodeIndex == 0)
            slots.push_back(objects[size_t(record.objectIndex)].materialSlot);
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 1, 2}));
}
}
