/*
 * Checks a buffer that is written by appending and read by absolute position, in blocks of 32768
 * bytes unless a test sets another size. The single-threaded tests fix what is published, freed
 * and reused. The threaded ones fix how waits end: a flush ends a reader's wait, while a freed
 * block or Release ends that of a producer at its block limit. Threads are joined before results
 * written by them are compared.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Jobs/ThreadedStreamBuffer.h"

namespace
{
std::vector<uint8_t> Pattern(size_t size)
{
    // The i / 251 term keeps blocks from looking alike, since i * 7 alone repeats every 256 bytes.
    // Byte 0 is 0, but byte 32768 is 0 + 130, so data from the wrong block shows up.
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 7 + i / 251);
    return bytes;
}

TEST(ThreadedStreamBuffer, FullBlocksArePublishedAndTheRestOnlyAfterFlush)
{
    ThreadedStreamBuffer buffer(kMemFile);
    buffer.Release(false);  // reads never wait
    const std::vector<uint8_t> bytes = Pattern(100000);
    EXPECT_EQ(100000u, buffer.Write(bytes.size(), bytes.data()));
    // 100000 bytes are three full blocks (98304) and 1696 bytes that stay unpublished in the
    // fourth.
    EXPECT_EQ(98304u, buffer.Length());
    std::vector<uint8_t> out(100000);
    EXPECT_EQ(98304u, buffer.Read(0, out.size(), out.data()));
    buffer.Flush();
    EXPECT_EQ(100000u, buffer.Length());
    EXPECT_EQ(1696u, buffer.Read(98304, 5000, out.data() + 98304));
    EXPECT_EQ(bytes, out);
    // Writing is closed for good.
    EXPECT_EQ(0u, buffer.Write(4, bytes.data()));
}

TEST(ThreadedStreamBuffer, ReleaseUpToFreesOnlyWholeBlocksBeforeThePosition)
{
    ThreadedStreamBuffer buffer(kMemFile);
    const std::vector<uint8_t> bytes = Pattern(3 * 32768);
    ASSERT_EQ(bytes.size(), buffer.Write(bytes.size(), bytes.data()));
    // Position 32767 is still inside the first block, so the block has to stay readable; 32768 is
    // the first position past it.
    buffer.ReleaseUpTo(32767);
    uint8_t byte = 0;
    EXPECT_EQ(1u, buffer.Read(0, 1, &byte));
    buffer.ReleaseUpTo(32768);
    EXPECT_EQ(0u, buffer.Read(0, 1, &byte));  // released data answers nothing
    EXPECT_EQ(1u, buffer.Read(32768, 1, &byte));
    EXPECT_EQ(bytes[32768], byte);
    EXPECT_EQ(3u * 32768, buffer.Length());
    // The freed block is reused: no fourth allocation for the next block.
    ASSERT_EQ(32768u, buffer.Write(32768, bytes.data()));
    EXPECT_EQ(3u, buffer.GetBlocksAllocated());
}

TEST(ThreadedStreamBuffer, BlockSizeIsFixedOnceABlockExists)
{
    ThreadedStreamBuffer buffer(kMemFile);
    buffer.SetBlockSize(1024);
    const std::vector<uint8_t> bytes = Pattern(10);
    ASSERT_EQ(10u, buffer.Write(10, bytes.data()));
    buffer.SetBlockSize(64);
    EXPECT_EQ(1024u, buffer.GetBlockSize());
    // The limit starts at four and only goes up: 2 leaves it alone, 9 replaces it.
    buffer.RaiseBlockLimit(2);
    EXPECT_EQ(4u, buffer.GetBlockLimit());
    buffer.RaiseBlockLimit(9);
    EXPECT_EQ(9u, buffer.GetBlockLimit());
}

// A read at the end waits for the producer: the flush ends the wait with the short count, even
// though the data side was never released.
TEST(ThreadedStreamBuffer, ReadAtTheEndWaitsUntilFlushThenAnswersTheShortCount)
{
    ThreadedStreamBuffer buffer(kMemFile);
    const std::vector<uint8_t> bytes = Pattern(32768 + 5);
    ASSERT_EQ(bytes.size(), buffer.Write(bytes.size(), bytes.data()));
    std::atomic<uint64_t> read{~0ull};
    std::thread consumer([&] {
        uint8_t out[10];
        read = buffer.Read(32768, sizeof(out), out);
    });
    // The five bytes of the second block are unpublished until here. The flush may come before or
    // after the consumer starts its read; the answer is 5 both ways.
    buffer.Flush();
    consumer.join();
    EXPECT_EQ(5u, read.load());
    uint8_t out[10];
    EXPECT_EQ(0u, buffer.Read(32768 + 5, sizeof(out), out));
    EXPECT_FALSE(buffer.WaitForMoreThan(32768 + 5));
}

TEST(ThreadedStreamBuffer, LimitedProducerWaitsForAFreeBlockAndReleaseEndsTheWait)
{
    ThreadedStreamBuffer buffer(kMemFile);
    buffer.SetUnlimited(false);
    const std::vector<uint8_t> bytes = Pattern(5 * 32768);
    std::atomic<uint64_t> written{~0ull};
    std::thread producer([&] { written = buffer.Write(bytes.size(), bytes.data()); });
    // The producer can fill the four blocks of the limit, then waits for a fifth.
    EXPECT_TRUE(buffer.WaitForMoreThan(4 * 32768 - 1));
    // This must come before the join: no block is freed in this test, so nothing else would end
    // the producer's wait.
    buffer.Release(false);
    producer.join();
    EXPECT_EQ(4u * 32768, written.load());
    EXPECT_EQ(4u, buffer.GetBlocksAllocated());
}

TEST(ThreadedStreamBuffer, ProducerAndConsumerMoveEveryByteThroughABoundedBuffer)
{
    ThreadedStreamBuffer buffer(kMemFile);
    buffer.SetUnlimited(false);
    // 32 blocks have to pass through at most four. Neither 1000 nor 7000 divides 32768, so writes
    // and reads also straddle block edges.
    const std::vector<uint8_t> bytes = Pattern(1 << 20);
    std::thread producer([&] {
        for (size_t at = 0; at < bytes.size(); at += 1000)
        {
            const size_t n = std::min<size_t>(1000, bytes.size() - at);
            ASSERT_EQ(n, buffer.Write(n, bytes.data() + at));
        }
        buffer.Flush();
    });
    std::vector<uint8_t> out(bytes.size());
    uint64_t position = 0;
    while (position < out.size())
    {
        const uint64_t n = buffer.Read(position, 7000, out.data() + position);
        if (n == 0)
            break;
        position += n;
        // Freeing what has been read lets the producer go on; without it the producer would stop
        // at four blocks and the reader would wait for a fifth.
        buffer.ReleaseUpTo(position);
    }
    producer.join();
    EXPECT_EQ(bytes.size(), position);
    EXPECT_EQ(bytes, out);
    EXPECT_LE(buffer.GetBlocksAllocated(), 4u);
}
}
