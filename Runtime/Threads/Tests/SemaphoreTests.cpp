#include "Runtime/Threads/Semaphore.h"
#include <gtest/gtest.h>
#include <thread>

TEST(Semaphore, TimedWaitTakesAPostedSignalAndRunsOutWithoutOne)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.WaitForSignal(0.0));
    EXPECT_FALSE(semaphore.WaitForSignal(0.002));
    ASSERT_TRUE(semaphore.Signal());
    EXPECT_TRUE(semaphore.WaitForSignal(0.0));
    // The signal was taken: nothing is left for a second wait.
    EXPECT_FALSE(semaphore.WaitForSignal(0.0));
}

TEST(Semaphore, TimedWaitIsWokenBySignalFromAnotherThread)
{
    Semaphore semaphore;
    std::thread poster([&] { (void)semaphore.Signal(); });
    // Far longer than any post takes: returns true as soon as the post lands.
    EXPECT_TRUE(semaphore.WaitForSignal(60.0));
    poster.join();
}

TEST(Semaphore, TakeAllSignalsEmptiesTheCount)
{
    Semaphore semaphore;
    EXPECT_EQ(semaphore.TakeAllSignals(), 0);
    ASSERT_TRUE(semaphore.Signal(3));
    EXPECT_EQ(semaphore.TakeAllSignals(), 3);
    EXPECT_FALSE(semaphore.WaitForSignal(0.0));
}

TEST(Semaphore, TryTakeSignalTakesOneSignalAtATime)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.TryTakeSignal());
    ASSERT_TRUE(semaphore.Signal(2));
    EXPECT_TRUE(semaphore.TryTakeSignal());
    EXPECT_EQ(semaphore.TakeAllSignals(), 1);
    EXPECT_FALSE(semaphore.TryTakeSignal());
}
