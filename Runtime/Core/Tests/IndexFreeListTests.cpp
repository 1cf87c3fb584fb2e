/*
 * Checks a free list that hands out indices from 1 upwards, either bare or packed into a handle
 * with a generation in the top 8 bits. Freeing an index raises its generation, which is what makes
 * older handles to it invalid. Freed indices are reused before fresh ones, last freed first. Index
 * 0 is reserved, so 0 can stand for no handle and for a failed allocation.
 */
#include "Runtime/Core/Containers/IndexFreeList.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

TEST(IndexFreeList, FirstHandleIsGenerationOneIndexOne)
{
    IndexFreeList list(kMemDefault);
    // Generation 1 in the top byte and index 1 below it give 0x01000001.
    EXPECT_EQ(list.AllocateHandle(), 0x01000001u);
    EXPECT_EQ(list.Allocate(), 2u);
    EXPECT_FALSE(list.IsValidHandle(0));
}

TEST(IndexFreeList, ReuseBumpsTheGenerationAndInvalidatesOldHandles)
{
    IndexFreeList list(kMemDefault);
    uint32_t h1 = list.AllocateHandle();
    uint32_t h2 = list.AllocateHandle();
    uint32_t h3 = list.AllocateHandle();
    EXPECT_EQ(h2, 0x01000002u);
    list.FreeHandle(h2);
    EXPECT_FALSE(list.IsValidHandle(h2));

    uint32_t again = list.AllocateHandle();
    EXPECT_EQ(again & IndexFreeList::kIndexMask, 2u);
    // The index is the same but the generation went from 1 to 2, so h2 no longer matches the
    // entry.
    EXPECT_EQ(again >> IndexFreeList::kGenerationShift, 2u);
    EXPECT_FALSE(list.IsValidHandle(h2));
    EXPECT_TRUE(list.IsValidHandle(again));
    EXPECT_TRUE(list.IsValidHandle(h1));
    EXPECT_TRUE(list.IsValidHandle(h3));
}

TEST(IndexFreeList, FreedIndicesComeBackLastFreedFirst)
{
    IndexFreeList list(kMemDefault);
    for (int i = 0; i < 5; ++i)
        list.Allocate();
    list.Free(2);
    list.Free(4);
    // 4 was freed last and comes first, then 2; with the chain empty, 6 is the next fresh index.
    EXPECT_EQ(list.Allocate(), 4u);
    EXPECT_EQ(list.Allocate(), 2u);
    EXPECT_EQ(list.Allocate(), 6u);
}

TEST(IndexFreeList, FreeAllHandsOutTheHighestIndexFirst)
{
    IndexFreeList list(kMemDefault);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 5; ++i)
        handles.push_back(list.AllocateHandle());
    list.FreeAll();
    for (uint32_t h : handles)
        EXPECT_FALSE(list.IsValidHandle(h));
    std::vector<uint32_t> order;
    for (int i = 0; i < 6; ++i)
        order.push_back(list.Allocate());
    // FreeAll chains the indices so that 5 comes out first and 1 last, and 6 follows as the first
    // fresh one.
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 4, 3, 2, 1, 6}));
}

TEST(IndexFreeList, GenerationRepeatsAfter256Reuses)
{
    // The documented limit of the 8-bit generation.
    IndexFreeList list(kMemDefault);
    uint32_t first = list.AllocateHandle();
    list.FreeHandle(first);
    uint32_t handle = 0;
    // The first handle has generation 1 and the loop's handles run from 2 to 255 and then 0. The
    // free after that brings the generation back to 1, so the next handle equals the first and the
    // stale copy is valid again.
    for (int i = 0; i < 255; ++i)
    {
        handle = list.AllocateHandle();
        EXPECT_FALSE(list.IsValidHandle(first));
        list.FreeHandle(handle);
    }
    EXPECT_EQ(handle >> IndexFreeList::kGenerationShift, 0u);
    EXPECT_EQ(list.AllocateHandle(), first);
    EXPECT_TRUE(list.IsValidHandle(first));
}

TEST(IndexFreeList, DoubleFreeAssertsAndKeepsTheChainIntact)
{
    IndexFreeList list(kMemDefault);
    uint32_t a = list.AllocateHandle();
    uint32_t b = list.AllocateHandle();
    list.FreeHandle(a);
    {
        LogCapture log;
        // All four frees are refused with an assert. Had index 1 been chained twice, the two
        // allocations below would both return it.
        list.Free(a & IndexFreeList::kIndexMask);
        list.FreeHandle(a);     // stale handle
        list.Free(0);           // the reserved entry
        list.Free(1000);        // never handed out
        EXPECT_EQ(log.CountOfType(kLogTypeAssert), 4u);
    }
    // Index 1 comes back once, then fresh indices follow.
    EXPECT_EQ(list.Allocate(), 1u);
    EXPECT_EQ(list.Allocate(), 3u);
    EXPECT_TRUE(list.IsValidHandle(b));
}

TEST(IndexFreeList, RefusesToOutgrowTheIndexField)
{
    IndexFreeList list(kMemDefault);
    // The largest index handed out is kIndexMask - 1. ASSERT stops at the first mismatch instead
    // of reporting millions of them.
    for (uint32_t i = 1; i < IndexFreeList::kIndexMask; ++i)
        ASSERT_EQ(list.Allocate(), i);
    LogCapture log;
    EXPECT_EQ(list.Allocate(), 0u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    // A full list still works: a freed index can be handed out again.
    list.Free(7);
    EXPECT_EQ(list.Allocate(), 7u);
}
