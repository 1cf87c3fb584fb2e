/*
 * Runs typed tests over the reader-writer locks. One suite covers the two spin lock widths and may
 * look at the raw word; the other adds the sleeping lock and uses only the interface that all
 * three share, so a new lock type joins by being added to the type list.
 */
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

template<class Lock>
class ReadWriteSpinLockTest : public ::testing::Test {};
using SpinLockWidths = ::testing::Types<ReadWriteSpinLock, ReadWriteSpinLock32>;
TYPED_TEST_SUITE(ReadWriteSpinLockTest, SpinLockWidths);

// What every reader-writer lock promises, the sleeping one and the spin locks alike.
template<class Lock>
class AnyReadWriteLockTest : public ::testing::Test {};
using AllReadWriteLocks = ::testing::Types<ReadWriteLock, ReadWriteSpinLock, ReadWriteSpinLock32>;
TYPED_TEST_SUITE(AnyReadWriteLockTest, AllReadWriteLocks);

TYPED_TEST(ReadWriteSpinLockTest, TheWordCountsReadersAndHoldsMinusFifteenForTheWriter)
{
    TypeParam lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(lock.GetWord(), 2);
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetWord(), 0);
    lock.WriteLock();
    EXPECT_EQ(lock.GetWord(), -15);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetWord(), 0);
}

TYPED_TEST(AnyReadWriteLockTest, AWriterExcludesReadersAndOtherWriters)
{
    TypeParam lock;
    // Deliberately not atomic: two writers that overlap can lose an increment and end below 4000,
    // which is 2 threads times 2000 rounds.
    int shared = 0;
    std::atomic<int> readersInside{0};
    std::atomic<bool> overlap{false};
    auto writer = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            typename TypeParam::AutoWriteLock hold(lock);
            // Readers count themselves only while they hold the lock, so a writer that sees a
            // nonzero count has met one inside.
            if (readersInside.load() != 0)
                overlap = true;
            shared = shared + 1;
        }
    };
    auto reader = [&] {
        for (int i = 0; i < 2000; ++i)
        {
            typename TypeParam::AutoReadLock hold(lock);
            readersInside.fetch_add(1);
            // This plain read gives the thread sanitizer a data race to report if a reader ever
            // overlaps a writer.
            int seen = shared;
            (void)seen;
            readersInside.fetch_sub(1);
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

TYPED_TEST(ReadWriteSpinLockTest, AReaderWaitsUntilTheWriterLeaves)
{
    TypeParam lock;
    lock.WriteLock();
    std::atomic<bool> started{false};
    std::atomic<bool> entered{false};
    std::thread reader([&] {
        started = true;
        lock.ReadLock();
        entered = true;
        lock.ReadUnlock();
    });
    // Without this wait the check below could pass merely because the thread had not begun to run.
    while (!started.load())
        std::this_thread::yield();
    // The reader cannot get in while the word holds the writer's value; only our unlock lets it.
    EXPECT_FALSE(entered.load());
    lock.WriteUnlock();
    reader.join();
    EXPECT_TRUE(entered.load());
}
