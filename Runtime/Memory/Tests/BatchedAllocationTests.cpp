/*
 * Drives a batch that lays several arrays out in one heap block. Each test queues requests with
 * Add or AddWithCopy, which yield an index or -1, and Commit then allocates once and writes the
 * final addresses into the registered pointers. Those pointers are therefore read only after
 * Commit, and a single free releases all the arrays.
 */
#include "Runtime/Memory/BatchedAllocation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <cstddef>
#include <cstdint>

namespace
{
TEST(BatchedAllocation, PlacesArraysAtAlignedOffsetsInOneBlock)
{
    BatchedAllocation<2> batch;
    int32_t* values = nullptr;
    char (*records)[16] = nullptr;
    EXPECT_EQ(batch.Add(&values, -1, 4, 10, 4), 0);
    EXPECT_EQ(batch.Add(&records, -1, 16, 3, 16), 1);
    EXPECT_EQ(batch.GetOffset(0), 0u);
    // The ten 4-byte values end at 40, which rounds up to 48 for the 16-aligned records; 3 * 16
    // more bytes give the total of 96.
    EXPECT_EQ(batch.GetOffset(1), 48u);
    EXPECT_EQ(batch.GetTotalSize(), 96u);
    EXPECT_EQ(batch.GetLargestAlignment(), 16u);
    batch.AlignTo64();
    EXPECT_EQ(batch.GetTotalSize(), 128u);
    EXPECT_EQ(batch.GetLargestAlignment(), 64u);

    void* block = batch.Commit(kMemDefault);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(values), block);
    EXPECT_EQ(reinterpret_cast<char*>(records), static_cast<char*>(block) + 48);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    // The first array sits at offset 0, so its pointer is also the block's address and can release
    // the whole batch.
    TOVAN_FREE(kMemDefault, values);
}

struct Node
{
    int32_t count;
    float* weights;
};

TEST(BatchedAllocation, FillsPointersInsideParentsAndCopiesOldContents)
{
    float oldWeights[3] = {1.0f, 2.0f, 3.0f};
    float* weights = oldWeights;
    Node* nodes = nullptr;
    BatchedAllocation<3> batch;
    int32_t parent = batch.Add(&nodes, -1, sizeof(Node), 2, alignof(Node));
    ASSERT_EQ(parent, 0);
    // The second node's weights pointer, inside the parent's memory.
    EXPECT_EQ(batch.Add(reinterpret_cast<void*>(sizeof(Node) + offsetof(Node, weights)), parent, sizeof(float), 4, 16), 1);
    // Room for five floats, of which the first three are copied from the array weights points to
    // at Commit; weights itself is then redirected into the block.
    EXPECT_EQ(batch.AddWithCopy(&weights, sizeof(float), 5, 3, 16), 2);
    void* block = batch.Commit(kMemDefault);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<void*>(nodes), block);
    EXPECT_EQ(reinterpret_cast<char*>(nodes[1].weights), static_cast<char*>(block) + batch.GetOffset(1));
    EXPECT_EQ(reinterpret_cast<char*>(weights), static_cast<char*>(block) + batch.GetOffset(2));
    EXPECT_EQ(weights[0], 1.0f);
    EXPECT_EQ(weights[2], 3.0f);
    TOVAN_FREE(kMemDefault, block);
}

TEST(BatchedAllocation, RequestsBeyondTheCapacityAreRefused)
{
    BatchedAllocation<1> batch;
    int32_t* first = nullptr;
    int32_t* second = nullptr;
    LogCapture log;
    EXPECT_EQ(batch.Add(&first, -1, 4, 4, 4), 0);
    EXPECT_EQ(batch.Add(&second, -1, 4, 4, 4), -1);
    EXPECT_EQ(batch.GetRequestCount(), 1u);
    EXPECT_EQ(batch.Commit(kMemDefault), nullptr);
    EXPECT_EQ(first, nullptr) << "a refused batch fills no pointer";
    // One error comes from the refused Add and one from the Commit that follows it.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 2u);
}

TEST(BatchedAllocation, MalformedRequestsAreRefused)
{
    int32_t* target = nullptr;
    struct Case
    {
        int32_t parent;
        size_t elementSize;
        size_t count;
        size_t alignment;
    };
    const Case cases[] = {
        {-1, 4, 4, 3},            // alignment not a power of two
        {5, 4, 4, 4},             // no such parent
        {-1, SIZE_MAX / 2, 4, 4}, // size overflows
    };
    for (const Case& c : cases)
    {
        BatchedAllocation<2> batch;
        LogCapture log;
        EXPECT_EQ(batch.Add(&target, c.parent, c.elementSize, c.count, c.alignment), -1);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    }
    // A pointer slot must lie inside its parent's memory.
    BatchedAllocation<2> batch;
    LogCapture log;
    ASSERT_EQ(batch.Add(&target, -1, 4, 4, 4), 0);
    // The parent holds 16 bytes, so an 8-byte pointer at offset 12 would end at 20, past its
    // memory.
    EXPECT_EQ(batch.Add(reinterpret_cast<void*>(12), 0, 4, 4, 4), -1);
}
}
