#include "Runtime/Threads/ReadWriteLock.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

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
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    lock.WriteUnlock();
    reader.join();
    EXPECT_TRUE(entered);
}
