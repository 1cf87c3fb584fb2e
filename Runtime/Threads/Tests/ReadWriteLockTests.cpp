/*
 * Exercises the sleeping lock with real threads: sharing between readers, exclusion by a writer,
 * the joint release of queued readers and the fatal end of a failed wait. The last case runs in a
 * child process, since it must die and it replaces a wait function shared by all locks.
 */
#include "Runtime/Threads/ReadWriteLock.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <thread>
#include <vector>
#include "Runtime/Testing/ChildProcess.h"

TEST(ReadWriteLock, ReadersDoNotWaitForEachOther)
{
    ReadWriteLock lock;
    lock.ReadLock();
    std::atomic<bool> entered{false};
    // Would hang (and the test time out) if a second reader had to wait for the first.
    std::thread other([&] { lock.ReadLock(); entered = true; lock.ReadUnlock(); });
    other.join();
    EXPECT_TRUE(entered);
    lock.ReadUnlock();
}

TEST(ReadWriteLock, AReaderWaitsWhileAWriterHoldsTheLock)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> entered{false};
    std::thread reader([&] { lock.ReadLock(); entered = true; lock.ReadUnlock(); });
    // Gives the reader time to reach the lock. On a slow machine it may not have got there, which
    // weakens the check but cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    lock.WriteUnlock();
    reader.join();
    EXPECT_TRUE(entered);
}

TEST(ReadWriteLock, ReadersQueuedBehindAWriterRunTogetherWhenItLeaves)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            lock.ReadLock();
            // Each stays until all three are in: only readers released at once get there.
            const int now = ++inside;
            // Raises mostInside to this thread's count unless another thread has already stored a
            // higher one; a failed exchange reloads seen.
            int seen = mostInside.load();
            while (seen < now && !mostInside.compare_exchange_weak(seen, now))
            {
            }
            while (mostInside.load() < 3)
                std::this_thread::yield();
            lock.ReadUnlock();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(inside.load(), 0);
    lock.WriteUnlock();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(mostInside.load(), 3);
}

namespace
{
int FailingWait(sem_t*)
{
    // Any value but EINTR would do; EINTR would be retried without end.
    errno = EINVAL;
    return -1;
}
}

TEST(ReadWriteLock, AFailedWaitEndsTheProcessInsteadOfEnteringUnguarded)
{
    if (kUnderThreadSanitizer)
        GTEST_SKIP() << "the child starts a thread after the fork";
    const ChildResult child = RunInChild([] {
        ReadWriteLock::SetWaitFunctionForTests(&FailingWait);
        ReadWriteLock lock;
        lock.WriteLock();
        // The first writer still holds the lock, so this one has to wait and meets the failing
        // function.
        std::thread second([&] { lock.WriteLock(); });
        second.join();
        // Reached only when the failed wait let the second writer in.
        return 0;
    });
    // The abort ends the child by a signal, while a wrongly admitted writer would let it return 0
    // with no signal.
    EXPECT_NE(child.signal, 0) << child.output;
    EXPECT_NE(child.output.find("Failed to wait on a semaphore"), std::string::npos) << child.output;
}
