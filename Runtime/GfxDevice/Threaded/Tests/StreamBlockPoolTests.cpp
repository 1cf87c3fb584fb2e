/*
 * Checks how the block pool serves memory of its standard size and of other sizes. Standard blocks
 * go back to a cache on Free and stay there until Trim; other sizes are released right away. The
 * last test runs two threads against one pool and uses marks written into the blocks to show that
 * none has two holders.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/Threaded/StreamBlockPool.h"

TEST(StreamBlockPool, StandardBlocksComeBackFromTheCacheUntilTrimmed)
{
    StreamBlockPool pool;
    void* first = pool.Allocate(StreamBlockPool::kBlockSize);
    void* second = pool.Allocate(StreamBlockPool::kBlockSize);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    // The count includes blocks that are handed out: none has been returned yet.
    EXPECT_EQ(2, pool.GetCachedBlockCount());
    pool.Free(second, StreamBlockPool::kBlockSize);
    EXPECT_EQ(second, pool.Allocate(StreamBlockPool::kBlockSize));
    EXPECT_EQ(2, pool.GetCachedBlockCount());
    pool.Free(first, StreamBlockPool::kBlockSize);
    pool.Free(second, StreamBlockPool::kBlockSize);
    pool.Trim();
    EXPECT_EQ(0, pool.GetCachedBlockCount());
    // Three Allocate and three Free calls, though only two blocks existed: requests served from
    // the cache count too.
    EXPECT_EQ(3, pool.GetAllocationCount());
    EXPECT_EQ(3, pool.GetReleaseCount());
}

TEST(StreamBlockPool, OtherSizesAreServedAndReleasedOutsideTheCache)
{
    StreamBlockPool pool;
    for (const uint64_t size : {uint64_t(64 * 1024), uint64_t(StreamBlockPool::kBlockSize + 16), uint64_t(16)})
    {
        void* block = pool.Allocate(size);
        ASSERT_NE(nullptr, block) << size;
        memset(block, 0xAB, size_t(size));
        pool.Free(block, size);
        EXPECT_EQ(0, pool.GetCachedBlockCount()) << size;
    }
    EXPECT_EQ(3, pool.GetAllocationCount());
    EXPECT_EQ(3, pool.GetReleaseCount());
}

// Writers take blocks while a reader gives others back: no block is handed to two holders at once.
TEST(StreamBlockPool, ThreadsTakingAndReturningBlocksNeverShareOne)
{
    StreamBlockPool pool;
    const int kRounds = 200;
    const int kHeld = 3;
    auto work = [&pool](uint8_t mark, bool& clean) {
        clean = true;
        for (int round = 0; round < kRounds; ++round)
        {
            uint8_t* held[kHeld];
            for (uint8_t*& block : held)
            {
                block = static_cast<uint8_t*>(pool.Allocate(StreamBlockPool::kBlockSize));
                block[0] = mark;
                block[StreamBlockPool::kBlockSize - 1] = mark;
            }
            for (uint8_t* block : held)
            {
                // A second holder would have written its own mark over one of the ends, 1 against
                // 2.
                clean = clean && block[0] == mark && block[StreamBlockPool::kBlockSize - 1] == mark;
                pool.Free(block, StreamBlockPool::kBlockSize);
            }
        }
    };
    bool clean[2] = {};
    std::thread other(work, uint8_t(1), std::ref(clean[0]));
    work(uint8_t(2), clean[1]);
    other.join();
    EXPECT_TRUE(clean[0]);
    EXPECT_TRUE(clean[1]);
    // Each thread holds at most 3 blocks, so no more than 6 are out together.
    EXPECT_LE(pool.GetCachedBlockCount(), 2 * kHeld);
    EXPECT_EQ(pool.GetAllocationCount(), pool.GetReleaseCount());
}
