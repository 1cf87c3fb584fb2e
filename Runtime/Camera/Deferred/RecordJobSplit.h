#pragma once
// How a sorted list of records is cut into render jobs: contiguous ranges of at least a minimum
// size, each record in exactly one range, and no job at all for an empty list.
#include <cstdint>

struct RecordRange
{
    uint32_t begin;
    uint32_t end;
};

// Writes up to max(jobs, 1) ranges to `out` and returns how many. Each range holds
// max(minimum, count / jobs + 1) records, the last one the rest; fewer jobs are used when the
// records do not fill them.
uint32_t SplitRecordsIntoJobs(uint32_t count, int32_t jobs, int32_t minimumPerJob, RecordRange* out);
