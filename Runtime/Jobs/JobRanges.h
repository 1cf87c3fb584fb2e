#pragma once
// Splitting item arrays over jobs, and compacting results after parallel jobs.
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// A split never makes more jobs than this.
const int32_t kMaxJobRanges = 16;

// min(ceil(total / minimumPerJob), 16, 2 x workers + 2); 1 without workers. A total of 0 needs
// no job; a minimum below 1 counts as 1.
int32_t CalculateJobCountForWorkers(int32_t total, int32_t minimumPerJob, uint32_t workerCount);
// The same for the main queue's worker count.
int32_t CalculateJobCount(int32_t total, int32_t minimumPerJob);
// At least 1, at most the worker count (0 without workers).
int32_t CalculateJobCountUpToWorkers(int32_t total, int32_t minimumPerJob);

// Fills ranges (room for kMaxJobRanges) and returns their number; 0 for an empty total.
int32_t SplitIntoJobRangesForWorkers(JobRange* ranges, int32_t total, int32_t minimumPerJob, uint32_t workerCount);
int32_t SplitIntoJobRanges(JobRange* ranges, int32_t total, int32_t minimumPerJob);
// The same split from a given job count (room for jobCount ranges).
int32_t SplitIntoEqualJobRanges(JobRange* ranges, int32_t total, int32_t jobCount);

// Spreads sources of items over jobs of at most itemsPerJob items. Each job is a JobRange
// {first range index, range count, 0}; each piece of a source is a range {start inside the
// source, count, 0}, with the source's index in owners.
struct JobPartitionState
{
    explicit JobPartitionState(uint64_t itemsPerJobValue, MemLabelIdentifier label = kMemTempAlloc)
        : jobs(label), itemsPerJob(itemsPerJobValue) {}

    int64_t currentJob = -1;
    uint64_t itemsInCurrentJob = UINT64_MAX;   // so that the first piece opens job 0
    dynamic_array<JobRange> jobs;
    uint32_t sourceIndex = 0;
    uint64_t itemsPerJob;
};

struct JobPartitionSource
{
    uint64_t firstRange;
    uint64_t rangeCount;
};

void AddSourceToJobPartition(JobPartitionSource& out, JobPartitionState& state, uint64_t itemCount,
                             dynamic_array<JobRange>& ranges, dynamic_array<uint32_t>& owners);

// Scans ranges n - 1 down to ownIndex + 1; in the first non-empty one takes its last item and
// returns that item's index; -1 when every later range is empty.
int64_t TakeLastItemOfLaterRange(JobRange* ranges, int32_t n, int32_t ownIndex);
// start + count of the last non-empty range; 0 when all are empty.
uint64_t GetJobRangesEnd(const JobRange* ranges, int32_t n);
