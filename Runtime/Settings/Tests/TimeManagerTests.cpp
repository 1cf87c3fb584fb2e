/*
 * Drives a TimeManager with a fake clock, so that real time moves by exact amounts and sleeps can
 * be counted. The Frame helper plays one turn of the player loop: advance the clock, update, then
 * run the fixed steps that are due. Most expectations depend on how many frames came before,
 * because the first update after a reset stands still and the second advances by a set 0.02
 * seconds. The later tests cover the stored settings, the frame rate limiter and the binary
 * frame-state record, whose fields are patched by byte offset.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        time = NewObject<TimeManager>();
        // Reset goes first because ResetTime derives the fixed clock's unscaled and inverse deltas
        // from the step that Reset restores.
        time->Reset();
        time->ResetTime();
    }
    void TearDown() override { DestroySingleObject(time); }

    // One frame of the player loop: the update, then the fixed steps that are due.
    int Frame(double realSeconds)
    {
        fake.clock.Advance(realSeconds);
        time->Update();
        int steps = 0;
        // The loop has to run until false comes back: that last call makes the dynamic clock the
        // active one again.
        while (time->StepFixedTime())
            ++steps;
        return steps;
    }

    // Built before SetUp runs, so the manager's constructor already reads the fake clock.
    playertests::ScopedFakeTimeManagerClock fake{100.0};
    TimeManager* time = nullptr;
};

TEST_F(TimeManagerTest, FirstFramesAfterAResetAndTheFirstFixedStep)
{
    fake.clock.Advance(0.5);
    // The half second is ignored: this update uses up the skip flag and returns, while the frame
    // is still counted. The delta of 0.02 is the one ResetTime put there.
    time->Update();
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetFrameCount(), 1);

    ASSERT_TRUE(time->IsFixedStepDue());
    // The first fixed step runs at time 0 even though 0 + 0.02 lies beyond the dynamic time of 0.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(time->GetFixedTime(), 0.0);
    EXPECT_TRUE(time->IsUsingFixedTimeStep());
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_FALSE(time->IsUsingFixedTimeStep());

    fake.clock.Advance(0.5);
    // The second update takes the first-frame path and moves by 0.02, whatever the clock says.
    time->Update();
    EXPECT_DOUBLE_EQ(time->GetCurTime(), double(0.02f));
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.02f);
    // The first smoothed frame is its own delta.
    EXPECT_FLOAT_EQ(time->GetSmoothDeltaTime(), 0.02f);
    EXPECT_EQ(time->GetFrameCount(), 2);
}

TEST_F(TimeManagerTest, HitchIsClampedAndTheNextFrameMeasuresFromTheUpdate)
{
    // Two empty frames use up the skipped update and the first-frame step, so the next one is
    // measured from the clock.
    Frame(0.0);
    Frame(0.0);
    double before = time->GetCurTime();
    int steps = Frame(2.0);
    EXPECT_FLOAT_EQ(float(time->GetCurTime() - before), 0.33333334f);
    EXPECT_FLOAT_EQ(time->GetDeltaTime(), 0.33333334f);
    // Game time goes from 0.02 to about 0.3533 and the fixed clock starts at 0.02, so 0.3333 /
    // 0.02 = 16.67 gives 16 whole steps; 17 leaves room for rounding.
    EXPECT_GE(steps, 16);
    EXPECT_LE(steps, 17);

    before = time->GetCurTime();
    Frame(0.01);
    // If the origin had not been moved after the clamp, the unused 1.67 seconds would show up here
    // and be clamped again.
    EXPECT_NEAR(time->GetCurTime() - before, 0.01, 1e-9);
}

TEST_F(TimeManagerTest, TimeScaleOneFollowsRealTimeExactly)
{
    Frame(0.0);
    Frame(0.0);
    double before = time->GetCurTime();
    double readingBefore = fake.clock.Now();
    fake.clock.Advance(0.0125);
    time->Update();
    // The difference of the two readings, not a single-precision step.
    EXPECT_NEAR(time->GetCurTime() - before, fake.clock.Now() - readingBefore, 1e-12);
    EXPECT_NEAR(time->GetUnscaledDeltaTime(), 0.0125f, 1e-6f);
}

TEST_F(TimeManagerTest, CaptureFrameRateGivesFixedFrames)
{
    Frame(0.0);
    time->SetCaptureFramerate(30);
    for (double real : {0.5, 0.001, 3.0})
    {
        double before = time->GetCurTime();
        fake.clock.Advance(real);
        // The capture branch is tested before the skip, first-frame and clamp rules, so gaps of
        // 0.5, 0.001 and 3 seconds all give 1/30.
        time->Update();
        EXPECT_NEAR(time->GetCurTime() - before, 1.0 / 30.0, 1e-7);
    }
}

// A level loaded while frames are captured is stepped by the capture frames; the first frame
// after capturing ends must advance, not stand still with the last capture step as its delta.
TEST_F(TimeManagerTest, CaptureFramesConsumeALevelLoadsSkippedFrame)
{
    Frame(0.0);
    Frame(0.0);
    time->SetCaptureFramerate(50);
    // Game time is 0.02 here. The two capture frames take it to 0.04 and 0.06 and clear both start
    // flags, so the last frame measures its full 0.1 seconds.
    time->LevelLoaded();
    Frame(0.01);
    Frame(0.01);
    time->SetCaptureFramerate(0);
    const double before = time->GetCurTime();
    Frame(0.1);
    EXPECT_GT(time->GetCurTime(), before);
    EXPECT_NEAR(time->GetDeltaTime(), time->GetCurTime() - before, 1e-6);
}

TEST_F(TimeManagerTest, TimeScaleZeroStopsGameTimeButNotUnscaledTime)
{
    Frame(0.0);
    time->SetTimeScale(0.0f);
    // Takes the first-frame path, where 0.02 * 0 adds nothing, and runs the one fixed step that is
    // due regardless of time.
    Frame(0.1);
    double unscaled = time->GetUnscaledTime();
    EXPECT_EQ(Frame(0.1), 0);
    EXPECT_EQ(time->GetCurTime(), 0.0);
    EXPECT_NEAR(time->GetUnscaledTime() - unscaled, 0.1, 1e-9);
}

TEST_F(TimeManagerTest, LevelLoadSkipsOneFrameAndRestartsTheLevelClock)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.05);
    double at = time->GetCurTime();
    float delta = time->GetDeltaTime();
    // The next update returns early and keeps time and delta, and the one after it advances by
    // 0.02. Neither 5 second gap reaches game time.
    time->LevelLoaded();
    Frame(5.0);
    EXPECT_EQ(time->GetCurTime(), at);
    EXPECT_EQ(time->GetDeltaTime(), delta);
    EXPECT_EQ(time->GetFrameCount(), 4);
    EXPECT_EQ(time->GetTimeSinceLevelLoad(), 0.0);
    Frame(5.0);
    EXPECT_DOUBLE_EQ(time->GetTimeSinceLevelLoad(), double(0.02f));
}

TEST_F(TimeManagerTest, TimeScaleOutsideItsRangeIsRefusedWithAnError)
{
    time->SetTimeScale(100.0f);
    // The upper limit itself is accepted.
    EXPECT_EQ(time->GetTimeScale(), 100.0f);
    // NaN fails both range comparisons in the setter, so it is reported like a value outside the
    // range.
    for (float bad : {100.5f, -0.1f, kNaN})
    {
        LogCapture log;
        time->SetTimeScale(bad);
        EXPECT_TRUE(log.Contains("Time.timeScale is out of range. Needs to be between 0 and 100."));
        EXPECT_EQ(time->GetTimeScale(), 100.0f);
    }
}

TEST_F(TimeManagerTest, FixedDeltaTimeIsClampedAndNonFiniteValuesAreRefused)
{
    time->SetFixedDeltaTime(0.0f);
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.0001f);
    time->SetFixedDeltaTime(20.0f);
    EXPECT_EQ(time->GetFixedDeltaTime(), 10.0f);
    // Raising the step to 10 pulls the frame maximum up with it. The particle maximum stays at
    // 0.03 until its own setter runs below and lifts the 1.0 to 10.
    EXPECT_EQ(time->GetMaximumDeltaTime(), 10.0f);
    EXPECT_FLOAT_EQ(time->GetMaximumParticleDeltaTime(), 0.03f);
    for (float bad : {kNaN, std::numeric_limits<float>::infinity()})
    {
        time->SetFixedDeltaTime(bad);
        time->SetMaximumDeltaTime(bad);
        time->SetMaximumParticleDeltaTime(bad);
        EXPECT_EQ(time->GetFixedDeltaTime(), 10.0f);
        EXPECT_EQ(time->GetMaximumDeltaTime(), 10.0f);
        EXPECT_FLOAT_EQ(time->GetMaximumParticleDeltaTime(), 0.03f);
    }
    time->SetMaximumParticleDeltaTime(1.0f);
    EXPECT_EQ(time->GetMaximumParticleDeltaTime(), 10.0f);
}

TEST_F(TimeManagerTest, ConsistencyCheckClampsAndReplacesNonFiniteStoredValues)
{
    TimeManager* stored = NewObject<TimeManager>();
    stored->SetFixedDeltaTime(0.5f);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*stored, bytes);
    ASSERT_EQ(bytes.size(), 16u);
    float nan = kNaN;
    memcpy(bytes.data(), &nan, 4);           // "Fixed Timestep"
    memcpy(bytes.data() + 4, &nan, 4);       // "Maximum Allowed Timestep"
    ASSERT_TRUE(ReadObjectFromByteArray(*time, bytes));
    // Reading alone leaves the NaN values in place. This call swaps them for the defaults before
    // it clamps, since a NaN would slip through the comparisons.
    time->CheckConsistency();
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);
    EXPECT_FLOAT_EQ(time->GetMaximumDeltaTime(), 1.0f / 3.0f);
    DestroySingleObject(stored);
}

TEST_F(TimeManagerTest, StoredFormIsFourFloats)
{
    time->SetFixedDeltaTime(0.01f);
    time->SetMaximumDeltaTime(0.1f);
    time->SetTimeScale(2.0f);
    time->SetMaximumParticleDeltaTime(0.05f);
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*time, bytes);
    ASSERT_EQ(bytes.size(), 16u);
    // The order follows Transfer: fixed step, maximum step, time scale, particle maximum.
    float values[4];
    memcpy(values, bytes.data(), 16);
    EXPECT_EQ(values[0], 0.01f);
    EXPECT_EQ(values[1], 0.1f);
    EXPECT_EQ(values[2], 2.0f);
    EXPECT_EQ(values[3], 0.05f);

    TimeManager* copy = NewObject<TimeManager>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    copy->CheckConsistency();
    // The smoothed fixed delta is not stored; AwakeFromLoad copies it from the step just read.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(copy->GetFixedDeltaTime(), 0.01f);
    EXPECT_EQ(copy->GetFixedClock().smoothDeltaTime, 0.01f);
    EXPECT_EQ(copy->GetTimeScale(), 2.0f);
    DestroySingleObject(copy);
}

TEST_F(TimeManagerTest, FrameRateLimiterWaitsForTheBudgetWithoutDrift)
{
    // A rate of 0 means no limit, and the call marks the current moment as the end of the frame.
    time->LimitFrameRate(0.0f);
    double lastEnd = time->GetLastFrameEnd();
    EXPECT_EQ(lastEnd, fake.clock.Now());

    fake.clock.Advance(0.010);
    time->LimitFrameRate(60.0f);
    double budget = 1.0 / 60.0 - 0.0001;
    // The budget is 1/60 - 0.0001 = 0.0165667 seconds; 0.010 of it has passed, which leaves
    // 0.0065667 to sleep.
    EXPECT_NEAR(fake.sleptSeconds, 0.0065667, 1e-6);
    EXPECT_GE(fake.clock.Now() - lastEnd, budget);
    // The end moves on by the budget, not to the clock reading, so oversleeping does not add up
    // over frames.
    EXPECT_EQ(time->GetLastFrameEnd(), lastEnd + budget);

    // A late frame starts at once and measures from now.
    fake.clock.Advance(0.020);
    // The 0.020 seconds since the last end exceed the budget of 0.0165667, so no sleep is
    // expected.
    fake.sleeps = 0;
    time->LimitFrameRate(60.0f);
    EXPECT_EQ(fake.sleeps, 0);
    EXPECT_EQ(time->GetLastFrameEnd(), fake.clock.Now());
}

TEST_F(TimeManagerTest, FrameRateLimiterGivesUpOnAStoppedClock)
{
    time->LimitFrameRate(0.0f);
    fake.sleepOvershoot = -0.005;  // the sleep ends early and the clock never moves again
    fake.clock.Advance(0.010);
    // The short sleep leaves about 5 ms of the budget open. After 1000 equal readings the limiter
    // gives up and takes the current reading as the frame end.
    time->LimitFrameRate(60.0f);
    EXPECT_EQ(time->GetLastFrameEnd(), fake.clock.Now());
}

TEST_F(TimeManagerTest, FrameRateLimiterStillWaitsAfterDaysOfUptime)
{
    // In single precision a few days of seconds cannot tell 10 ms apart: the frames would look
    // simultaneous and the limiter would stop.
    fake.clock.Set(3.0 * 24 * 3600);
    time->LimitFrameRate(0.0f);
    // At 259200 seconds neighbouring floats are 0.015625 apart, so a step of 0.004 would vanish in
    // single precision.
    fake.clock.Advance(0.004);
    time->LimitFrameRate(60.0f);
    EXPECT_EQ(fake.sleeps, 1);
}

// ---- The frame-state record -----------------------------------------------------------------

dynamic_array<uint8_t> WriteState(const TimeManager& source)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    CachedWriter writer;
    writer.InitWrite(target);
    source.WriteFrameState(writer);
    // The bytes are used only after writing has been completed.
    EXPECT_TRUE(writer.CompleteWriting());
    return bytes;
}

FrameStateResult ReadState(TimeManager& target, const dynamic_array<uint8_t>& bytes)
{
    ByteArrayCacheReader source(bytes);
    CachedReader reader;
    reader.InitRead(source, 0, bytes.size());
    FrameStateResult result = target.ReadFrameState(reader);
    reader.End();
    return result;
}

TEST_F(TimeManagerTest, FrameStateCopiesTheWholeClockState)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.3);
    time->SetTimeScale(1.5f);
    dynamic_array<uint8_t> bytes = WriteState(*time);
    // The record takes 65 bytes for the flags, counters, origins and settings, then three clocks
    // of 44 bytes: 65 + 132 = 197.
    ASSERT_EQ(bytes.size(), size_t(TimeManager::kFrameStateSize));

    TimeManager* slave = NewObject<TimeManager>();
    ASSERT_EQ(ReadState(*slave, bytes), FrameStateResult::kApplied);
    EXPECT_EQ(slave->GetCurTime(), time->GetCurTime());
    EXPECT_EQ(slave->GetFixedTime(), time->GetFixedTime());
    EXPECT_EQ(slave->GetFrameCount(), 3);
    EXPECT_EQ(slave->GetTimeScale(), 1.5f);
    EXPECT_EQ(WriteState(*slave).size(), bytes.size());
    // Writing the copy out again compares the whole record, including fields that have no getter
    // in this test.
    EXPECT_EQ(memcmp(WriteState(*slave).data(), bytes.data(), bytes.size()), 0);
    DestroySingleObject(slave);
}

TEST_F(TimeManagerTest, FrameStateWithBadValuesIsRefusedOrClamped)
{
    Frame(0.0);
    Frame(0.0);
    dynamic_array<uint8_t> good = WriteState(*time);
    const double nanDouble = std::numeric_limits<double>::quiet_NaN();
    // Finite, so it passes the finite check and is stopped by the limit on recorded times.
    const double huge = 1e300;
    const float fixedStepNaN = kNaN;
    struct Patch
    {
        size_t offset;
        const void* bytes;
        size_t size;
    };
    // Offset 45 comes after 3 flags, 4 integers, 3 doubles and 2 more flags: 3 + 16 + 24 + 2. The
    // dynamic clock starts at 65 and the fixed clock at 109; within a clock the delta time follows
    // three doubles, hence + 24.
    const Patch refused[] = {
        {45, &fixedStepNaN, 4},    // time scale
        {65, &nanDouble, 8},       // dynamic time
        {65, &huge, 8},            // a dynamic time the fixed step cannot move
        {109 + 24, &fixedStepNaN, 4},  // fixed time step
    };
    for (const Patch& patch : refused)
    {
        dynamic_array<uint8_t> bytes = good;
        memcpy(bytes.data() + patch.offset, patch.bytes, patch.size);
        TimeManager* slave = NewObject<TimeManager>();
        // A value that differs from both the default and the record shows that a refused record
        // changed nothing.
        slave->SetTimeScale(0.5f);
        LogCapture log;
        EXPECT_EQ(ReadState(*slave, bytes), FrameStateResult::kInvalidValue) << patch.offset;
        EXPECT_EQ(slave->GetTimeScale(), 0.5f);
        DestroySingleObject(slave);
    }

    dynamic_array<uint8_t> truncated = good;
    // One byte short of 197, so only the last field of the last clock is cut.
    truncated.resize_uninitialized(196);
    TimeManager* slave = NewObject<TimeManager>();
    {
        LogCapture log;
        EXPECT_EQ(ReadState(*slave, truncated), FrameStateResult::kTruncated);
    }

    // Settings beyond the setters' limits are clamped like the setters clamp them.
    dynamic_array<uint8_t> bytes = good;
    const float scale = 1000.0f, zeroStep = 0.0f, tinyMaximum = 0.0f;
    memcpy(bytes.data() + 45, &scale, 4);
    memcpy(bytes.data() + 49, &tinyMaximum, 4);
    memcpy(bytes.data() + 109 + 24, &zeroStep, 4);
    ASSERT_EQ(ReadState(*slave, bytes), FrameStateResult::kApplied);
    EXPECT_EQ(slave->GetTimeScale(), 100.0f);
    EXPECT_FLOAT_EQ(slave->GetFixedDeltaTime(), 0.0001f);
    // The maximum of 0 is raised to the fixed step, which was itself raised from 0 to 0.0001.
    EXPECT_FLOAT_EQ(slave->GetMaximumDeltaTime(), 0.0001f);

    // A fixed clock left far behind cannot make one frame step forever.
    const double farBehind = -1e6;
    // The bytes still hold the zero step, which becomes 0.0001. Catching up from -1000000 would
    // take about ten billion steps; the fixed time is moved to just behind the dynamic time
    // instead.
    memcpy(bytes.data() + 109, &farBehind, 8);
    ASSERT_EQ(ReadState(*slave, bytes), FrameStateResult::kApplied);
    int steps = 0;
    while (slave->StepFixedTime() && steps < 100000)
        ++steps;
    EXPECT_LT(steps, 100000);
    DestroySingleObject(slave);
}
}
