/*
 * Checks where three allocators place memory and when they refuse or grow: one chains chunks, one
 * carves up a block it is given, and one allocates and frees single blocks. Each test builds its
 * own allocator, so no state passes between them.
 */
#include "Runtime/Animation/AnimationAllocator.h"
#include <gtest/gtest.h>
#include <cstdint>

namespace
{
bool IsAligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

TEST(ChainedBlockAllocator, AllocatesAlignedPiecesFromOneChunkUntilFull)
{
    ChainedBlockAllocator pool(kMemAnimation, 256);
    void* a = pool.Allocate(10, 4);
    void* b = pool.Allocate(32, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(IsAligned(b, 64));
    EXPECT_GE(static_cast<uint8_t*>(b), static_cast<uint8_t*>(a) + 10);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // A request larger than the minimum gets a chunk of its own size.
    void* big = pool.Allocate(1000, 16);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.GetCurrentChunkCapacity(), 1000u);
    EXPECT_TRUE(pool.ChunkHolds(big, 1000));
}

TEST(ChainedBlockAllocator, ReserveLinksANewCurrentChunkOfTheReservedCapacity)
{
    ChainedBlockAllocator pool(kMemAnimation);
    pool.Reserve(0);
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    ASSERT_NE(pool.Allocate(8, 8), nullptr);
    // A new chunk is linked although one already exists, while the earlier reserve of 0 linked
    // none.
    pool.Reserve(100);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.GetCurrentChunkCapacity(), 100u);
    // Allocations totalling the reserved size land in the reserved chunk.
    void* first = pool.Allocate(60, 4);
    // 60 is a multiple of 4, so no padding is needed and 60 + 40 fills the 100 bytes exactly.
    void* second = pool.Allocate(40, 4);
    EXPECT_EQ(first, pool.GetCurrentChunkData());
    EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(first) + 60);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    // The next one does not fit and opens another chunk.
    ASSERT_NE(pool.Allocate(1, 1), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 3u);
}

TEST(ChainedBlockAllocator, RewindKeepsOnlyTheFirstChunkAndHandsItOutFromItsStart)
{
    ChainedBlockAllocator pool(kMemAnimation, 64);
    pool.Rewind();  // nothing to keep
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    void* first = pool.Allocate(48, 16);
    // Two pieces of 48 bytes exceed the 64 of the first chunk, which forces a second one.
    ASSERT_NE(pool.Allocate(48, 16), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    pool.Rewind();
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.Allocate(48, 16), first);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
}

TEST(ChainedBlockAllocator, ReleaseDropsEveryChunkAndTheAllocatorCanBeUsedAgain)
{
    ChainedBlockAllocator pool(kMemAnimation, 64);
    // Two pieces of 50 bytes cannot share a 64-byte chunk, so the loop builds a chain for the
    // release to drop.
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(pool.Allocate(50, 16), nullptr);
    pool.Release();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    EXPECT_NE(pool.Allocate(50, 16), nullptr);
}

TEST(LinearBlockAllocator, AlignsAndAnswersNullPastTheBlockEnd)
{
    // The block's own alignment makes the offsets below predictable.
    alignas(64) uint8_t block[64];
    LinearBlockAllocator carver(block, sizeof(block));
    EXPECT_EQ(carver.Allocate(3, 1), block);
    EXPECT_EQ(carver.Allocate(16, 16), block + 16);
    // Bytes 0 to 32 are taken, padding included, which leaves 32. The refused request must not
    // move the position, or the next one for exactly 32 would fail.
    EXPECT_EQ(carver.Allocate(33, 4), nullptr);
    EXPECT_EQ(carver.Allocate(32, 4), block + 32);
    EXPECT_EQ(carver.GetUsedSize(), 64u);
    // A request for zero bytes succeeds even in a full block and answers the end address.
    EXPECT_EQ(carver.Allocate(0, 1), block + 64);
    EXPECT_EQ(carver.Allocate(1, 1), nullptr);
}

TEST(LabelAllocator, AllocatesAlignedBlocksAndFreesThem)
{
    LabelAllocator heap(kMemTempJobAlloc);
    void* block = heap.Allocate(100, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(IsAligned(block, 64));
    heap.Deallocate(block);
    heap.Deallocate(nullptr);
}
}
