/*
 * Exercises copying and moving through FileEntryData between a memory handler ("mem:/") and a
 * map-backed one ("fake:/"). The path prefix picks the handler, so a test chooses between a move
 * inside one handler and a copy across two by its paths alone. The fake's store shows the buffer
 * sizes used and can make writes, deletes or listings fail halfway, which is how the roll-back
 * paths are reached. Tests that look into the store directly see the bytes without going through
 * the code under test. The plain TEST cases at the end cover empty entries, file names and the
 * listing filter without the fixture.
 */
#include "Runtime/Files/FileEntryData.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/File.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/Tests/FileSystemTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A memory handler and a second, map-backed handler mounted side by side.
class FileOperationsTest : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        memory = fileSystem->AcquireMemoryFileSystem();
        ASSERT_TRUE(fileSystem->MountHandler(&fake));
        // The fake knows only the directories in its set, so its root has to be entered by hand
        // before it exists or can be listed.
        fake.store.directories.insert("fake:/");
    }
    void TearDown() override
    {
        // The fake is a member of the fixture, so it must be unmounted here, before it is
        // destroyed.
        fileSystem->UnmountHandler(&fake);
        fileSystem->ReleaseMemoryFileSystem();
        FileSystemFixture::TearDown();
    }
    std::string Read(const char* path)
    {
        std::string bytes;
        // A failed read is recorded but does not end the test; the caller then compares whatever
        // the buffer holds.
        EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
        return bytes;
    }
    bool Exists(const char* path) { return FileEntryData(path).Exists(); }

    MemoryFileSystem* memory = nullptr;
    // A new fixture object is made for each test, so counters, limits and failure switches start
    // from their defaults.
    PrefixMapHandler fake{"fake:/"};
};
} // namespace

TEST_F(FileOperationsTest, StreamCopyMovesAtMost65536BytesAtATime)
{
    // 70,000 is one full buffer of 65,536 and a rest of 4,464. The different last byte shows
    // whether the end of the rest arrived.
    std::string big(70000, 'x');
    big[69999] = 'y';
    ASSERT_TRUE(WriteWholeFile("fake:/big", big));
    // Sizes pile up over the store's life, so the log is emptied before the operation to be
    // measured.
    fake.store.readSizes.clear();
    FileEntryData source("fake:/big");
    FileEntryData target("mem:/big");
    ASSERT_TRUE(source.CopyTo(target, kCopyNone));
    EXPECT_EQ(Read("mem:/big"), big);
    // At least two, not exactly two: a further read that only finds the end is allowed.
    ASSERT_GE(fake.store.readSizes.size(), 2u);
    EXPECT_EQ(fake.store.readSizes[0], 65536u);
    EXPECT_EQ(fake.store.readSizes[1], 65536u); // asks for a full buffer, gets 4,464

    fake.store.writeSizes.clear();
    FileEntryData back("fake:/back");
    FileEntryData from("mem:/big");
    ASSERT_TRUE(from.CopyTo(back, kCopyNone));
    // Here the sizes are exact, because a write must pass on only the bytes that the read
    // delivered.
    EXPECT_EQ(fake.store.writeSizes, std::vector<uint64_t>({65536u, 4464u}));
}

TEST_F(FileOperationsTest, EmptyFileCopyCreatesAnEmptyTarget)
{
    ASSERT_TRUE(WriteWholeFile("mem:/empty", ""));
    FileEntryData source("mem:/empty");
    FileEntryData target("fake:/empty");
    EXPECT_TRUE(source.CopyTo(target, kCopyNone));
    // Counted before the lookup on the next line, since operator[] would itself create the missing
    // file.
    EXPECT_EQ(fake.store.files.count("fake:/empty"), 1u);
    EXPECT_EQ(fake.store.files["fake:/empty"], "");
}

TEST_F(FileOperationsTest, DirectoryCopyMergesOrReplaces)
{
    ASSERT_TRUE(FileEntryData("mem:/tree").CreateAsDirectory());
    ASSERT_TRUE(FileEntryData("mem:/tree/sub").CreateAsDirectory());
    ASSERT_TRUE(WriteWholeFile("mem:/tree/a", "A"));
    ASSERT_TRUE(WriteWholeFile("mem:/tree/sub/b", "B"));
    fake.store.directories.insert("fake:/copy");
    fake.store.files["fake:/copy/old"] = "old";

    FileEntryData source("mem:/tree");
    FileEntryData target("fake:/copy");
    ASSERT_TRUE(source.CopyTo(target, kCopyNone));
    EXPECT_EQ(Read("fake:/copy/a"), "A");
    EXPECT_EQ(Read("fake:/copy/sub/b"), "B");
    EXPECT_TRUE(Exists("fake:/copy/old"));

    // The same copy again, now with replacement: "old" survived the merge above and must be gone,
    // while the copied tree is complete.
    ASSERT_TRUE(source.CopyTo(target, kCopyReplace));
    EXPECT_FALSE(Exists("fake:/copy/old"));
    EXPECT_EQ(Read("fake:/copy/sub/b"), "B");
}

TEST_F(FileOperationsTest, CopyOntoItselfOrIntoItsOwnSubtreeIsRefused)
{
    ASSERT_TRUE(FileEntryData("mem:/dir").CreateAsDirectory());
    ASSERT_TRUE(WriteWholeFile("mem:/dir/f", "precious"));
    struct Case { const char* source; const char* target; };
    // The targets name the source or a place inside it in different spellings: letter case, a
    // trailing slash, "." and "..". "mem:/dir/x/../inner" resolves to "mem:/dir/inner", so
    // comparing the paths as written would miss some of them.
    const Case cases[] = {
        {"mem:/dir", "mem:/dir"}, {"mem:/dir", "mem:/DIR/"}, {"mem:/dir", "mem:/dir/inner"},
        {"mem:/dir/f", "mem:/dir/./f"}, {"mem:/dir", "mem:/dir/x/../inner"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        FileEntryData source(c.source);
        FileEntryData target(c.target);
        // With kCopyReplace the target is cleared first, which here would destroy the source. The
        // refusal therefore has to come before anything is deleted.
        EXPECT_FALSE(source.CopyTo(target, kCopyReplace)) << c.target;
        EXPECT_FALSE(source.MoveTo(target, kCopyReplace)) << c.target;
        EXPECT_TRUE(log.Contains("lies inside it")) << c.target;
        EXPECT_EQ(Read("mem:/dir/f"), "precious") << c.target;
    }
    // "mem:/dir2" begins with the text "mem:/dir" but is a sibling, so the subtree check must not
    // catch it.
    FileEntryData sibling("mem:/dir2");
    FileEntryData source("mem:/dir");
    EXPECT_TRUE(source.CopyTo(sibling, kCopyNone));
}

TEST_F(FileOperationsTest, MoveWithinOneHandlerIsOneHandlerMove)
{
    ASSERT_TRUE(WriteWholeFile("mem:/from", "moved"));
    FileEntryData source("mem:/from");
    FileEntryData target("mem:/to");
    EXPECT_TRUE(source.MoveTo(target, kCopyNone));
    EXPECT_FALSE(Exists("mem:/from"));
    EXPECT_EQ(Read("mem:/to"), "moved");

    FileEntryData other("fake:/x");
    // The entry "mem:/to" exists after the move above, so the refusal comes from the differing
    // handlers and not from a missing source.
    EXPECT_FALSE(target.MoveWithinHandler(other));
    EXPECT_EQ(target.GetLastError(), kFileErrorOtherDevice);
}

TEST_F(FileOperationsTest, MoveAcrossHandlersCopiesThenDeletes)
{
    ASSERT_TRUE(FileEntryData("mem:/d").CreateAsDirectory());
    ASSERT_TRUE(WriteWholeFile("mem:/d/a", "A"));
    FileEntryData source("mem:/d");
    FileEntryData target("fake:/d");
    ASSERT_TRUE(source.MoveTo(target, kCopyKeepBackup));
    EXPECT_FALSE(Exists("mem:/d"));
    // The source may be set aside under a ".tmp" name while it is moved; that name must not remain
    // either.
    EXPECT_FALSE(Exists("mem:/d.tmp"));
    EXPECT_EQ(Read("fake:/d/a"), "A");

    // A handler move refused for another reason than "other device" or "not supported" stands.
    ASSERT_TRUE(WriteWholeFile("mem:/busy", "x"));
    File writer;
    // The open writer keeps "mem:/busy2" in use, so the memory handler refuses to move onto it.
    // Falling back to a copy would get round that refusal.
    ASSERT_TRUE(writer.Open("mem:/busy2", kFileOpenWrite));
    FileEntryData busy("mem:/busy");
    FileEntryData busyTarget("mem:/busy2");
    EXPECT_FALSE(busy.MoveTo(busyTarget, kCopyNone));
    EXPECT_EQ(Read("mem:/busy"), "x");
}

TEST_F(FileOperationsTest, MoveWithBackupReplacesTheTargetAndLeavesNoBackup)
{
    ASSERT_TRUE(WriteWholeFile("mem:/new", "new contents"));
    fake.store.files["fake:/target"] = "old contents";
    FileEntryData source("mem:/new");
    FileEntryData target("fake:/target");
    // The backup exists only while the move is under way: it protects the old target and is
    // removed once the new contents are in place.
    ASSERT_TRUE(source.MoveTo(target, kCopyKeepBackup));
    EXPECT_EQ(Read("fake:/target"), "new contents");
    EXPECT_FALSE(Exists("fake:/target.bak"));
    EXPECT_FALSE(Exists("mem:/new"));
}

TEST_F(FileOperationsTest, FailedMoveLeavesSourceAndTargetAsTheyWere)
{
    std::string big(100000, 'b');
    ASSERT_TRUE(WriteWholeFile("mem:/big", big));
    fake.store.files["fake:/target"] = "old contents";
    // The limit is set relative to what the store has already written. Of the 100,000 bytes the
    // first 65,536 pass and the remaining 34,464 fail, so the move breaks with the target half
    // written.
    fake.store.failWritesAfter = int64_t(fake.store.bytesWritten) + 65536;

    FileEntryData source("mem:/big");
    FileEntryData target("fake:/target");
    EXPECT_FALSE(source.MoveTo(target, kCopyKeepBackup));
    EXPECT_EQ(Read("mem:/big"), big);
    // The partial data must be gone and the old contents back under the target's own name.
    EXPECT_EQ(fake.store.files["fake:/target"], "old contents");
    EXPECT_FALSE(Exists("fake:/target.bak"));

    FileEntryData fresh("fake:/fresh");
    // The limit was not raised, and the first attempt used it up, so this move fails at its first
    // write. With no earlier target to restore, no file may be left.
    EXPECT_FALSE(source.MoveTo(fresh, kCopyNone));
    EXPECT_EQ(Read("mem:/big"), big);
    EXPECT_FALSE(Exists("fake:/fresh"));
}

TEST_F(FileOperationsTest, DirectoryThatCannotBeListedIsNeitherCopiedNorMoved)
{
    fake.store.directories.insert("fake:/unreadable");
    fake.store.files["fake:/unreadable/a"] = "contents of a";
    // Only listing fails; the directory and its file still exist and can be read. A false answer
    // therefore has to come from checking the listing's result.
    fake.store.failListings = true;
    FileEntryData source("fake:/unreadable");
    FileEntryData copy("mem:/copy");
    EXPECT_FALSE(source.CopyTo(copy, kCopyNone));
    // A copy that answered true with nothing in it would let the move delete the source.
    FileEntryData moved("mem:/moved");
    // Opened after the plain copy, so only messages from the move are captured.
    LogCapture log;
    EXPECT_FALSE(source.MoveTo(moved, kCopyNone));
    EXPECT_EQ(fake.store.files["fake:/unreadable/a"], "contents of a");
    EXPECT_FALSE(Exists("mem:/moved"));
    // Nothing was copied, so there was nothing to clean up either.
    EXPECT_FALSE(log.Contains("Unable to cleanup copied data"));
}

TEST_F(FileOperationsTest, RollBackRestoresFileContents)
{
    // The source directory lives on a handler that cannot rename and whose delete fails after
    // removing the files: the move must copy every file back, contents included.
    fake.store.directories.insert("fake:/src");
    fake.store.files["fake:/src/a"] = "contents of a";
    fake.store.files["fake:/src/b"] = "contents of b";
    // The fake's Delete really removes the files and then answers false. At that moment the only
    // complete contents are in the target, and the roll-back has to bring them from there.
    fake.store.failDeletes = true;
    fake.store.supportsMove = false;
    FileEntryData source("fake:/src");
    FileEntryData target("mem:/dst");
    LogCapture log;
    EXPECT_FALSE(source.MoveTo(target, kCopyNone));
    EXPECT_EQ(fake.store.files["fake:/src/a"], "contents of a");
    EXPECT_EQ(fake.store.files["fake:/src/b"], "contents of b");
    // The copy in the target is still readable after the roll-back.
    EXPECT_EQ(Read("mem:/dst/a"), "contents of a");

    // With a rename available the source is first set aside as "src.tmp"; when deleting that
    // fails, the files are copied back to the source path.
    fake.store.supportsMove = true;
    // Deletes still fail, and this source exists only because the first roll-back rebuilt it.
    FileEntryData again("fake:/src");
    FileEntryData target2("mem:/dst2");
    EXPECT_FALSE(again.MoveTo(target2, kCopyNone));
    EXPECT_EQ(fake.store.files["fake:/src/a"], "contents of a");
    EXPECT_EQ(fake.store.files["fake:/src/b"], "contents of b");
}

TEST_F(FileOperationsTest, AssigningAnEntryToItselfKeepsItsBinding)
{
    FileEntryData entry("fake:/x");
    // Making the entry has already attached it, so the counters are compared with their values at
    // this point and not with zero.
    int attaches = fake.store.attachCount;
    int releases = fake.store.releaseCount;
    FileEntryData& alias = entry;
    // Assignment that released the old binding and then attached anew would move both counters,
    // even if the entry looked the same afterwards.
    entry = alias;
    EXPECT_EQ(fake.store.attachCount, attaches);
    EXPECT_EQ(fake.store.releaseCount, releases);
    {
        // A copy attaches on its own account, and its destructor at the end of the scope gives
        // back exactly that one binding.
        FileEntryData copy(entry);
        EXPECT_EQ(fake.store.attachCount, attaches + 1);
    }
    EXPECT_EQ(fake.store.releaseCount, releases + 1);
}

TEST_F(FileOperationsTest, FileCloseWithoutOpenFile)
{
    File file;
    // Closing with nothing open counts as success, and a failed Open leaves the object in that
    // same state, so callers may close without checking.
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Open("mem:/missing", kFileOpenRead));
    EXPECT_TRUE(file.Close());
    uint64_t read = 0;
    char buffer[1];
    EXPECT_FALSE(file.Read(1, buffer, &read));
}

TEST(FileEntryData, EmptyEntryAnswersFalse)
{
    // An entry without a path must answer each query with false, zero or an empty string, and two
    // such entries can be neither copied nor moved.
    FileEntryData entry;
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_FALSE(entry.Exists());
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.GetSize(), 0u);
    EXPECT_TRUE(entry.GetFileInfo128().IsZero());
    FileEntryData other;
    EXPECT_FALSE(entry.CopyTo(other, kCopyNone));
    EXPECT_FALSE(entry.MoveTo(other, kCopyNone));
}

TEST(FileEntryData, FindFileNameInPath)
{
    struct Case { const char* path; const char* name; };
    // A backslash separates names only when the path has no forward slash: "a\\b" gives "b", but
    // "a/b\\c" gives "b\\c". A trailing slash leaves an empty name.
    const Case cases[] = {{"a\\b", "b"}, {"abc", "abc"}, {"a/b\\c", "b\\c"}, {"a/b/", ""}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(FindFileNameInPath(c.path), c.name) << c.path;
}

TEST(FileSystemEntry, ListingFilter)
{
    struct Case { const char* path; bool directory; bool hidden; uint32_t filter; bool dropped; };
    // Some rows pin down near misses. "d/.git" is dropped by its name although it is not flagged
    // hidden, while "d/mycvsfile" stays because the whole name must match and not a part of it.
    // The temporary-file filter ignores letter case, so "A.TMP" goes, but it leaves directories
    // alone, so the directory "x.tmp" stays.
    const Case cases[] = {
        {"d/file", false, false, kEnumerateSkipFiles | kEnumerateSkipHiddenFiles, true},
        {"d/dir", true, false, kEnumerateSkipFiles | kEnumerateSkipHiddenFiles, false},
        {"d/dir", true, false, kEnumerateSkipDirectories | kEnumerateSkipHiddenDirectories, true},
        {"d/.hidden", true, true, kEnumerateSkipHiddenDirectories, true},
        {"d/.git", true, false, kEnumerateSkipVersionControlAndBackups, true},
        {"d/notes~", false, false, kEnumerateSkipVersionControlAndBackups, true},
        {"d/CVS", true, false, kEnumerateSkipVersionControlAndBackups, true},
        {"d/mycvsfile", false, false, kEnumerateSkipVersionControlAndBackups, false},
        {"d/x.tmp", true, false, kEnumerateSkipTemporaryFiles, false},
        {"d/A.TMP", false, false, kEnumerateSkipTemporaryFiles, true},
        {"d/A.TMP", false, false, kEnumerateAll, false},
    };
    for (const Case& c : cases)
    {
        FileSystemEntry record;
        record.SetPath(c.path, strlen(c.path));
        record.isDirectory = c.directory;
        // The hidden state is set by hand and not derived from the leading dot, which lets a row
        // such as "d/.git" test the name rule alone.
        record.isHidden = c.hidden;
        EXPECT_EQ(IsFilteredOut(record, c.filter), c.dropped) << c.path << " " << c.filter;
    }
}
