#include "Runtime/Files/AsyncReadManager.h"
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class AsyncReadManagerTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        manager = CreateAsyncReadManager();
    }
    void TearDown() override
    {
        DestroyAsyncReadManager();
        LocalDiskFixture::TearDown();
    }

    static int OpenDescriptorCount()
    {
        int count = 0;
        if (DIR* fds = opendir("/proc/self/fd"))
        {
            while (dirent* item = readdir(fds))
                count += item->d_name[0] != '.' ? 1 : 0;
            closedir(fds);
        }
        return count - 1; // the listing's own descriptor
    }

    // Queues a read and waits for it; the status it ended with.
    int32_t ReadAndWait(AsyncReadCommand& command, const std::string& path, uint64_t offset, uint64_t size, void* buffer)
    {
        command.path = core::string(path.c_str());
        command.offset = offset;
        command.size = size;
        command.buffer = buffer;
        AsyncReadRequest(command);
        AsyncReadWaitForCommand(command);
        return command.status.load();
    }

    AsyncReadManager* manager = nullptr;
};

pid_t CurrentThreadId()
{
    return pid_t(syscall(SYS_gettid));
}

// Whether the thread sleeps in the given system call: the first field of
// /proc/self/task/<id>/syscall is the number of the call a sleeping thread is in.
bool IsAsleepIn(pid_t thread, long call)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return bool(file >> number) && number == call;
}

// Whether another thread of this process sleeps in the given call.
bool OtherThreadAsleepIn(long call)
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return false;
    const pid_t self = CurrentThreadId();
    bool found = false;
    while (dirent* item = readdir(tasks))
    {
        pid_t thread = pid_t(atoi(item->d_name));
        if (thread > 0 && thread != self && IsAsleepIn(thread, call))
            found = true;
    }
    closedir(tasks);
    return found;
}

// Polls until done() holds; false after half a minute, so that a stuck thread fails the test
// instead of hanging it.
template <class Done>
bool WaitUntil(Done done)
{
    for (int i = 0; i < 30000; ++i)
    {
        if (done())
            return true;
        usleep(1000);
    }
    return false;
}
} // namespace

TEST_F(AsyncReadManagerTest, ReadsInTheBackground)
{
    folder.WriteFile("f", "0123456789");
    AsyncReadCommand command;
    char buffer[4] = {};
    EXPECT_EQ(ReadAndWait(command, At("f"), 3, 4, buffer), kAsyncReadDone);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    // Waiting again for a finished command returns at once.
    AsyncReadWaitForCommand(command);
    EXPECT_EQ(command.status.load(), kAsyncReadDone);
}

TEST_F(AsyncReadManagerTest, AtMostTenFilesStayOpen)
{
    for (int i = 0; i < 11; ++i)
        folder.WriteFile("f" + std::to_string(i), std::string(1, char('a' + i)));
    int before = OpenDescriptorCount();
    AsyncReadCommand command;
    char c;
    for (int i = 0; i < 11; ++i)
    {
        ASSERT_EQ(ReadAndWait(command, At("f" + std::to_string(i)), 0, 1, &c), kAsyncReadDone);
        EXPECT_EQ(c, char('a' + i));
    }
    EXPECT_EQ(manager->CachedFileCount(), 10);
    EXPECT_EQ(OpenDescriptorCount() - before, 10);
    // The first file went when the eleventh came; reading it again opens it anew.
    ASSERT_EQ(ReadAndWait(command, At("f0"), 0, 1, &c), kAsyncReadDone);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(OpenDescriptorCount() - before, 10);
    AsyncReadCloseCachedFile(core::string(At("f0").c_str()));
    EXPECT_EQ(manager->CachedFileCount(), 9);
    AsyncReadCloseAllCachedFiles();
    EXPECT_EQ(manager->CachedFileCount(), 0);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(AsyncReadManagerTest, FailuresKeepWhatCouldBeRead)
{
    folder.WriteFile("short", "abc");
    AsyncReadCommand command;
    char buffer[8] = {};
    EXPECT_EQ(ReadAndWait(command, At("short"), 1, 8, buffer), kAsyncReadFailed);
    EXPECT_EQ(std::string(buffer, 2), "bc");

    LogCapture log;
    EXPECT_EQ(ReadAndWait(command, At("missing"), 0, 1, buffer), kAsyncReadFailed);
    EXPECT_TRUE(log.Contains(("Could not open file " + At("missing") + " for read").c_str())) << log.All();

    command.cancel.store(1);
    EXPECT_EQ(ReadAndWait(command, At("short"), 0, 1, buffer), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, SynchronousReadsFromTwoThreads)
{
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(char(i * 7));
    folder.WriteFile("shared", bytes);
    auto reader = [&](int seed, bool* ok) {
        *ok = true;
        for (int i = 0; i < 200; ++i)
        {
            AsyncReadCommand command;
            uint64_t offset = uint64_t((i * 131 + seed * 17) % 4000);
            char buffer[64];
            command.path = core::string(At("shared").c_str());
            command.offset = offset;
            command.size = sizeof(buffer);
            command.buffer = buffer;
            AsyncReadCommandNow(command);
            if (command.status.load() != kAsyncReadDone || memcmp(buffer, bytes.data() + offset, sizeof(buffer)) != 0)
                *ok = false;
        }
    };
    bool first = false;
    bool second = false;
    std::thread a(reader, 1, &first);
    std::thread b(reader, 2, &second);
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

TEST_F(AsyncReadManagerTest, ShutdownFailsWhatIsStillQueued)
{
    folder.WriteFile("f", "x");
    // Many requests, then shutdown at once: none may stay in progress, and later requests fail.
    std::vector<AsyncReadCommand> commands(64);
    char buffer[64];
    for (size_t i = 0; i < commands.size(); ++i)
    {
        commands[i].path = core::string(At("f").c_str());
        commands[i].size = 1;
        commands[i].buffer = &buffer[i];
        AsyncReadRequest(commands[i]);
    }
    DestroyAsyncReadManager();
    for (AsyncReadCommand& command : commands)
        EXPECT_NE(command.status.load(), kAsyncReadInProgress);

    AsyncReadManager standalone;
    AsyncReadCommand late;
    late.path = core::string(At("f").c_str());
    late.size = 1;
    late.buffer = buffer;
    standalone.Request(late);
    EXPECT_EQ(late.status.load(), kAsyncReadFailed);
    AsyncReadRequest(late);
    EXPECT_EQ(late.status.load(), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, AWaiterOfAQueuedCommandWakesAtShutdown)
{
    folder.WriteFile("f", "x");
    const std::string fifo = At("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    AsyncReadManager* own = TOVAN_NEW(AsyncReadManager, kMemFile)();
    ASSERT_TRUE(own->Start());
    char buffer[2];
    // The read thread blocks opening the pipe until a writer comes, so the next command stays
    // queued behind it while the manager shuts down. Each step waits until the thread it depends
    // on is seen asleep where it should be, never for a fixed time.
    AsyncReadCommand blocking;
    blocking.path = core::string(fifo.c_str());
    blocking.size = 1;
    blocking.buffer = &buffer[0];
    own->Request(blocking);
    // Nothing else of this test opens files while it waits. On failure the manager is left
    // behind: its read thread may never leave the pipe.
    ASSERT_TRUE(WaitUntil([] { return OtherThreadAsleepIn(SYS_openat); }))
        << "the read thread never blocked opening the pipe";

    AsyncReadCommand queued;
    queued.path = core::string(At("f").c_str());
    queued.size = 1;
    queued.buffer = &buffer[1];
    own->Request(queued);
    std::atomic<pid_t> waiterId{0};
    std::thread waiter([&] {
        waiterId.store(CurrentThreadId());
        own->WaitForCommand(queued);
    });
    // The manager outlives the waiter's call only if the waiter sleeps before the shutdown can
    // end, which is after the pipe opens.
    bool waiting = WaitUntil([&] { return waiterId.load() != 0 && IsAsleepIn(waiterId.load(), SYS_futex); });
    std::atomic<pid_t> destroyerId{0};
    std::thread destroyer;
    if (waiting)
    {
        destroyer = std::thread([&] {
            destroyerId.store(CurrentThreadId());
            TOVAN_DELETE(own, kMemFile);
        });
    }
    // The destroyer sleeps joining the read thread: the shutdown has begun behind the queued command.
    bool shuttingDown = waiting && WaitUntil([&] { return destroyerId.load() != 0 && IsAsleepIn(destroyerId.load(), SYS_futex); });
    // The read thread is inside its open, so a writer that does not block gets in and lets it go.
    int writer = -1;
    bool released = WaitUntil([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    ASSERT_TRUE(released) << "the pipe could not be opened for writing: " << strerror(errno);
    close(writer);
    if (destroyer.joinable())
        destroyer.join();
    waiter.join();
    if (!waiting)
        TOVAN_DELETE(own, kMemFile);
    EXPECT_TRUE(waiting) << "the waiter never went to sleep";
    EXPECT_TRUE(shuttingDown) << "the shutdown never waited for the read thread";
    EXPECT_EQ(blocking.status.load(), kAsyncReadFailed);
    EXPECT_NE(queued.status.load(), kAsyncReadInProgress);
}
