#pragma once
// Per-frame drawing counters of a device, with a timer and the screen parameters.
#include <cstdint>

// A monotonic clock in nanoseconds for the device statistics and batch timings.
uint64_t GfxStatsNowNanoseconds();

struct GfxDeviceCounters
{
    uint32_t drawCalls;
    uint32_t batchedDrawCalls;
    uint32_t batches;
    uint32_t triangles;
    uint32_t vertices;
    uint32_t batchedMeshes;
    uint64_t batchNanoseconds;
    uint32_t setPassCalls;
};

class GfxDeviceStats
{
public:
    GfxDeviceStats();
    virtual ~GfxDeviceStats() = default;

    // Stores the size and each byte count that is not negative, then recomputes the screen bytes.
    virtual void SetScreenParams(int width, int height, int colorBytes, int depthBytes, int extraBytes);
    virtual void ReservedHook() {}

    void ResetCounters();
    void BeginTimer();
    void EndTimer();
    // Counters and accumulated seconds only: the screen parameters and the timer stay.
    void CopyCountersFrom(const GfxDeviceStats& other);

    GfxDeviceCounters counters;
    bool timerRunning = false;
    uint64_t startTimeNs = 0;
    float accumulatedSeconds = 0.0f;
    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t bytesPerPixel[3] = {4, 4, 4};
    int64_t screenBytes = 64 * 64 * 12;
};
