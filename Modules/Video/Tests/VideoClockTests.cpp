// The presentation clock against a fake real time, its reference drift across the loop point,
// and the resync seeks a playback makes when it falls behind or runs ahead.
#include "Modules/Video/Playback/SelfClockedVideoPlayback.h"
#include "Modules/Video/Tests/VideoPlaybackFixtures.h"
#include "Runtime/Testing/LogCapture.h"

namespace videotests
{
namespace
{
constexpr double kTolerance = 1e-9;
constexpr const char* kResyncWarning =
    "Video playback resync operation did not correct the drift properly.  Trying a consecutive resync operation further ahead.";
} // namespace

using VideoPlaybackClockTest = FakeRealTimeTest;

// A playback whose medium keeps the time: its position and rate are plain values here.
class MediumTimedPlayback final : public PlaybackWithPlainAnswers<SelfClockedVideoPlayback>
{
public:
    bool IsPlaying() override { return IsRunning(); }
    double GetTime() override { return position; }
    float GetClockRate() override { return rate; }
    void SetClockRate(float value) override { rate = value; }

    double position = 0.0;
    float rate = 1.0f;
};

// The clock of a self-clocked playback is the playback: its time and rate follow the playback's
// own answers, and playing, pausing and stopping the playback move it.
TEST(SelfClockedVideoPlayback, ItsClockAnswersThePlaybacksTimeAndRate)
{
    MediumTimedPlayback playback;
    VideoPlayback& asPlayback = playback;
    VideoClock& clock = asPlayback.GetClock();
    EXPECT_EQ(static_cast<VideoClock*>(&playback), &clock);
    for (double position : {0.0, 2.5, 7.25})
    {
        playback.position = position;
        EXPECT_EQ(clock.GetTime(), position);
    }
    asPlayback.SetClockRate(0.5f);
    EXPECT_EQ(clock.GetRate(), 0.5);
    EXPECT_EQ(asPlayback.GetPlaybackSpeed(), 0.5f);

    asPlayback.Play();
    EXPECT_TRUE(clock.IsRunning());
    EXPECT_TRUE(asPlayback.IsPlaying());
    playback.Pause();
    EXPECT_TRUE(clock.IsPaused());
    playback.Stop();
    EXPECT_EQ(clock.GetState(), kVideoClockStopped);
}

TEST_F(VideoPlaybackClockTest, CountsScaledRealTimeAndHoldsWhilePaused)
{
    VideoPlaybackClock clock;
    clock.SetRate(2.0);
    EXPECT_EQ(clock.GetTime(), 0.0);  // stopped
    At(0.0);
    clock.Start();
    At(3.0);
    EXPECT_NEAR(clock.GetTime(), 6.0, kTolerance);
    At(4.0);
    clock.Pause();
    EXPECT_NEAR(clock.GetTime(), 8.0, kTolerance);
    At(9.0);
    EXPECT_NEAR(clock.GetTime(), 8.0, kTolerance);
    clock.Start();
    At(10.0);
    EXPECT_NEAR(clock.GetTime(), 10.0, kTolerance);

    clock.Pause();
    clock.SetTime(4.0);
    EXPECT_NEAR(clock.GetTime(), 4.0, kTolerance);
    At(12.0);
    clock.Start();
    EXPECT_NEAR(clock.GetTime(), 4.0, kTolerance);

    // A time set on a stopped clock is lost when it starts.
    clock.Stop();
    clock.SetTime(5.0);
    clock.Start();
    EXPECT_NEAR(clock.GetTime(), 0.0, kTolerance);

    // A rate of 0 refuses the time.
    clock.SetRate(0.0);
    clock.SetTime(3.0);
    clock.SetRate(2.0);
    EXPECT_NEAR(clock.GetTime(), 0.0, kTolerance);
}

TEST_F(VideoPlaybackClockTest, DriftIsReferenceMinusClockAcrossTheLoopPoint)
{
    const struct
    {
        bool looping;
        double clock, reference, length, drift;
    } cases[] = {
        {true, 0.2, 9.8, 10.0, -0.4},  // the clock has wrapped, the reference not yet
        {true, 9.8, 0.2, 10.0, 0.4},   // the reference has wrapped, the clock not yet
        {true, 2.0, 13.0, 10.0, 1.0},  // the reference a whole loop on
        {false, 2.0, 13.0, 10.0, 8.0}, // not looping: the reference stops at the length
        {false, 5.0, 4.5, 10.0, -0.5},
    };
    for (const auto& c : cases)
    {
        VideoTimeReference reference;
        VideoPlaybackClock clock;
        clock.SetReference(&reference);
        At(0.0);
        clock.Start();
        At(c.clock);
        reference.SetTime(c.reference);
        double drift = 0.0;
        ASSERT_TRUE(clock.ComputeDrift(c.looping, &drift, c.length));
        EXPECT_NEAR(drift, c.drift, kTolerance) << c.clock << " against " << c.reference;
    }
    // Nothing is measured without a reference, during a seek or a resync hold; a loop of no
    // length measures without a remainder (no NaN).
    VideoTimeReference reference;
    VideoPlaybackClock clock;
    double drift = 0.0;
    EXPECT_FALSE(clock.ComputeDrift(false, &drift, 10.0));
    clock.SetReference(&reference);
    clock.Start();
    clock.SetSeeking();
    EXPECT_FALSE(clock.ComputeDrift(false, &drift, 10.0));
    clock.SetTime(0.0);
    clock.SetHold();
    EXPECT_FALSE(clock.ComputeDrift(false, &drift, 10.0));
    clock.ClearHold();
    reference.SetTime(1.0);
    ASSERT_TRUE(clock.ComputeDrift(true, &drift, 0.0));
    EXPECT_FALSE(std::isnan(drift));
}

TEST_F(VideoPlaybackClockTest, AHeldReferenceStandsStillAndPausingKeepsItsAnchor)
{
    VideoTimeReference reference;
    reference.Advance(1.0);
    reference.Hold();
    reference.Advance(5.0);
    EXPECT_EQ(reference.GetTime(), 1.0);
    reference.Resume();
    reference.Advance(1.0);
    EXPECT_EQ(reference.GetTime(), 2.0);

    VideoPlaybackClock clock;
    clock.SetReference(&reference);
    clock.Start();  // anchored at reference time 2
    reference.SetTime(5.0);
    EXPECT_NEAR(clock.GetReferenceTime(), 3.0, kTolerance);
    clock.Pause();
    reference.SetTime(9.0);
    EXPECT_NEAR(clock.GetReferenceTime(), 3.0, kTolerance);
    clock.Start();  // the paused stretch of the reference does not count
    reference.SetTime(10.0);
    EXPECT_NEAR(clock.GetReferenceTime(), 4.0, kTolerance);
}

class VideoResyncTest : public FakeRealTimeTest
{
protected:
    void SetUp() override
    {
        FakeRealTimeTest::SetUp();
        playback.SetTimeReference(&reference, &Resynced, this);
        At(0.0);
        playback.Play();
    }
    static void Resynced(void* self, double) { ++static_cast<VideoResyncTest*>(self)->resyncs; }

    VideoTimeReference reference;
    ScriptedPlayback playback;
    int resyncs = 0;
};

TEST_F(VideoResyncTest, ADriftWithinFiveFramesIsLeftAlone)
{
    At(1.0);
    reference.SetTime(1.1);  // 3 frames at 30 fps
    playback.ComputeResync();
    EXPECT_EQ(playback.seeks, 0);
}

TEST_F(VideoResyncTest, ConsecutiveResyncsAimFurtherAheadAndWarnOnce)
{
    LogCapture log;
    At(1.0);
    reference.SetTime(2.2);  // 1.2 s behind, counted as 20 frames
    playback.ComputeResync();
    ASSERT_EQ(playback.seeks, 1);
    EXPECT_NEAR(playback.seekTarget, 2.2 + (20.0 / 30.0) * 0.5, 1e-6);
    EXPECT_TRUE(playback.GetClock().IsHeld());
    playback.ComputeResync();  // held: nothing measured until the seek completes
    EXPECT_EQ(playback.seeks, 1);
    playback.CompleteSeek(playback.seekTarget);
    EXPECT_EQ(resyncs, 1);
    EXPECT_FALSE(playback.GetClock().IsHeld());
    EXPECT_EQ(log.Count(kResyncWarning), 0u);

    // Still behind afterwards: the second seek aims 0.75 of the drift ahead and warns.
    At(2.0);
    const double reached = playback.GetClock().GetReferenceTime();
    reference.SetTime(reference.GetTime() + 2.2);  // 1.2 s behind again
    playback.ComputeResync();
    ASSERT_EQ(playback.seeks, 2);
    EXPECT_NEAR(playback.seekTarget, reached + 2.2 + (20.0 / 30.0) * 0.75, 1e-6);
    EXPECT_EQ(log.Count(kResyncWarning), 1u);
    EXPECT_NEAR(playback.GetResyncLookAheadFactor(), 1.125, kTolerance);

    // Running ahead of the reference starts over at half the drift.
    playback.CompleteSeek(playback.seekTarget);
    At(5.0);
    playback.ComputeResync();
    ASSERT_EQ(playback.seeks, 3);
    EXPECT_NEAR(playback.GetResyncLookAheadFactor(), 0.5, kTolerance);
    EXPECT_EQ(log.Count(kResyncWarning), 1u);
}

TEST_F(VideoResyncTest, ALoopingTargetPastTheEndWrapsIntoTheClip)
{
    playback.looping = true;
    At(9.0);
    reference.SetTime(9.9);  // 27 frames behind, counted as 20
    playback.ComputeResync();
    ASSERT_EQ(playback.seeks, 1);
    EXPECT_NEAR(playback.seekTarget, std::fmod(9.9 + (20.0 / 30.0) * 0.5, 10.0), 1e-6);
}

TEST_F(VideoResyncTest, ASpeedChangeKeepsTheTimeAndAStepSetsTheClock)
{
    At(4.0);
    playback.SetPlaybackSpeed(2.0f);
    EXPECT_NEAR(playback.GetTime(), 4.0, kTolerance);
    At(5.0);
    EXPECT_NEAR(playback.GetTime(), 6.0, kTolerance);
    EXPECT_EQ(playback.GetPlaybackSpeed(), 2.0f);
    EXPECT_EQ(playback.GetPixelAspectRatioNumerator(), 1u);
    EXPECT_EQ(playback.GetPixelAspectRatioDenominator(), 1u);
    EXPECT_TRUE(playback.IsReady());
    EXPECT_TRUE(playback.IsPlayingOrPaused());
    playback.Stop();
    EXPECT_FALSE(playback.IsPlayingOrPaused());
}
} // namespace videotests
