/*
 * Checks the reading and writing of the archive format piece by piece, and the in-memory files
 * that make this possible without a disk. Header, signature, blocks-info and directory are written
 * to or read from a File over a byte string, and each step starts where the one before it left the
 * position. The last tests turn to the layers below such a File: the stores that hold the bytes,
 * and an accessor that several owners can share.
 */
#include "Runtime/Files/Archive/ArchiveFormat.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

using namespace archivetests;

namespace
{
// A File over a copy of the bytes, open for reading (or reading and writing).
class BytesFile
{
public:
    explicit BytesFile(const std::string& bytes, int32_t mode = kFileOpenRead) : m_Bytes(bytes)
    {
        FileEntryData entry;
        CreateMemoryFileAccessorWithData(entry, kMemFile, mode, m_Bytes.data(), m_Bytes.size(), false);
        EXPECT_TRUE(file.OpenEntry(entry, mode));
    }
    File file;

private:
    std::string m_Bytes;
};

class ArchiveFormatTest : public LocalDiskFixture
{
};
} // namespace

TEST(ArchiveFormat, WrittenHeaderIsFiftyBytes)
{
    ArchiveStorageHeader header;
    EXPECT_EQ(header.GetHeaderSize(), 50u);
    // The file starts with 64 zero bytes, which leaves room for the whole header.
    BytesFile out(std::string(64, '\0'), kFileOpenReadWrite);
    ASSERT_TRUE(WriteArchiveHeader(out.file, header));
    EXPECT_EQ(out.file.GetPosition(), 50u);

    header.flags = kArchiveBlocksInfoAtEnd;
    EXPECT_EQ(header.GetBlocksInfoOffset(), -1) << "the blocks-info at the end of an archive of unknown size";
    EXPECT_EQ(header.GetMetadataEnd(), 0u);
}

// The eight signature bytes are followed by the version as four bytes, highest first, so replacing
// bytes 8 to 11 changes the version alone. The literal needs its length of 3, as a string built
// without one would stop at the first NUL.
TEST(ArchiveFormat, HeaderVersionsAboveSixAreRefused)
{
    for (uint32_t version = 0; version <= 7; ++version)
    {
        BytesFile in(LayStoredArchive("abc").replace(8, 4, std::string("\0\0\0", 3) + char(version)));
        ArchiveStorageHeader header;
        // The signature has to be read first: it leaves the position at the version, where
        // ReadArchiveHeader goes on.
        ASSERT_EQ(ReadArchiveSignature(in.file, header), kArchiveReadOk);
        EXPECT_EQ(ReadArchiveHeader(in.file, header), version <= 6 ? kArchiveReadOk : kArchiveReadInvalid) << version;
    }
}

TEST_F(ArchiveFormatTest, ReaderLogsTheHeaderMessageForVersionSeven)
{
    folder.WriteFile("v7.tovan3d", LayStoredArchive("abc").replace(8, 4, std::string("\0\0\0\7", 4)));
    LogCapture log;
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    EXPECT_EQ(reader->OpenPath(Engine(At("v7.tovan3d")), 0), kArchiveReadInvalid);
    EXPECT_TRUE(log.Contains(("Unable to read header from archive file: " + At("v7.tovan3d")).c_str())) << log.All();
    // Counted by the start of the message, so a second one with another path would be noticed too.
    EXPECT_EQ(log.Count("Unable to read header"), 1u);
    reader->Release();
}

// The text after the last dot decides, and case matters: "x.ASSETS" gets 0. A dot in a folder name
// does not count, so "dir.d/x" is treated like a name without extension, and "a.assets/x.resS"
// goes by ".resS".
TEST(ArchiveFormat, LegacyNodesAreSerializedFilesByTheirLastExtension)
{
    const struct { const char* path; uint32_t flags; } cases[] = {
        {"x.assets", 4}, {"x", 4}, {"x.sharedAssets", 4}, {"dir.d/x", 4},
        {"x.ASSETS", 0}, {"x.resS", 0}, {"a.assets/x.resS", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetLegacyNodeFlags(core::string(c.path)), c.flags) << c.path;
}

TEST(ArchiveFormat, IsArchiveFileNeedsASignatureWithItsNul)
{
    // The explicit lengths keep the closing NUL in the string. The last case lacks that NUL and
    // "TovanFSx" has another letter in its place, so both are refused.
    const struct { std::string bytes; bool archive; } cases[] = {
        {"", false},
        {std::string("TovanFS\0", 8), true},
        {std::string("TovanWeb\0", 9), true},
        {std::string("TovanRaw\0", 9), true},
        {std::string("TovanArchive\0", 13), true},
        {std::string("TovanFSx\0", 9), false},
        {"TovanFS", false},
    };
    for (const auto& c : cases)
    {
        BytesFile in(c.bytes);
        EXPECT_EQ(IsArchiveFile(in.file), c.archive) << c.bytes;
    }
}

TEST(ArchiveFormat, BlocksInfoAndDirectoryRoundTrip)
{
    ArchiveBlocksInfo blocks;
    blocks.blocks.push_back(ArchiveStorageBlock{100, 40, 2});
    blocks.blocks.push_back(ArchiveStorageBlock{7, 7, 0x40});
    ArchiveDirectory directory;
    // The two nodes cover the blocks exactly: 60 + 47 bytes against 100 + 7.
    directory.nodes.push_back(ArchiveNode{0, 60, 4, core::string("a/b")});
    directory.nodes.push_back(ArchiveNode{60, 47, 0, core::string("c.resS")});
    const uint64_t size = blocks.GetSerializedSize() + directory.GetSerializedSize();
    // A node takes its path plus 21 bytes: 8 for the offset, 8 for the size, 4 for the flags and 1
    // for the NUL. The sum is 20 + 20 + 4 + 24 + 27 = 95.
    EXPECT_EQ(size, 20u + 2 * 10 + 4 + (3 + 21) + (6 + 21));

    BytesFile out(std::string(size, '\0'), kFileOpenReadWrite);
    ASSERT_TRUE(WriteArchiveBlocksInfo(out.file, blocks) && WriteArchiveDirectory(out.file, directory));
    EXPECT_EQ(out.file.GetPosition(), size);
    // Back to the start, since writing left the position at the end. The blocks-info must be read
    // before the directory, which begins where it stops.
    ASSERT_TRUE(out.file.Seek(0, kFileSeekBegin));
    ArchiveBlocksInfo readBlocks;
    ArchiveDirectory readDirectory;
    ASSERT_EQ(ReadArchiveBlocksInfo(out.file, readBlocks), kArchiveReadOk);
    ASSERT_EQ(ReadArchiveDirectory(out.file, ArchiveStorageHeader(), readDirectory), kArchiveReadOk);
    ASSERT_EQ(readBlocks.blocks.size(), 2u);
    EXPECT_EQ(readBlocks.blocks[0].compressedSize, 40u);
    EXPECT_EQ(readBlocks.blocks[1].flags, 0x40);
    ASSERT_EQ(readDirectory.nodes.size(), 2u);
    EXPECT_EQ(readDirectory.nodes[1].offset, 60u);
    EXPECT_STREQ(readDirectory.nodes[1].path.c_str(), "c.resS");
}

// With blocks of 64 bytes, offset 64 is the first byte of the second block. The first block was
// never written and has to read as zeros; the buffer is filled with '?' so that bytes left
// untouched would show.
TEST(FileData, BlockStoreWriteBeyondItsFirstBlock)
{
    FileData* data = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, 64);
    EXPECT_EQ(data->Write(64, 10, "0123456789"), 10u);
    EXPECT_EQ(data->GetSize(), 74u);
    std::string read(74, '?');
    EXPECT_EQ(data->Read(0, 74, &read[0]), 74u);
    EXPECT_EQ(read, std::string(64, '\0') + "0123456789");
    data->Release();
}

TEST(FileData, BorrowedContiguousStoreNeverGrowsUntilResized)
{
    // Fifteen letters and the closing NUL fill the 16 bytes exactly.
    char borrowed[16] = "abcdefghijklmno";
    FileData* data = TOVAN_NEW(MemoryFileDataContiguous, kMemFile)(kMemFile, borrowed, 16, false);
    // Only 16 - 12 = 4 of the 8 bytes fit, and they land in the caller's own array. A write that
    // starts at the end takes nothing and answers 0.
    EXPECT_EQ(data->Write(12, 8, "WXYZwxyz"), 4u);
    EXPECT_EQ(data->Write(16, 1, "!"), 0u);
    EXPECT_EQ(std::string(borrowed, 16), std::string("abcdefghijklWXYZ"));
    // Growing must carry the 16 old bytes over, as the read below expects them in front of the two
    // new ones.
    data->SetSize(32);
    EXPECT_EQ(data->GetSize(), 32u);
    EXPECT_EQ(data->Write(16, 2, "!!"), 2u) << "an owning store after growing";
    std::string read(18, '?');
    EXPECT_EQ(data->Read(0, 18, &read[0]), 18u);
    EXPECT_EQ(read, std::string("abcdefghijklWXYZ!!"));
    data->Release();
}

TEST(AccessorFileOperations, ANotOwnedAccessorOutlivesItsFile)
{
    FileData* data = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, 64);
    data->Write(0, 6, "abcdef");
    MemoryFileAccessor accessor(kMemFile, data, kFileOpenReadWrite);
    // The accessor holds its own reference to the store, so the test can give up the first one and
    // the bytes live on.
    data->Release();
    {
        FileEntryData entry;
        // The false leaves the accessor with the test: closing the file must not close it, which
        // matters here because it lives on the stack.
        MakeEntryForAccessor(entry, kMemFile, &accessor, false);
        File file;
        ASSERT_TRUE(file.OpenEntry(entry, kFileOpenRead));
        char two[2];
        uint64_t read = 0;
        ASSERT_TRUE(file.Seek(2, kFileSeekBegin) && file.Read(2, two, &read));
        EXPECT_EQ(accessor.GetPosition(), 4u) << "the file moves the accessor itself";
        uint64_t written = 0;
        // The write goes through although the file was opened for reading; the accessor below it
        // was made for reading and writing.
        ASSERT_TRUE(file.WriteAt(1, 1, "B", &written));
        EXPECT_TRUE(file.Close());
    }
    EXPECT_TRUE(accessor.IsOpen());
    char all[6];
    uint64_t read = 0;
    ASSERT_TRUE(accessor.ReadAt(0, 6, all, &read));
    EXPECT_EQ(std::string(all, 6), "aBcdef");
}
