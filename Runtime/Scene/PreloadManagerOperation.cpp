/*
 * Default steps for preload jobs, which ignore timings and finish time-sliced integration at once,
 * plus the monotonic clock the jobs are timed with.
 */
#include "Runtime/Scene/PreloadManagerOperation.h"
#include <time.h>

void PreloadManagerOperation::ReportLoadTimings(float, float, float, float) {}

bool PreloadManagerOperation::IntegrateTimeSliced(int32_t)
{
    return true;
}

core::string PreloadManagerOperation::GetDebugName() const
{
    return core::string();
}

uint64_t GetPreloadClockNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}
