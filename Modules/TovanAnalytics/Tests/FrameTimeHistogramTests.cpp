#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Modules/TovanAnalytics/Events/FrameTimeHistogram.h"
#include "Runtime/Core/Encoding/Base64.h"

namespace
{
uint32_t SumOfBins(const FrameTimeHistogram& histogram)
{
    uint32_t sum = 0;
    for (uint32_t count : histogram.GetBins())
        sum += count;
    return sum;
}
} // namespace

TEST(FrameTimeHistogram, TheRateSetsTheWindowAndTheTargetBin)
{
    FrameTimeHistogram histogram;
    for (int32_t rate : {0, -5, 60})
    {
        histogram.Init(rate);
        EXPECT_EQ(histogram.GetWindowSize(), 7200u) << rate;
        EXPECT_EQ(histogram.GetTargetBin(), 24u) << rate;
        EXPECT_EQ(histogram.GetBins()[24], 7200u) << rate;
        EXPECT_EQ(SumOfBins(histogram), 7200u) << "every other bin is empty";
    }
    const struct
    {
        int32_t rate;
        uint32_t targetBin;
        uint32_t window;
    } rates[] = {{30, 44, 3600}, {90, 13, 10800}, {240, 0, 28800}, {1000, 0, 120000}, {100000, 0, 120000}};
    for (const auto& r : rates)
    {
        histogram.Init(r.rate);
        EXPECT_EQ(histogram.GetTargetBin(), r.targetBin) << r.rate;
        EXPECT_EQ(histogram.GetWindowSize(), r.window) << r.rate << ": rates are held to 1000";
    }
    const dynamic_array<float>& edges = histogram.GetEdges();
    EXPECT_EQ(edges[0], 0.005f);
    EXPECT_EQ(edges[60], 0.049999963f);
    EXPECT_EQ(edges[65], 0.059999965f);
    EXPECT_TRUE(std::isinf(edges[119]));
}

TEST(FrameTimeHistogram, FramesCountOncePerTargetPeriod)
{
    const struct
    {
        float frameTime;
        uint32_t bin;
        uint32_t weight;
        uint32_t drops;
    } frames[] = {{0.0166f, 24, 1, 0}, {0.061f, 66, 3, 2}, {0.05f, 61, 3, 1}};
    for (const auto& frame : frames)
    {
        FrameTimeHistogram histogram;
        histogram.Init(60);
        histogram.AddSample(frame.frameTime, 1.0f, 0, 0);
        EXPECT_EQ(histogram.FindBin(frame.frameTime), frame.bin) << frame.frameTime;
        const uint32_t before = frame.bin == 24 ? 7200u : 0u;
        EXPECT_EQ(histogram.GetBins()[frame.bin], before + frame.weight) << frame.frameTime;
        EXPECT_EQ(histogram.GetFrameDrops(), frame.drops) << frame.frameTime;
    }
}

TEST(FrameTimeHistogram, TheOldestSampleLeavesWithItsOwnWeight)
{
    // At one frame per second the window is 120 samples long: the 120th sample takes out the first.
    FrameTimeHistogram histogram;
    histogram.Init(1);
    ASSERT_EQ(histogram.GetWindowSize(), 120u);
    histogram.AddSample(3.5f, 1000.0f, 0, 0);
    const uint32_t slowBin = histogram.FindBin(3.5f);
    EXPECT_EQ(histogram.GetBins()[slowBin], 3u);
    EXPECT_EQ(histogram.GetFrameDrops(), 2u);
    for (int i = 1; i < 119; ++i)
        histogram.AddSample(0.5f, 1000.0f, 0, 0);
    EXPECT_EQ(histogram.GetBins()[slowBin], 3u) << "119 samples only add";
    histogram.AddSample(0.5f, 1000.0f, 0, 0);
    EXPECT_EQ(histogram.GetBins()[slowBin], 0u);
    EXPECT_EQ(histogram.GetFrameDrops(), 0u);
    EXPECT_EQ(histogram.GetWorstDrops(), 0u) << "no snapshot before the minimum time";
}

TEST(FrameTimeHistogram, SnapshotsKeepTheWorstMoment)
{
    FrameTimeHistogram histogram;
    histogram.Init(60);
    histogram.AddSample(0.061f, 1.0f, 0, 0);
    EXPECT_EQ(histogram.GetWorstDrops(), 0u) << "less than a second of frames";
    for (int i = 0; i < 70; ++i)
        histogram.AddSample(0.0166f, 1.0f, 0, 0);
    EXPECT_EQ(histogram.GetWorstDrops(), 2u);
    EXPECT_EQ(histogram.GetSnapshot()[66], 3u);
    histogram.AddSample(0.061f, 1.0f, 0, 0);
    EXPECT_EQ(histogram.GetWorstDrops(), 2u) << "too soon after the last snapshot";
    for (int i = 0; i < 70; ++i)
        histogram.AddSample(0.0166f, 1.0f, 0, 0);
    EXPECT_EQ(histogram.GetWorstDrops(), 4u);
    EXPECT_EQ(histogram.GetSnapshot()[66], 6u);

    // At one frame per second the slow frame leaves the window; the worst count stays.
    histogram.Init(1);
    histogram.AddSample(3.5f, 1.0f, 0, 0);
    for (int i = 0; i < 119; ++i)
        histogram.AddSample(0.5f, 1.0f, 0, 0);
    EXPECT_EQ(histogram.GetFrameDrops(), 0u);
    EXPECT_EQ(histogram.GetWorstDrops(), 2u);
}

TEST(FrameTimeHistogram, DrawCallAveragesAreSmoothed)
{
    FrameTimeHistogram histogram;
    histogram.Init(60);
    histogram.AddSample(0.0166f, 1.0f, 100, 50);
    EXPECT_EQ(histogram.GetDrawCallsAverage(), 10.000002f);
    histogram.AddSample(0.0166f, 1.0f, 100, 50);
    EXPECT_EQ(histogram.GetDrawCallsAverage(), 19.000004f);
    EXPECT_FLOAT_EQ(histogram.GetBatchesAverage(), 9.5f);
}

TEST(FrameTimeHistogram, UnmeasurableFramesChangeNothing)
{
    FrameTimeHistogram histogram;
    histogram.Init(60);
    for (float frameTime : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f})
    {
        histogram.AddSample(frameTime, 0.0f, 0, 0);
        EXPECT_EQ(SumOfBins(histogram), 7200u) << frameTime;
        EXPECT_EQ(histogram.GetFrameDrops(), 0u) << frameTime;
        EXPECT_EQ(histogram.GetDrawCallsAverage(), 0.0f) << frameTime;
    }
    // A slow but measurable frame still counts.
    histogram.AddSample(1000.0f, 0.0f, 0, 0);
    EXPECT_EQ(histogram.GetBins()[119], uint32_t(1000.0f / (1.0f / 60.0f)));
}

TEST(FrameTimeHistogram, ANeverTakenSnapshotIsAllZeros)
{
    FrameTimeHistogram histogram;
    histogram.Init(60);
    core::string text;
    Base64Encode(histogram.GetSnapshot().data(), histogram.GetSnapshot().size() * sizeof(uint32_t), text);
    EXPECT_EQ(text, core::string(640, 'A'));
}
