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

TEST(ReadWriteLock, AWriterExcludesReadersAndWriters)
{
    ReadWriteLock lock;
    int shared = 0;
    std::atomic<int> insideReaders{0};
    std::atomic<bool> overlap{false};
    auto writer = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            ReadWriteLock::AutoWriteLock hold(lock);
            if (insideReaders.load() != 0)
                overlap = true;
            int before = shared;
            shared = before + 1;
        }
    };
    auto reader = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            ReadWriteLock::AutoReadLock hold(lock);
            ++insideReaders;
            int seen = shared;
            (void)seen;
            --insideReaders;
        }
    };
    std::thread w1(writer), w2(writer), r1(reader), r2(reader);
    w1.join();
    w2.join();
    r1.join();
    r2.join();
    EXPECT_EQ(shared, 4000);
    EXPECT_FALSE(overlap);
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
