/*
 * Keeps a device's drawing counters, sums the time between BeginTimer and EndTimer into
 * accumulatedSeconds, and derives the screen's byte size from its dimensions and pixel sizes.
 */
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include <chrono>
#include <cstring>

uint64_t GfxStatsNowNanoseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

GfxDeviceStats::GfxDeviceStats()
{
    ResetCounters();
}

void GfxDeviceStats::SetScreenParams(int width, int height, int colorBytes, int depthBytes, int extraBytes)
{
    screenWidth = width;
    screenHeight = height;
    const int bytes[3] = {colorBytes, depthBytes, extraBytes};
    // A negative count keeps the earlier value: at 64 x 64 with 4, 4 and 4 stored, passing 8, -1
    // and 0 gives 8 + 4 + 0 bytes a pixel and 49152 screen bytes.
    for (int i = 0; i < 3; ++i)
        if (bytes[i] >= 0)
            bytesPerPixel[i] = bytes[i];
    screenBytes = int64_t(width) * height * (bytesPerPixel[0] + bytesPerPixel[1] + bytesPerPixel[2]);
}

void GfxDeviceStats::ResetCounters()
{
    memset(&counters, 0, sizeof(counters));
}

void GfxDeviceStats::BeginTimer()
{
    timerRunning = true;
    startTimeNs = GfxStatsNowNanoseconds();
}

void GfxDeviceStats::EndTimer()
{
    timerRunning = false;
    // The subtraction stays in integers, so large clock readings lose no precision before the
    // division.
    const double elapsed = double(GfxStatsNowNanoseconds() - startTimeNs) / 1e9;
    accumulatedSeconds = float(double(accumulatedSeconds) + elapsed);
}

void GfxDeviceStats::CopyCountersFrom(const GfxDeviceStats& other)
{
    counters = other.counters;
    accumulatedSeconds = other.accumulatedSeconds;
}
