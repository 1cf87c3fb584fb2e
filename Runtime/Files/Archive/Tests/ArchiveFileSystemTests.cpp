/*
 * Checks how an ArchiveStorageFileSystem mounts archives and serves their nodes as files. Most
 * tests write an archive into the fixture's folder, mount it by path or from a memory block, and
 * then reach its nodes through FileEntryData and File, so the path lookup is tested along with the
 * reading. Later mounts cover earlier ones that have the same node paths, and the tests follow
 * that order through mounting and unmounting. The second half lays out malformed archives byte by
 * byte and expects each mount to be refused, first in this process and then in a child with little
 * address space left.
 */
#include "Runtime/Files/Archive/ArchiveStorageFileSystem.h"
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

using namespace archivetests;

namespace
{
// One node for Write: a directory is an entry with empty data and kArchiveNodeDirectory as its
// flags.
struct NodeSpec
{
    const char* path;
    std::string data;
    uint32_t flags;
};

class ArchiveHandlerTest : public LocalDiskFixture
{
protected:
    // An archive of the nodes, made by the engine's writer; its path.
    std::string Write(const std::string& name, const std::vector<NodeSpec>& nodes)
    {
        // The false keeps the blocks-info behind the data, so the archive is written straight
        // through without a temporary file. The checks are EXPECT because ASSERT returns without a
        // value, which a function returning a string cannot do.
        ArchiveStorageWriter writer;
        EXPECT_TRUE(writer.Open(Engine(At(name)), false));
        // Chunks that LZ4 does not shrink are stored as they are, so tiny or random nodes can end
        // up uncompressed even though the block asks for LZ4.
        EXPECT_TRUE(writer.BeginBlock(kCompressionLZ4, 5, 65536));
        for (const NodeSpec& node : nodes)
            EXPECT_TRUE(writer.AddNodeWithData(core::string(node.path), node.flags, node.data.data(), node.data.size()));
        // Finish lays down the metadata that a mount reads, so it must come after the last node.
        // No checksum is asked for, as one is kept only with the blocks-info in front.
        EXPECT_TRUE(writer.Finish(nullptr));
        return At(name);
    }

    // The whole content of a node, or a marker in angle brackets when the open or the read fails.
    // A failure therefore shows up in the caller's comparison as a readable mismatch, and tests
    // can also expect "<not open>" outright.
    std::string ReadNode(ArchiveStorageFileSystem& handler, const char* path)
    {
        FileEntryData entry(path, &handler);
        File file;
        if (!file.OpenEntry(entry, kFileOpenRead))
            return "<not open>";
        std::string bytes(file.GetSize(), '\0');
        uint64_t read = 0;
        if (!file.Read(bytes.size(), &bytes[0], &read) || read != bytes.size())
            return "<short>";
        return bytes;
    }

    // The paths just as Enumerate reports them, in its order. A refused listing puts "<not found>"
    // first, which keeps it apart from an empty directory.
    std::vector<std::string> List(ArchiveStorageFileSystem& handler, const char* path, bool recursive, uint32_t filter = 0)
    {
        FileEntryData entry(path, &handler);
        dynamic_array<FileSystemEntry> out;
        std::vector<std::string> paths;
        if (!handler.Enumerate(entry, out, recursive, nullptr, filter))
            paths.push_back("<not found>");
        for (const FileSystemEntry& item : out)
            paths.push_back(item.path);
        return paths;
    }
};
} // namespace

TEST(ArchiveHandler, PathsResolveToKeysAfterThePrefix)
{
    ArchiveStorageFileSystem handler("archive:/");
    const struct { const char* path; const char* key; } cases[] = {
        {"archive:/CAB-1", "CAB-1"},
        {"archive:CAB-1", "CAB-1"},
        {"archive://CAB-1", "/CAB-1"},
        {"archive:/a//b", "a//b"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(handler.GetRelativePath(c.path).c_str(), c.key) << c.path;
    EXPECT_TRUE(handler.IsPathHandled("archive:x"));
    EXPECT_FALSE(handler.IsPathHandled("/data/x")) << "no mounted archive owns other paths";
}

// A node of 100 bytes accepts seeks to 0 through 99. Position 100 is refused from either end, and
// -4 from the end lands on 96.
TEST_F(ArchiveHandlerTest, OpenFilesSeekInsideTheirNodeOnly)
{
    ArchiveStorageFileSystem handler("archive:/");
    ASSERT_TRUE(handler.MountArchiveFile(Write("seek.tovan3d", {{"f", RandomBytes(100), 4}}).c_str(), nullptr));
    FileEntryData entry("archive:/f", &handler);
    File file;
    ASSERT_TRUE(file.OpenEntry(entry, kFileOpenRead));
    EXPECT_FALSE(file.Seek(100, kFileSeekBegin)) << "the node's size";
    EXPECT_FALSE(file.Seek(0, kFileSeekEnd));
    EXPECT_TRUE(file.Seek(99, kFileSeekBegin));
    EXPECT_TRUE(file.Seek(-4, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 96u);
    char buffer[50];
    uint64_t read = 0;
    // Fifty bytes are asked for at 80 but the node ends at 100, so the read succeeds with 20. It
    // also moves the position to 100, a place Seek itself refuses.
    ASSERT_TRUE(file.ReadAt(80, 50, buffer, &read));
    EXPECT_EQ(read, 20u);
    EXPECT_EQ(file.GetPosition(), 100u);
    EXPECT_FALSE(file.ReadAt(101, 1, buffer, &read));
    uint64_t written = 0;
    EXPECT_FALSE(file.Write(1, "x", &written));

    File writing;
    FileEntryData again("archive:/f", &handler);
    // A known code is planted first, so that a failed open which touched it would be noticed.
    again.SetLastError(kFileErrorNotFound);
    EXPECT_FALSE(writing.OpenEntry(again, kFileOpenWrite));
    EXPECT_EQ(again.GetLastError(), kFileErrorNotFound) << "a write open leaves the error code";
}

// The nodes are added out of order and with traps: "ab" starts with the same letter as the
// directory but lies outside it, and "a/c/d" has no node for its own folder "a/c".
TEST_F(ArchiveHandlerTest, ListingsCoverADirectoryKeyAndWhatLiesBelow)
{
    ArchiveStorageFileSystem handler("archive:/");
    ASSERT_TRUE(handler.MountArchiveFile(Write("tree.tovan3d", {{"a", "", kArchiveNodeDirectory}, {"a/b", "1", 4}, {"a/c/d", "2", 4},
                                                                 {"ab", "3", 4}, {"a/x.TMP", "4", 0}, {"a/.hidden", "5", 0}}).c_str(), nullptr));
    // With the prefix, entries come back under the folder that holds the archive; without it, they
    // come back as plain keys. The expected order is by byte, so ".hidden" leads although it was
    // added last.
    EXPECT_EQ(List(handler, "archive:/a", false), (std::vector<std::string>{folder.Path() + "/a/.hidden", folder.Path() + "/a/b", folder.Path() + "/a/x.TMP"}));
    EXPECT_EQ(List(handler, "a", true), (std::vector<std::string>{"a/.hidden", "a/b", "a/c/d", "a/x.TMP"}));
    // Together the two filters drop "a/x.TMP", despite its capitals, and "a/.hidden".
    EXPECT_EQ(List(handler, "a", false, kEnumerateSkipTemporaryFiles | kEnumerateSkipVersionControlAndBackups), (std::vector<std::string>{"a/b"}));
    EXPECT_EQ(List(handler, "a/c", false), (std::vector<std::string>{"<not found>"})) << "a key that is not itself a node";
    FileEntryData directory("archive:/a", &handler);
    EXPECT_TRUE(handler.IsDirectory(directory));
    core::string parent;
    EXPECT_TRUE(handler.GetParent("archive:/a/b", parent));
    // A parent is found only when it is a node itself: "a" is one, "a/c" is not.
    EXPECT_FALSE(handler.GetParent("archive:/a/c/d", parent));
}

// Mounts of the same node path stack up. The latest one serves it, and unmounting that one
// uncovers the earlier node instead of removing the path.
TEST_F(ArchiveHandlerTest, AnUnmountedArchiveGivesSharedPathsBackToTheEarlierOne)
{
    ArchiveStorageFileSystem handler("archive:/");
    const std::string first = Write("first.tovan3d", {{"shared.asset", "first", 4}, {"only-first", "1", 4}});
    const std::string second = Write("second.tovan3d", {{"shared.asset", "second", 4}});
    ASSERT_TRUE(handler.MountArchiveFile(first.c_str(), nullptr));
    ASSERT_TRUE(handler.MountArchiveFile(second.c_str(), nullptr));
    // The refused second mount must leave nothing behind, or the single unmount below would not
    // bring "first" back.
    EXPECT_FALSE(handler.MountArchiveFile(second.c_str(), nullptr)) << "a path already mounted";
    EXPECT_EQ(ReadNode(handler, "archive:/shared.asset"), "second");
    handler.UnmountArchiveFile(second.c_str());
    EXPECT_EQ(ReadNode(handler, "archive:/shared.asset"), "first");
    EXPECT_EQ(ReadNode(handler, "archive:/only-first"), "1");
    handler.UnmountArchiveFile(first.c_str());
    EXPECT_EQ(ReadNode(handler, "archive:/shared.asset"), "<not open>");
    EXPECT_FALSE(handler.HasMountedArchives());
}

// The first read comes after the unmount, so the open file has to keep alive whatever it needs to
// fetch its bytes.
TEST_F(ArchiveHandlerTest, AnOpenFileOutlivesItsArchive)
{
    ArchiveStorageFileSystem handler("archive:/");
    const std::string path = Write("kept.tovan3d", {{"k", "kept bytes", 4}});
    ASSERT_TRUE(handler.MountArchiveFile(path.c_str(), nullptr));
    FileEntryData entry("archive:/k", &handler);
    File file;
    ASSERT_TRUE(file.OpenEntry(entry, kFileOpenRead));
    handler.UnmountArchiveFile(path.c_str());
    char bytes[10];
    uint64_t read = 0;
    ASSERT_TRUE(file.Read(10, bytes, &read));
    EXPECT_EQ(std::string(bytes, read), "kept bytes");
}

// Each attempt uses up a number, even a failed one: the first mount gets memarchive0, the repeated
// block 1, the garbage 2 and the copy 3. A block is known by its address and not its content,
// which is why the identical copy in another string mounts while the same pointer is refused.
TEST_F(ArchiveHandlerTest, MemoryArchivesArePublishedUnderFreshNumbers)
{
    const std::string path = Write("memory.tovan3d", {{"m", "from memory", 4}});
    std::string block = folder.ReadFile("memory.tovan3d");
    std::string other = block;
    std::string garbage(200, 'g');
    ArchiveStorageFileSystem handler("archive:/");
    EXPECT_TRUE(handler.MountMemoryArchive(&block[0], block.size(), false));
    EXPECT_FALSE(handler.IsPathHandled("/elsewhere/m")) << "an archive without a base folder owns no other paths";
    EXPECT_FALSE(handler.MountMemoryArchive(&block[0], block.size(), false)) << "the same block again";
    MemoryFileSystem* memory = handler.GetMemoryFileSystem();
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->GetReferenceCount("memarchive0"), 1) << "published and held by the mounted archive's file";
    EXPECT_EQ(memory->GetReferenceCount("memarchive1"), 0) << "the failed mount's file is deleted";
    LogCapture log;
    EXPECT_FALSE(handler.MountMemoryArchive(&garbage[0], garbage.size(), false));
    EXPECT_TRUE(log.Contains("Unable to read header from archive file: memarchive2")) << log.All();
    EXPECT_TRUE(handler.MountMemoryArchive(&other[0], other.size(), false));
    EXPECT_EQ(memory->GetReferenceCount("memarchive3"), 1);
    EXPECT_EQ(ReadNode(handler, "archive:/m"), "from memory");
    // Unmounting takes the same pointer that was mounted; the garbage block below was never
    // mounted, so it answers false.
    EXPECT_TRUE(handler.UnmountMemoryArchive(&other[0]));
    EXPECT_EQ(memory->GetReferenceCount("memarchive3"), 0);
    EXPECT_EQ(ReadNode(handler, "archive:/m"), "from memory") << "the first block serves it again";
    EXPECT_FALSE(handler.UnmountMemoryArchive(&garbage[0]));
}

namespace
{
// A malformed archive and the words that name it in a failed check.
struct HostileCase
{
    const char* what;
    std::string bytes;
};

// Builds layouts that each break one rule of an otherwise sound archive: ten stored bytes and one
// node "n" over them. A block gives its uncompressed size, compressed size and flags; a node gives
// its offset, size, flags and path.
std::vector<HostileCase> HostileLayouts()
{
    const std::string data = "0123456789";
    const std::vector<RawBlock> stored = {{10, 10, 0}};
    // Some of the sums: LZ4 expands a byte to about 255 at most, so ten bytes cannot hold
    // 60000000. The node at 5 with 6 bytes ends at 11, one past the content. 0xFFFFFFFFFFFFFFF0
    // plus 0x20 wraps round to 0x10, so an end computed without an overflow check comes out small.
    // The path "a/../../b" steps down once and up twice, ending above its root.
    return {
        {"block count 0x10000000", LayArchive(stored, {{0, 10, 4, "n"}}, data, 6, 0x10000000)},
        {"a block of 0xFFFFFFFF bytes", LayArchive({{0xFFFFFFFFu, 10, 2}}, {{0, 10, 4, "n"}}, data)},
        {"compressed size 0 with 100 bytes", LayArchive({{100, 0, 2}}, {{0, 100, 4, "n"}}, data)},
        {"an LZ4 block claiming more than LZ4 can expand", LayArchive({{60000000, 10, 2}}, {{0, 10, 4, "n"}}, data)},
        {"compressed sizes beyond the file", LayArchive({{10, 1000, 2}}, {{0, 10, 4, "n"}}, data)},
        {"a node past the content", LayArchive(stored, {{5, 6, 4, "n"}}, data)},
        {"a node whose range wraps", LayArchive(stored, {{0xFFFFFFFFFFFFFFF0ull, 0x20, 4, "n"}}, data)},
        {"an absolute node path", LayArchive(stored, {{0, 10, 4, "/etc/passwd"}}, data)},
        {"a climbing node path", LayArchive(stored, {{0, 10, 4, "a/../../b"}}, data)},
        {"a path longer than 1040 bytes", LayArchive(stored, {{0, 10, 4, std::string(1100, 'p')}}, data)},
        {"a path without its NUL", LayArchive(stored, {{0, 10, 4, "n", true}}, data)},
        {"version 7", LayArchive(stored, {{0, 10, 4, "n"}}, data, 7)},
    };
}
} // namespace

// Each hostile layout is refused at open with the header message, before anything is sized by it.
TEST_F(ArchiveHandlerTest, HostileLayoutsMountNothing)
{
    const std::string data = "0123456789";
    for (const HostileCase& c : HostileLayouts())
    {
        // The same file name is overwritten for each case, while the handler and the log capture
        // are new, so the count of one message belongs to this case alone.
        folder.WriteFile("hostile.tovan3d", c.bytes);
        ArchiveStorageFileSystem handler("archive:/");
        LogCapture log;
        EXPECT_FALSE(handler.MountArchiveFile(At("hostile.tovan3d").c_str(), nullptr)) << c.what;
        EXPECT_EQ(log.Count(("Unable to read header from archive file: " + At("hostile.tovan3d")).c_str()), 1u) << c.what << "\n" << log.All();
        EXPECT_FALSE(handler.HasMountedArchives());
    }
    // The counterpart to the refusals: an unbroken archive from the same helpers mounts and reads,
    // so the cases above fail for their broken field and not for the way they are laid out.
    folder.WriteFile("sound.tovan3d", LayStoredArchive(data));
    ArchiveStorageFileSystem handler("archive:/");
    ASSERT_TRUE(handler.MountArchiveFile(At("sound.tovan3d").c_str(), nullptr)) << "the same layout, sound";
    EXPECT_EQ(ReadNode(handler, "archive:/n"), data);
}

// The same layouts in a process whose address space has room for little more than what it holds:
// an allocation sized by any claim (gigabytes) would end the child instead of a clean refusal.
TEST_F(ArchiveHandlerTest, HostileLayoutsAllocateNothingTheirClaimsAsk)
{
#if defined(TOVAN_SYSTEM_ALLOCATOR)
    GTEST_SKIP() << "the sanitizers reserve the address space themselves; their fuzz run's malloc limit checks this";
#else
    // The files are written before the child starts, so that only the mounting runs under the
    // memory limit.
    std::vector<std::string> paths;
    for (size_t i = 0; i < HostileLayouts().size(); ++i)
    {
        paths.push_back(At("hostile" + std::to_string(i) + ".tovan3d"));
        folder.WriteFile("hostile" + std::to_string(i) + ".tovan3d", HostileLayouts()[i].bytes);
    }
    // The limit is set in a child because it holds for the whole process and, with the hard limit
    // lowered too, could not be raised again for the tests that follow. The codes 10, 11 and 12
    // tell a failed measurement, a failed limit and an accepted archive apart.
    ChildResult result = RunInChild([&] {
        unsigned long pages = 0;
        // The first number in statm is the size of the whole address space, counted in pages.
        FILE* statm = fopen("/proc/self/statm", "r");
        CHILD_CHECK_CODE(statm != nullptr && fscanf(statm, "%lu", &pages) == 1, 10);
        fclose(statm);
        struct rlimit limit;
        // Room for 48 MiB more than is mapped now: with 5000 pages of 4096 bytes, 20480000 +
        // 50331648 = 70811648 bytes.
        limit.rlim_cur = limit.rlim_max = pages * uint64_t(sysconf(_SC_PAGESIZE)) + (48u << 20);
        CHILD_CHECK_CODE(setrlimit(RLIMIT_AS, &limit) == 0, 11);
        for (const std::string& path : paths)
        {
            ArchiveStorageFileSystem handler("archive:/");
            CHILD_CHECK_CODE(!handler.MountArchiveFile(path.c_str(), nullptr), 12);
        }
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
#endif
}
