/*
 * Checks that semaphore signals are counted, order memory between threads, survive interruption by
 * a POSIX signal and report a failed post. Where a second thread takes part, it gets a pointer to
 * state in the test's own frame, so the test joins it before that frame ends. The other tests
 * signal first and wait afterwards on one thread, which works because the count is kept.
 */
#include "Runtime/Jobs/SemaphoreAllocation.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <atomic>
#include <climits>
#include <csignal>

TEST(Semaphore, SignalsBeforeTheWaitAreCounted)
{
    Semaphore semaphore;
    EXPECT_TRUE(semaphore.Signal(3));
    EXPECT_TRUE(semaphore.WaitForSignal(3));
}

TEST(Semaphore, WakesAWaiterOnAnotherThreadWithTheDataWrittenBeforeTheSignal)
{
    struct Shared { Semaphore ready; int value = 0; int seen = -1; };
    Shared shared;
    Thread waiter;
    ASSERT_TRUE(waiter.Run([](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        // A failed wait leaves seen at -1, which the final check tells apart from 42.
        if (s.ready.WaitForSignal())
            s.seen = s.value;
        return nullptr;
    }, &shared));
    // A plain int is enough: the write comes before Signal and the read after the wait, so the
    // semaphore orders them.
    shared.value = 42;
    shared.ready.Signal();
    waiter.WaitForExit(false);
    EXPECT_EQ(shared.seen, 42);
}

namespace
{
std::atomic<int> s_SignalsHandled{0};
void CountSignal(int) { s_SignalsHandled.fetch_add(1); }
}

// A signal handler interrupts sem_wait; the wait must resume rather than return as if woken.
TEST(Semaphore, InterruptedWaitIsResumed)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    // The zeroed sa_flags leave SA_RESTART off, so an interrupted sem_wait fails with EINTR.
    action.sa_handler = &CountSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    s_SignalsHandled = 0;

    struct Shared { Semaphore semaphore; std::atomic<bool> returned{false}; std::atomic<bool> result{false}; };
    Shared shared;
    Thread waiter;
    ASSERT_TRUE(waiter.Run([](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        s.result = s.semaphore.WaitForSignal();
        s.returned = true;
        return nullptr;
    }, &shared));

    for (int i = 0; i < 5; ++i)
    {
        // Sent again until handled: a signal that arrives as the waiter enters the wait can stay
        // pending under an interposed sem_wait (the thread sanitizer's) until the next one.
        int before = s_SignalsHandled.load();
        for (int spins = 0; s_SignalsHandled.load() == before; ++spins)
        {
            if (spins % 100 == 0)
                pthread_kill(waiter.GetPlatformThread().GetHandle(), SIGUSR1);
            Thread::Sleep(0.0001);
        }
        Thread::Sleep(0.001);
    }
    // Five handled signals and no post: the waiter must still be inside WaitForSignal.
    EXPECT_FALSE(shared.returned);

    shared.semaphore.Signal();
    waiter.WaitForExit(false);
    EXPECT_TRUE(shared.returned);
    EXPECT_TRUE(shared.result);
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST(Semaphore, FailedPostIsLoggedAndReported)
{
    Semaphore semaphore;
    // Start at the largest count, so that one more post overflows.
    semaphore.Destroy();
    // The cast relies on the sem_t lying at the very start of Semaphore.
    sem_init(reinterpret_cast<sem_t*>(&semaphore), 0, SEM_VALUE_MAX);
    LogCapture log;
    EXPECT_FALSE(semaphore.Signal());
    EXPECT_TRUE(log.Contains("Failed to post to a semaphore ("));
}

TEST(Semaphore, FreeStandingSemaphoreIsAligned)
{
    Semaphore* semaphore = CreateSemaphore();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(semaphore) % 16, 0u);
    EXPECT_TRUE(semaphore->Signal());
    EXPECT_TRUE(semaphore->WaitForSignal());
    DestroySemaphore(semaphore);
}
