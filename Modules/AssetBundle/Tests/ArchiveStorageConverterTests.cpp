#include <gtest/gtest.h>
#include "Modules/AssetBundle/Tests/BundleFixtures.h"
#include <atomic>
#include <dirent.h>
#include <cstdio>
#include <cstring>
#include <set>
#include <unistd.h>
#include <vector>
#include <thread>
#include "Modules/AssetBundle/Loading/ArchiveStorageConverter.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/Jobs/ThreadedStreamBuffer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs of repeated bytes between random ones, so that every compressor has work to do.
std::string Content(size_t size)
{
    std::string out = archivetests::RandomBytes(size, 99);
    for (size_t i = 0; i < size; i += 997)
        for (size_t j = i; j < std::min(size, i + 400); ++j)
            out[j] = char(i / 997);
    return out;
}


// Opens the output the test asks for, and can refuse the directory.
class TestListener final : public ArchiveConverterListener
{
public:
    bool PrepareOutput(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        prepared = true;
        return converter.OpenOutput(core::string(path.c_str()), kind, 131072);
    }
    bool ValidateDirectory(ArchiveStorageConverter&, ArchiveStorageReader&) override
    {
        validated = true;
        return acceptDirectory;
    }
    std::string path;
    int32_t kind = kCompressionLZ4;
    bool acceptDirectory = true;
    std::atomic<bool> prepared{false};
    std::atomic<bool> validated{false};
};

class ArchiveStorageConverterTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        listener.path = At("out.tovan3d");
        content = Content(300000);
    }

    // The engine's writer: LZ4 chunks with the blocks-info in front.
    std::string Lz4Archive()
    {
        ArchiveStorageWriter writer;
        const std::string path = At("lz4.tovan3d");
        EXPECT_TRUE(writer.Open(core::string(path.c_str()), true) && writer.BeginBlock(kCompressionLZ4, 1, 65536));
        EXPECT_TRUE(writer.AddNodeWithData(core::string("CAB-a"), 4, content.data(), content.size()));
        uint32_t crc = 0;
        EXPECT_TRUE(writer.Finish(&crc));
        return folder.ReadFile("lz4.tovan3d");
    }

    std::string LzmaStreamedArchive()
    {
        const std::string packed = bundlefixtures::LzmaRaw(content);
        return archivetests::LayArchive({{uint32_t(content.size()), uint32_t(packed.size()), uint16_t(1 | 0x40)}},
                                        {{0, content.size(), 4, "CAB-a"}}, packed);
    }

    static bool Feed(ArchiveStorageConverter& converter, const std::string& bytes, size_t piece)
    {
        for (size_t at = 0; at < bytes.size(); at += piece)
            if (converter.AddData(bytes.data() + at, std::min(piece, bytes.size() - at)) != 0)
                return false;
        return true;
    }

    // Every content byte of the written archive reads back as the source content.
    void ExpectOutputHoldsContent()
    {
        ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        ASSERT_EQ(kArchiveReadOk, reader->OpenPath(core::string(listener.path.c_str()), 0));
        std::string back(content.size(), '\0');
        uint64_t read = 0;
        EXPECT_TRUE(reader->ReadAt(0, back.size(), back.data(), &read));
        EXPECT_EQ(content.size(), read);
        EXPECT_TRUE(back == content);
        ASSERT_EQ(1u, reader->GetDirectory().nodes.size());
        EXPECT_EQ("CAB-a", std::string(reader->GetDirectory().nodes[0].path.c_str()));
        for (const ArchiveStorageBlock& block : reader->GetBlocksInfo().blocks)
            EXPECT_FALSE(block.IsStreamed());
        reader->CloseFile();
        reader->Release();
    }

    TestListener listener;
    std::string content;
};

// A legacy raw archive (format 3, one level) whose directory lists `nodes` files of one byte
// each, stored after it.
std::string LegacyRawArchive(uint32_t nodes)
{
    auto word = [](std::string& out, uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(char(value >> shift));
    };
    uint32_t directorySize = 4;
    for (uint32_t i = 0; i < nodes; ++i)
        directorySize += uint32_t(("node" + std::to_string(i)).size()) + 1 + 8;
    std::string content;
    word(content, nodes);
    for (uint32_t i = 0; i < nodes; ++i)
    {
        content += "node" + std::to_string(i) + '\0';
        word(content, directorySize + i);
        word(content, 1);
    }
    for (uint32_t i = 0; i < nodes; ++i)
        content.push_back(char('a' + i % 26));
    const uint32_t contentSize = uint32_t(content.size());
    std::string header("TovanRaw");
    header.push_back('\0');
    word(header, 3);
    header += std::string("5.x.x") + '\0' + "2017.2.0b11" + '\0';
    const uint32_t headerSize = uint32_t(header.size()) + 4 * 4 + 8 + 4 + 4;
    word(header, 0);           // smallest streamed size
    word(header, headerSize);
    word(header, 1);           // levels before streaming
    word(header, 1);           // level count
    word(header, contentSize); // compressed
    word(header, contentSize); // uncompressed
    word(header, headerSize + contentSize);
    word(header, 0);           // data header size
    return header + content;
}

// A legacy raw archive's directory is read with its header, once all of it has arrived: a long
// directory fed in small pieces is not read again from its start for every piece, and the content
// it begins is still there to be rewritten.
TEST_F(ArchiveStorageConverterTest, ALegacyRawDirectoryIsReadOnceWhenItHasArrived)
{
    const std::string source = LegacyRawArchive(3000);
    for (bool threaded : {false, true})
    {
        ArchiveStorageConverter converter(&listener, threaded);
        ASSERT_TRUE(Feed(converter, source, 49)) << threaded;
        uint32_t crc = 0;
        ASSERT_TRUE(converter.Finish(&crc)) << threaded;
        EXPECT_EQ(converter.GetSourceOpenAttempts(), 1u) << threaded;
        ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
        ASSERT_EQ(kArchiveReadOk, reader->OpenPath(core::string(listener.path.c_str()), 0));
        ASSERT_EQ(reader->GetDirectory().nodes.size(), 3000u) << threaded;
        const ArchiveNode& last = reader->GetDirectory().nodes[2999];
        EXPECT_EQ(std::string(last.path.c_str()), "node2999");
        char byte = 0;
        uint64_t read = 0;
        EXPECT_TRUE(reader->ReadAt(last.offset, 1, &byte, &read));
        EXPECT_EQ(byte, char('a' + 2999 % 26));
        reader->CloseFile();
        reader->Release();
    }
}

TEST_F(ArchiveStorageConverterTest, AllLz4ArchiveIsCopiedByteForByte)
{
    const std::string source = Lz4Archive();
    for (bool threaded : {false, true})
    {
        ArchiveStorageConverter converter(&listener, threaded);
        ASSERT_TRUE(Feed(converter, source, 16384));
        uint32_t crc = 1;
        ASSERT_TRUE(converter.Finish(&crc));
        EXPECT_EQ(0u, crc);
        EXPECT_FALSE(converter.NeedsConversion(kCompressionLZ4));
        EXPECT_TRUE(folder.ReadFile("out.tovan3d") == source) << "threaded " << threaded;
    }
}

TEST_F(ArchiveStorageConverterTest, LzmaStreamedArchiveIsRewrittenIntoLz4Chunks)
{
    const std::string source = LzmaStreamedArchive();
    for (bool threaded : {false, true})
    {
        ArchiveStorageConverter converter(&listener, threaded);
        ASSERT_TRUE(Feed(converter, source, 16384));
        uint32_t crc = 1;
        ASSERT_TRUE(converter.Finish(&crc));
        EXPECT_TRUE(converter.NeedsConversion(kCompressionLZ4));
        ExpectOutputHoldsContent();
    }
}

TEST_F(ArchiveStorageConverterTest, IncompleteOrRefusedSourcesFailWithoutHanging)
{
    const std::string source = LzmaStreamedArchive();
    struct Case
    {
        const char* what;
        std::string bytes;
        bool acceptDirectory;
    };
    const Case cases[] = {
        {"cut after the header", source.substr(0, 60), true},
        {"cut in the data", source.substr(0, source.size() / 2), true},
        {"not an archive", std::string(5000, 'x'), true},
        {"directory refused", source, false},
    };
    for (const Case& c : cases)
        for (bool threaded : {false, true})
        {
            LogCapture log;
            listener.acceptDirectory = c.acceptDirectory;
            ArchiveStorageConverter converter(&listener, threaded);
            (void)Feed(converter, c.bytes, 16384);
            uint32_t crc = 0;
            EXPECT_FALSE(converter.Finish(&crc)) << c.what << " threaded " << threaded;
        }
}

// A header announcing 4 GiB with its block table at the end would have the whole archive
// buffered in memory before anything converts.
TEST_F(ArchiveStorageConverterTest, HugeArchiveWithBlocksInfoAtTheEndIsRefused)
{
    std::string header = std::string("TovanFS") + '\0';
    archivetests::PutU32(header, 6);
    header += std::string("5.x.x") + '\0' + "2017.2.0b11" + '\0';
    archivetests::PutU64(header, 4ull << 30);
    archivetests::PutU32(header, 64);
    archivetests::PutU32(header, 64);
    archivetests::PutU32(header, 0x40 | 0x80);
    header += std::string(1000, '\0');
    for (bool threaded : {false, true})
    {
        LogCapture log;
        ArchiveStorageConverter converter(&listener, threaded);
        (void)converter.AddData(header.data(), header.size());
        uint32_t crc = 0;
        EXPECT_FALSE(converter.Finish(&crc));
        EXPECT_TRUE(log.Contains("Refusing to buffer an archive of 4294967296 bytes")) << log.All();
        EXPECT_FALSE(listener.prepared.load());
    }
}

// The ids of this process's threads.
std::set<long> ThreadIds()
{
    std::set<long> ids;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ids.insert(atol(entry->d_name));
        closedir(tasks);
    }
    return ids;
}

// A thread's user and system time in clock ticks, from /proc; -1 once it has gone.
long ThreadCpuTicks(long tid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%ld/stat", tid);
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return -1;
    char line[512];
    const size_t length = fread(line, 1, sizeof(line) - 1, file);
    fclose(file);
    line[length] = '\0';
    // "tid (name) state ..." with utime and stime the 14th and 15th fields; the name may hold
    // spaces, so counting starts after its closing parenthesis (field 3 onwards).
    const char* field = strrchr(line, ')');
    if (field == nullptr)
        return -1;
    long user = 0, system = 0;
    const int read = sscanf(field + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system);
    return read == 2 ? user + system : -1;
}

// While the feeder pauses for 2 s, the worker sleeps on the buffer instead of polling for bytes:
// its own CPU time over the pause stays under 50 ms.
TEST_F(ArchiveStorageConverterTest, WorkerSleepsWhileTheFeederPauses)
{
    const std::string source = LzmaStreamedArchive();
    const std::set<long> before = ThreadIds();
    ArchiveStorageConverter converter(&listener, true);
    ASSERT_EQ(0, converter.AddData(source.data(), 100));
    std::vector<long> workers;
    for (long tid : ThreadIds())
        if (before.count(tid) == 0)
            workers.push_back(tid);
    ASSERT_EQ(1u, workers.size()) << "the converter's worker is the one new thread";
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long start = ThreadCpuTicks(workers[0]);
    ASSERT_GE(start, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long end = ThreadCpuTicks(workers[0]);
    ASSERT_GE(end, start);
    EXPECT_LT((end - start) * 1000 / ticksPerSecond, 50) << "milliseconds of worker CPU while the feeder paused";
    ASSERT_TRUE(Feed(converter, source.substr(100), 16384));
    uint32_t crc = 0;
    ASSERT_TRUE(converter.Finish(&crc));
    ExpectOutputHoldsContent();
}
}

namespace
{
size_t FilesIn(const std::string& path)
{
    size_t count = 0;
    if (DIR* dir = opendir(path.c_str()))
    {
        while (dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return count;
}
}

// An archive whose block table lies at its end, four times the spill bound, goes to a temporary
// file as it arrives: the stream buffer never holds more than the bound, the output equals the
// one converted all in memory, copied or rewritten, and no temporary file is left after Finish or
// after a cut download.
TEST_F(ArchiveStorageConverterTest, ABlocksAtTheEndArchivePastTheBoundIsSpilledToATemporaryFile)
{
    content = archivetests::RandomBytes(1u << 20, 7);
    ArchiveStorageWriter writer;
    ASSERT_TRUE(writer.Open(core::string(At("end.tovan3d").c_str()), false) && writer.BeginBlock(kCompressionLZ4, 1, 65536));
    ASSERT_TRUE(writer.AddNodeWithData(core::string("CAB-a"), 4, content.data(), content.size()));
    uint32_t writtenCrc = 0;
    ASSERT_TRUE(writer.Finish(&writtenCrc));
    const std::string source = folder.ReadFile("end.tovan3d");
    const uint64_t bound = 256u << 10;
    ASSERT_GE(source.size(), 4 * bound);
    ArchiveStorageReader* probe = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    ASSERT_EQ(kArchiveReadOk, probe->OpenPath(core::string(At("end.tovan3d").c_str()), 0));
    EXPECT_NE(probe->GetHeader().flags & kArchiveBlocksInfoAtEnd, 0u) << "the block table lies at the end";
    probe->CloseFile();
    probe->Release();
    const std::string spillFolder = At("spill");

    for (int32_t kind : {kCompressionLZ4, kCompressionNone})
    {
        listener.kind = kind;
        {
            ArchiveStorageConverter inMemory(&listener, false);
            ASSERT_TRUE(Feed(inMemory, source, 16384));
            ASSERT_TRUE(inMemory.Finish(nullptr));
            EXPECT_TRUE(inMemory.GetSpillPath().empty());
        }
        const std::string reference = folder.ReadFile("out.tovan3d");
        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " threaded " << threaded);
            ArchiveStorageConverter converter(&listener, threaded);
            converter.SetSpillBound(bound);
            converter.SetSpillFolder(core::string(spillFolder.c_str()));
            ThreadedStreamBuffer& buffer = converter.GetStreamBuffer();
            for (size_t at = 0; at < source.size(); at += 16384)
            {
                ASSERT_EQ(converter.AddData(source.data() + at, std::min<size_t>(16384, source.size() - at)), 0);
                if (!threaded)
                {
                    ASSERT_LE(buffer.GetBlocksAllocated() * buffer.GetBlockSize(), bound) << "after " << at;
                }
            }
            // The worker of a threaded converter may still be spilling.
            if (!threaded)
            {
                EXPECT_FALSE(converter.GetSpillPath().empty());
                EXPECT_EQ(FilesIn(spillFolder), 1u);
            }
            ASSERT_TRUE(converter.Finish(nullptr));
            EXPECT_TRUE(folder.ReadFile("out.tovan3d") == reference);
            EXPECT_EQ(FilesIn(spillFolder), 0u);
        }
    }

    // A download cut short leaves no temporary file either.
    for (bool threaded : {false, true})
    {
        LogCapture log;
        ArchiveStorageConverter converter(&listener, threaded);
        converter.SetSpillBound(bound);
        converter.SetSpillFolder(core::string(spillFolder.c_str()));
        (void)Feed(converter, source.substr(0, source.size() / 2), 16384);
        EXPECT_FALSE(converter.Finish(nullptr));
        EXPECT_EQ(FilesIn(spillFolder), 0u) << "threaded " << threaded;
    }
}
