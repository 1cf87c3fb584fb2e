/*
 * Cuts item counts into ranges for parallel jobs. The count functions choose how many jobs are
 * worth making, and the split functions pass that number to SplitIntoEqualJobRanges, which writes
 * adjoining ranges into the caller's array. AddSourceToJobPartition instead packs several sources
 * into jobs of a fixed size, carrying a partly filled job from call to call in its state. The last
 * two functions scan ranges from the end and skip empty ones.
 */
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"

int32_t CalculateJobCountForWorkers(int32_t total, int32_t minimumPerJob, uint32_t workerCount)
{
    if (workerCount == 0)
        return 1;
    if (total <= 0)
        return 0;
    if (minimumPerJob < 1)
        minimumPerJob = 1;
    // The sum is made in 64 bits because total + minimumPerJob can exceed int32_t. With total 100,
    // minimum 10 and 3 workers this gives 10, which the worker limit of 2 * 3 + 2 cuts to 8.
    int64_t count = (static_cast<int64_t>(total) + minimumPerJob - 1) / minimumPerJob;
    int64_t byWorkers = 2 * static_cast<int64_t>(workerCount) + 2;
    if (count > kMaxJobRanges)
        count = kMaxJobRanges;
    if (count > byWorkers)
        count = byWorkers;
    return static_cast<int32_t>(count);
}

int32_t CalculateJobCount(int32_t total, int32_t minimumPerJob)
{
    return CalculateJobCountForWorkers(total, minimumPerJob, GetJobWorkerCount());
}

int32_t CalculateJobCountUpToWorkers(int32_t total, int32_t minimumPerJob)
{
    uint32_t workers = GetJobWorkerCount();
    int32_t count = CalculateJobCountForWorkers(total, minimumPerJob, workers);
    if (count < 1)
        count = 1;
    if (static_cast<uint32_t>(count) > workers)
        count = static_cast<int32_t>(workers);
    return count;
}

int32_t SplitIntoEqualJobRanges(JobRange* ranges, int32_t total, int32_t jobCount)
{
    if (total <= 0 || jobCount <= 0)
        return 0;
    int32_t perJob = static_cast<int32_t>((static_cast<int64_t>(total) + jobCount - 1) / jobCount);
    // Rounding perJob up can leave fewer ranges than jobCount: 5 items over 4 jobs give perJob 2
    // and ranges of 2, 2 and 1. A fourth range would start at 6, past the end.
    int32_t count = static_cast<int32_t>((static_cast<int64_t>(total) + perJob - 1) / perJob);
    for (int32_t i = 0; i < count; ++i)
    {
        uint64_t start = static_cast<uint64_t>(i) * perJob;
        ranges[i].start = start;
        ranges[i].count = i + 1 < count ? static_cast<uint64_t>(perJob) : static_cast<uint64_t>(total) - start;
        ranges[i].rangeCount = static_cast<uint64_t>(count);
    }
    return count;
}

int32_t SplitIntoJobRangesForWorkers(JobRange* ranges, int32_t total, int32_t minimumPerJob, uint32_t workerCount)
{
    return SplitIntoEqualJobRanges(ranges, total, CalculateJobCountForWorkers(total, minimumPerJob, workerCount));
}

int32_t SplitIntoJobRanges(JobRange* ranges, int32_t total, int32_t minimumPerJob)
{
    return SplitIntoEqualJobRanges(ranges, total, CalculateJobCount(total, minimumPerJob));
}

void AddSourceToJobPartition(JobPartitionSource& out, JobPartitionState& state, uint64_t itemCount,
                             dynamic_array<JobRange>& ranges, dynamic_array<uint32_t>& owners)
{
    uint64_t itemsPerJob = state.itemsPerJob > 0 ? state.itemsPerJob : 1;
    out.firstRange = ranges.size();
    out.rangeCount = 0;
    uint64_t start = 0;
    while (start < itemCount)
    {
        if (state.itemsInCurrentJob >= itemsPerJob)
        {
            state.currentJob += 1;
            // The job's first range index is ranges.size() because its first piece is pushed just
            // below. With 4 items per job, sources of 6 and 3 items become pieces of 4, 2, 2 and
            // 1, and job 1 holds the middle two.
            state.jobs.push_back(JobRange{ranges.size(), 0, 0});
            state.itemsInCurrentJob = 0;
        }
        uint64_t room = itemsPerJob - state.itemsInCurrentJob;
        uint64_t piece = itemCount - start < room ? itemCount - start : room;
        ranges.push_back(JobRange{start, piece, 0});
        owners.push_back(state.sourceIndex);
        state.jobs[static_cast<size_t>(state.currentJob)].count += 1;
        state.itemsInCurrentJob += piece;
        start += piece;
        out.rangeCount += 1;
    }
    state.sourceIndex += 1;
}

int64_t TakeLastItemOfLaterRange(JobRange* ranges, int32_t n, int32_t ownIndex)
{
    for (int32_t i = n - 1; i > ownIndex; --i)
    {
        if (ranges[i].count != 0)
        {
            // The count drops first, so start + count is the item just removed: {8, 4} becomes {8,
            // 3} and 11 is returned.
            ranges[i].count -= 1;
            return static_cast<int64_t>(ranges[i].start + ranges[i].count);
        }
    }
    return -1;
}

uint64_t GetJobRangesEnd(const JobRange* ranges, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; --i)
    {
        if (ranges[i].count != 0)
            return ranges[i].start + ranges[i].count;
    }
    return 0;
}
