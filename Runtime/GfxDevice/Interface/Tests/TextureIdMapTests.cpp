/*
 * Exercises a static map from texture ids to record pointers, alone and with readers running
 * beside one writer. There is one map for the process: the fixture creates it before each test and
 * destroys it afterwards, and calls made while there is no map have to answer empty. Records are
 * compared by address. The threaded tests write from the test thread and join the readers before
 * TearDown takes the map away.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class TextureIdMapTest : public ::testing::Test
{
protected:
    void SetUp() override { TextureIdMap::Initialize(); }
    void TearDown() override { TextureIdMap::Cleanup(); }
};

TEST_F(TextureIdMapTest, RegisteringAnIdTwiceKeepsTheSecondRecord)
{
    int first = 1, second = 2;
    TextureIdMap::Update(11, &first);
    TextureIdMap::Update(11, &second);
    EXPECT_EQ(&second, TextureIdMap::Query(11));
    EXPECT_EQ(1u, TextureIdMap::Count());
    TextureIdMap::Remove(11);
    EXPECT_EQ(nullptr, TextureIdMap::Query(11));
    // Removing an absent id changes nothing; the unsigned count must stay at 0 and not wrap.
    TextureIdMap::Remove(11);
    EXPECT_EQ(0u, TextureIdMap::Count());
}

TEST_F(TextureIdMapTest, InsertIfAbsentKeepsTheFirstRecordAndTakeHandsItBackOnce)
{
    int first = 1, second = 2;
    // The return value is the record the map holds after the call, so a caller that gets another
    // pointer than its own knows it came second.
    EXPECT_EQ(&first, TextureIdMap::InsertIfAbsent(7, &first));
    EXPECT_EQ(&first, TextureIdMap::InsertIfAbsent(7, &second));
    EXPECT_EQ(&first, TextureIdMap::Take(7));
    EXPECT_EQ(nullptr, TextureIdMap::Take(7));
    EXPECT_EQ(nullptr, TextureIdMap::Query(7));
    EXPECT_EQ(&second, TextureIdMap::InsertIfAbsent(7, &second));
    EXPECT_EQ(1u, TextureIdMap::Count());
}

TEST_F(TextureIdMapTest, WithoutAMapEveryCallAnswersNothingAndANewMapStartsSmall)
{
    static int record;
    // 300 entries push the table well past 32 buckets, so the 32 seen after Initialize proves that
    // the old size is not carried over.
    for (int id = 0; id < 300; ++id)
        TextureIdMap::Update(id, &record);
    TextureIdMap::Cleanup();
    EXPECT_FALSE(TextureIdMap::Exists());
    TextureIdMap::Update(1, &record);
    EXPECT_EQ(nullptr, TextureIdMap::InsertIfAbsent(2, &record));
    EXPECT_EQ(nullptr, TextureIdMap::Take(1));
    EXPECT_EQ(nullptr, TextureIdMap::Query(1));
    EXPECT_EQ(0u, TextureIdMap::Count());
    EXPECT_EQ(0u, TextureIdMap::BucketCount());
    TextureIdMap::Initialize();
    EXPECT_EQ(32u, TextureIdMap::BucketCount());
    EXPECT_EQ(0u, TextureIdMap::Count());
    EXPECT_EQ(nullptr, TextureIdMap::Query(1));
}

TEST_F(TextureIdMapTest, ReservedKeysAreRefused)
{
    LogCapture log;
    int record = 0;
    TextureIdMap::Update(-1, &record);
    TextureIdMap::Update(-2, &record);
    EXPECT_EQ(2u, log.CountOfType(kLogTypeError));
    EXPECT_EQ(0u, TextureIdMap::Count());
    EXPECT_EQ(nullptr, TextureIdMap::Query(-1));
}

TEST_F(TextureIdMapTest, ReadersAndAWriterRunTogether)
{
    // The first 32 records belong to ids 100 to 131, which the writer never touches, so any other
    // answer to a reader is wrong. The other 32 serve the writer's ids 1000 to 1031.
    static int records[64];
    for (int id = 0; id < 32; ++id)
        TextureIdMap::Update(id + 100, &records[id]);
    // Readers make a fixed number of passes rather than run until the writer stops, so the test
    // ends however the threads are scheduled.
    std::atomic<int> wrongReads{0};
    auto reader = [&] {
        for (int pass = 0; pass < 3000; ++pass)
            for (int id = 0; id < 32; ++id)
                if (TextureIdMap::Query(id + 100) != &records[id])
                    wrongReads.fetch_add(1);
    };
    std::thread a(reader), b(reader);
    for (int round = 0; round < 2000; ++round)
    {
        const int id = 1000 + round % 32;
        TextureIdMap::Update(id, &records[32 + round % 32]);
        // Since 3 and 32 share no factor, the removals move over all 32 writer ids.
        if (round % 3 == 0)
            TextureIdMap::Remove(id);
    }
    a.join();
    b.join();
    EXPECT_EQ(0, wrongReads.load());
}

TEST_F(TextureIdMapTest, TableGrowsPastHalfFullAndShrinksAfterRemovalsNeverBelow32)
{
    static int record;
    EXPECT_EQ(32u, TextureIdMap::BucketCount());
    // 16 of 32 buckets is exactly half and does not grow the table; the 17th id doubles it. By the
    // same rule the 33rd, 65th and 129th double it again, which gives 512 for 200 ids.
    for (int id = 0; id < 16; ++id)
        TextureIdMap::Update(id, &record);
    EXPECT_EQ(32u, TextureIdMap::BucketCount());
    TextureIdMap::Update(16, &record);
    EXPECT_EQ(64u, TextureIdMap::BucketCount());
    for (int id = 17; id < 200; ++id)
        TextureIdMap::Update(id, &record);
    EXPECT_EQ(512u, TextureIdMap::BucketCount());
    for (int id = 0; id < 198; ++id)
        TextureIdMap::Remove(id);
    EXPECT_EQ(512u, TextureIdMap::BucketCount());  // removal alone never rebuilds
    TextureIdMap::Update(1000, &record);
    // The insert triggers the rebuild that the removals left undone, sized for the 3 live ids, and
    // those must survive the move.
    EXPECT_EQ(32u, TextureIdMap::BucketCount());
    EXPECT_EQ(3u, TextureIdMap::Count());
    for (int id : {198, 199, 1000})
        EXPECT_EQ(&record, TextureIdMap::Query(id)) << id;
}

TEST_F(TextureIdMapTest, FourReadersAndAWriterSeeOnlyWholeRecords)
{
    static int records[128];
    for (int id = 0; id < 64; ++id)
        TextureIdMap::Update(id, &records[id]);
    // Readers make a fixed number of passes rather than run until the writer stops, so the test
    // ends however the threads are scheduled.
    std::atomic<int> wrongReads{0};
    auto reader = [&] {
        for (int pass = 0; pass < 3000; ++pass)
        {
            for (int id = 0; id < 64; ++id)
                if (TextureIdMap::Query(id) != &records[id])
                    wrongReads.fetch_add(1);
            // Ids the writer adds and removes are either absent or whole.
            void* changing = TextureIdMap::Query(5000);
            if (changing != nullptr && changing != &records[64])
                wrongReads.fetch_add(1);
        }
    };
    std::thread readers[4] = {std::thread(reader), std::thread(reader), std::thread(reader), std::thread(reader)};
    for (int round = 0; round < 200; ++round)
    {
        // Enough ids to make the table grow and shrink while readers look.
        TextureIdMap::Update(5000, &records[64]);
        // The 64 fixed ids, 5000 and these 40 make 105 entries at the peak of each round.
        for (int id = 0; id < 40; ++id)
            TextureIdMap::Update(10000 + id, &records[65]);
        for (int id = 0; id < 40; ++id)
            TextureIdMap::Remove(10000 + id);
        TextureIdMap::Remove(5000);
    }
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(0, wrongReads.load());
}
}
