/*
 * Checks the free file helpers and FileHandle against real files in a test folder. Most helpers
 * get relative paths while the checks use At() with plain POSIX calls, so an answer is compared
 * with what the operating system sees at the same place. This works because the current directory
 * is the test folder; the CurrentDirectory test replaces it and resets it at the end. Failure
 * cases sit beside the successes, since callers depend on exactly which conditions answer false.
 * The retry test mounts a handler of its own in the shared file system and has to take it out
 * again.
 */
#include "Runtime/Files/FileHelpers.h"
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Files/CurrentDirectory.h"
#include "Runtime/Files/DirectoryListing.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/FileHandle.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Files/Tests/FakeFileSystems.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class FileHelpersTest : public LocalDiskFixture
{
protected:
    // access() follows symbolic links, so a link whose target is gone counts as absent.
    bool Exists(const std::string& relative) { return access(At(relative).c_str(), F_OK) == 0; }
    bool IsDirectory(const std::string& relative)
    {
        struct stat info;
        // The order matters: info is filled in only when stat succeeds, so st_mode must not be
        // read before that check.
        return stat(At(relative).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    // Keeps the iteration order of the set, so the listing tests also check the order of the
    // paths. The conversion lets a whole listing be compared with one vector.
    std::vector<std::string> Names(const PathSet& set)
    {
        std::vector<std::string> names;
        for (const core::string& path : set)
            names.push_back(path.c_str());
        return names;
    }
};
} // namespace

TEST_F(FileHelpersTest, ExistenceQuestions)
{
    folder.WriteFile("dir/file", "12345");
    struct Case { const char* path; bool file; bool directory; bool any; };
    const Case cases[] = {
        {"dir/file", true, false, true}, {"dir", false, true, true}, {"missing", false, false, false}, {"", false, true, false},
    };
    for (const Case& c : cases)
    {
        core::string path(c.path);
        EXPECT_EQ(FileExists(path), c.file) << c.path;
        EXPECT_EQ(DirectoryExists(path), c.directory) << c.path;
        EXPECT_EQ(PathExists(path), c.any) << c.path;
    }
    // The file holds "12345", so 5 bytes. A missing file gives 0, which means that a size of 0
    // alone does not prove that the file exists.
    EXPECT_EQ(GetFileSize(core::string("dir/file")), 5u);
    EXPECT_EQ(GetFileSize(core::string("missing")), 0u);
    EXPECT_TRUE(IsAbsolutePath(core::string("/x")));
    EXPECT_FALSE(IsAbsolutePath(core::string("x")));
    // Nothing named "x" was created: making a path absolute does not need the file to exist.
    EXPECT_EQ(std::string(ToAbsolutePath(core::string("x")).c_str()), At("x"));
}

TEST_F(FileHelpersTest, CreateDirectoryMakesOneLevel)
{
    folder.WriteFile("file", "");
    EXPECT_TRUE(CreateDirectory(core::string("made")));
    EXPECT_TRUE(IsDirectory("made"));
    // Creating a directory that is already there succeeds, while a file with the wanted name makes
    // the call fail.
    EXPECT_TRUE(CreateDirectory(core::string("made")));
    LogCapture log;
    EXPECT_FALSE(CreateDirectory(core::string("file")));
    // This failure text is looked for on standard output, so the capture has to start before the
    // call and end before the text is searched.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(CreateDirectory(core::string("no/parent")));
    std::string printed = testing::internal::GetCapturedStdout();
    // The message names the absolute path although the call was given a relative one. The two
    // spaces after "failed:" are part of the match.
    EXPECT_NE(printed.find("CreateDirectory '" + At("no/parent") + "' failed:  (current dir: " + folder.Path() + ")"), std::string::npos) << printed;
}

TEST_F(FileHelpersTest, CreateDirectoryRecursive)
{
    // Only "a" exists beforehand, so the recursive call has both "b" and "c" to make.
    ASSERT_EQ(mkdir(At("a").c_str(), 0755), 0);
    EXPECT_TRUE(CreateDirectoryRecursive(core::string("a/b/c")));
    EXPECT_TRUE(IsDirectory("a/b/c"));
    folder.WriteFile("x/file", "");
    // A file blocks the call both as a parent in the middle of the path and, in the next check, as
    // the last part.
    EXPECT_FALSE(CreateDirectoryRecursive(core::string("x/file/c")));
    EXPECT_FALSE(CreateDirectoryRecursive(core::string("x/file")));
    // With true the missing parent "p" is made as well. With false, as for "r/s" below, a missing
    // parent makes the call fail.
    EXPECT_TRUE(CreateDirectoryIfMissing(At("p/q").c_str(), true));
    EXPECT_TRUE(IsDirectory("p/q"));
    EXPECT_FALSE(CreateDirectoryIfMissing(At("r/s").c_str(), false));
    EXPECT_FALSE(CreateDirectoryIfMissing(At("x/file").c_str(), false));
}

TEST_F(FileHelpersTest, DeleteAndCreateFiles)
{
    folder.WriteFile("tree/sub/f", "");
    // DeletePath refuses a directory that still has contents; DeleteFileOrDirectory removes the
    // same tree with everything in it.
    EXPECT_FALSE(DeletePath(core::string("tree")));
    EXPECT_TRUE(DeleteFileOrDirectory(core::string("tree")));
    EXPECT_FALSE(Exists("tree"));
    // The tree is already gone, and having nothing to delete is answered with false, so false does
    // not mean that something is left on disk.
    EXPECT_FALSE(DeletePathIfExists(At("tree").c_str(), true));

    ASSERT_EQ(mkdir(At("dir").c_str(), 0755), 0);
    EXPECT_FALSE(CreateEmptyFile(At("dir").c_str()));
    folder.WriteFile("kept", "data");
    // An existing file counts as success and keeps its contents: "data" is still there afterwards,
    // so this call cannot be used to truncate.
    EXPECT_TRUE(CreateEmptyFile(At("kept").c_str()));
    EXPECT_EQ(folder.ReadFile("kept"), "data");
    EXPECT_TRUE(CreateEmptyFile(At("new").c_str()));
    // "dir" was made above, so the file can be created; "none" is missing and is not created on
    // the way.
    EXPECT_TRUE(CreateFileIfParentExists(core::string("dir/inner")));
    EXPECT_FALSE(CreateFileIfParentExists(core::string("none/inner")));
    EXPECT_TRUE(DeletePathIfExists(At("new").c_str(), false));
}

TEST_F(FileHelpersTest, WholeFileReadsAndWrites)
{
    // The explicit length of 3 keeps the zero byte and the "b". Built from the literal alone, the
    // string would end after "a" and the test could not notice a read or write that stops at a
    // zero.
    const std::string bytes("a\0b", 3);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), core::string("whole")));
    // The old text shows that reading replaces the contents and does not append to them.
    core::string text("old");
    ASSERT_TRUE(ReadStringFromFile(text, core::string("whole")));
    EXPECT_EQ(std::string(text.c_str(), text.size()), bytes);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    ASSERT_TRUE(ReadBytesFromFile(data, core::string("whole")));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()), bytes);

    folder.WriteFile("empty", "");
    // An empty file is a successful read. The text still holds three bytes from the read above, so
    // it must be cleared, not left alone.
    EXPECT_TRUE(ReadStringFromFile(text, core::string("empty")));
    EXPECT_TRUE(text.empty());

    core::string untouched("keep");
    // A failed read leaves the caller's string as it was, so a default put there beforehand
    // survives.
    EXPECT_FALSE(ReadStringFromFile(untouched, core::string("missing")));
    EXPECT_STREQ(untouched.c_str(), "keep");

    folder.WriteFile("range", "0123456789");
    char buffer[4] = {};
    // Offset 6 plus 4 bytes ends exactly at the file's 10 bytes and succeeds. Offset 8 plus 4
    // would end at 12, and a range that is only partly there is a failure, not a short read.
    EXPECT_TRUE(ReadFileRange(core::string("range"), buffer, 6, 4));
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_FALSE(ReadFileRange(core::string("range"), buffer, 8, 4));
    EXPECT_FALSE(ReadFileRange(core::string("missing"), buffer, 0, 1));
    EXPECT_FALSE(WriteBytesToFile("x", 1, core::string("no/such/dir/file")));
}

TEST_F(FileHelpersTest, Listings)
{
    // "b" is written before "a", yet every listing below expects "a" first, so the order comes
    // from the set and not from creation.
    folder.WriteFile("list/b", "");
    folder.WriteFile("list/a/inner", "");
    PathSet set;
    // Only one level is listed: "a" appears, but "a/inner" does not. The names are relative to the
    // base, here the listed directory itself.
    EXPECT_TRUE(ListDirectory(core::string("list"), set, kListingRelativeToBase, core::string(At("list").c_str())));
    EXPECT_EQ(Names(set), std::vector<std::string>({"a", "b"}));
    // The set is deliberately not cleared. A listing adds to what is there, and the same two paths
    // collapse, so the size stays 2.
    EXPECT_TRUE(ListDirectory(core::string("list"), set, kListingRelativeToBase, core::string(At("list").c_str())));
    EXPECT_EQ(set.size(), 2u);

    set.clear();
    // The same two entries now keep the "list/" part, because they are relative to the current
    // directory instead of the base.
    EXPECT_TRUE(ListDirectory(core::string("list"), set, kListingRelativeToCurrentDirectory, core::string()));
    EXPECT_EQ(Names(set), std::vector<std::string>({"list/a", "list/b"}));
    set.clear();
    EXPECT_TRUE(ListDirectoryRecursive(core::string("list"), set, kListingAbsolute, core::string()));
    EXPECT_EQ(Names(set), std::vector<std::string>({At("list/a"), At("list/a/inner"), At("list/b")}));
    set.clear();
    // Leaving out directories drops "a". Its file "inner" is missing as well, since this listing
    // does not descend.
    EXPECT_TRUE(ListDirectoryFiltered(core::string("list"), kEnumerateSkipDirectories, set, kListingAbsolute, core::string()));
    EXPECT_EQ(Names(set), std::vector<std::string>({At("list/b")}));

    EXPECT_FALSE(ListDirectory(core::string("missing"), set, kListingAbsolute, core::string()));
    EXPECT_FALSE(IsDirectoryEmpty(core::string("list")));
    ASSERT_EQ(mkdir(At("hollow").c_str(), 0755), 0);
    EXPECT_TRUE(IsDirectoryEmpty(core::string("hollow")));
    // A missing directory is not reported as empty, so false covers both "has entries" and "cannot
    // be listed".
    EXPECT_FALSE(IsDirectoryEmpty(core::string("missing")));
}

TEST_F(FileHelpersTest, Moves)
{
    folder.WriteFile("from", "new");
    folder.WriteFile("to", "old");
    // The target already exists and is replaced. No "to.bak" may remain once the move has
    // succeeded.
    EXPECT_TRUE(MoveFileWithBackup(core::string("from"), core::string("to")));
    EXPECT_EQ(folder.ReadFile("to"), "new");
    EXPECT_FALSE(Exists("to.bak"));

    ASSERT_EQ(mkdir(At("dir").c_str(), 0755), 0);
    LogCapture log;
    // Directories are refused, and the log entry names the path. The capture must exist before the
    // call to see it.
    EXPECT_FALSE(MoveFileNotDirectory(core::string(At("dir").c_str()), core::string("elsewhere")));
    EXPECT_TRUE(log.Contains(("Path " + At("dir") + " is a directory").c_str()));

    folder.WriteFile("f", "x");
    // An existing directory as target is not taken to mean "move into it": the full new name
    // "dir/f" has to be given, as in the last move. A missing parent also fails, and "f" is still
    // in place after both refusals.
    EXPECT_FALSE(MovePath(core::string("f"), core::string("dir")));
    EXPECT_FALSE(MovePath(core::string("f"), core::string("none/f")));
    EXPECT_TRUE(MovePath(core::string("f"), core::string("dir/f")));
    EXPECT_TRUE(Exists("dir/f"));
}

TEST_F(FileHelpersTest, PathQuestions)
{
    folder.WriteFile("d/f", "x");
    ASSERT_EQ(symlink(At("d/f").c_str(), At("link").c_str()), 0);
    EXPECT_TRUE(ParentDirectoryExists(core::string("d/f")));
    EXPECT_FALSE(ParentDirectoryExists(core::string("none/f")));
    EXPECT_TRUE(IsSymbolicLinkPath(core::string("link")));
    EXPECT_FALSE(IsSymbolicLinkPath(core::string("d/f")));
    char real[PATH_MAX];
    // The expected path comes from realpath and not from At(), because the test folder may itself
    // be reached through a link that gets resolved too.
    ASSERT_NE(realpath(At("d/f").c_str(), real), nullptr);
    EXPECT_STREQ(ResolveSymbolicLinkPath(core::string("link")).c_str(), real);
    // A path that is no link comes back unchanged, still relative, so the result is not always
    // absolute.
    EXPECT_STREQ(ResolveSymbolicLinkPath(core::string("d/f")).c_str(), "d/f");

    // Mode 0555 takes away write permission on the folder only. Asked about "d/f", the helper
    // answers for the folder that holds it: true now, and false once 0755 is restored.
    chmod(At("d").c_str(), 0555);
    EXPECT_TRUE(IsDirectoryReadOnly(core::string("d")));
    EXPECT_TRUE(IsDirectoryReadOnly(core::string("d/f")));
    chmod(At("d").c_str(), 0755);
    EXPECT_FALSE(IsDirectoryReadOnly(core::string("d/f")));
    EXPECT_FALSE(IsDirectoryReadOnly(core::string()));

    EXPECT_GT(GetFileLastModificationTime(core::string("d/f")), 0u);
    EXPECT_TRUE(TouchFile(core::string("d/f")));
    EXPECT_FALSE(IsFileLocked(core::string("d/f")));
}

TEST_F(FileHelpersTest, CurrentDirectory)
{
    SetCurrentDirectory(core::string("/data"));
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "/data");
    // The leading "/data/" is removed, which leaves "levels/a".
    EXPECT_STREQ(MakeRelativeToCurrentDirectory(core::string("/data/levels/a")).c_str(), "levels/a");
    EXPECT_STREQ(MakeRelativeToCurrentDirectory(core::string("/other/a")).c_str(), "");
    // "/database" begins with the letters of "/data" but is not inside it. The match has to end at
    // a separator, or "base" would pass as a relative path.
    EXPECT_STREQ(MakeRelativeToCurrentDirectory(core::string("/database")).c_str(), "");
    ResetCurrentDirectory();
    EXPECT_STREQ(GetCurrentDirectory().c_str(), "");
}

TEST(FillMemory32, RepeatsTheValueAndItsFirstBytes)
{
    // The length is in bytes and need not be a multiple of 4. Six bytes take one whole value, 11
    // 22 33 44 in little-endian order, and then its first two bytes, 11 22. The 0xEE filling shows
    // that bytes 6 and 7 are not touched.
    unsigned char buffer[8];
    memset(buffer, 0xEE, sizeof(buffer));
    EXPECT_EQ(FillMemory32(buffer, 0x44332211u, 6), 6u);
    const unsigned char expected[8] = {0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(buffer, expected, 8), 0);
}

TEST_F(FileHelpersTest, FileHandlePositionsFollowReadsAndWrites)
{
    std::string bytes(120, 'x');
    folder.WriteFile("f", bytes);
    FileHandle handle;
    EXPECT_FALSE(handle.IsOpen());
    // Closing a handle that was never opened succeeds, so cleanup code need not ask first.
    EXPECT_TRUE(handle.Close());
    ASSERT_TRUE(handle.Open(core::string("f"), kFileOpenReadWrite, 0));
    char buffer[64];
    // The file has 120 bytes, so a read of 50 at offset 100 gets only 20. The position then
    // follows the bytes really read: 100 + 20 = 120.
    EXPECT_EQ(handle.ReadAt(100, buffer, 50), 20u);
    EXPECT_EQ(handle.GetPosition(), 120u);
    EXPECT_EQ(handle.GetSize(), 120u);
    EXPECT_TRUE(handle.WriteAt(120, "abcd", 4));
    EXPECT_EQ(handle.GetPosition(), 124u);
    // Cutting the file to 10 bytes does not move the position: it is still 124, past the new end,
    // and can be read even after Close.
    EXPECT_TRUE(handle.SetSize(10));
    EXPECT_EQ(handle.GetSize(), 10u);
    EXPECT_TRUE(handle.Close());
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(handle.GetPosition(), 124u);

    EXPECT_FALSE(handle.Open(core::string("missing"), kFileOpenRead, 0));
    EXPECT_FALSE(handle.IsOpen());
}

TEST_F(FileHelpersTest, FileHandleLockAndReopen)
{
    folder.WriteFile("a", "A");
    folder.WriteFile("b", "B");
    FileHandle handle;
    ASSERT_TRUE(handle.Open(core::string("a"), kFileOpenRead, 0));
    EXPECT_TRUE(handle.Lock(2));
    // The lock can be seen by asking for the path from the same process that holds it.
    EXPECT_TRUE(IsFileLocked(core::string("a")));
    // The handle is opened again without a Close in between. It switches to the new file and
    // starts at position 0, since one byte read below leads to position 1.
    ASSERT_TRUE(handle.Open(core::string("b"), kFileOpenRead, 0));
    // Reopening released the lock that the old entry held.
    EXPECT_FALSE(IsFileLocked(core::string("a")));
    char c = 0;
    EXPECT_EQ(handle.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'B');
    EXPECT_EQ(handle.GetPosition(), 1u);
    // The handle is given its own entry, so opening must cope with an argument that belongs to the
    // handle itself. "b" has a single byte, so reading one again proves that the position went
    // back to 0.
    EXPECT_TRUE(handle.OpenEntry(*handle.GetEntry(), kFileOpenRead, 0));
    EXPECT_EQ(handle.Read(&c, 1), 1u);
}

namespace
{
// Every open fails, and each attempt is counted.
class UnopenableHandler : public PrefixMapHandler
{
public:
    UnopenableHandler() : PrefixMapHandler("never:/") {}
    bool Open(FileEntryData& entry, int32_t mode, int32_t flags) override
    {
        ++attempts;
        return false;
    }
    int attempts = 0;
};
} // namespace

// A plain open tries once. With kFileHandleRetryOpen the second call adds five attempts, and as
// the counter is never reset it reads 1 + 5 = 6.
TEST_F(FileHelpersTest, FileHandleRetriesOnlyWhenAsked)
{
    UnopenableHandler handler;
    ASSERT_TRUE(fileSystem->MountHandler(&handler));
    FileHandle handle;
    EXPECT_FALSE(handle.Open(core::string("never:/x"), kFileOpenRead, 0));
    EXPECT_EQ(handler.attempts, 1);
    EXPECT_FALSE(handle.Open(core::string("never:/x"), kFileOpenRead, kFileHandleRetryOpen));
    EXPECT_EQ(handler.attempts, 6);
    EXPECT_FALSE(handle.IsOpen());
    // The handler lives on this test's stack, so it must leave the file system before the function
    // returns, or a dangling pointer would stay mounted.
    fileSystem->UnmountHandler(&handler);
}
