/*
 * Tests how the file system picks a handler for a path, and what its operations do through that
 * handler. Most cases use the map-backed fixture, so they can set up files directly in the local
 * store and look there for the effect of a call. Mounted handlers are asked before the local disk,
 * and an installed data archive is put in front of it by a chain. The last two tests do without
 * the fixture: one needs a process with no file system, the other calls a chain directly.
 */
#include "Runtime/Files/FileSystem.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/ChainFileSystem.h"
#include "Runtime/Files/DirectoryWalker.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/FileSystemTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

TEST_F(FileSystemFixture, MountingTwiceAnswersFalseAndTheLastMountedWins)
{
    PrefixMapHandler first("fake:/");
    PrefixMapHandler second("fake:/");
    EXPECT_TRUE(fileSystem->MountHandler(&first));
    EXPECT_FALSE(fileSystem->MountHandler(&first));
    EXPECT_FALSE(fileSystem->MountHandler(nullptr));
    EXPECT_TRUE(fileSystem->MountHandler(&second));
    // Both handlers claim the same prefix, and the one mounted last answers. Unmounting it
    // uncovers the first again, and with both gone the path falls through to the local disk.
    EXPECT_EQ(fileSystem->FindHandlerForPath("fake:/x"), &second);
    EXPECT_TRUE(fileSystem->UnmountHandler(&second));
    EXPECT_FALSE(fileSystem->UnmountHandler(&second));
    EXPECT_EQ(fileSystem->FindHandlerForPath("fake:/x"), &first);
    EXPECT_EQ(fileSystem->FindHandlerForPath("/data/x"), local);
    EXPECT_TRUE(fileSystem->UnmountHandler(&first));
    EXPECT_EQ(fileSystem->FindHandlerForPath("fake:/x"), local);
}

TEST_F(FileSystemFixture, MemoryHandlerStaysMountedUntilTheLastRelease)
{
    MemoryFileSystem* memory = fileSystem->AcquireMemoryFileSystem();
    // Acquiring is counted: the second call returns the same object, and two acquires need two
    // releases. After the first release "mem:/" is still served; after the second such paths go to
    // the local disk.
    EXPECT_EQ(fileSystem->AcquireMemoryFileSystem(), memory);
    fileSystem->ReleaseMemoryFileSystem();
    EXPECT_EQ(fileSystem->FindHandlerForPath("mem:/a"), memory);
    fileSystem->ReleaseMemoryFileSystem();
    EXPECT_EQ(fileSystem->FindHandlerForPath("mem:/a"), local);
}

TEST_F(FileSystemFixture, RelativePathsResolveAgainstTheCachedCurrentDirectory)
{
    FileEntryData entry("a/b");
    // The entry is resolved when it is built, so it already holds the full path and its handler.
    // "/data" is the directory set by the fixture.
    EXPECT_STREQ(entry.GetPath(), "/data/a/b");
    EXPECT_EQ(entry.GetHandler(), local);
    EXPECT_EQ(fileSystem->ToAbsolute("a/b"), "/data/a/b");
    EXPECT_EQ(fileSystem->ToAbsolute("/a/b"), "/a/b");
    EXPECT_TRUE(fileSystem->IsAbsolute("/a"));
    EXPECT_FALSE(fileSystem->IsAbsolute("a"));
    // Backslashes are turned into slashes.
    FileEntryData backslashes("x\\y");
    EXPECT_STREQ(backslashes.GetPath(), "/data/x/y");

    // The call returns the directory it replaces, which lets a caller put it back later, as the
    // fixture does.
    EXPECT_EQ(FileSystem::SetCurrentDirectory(core::string("/other")), "/data");
    EXPECT_EQ(FileSystem::GetCurrentDirectory(), "/other");
    // A memory path is absolute once the memory handler is mounted.
    fileSystem->AcquireMemoryFileSystem();
    FileEntryData memoryEntry("mem:/z");
    EXPECT_STREQ(memoryEntry.GetPath(), "mem:/z");
    EXPECT_EQ(memoryEntry.GetHandler(), fileSystem->GetMemoryFileSystem());
    fileSystem->ReleaseMemoryFileSystem();
}

TEST_F(FileSystemFixture, OverLongPathsAreRefusedNotCut)
{
    // The slash plus kMaxPathLength letters is one character over the limit.
    std::string longPath = "/" + std::string(kMaxPathLength, 'a');
    std::string cut = longPath.substr(0, kMaxPathLength);
    // A real file sits at the path that cutting would produce. If a long path were shortened
    // instead of refused, the deletes below would remove this unrelated file and the count at the
    // end would be 0.
    local->store.files[cut] = "a different file";
    LogCapture log;
    FileEntryData entry(longPath.c_str());
    // A refused entry has no handler and carries an error, and its operations answer false.
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_EQ(entry.GetLastError(), kFileErrorFailure);
    EXPECT_FALSE(entry.Delete(false));
    EXPECT_FALSE(fileSystem->Delete(longPath.c_str(), false));
    File file;
    EXPECT_FALSE(file.Open(longPath.c_str(), kFileOpenRead));
    EXPECT_EQ(local->store.files.count(cut), 1u);
    EXPECT_TRUE(log.Contains("Path is too long"));

    // Slash included, this path has exactly kMaxPathLength characters and is still accepted.
    std::string exact = "/" + std::string(kMaxPathLength - 1, 'b');
    FileEntryData fits(exact.c_str());
    EXPECT_EQ(fits.GetHandler(), local);

    core::string before = FileSystem::GetCurrentDirectory();
    // A current directory that is too long is refused as well, and the previous one stays in
    // force.
    FileSystem::SetCurrentDirectory(core::string(longPath.c_str()));
    EXPECT_EQ(FileSystem::GetCurrentDirectory(), before);
}

TEST_F(FileSystemFixture, CreateDirectoryRecursiveAnswersTheRealResult)
{
    local->store.directories.insert("/a");
    // "/a" is there, so "/a/b" and "/a/b/c" have to be made, and both are checked in the store.
    EXPECT_TRUE(fileSystem->CreateDirectoryRecursive("/a/b/c"));
    EXPECT_EQ(local->store.directories.count("/a/b"), 1u);
    EXPECT_EQ(local->store.directories.count("/a/b/c"), 1u);
    EXPECT_TRUE(fileSystem->CreateDirectoryRecursive("/a/b/c")); // exists already
    local->store.files["/file"] = "x";
    // Something exists at this path, but it is a file, so the answer must be false.
    EXPECT_FALSE(fileSystem->CreateDirectoryRecursive("/file"));
    local->store.directories.insert("/data");
    // The relative path is resolved first, so the directories appear below "/data".
    EXPECT_TRUE(fileSystem->CreateDirectoryRecursive("x/y"));
    EXPECT_EQ(local->store.directories.count("/data/x/y"), 1u);

    fileSystem->AcquireMemoryFileSystem();
    EXPECT_TRUE(fileSystem->CreateDirectoryRecursive("mem:/m/n"));
    FileEntryData created("mem:/m/n");
    EXPECT_TRUE(created.IsExistingDirectory());
    // Already there: no detour through the local disk.
    EXPECT_TRUE(fileSystem->CreateDirectoryRecursive("mem:/m/n"));
    // A "/mem:" directory here would mean that the memory path had been treated as a local one.
    EXPECT_EQ(local->store.directories.count("/mem:"), 0u);
    fileSystem->ReleaseMemoryFileSystem();
}

TEST_F(FileSystemFixture, EnumerateAndDeleteGoThroughTheHandlerOfThePath)
{
    local->store.directories.insert("/data");
    local->store.files["/data/a"] = "1";
    local->store.files["/data/b"] = "2";
    dynamic_array<FileSystemEntry> listing;
    EXPECT_TRUE(fileSystem->EnumerateShallow("/data", listing, kEnumerateAll));
    EXPECT_EQ(ListingPaths(listing), std::vector<std::string>({"/data/a", "/data/b"}));
    // The relative name reaches the same file as "/data/a", because Delete resolves it against the
    // current directory.
    EXPECT_TRUE(fileSystem->Delete("a", false));
    EXPECT_EQ(local->store.files.count("/data/a"), 0u);
    EXPECT_EQ(fileSystem->GetApplicationPath(), "/app/player");
    EXPECT_EQ(fileSystem->GetApplicationLaunchPath(), "/app/player");
    EXPECT_EQ(fileSystem->GetUserDataFolder(), "");
}

TEST_F(FileSystemFixture, MissingDataArchiveKeepsTheLocalDiskAsDefault)
{
    // There is no file at the archive path. Installing fails and must leave the default handler as
    // it was.
    EXPECT_FALSE(fileSystem->InstallPlayerDataArchive(core::string("/game_Data"), core::string("/game_Data/data.tovan3d")));
    EXPECT_EQ(fileSystem->GetDefaultHandler(), local);
}

TEST_F(FileSystemFixture, InstalledDataArchiveIsAskedBeforeTheLocalDisk)
{
    // The same name gets different bytes in the archive and on disk, so the text read back tells
    // which of them answered.
    ASSERT_TRUE(WriteArchiveFile("/game_Data/data.tovan3d", {{"globalgamemanagers", "from archive"}}));
    local->store.files["/game_Data/globalgamemanagers"] = "from disk";
    local->store.files["/game_Data/other"] = "disk only";

    EXPECT_TRUE(fileSystem->InstallPlayerDataArchive(core::string("/game_Data"), core::string("/game_Data/data.tovan3d")));
    EXPECT_STREQ(fileSystem->GetDefaultHandler()->GetName(), "Chain");
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile("/game_Data/globalgamemanagers", bytes));
    EXPECT_EQ(bytes, "from archive");
    // The archive lacks this file, so the chain goes on to the disk.
    EXPECT_TRUE(ReadWholeFile("/game_Data/other", bytes));
    EXPECT_EQ(bytes, "disk only");
    // Writes cannot go into the archive, so they reach the disk.
    EXPECT_TRUE(WriteWholeFile("/game_Data/globalgamemanagers", "written"));
    EXPECT_EQ(local->store.files["/game_Data/globalgamemanagers"], "written");

    LogCapture log;
    // This file exists but holds the plain text "disk only", which is no archive, so existence
    // alone is not enough to install it.
    EXPECT_FALSE(fileSystem->InstallPlayerDataArchive(core::string("/game_Data"), core::string("/game_Data/other")));
}

namespace
{
// The walker calls this for each entry it finds, and for a directory the result decides whether it
// is entered. The entry is recorded before the name is compared, so "skip" itself is listed though
// its contents are not. userData must point to a vector of std::string.
bool RecordAndEnterAllButSkip(const FileSystemEntry& entry, void* userData)
{
    static_cast<std::vector<std::string>*>(userData)->push_back(entry.path);
    return std::string(FindFileNameInPath(entry.path)) != "skip";
}
}

TEST_F(FileSystemFixture, DirectoryWalkerVisitsALevelBeforeGoingDeeper)
{
    fileSystem->AcquireMemoryFileSystem();
    // The memory handler needs no parents, so a recursive create makes only the last directory.
    for (const char* directory : {"mem:/w", "mem:/w/sub", "mem:/w/sub/deeper", "mem:/w/skip"})
        ASSERT_TRUE(fileSystem->CreateDirectoryRecursive(directory));
    ASSERT_TRUE(WriteWholeFile("mem:/w/a", "a"));
    ASSERT_TRUE(WriteWholeFile("mem:/w/skip/hidden", "h"));
    ASSERT_TRUE(WriteWholeFile("mem:/w/sub/b", "b"));
    DirectoryWalker walker;
    walker.AddRoot("mem:/w");
    std::vector<std::string> visited;
    EXPECT_TRUE(walker.Walk(&RecordAndEnterAllButSkip, &visited, kEnumerateAll));
    // The three entries of "mem:/w" come first, then those of "sub". "hidden" is absent because
    // "skip" was not entered, and the root itself is not reported.
    EXPECT_EQ(visited, std::vector<std::string>({"mem:/w/a", "mem:/w/skip", "mem:/w/sub", "mem:/w/sub/b", "mem:/w/sub/deeper"}));
    fileSystem->ReleaseMemoryFileSystem();
}

TEST(FileSystemSingleton, CreateAndDestroy)
{
    // Holds only if whoever created a file system earlier in this process has destroyed it, as the
    // fixture does in TearDown.
    EXPECT_FALSE(IsFileSystemCreated());
    FileSystem* fileSystem = CreateFileSystem();
    EXPECT_EQ(GetFileSystem(), fileSystem);
    // No local disk registered: paths nobody claims have no handler and fail cleanly.
    FileEntryData entry("/somewhere");
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_FALSE(entry.Exists());
    DestroyFileSystem();
    EXPECT_EQ(GetFileSystem(), nullptr);
}

TEST(ChainFileSystem, AsksTheLastAddedChildFirst)
{
    PrefixMapHandler disk("/");
    PrefixMapHandler archive("/");
    disk.store.directories.insert("/d");
    disk.store.files["/d/both"] = "disk";
    disk.store.files["/d/disk-only"] = "disk";
    archive.store.directories.insert("/d");
    archive.store.files["/d/both"] = "archive";
    ChainFileSystem chain;
    // The archive is added last and is therefore asked first. The chain is given pointers to both
    // children, which are declared before it and so outlive it.
    chain.Add(&disk).Add(&archive);

    // Naming the chain as the handler skips the search among mounted handlers, so no file system
    // has to be created.
    FileEntryData directory("/d", &chain);
    dynamic_array<FileSystemEntry> listing;
    ASSERT_TRUE(chain.Enumerate(directory, listing, false, nullptr, kEnumerateAll));
    // One entry from the archive plus two from the disk. "/d/both" is counted twice, because the
    // chain joins the listings without removing duplicates.
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_STREQ(listing[0].path, "/d/both"); // the archive's entries come first
    std::string bytes;
    FileEntryData both("/d/both", &chain);
    ASSERT_TRUE(ReadWholeEntry(both, bytes));
    EXPECT_EQ(bytes, "archive");
    FileEntryData diskOnly("/d/disk-only", &chain);
    // Only the disk has this file, and its text "disk" is 4 bytes long.
    EXPECT_EQ(diskOnly.GetSize(), 4u);
    EXPECT_EQ(chain.ToAbsolute("x"), "/x");

    ChainFileSystem empty;
    FileEntryData nothing("/d", &empty);
    // Without children a chain finds nothing, yet Close still succeeds and a relative path comes
    // back unchanged.
    EXPECT_FALSE(empty.Exists(nothing));
    EXPECT_TRUE(empty.Close(nothing));
    EXPECT_EQ(empty.ToAbsolute("rel"), "rel");
}
