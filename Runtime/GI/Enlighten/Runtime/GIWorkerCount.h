#pragma once
#include <cstdint>

// The kit's worker threads for a share of the processors: the truncated share of n (the
// percentage clamped to [0, 100]), but 1 when that is below 2.
int32_t GetGIWorkerThreadCount(int32_t processorCount, int32_t cpuUsagePercent);
