/*
 * Cuts records into contiguous job ranges by rounding the share up: 5 records for 4 jobs give 2
 * per job and 3 ranges, 0-2, 2-4 and 4-5.
 */
#include "Runtime/Camera/Deferred/RecordJobSplit.h"
#include <algorithm>

uint32_t SplitRecordsIntoJobs(uint32_t count, int32_t jobs, int32_t minimumPerJob, RecordRange* out)
{
    if (count == 0)
        return 0;
    // Zero or negative arguments count as 1.
    const uint32_t wanted = uint32_t(std::max(jobs, 1));
    const uint32_t minimum = uint32_t(std::max(minimumPerJob, 1));
    const uint32_t perJob = std::max(minimum, count / wanted + 1);
    // A job count the records cannot fill would give ranges past the end.
    const uint32_t used = std::min(wanted, (count + perJob - 1) / perJob);
    for (uint32_t i = 0; i < used; ++i)
    {
        out[i].begin = i * perJob;
        out[i].end = i + 1 == used ? count : std::min(count, (i + 1) * perJob);
    }
    return used;
}
