// Archives written by the independent Python writer (tools/archive_py) read back byte for byte:
// the forms the engine never writes itself.
#include <gtest/gtest.h>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Files/Archive/ArchiveStorageFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/File.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The environment variable names the folder; without it the path is relative, so the tests must
// then be started from the directory that holds ArchiveFixtures.
std::string FixtureFolder()
{
    const char* folder = getenv("TOVAN_ARCHIVE_FIXTURES");
    return folder ? folder : "ArchiveFixtures";
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes
// free of line-end translation.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Node paths below an expected-contents folder.
void ListFiles(const std::string& root, const std::string& relative, std::vector<std::string>& out)
{
    DIR* dir = opendir((root + "/" + relative).c_str());
    // A folder that cannot be opened adds nothing to the list, so the caller has to check for an
    // empty result.
    if (dir == nullptr)
        return;
    while (dirent* item = readdir(dir))
    {
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        // Paths are built up relative to the root, without a leading slash, so that they equal the
        // node paths inside the archive.
        std::string path = relative.empty() ? name : relative + "/" + name;
        if (item->d_type == DT_DIR)
            ListFiles(root, path, out);
        else
            out.push_back(path);
    }
    closedir(dir);
}

class ArchiveFixtureTest : public LocalDiskFixture
{
protected:
    // Mounts the fixture in an "archive:" handler and compares every node with its expected file.
    void ExpectReadsBack(const char* name)
    {
        // A fixture is a pair: the archive itself, and a folder of the same name holding each
        // node's expected bytes at the node's path.
        const std::string archive = FixtureFolder() + "/" + name + ".tovan3d";
        const std::string expected = FixtureFolder() + "/" + name + ".expected";
        std::vector<std::string> nodes;
        ListFiles(expected, "", nodes);
        // Without this check a missing fixture would pass, as the loop below would have nothing to
        // compare.
        ASSERT_FALSE(nodes.empty()) << "no fixture at " << expected;

        ArchiveStorageFileSystem handler("archive:/");
        ASSERT_TRUE(handler.MountArchiveFile(archive.c_str(), nullptr)) << archive;
        for (const std::string& node : nodes)
        {
            const std::string want = ReadWhole(expected + "/" + node);
            FileEntryData entry(("archive:/" + node).c_str(), &handler);
            File file;
            ASSERT_TRUE(file.OpenEntry(entry, kFileOpenRead)) << name << ": " << node;
            EXPECT_EQ(file.GetSize(), want.size());
            // The buffer is 16 bytes larger than the node, so a read that ran on into the
            // following node would show: for a node of 100 bytes, 116 are asked for and exactly
            // 100 must arrive.
            std::string got(want.size() + 16, '\0');
            uint64_t read = 0;
            ASSERT_TRUE(file.Read(got.size(), &got[0], &read)) << name << ": " << node;
            got.resize(read);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both contents in full on a
            // mismatch.
            EXPECT_TRUE(got == want) << name << ": " << node << " differs (" << got.size() << " of " << want.size() << " bytes)";
            // Backwards inside the node: a streamed block restarts from its start.
            if (want.size() > 70000)
            {
                char c = 0;
                ASSERT_TRUE(file.ReadAt(want.size() - 1, 1, &c, &read));
                ASSERT_TRUE(file.ReadAt(3, 1, &c, &read));
                EXPECT_EQ(c, want[3]);
            }
            EXPECT_TRUE(file.Close());
        }
    }
};
} // namespace

// An ASSERT that fails inside ExpectReadsBack leaves only that function, not the test. The call is
// the whole body here; anything added after it would still run.
TEST_F(ArchiveFixtureTest, CurrentFormWithBlocksInfoAtTheEnd) { ExpectReadsBack("fs_info_at_end"); }
TEST_F(ArchiveFixtureTest, CurrentFormWithLZMACompressedBlocksInfo) { ExpectReadsBack("fs_lzma_info"); }
TEST_F(ArchiveFixtureTest, CurrentFormWithAStreamedLZMABlock) { ExpectReadsBack("fs_lzma_streamed"); }
TEST_F(ArchiveFixtureTest, LegacyWebFormVersionThree) { ExpectReadsBack("web_v3"); }
// The current layout under the older eight-character signature: its header is one byte longer.
TEST_F(ArchiveFixtureTest, WebSignatureOfVersionSixReadsAsTheCurrentForm) { ExpectReadsBack("web_v6"); }
TEST_F(ArchiveFixtureTest, LegacyRawForm) { ExpectReadsBack("raw_v5"); }
TEST_F(ArchiveFixtureTest, LegacyIndexedFormVersionFive) { ExpectReadsBack("indexed_v5"); }

TEST_F(ArchiveFixtureTest, StreamedBlockReportsItself)
{
    // The reader is used directly here, without a handler. It is reference counted, so it is given
    // up through Release and not deleted.
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    ASSERT_EQ(reader->OpenPath(core::string((FixtureFolder() + "/fs_lzma_streamed.tovan3d").c_str()), 0), kArchiveReadOk);
    EXPECT_TRUE(reader->HasStreamedCompressedBlocks());
    reader->CloseFile();
    reader->Release();
}

// Opening succeeds because the kind of a block matters only once its data is needed. The log
// capture starts after the open, so the message it finds must come from the read.
TEST_F(ArchiveFixtureTest, AnUnsupportedBlockKindFailsTheRead)
{
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    ASSERT_EQ(reader->OpenPath(core::string((FixtureFolder() + "/kind5.tovan3d").c_str()), 0), kArchiveReadOk);
    LogCapture log;
    char buffer[16];
    uint64_t read = 0;
    EXPECT_FALSE(reader->ReadAt(0, sizeof(buffer), buffer, &read));
    EXPECT_TRUE(log.Contains("Decompressing this format (5) is not supported on this platform.")) << log.All();
    reader->CloseFile();
    reader->Release();
}

// A streamed block serves one reader per cache entry: threads reading it at once each decode it
// in their own entry, and every one gets the right bytes.
TEST_F(ArchiveFixtureTest, ThreadsReadingAStreamedBlockEachGetTheirBytes)
{
    const std::string expected = FixtureFolder() + "/fs_lzma_streamed.expected/";
    // The reader's positions run over the whole uncompressed content and not over one node, so the
    // expected bytes are the two nodes joined in the order they lie there. The size check below
    // catches a wrong or missing part before the threads start.
    const std::string content = ReadWhole(expected + "globalgamemanagers") + ReadWhole(expected + "level0");
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    ASSERT_EQ(reader->OpenPath(core::string((FixtureFolder() + "/fs_lzma_streamed.tovan3d").c_str()), 0), kArchiveReadOk);
    ASSERT_EQ(reader->GetContentSize(), content.size());
    const int kThreads = 4;
    std::vector<char> matched(kThreads, 0);  // one byte per thread: no two threads share a word
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::string read(content.size(), '\0');
            // Pieces of 7777, 8777, 9777 and 10777 bytes make the threads drift apart, so they ask
            // for different positions of the same block at once.
            const uint64_t piece = 7777 + 1000 * t;
            bool ok = true;
            for (uint64_t position = 0; ok && position < content.size(); position += piece)
            {
                uint64_t count = 0;
                // The last piece is cut at the end of the content, and the count must say so:
                // 20000 bytes in pieces of 7777 arrive as 7777, 7777 and 4446.
                ok = reader->ReadAt(position, piece, &read[position], &count) && count == std::min<uint64_t>(piece, content.size() - position);
            }
            matched[t] = ok && read == content;
        });
    // The joins must come before the results are read and before the reader is closed: they make
    // the threads' writes visible here and guarantee that no read is still running.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(matched[t]) << t;
    reader->CloseFile();
    reader->Release();
}
