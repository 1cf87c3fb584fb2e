/*
 * Checks the arithmetic that divides items among jobs: splitting one total into ranges, choosing a
 * worker count, packing several sources into jobs of a fixed size, and taking items out of later
 * ranges to close gaps. The functions work on arrays passed in by the caller and get worker and
 * processor counts as arguments, so no job system has to run and the results don't depend on the
 * machine.
 */
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include <gtest/gtest.h>
#include <vector>

TEST(JobRanges, SplitFollowsTheWorkerCount)
{
    // perJob is the size of each range but the last, and last is what remains. For 1000 items in
    // 16 ranges, 1000 / 16 rounds up to 63, and 15 * 63 = 945 leaves 55. With 2 workers the same
    // input is held to 6 ranges: 5 * 167 = 835 leaves 165.
    struct Case { int32_t total; int32_t minimum; uint32_t workers; int32_t ranges; uint64_t perJob; uint64_t last; };
    const Case cases[] = {
        {1000, 64, 8, 16, 63, 55},
        {1000, 64, 2, 6, 167, 165},
        {10, 1, 1, 4, 3, 1},     // 4 jobs of ceil(10 / 4) = 3: 3, 3, 3, 1
        {9, 1, 1, 3, 3, 3},      // per job 3 leaves only 3 ranges
        {5, 100, 8, 1, 5, 5},
        {7, 1, 0, 1, 7, 7},      // no workers: one job
    };
    for (const Case& c : cases)
    {
        JobRange ranges[kMaxJobRanges];
        int32_t n = SplitIntoJobRangesForWorkers(ranges, c.total, c.minimum, c.workers);
        ASSERT_EQ(n, c.ranges) << c.total << "/" << c.minimum << " workers " << c.workers;
        uint64_t covered = 0;
        for (int32_t i = 0; i < n; ++i)
        {
            // Each range must start where the previous ones ended, which rules out gaps and
            // overlaps.
            EXPECT_EQ(ranges[i].start, covered);
            EXPECT_EQ(ranges[i].count, i + 1 < n ? c.perJob : c.last);
            EXPECT_EQ(ranges[i].rangeCount, static_cast<uint64_t>(n));
            covered += ranges[i].count;
        }
        EXPECT_EQ(covered, static_cast<uint64_t>(c.total));
    }
}

TEST(JobRanges, EmptyTotalsAndZeroMinimumsDoNotDivideByZero)
{
    JobRange ranges[kMaxJobRanges];
    EXPECT_EQ(SplitIntoJobRangesForWorkers(ranges, 0, 64, 2), 0);
    // A minimum of zero is accepted, and the worker count alone then limits the split.
    EXPECT_EQ(SplitIntoJobRangesForWorkers(ranges, 100, 0, 2), 6);
    EXPECT_EQ(SplitIntoEqualJobRanges(ranges, 100, 0), 0);
    EXPECT_EQ(SplitIntoEqualJobRanges(ranges, 0, 4), 0);
    EXPECT_EQ(CalculateJobCountForWorkers(0, 0, 4), 0);
    EXPECT_EQ(CalculateJobCountForWorkers(-5, 8, 4), 0);
}

TEST(JobRanges, WorkerCountOfTheMainQueue)
{
    struct Case { int32_t requested; int64_t processors; uint32_t workers; };
    // A request of -1 means one worker fewer than processors, kept between 1 and 128: 8 gives 7, 0
    // gives 1, 200 gives 128. Other requests ignore the processor count but keep the same bounds,
    // so 3 stays 3 on one processor and -7 becomes 1.
    const Case cases[] = {{-1, 1, 1}, {-1, 200, 128}, {-1, 8, 7}, {-1, 0, 1}, {0, 8, 1}, {-7, 8, 1}, {3, 1, 3}, {500, 2, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(CalculateMainQueueWorkerCount(c.requested, c.processors), c.workers) << c.requested << " " << c.processors;
}

TEST(JobRanges, PartitionSpreadsSourcesOverFullJobs)
{
    JobPartitionState state(4);
    dynamic_array<JobRange> ranges(kMemTempAlloc);
    dynamic_array<uint32_t> owners(kMemTempAlloc);
    JobPartitionSource a, b, c;
    AddSourceToJobPartition(a, state, 6, ranges, owners);   // job 0: 4 of a; job 1: 2 of a
    AddSourceToJobPartition(b, state, 0, ranges, owners);   // nothing
    AddSourceToJobPartition(c, state, 3, ranges, owners);   // job 1: 2 of c; job 2: 1 of c

    EXPECT_EQ(a.firstRange, 0u);
    EXPECT_EQ(a.rangeCount, 2u);
    EXPECT_EQ(b.rangeCount, 0u);
    EXPECT_EQ(c.firstRange, 2u);
    EXPECT_EQ(c.rangeCount, 2u);
    ASSERT_EQ(ranges.size(), 4u);
    // Each pair is a start and a count within the range's own source, which is why the third
    // starts again at 0.
    const uint64_t expected[4][2] = {{0, 4}, {4, 2}, {0, 2}, {2, 1}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i][0]);
        EXPECT_EQ(ranges[i].count, expected[i][1]);
    }
    // The empty source adds no range but still uses up index 1, so the ranges of c belong to 2.
    EXPECT_EQ(std::vector<uint32_t>(owners.begin(), owners.end()), (std::vector<uint32_t>{0, 0, 2, 2}));
    ASSERT_EQ(state.jobs.size(), 3u);
    // Job 1 spans ranges 1 and 2, the last two items of a and the first two of c, which fills its
    // 4 places.
    EXPECT_EQ(state.jobs[1].start, 1u);
    EXPECT_EQ(state.jobs[1].count, 2u);
    EXPECT_EQ(state.sourceIndex, 3u);
}

TEST(JobRanges, CompactingTakesItemsFromTheLastNonEmptyLaterRange)
{
    JobRange ranges[3] = {{0, 2, 3}, {2, 1, 3}, {3, 0, 3}};
    EXPECT_EQ(GetJobRangesEnd(ranges, 3), 3u);
    // The search runs from the back: range 2 is empty, so range 1 gives up its last item, 2 + 1 -
    // 1 = 2, and is empty afterwards. The next call finds nothing behind range 0 and returns -1
    // without touching that range's own items.
    EXPECT_EQ(TakeLastItemOfLaterRange(ranges, 3, 0), 2);
    EXPECT_EQ(TakeLastItemOfLaterRange(ranges, 3, 0), -1);
    EXPECT_EQ(GetJobRangesEnd(ranges, 3), 2u);
    ranges[0].count = 0;
    EXPECT_EQ(GetJobRangesEnd(ranges, 3), 0u);
}
