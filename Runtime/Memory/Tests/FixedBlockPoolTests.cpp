/*
 * Pins down how FixedBlockPool rounds its sizes, hands out neighbouring blocks, adds chunks on
 * demand and refuses requests larger than a block.
 */
#include "Runtime/Memory/FixedBlockPool.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
TEST(FixedBlockPool, RoundsBlockAndChunkSizes)
{
    // A 5-byte block becomes 8 and a 5000-byte chunk 8192, so a chunk holds 8192 / 8 = 1024
    // blocks. No chunk exists before the first allocation.
    FixedBlockPool pool(kMemPoolAlloc, 5, 5000, 16);
    EXPECT_EQ(pool.GetBlockSize(), 8);
    EXPECT_EQ(pool.GetChunkSize(), 8192);
    EXPECT_EQ(pool.GetBlocksPerChunk(), 1024);
    EXPECT_EQ(pool.GetChunkCount(), 0u);
}

TEST(FixedBlockPool, ServesBlocksInAddressOrderAndGrowsByChunks)
{
    FixedBlockPool pool(kMemPoolAlloc, 64, 4096, 16);
    std::vector<char*> blocks;
    // 64 blocks of 64 bytes fill one 4096-byte chunk exactly, so the request after this loop needs
    // a second chunk.
    for (int i = 0; i < 64; ++i)
        blocks.push_back(static_cast<char*>(pool.AllocateBlock()));
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], blocks[i - 1] + 64);
    char* next = static_cast<char*>(pool.Allocate(10));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    pool.Deallocate(blocks[5]);
    pool.Deallocate(nullptr);
    // The freed block is reused before the untouched rest of the second chunk.
    EXPECT_EQ(pool.Allocate(64), blocks[5]);
    pool.DeallocateAll();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    EXPECT_NE(pool.AllocateBlock(), nullptr) << "the pool grows again after DeallocateAll";
}

TEST(FixedBlockPool, RequestAboveTheBlockSizeIsRefused)
{
    FixedBlockPool pool(kMemPoolAlloc, 24, 4096, 16);
    LogCapture log;
    EXPECT_EQ(pool.Allocate(25), nullptr);
    EXPECT_TRUE(log.Contains("requested larger amount than block size! requested: 25, blocksize: 24"));
    EXPECT_EQ(pool.GetChunkCount(), 0u);
}
}
