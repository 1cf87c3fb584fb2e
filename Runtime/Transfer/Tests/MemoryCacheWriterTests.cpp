/*
 * Checks the block-wise memory target that a CachedWriter writes into: how many 256-byte blocks
 * exist after locking and after completing a write, and whether the bytes come back. Data goes
 * through a CachedWriter into the blocks, then a MemoryCacheReader built on those blocks and the
 * completed length feeds a CachedReader. InitWrite comes before the writes, and CompleteWriting
 * settles length and block count.
 */
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"
#include "Runtime/Transfer/MemoryCacheWriter.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Writes first, first + 1 and so on, wrapping past 255. Each call uses a new CachedWriter, so a
// second call on the same target starts again at offset 0 instead of appending.
void WriteCountingBytes(MemoryCacheWriter& target, size_t count, uint8_t first)
{
    CachedWriter writer;
    writer.InitWrite(target);
    for (size_t i = 0; i < count; ++i)
        writer.Write(uint8_t(first + i));
    ASSERT_TRUE(writer.CompleteWriting());
}
}

TEST(MemoryCacheWriter, LockingALaterBlockCreatesEveryBlockBeforeIt)
{
    MemoryCacheWriter target(kMemTempAlloc);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // Block indices start at 0, so locking index 3 on an empty target leaves four blocks.
    target.LockCacheBlock(3, &start, &end);
    EXPECT_EQ(target.GetBlockCount(), 4u);
    EXPECT_EQ(start, target.GetBlocks()[3]);
    EXPECT_EQ(end, start + 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(start) % 16, 0u);
    target.UnlockCacheBlock(3);

    // An existing block is handed out again with its bytes.
    start[0] = 0x5A;
    uint8_t* again = nullptr;
    target.LockCacheBlock(3, &again, &end);
    EXPECT_EQ(again, start);
    EXPECT_EQ(again[0], 0x5A);
    target.UnlockCacheBlock(3);
}

TEST(MemoryCacheWriter, CompletingKeepsOneBlockMoreThanWholeBlocksWritten)
{
    struct Case
    {
        size_t written;
        size_t blocks;
    };
    // The count kept is written / 256 + 1: 600 gives 2 + 1 = 3, and 512 also gives 3 because an
    // exact multiple keeps an empty block behind the full ones.
    const Case cases[] = {{600, 3}, {512, 3}, {256, 2}, {255, 1}, {0, 1}};
    for (const Case& c : cases)
    {
        MemoryCacheWriter target(kMemTempAlloc);
        WriteCountingBytes(target, c.written, 0);
        EXPECT_EQ(target.GetFileLength(), c.written) << c.written;
        EXPECT_EQ(target.GetBlockCount(), c.blocks) << c.written;
    }
}

TEST(MemoryCacheWriter, ALaterShorterWriteTrimsTheBlocksAndReadsBackAlone)
{
    MemoryCacheWriter target(kMemTempAlloc);
    WriteCountingBytes(target, 1000, 0);
    EXPECT_EQ(target.GetBlockCount(), 4u);
    // 1000 bytes needed 3 + 1 blocks; 100 bytes need 0 + 1, so three blocks go and the length
    // becomes 100.
    WriteCountingBytes(target, 100, 7);
    EXPECT_EQ(target.GetBlockCount(), 1u);

    MemoryCacheReader source(target.GetBlocks(), int32_t(target.GetFileLength()), MemoryCacheWriter::kCacheSize);
    CachedReader reader;
    reader.InitRead(source, 0, target.GetFileLength());
    std::vector<uint8_t> back(100);
    reader.Read(back.data(), back.size());
    EXPECT_EQ(reader.End(), 100u);
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i], uint8_t(7 + i)) << i;
}

TEST(MemoryCacheWriter, BytesAcrossManyBlocksReadBackThroughTheBlockReader)
{
    MemoryCacheWriter target(kMemTempAlloc);
    // More blocks than the list first has room for.
    const size_t count = 300 * 256 + 17;
    // 300 full blocks plus 17 bytes make 301 blocks.
    WriteCountingBytes(target, count, 3);
    EXPECT_EQ(target.GetBlockCount(), 301u);
    MemoryCacheReader source(target.GetBlocks(), int32_t(count), MemoryCacheWriter::kCacheSize);
    CachedReader reader;
    reader.InitRead(source, 0, count);
    std::vector<uint8_t> back(count);
    reader.Read(back.data(), back.size());
    reader.End();
    for (size_t i = 0; i < count; ++i)
        ASSERT_EQ(back[i], uint8_t(3 + i)) << i;
}

TEST(MemoryCacheWriter, NamesItselfAMemoryStreamAndHasNoAddress)
{
    MemoryCacheWriter target(kMemTempAlloc);
    EXPECT_STREQ(target.GetPathName().c_str(), "MemoryStream");
    EXPECT_EQ(target.GetCacheSize(), 256u);
    // Asking for an address answers null and logs the error, so the log is captured first.
    LogCapture log;
    EXPECT_EQ(target.GetAddressOfMemory(), nullptr);
    EXPECT_TRUE(log.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}
