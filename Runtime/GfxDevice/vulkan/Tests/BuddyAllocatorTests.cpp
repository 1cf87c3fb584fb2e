/*
 * Exercises BuddyAllocator through its public calls, with a new allocator in each test so that no
 * state carries over. A handle packs the byte offset in its low bits and a level above them, and 0
 * stands for a failed allocation. The cases cover splitting, merging, rounding, range limits and
 * two threads competing for blocks.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/vulkan/BuddyAllocator.h"

namespace
{
// A 4096-byte block over a 256-byte minimum is four doublings up and is expected to give 5. The
// smallest block at offset 0 therefore still has a nonzero handle.
uint32_t LevelBits(BuddyHandle handle) { return handle >> kBuddyOffsetBits; }
}

TEST(BuddyAllocator, TwoTopBlocksAreHandedOutOnceEach)
{
    BuddyAllocator buddy;
    ASSERT_TRUE(buddy.Initialize(kMemGfxDevice, 256, 4096, 2));
    BuddyHandle first = buddy.Allocate(4096);
    BuddyHandle second = buddy.Allocate(4096);
    EXPECT_EQ(LevelBits(first), 5u);
    EXPECT_EQ(LevelBits(second), 5u);
    EXPECT_EQ(BuddyAllocator::GetOffset(first), 0u);
    EXPECT_EQ(BuddyAllocator::GetOffset(second), 4096u);
    EXPECT_EQ(buddy.Allocate(4096), 0u);
    EXPECT_EQ(buddy.Allocate(8192), 0u);   // above the maximum block
}

TEST(BuddyAllocator, ManyTopBlocksAreHandedOutFromTheFirst)
{
    BuddyAllocator buddy;
    ASSERT_TRUE(buddy.Initialize(kMemGfxDevice, 256, 262144, 128));
    EXPECT_EQ(BuddyAllocator::GetOffset(buddy.Allocate(100)), 0u);
}

TEST(BuddyAllocator, SmallestBlockSplitsTheTopAndMergesBack)
{
    BuddyAllocator buddy;
    ASSERT_TRUE(buddy.Initialize(kMemGfxDevice, 256, 4096, 1));
    BuddyHandle handle = buddy.Allocate(256);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(BuddyAllocator::GetOffset(handle), 0u);
    EXPECT_EQ(buddy.GetBlockSize(handle), 256u);
    EXPECT_FALSE(buddy.IsUnused());
    // The split published the buddies of every level: the next blocks follow without overlap.
    BuddyHandle next = buddy.Allocate(256);
    // Cutting 256 bytes out of 4096 leaves free blocks of 256, 512, 1024 and 2048 bytes, each at
    // the offset equal to its size.
    BuddyHandle half = buddy.Allocate(2048);
    EXPECT_EQ(BuddyAllocator::GetOffset(next), 256u);
    EXPECT_EQ(BuddyAllocator::GetOffset(half), 2048u);
    buddy.Free(next);
    buddy.Free(half);
    buddy.Free(handle);
    EXPECT_TRUE(buddy.IsUnused());
    // This succeeds only if the three frees merged all the way back to the top block.
    EXPECT_EQ(BuddyAllocator::GetOffset(buddy.Allocate(4096)), 0u);
}

TEST(BuddyAllocator, SizesRoundUpAndHandlesWithoutLevelAreIgnored)
{
    BuddyAllocator buddy;
    ASSERT_TRUE(buddy.Initialize(kMemGfxDevice, 256, 4096, 1));
    struct Case { uint64_t size; uint32_t block; } cases[] = {{0, 256}, {1, 256}, {256, 256}, {257, 512}, {300, 512}, {4095, 4096}};
    for (const Case& c : cases)
    {
        BuddyHandle handle = buddy.Allocate(c.size);
        EXPECT_EQ(buddy.GetBlockSize(handle), c.block) << c.size;
        buddy.Free(handle);
    }
    EXPECT_TRUE(buddy.IsUnused());
    buddy.Free(0);
    // Every offset bit is set here but the level is zero, so it names no block.
    buddy.Free(kBuddyOffsetMask);
    EXPECT_TRUE(buddy.IsUnused());
    EXPECT_EQ(buddy.GetBlockSize(0), 0u);
}

TEST(BuddyAllocator, RangeBeyondTheHandleOffsetsIsRefused)
{
    BuddyAllocator buddy;
    EXPECT_FALSE(buddy.Initialize(kMemGfxDevice, 256, (1u << 26) + 1, 1));
    EXPECT_EQ(buddy.Allocate(256), 0u);
    // Three blocks of 2^25 bytes exceed the 2^26 limit; two fill it exactly.
    EXPECT_FALSE(buddy.Initialize(kMemGfxDevice, 256, 1u << 25, 3));
    EXPECT_TRUE(buddy.Initialize(kMemGfxDevice, 256, 1u << 25, 2));
    BuddyHandle last = buddy.Allocate(1u << 25);
    last = buddy.Allocate(1u << 25);
    EXPECT_EQ(BuddyAllocator::GetOffset(last), 1u << 25);
}

// Threads that allocate and free at once never hold overlapping blocks, and every block is free
// again at the end.
TEST(BuddyAllocator, ConcurrentAllocationsNeverOverlap)
{
    BuddyAllocator buddy;
    ASSERT_TRUE(buddy.Initialize(kMemGfxDevice, 256, 65536, 4));
    // One byte for each 256-byte unit, 1024 in all; 0 means unclaimed.
    std::vector<uint8_t> owner(4 * 65536 / 256, 0);
    std::atomic<int> overlaps{0};
    auto work = [&](uint8_t id) {
        for (int i = 0; i < 5000; ++i)
        {
            // Sizes cycle from 256 to 4096, and the id shifts the cycle so the threads differ.
            uint64_t size = 256u << ((i + id) % 5);
            BuddyHandle handle = buddy.Allocate(size);
            if (handle == 0)
                continue;
            uint32_t first = BuddyAllocator::GetOffset(handle) / 256;
            uint32_t count = buddy.GetBlockSize(handle) / 256;
            for (uint32_t unit = first; unit < first + count; ++unit)
            {
                uint8_t expected = 0;
                if (!std::atomic_ref<uint8_t>(owner[unit]).compare_exchange_strong(expected, id))
                    ++overlaps;
            }
            // Claims are cleared before Free, because afterwards the other thread may already own
            // these units.
            for (uint32_t unit = first; unit < first + count; ++unit)
                std::atomic_ref<uint8_t>(owner[unit]).store(0);
            buddy.Free(handle);
        }
    };
    std::thread a(work, uint8_t(1)), b(work, uint8_t(2));
    a.join();
    b.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_TRUE(buddy.IsUnused());
}
