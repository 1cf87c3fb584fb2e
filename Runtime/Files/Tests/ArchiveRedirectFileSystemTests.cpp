/*
 * Exercises a handler that maps "archive:/" paths to other files or, once an archive is mounted,
 * to that archive's contents. Tests add redirects or mount archives, then construct a
 * FileEntryData and look at the handler and path it ended on. The handler enters the file system
 * when it gets something to serve and leaves when its last redirect and archive are gone, so many
 * tests check that state after each step. The last tests change redirects and mounts from two
 * threads, and cover a missing player data archive.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <thread>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/Tests/FileSystemTestFixture.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A redirect handler of its own per test, over the map disk of the fixture (current directory
// "/data"); archives are written onto that disk.
class ArchiveRedirectTest : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        local->store.directories.insert("/data");
        local->store.files["/data/local.txt"] = "local";
        local->store.files["/data/other.txt"] = "other";
        redirect = TOVAN_NEW(ArchiveRedirectFileSystem, kMemFile)("archive:/");
    }
    void TearDown() override
    {
        // The handler goes before the base fixture, since deleting a handler that is still mounted
        // takes it out of the file system, which must therefore still exist.
        TOVAN_DELETE(redirect, kMemFile);
        FileSystemFixture::TearDown();
    }
    bool Add(const char* from, const char* to) { return redirect->AddRedirect(core::string(from), core::string(to)); }
    // Asks the file system itself which handler serves such a path, so that the answer can be
    // compared with the handler's own IsMounted flag.
    bool IsMountedInFileSystem() { return fileSystem->FindHandlerForPath("archive:/anything") == redirect; }

    ArchiveRedirectFileSystem* redirect = nullptr;
};
} // namespace

// Matching is case-sensitive and needs the slash after the colon. GetRelativePath also swallows a
// second slash, and returns a path without the prefix unchanged.
TEST(ArchiveRedirectPaths, PrefixIsMatchedAtTheStartOnly)
{
    ArchiveRedirectFileSystem handler("archive:/");
    EXPECT_TRUE(handler.IsPathHandled("archive:/CAB-1/level.bytes"));
    EXPECT_TRUE(handler.IsAbsolute("archive:/"));
    EXPECT_FALSE(handler.IsPathHandled("ARCHIVE:/CAB-1/level.bytes"));
    EXPECT_FALSE(handler.IsPathHandled("archive:CAB-1"));
    EXPECT_FALSE(handler.IsPathHandled("/data/archive:/x"));
    EXPECT_EQ(handler.ToAbsolute("CAB-1/a"), "archive:/CAB-1/a");
    EXPECT_EQ(handler.ToAbsolute("archive:/CAB-1/a"), "archive:/CAB-1/a");
    EXPECT_STREQ(handler.GetRelativePath("archive:/CAB-1/a"), "CAB-1/a");
    EXPECT_STREQ(handler.GetRelativePath("archive://CAB-1/a"), "CAB-1/a");
    EXPECT_STREQ(handler.GetRelativePath("/data/a"), "/data/a");
    EXPECT_STREQ(handler.GetName(), "ArchiveRedirect");
}

TEST(ArchiveRedirectPaths, OneProcessWideHandlerOverArchivePaths)
{
    ArchiveRedirectFileSystem* handler = GetArchiveFileSystemHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(GetArchiveFileSystemHandler(), handler);
    EXPECT_TRUE(handler->IsPathHandled("archive:/CAB-1/a"));
    EXPECT_FALSE(handler->IsMounted());
}

TEST_F(ArchiveRedirectTest, RedirectedPathEndsOnTheTargetsHandler)
{
    EXPECT_FALSE(IsMountedInFileSystem());
    ASSERT_TRUE(Add("archive:/x/y.txt", "/data/local.txt"));
    EXPECT_TRUE(IsMountedInFileSystem());
    for (const char* path : {"archive:/x/y.txt", "archive://x/y.txt"})
    {
        FileEntryData entry(path);
        EXPECT_EQ(entry.GetHandler(), local) << path;
        EXPECT_STREQ(entry.GetPath(), "/data/local.txt");
    }
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile("archive:/x/y.txt", bytes));
    EXPECT_EQ(bytes, "local");

    // A second redirect of the same source replaces the first; relative targets resolve now.
    ASSERT_TRUE(Add("archive:/x/y.txt", "other.txt"));
    EXPECT_STREQ(FileEntryData("archive:/x/y.txt").GetPath(), "/data/other.txt");
}

TEST_F(LocalDiskFixture, RedirectToAFileOnDisk)
{
    folder.WriteFile("level.bytes", "on disk");
    // A local object is destroyed when the test body ends, before the fixture's TearDown, so it is
    // unmounted while the file system still exists.
    ArchiveRedirectFileSystem redirect("archive:/");
    ASSERT_TRUE(redirect.AddRedirect(core::string("archive:/CAB-1/level.bytes"), Engine(At("level.bytes"))));
    for (const char* path : {"archive:/CAB-1/level.bytes", "archive://CAB-1/level.bytes"})
    {
        FileEntryData entry(path);
        EXPECT_EQ(entry.GetHandler(), local);
        EXPECT_EQ(std::string(entry.GetPath()), At("level.bytes"));
    }
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile("archive:/CAB-1/level.bytes", bytes));
    EXPECT_EQ(bytes, "on disk");
}

TEST_F(ArchiveRedirectTest, UnredirectedPathsGoToTheLocalHandlerUntilAnArchiveIsMounted)
{
    // The handler is passed in because it is not mounted yet, so a lookup by path would not find
    // it. With no redirect and no archive, the path is handed on unchanged.
    FileEntryData entry("archive:/CAB-1/a", redirect);
    EXPECT_EQ(entry.GetHandler(), local);
    EXPECT_STREQ(entry.GetPath(), "archive:/CAB-1/a");

    ASSERT_TRUE(WriteArchiveFile("/data/bundle", {{"CAB-1/a", "in archive"}}));
    ASSERT_TRUE(redirect->MountArchiveFile("/data/bundle"));
    ASSERT_NE(redirect->GetFallbackHandler(), nullptr);
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile("archive:/CAB-1/a", bytes));
    EXPECT_EQ(bytes, "in archive");
    EXPECT_EQ(FileEntryData("archive:/CAB-1/a").GetHandler(), redirect->GetFallbackHandler());
}

TEST_F(ArchiveRedirectTest, ChainsAreFollowedAndCyclesFail)
{
    ASSERT_TRUE(Add("archive:/a", "archive:/b"));
    ASSERT_TRUE(Add("archive:/b", "/data/local.txt"));
    EXPECT_STREQ(FileEntryData("archive:/a").GetPath(), "/data/local.txt");

    // The longest chain allowed, then one step more.
    const int depth = ArchiveRedirectFileSystem::kMaxRedirectDepth;
    // With a limit of 16 this links step0 to step16, and the line after the loop sends step16 to
    // the file. From step1 that takes 16 redirects, which is allowed; from step0 it takes 17 and
    // fails.
    for (int i = 0; i < depth; ++i)
        ASSERT_TRUE(Add(("archive:/step" + std::to_string(i)).c_str(), ("archive:/step" + std::to_string(i + 1)).c_str()));
    ASSERT_TRUE(Add(("archive:/step" + std::to_string(depth)).c_str(), "/data/local.txt"));
    EXPECT_EQ(FileEntryData("archive:/step1").GetHandler(), local);
    LogCapture log;
    FileEntryData tooLong("archive:/step0");
    EXPECT_EQ(tooLong.GetHandler(), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);

    ASSERT_TRUE(Add("archive:/loop1", "archive:/loop2"));
    ASSERT_TRUE(Add("archive:/loop2", "archive:/loop1"));
    // The double slash names the same entry as a single one, so this redirect leads to itself: a
    // cycle of length one.
    ASSERT_TRUE(Add("archive:/self", "archive://self"));
    for (const char* path : {"archive:/loop1", "archive:/self"})
    {
        log.Clear();
        FileEntryData entry(path);
        EXPECT_EQ(entry.GetHandler(), nullptr);
        EXPECT_FALSE(entry.Exists());
        EXPECT_TRUE(log.Contains("redirected more than 16 times")) << log.All();
    }
}

TEST_F(ArchiveRedirectTest, RefusesKeysTheTableCannotHoldAndTargetsOutsideTheGame)
{
    LogCapture log;
    // The first two sources have nothing left after the prefix to use as a key. Each refusal logs
    // one error, and a refused redirect must not mount the handler.
    for (const char* source : {"archive:/", "archive://", "archive:/<>"})
        EXPECT_FALSE(Add(source, "/data/local.txt")) << source;
    EXPECT_EQ(log.CountOfType(kLogTypeError), 3u);
    EXPECT_FALSE(IsMountedInFileSystem());

    // Relative targets start at "/data", so "sub/../../x" climbs out of it. "/datax/y" shares the
    // leading text of "/data" but is not inside it, so comparing bare prefixes would wrongly
    // accept it.
    for (const char* target : {"/etc/passwd", "../secret", "/data/../etc/passwd", "sub/../../x", "~/x", "..\\x", "/datax/y"})
        EXPECT_FALSE(Add("archive:/t", target)) << target;
    EXPECT_FALSE(IsMountedInFileSystem());

    ASSERT_TRUE(fileSystem->AcquireMemoryFileSystem());
    // In "sub/x..y" the dots are part of a name and not a parent step, so the target is accepted.
    for (const char* target : {"mem:/x", "archive:/CAB-2/x", "/data/sub/x", "sub/x..y"})
        EXPECT_TRUE(Add("archive:/t", target)) << target;
    // The same target is refused, then accepted once its folder is registered as a root. The root
    // is removed again afterwards, and neither "/" nor a path with ".." can become one.
    EXPECT_FALSE(Add("archive:/t", "/var/cache/game/x"));
    ASSERT_TRUE(AddConfinementRoot("/var/cache/game"));
    EXPECT_TRUE(Add("archive:/t", "/var/cache/game/x"));
    RemoveConfinementRoot("/var/cache/game");
    EXPECT_FALSE(AddConfinementRoot("/"));
    EXPECT_FALSE(AddConfinementRoot("/var/../etc"));
    fileSystem->ReleaseMemoryFileSystem();
}

TEST_F(ArchiveRedirectTest, StaysMountedWhileItHasSomethingToServe)
{
    ASSERT_TRUE(Add("archive:/x", "/data/local.txt"));
    redirect->RemoveRedirect(core::string("archive:/x"));
    // No archive handler yet: the handler stays in the file system.
    EXPECT_TRUE(IsMountedInFileSystem());

    ASSERT_TRUE(WriteArchiveFile("/data/bundle", {{"CAB/a", "a"}}));
    ASSERT_TRUE(redirect->MountArchiveFile("/data/bundle"));
    ASSERT_TRUE(Add("archive:/x", "/data/local.txt"));
    // Redirects and archives each keep the handler mounted: here the archive goes and the redirect
    // remains. Removing that too, by its double-slash spelling, leaves nothing to serve and
    // unmounts the handler.
    redirect->UnmountArchiveFile("/data/bundle");
    EXPECT_TRUE(IsMountedInFileSystem()); // the redirect is left
    redirect->RemoveRedirect(core::string("archive://x"));
    EXPECT_FALSE(IsMountedInFileSystem());
    EXPECT_FALSE(redirect->IsMounted());

    ASSERT_TRUE(redirect->MountArchiveFile("/data/bundle"));
    EXPECT_TRUE(IsMountedInFileSystem());
    redirect->UnmountArchiveFile("/data/bundle");
    EXPECT_FALSE(IsMountedInFileSystem());
}

TEST_F(ArchiveRedirectTest, UnreadableFirstArchiveLeavesTheHandlerUnmounted)
{
    // A missing file and a file of the wrong format must end alike: the call fails and the handler
    // is not left in the file system with nothing behind it.
    LogCapture log;
    EXPECT_FALSE(redirect->MountArchiveFile("/data/not-an-archive"));
    EXPECT_FALSE(IsMountedInFileSystem());
    // A file that is there but holds no archive.
    EXPECT_FALSE(redirect->MountArchiveFile("/data/local.txt"));
    EXPECT_FALSE(IsMountedInFileSystem());
    EXPECT_FALSE(redirect->IsMounted());
}

TEST_F(ArchiveRedirectTest, DestroyingAMountedHandlerUnmountsIt)
{
    ASSERT_TRUE(Add("archive:/x", "/data/local.txt"));
    TOVAN_DELETE(redirect, kMemFile);
    // Cleared so that TearDown does not delete the handler a second time.
    redirect = nullptr;
    EXPECT_EQ(fileSystem->FindHandlerForPath("archive:/x"), fileSystem->GetDefaultHandler());
}

TEST_F(ArchiveRedirectTest, RedirectsChangeWhileOtherThreadsResolve)
{
    ASSERT_TRUE(Add("archive:/x/y.txt", "/data/local.txt"));
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load())
        {
            // A new entry is built on every pass because the path is resolved during construction;
            // reusing one would test a single lookup.
            FileEntryData entry("archive:/x/y.txt");
            const char* path = entry.GetPath();
            // Either redirected or handed on unchanged; never anything else.
            if (strcmp(path, "/data/local.txt") != 0 && strcmp(path, "archive:/x/y.txt") != 0)
                ADD_FAILURE() << path;
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_TRUE(Add("archive:/x/y.txt", "/data/local.txt"));
        // The changing keys make the table grow to 64 filler entries during the first 64 passes,
        // while the reader is looking up. Later passes replace existing entries.
        ASSERT_TRUE(Add(("archive:/filler" + std::to_string(i % 64)).c_str(), "/data/other.txt"));
        redirect->RemoveRedirect(core::string("archive:/x/y.txt"));
    }
    stop.store(true);
    reader.join();
}

TEST_F(ArchiveRedirectTest, MountingAndRedirectsFromTwoThreadsKeepTheMountedStateTrue)
{
    ASSERT_TRUE(WriteArchiveFile("/data/bundle", {{"CAB/a", "a"}}));
    // Each thread takes back what it added, so whichever finishes last must unmount the handler.
    // In between, one thread may remove its last item just as the other adds one, and the handler
    // must neither stay mounted with nothing to serve nor be dropped while in use.
    std::thread loader([&] {
        for (int i = 0; i < 500; ++i)
        {
            EXPECT_TRUE(redirect->MountArchiveFile("/data/bundle"));
            redirect->UnmountArchiveFile("/data/bundle");
        }
    });
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_TRUE(Add("archive:/x", "/data/local.txt"));
        redirect->RemoveRedirect(core::string("archive:/x"));
    }
    loader.join();
    // Nothing left to serve: unmounted, and the flag agrees with the file system.
    EXPECT_FALSE(redirect->IsMounted());
    EXPECT_FALSE(IsMountedInFileSystem());
}

namespace
{
// Static because the hook is a plain function pointer with no argument for a test's own state; the
// test clears it before use.
std::string s_Console;
bool CaptureConsole(int32_t type, const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    s_Console += text;
    return false;
}
} // namespace

TEST_F(FileSystemFixture, MissingDataArchiveSaysSoOnce)
{
    s_Console.clear();
    LogOutputHook previous = GetLogOutputHook();
    SetLogOutputHook(&CaptureConsole);
    // An EXPECT lets the test run on after a failure, so the previous hook is still restored on
    // the next line.
    EXPECT_FALSE(fileSystem->InstallPlayerDataArchive(core::string("/game_Data"), core::string("/game_Data/data.tovan3d")));
    SetLogOutputHook(previous);
    // Output is appended to the captured text, so comparing the whole of it also catches a
    // repeated message.
    EXPECT_EQ(s_Console, "Player data archive not found at `/game_Data/data.tovan3d`, using local filesystem\n");
    EXPECT_EQ(fileSystem->GetDefaultHandler(), local);
}
