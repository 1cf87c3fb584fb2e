/*
 * Exercises a file system held in memory: naming, listing, opening, copying, moving and deleting.
 * The fixture owns one instance with the prefix "mem:/", and its helpers bind paths to that
 * instance, so each test starts empty and stays off the disk. Most tests write files through the
 * helpers, call an operation on an entry or on the file system, then read or list again to see
 * what changed. Files need no directory record above them, which is why several tests create
 * directories explicitly before listing, moving or deleting them.
 */
#include "Runtime/Files/MemoryFileSystem.h"
#include <gtest/gtest.h>
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/MemoryFileAccessor.h"
#include "Runtime/Files/Tests/FakeFileSystems.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class MemoryFileSystemTest : public ::testing::Test
{
protected:
    MemoryFileSystem memory{"mem:/"};

    // Binds the path straight to this instance, so no lookup of a handler by prefix is involved.
    FileEntryData Entry(const char* path) { return FileEntryData(path, &memory); }
    // The default mode empties an existing file first. Pass kFileOpenAppend to add at the end, or
    // kFileOpenReadWrite to write over the start and keep what lies behind.
    bool Write(const char* path, const std::string& bytes, int32_t mode = kFileOpenWrite)
    {
        FileEntryData entry = Entry(path);
        return WriteWholeEntry(entry, bytes, mode);
    }
    std::string Read(const char* path)
    {
        FileEntryData entry = Entry(path);
        std::string bytes;
        EXPECT_TRUE(ReadWholeEntry(entry, bytes)) << path;
        return bytes;
    }
    // An empty result can mean an empty directory or a missing one. Callers that need to tell them
    // apart pass ok, which receives the answer of Enumerate.
    std::vector<std::string> List(const char* path, bool recursive, bool* ok = nullptr)
    {
        FileEntryData entry = Entry(path);
        dynamic_array<FileSystemEntry> out;
        bool answered = memory.Enumerate(entry, out, recursive, nullptr, kEnumerateAll);
        if (ok)
            *ok = answered;
        return ListingPaths(out);
    }
};
} // namespace

TEST_F(MemoryFileSystemTest, PathsDifferingInLetterCaseNameOneFile)
{
    ASSERT_TRUE(Write("mem:/A/B.txt", "hello"));
    EXPECT_EQ(Read("mem:/a/b.TXT"), "hello");
    ASSERT_TRUE(Write("mem:/a/b.TXT", "again"));
    EXPECT_EQ(Read("mem:/A/B.txt"), "again");
    // The listing keeps the spelling of the first creation.
    EXPECT_EQ(List("mem:/", true), std::vector<std::string>({"mem:/A/B.txt"}));
}

// The file exists although "mem:/x" does not: listing that directory fails, and the recursive
// listing of the root shows the file without a record for its parent. Creating the directory later
// adopts the file that is already below it.
TEST_F(MemoryFileSystemTest, FilesNeedNoParentDirectory)
{
    ASSERT_TRUE(Write("mem:/x/y.bin", "1"));
    bool ok = true;
    EXPECT_TRUE(List("mem:/x", false, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(List("mem:/", true), std::vector<std::string>({"mem:/x/y.bin"}));
    FileEntryData directory = Entry("mem:/x");
    EXPECT_TRUE(directory.CreateAsDirectory());
    EXPECT_EQ(List("mem:/x", false, &ok), std::vector<std::string>({"mem:/x/y.bin"}));
    EXPECT_TRUE(ok);
}

// "mem:/d.txt" begins with the same characters as "mem:/d" but is its sibling, so a child must be
// recognised by the slash after the directory's name and not by the bare prefix.
TEST_F(MemoryFileSystemTest, ShallowListingShowsDirectChildrenOnly)
{
    FileEntryData d = Entry("mem:/d");
    FileEntryData sub = Entry("mem:/d/sub");
    ASSERT_TRUE(d.CreateAsDirectory());
    ASSERT_TRUE(sub.CreateAsDirectory());
    ASSERT_TRUE(Write("mem:/d/a", "a"));
    ASSERT_TRUE(Write("mem:/d/sub/b", "b"));
    ASSERT_TRUE(Write("mem:/d.txt", "sibling"));
    EXPECT_EQ(List("mem:/d", false), std::vector<std::string>({"mem:/d/a", "mem:/d/sub"}));
    EXPECT_EQ(List("mem:/d", true), std::vector<std::string>({"mem:/d/a", "mem:/d/sub", "mem:/d/sub/b"}));
    // Relative directory paths list relative records.
    EXPECT_EQ(List("d/sub", false), std::vector<std::string>({"d/sub/b"}));
}

TEST_F(MemoryFileSystemTest, ListingAppendsAndFilters)
{
    ASSERT_TRUE(Write("mem:/f.tmp", ""));
    FileEntryData directory = Entry("mem:/dir.tmp");
    ASSERT_TRUE(directory.CreateAsDirectory());
    FileEntryData root = Entry("mem:/");
    dynamic_array<FileSystemEntry> out;
    // The filter looks at files alone: "f.tmp" is left out while the directory "dir.tmp" stays.
    ASSERT_TRUE(memory.Enumerate(root, out, false, nullptr, kEnumerateSkipTemporaryFiles));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_STREQ(out[0].path, "mem:/dir.tmp");
    EXPECT_TRUE(out[0].isDirectory);
    ASSERT_TRUE(memory.Enumerate(root, out, false, nullptr, kEnumerateAll));
    // Enumerate adds to the array without clearing it: one record from the filtered call plus two
    // from this one.
    EXPECT_EQ(out.size(), 3u);
}

TEST_F(MemoryFileSystemTest, NonRecursiveDeleteLooksOnlyInsideTheDirectory)
{
    FileEntryData directory = Entry("mem:/dir");
    ASSERT_TRUE(directory.CreateAsDirectory());
    ASSERT_TRUE(Write("mem:/dir.txt", "beside"));
    // "mem:/dir.txt" shares the prefix of "mem:/dir" without lying inside it. Counting it as
    // content would make this delete fail, and a recursive delete would take it along.
    EXPECT_TRUE(directory.Delete(false));
    EXPECT_EQ(Read("mem:/dir.txt"), "beside");

    ASSERT_TRUE(directory.CreateAsDirectory());
    ASSERT_TRUE(Write("mem:/dir/a", "inside"));
    // Now there is a child, so the non-recursive delete must refuse and leave the child as it was.
    // Delete(true) below removes both.
    EXPECT_FALSE(directory.Delete(false));
    EXPECT_EQ(Read("mem:/dir/a"), "inside");
    EXPECT_TRUE(directory.Delete(true));
    FileEntryData child = Entry("mem:/dir/a");
    EXPECT_FALSE(child.Exists());
    EXPECT_TRUE(Entry("mem:/dir.txt").Exists());
    FileEntryData root = Entry("mem:/");
    // The root cannot be deleted, not even recursively.
    EXPECT_FALSE(root.Delete(true));
}

// Exclusion depends on who comes first. An open writer keeps out both a second writer and a
// reader, but a writer that arrives while two readers are open is let in. IsLocked reports the
// writer and clears once it closes.
TEST_F(MemoryFileSystemTest, WritersExcludeOthersButMayJoinReaders)
{
    ASSERT_TRUE(Write("mem:/f", "data"));
    File writer;
    ASSERT_TRUE(writer.OpenEntry(Entry("mem:/f"), kFileOpenReadWrite));
    File second;
    EXPECT_FALSE(second.OpenEntry(Entry("mem:/f"), kFileOpenWrite));
    File reader;
    EXPECT_FALSE(reader.OpenEntry(Entry("mem:/f"), kFileOpenRead));
    FileEntryData f = Entry("mem:/f");
    EXPECT_TRUE(f.IsLocked());
    writer.Close();
    EXPECT_FALSE(f.IsLocked());

    File reader1, reader2, lateWriter;
    ASSERT_TRUE(reader1.OpenEntry(Entry("mem:/f"), kFileOpenRead));
    ASSERT_TRUE(reader2.OpenEntry(Entry("mem:/f"), kFileOpenRead));
    EXPECT_TRUE(lateWriter.OpenEntry(Entry("mem:/f"), kFileOpenReadWrite));
    File invalidMode;
    // Mode 4 matches no known open mode and is refused, although readers and a writer already have
    // the file open.
    EXPECT_FALSE(invalidMode.OpenEntry(Entry("mem:/f"), 4));
}

// A copy duplicates no bytes at first: both names refer to one store, hence the count of 2. The
// first write on either side must separate them, so the test writes to the copy in one half and to
// the source in the other.
TEST_F(MemoryFileSystemTest, CopiesShareUntilEitherSideIsWritten)
{
    ASSERT_TRUE(Write("mem:/a", "original"));
    FileEntryData a = Entry("mem:/a");
    FileEntryData b = Entry("mem:/b");
    ASSERT_TRUE(memory.Copy(a, b));
    EXPECT_EQ(memory.GetReferenceCount("mem:/a"), 2);
    ASSERT_TRUE(Write("mem:/b", "changed b"));
    EXPECT_EQ(Read("mem:/a"), "original");
    EXPECT_EQ(Read("mem:/b"), "changed b");

    FileEntryData c = Entry("mem:/c");
    ASSERT_TRUE(memory.Copy(a, c));
    // kFileOpenReadWrite does not empty the file, so this write goes over the shared bytes in
    // place, where a missing separation would show in c. The new text has 9 characters and covers
    // all 8 old ones.
    ASSERT_TRUE(Write("mem:/a", "changed a", kFileOpenReadWrite));
    EXPECT_EQ(Read("mem:/c"), "original");
    EXPECT_EQ(Read("mem:/a"), "changed a");
}

// A directory is refused both as source and as target. A file open for appending counts as open
// for writing, so it can be neither copied nor copied over.
TEST_F(MemoryFileSystemTest, CopyRefusesDirectoriesAndFilesOpenForWriting)
{
    FileEntryData directory = Entry("mem:/dir");
    FileEntryData file = Entry("mem:/file");
    ASSERT_TRUE(directory.CreateAsDirectory());
    ASSERT_TRUE(Write("mem:/file", "x"));
    EXPECT_FALSE(memory.Copy(directory, file));
    EXPECT_FALSE(memory.Copy(file, directory));
    File open;
    ASSERT_TRUE(open.OpenEntry(file, kFileOpenAppend));
    FileEntryData other = Entry("mem:/other");
    EXPECT_FALSE(memory.Copy(file, other));
    EXPECT_FALSE(memory.Copy(other, file));
}

TEST_F(MemoryFileSystemTest, OpenModesAndSeeking)
{
    ASSERT_TRUE(Write("mem:/f", "0123456789"));
    ASSERT_TRUE(Write("mem:/f", "ab", kFileOpenAppend));
    EXPECT_EQ(Read("mem:/f"), "0123456789ab");
    ASSERT_TRUE(Write("mem:/f", "new"));
    EXPECT_EQ(Read("mem:/f"), "new");
    ASSERT_TRUE(Write("mem:/f", "0123456789"));

    File file;
    ASSERT_TRUE(file.OpenEntry(Entry("mem:/f"), kFileOpenRead));
    struct SeekCase { int64_t offset; int32_t origin; bool ok; uint64_t position; };
    // The file has 10 bytes and the cases run in order. Unlike the managed stream file, which
    // clamps, a target outside 0 to 10 is refused and the position stays: from 5, an offset of -6
    // would give -1, so the file remains at 5. INT64_MIN checks that the sum is tested without
    // overflow trouble.
    const SeekCase cases[] = {
        {-2, kFileSeekEnd, true, 8}, {0, kFileSeekEnd, true, 10}, {11, kFileSeekBegin, false, 10},
        {-11, kFileSeekEnd, false, 10}, {3, kFileSeekBegin, true, 3}, {2, kFileSeekCurrent, true, 5},
        {-6, kFileSeekCurrent, false, 5}, {1, kFileSeekEnd, false, 5}, {INT64_MIN, kFileSeekEnd, false, 5},
    };
    for (const SeekCase& c : cases)
    {
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(file.GetPosition(), c.position) << c.offset << " from " << c.origin;
    }
    char buffer[4];
    uint64_t read = 99;
    // The end itself is a valid position for ReadAt, which succeeds there with 0 bytes and
    // overwrites the 99.
    EXPECT_TRUE(file.ReadAt(10, 4, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(file.Write(1, "x", nullptr));
}

// Delete removes the name at once, but the open file keeps hold of the contents and can read them
// until it is closed.
TEST_F(MemoryFileSystemTest, DeletingAnOpenFileLeavesTheOpenFileWorking)
{
    ASSERT_TRUE(Write("mem:/f", "kept"));
    File file;
    ASSERT_TRUE(file.OpenEntry(Entry("mem:/f"), kFileOpenRead));
    FileEntryData f = Entry("mem:/f");
    ASSERT_TRUE(f.Delete(false));
    EXPECT_FALSE(f.Exists());
    char buffer[4];
    uint64_t read = 0;
    EXPECT_TRUE(file.Read(4, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "kept");
    EXPECT_TRUE(file.Close());
}

TEST_F(MemoryFileSystemTest, MoveCarriesTreesAndRefusesItsOwnSubtree)
{
    FileEntryData src = Entry("mem:/Src");
    ASSERT_TRUE(src.CreateAsDirectory());
    ASSERT_TRUE(Write("mem:/Src/a", "a"));
    ASSERT_TRUE(Write("mem:/Src/deep/b", "b"));
    // The target is spelled "src" while the source is "Src", so the check for a move into its own
    // subtree has to ignore letter case just as lookups do.
    FileEntryData inside = Entry("mem:/src/deep/x");
    EXPECT_FALSE(memory.Move(src, inside));
    FileEntryData dst = Entry("mem:/dst");
    ASSERT_TRUE(memory.Move(src, dst));
    EXPECT_FALSE(src.Exists());
    EXPECT_EQ(Read("mem:/dst/a"), "a");
    // No directory record was made for "deep", so the move must carry files by their path below
    // the source and not by walking directory records.
    EXPECT_EQ(Read("mem:/dst/deep/b"), "b");
    EXPECT_TRUE(dst.IsDirectory());

    FileEntryData open = Entry("mem:/open");
    ASSERT_TRUE(Write("mem:/open", "busy"));
    File writer;
    ASSERT_TRUE(writer.OpenEntry(open, kFileOpenReadWrite));
    FileEntryData a = Entry("mem:/dst/a");
    // A file open for writing can be neither replaced nor moved away. The last check refuses a
    // directory as the target of a file.
    EXPECT_FALSE(memory.Move(a, open));
    EXPECT_FALSE(memory.Move(open, a));
    EXPECT_FALSE(memory.Move(a, dst));
}

// The prefix counts only at the start of a path, so "x/mem:/y" belongs elsewhere. "mem:" alone is
// accepted as the root, but "mem:x" is not, because something other than a slash follows the
// colon.
TEST_F(MemoryFileSystemTest, PathRules)
{
    EXPECT_EQ(memory.ToAbsolute("a"), "mem:/a");
    EXPECT_TRUE(memory.IsAbsolute("mem:/a"));
    EXPECT_TRUE(memory.IsPathHandled("mem:/a"));
    EXPECT_TRUE(memory.IsPathHandled("mem:"));
    EXPECT_FALSE(memory.IsPathHandled("x/mem:/y"));
    EXPECT_FALSE(memory.IsPathHandled("/data/mem:/y"));
    EXPECT_FALSE(memory.IsPathHandled("mem:x"));
    EXPECT_STREQ(memory.GetName(), "Memory");
    core::string parent;
    EXPECT_TRUE(memory.GetParent("mem:/a", parent));
    // The parent of a top-level name comes back without the trailing slash. GetParent also answers
    // false when the parent directory does not exist, as the next check shows.
    EXPECT_EQ(parent, "mem:");
    EXPECT_FALSE(memory.GetParent("mem:/missing/a", parent));
    // An empty prefix matches every path, so such an instance handles whatever it is asked about.
    MemoryFileSystem anything("");
    EXPECT_TRUE(anything.IsPathHandled("whatever/path"));
}

TEST_F(MemoryFileSystemTest, UnsupportedOperationsAnswerFalse)
{
    ASSERT_TRUE(Write("mem:/f", "x"));
    FileEntryData f = Entry("mem:/f");
    EXPECT_FALSE(f.DeleteRecursively());
    EXPECT_TRUE(f.Exists());
    EXPECT_FALSE(f.Touch());
    EXPECT_FALSE(f.IsAvailable(false));
    EXPECT_FALSE(f.IsReadOnly());
    EXPECT_EQ(f.GetLastError(), kFileErrorNotSupported);
    // Bits in the first argument are cleared and bits in the second are set: (0, 4) turns the flag
    // on and (4, 0) turns it off again.
    EXPECT_TRUE(f.SetFileFlags(0, 4));
    EXPECT_TRUE(f.TestFileFlagBit2());
    EXPECT_TRUE(f.SetFileFlags(4, 0));
    EXPECT_FALSE(f.TestFileFlagBit2());
    // The file already exists, so creating it is refused. The new name below succeeds and starts
    // with size 0.
    EXPECT_FALSE(f.CreateAsFile());
    FileEntryData g = Entry("mem:/g");
    EXPECT_TRUE(g.CreateAsFile());
    EXPECT_EQ(g.GetSize(), 0u);
    EXPECT_FALSE(g.IsDirectory());
}

TEST_F(MemoryFileSystemTest, SetFileDataAndLockFileData)
{
    // The file system uses these bytes in place, and the fixture that owns it outlives the test
    // body. Static storage keeps the array valid until then.
    static char bytes[] = "archive bytes";
    ASSERT_TRUE(memory.SetFileData("mem:/memarchive0", bytes, 13, false));
    EXPECT_FALSE(memory.IsEmpty());
    void* locked = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(memory.LockFileData("mem:/memarchive0", locked, size));
    EXPECT_EQ(size, 13u);
    // The same address comes back, so neither SetFileData nor LockFileData made a copy. The size
    // of 13 leaves out the string's terminator.
    EXPECT_EQ(locked, static_cast<void*>(bytes));
    EXPECT_TRUE(memory.UnlockFileData("mem:/memarchive0", locked));
    EXPECT_EQ(Read("mem:/memarchive0"), "archive bytes");
    // Contents belong to the instance and not to the prefix: a second file system with the same
    // prefix starts empty.
    MemoryFileSystem fresh("mem:/");
    EXPECT_TRUE(fresh.IsEmpty());
}

TEST(MemoryFileAccessor, EntryOverCallerBytesReads)
{
    FileEntryData entry;
    static char bytes[] = "payload";
    CreateMemoryFileAccessorWithData(entry, kMemFile, kFileOpenRead, bytes, 7, false);
    // This entry has no file system behind it. Its size and its reads come from the accessor
    // placed in it, which uses the caller's 7 bytes.
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_EQ(entry.GetSize(), 7u);
    std::string read;
    EXPECT_TRUE(ReadWholeEntry(entry, read));
    EXPECT_EQ(read, "payload");
}

// Every spelling of one path reaches one key: the slashes after the prefix are skipped, one
// trailing slash is dropped and letters fold; the last component is the file's name, and a
// relative name joins the prefix with exactly one slash.
TEST_F(MemoryFileSystemTest, SpellingsOfOnePathShareTheKeyNameAndJoin)
{
    ASSERT_TRUE(Write("mem:/Dir/File.TXT", "one"));
    for (const char* spelling : {"mem:/dir/file.txt", "mem:///DIR/file.TXT", "mem:/Dir/File.TXT/"})
        EXPECT_EQ(Read(spelling), "one") << spelling;
    EXPECT_EQ(GetLastPathComponent(core::string("mem:/Dir/File.TXT")), "File.TXT");
    EXPECT_EQ(memory.ToAbsolute("Dir/File.TXT"), "mem:/Dir/File.TXT");
}
