/*
 * Checks the functions that answer application folders, invent unique paths, probe a folder for
 * writing and create temporary directories. Most tests run over the fixture's in-memory store,
 * whose files, directories and attach counter are read directly to see what a call left behind.
 * Those on LocalDiskFixture use the real disk, for permission bits and a base where nothing can be
 * created. Generated names are random, so they are compared by prefix, length and alphabet instead
 * of by value.
 */
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/Tests/FileSystemTestFixture.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
bool IsLowerHex(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The text after the prefix is a new GUID's canonical text.
void ExpectPrefixAndGUID(const core::string& path, const std::string& prefix)
{
    std::string text = path.c_str();
    // The size must be asserted first, because the substr and index below rely on it. A failure
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(text.size(), prefix.size() + 32) << text;
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(IsLowerHex(text.substr(prefix.size()))) << text;
    // The index counts from zero within the GUID: after "/data/" (6 characters) the text is 38
    // long and the fixed '4' is at text[19].
    EXPECT_EQ(text[prefix.size() + 13], '4') << text;
}
} // namespace

TEST_F(FileSystemFixture, FolderGettersAskTheLocalHandler)
{
    EXPECT_EQ(GetApplicationPath(), "/app/player");
    EXPECT_EQ(GetApplicationFolder(), "/app");
    EXPECT_EQ(GetUserCachePath(), "");
}

// A plain TEST without the fixture, so no file system is set up and the getters have no handler to
// ask.
TEST(ApplicationPaths, FolderGettersWithoutAFileSystemAreEmpty)
{
    EXPECT_EQ(GetApplicationPath(), "");
    EXPECT_EQ(GetManagedPath(), "");
}

TEST_F(FileSystemFixture, UniqueNamesAreThePrefixAndANewGUID)
{
    ExpectPrefixAndGUID(GetUniqueTempFilePath(), "Temp/TovanTempFile-");
    ExpectPrefixAndGUID(GetUniquePathWithPrefix(core::string("/data/x-")), "/data/x-");
    ExpectPrefixAndGUID(GetUniquePathInFolder(core::string("/data/")), "/data/");
    // A missing trailing slash is added and a present one is not doubled, so both calls expect the
    // same prefix.
    ExpectPrefixAndGUID(GetUniquePathInFolder(core::string("/data")), "/data/");
    EXPECT_NE(GetUniqueTempFilePath(), GetUniqueTempFilePath());
}

TEST_F(FileSystemFixture, FolderWritableLeavesNothingBehind)
{
    local->store.directories.insert("/data");
    size_t files = local->store.files.size();
    EXPECT_TRUE(IsFolderWritable(core::string("/data")));
    EXPECT_EQ(local->store.files.size(), files);
}

TEST_F(FileSystemFixture, TemporaryCacheDirectoryIsTheBaseAndANewGUID)
{
    local->store.directories.insert("/tmp");
    local->store.directories.insert("/tmp/cache");
    core::string out;
    // The base is a text prefix, not a folder: "/tmp/cache/" yields a directory named by the GUID
    // alone, "/tmp/cache/entry-" one named "entry-" plus the GUID.
    CreateUniqueTemporaryDirectory(out, core::string("/tmp/cache/"), 100);
    ExpectPrefixAndGUID(out, "/tmp/cache/");
    EXPECT_EQ(local->store.directories.count(out.c_str()), 1u);
    CreateUniqueTemporaryDirectory(out, core::string("/tmp/cache/entry-"), 100);
    ExpectPrefixAndGUID(out, "/tmp/cache/entry-");

    // With zero tries the stale output must still be cleared, and the unchanged counter shows that
    // the store was not touched.
    int attaches = local->store.attachCount;
    out = "stale";
    CreateUniqueTemporaryDirectory(out, core::string("/tmp/cache/"), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(local->store.attachCount, attaches);
}

TEST_F(FileSystemFixture, TemporaryCacheDirectoryThatCannotBeMadeGivesEmptyAfterAWarningPerTry)
{
    LogCapture log;
    core::string out("stale");
    // The base's folder does not exist, so no directory can be made in it.
    CreateUniqueTemporaryDirectory(out, core::string("/missing/"), 100);
    EXPECT_EQ(out, "");
    EXPECT_EQ(log.Count("Failed to create temporary cache directory '/missing/"), 100u);
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 100u);

    log.Clear();
    local->store.directories.insert("/tmp");
    // A base containing ".." is refused outright, with one error in total instead of a warning for
    // each of the 100 tries.
    CreateUniqueTemporaryDirectory(out, core::string("/tmp/../etc/"), 100);
    EXPECT_EQ(out, "");
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

TEST_F(LocalDiskFixture, TemporaryCacheDirectoriesAreOnlyTheOwners)
{
    core::string out;
    CreateUniqueTemporaryDirectory(out, core::string((folder.Path() + "/").c_str()), 100);
    ExpectPrefixAndGUID(out, folder.Path() + "/");
    struct stat info;
    ASSERT_EQ(stat(out.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits from st_mode, leaving the permissions to compare.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(LocalDiskFixture, NothingCanBeMadeUnderAReadOnlyBase)
{
    LogCapture log;
    core::string out;
    // Nothing can be made in /proc, not even by root.
    CreateUniqueTemporaryDirectory(out, core::string("/proc/tovan-cache-"), 100);
    EXPECT_EQ(out, "");
    EXPECT_EQ(log.Count("Failed to create temporary cache directory '/proc/tovan-cache-"), 100u);
    EXPECT_FALSE(IsFolderWritable(core::string("/proc")));
}

TEST_F(LocalDiskFixture, WritableFolderCheckLeavesNothingBehind)
{
    folder.WriteFile("keep", "k");
    EXPECT_TRUE(IsFolderWritable(core::string(folder.Path().c_str())));
    dynamic_array<FileSystemEntry> listing;
    ASSERT_TRUE(fileSystem->EnumerateShallow(folder.Path().c_str(), listing, kEnumerateAll));
    EXPECT_EQ(ListingPaths(listing), std::vector<std::string>({At("keep")}));
}
