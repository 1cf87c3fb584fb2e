/*
 * Exercises FileCacher against a real temporary file, through direct lock calls and through
 * CachedReader cursors. The fixture starts the file system and the asynchronous read manager, then
 * writes a file of two whole blocks and a short third one. Read counters show whether a block came
 * from a synchronous read, a queued read-ahead or a buffer already held. The later tests remove
 * one precondition at a time (a valid range, the full file, the file itself, the read manager) and
 * expect zeros or empty blocks with the failure reported.
 */
#include "Runtime/Transfer/FileCacher.h"
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/CachedReader.h"

namespace
{
const uint64_t kBlock = 7168;
// Two whole blocks and a last block of five bytes.
const uint64_t kFileLength = 2 * kBlock + 5;

class FileCacherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory must be set before CreateFileSystem, and the read manager is created last;
        // TearDown undoes the steps in reverse order.
        SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
        CreateFileSystem();
        CreateAsyncReadManager();
        // i * 7 alone repeats every 256 bytes and would make the blocks identical, as 7168 is 28
        // times 256. The i / 251 term sets them apart: they begin with 0, 28 and 57, so a mixed-up
        // block is noticed.
        for (uint64_t i = 0; i < kFileLength; ++i)
            bytes.push_back(char((i * 7 + i / 251) & 0xFF));
        folder.WriteFile("data", bytes);
        path = folder.Join("data");
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
        SetLocalFileSystemFactory(nullptr);
    }
    std::string Block(int32_t block, uint8_t* start, uint8_t* end) const
    {
        return std::string(reinterpret_cast<char*>(start), size_t(end - start));
    }
    // substr shortens the last block to its five bytes; a block number past the file would throw.
    std::string FileBlock(int32_t block) const { return bytes.substr(size_t(block * kBlock), size_t(kBlock)); }

    TemporaryFolder folder;
    std::string bytes;
    std::string path;
};
} // namespace

TEST_F(FileCacherTest, CursorReadsEqualTheFile)
{
    for (bool readAhead : {false, true})
    {
        FileCacher cacher(kMemFile, path.c_str(), kBlock, readAhead);
        ASSERT_TRUE(cacher.FileWasFound());
        EXPECT_EQ(cacher.GetFileLength(), kFileLength);

        std::string small(kFileLength, '\0');
        CachedReader reader;
        reader.InitRead(cacher, 0, kFileLength);
        // 7168 is 1024 times 7, so the reads meet the block boundaries exactly and the last one
        // takes the remaining five bytes.
        for (uint64_t at = 0; at < kFileLength; at += 7)
            reader.Read(&small[at], std::min<uint64_t>(7, kFileLength - at));
        EXPECT_EQ(reader.End(), kFileLength);
        EXPECT_FALSE(reader.IsOutOfBounds());
        // Comparing inside EXPECT_TRUE keeps a failure from printing both 14341-byte strings.
        EXPECT_TRUE(small == bytes) << "read-ahead " << readAhead;

        std::string large(kFileLength, '\0');
        // A second cursor runs over the same cacher after the first has ended, so it starts with
        // whatever blocks are still held.
        CachedReader bulk;
        bulk.InitRead(cacher, 0, kFileLength);
        bulk.ReadLarge(&large[0], kFileLength);
        EXPECT_EQ(bulk.End(), kFileLength);
        EXPECT_TRUE(large == bytes) << "read-ahead " << readAhead;
        EXPECT_EQ(cacher.GetFailedReadCount(), 0u);
    }
}

TEST_F(FileCacherTest, ReadAheadServesTheNextBlockWithoutASynchronousRead)
{
    FileCacher cacher(kMemFile, path.c_str(), kBlock, true);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // A miss on block 0 costs one synchronous read and queues block 1.
    cacher.LockCacheBlock(0, &start, &end);
    EXPECT_TRUE(Block(0, start, end) == FileBlock(0));
    cacher.UnlockCacheBlock(0);
    EXPECT_EQ(cacher.GetReadCounts().synchronous, 1u);
    EXPECT_EQ(cacher.GetReadCounts().queued, 1u); // block 1

    // Block 1 is taken from the queued read, so the synchronous count stays at 1 while block 2 is
    // queued in turn.
    cacher.LockCacheBlock(1, &start, &end);
    EXPECT_TRUE(Block(1, start, end) == FileBlock(1));
    cacher.UnlockCacheBlock(1);
    EXPECT_EQ(cacher.GetReadCounts().synchronous, 1u);
    EXPECT_EQ(cacher.GetReadCounts().queued, 2u); // block 2, into block 0's buffer

    // Held blocks read nothing, neither for themselves nor ahead.
    cacher.LockCacheBlock(1, &start, &end);
    cacher.UnlockCacheBlock(1);
    cacher.LockCacheBlock(2, &start, &end);
    EXPECT_TRUE(Block(2, start, end) == FileBlock(2));
    EXPECT_EQ(end - start, 5);
    cacher.UnlockCacheBlock(2);
    EXPECT_EQ(cacher.GetReadCounts().synchronous, 1u);
    EXPECT_EQ(cacher.GetReadCounts().queued, 2u); // the last block starts no read past the end
    EXPECT_EQ(cacher.GetReadCounts().direct, 0u);

    // Past the end nothing is read and nothing is answered.
    cacher.LockCacheBlock(3, &start, &end);
    EXPECT_EQ(start, end);
    EXPECT_EQ(cacher.GetReadCounts().synchronous, 1u);
}

TEST_F(FileCacherTest, WithoutReadAheadEachMissReadsOnce)
{
    FileCacher cacher(kMemFile, path.c_str(), kBlock, false);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    // The repeated block numbers are hits; the three different ones are the three reads counted
    // below.
    for (int32_t block : {0, 0, 1, 1, 2})
    {
        cacher.LockCacheBlock(block, &start, &end);
        EXPECT_TRUE(Block(block, start, end) == FileBlock(block));
        cacher.UnlockCacheBlock(block);
    }
    EXPECT_EQ(cacher.GetReadCounts().synchronous, 3u);
    EXPECT_EQ(cacher.GetReadCounts().queued, 0u);
}

TEST_F(FileCacherTest, DirectReadPastTheEndGivesTheFileThenZeros)
{
    FileCacher cacher(kMemFile, path.c_str(), kBlock, false);
    std::vector<uint8_t> out(100, 0xAA);
    {
        LogCapture log;
        // The file has 14341 bytes, so 41 remain from 14300 and the other 59 of the 100 must be
        // zeroed.
        cacher.DirectRead(out.data(), 14300, 100);
        EXPECT_TRUE(log.Contains("m_FileSize - position < size"));
    }
    EXPECT_EQ(std::string(out.begin(), out.begin() + 41), bytes.substr(14300));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 41, out.end()), std::vector<uint8_t>(59, 0));

    std::fill(out.begin(), out.end(), 0xAA);
    {
        // A new capture per call, so the message of the first read cannot satisfy this check.
        LogCapture log;
        // The position is far beyond the file, so the whole destination becomes zeros.
        cacher.DirectRead(out.data(), 1u << 20, 100);
        EXPECT_TRUE(log.Contains("m_FileSize - position < size"));
    }
    EXPECT_EQ(out, std::vector<uint8_t>(100, 0));
    // The caller's range was wrong, not the file: nothing counts as a failed read.
    EXPECT_EQ(cacher.GetFailedReadCount(), 0u);
}

TEST_F(FileCacherTest, ReadsOfATruncatedFileGiveZerosAndFailTheCursor)
{
    FileCacher cacher(kMemFile, path.c_str(), kBlock, false);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    cacher.LockCacheBlock(0, &start, &end); // fills the buffer that the next miss reuses
    cacher.UnlockCacheBlock(0);
    // The file shrinks under an open cacher: block 1 now lies wholly past its end and block 0
    // keeps 100 bytes.
    ASSERT_EQ(truncate(path.c_str(), 100), 0);

    LogCapture log;
    cacher.LockCacheBlock(1, &start, &end);
    // The failed block keeps its full width and is filled with zeros, so the contents of block 0
    // do not show through the reused buffer.
    ASSERT_EQ(uint64_t(end - start), kBlock);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(start), kBlock), std::string(kBlock, '\0'));
    cacher.UnlockCacheBlock(1);
    EXPECT_TRUE(log.Contains("Could not read block 1"));
    EXPECT_EQ(cacher.GetFailedReadCount(), 1u);
    // The failed slot holds nothing: a later lock reads again.
    cacher.LockCacheBlock(1, &start, &end);
    cacher.UnlockCacheBlock(1);
    // One read for block 0 and two tries for block 1; failed reads are counted too.
    EXPECT_EQ(cacher.GetReadCounts().synchronous, 3u);

    // A cursor that meets the failure stops reading the object, as after an out-of-bounds read.
    CachedReader reader;
    // Starts 8 bytes into the unreadable block, so InitRead itself meets the failure.
    reader.InitRead(cacher, kBlock + 8, 16);
    EXPECT_TRUE(reader.IsOutOfBounds());
    uint64_t value = 1;
    reader.Read(&value, 8);
    EXPECT_EQ(value, 0u);

    std::vector<uint8_t> whole(2 * kBlock, 0xAA);
    CachedReader bulk;
    bulk.InitRead(cacher, 0, kFileLength);
    bulk.ReadLarge(whole.data(), whole.size());
    EXPECT_TRUE(bulk.IsOutOfBounds());
    // Even the 100 bytes still in the file are not delivered, because block 0 as a whole could not
    // be read. The position stays at 0.
    EXPECT_EQ(whole, std::vector<uint8_t>(2 * kBlock, 0));
    EXPECT_EQ(bulk.End(), 0u);
}

TEST_F(FileCacherTest, MissingFileIsReportedAndReadsNothing)
{
    FileCacher cacher(kMemFile, folder.Join("absent").c_str(), kBlock, true);
    EXPECT_FALSE(cacher.FileWasFound());
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    cacher.LockCacheBlock(0, &start, &end);
    EXPECT_EQ(start, end);
    // Read-ahead is on here, so the queued count is checked along with the synchronous one.
    EXPECT_EQ(cacher.GetReadCounts().synchronous + cacher.GetReadCounts().queued, 0u);
}

TEST_F(FileCacherTest, WithoutAReadManagerEveryReadFailsCleanly)
{
    // TearDown calls this a second time, so it has to accept that no manager exists.
    DestroyAsyncReadManager();
    // The capture comes before the cacher because the message is logged during construction.
    LogCapture log;
    FileCacher cacher(kMemFile, path.c_str(), kBlock, true);
    EXPECT_TRUE(log.Contains("the asynchronous read manager has not been started"));
    std::vector<uint8_t> value(8, 0xAA);
    CachedReader reader;
    reader.InitRead(cacher, 0, kFileLength);
    reader.Read(value.data(), value.size());
    EXPECT_TRUE(reader.IsOutOfBounds());
    // The read overwrites the 0xAA bytes with zeros, so the caller does not keep old contents.
    EXPECT_EQ(value, std::vector<uint8_t>(8, 0));
    reader.End();
}
