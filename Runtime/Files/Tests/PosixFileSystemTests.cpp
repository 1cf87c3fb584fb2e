/*
 * Runs the disk file system against real files in a temporary folder. Tests prepare files, links
 * and modes with plain system calls, act through a file, an entry or the handler itself, then look
 * at the disk again independently. The main themes are what an open mode does to existing content,
 * where the position stands after a read or seek, that links are not followed when trees are
 * walked, and how system errors are reported. Locks and changes to the environment need a second
 * process, so a helper forks a lock holder and one test runs wholly in a child.
 */
#include "Runtime/Files/PosixFileSystem.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/Internal/PosixErrors.h"
#include "Runtime/Files/Tests/FakeFileSystems.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class PosixFileSystemTest : public LocalDiskFixture
{
protected:
    std::string Contents(const std::string& relative) { return folder.ReadFile(relative); }
    // access follows links, so a link whose target is missing counts as absent here. To ask about
    // a dangling link itself, use another call.
    bool Exists(const std::string& relative) { return access(At(relative).c_str(), F_OK) == 0; }
    mode_t ModeOf(const std::string& relative)
    {
        struct stat info;
        EXPECT_EQ(stat(At(relative).c_str(), &info), 0);
        // The mask drops the file type and keeps the permission bits with set-user-ID,
        // set-group-ID and sticky.
        return info.st_mode & 07777;
    }
};

// A child process that holds an advisory lock on a file until the parent lets it go.
class LockHolder
{
public:
    // Two pipes keep the processes in step. The child tries the lock and reports one byte through
    // the first, so the constructor returns when the outcome is known. It then blocks on the
    // second until the parent closes its end. Check Locked() before relying on the lock.
    explicit LockHolder(const std::string& path)
    {
        int ready[2];
        int release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            // Only async-signal-safe calls in the child of a possibly threaded parent.
            close(ready[0]);
            // The child must give up its own copy of the write end. While it held one, its read
            // below would not see the end of the pipe when the parent closes, and the destructor
            // would wait forever.
            close(release[1]);
            int fd = open(path.c_str(), O_RDONLY);
            char ok = (fd >= 0 && flock(fd, LOCK_EX) == 0) ? 1 : 0;
            (void)!write(ready[1], &ok, 1);
            char ignored;
            (void)!read(release[0], &ignored, 1);
            // _exit skips exit handlers and the flushing of stdio buffers inherited from the
            // parent, which would otherwise run or be written twice.
            _exit(0);
        }
        // With the parent's copy closed, a child that dies before reporting ends the pipe, and the
        // read below returns 0 instead of hanging.
        close(ready[1]);
        close(release[0]);
        m_Release = release[1];
        char ok = 0;
        m_Locked = read(ready[0], &ok, 1) == 1 && ok == 1;
        close(ready[0]);
    }
    // Closing the pipe wakes the child, and its exit releases the lock. Waiting for it ensures
    // that the lock is gone when the destructor returns, which tests rely on right after the scope
    // ends.
    ~LockHolder()
    {
        if (m_Pid <= 0)
            return;
        close(m_Release);
        int status;
        waitpid(m_Pid, &status, 0);
    }
    bool Locked() const { return m_Locked; }

private:
    pid_t m_Pid = -1;
    int m_Release = -1;
    bool m_Locked = false;
};
} // namespace

TEST(PosixErrors, SystemErrorsMapToFileErrors)
{
    struct Case { int error; FileError expected; };
    // Missing files, denied access and crossing devices have codes of their own. The last three
    // errors share the general failure.
    const Case cases[] = {
        {0, kFileErrorNone}, {ENOENT, kFileErrorNotFound}, {EPERM, kFileErrorAccessDenied},
        {EACCES, kFileErrorAccessDenied}, {EXDEV, kFileErrorOtherDevice}, {EISDIR, kFileErrorFailure},
        {ENOSPC, kFileErrorFailure}, {ELOOP, kFileErrorFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileErrorFromErrno(c.error), c.expected) << c.error;
}

// Modes differ in what they do to a file that exists: read-write keeps it, append keeps it and
// starts at its end, and write empties it. Read-write also creates a missing file, while read
// fails with not found.
TEST_F(PosixFileSystemTest, OpenModesCreateEmptyKeepAndAppend)
{
    File missing;
    EXPECT_FALSE(missing.Open(At("missing").c_str(), kFileOpenRead));
    EXPECT_EQ(missing.GetEntry().GetLastError(), kFileErrorNotFound);

    File created;
    ASSERT_TRUE(created.Open(At("created").c_str(), kFileOpenReadWrite));
    EXPECT_TRUE(created.Close());
    EXPECT_TRUE(Exists("created"));

    folder.WriteFile("kept", "abcdef");
    File kept;
    ASSERT_TRUE(kept.Open(At("kept").c_str(), kFileOpenReadWrite));
    uint64_t written = 0;
    // Two bytes at offset 2 are replaced and the rest survives, turning "abcdef" into "abXYef".
    ASSERT_TRUE(kept.WriteAt(2, 2, "XY", &written));
    EXPECT_TRUE(kept.Close());
    EXPECT_EQ(Contents("kept"), "abXYef");

    File appended;
    ASSERT_TRUE(appended.Open(At("kept").c_str(), kFileOpenAppend));
    EXPECT_EQ(appended.GetPosition(), 6u);
    ASSERT_TRUE(appended.Write(3, "123", &written));
    EXPECT_TRUE(appended.Close());
    EXPECT_EQ(Contents("kept"), "abXYef123");

    File emptied;
    ASSERT_TRUE(emptied.Open(At("kept").c_str(), kFileOpenWrite));
    EXPECT_TRUE(emptied.Close());
    EXPECT_EQ(Contents("kept"), "");

    File directory;
    EXPECT_FALSE(directory.Open(folder.Path().c_str(), kFileOpenWrite));
    EXPECT_EQ(directory.GetEntry().GetLastError(), kFileErrorFailure);
}

TEST_F(PosixFileSystemTest, ReadAndReadAtAtTheEnd)
{
    folder.WriteFile("f", "0123456789");
    File file;
    ASSERT_TRUE(file.Open(At("f").c_str(), kFileOpenRead));
    char buffer[16] = {};
    uint64_t bytesRead = 99;
    ASSERT_TRUE(file.ReadAt(4, 3, buffer, &bytesRead));
    EXPECT_EQ(std::string(buffer, 3), "456");
    // ReadAt moves the file position to the end of what it read: 4 + 3 = 7.
    EXPECT_EQ(file.GetPosition(), 7u);

    EXPECT_TRUE(file.Seek(0, kFileSeekEnd));
    // At the end the two calls differ: Read answers false with 0 bytes, while ReadAt answers true
    // with 0 bytes.
    EXPECT_FALSE(file.Read(4, buffer, &bytesRead));
    EXPECT_EQ(bytesRead, 0u);
    EXPECT_TRUE(file.ReadAt(10, 4, buffer, &bytesRead));
    EXPECT_EQ(bytesRead, 0u);

    // A position no seek can reach must not read from wherever the stream stood.
    bytesRead = 99;
    EXPECT_FALSE(file.ReadAt(UINT64_MAX - 1, 4, buffer, &bytesRead));
    EXPECT_EQ(bytesRead, 0u);
}

// A stream that has buffered nothing yet is read straight from its descriptor; one that has goes
// through stdio. Both must leave the same bytes, answer, error and position, and the next read,
// write or relative seek must continue from the same place.
TEST_F(PosixFileSystemTest, ReadAtAnswersAlikeBeforeAndAfterTheStreamBuffered)
{
    struct Outcome
    {
        bool answer;
        uint64_t bytesRead;
        std::string bytes;
        FileError error;
        uint64_t position;
        std::string next;
    };
    enum Next { kReadNext, kSeekBackAndRead, kWriteNext, kReadAtAgain, kReadAtStart };
    struct Case { const char* name; int32_t mode; uint64_t position; uint64_t size; Next next; };
    // The checks after the loop pick cases by index, so add new ones at the end or adjust those
    // numbers.
    const Case cases[] = {
        {"inside", kFileOpenRead, 2, 3, kReadNext},
        {"past the end", kFileOpenRead, 8, 6, kReadNext},
        {"beyond the end", kFileOpenRead, 20, 4, kSeekBackAndRead},
        {"nothing", kFileOpenRead, 5, 0, kReadNext},
        {"then a relative seek", kFileOpenRead, 1, 2, kSeekBackAndRead},
        {"then a write", kFileOpenReadWrite, 3, 2, kWriteNext},
        {"from a write-only stream", kFileOpenWrite, 0, 4, kWriteNext},
        {"from the start", kFileOpenRead, 0, 4, kReadNext},
        {"from the start, then again", kFileOpenRead, 0, 3, kReadAtAgain},
        {"from the start, then a write", kFileOpenReadWrite, 0, 3, kWriteNext},
        {"from the start past the end", kFileOpenRead, 0, 12, kSeekBackAndRead},
        {"then from the start", kFileOpenRead, 4, 3, kReadAtStart},
    };
    // Writes the file anew and opens it for each run, so a run that writes cannot affect the next.
    // Returns everything a caller could observe, including the effect of one follow-up operation.
    auto run = [&](const Case& c, bool buffered) {
        folder.WriteFile("f", "0123456789");
        File file;
        EXPECT_TRUE(file.Open(At("f").c_str(), c.mode));
        if (buffered)
        {
            // A seek or a read sets the stream's buffer up.
            char ignored[1];
            uint64_t count = 0;
            EXPECT_TRUE(file.Seek(0, kFileSeekBegin));
            // A write-only stream cannot be read, so there the seeks alone have to prepare the
            // buffer.
            if (c.mode != kFileOpenWrite)
            {
                EXPECT_TRUE(file.Read(1, ignored, &count));
            }
            // Goes back to 0 after the one-byte read, so both variants start ReadAt from the same
            // position.
            EXPECT_TRUE(file.Seek(0, kFileSeekBegin));
        }
        Outcome out;
        char buffer[16] = {};
        // The 99 would remain if ReadAt left the count unset on some path. It exceeds the buffer's
        // 16 bytes, and the assignment below then takes no bytes instead of reading past the
        // array.
        out.bytesRead = 99;
        out.answer = file.ReadAt(c.position, c.size, buffer, &out.bytesRead);
        out.bytes.assign(buffer, out.bytesRead < sizeof(buffer) ? out.bytesRead : 0);
        out.error = file.GetEntry().GetLastError();
        out.position = file.GetPosition();
        char more[4] = {};
        uint64_t count = 0;
        switch (c.next)
        {
            case kReadNext:
                (void)file.Read(2, more, &count);
                out.next.assign(more, count);
                break;
            case kSeekBackAndRead:
                // Going back 2 may fail when the read began at 0 or 1, since the position can
                // still be below 2, so those cases are exempt. The position is put in the result,
                // so a wrong base for the relative seek shows.
                EXPECT_TRUE(file.Seek(-2, kFileSeekCurrent) || c.position < 2);
                (void)file.Read(2, more, &count);
                out.next = std::to_string(file.GetPosition()) + ":" + std::string(more, count);
                break;
            case kReadAtAgain:
                (void)file.ReadAt(c.position + 1, 2, more, &count);
                out.next = std::string(more, count) + "@" + std::to_string(file.GetPosition());
                break;
            case kReadAtStart:
                (void)file.ReadAt(0, 3, more, &count);
                out.next = std::string(more, count) + "@" + std::to_string(file.GetPosition());
                break;
            case kWriteNext:
                (void)file.Write(2, "XY", &count);
                (void)file.Close();
                // The contents are read after Close because the written bytes may sit in the
                // stream's buffer until then.
                out.next = Contents("f");
                break;
        }
        return out;
    };
    for (const Case& c : cases)
    {
        // The same case runs once on an untouched stream and once on a buffered one. The two
        // outcomes must agree in every field, whatever the values are.
        const Outcome fresh = run(c, false), buffered = run(c, true);
        EXPECT_EQ(fresh.answer, buffered.answer) << c.name;
        EXPECT_EQ(fresh.bytesRead, buffered.bytesRead) << c.name;
        EXPECT_EQ(fresh.bytes, buffered.bytes) << c.name;
        EXPECT_EQ(fresh.error, buffered.error) << c.name;
        EXPECT_EQ(fresh.position, buffered.position) << c.name;
        EXPECT_EQ(fresh.next, buffered.next) << c.name;
    }
    // The direct read itself: bytes, answer and where the next read goes on.
    const Outcome inside = run(cases[0], false);
    EXPECT_TRUE(inside.answer);
    EXPECT_EQ(inside.bytes, "234");
    EXPECT_EQ(inside.position, 5u);
    EXPECT_EQ(inside.next, "56");
    const Outcome writeOnly = run(cases[6], false);
    EXPECT_FALSE(writeOnly.answer);
    EXPECT_EQ(writeOnly.bytesRead, 0u);
    // Reading a stream opened for writing must also leave an error behind, not just answer false.
    EXPECT_NE(writeOnly.error, kFileErrorNone);
    // ReadAt took 2 bytes at 3 and left the position at 5, so "XY" replaces "56".
    EXPECT_EQ(run(cases[5], false).next, "01234XY789");
    // The second ReadAt asks for 2 bytes at 1. It gets "12" and ends at 3, not at a position
    // counted on from the first read.
    EXPECT_EQ(run(cases[8], false).next, "12@3");
    EXPECT_EQ(run(cases[9], false).next, "012XY56789");
    // The request for 12 bytes stops at the end, 10. Going back 2 gives 8, and the next read
    // returns "89" and ends at 10 again.
    EXPECT_EQ(run(cases[10], false).next, "10:89");
    // A read further in moves the descriptor: the next read from the start must not take the
    // stream for one still standing at 0.
    EXPECT_EQ(run(cases[11], false).next, "012@3");
}

TEST_F(PosixFileSystemTest, SeekOrigins)
{
    folder.WriteFile("f", "0123456789");
    File file;
    ASSERT_TRUE(file.Open(At("f").c_str(), kFileOpenRead));
    struct Case { int64_t offset; int32_t origin; uint64_t expected; };
    // The cases build on each other: 3, then 3 + 2 = 5, then 10 - 4 = 6. Origin 0 with offset 1
    // gives 1 and not 7, so it counts from the start.
    const Case cases[] = {
        {3, kFileSeekBegin, 3}, {2, kFileSeekCurrent, 5}, {-4, kFileSeekEnd, 6},
        {1, 0, 1}, {0, kFileSeekEnd, 10},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(file.Seek(c.offset, c.origin));
        EXPECT_EQ(file.GetPosition(), c.expected) << c.offset << " from " << c.origin;
    }
    // A target before the start is refused here, where the managed stream file would clamp it to
    // 0.
    EXPECT_FALSE(file.Seek(-1, kFileSeekBegin));
}

TEST_F(PosixFileSystemTest, SizeSeesBufferedWritesAndSetSizeWorksOnTheOpenFile)
{
    File file;
    ASSERT_TRUE(file.Open(At("f").c_str(), kFileOpenWrite));
    uint64_t written = 0;
    ASSERT_TRUE(file.Write(10, "0123456789", &written));
    // The 10 bytes may still be in the stream's buffer, yet the size has to include them.
    EXPECT_EQ(file.GetSize(), 10u);
    // Buffered bytes must reach the file before it is cut. If they were written at Close instead,
    // the file would grow back beyond 4 bytes.
    EXPECT_TRUE(file.SetSize(4));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(Contents("f"), "0123");

    FileEntryData missing(At("missing").c_str());
    EXPECT_EQ(missing.GetSize(), 0u);
}

// Closing an entry that was never opened, and closing a file a second time, both answer true, so
// cleanup code can call Close without tracking state.
TEST_F(PosixFileSystemTest, CloseIsHarmlessWithoutAStream)
{
    FileEntryData entry(At("never").c_str());
    EXPECT_TRUE(local->Close(entry));
    folder.WriteFile("f", "x");
    File file;
    ASSERT_TRUE(file.Open(At("f").c_str(), kFileOpenRead));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close());
}

TEST_F(PosixFileSystemTest, CreateAsFileNeverTouchesWhatIsThere)
{
    folder.WriteFile("file", "keep");
    ASSERT_EQ(mkdir(At("dir").c_str(), 0755), 0);
    // The link points to a file that does not exist. An open that followed it would create
    // "target", so creation has to treat the link itself as an existing name.
    ASSERT_EQ(symlink(At("target").c_str(), At("dangling").c_str()), 0);
    for (const char* name : {"file", "dir", "dangling"})
    {
        FileEntryData entry(At(name).c_str());
        EXPECT_FALSE(entry.CreateAsFile()) << name;
    }
    EXPECT_EQ(Contents("file"), "keep");
    EXPECT_FALSE(Exists("target"));

    FileEntryData fresh(At("fresh").c_str());
    EXPECT_TRUE(fresh.CreateAsFile());
    EXPECT_EQ(Contents("fresh"), "");
}

// "link" leads out of the tree and "loop" leads back to its top. Following the first would delete
// "precious", and following the second would walk in circles, so the delete must remove the links
// themselves.
TEST_F(PosixFileSystemTest, DeleteRemovesTreesButNeverFollowsLinks)
{
    folder.WriteFile("outside/precious", "p");
    folder.WriteFile("tree/a/b/file", "x");
    folder.WriteFile("tree/top", "y");
    ASSERT_EQ(symlink(At("outside").c_str(), At("tree/a/link").c_str()), 0);
    ASSERT_EQ(symlink(At("tree").c_str(), At("tree/a/b/loop").c_str()), 0);

    FileEntryData tree(At("tree").c_str());
    // A non-empty directory is refused without recursion, and nothing in it may be gone
    // afterwards.
    EXPECT_FALSE(tree.Delete(false));
    EXPECT_TRUE(Exists("tree/top"));
    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(Exists("tree"));
    EXPECT_EQ(Contents("outside/precious"), "p");

    ASSERT_EQ(symlink(At("outside").c_str(), At("dirlink").c_str()), 0);
    FileEntryData link(At("dirlink").c_str());
    // The rule also holds for the path passed in: when it is a link to a directory, the link goes
    // and the directory stays.
    EXPECT_TRUE(link.Delete(true));
    EXPECT_FALSE(Exists("dirlink"));
    EXPECT_EQ(Contents("outside/precious"), "p");
}

TEST_F(PosixFileSystemTest, ListingFiltersAndLinks)
{
    for (const char* name : {"CVS/x", ".git/x", "notes~", "A.TMP", "x.tmp/y", "keep.txt"})
        folder.WriteFile(name, "");
    FileEntryData directory(folder.Path().c_str());
    struct Case { uint32_t filter; std::vector<std::string> names; };
    // The first filter drops "CVS", ".git" and "notes~" but keeps "A.TMP". The second drops
    // "A.TMP", so it ignores letter case, and keeps "x.tmp" because that is a directory.
    const Case cases[] = {
        {kEnumerateSkipVersionControlAndBackups, {"A.TMP", "keep.txt", "x.tmp"}},
        {kEnumerateSkipTemporaryFiles, {".git", "CVS", "keep.txt", "notes~", "x.tmp"}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<FileSystemEntry> out(kMemDynamicArray);
        ASSERT_TRUE(local->Enumerate(directory, out, false, nullptr, c.filter));
        std::vector<std::string> names;
        for (const FileSystemEntry& record : out)
            names.push_back(FindFileNameInPath(record.path));
        // A directory is listed in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.filter;
    }
}

// "loop" points back to "a". It must appear once, marked both as a directory and as a link, with
// nothing listed below it, or the walk would not end.
TEST_F(PosixFileSystemTest, RecursiveListingDoesNotEnterLinkedDirectories)
{
    folder.WriteFile("a/b/file", "");
    ASSERT_EQ(symlink(At("a").c_str(), At("a/b/loop").c_str()), 0);
    FileEntryData directory(At("a").c_str());
    dynamic_array<FileSystemEntry> out(kMemDynamicArray);
    ASSERT_TRUE(local->Enumerate(directory, out, true, nullptr, kEnumerateAll));
    std::vector<std::string> paths = ListingPaths(out);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, std::vector<std::string>({At("a/b"), At("a/b/file"), At("a/b/loop")}));
    for (const FileSystemEntry& record : out)
    {
        if (std::string(record.path) == At("a/b/loop"))
        {
            EXPECT_TRUE(record.isDirectory);
            EXPECT_TRUE(record.isSymbolicLink);
        }
    }

    FileEntryData missing(At("missing").c_str());
    EXPECT_FALSE(local->Enumerate(missing, out, false, nullptr, kEnumerateAll));
}

// The link inside "src" points to "src" itself, so following it would copy the tree into itself
// without end. The copy still counts as a success, and the skipped link is mentioned in the log.
TEST_F(PosixFileSystemTest, CopyOfATreeSkipsLinkedDirectories)
{
    folder.WriteFile("src/file", "data");
    ASSERT_EQ(symlink(At("src").c_str(), At("src/loop").c_str()), 0);
    FileEntryData source(At("src").c_str());
    FileEntryData target(At("dst").c_str());
    LogCapture log;
    EXPECT_TRUE(source.CopyTo(target, kCopyNone));
    EXPECT_EQ(Contents("dst/file"), "data");
    EXPECT_FALSE(Exists("dst/loop"));
    EXPECT_TRUE(log.Contains("linked directories are not followed"));
}

// Both names lead to one file, so emptying the target for writing would destroy the source before
// it is read. Comparing paths cannot reveal this; the files themselves have to be compared.
TEST_F(PosixFileSystemTest, CopyRefusesTheSameFileUnderAnotherName)
{
    folder.WriteFile("original", "data");
    ASSERT_EQ(link(At("original").c_str(), At("hardlink").c_str()), 0);
    FileEntryData source(At("original").c_str());
    FileEntryData target(At("hardlink").c_str());
    LogCapture log;
    EXPECT_FALSE(local->Copy(source, target));
    EXPECT_EQ(Contents("original"), "data");
}

TEST_F(PosixFileSystemTest, MoveAcrossFileSystemsFallsBackToCopy)
{
    // mkdtemp replaces the X characters in place, so the array holds the real folder name
    // afterwards.
    char pattern[] = "/dev/shm/tovan-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        GTEST_SKIP() << "no /dev/shm";
    std::string other = pattern;
    struct stat here, there;
    stat(folder.Path().c_str(), &here);
    stat(other.c_str(), &there);
    // A rename fails across devices only, so on a machine where both folders share one device
    // there is nothing to test.
    if (here.st_dev == there.st_dev)
    {
        rmdir(other.c_str());
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    std::string from = other + "/moved";
    FILE* f = fopen(from.c_str(), "wb");
    fputs("payload", f);
    fclose(f);
    folder.WriteFile("target", "old");

    FileEntryData source(from.c_str());
    FileEntryData target(At("target").c_str());
    // The plain move does not copy. It fails with the other-device error, and MoveTo recovers from
    // that by copying and then removing the source.
    EXPECT_FALSE(local->Move(source, target));
    EXPECT_EQ(source.GetLastError(), kFileErrorOtherDevice);
    EXPECT_TRUE(source.MoveTo(target, kCopyKeepBackup));
    EXPECT_EQ(Contents("target"), "payload");
    // The old target may be set aside as a backup during the move, but none may be left after
    // success.
    EXPECT_FALSE(Exists("target.bak"));
    EXPECT_NE(access(from.c_str(), F_OK), 0);
    // rmdir removes empty directories only, which holds here once the source has been moved out.
    rmdir(other.c_str());
}

// A directory counts as locked while a file inside it is. The holder's lock lasts for the inner
// scope, so the same entry must answer false, then true, then false again.
TEST_F(PosixFileSystemTest, IsLockedSeesAnotherProcessesLock)
{
    folder.WriteFile("dir/held", "x");
    folder.WriteFile("dir/free", "x");
    FileEntryData held(At("dir/held").c_str());
    FileEntryData directory(At("dir").c_str());
    EXPECT_FALSE(held.IsLocked());
    EXPECT_FALSE(directory.IsLocked());
    {
        LockHolder holder(At("dir/held"));
        ASSERT_TRUE(holder.Locked());
        EXPECT_TRUE(held.IsLocked());
        EXPECT_TRUE(directory.IsLocked());
        EXPECT_FALSE(FileEntryData(At("dir/free").c_str()).IsLocked());

        FileEntryData locker(At("dir/held").c_str());
        // This attempt has to fail at once. The holder lets go only at the end of the scope, so a
        // call that waited for the lock would hang the test. A failed attempt must not leave an
        // open handle in the entry either.
        EXPECT_FALSE(locker.Lock(2, nullptr));
        EXPECT_EQ(locker.GetNativeHandle(), nullptr);
    }
    EXPECT_FALSE(held.IsLocked());
    FileEntryData nothing(At("nothing").c_str());
    EXPECT_FALSE(nothing.IsLocked());
}

// Locking creates the file when it is missing. The checks use a separate entry in the same
// process, which works because flock ties a lock to one opening of the file, so another opening
// conflicts with it. A second unlock answers false, as nothing is held any more.
TEST_F(PosixFileSystemTest, LockHoldsUntilUnlocked)
{
    FileEntryData locker(At("lockfile").c_str());
    ASSERT_TRUE(locker.Lock(2, nullptr));
    EXPECT_TRUE(Exists("lockfile"));
    EXPECT_TRUE(FileEntryData(At("lockfile").c_str()).IsLocked());
    EXPECT_TRUE(locker.Lock(kFileLockUnlock, nullptr));
    EXPECT_EQ(locker.GetNativeHandle(), nullptr);
    EXPECT_FALSE(FileEntryData(At("lockfile").c_str()).IsLocked());
    EXPECT_FALSE(locker.Lock(kFileLockUnlock, nullptr));
}

TEST_F(PosixFileSystemTest, ReadOnlyBitsAndLinksTargetsKeepTheirOwnBits)
{
    folder.WriteFile("f", "x");
    chmod(At("f").c_str(), 0644);
    FileEntryData file(At("f").c_str());
    EXPECT_TRUE(file.SetReadOnly(true));
    EXPECT_EQ(ModeOf("f"), 0444u);
    EXPECT_TRUE(file.IsReadOnly());
    EXPECT_TRUE(file.SetReadOnly(false));
    // Making the file writable again gives write permission back to the owner alone: 0444 becomes
    // 0644, not 0666.
    EXPECT_EQ(ModeOf("f"), 0644u);
    EXPECT_FALSE(file.IsReadOnly());

    folder.WriteFile("private", "x");
    chmod(At("private").c_str(), 0600);
    ASSERT_EQ(symlink(At("private").c_str(), At("link").c_str()), 0);
    FileEntryData link(At("link").c_str());
    EXPECT_TRUE(link.SetReadOnly(true));
    // The new mode must be worked out from the target's bits: 0600 without write permission is
    // 0400. Starting from the link's own mode, which is wide open on Linux, would let others read
    // a private file.
    EXPECT_EQ(ModeOf("private"), 0400u);
}

TEST_F(PosixFileSystemTest, QueriesOnPaths)
{
    folder.WriteFile("f", "x");
    ASSERT_EQ(symlink(At("f").c_str(), At("l").c_str()), 0);
    FileEntryData file(At("f").c_str());
    FileEntryData link(At("l").c_str());
    FileEntryData directory(folder.Path().c_str());
    FileEntryData missing(At("missing").c_str());
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(missing.Exists());
    EXPECT_TRUE(directory.IsDirectory());
    EXPECT_FALSE(file.IsDirectory());
    EXPECT_TRUE(link.IsSymbolicLink());
    EXPECT_FALSE(file.IsSymbolicLink());
    EXPECT_EQ(missing.GetLastModificationTime(), 0u);
    DateTimeTicks before = file.GetLastModificationTime();
    EXPECT_GT(before, 0u);
    utimbuf old = {1000000000, 1000000000};
    // Sets the file's time far into the past, so that Touch has a visible change to make even when
    // the whole test runs within one clock step.
    utime(At("f").c_str(), &old);
    EXPECT_LT(file.GetLastModificationTime(), before);
    EXPECT_TRUE(file.Touch());
    EXPECT_GE(file.GetLastModificationTime(), before);
    EXPECT_FALSE(missing.Touch());

    FileEntryData resolved;
    EXPECT_TRUE(link.ResolveRealPath(resolved));
    char real[PATH_MAX];
    // The expected path comes from realpath because the temporary folder may itself be reached
    // through a link.
    ASSERT_NE(realpath(At("f").c_str(), real), nullptr);
    EXPECT_STREQ(resolved.GetPath(), real);

    uint64_t bytes = 0;
    EXPECT_TRUE(local->GetAvailableDiskSpace(folder.Path().c_str(), bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_TRUE(file.SetFileFlags(1, 1));
    EXPECT_FALSE(file.TestFileFlagBit2());
    EXPECT_FALSE(file.IsAvailable(true));
    EXPECT_TRUE(file.IsAvailable(false));
    // The separate recursive call is refused here and leaves the file alone. Trees are removed
    // with Delete(true).
    EXPECT_FALSE(file.DeleteRecursively());
    EXPECT_TRUE(file.Exists());
    EXPECT_STREQ(local->GetName(), "Local");
    EXPECT_TRUE(local->GetLastErrorMessage().empty());
}

TEST_F(PosixFileSystemTest, ParentAndLastComponent)
{
    struct Case { const char* path; bool found; const char* parent; };
    // Backslashes become slashes and trailing separators are ignored, so "a\b\c\" has the parent
    // "a/b". "/name" has an empty parent and still answers true. Where there is no parent, the
    // output string keeps its old value.
    const Case cases[] = {
        {"a\\b\\c\\", true, "a/b"}, {"/name", true, ""}, {"name", false, "unchanged"},
        {"/a/b//", true, "/a"}, {"///", false, "unchanged"},
    };
    for (const Case& c : cases)
    {
        core::string parent("unchanged");
        EXPECT_EQ(local->GetParent(c.path, parent), c.found) << c.path;
        EXPECT_STREQ(parent.c_str(), c.parent) << c.path;
    }
    EXPECT_STREQ(local->GetLastPathComponent("a\\b"), "b");
    // A backslash separates components only when the path has no forward slash. Here there is one,
    // so "a\b" is taken as a single name.
    EXPECT_STREQ(local->GetLastPathComponent("x/a\\b"), "a\\b");
    EXPECT_STREQ(local->GetLastPathComponent("name"), "name");
}

TEST_F(PosixFileSystemTest, RelativePathsUseTheEnginesCurrentDirectory)
{
    FileSystem::SetCurrentDirectory(core::string("/data"));
    EXPECT_STREQ(local->ToAbsolute("a/b").c_str(), "/data/a/b");
    EXPECT_STREQ(local->ToAbsolute("/abs").c_str(), "/abs");
    // "~x" is not the home directory but an ordinary relative name that happens to begin with a
    // tilde.
    EXPECT_STREQ(local->ToAbsolute("~x").c_str(), "/data/~x");
    EXPECT_TRUE(local->IsAbsolute("/"));
    EXPECT_FALSE(local->IsAbsolute(""));
    EXPECT_FALSE(local->IsAbsolute(nullptr));

    // The process's working directory plays no part.
    FileSystem::SetCurrentDirectory(core::string(folder.Path().c_str()));
    folder.WriteFile("rel", "here");
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile("rel", bytes));
    EXPECT_EQ(bytes, "here");
}

TEST_F(PosixFileSystemTest, OverlongPathsAreRefusedNotCut)
{
    // A name of kMaxPathLength characters is refused as too long. Cutting it could name a
    // different file, so the entry ends up with an empty path and no handler, and operations on it
    // fail.
    std::string longName(kMaxPathLength, 'n');
    LogCapture log;
    FileEntryData entry(longName.c_str());
    EXPECT_EQ(entry.GetHandler(), nullptr);
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_FALSE(entry.CreateAsFile());
    EXPECT_TRUE(log.Contains("too long"));
}

TEST(PosixHomeExpansion, OnlyTheCurrentUsersHome)
{
    // HOME and the current directory are set for a whole process, so the check runs in a child and
    // leaves the other tests undisturbed. Its verdict comes back as the exit code.
    ChildResult result = RunInChild([] {
        setenv("HOME", "/home/u", 1);
        PosixFileSystem handler;
        FileSystem::SetCurrentDirectory(core::string("/data"));
        bool ok = handler.ToAbsolute("~") == "/home/u" && handler.ToAbsolute("~/games") == "/home/u/games"
                  && handler.ToAbsolute("~other/x") == "/data/~other/x";
        return ok ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
