#pragma once
// Frame timing for the rendering report: 120 frame-time bins with fixed, non-uniform edges in
// which a frame counts once per target period it lasted, a window of the recent frames (two
// minutes at the target rate) so that old frames leave the bins, the target periods missed by
// slow frames with the worst count seen and the bins at that moment, and smoothed draw-call and
// batch counts. Main thread only; nothing is allocated after Init.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class FrameTimeHistogram
{
public:
    static constexpr int kBinCount = 120;

    // Rates of 0 or less count as 60; the rate is then held to 1 ... 1000 frames per second, as a
    // script sets it and the window holds 120 entries per frame per second.
    void Init(int32_t targetFrameRate);
    // One frame: its time in seconds, and how much frame time must pass between snapshots. The
    // draw-call and batch counts come from the graphics device's frame statistics.
    void AddSample(float frameTime, float minimumSnapshotInterval);
    void AddSample(float frameTime, float minimumSnapshotInterval, uint32_t drawCalls, uint32_t batches);

    const dynamic_array<uint32_t>& GetBins() const { return m_Bins; }
    const dynamic_array<uint32_t>& GetSnapshot() const { return m_Snapshot; }
    const dynamic_array<float>& GetEdges() const { return m_Edges; }
    uint32_t GetWindowSize() const { return uint32_t(m_Window.size()); }
    uint32_t GetTargetBin() const { return m_TargetBin; }
    uint32_t GetFrameDrops() const { return m_FrameDrops; }
    uint32_t GetWorstDrops() const { return m_WorstDrops; }
    float GetDrawCallsAverage() const { return m_DrawCallsAverage; }
    float GetBatchesAverage() const { return m_BatchesAverage; }
    // The first bin whose edge is above the time; kBinCount for a time no edge exceeds.
    uint32_t FindBin(float frameTime) const;

private:
    // What one sample added, so that it can be taken back exactly when it leaves the window.
    struct WindowEntry
    {
        uint32_t bin;
        uint32_t weight;
        uint32_t drops;
    };

    dynamic_array<uint32_t> m_Bins = dynamic_array<uint32_t>(kMemDefault);
    dynamic_array<uint32_t> m_Snapshot = dynamic_array<uint32_t>(kMemDefault);
    dynamic_array<float> m_Edges = dynamic_array<float>(kMemDefault);
    dynamic_array<WindowEntry> m_Window = dynamic_array<WindowEntry>(kMemDefault);
    uint32_t m_WindowPosition = 0;
    uint32_t m_FrameDrops = 0;
    uint32_t m_WorstDrops = 0;
    uint32_t m_TargetBin = 0;
    uint32_t m_SamplesCounted = 0;
    float m_TimeSinceSnapshot = 0.0f;
    float m_DrawCallsAverage = 0.0f;
    float m_BatchesAverage = 0.0f;
    float m_TargetFrameTime = 1.0f / 60.0f;
};
