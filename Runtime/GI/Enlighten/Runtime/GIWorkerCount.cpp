/*
 * Turns a CPU share into at least one worker: at 25 percent, 8 processors give 2 and 6 give 1.
 */
#include "Runtime/GI/Enlighten/Runtime/GIWorkerCount.h"
#include <algorithm>

int32_t GetGIWorkerThreadCount(int32_t processorCount, int32_t cpuUsagePercent)
{
    const float share = std::clamp(static_cast<float>(cpuUsagePercent) / 100.0f, 0.0f, 1.0f);
    const int32_t workers = std::min(processorCount, static_cast<int32_t>(static_cast<float>(processorCount) * share));
    return workers < 2 ? 1 : workers;
}
