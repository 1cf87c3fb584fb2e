/*
 * Sorts frame times into bins and keeps a running count of missed periods. Init must come first:
 * it lays out the edges, finds the target bin from them and fills the window; until then AddSample
 * returns without effect. Each accepted sample goes into the circular window with its exact
 * contribution, so that it can be subtracted later, and the bins are copied to the snapshot at a
 * new peak of drops.
 */
#include "Modules/TovanAnalytics/Events/FrameTimeHistogram.h"
#include <cmath>
#include <limits>
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"

namespace
{
constexpr int32_t kDefaultRate = 60;
constexpr int32_t kMaxRate = 1000;
// Reaching a limit moves on to the next step: edges rise by 0.5 ms up to edge 30 (20 ms), then by
// 1 ms up to edge 60 (50 ms).
constexpr int kSegmentLimits[] = {30, 60, 70, 80, 90, 100, 110, 120};
constexpr float kSegmentSteps[] = {0.0005f, 0.001f, 0.002f, 0.004f, 0.008f, 0.016f, 0.032f, 0.064f};
constexpr uint32_t kSamplesBeforeRemoval = 119;
// Weights at or above this cannot be counted in a 32-bit bin.
constexpr float kUncountableWeight = 4294967296.0f;
constexpr float kSmoothing = 0.9f;
constexpr float kSmoothingRest = 1.0f - kSmoothing;
} // namespace

void FrameTimeHistogram::Init(int32_t targetFrameRate)
{
    m_Bins.clear();
    m_Bins.resize_initialized(kBinCount, 0u);
    m_Snapshot.clear();
    m_Snapshot.resize_initialized(kBinCount, 0u);
    m_Edges.clear();
    m_Edges.resize_initialized(kBinCount, 0.0f);
    m_Window.clear();
    m_WindowPosition = 0;
    m_FrameDrops = 0;
    m_WorstDrops = 0;
    m_SamplesCounted = 0;
    m_TimeSinceSnapshot = 0.0f;
    m_DrawCallsAverage = 0.0f;
    m_BatchesAverage = 0.0f;

    int32_t rate = targetFrameRate <= 0 ? kDefaultRate : targetFrameRate;
    rate = rate > kMaxRate ? kMaxRate : rate;

    float t = 0.005f;
    int segment = 0;
    for (int i = 0; i < kBinCount - 1; ++i)
    {
        if (kSegmentLimits[segment] <= i)
            ++segment;
        m_Edges[i] = t;
        t += kSegmentSteps[segment];
    }
    // Gives every finite time a bin.
    m_Edges[kBinCount - 1] = std::numeric_limits<float>::infinity();

    m_TargetFrameTime = 1.0f / float(rate);
    // Needs the finished edges. At 60 frames per second, 16.67 ms falls in bin 24, below the 17 ms
    // edge, and all 7200 window entries start there.
    m_TargetBin = FindBin(m_TargetFrameTime);
    const uint32_t windowSize = uint32_t(kBinCount) * uint32_t(rate);
    m_Window.resize_initialized(windowSize, WindowEntry{m_TargetBin, 1u, 0u});
    m_Bins[m_TargetBin] = windowSize;
}

uint32_t FrameTimeHistogram::FindBin(float frameTime) const
{
    for (uint32_t i = 0; i < m_Edges.size(); ++i)
        if (m_Edges[i] > frameTime)
            return i;
    return uint32_t(kBinCount);
}

void FrameTimeHistogram::AddSample(float frameTime, float minimumSnapshotInterval)
{
    uint32_t drawCalls = 0;
    uint32_t batches = 0;
    if (GfxDevice* device = GetRealGfxDeviceUnchecked())
    {
        drawCalls = device->GetFrameStats().counters.drawCalls;
        batches = device->GetFrameStats().counters.batches;
    }
    AddSample(frameTime, minimumSnapshotInterval, drawCalls, batches);
}

void FrameTimeHistogram::AddSample(float frameTime, float minimumSnapshotInterval, uint32_t drawCalls, uint32_t batches)
{
    if (m_Window.empty() || !std::isfinite(frameTime))
        return;
    const uint32_t bin = FindBin(frameTime);
    // With a 16.67 ms target, a 55 ms frame gets weight 3 and 2 drops (3.3 and 2.3 cut down); a
    // faster frame than the target gets weight 1 and 0 drops.
    const float periods = (frameTime > m_TargetFrameTime ? frameTime : m_TargetFrameTime);
    const float weight = periods / m_TargetFrameTime;
    const float drops = (periods - m_TargetFrameTime) / m_TargetFrameTime;
    if (bin >= uint32_t(kBinCount) || !(weight < kUncountableWeight))
        return;
    const WindowEntry entry{bin, uint32_t(weight), drops < kUncountableWeight ? uint32_t(drops) : 0xFFFFFFFFu};

    ++m_SamplesCounted;
    const uint32_t position = m_WindowPosition;
    m_WindowPosition = (position + 1) % uint32_t(m_Window.size());
    if (m_SamplesCounted > kSamplesBeforeRemoval)
    {
        // The next slot holds the oldest entry, which the following sample will overwrite; its
        // drops are taken back under the same bin test that added them.
        const WindowEntry& oldest = m_Window[m_WindowPosition];
        m_Bins[oldest.bin] -= oldest.weight;
        if (oldest.bin > m_TargetBin)
            m_FrameDrops -= oldest.drops;
        --m_SamplesCounted;
    }
    m_Window[position] = entry;
    m_Bins[bin] += entry.weight;
    if (bin > m_TargetBin)
        m_FrameDrops += entry.drops;

    // A fast frame still advances this by a full target period.
    m_TimeSinceSnapshot += periods;
    if (m_FrameDrops > m_WorstDrops && m_TimeSinceSnapshot >= minimumSnapshotInterval)
    {
        m_WorstDrops = m_FrameDrops;
        m_TimeSinceSnapshot = 0.0f;
        m_Snapshot = m_Bins;
    }
    // Starting from 0, two frames of 100 draw calls give 10 and then 19.
    m_DrawCallsAverage = kSmoothing * m_DrawCallsAverage + kSmoothingRest * float(drawCalls);
    m_BatchesAverage = kSmoothing * m_BatchesAverage + kSmoothingRest * float(batches);
}
