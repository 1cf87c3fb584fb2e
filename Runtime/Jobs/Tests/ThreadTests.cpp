/*
 * Checks the life of a thread object: starting, asking it to quit, joining, running again and
 * failing to start, with sleep lengths and the recursive mutex alongside. Bodies get their state
 * through the void pointer given to Run, and the tests mostly join before that state goes out of
 * scope. WaitForExit(true) also raises the quit flag that a body can poll, while
 * WaitForExit(false) just waits. Tests that change the whole process, such as its memory manager
 * or address-space limit, run in a child process and report through its exit code.
 */
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Jobs/Internal/SleepDuration.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ThreadId.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <sys/resource.h>
#include "Runtime/Threads/ThreadSanitizer.h"

namespace
{
// Loops until its own Thread object has the quit flag set, so callers pass the address of the
// thread they start. It has to be ended with WaitForExit(true); with false the join would wait
// forever.
void* SpinUntilQuit(void* user)
{
    Thread* self = static_cast<Thread*>(user);
    while (!self->IsQuitSignaled())
        Thread::Sleep(0.0001);
    return nullptr;
}
}

TEST(Thread, WaitForExitWithQuitEndsAThreadThatPollsTheFlag)
{
    Thread thread;
    ASSERT_TRUE(thread.Run(&SpinUntilQuit, &thread));
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // A join also resets the handle to zero, which is how the other tests tell that no thread is
    // left to wait for.
    EXPECT_EQ(thread.GetPlatformThread().GetHandle(), ThreadID(0));
}

// A forked child (a test's child process) has its parent's thread records but none of its
// threads: stopping one there returns at once instead of waiting for a thread that is not there.
TEST(Thread, AForkedChildStopsItsParentsThreadWithoutWaitingForIt)
{
    Thread thread;
    ASSERT_TRUE(thread.Run(&SpinUntilQuit, &thread));
    ChildResult result = RunInChild([&thread]() {
        thread.WaitForExit(true);
        return thread.GetPlatformThread().GetHandle() == ThreadID(0) ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The child worked on its own copy of the Thread object, so the parent's thread is untouched
    // and still has to be stopped here.
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitWithoutQuitWaitsForTheBodyToReturn)
{
    struct Shared { std::atomic<int> steps{0}; Thread* thread; std::atomic<bool> sawQuit{false}; };
    Shared shared;
    Thread thread;
    shared.thread = &thread;
    ASSERT_TRUE(thread.Run([](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        for (int i = 0; i < 20; ++i)
        {
            // Twenty sleeps of 0.5 ms keep the body busy for about 10 ms or more, so a WaitForExit
            // that did not wait would find fewer than 20 steps.
            Thread::Sleep(0.0005);
            s.steps.fetch_add(1);
        }
        // Read at the very end of the body, when the main thread has most likely been waiting for
        // a while: waiting without quit must not raise the flag.
        s.sawQuit = s.thread->IsQuitSignaled();
        return nullptr;
    }, &shared));
    thread.WaitForExit(false);
    EXPECT_EQ(shared.steps.load(), 20);
    EXPECT_FALSE(shared.sawQuit);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, WaitForExitOnANeverStartedThreadReturnsAtOnce)
{
    Thread thread;
    LogCapture log;
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(log.Entries().empty());
}

TEST(Thread, RunningClearsWhenTheBodyReturnsAndTheThreadCanRunAgain)
{
    Thread thread;
    std::atomic<int> runs{0};
    auto body = [](void* user) -> void* {
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
        return nullptr;
    };
    for (int i = 0; i < 2; ++i)
    {
        // The third argument is the stack size, here 128 KiB.
        ASSERT_TRUE(thread.Run(body, &runs, 131072));
        // The running flag clears when the body ends, before any join. WaitForExit is still called
        // afterwards, so that the finished thread is collected before the same object runs again.
        while (thread.IsRunning())
            Thread::Sleep(0.0001);
        thread.WaitForExit(false);
    }
    EXPECT_EQ(runs.load(), 2);
}

TEST(Thread, JoiningItselfLogsBothErrorsAndClearsTheHandle)
{
    // Static: the detached thread may still be finishing when the test ends, so its Thread
    // object must outlive the test.
    struct Shared { Thread thread; std::atomic<bool> joined{false}; };
    static Shared shared;
    // A repeated run waits for its own thread, not the flag the one before left set.
    shared.joined = false;
    shared.thread.SetName("Joiner");
    LogCapture log;
    ASSERT_TRUE(shared.thread.Run([](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        // Called on the very thread it would wait for. The join fails instead of blocking, so the
        // body goes on and sets joined after both errors have been logged.
        s.thread.WaitForExit(false);
        s.joined = true;
        return nullptr;
    }, &shared));
    // The test polls the flag because it cannot join: the self-join has already cleared the
    // handle.
    while (!shared.joined.load())
        Thread::Sleep(0.0001);
    EXPECT_TRUE(log.Contains("***Thread 'Joiner' tried to join itself!***"));
    EXPECT_TRUE(log.Contains("Error joining threads: "));
    EXPECT_EQ(shared.thread.GetPlatformThread().GetHandle(), ThreadID(0));
}

#if !defined(__SANITIZE_ADDRESS__) && !TOVAN_THREAD_SANITIZER
// Activating the memory manager is process-wide, hence the child process.
TEST(Thread, EveryThreadGetsATemporaryAllocatorOfItsConfiguredSize)
{
    // Each failing step returns its own code, so the exit code in the parent names the step: 10
    // for the start, 11 for the size, 12 for the main-thread check.
    ChildResult result = RunInChild([] {
        GetMemoryManager().InitializeMainThread();
        struct Shared { std::atomic<size_t> size{0}; std::atomic<bool> isMain{true}; };
        Shared shared;
        Thread thread;
        // Set before Run, so that the new thread finds the size when it starts.
        thread.SetTempAllocatorSize(262144);
        if (!thread.Run([](void* user) -> void* {
                Shared& s = *static_cast<Shared*>(user);
                // Asked from inside the thread, since the answer depends on the calling thread.
                s.size = GetMemoryManager().GetTempAllocatorSize();
                s.isMain = IsMainThread();
                return nullptr;
            }, &shared))
            return 10;
        thread.WaitForExit(false);
        if (shared.size.load() != 262144)
            return 11;
        if (shared.isMain || !IsMainThread())
            return 12;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
#endif

TEST(Thread, PriorityChangesAreStoredAndBestEffort)
{
    Thread thread;
    thread.SetPriority(ThreadPriority::BelowNormal);
    ASSERT_TRUE(thread.Run(&SpinUntilQuit, &thread));
    // The changes now reach a running thread. The system may refuse a raise to an ordinary
    // process, so the check below looks at the stored value and not at what the scheduler uses.
    thread.SetPriority(ThreadPriority::Low);
    thread.SetPriority(ThreadPriority::High);
    EXPECT_EQ(thread.GetPriority(), ThreadPriority::High);
    thread.WaitForExit(true);
}

#if !defined(__SANITIZE_ADDRESS__) && !TOVAN_THREAD_SANITIZER
// A stack that the address-space limit cannot hold makes pthread_create fail: Run must say so.
TEST(Thread, CreationFailureIsReportedAndLeavesTheThreadStopped)
{
    ChildResult result = RunInChild([] {
        // The limit is 1 GiB, while the stack asked for below is 0xF0000000 bytes, or 3.75 GiB, so
        // it cannot be mapped.
        rlimit limit = {size_t(1) << 30, size_t(1) << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 10;
        LogCapture log;
        Thread thread;
        thread.SetName("Huge");
        if (thread.Run(&SpinUntilQuit, &thread, 0xF0000000u))
        {
            // If the thread did start, it uses the Thread object in this frame and must be stopped
            // before returning.
            thread.WaitForExit(true);
            return 11;
        }
        if (thread.IsRunning() || !log.Contains("Failed to create thread 'Huge' ("))
            return 12;
        // After a failed Run there is nothing to join, so even this call has to return at once.
        thread.WaitForExit(true);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
#endif

TEST(Thread, SleepDurationHasMicrosecondResolution)
{
    struct Case { double seconds; long sec; long nsec; };
    // Fractions are cut to whole microseconds: 0.0000015 s is 1.5 microseconds and gives 1,000 ns,
    // not 1,500. Negative and NaN inputs become a zero sleep.
    const Case cases[] = {
        {0.0, 0, 0},
        {0.0000015, 0, 1000},
        {0.25, 0, 250000000},
        {1.5, 1, 500000000},
        {-2.0, 0, 0},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases)
    {
        timespec duration = SleepDuration(c.seconds);
        EXPECT_EQ(duration.tv_sec, c.sec) << c.seconds;
        EXPECT_EQ(duration.tv_nsec, c.nsec) << c.seconds;
    }
    // Far more seconds than tv_sec can hold, so the conversion must limit the value first. The
    // result has to stay a valid timespec, with a positive tv_sec and tv_nsec below one second.
    timespec longest = SleepDuration(1e300);
    EXPECT_GT(longest.tv_sec, 0);
    EXPECT_LE(longest.tv_nsec, 999999999);
}

TEST(ThreadMutex, IsLockedOnlyForOtherThreadsAndLocksRecursively)
{
    struct Shared { Mutex mutex; std::atomic<int> seenLocked{-1}; };
    Shared shared;
    shared.mutex.Lock();
    shared.mutex.Lock();
    // IsLocked asks whether another thread holds the mutex, so the owner gets false even with two
    // locks held.
    EXPECT_FALSE(shared.mutex.IsLocked());
    Thread other;
    ASSERT_TRUE(other.Run([](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        s.seenLocked = s.mutex.IsLocked() ? 1 : 0;
        return nullptr;
    }, &shared));
    other.WaitForExit(false);
    EXPECT_EQ(shared.seenLocked.load(), 1);
    // Two locks need two unlocks before the mutex is free again.
    shared.mutex.Unlock();
    shared.mutex.Unlock();
    EXPECT_TRUE(shared.mutex.TryLock());
    shared.mutex.Unlock();
}
