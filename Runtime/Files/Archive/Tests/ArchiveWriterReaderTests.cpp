/*
 * Writes archives with ArchiveStorageWriter, reads them back with ArchiveStorageReader and checks
 * contents, block records, node rules and decode counts. A round trip opens the writer, begins a
 * block, adds data and nodes and calls Finish; a reader opened on the same path must then return
 * the input byte for byte. Random or repetitive input decides whether a chunk ends up stored or
 * LZ4-compressed. Tests of refused calls capture the log and match its message.
 */
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

using namespace archivetests;

namespace
{
// 128 KiB, the size at which the LZ4 tests cut their data: 300000 bytes fill two chunks (262144)
// and leave 37856 over.
const uint64_t kChunk = 131072;

class ArchiveWriterTest : public LocalDiskFixture
{
protected:
    // An opened reader of a file in the temporary folder; released by the caller.
    ArchiveStorageReader* OpenReader(const std::string& name)
    {
        ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // stand in a function that returns a pointer. After a failed open the test runs on with
        // this reader.
        EXPECT_EQ(reader->OpenPath(Engine(At(name)), 0), kArchiveReadOk);
        return reader;
    }

    // The input written as one node "data" into LZ4 chunks of kChunk bytes.
    void WriteLZ4Archive(const std::string& name, const std::string& input, bool inFront, uint32_t* crc = nullptr)
    {
        // A block has to be begun before data is added, and Finish comes last. A failed ASSERT
        // leaves just this helper, so the calling test still goes on.
        ArchiveStorageWriter writer;
        ASSERT_TRUE(writer.Open(Engine(At(name)), inFront));
        ASSERT_TRUE(writer.BeginBlock(kCompressionLZ4, 5, kChunk));
        ASSERT_TRUE(writer.AddNodeWithData(core::string("data"), 4, input.data(), input.size()));
        ASSERT_TRUE(writer.Finish(crc));
    }
};
} // namespace

TEST_F(ArchiveWriterTest, ChunksAreRecordedAsTheyFillAndTheRestAtFinish)
{
    const std::string input = RandomBytes(300000) + std::string(10000, '\0');
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(Engine(At("chunks.tovan3d")), false));
    ASSERT_TRUE(writer.BeginBlock(kCompressionLZ4, 5, kChunk));
    ASSERT_TRUE(writer.WriteData(input.data(), 300000));
    // The first write alone fills two chunks, which are recorded at once; the other 300000 -
    // 262144 = 37856 bytes wait for more data or for Finish.
    EXPECT_EQ(writer.GetBlocksInfo().blocks.size(), 2u);
    EXPECT_EQ(writer.GetPendingSize(), 37856u);
    ASSERT_TRUE(writer.WriteData(input.data() + 300000, 10000));
    ASSERT_TRUE(writer.AddNode(core::string("data"), 4, 0, input.size()));
    // Starts at 1 so that the 0 expected below proves Finish wrote the value.
    uint32_t crc = 1;
    ASSERT_TRUE(writer.Finish(&crc));
    EXPECT_EQ(crc, 0u) << "no CRC is kept with the blocks-info at the end";

    const auto& blocks = writer.GetBlocksInfo().blocks;
    ASSERT_EQ(blocks.size(), 3u);
    const uint32_t sizes[] = {131072, 131072, 47856};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(blocks[i].uncompressedSize, sizes[i]);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(blocks[i].GetCompression(), kCompressionNone) << "random bytes are stored";
        EXPECT_EQ(blocks[i].compressedSize, blocks[i].uncompressedSize);
    }
    EXPECT_EQ(blocks[2].GetCompression(), kCompressionLZ4);
    EXPECT_LT(blocks[2].compressedSize, blocks[2].uncompressedSize);
}

TEST_F(ArchiveWriterTest, EveryWindowReadsBackInBothLayouts)
{
    const std::string input = RandomBytes(200000) + std::string(70000, 'z') + RandomBytes(30000, 7);
    for (bool inFront : {false, true})
    {
        uint32_t crc = 0;
        WriteLZ4Archive("windows.tovan3d", input, inFront, &crc);
        if (inFront)
        {
            EXPECT_EQ(crc, ComputeCRC32(input.data(), input.size()));
        }
        ArchiveStorageReader* reader = OpenReader("windows.tovan3d");
        ASSERT_EQ(reader->GetContentSize(), input.size());
        // The run of 'z' compresses far: expanded by that ratio the estimate is held to a block.
        EXPECT_EQ(reader->GetReadAheadEstimate(), kChunk);
        // 4097 does not divide the block size, so windows straddle blocks: the one at 127007 takes
        // 4065 bytes from the first block and 32 from the second.
        std::string window(4097, '\0');
        for (uint64_t position = 0; position < input.size(); position += 4097)
        {
            uint64_t read = 0;
            ASSERT_TRUE(reader->ReadAt(position, 4097, &window[0], &read));
            // The last window starts at 299081 with 919 bytes left: a read running past the end
            // succeeds with a shorter count.
            ASSERT_EQ(read, std::min<uint64_t>(4097, input.size() - position));
            ASSERT_EQ(window.substr(0, read), input.substr(position, read)) << position << (inFront ? " in front" : " at the end");
        }
        char last = 0;
        uint64_t read = 0;
        // The boundary from both sides: the byte at size - 1 can be read, while a read starting at
        // the size fails rather than succeeding with zero bytes.
        EXPECT_TRUE(reader->ReadAt(input.size() - 1, 1, &last, &read));
        EXPECT_EQ(last, input.back());
        EXPECT_FALSE(reader->ReadAt(input.size(), 1, &last, &read)) << "a read at the exact end";
        reader->CloseFile();
        reader->Release();
    }
}

TEST_F(ArchiveWriterTest, NodesAreUniqueAndNeverOverlap)
{
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(Engine(At("nodes.tovan3d")), false));
    ASSERT_TRUE(writer.BeginBlock(kCompressionNone, 0, 64));
    LogCapture log;
    EXPECT_TRUE(writer.AddNode(core::string("a"), 0, 0, 10));
    EXPECT_FALSE(writer.AddNode(core::string("b"), 0, 5, 10));
    EXPECT_TRUE(log.Contains("Node 'b' overlaps with existing node 'a' in the archive")) << log.All();
    // Byte 20 is free, so the repeated name is the sole cause of this refusal.
    EXPECT_FALSE(writer.AddNode(core::string("a"), 0, 20, 1));
    EXPECT_TRUE(log.Contains("Node 'a' already exists in the archive"));
    EXPECT_TRUE(writer.AddNode(core::string("c"), 0, 10, 0)) << "an empty node at the end of a";
}

TEST_F(ArchiveWriterTest, AnArchiveWithOneNodeAndNoData)
{
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(Engine(At("empty.tovan3d")), false));
    ASSERT_TRUE(writer.BeginBlock(kCompressionLZ4, 5, kChunk));
    ASSERT_TRUE(writer.AddNode(core::string("n"), 0, 0, 0));
    ASSERT_TRUE(writer.Finish(nullptr));
    // The 50-byte header, then 16 bytes and the block count (20), the node count (4) and the node:
    // two 8-byte numbers, 4 bytes of flags and "n" with its NUL (22). No block is recorded, since
    // its entry would add 10 bytes.
    EXPECT_EQ(folder.ReadFile("empty.tovan3d").size(), 50u + 20 + 4 + 22);
    ArchiveStorageReader* reader = OpenReader("empty.tovan3d");
    ASSERT_EQ(reader->GetDirectory().nodes.size(), 1u);
    EXPECT_STREQ(reader->GetDirectory().nodes[0].path.c_str(), "n");
    reader->CloseFile();
    reader->Release();
}

TEST_F(ArchiveWriterTest, StreamedBlocksAreStoredOnly)
{
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(Engine(At("streamed.tovan3d")), true));
    LogCapture log;
    EXPECT_FALSE(writer.BeginStreamedBlock(kCompressionLZ4, 5)) << "LZ4 cannot stream";
    EXPECT_TRUE(log.Contains("Compressing this format (2) is not supported on this platform."));
    ASSERT_TRUE(writer.BeginStreamedBlock(kCompressionNone, 0));
    const std::string input = RandomBytes(5000);
    ASSERT_TRUE(writer.AddNodeAtEnd(core::string("s"), 0, input.size()));
    for (size_t i = 0; i < input.size(); i += 1000)
        ASSERT_TRUE(writer.WriteData(input.data() + i, 1000));
    ASSERT_TRUE(writer.Finish(nullptr));
    // The five writes of 1000 bytes land in one block, and being stored it has the same size on
    // both sides.
    ASSERT_EQ(writer.GetBlocksInfo().blocks.size(), 1u);
    EXPECT_EQ(writer.GetBlocksInfo().blocks[0].uncompressedSize, 5000u);
    EXPECT_EQ(writer.GetBlocksInfo().blocks[0].compressedSize, 5000u);
    EXPECT_EQ(writer.GetBlocksInfo().blocks[0].flags, kArchiveBlockStreamed);
    EXPECT_NE(access(At("streamed.tovan3d.tmp").c_str(), F_OK), 0) << "the temporary data file is gone";

    ArchiveStorageReader* reader = OpenReader("streamed.tovan3d");
    std::string read(5000, '\0');
    uint64_t count = 0;
    ASSERT_TRUE(reader->ReadAt(0, 5000, &read[0], &count));
    EXPECT_EQ(read, input);
    reader->CloseFile();
    reader->Release();
}

TEST_F(ArchiveWriterTest, DataWithoutABlockIsRefused)
{
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(Engine(At("noblock.tovan3d")), false));
    LogCapture log;
    EXPECT_FALSE(writer.WriteData("x", 1));
    EXPECT_TRUE(log.Contains(("BeginBlock must be called before adding any data to the archive '" + At("noblock.tovan3d") + "'!").c_str())) << log.All();
}

// Every thread reads the same LZ4 block at once: it is decoded once, and every copy is right.
TEST_F(ArchiveWriterTest, ThreadsReadingOneBlockDecodeItOnce)
{
    // The pattern repeats after 7 * 251 = 1757 bytes, which divides none of the offsets 4096 to
    // 28672 used below, so each thread expects different bytes and a mixed-up copy shows.
    std::string input(kChunk, '\0');
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = char((i / 7) % 251);
    WriteLZ4Archive("shared.tovan3d", input, false);
    ArchiveStorageReader* reader = OpenReader("shared.tovan3d");
    ASSERT_EQ(reader->GetBlocksInfo().blocks[0].GetCompression(), kCompressionLZ4);
    const int kThreads = 8;
    // Sized before the threads start, so each writes into its own string and the vector never
    // reallocates under them.
    std::vector<std::string> results(kThreads, std::string(4096, '\0'));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            uint64_t read = 0;
            // A failed or short read empties the result, which the comparison after the joins then
            // reports.
            if (!reader->ReadAt(uint64_t(t) * 4096, 4096, &results[t][0], &read) || read != 4096)
                results[t].clear();
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], input.substr(size_t(t) * 4096, 4096)) << t;
    // Bytes 0 to 32767 all lie in the first block, so a count above 1 would mean that threads
    // repeated the work.
    EXPECT_EQ(reader->GetDecodeCount(), 1u);
    reader->CloseFile();
    reader->Release();
}

TEST_F(ArchiveWriterTest, ClosingTheLastHoldDropsDecodedBlocksUnlessTheFileIsKept)
{
    const std::string input(100000, 'q');
    WriteLZ4Archive("hold.tovan3d", input, false);
    for (bool manage : {true, false})
    {
        FileEntryData entry(At("hold.tovan3d").c_str());
        ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        ASSERT_EQ(reader->Open(entry, 0, manage), kArchiveReadOk);
        char c;
        uint64_t read = 0;
        ASSERT_TRUE(reader->ReadAt(10, 1, &c, &read));
        reader->CloseFile();
        // Reads open nothing themselves: only a kept file still serves them, from the kept cache.
        EXPECT_EQ(reader->ReadAt(20, 1, &c, &read), !manage);
        // When managed, the count rises again for the second read even though that read fails;
        // when kept, one decode serves both, as bytes 10 and 20 share a block.
        EXPECT_EQ(reader->GetDecodeCount(), manage ? 2u : 1u);
        reader->Release();
    }
}

// Reads in file order go on from where the last one left the file; a file opened afresh stands at
// its start, so the next read seeks again whatever came before.
TEST_F(ArchiveWriterTest, AReadAfterTheFileWasOpenedAgainStartsAtItsOwnPosition)
{
    const std::string input = RandomBytes(2 * kChunk + 5000);
    WriteLZ4Archive("again.tovan3d", input, false);
    ArchiveStorageReader* reader = OpenReader("again.tovan3d");
    // Random input keeps the blocks stored; a decoded LZ4 block could answer the second read from
    // memory and hide a wrong file position.
    ASSERT_EQ(reader->GetBlocksInfo().blocks[0].GetCompression(), kCompressionNone);
    std::string bytes(3000, '\0');
    uint64_t read = 0;
    ASSERT_TRUE(reader->ReadAt(0, 3000, &bytes[0], &read));
    EXPECT_EQ(bytes, input.substr(0, 3000));
    reader->CloseFile();
    ASSERT_TRUE(reader->OpenFile());
    // Offset 3000 is just where the first read ended. A reader that trusted that old position
    // would skip the seek and return bytes 0 to 2999 of the reopened file.
    ASSERT_TRUE(reader->ReadAt(3000, 3000, &bytes[0], &read));
    EXPECT_EQ(bytes, input.substr(3000, 3000)) << "read on from the reopened file's start";
    reader->CloseFile();
    reader->Release();
}
