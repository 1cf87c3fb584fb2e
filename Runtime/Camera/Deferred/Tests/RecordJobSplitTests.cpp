// The cut of a sorted record list into render jobs: every record in exactly one range, ranges in
// order, none empty, none past the end, and no job at all for an empty list.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/Deferred/RecordJobSplit.h"

namespace
{
TEST(RecordJobSplit, EveryRecordLandsInExactlyOneRange)
{
    const uint32_t kMinimum = 128;
    for (uint32_t count : {0u, 1u, 127u, 128u, 200u, 1000u})
        for (int32_t workers = 1; workers <= 4; ++workers)
        {
            SCOPED_TRACE(testing::Message() << count << " records, " << workers << " workers");
            RecordRange ranges[4];
            const uint32_t used = SplitRecordsIntoJobs(count, workers, int32_t(kMinimum), ranges);
            ASSERT_LE(used, uint32_t(workers));
            std::vector<int> seen(count, 0);
            uint32_t next = 0;
            for (uint32_t j = 0; j < used; ++j)
            {
                EXPECT_EQ(ranges[j].begin, next);
                ASSERT_LT(ranges[j].begin, ranges[j].end);
                ASSERT_LE(ranges[j].end, count);
                for (uint32_t i = ranges[j].begin; i < ranges[j].end; ++i)
                    ++seen[i];
                next = ranges[j].end;
            }
            EXPECT_EQ(next, count);
            EXPECT_EQ(std::vector<int>(count, 1), seen);
            // No job for nothing; a second job only once the first is full.
            if (count <= kMinimum)
            {
                EXPECT_EQ(used, count == 0 ? 0u : 1u);
            }
        }
}

TEST(RecordJobSplit, LargeListsUseEveryWorker)
{
    RecordRange ranges[4];
    ASSERT_EQ(SplitRecordsIntoJobs(1000, 4, 128, ranges), 4u);
    // 1000 / 4 + 1 each, the last the rest.
    EXPECT_EQ(ranges[0].end, 251u);
    EXPECT_EQ(ranges[3].begin, 753u);
    EXPECT_EQ(ranges[3].end, 1000u);
}

TEST(RecordJobSplit, ABadWorkerCountOrMinimumStillCoversTheList)
{
    RecordRange ranges[1];
    EXPECT_EQ(SplitRecordsIntoJobs(10, 0, 0, ranges), 1u);
    EXPECT_EQ(ranges[0].begin, 0u);
    EXPECT_EQ(ranges[0].end, 10u);
    EXPECT_EQ(SplitRecordsIntoJobs(10, -3, -1, ranges), 1u);
    EXPECT_EQ(ranges[0].end, 10u);
}
}
