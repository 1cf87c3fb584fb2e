/*
 * Drives TouchTracker with scripted reports and checks the phases, tap counts, finger ids and
 * clock conversion that come out. The fixture holds one tracker with multi-touch allowed; its
 * helpers feed reports in microseconds and read touches back by index. Order matters in the
 * scripts: BeginFrame opens a frame, the reports after it belong to that frame, and an end
 * reported in the frame of its beginning shows one BeginFrame later. The settings and clock tests
 * build their own trackers to vary the lock, the density and the tick rate.
 */
#include <gtest/gtest.h>
#include "Runtime/Input/TouchTracker.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A density whose tap radius is about 15.7 pixels.
const float kDotsPerInch = 100.0f;
const int32_t kMicrosecondClock = 1000000;

struct TouchTrackerTest : ::testing::Test
{
    TouchTracker tracker{false, kDotsPerInch};

    void Report(int32_t id, int32_t phase, int64_t microseconds, float x, float y = 0.0f)
    {
        tracker.AddTouch(id, phase, microseconds, kMicrosecondClock, x, y);
    }
    Touch Get(uint64_t index)
    {
        Touch touch;
        EXPECT_TRUE(tracker.GetTouch(index, touch));
        return touch;
    }
    void Tap(int64_t time, float x)
    {
        tracker.BeginFrame();
        Report(0, kTouchBegan, time, x, 10);
        Report(0, kTouchEnded, time, x, 10);
    }
};

TEST_F(TouchTrackerTest, QuickNearbyTapsCountUpInOneSlot)
{
    Tap(1000000, 10);
    // The first touch shows as ended in this frame. The BeginFrame inside the next Tap then leaves
    // its slot one frame behind, so the second tap may take it over. Without this line the second
    // tap would get a slot of its own and the count would be 2.
    tracker.BeginFrame();
    Tap(1100000, 12);
    ASSERT_EQ(tracker.GetTouchCount(), 1u);
    Touch touch = Get(0);
    EXPECT_EQ(touch.tapCount, 2u);
    EXPECT_EQ(touch.fingerId, 0);
    EXPECT_EQ(touch.phase, kTouchBegan);
}

TEST_F(TouchTrackerTest, SlowTapsStartANewTouch)
{
    Tap(1000000, 10);
    tracker.BeginFrame();
    // The gap of 200000 microseconds is past the 150000 after which an ended touch is expired, so
    // the old tap count is gone before the new touch looks for it.
    Tap(1200000, 12);
    ASSERT_EQ(tracker.GetTouchCount(), 1u);
    EXPECT_EQ(Get(0).tapCount, 1u);
    EXPECT_EQ(tracker.GetLiveTouchCount(), 1u);
}

TEST_F(TouchTrackerTest, BeganAndEndedInOneFrame)
{
    Tap(1000, 5);
    EXPECT_EQ(Get(0).phase, kTouchBegan);
    tracker.BeginFrame();
    EXPECT_EQ(Get(0).phase, kTouchEnded);
}

TEST_F(TouchTrackerTest, SmallMovesStayStationary)
{
    tracker.BeginFrame();
    Report(0, kTouchBegan, 1000, 10, 10);
    tracker.BeginFrame();
    // A step of 0.3 has a squared length of 0.09, under the 0.25 limit, yet the position still
    // advances. The next step is therefore measured from 10.3 and is 0.5 long, just enough to
    // count as a move. The delta holds both steps, 0.3 + 0.5.
    Report(0, kTouchMoved, 2000, 10.3f, 10);
    EXPECT_EQ(Get(0).phase, kTouchStationary);
    Report(0, kTouchMoved, 3000, 10.8f, 10);
    Touch touch = Get(0);
    EXPECT_EQ(touch.phase, kTouchMoved);
    EXPECT_FLOAT_EQ(touch.delta.x, 0.8f);
    EXPECT_FLOAT_EQ(touch.deltaTime, 0.002f);
}

TEST_F(TouchTrackerTest, FirstDeltaFromTheOriginStaysZero)
{
    tracker.BeginFrame();
    Report(0, kTouchBegan, 1000, 0, 0);
    tracker.BeginFrame();
    Report(0, kTouchMoved, 2000, 5, 5);
    EXPECT_EQ(Get(0).delta, Vector2f());
}

TEST_F(TouchTrackerTest, CancelSpreadsToOtherLiveTouches)
{
    tracker.BeginFrame();
    Report(0, kTouchBegan, 1000, 10);
    Report(1, kTouchBegan, 1000, 100);
    tracker.BeginFrame();
    Report(0, kTouchCanceled, 2000, 10);
    // Touch 1 keeps its own phase for the rest of this frame and turns canceled at the next
    // BeginFrame.
    EXPECT_EQ(tracker.GetSlot(1).pendingPhase, kTouchCanceled);
    tracker.BeginFrame();
    EXPECT_EQ(tracker.GetSlot(1).phase, kTouchCanceled);
}

TEST_F(TouchTrackerTest, The33rdTouchIsDropped)
{
    tracker.BeginFrame();
    for (int32_t id = 0; id < 33; ++id)
        Report(id, kTouchBegan, 1000, float(id * 100));
    EXPECT_EQ(tracker.GetLiveTouchCount(), 32u);
    EXPECT_FALSE(tracker.HasPlatformTouch(32));
    EXPECT_EQ(tracker.AllocateSlot(), nullptr);
}

TEST_F(TouchTrackerTest, FreedFingerIdIsReused)
{
    tracker.BeginFrame();
    Report(0, kTouchBegan, 1000, 10);
    Report(1, kTouchBegan, 1000, 100);
    tracker.BeginFrame();
    Report(0, kTouchEnded, 2000, 10);
    // Long after: the ended touch is expired when the next report arrives.
    tracker.BeginFrame();
    // The end lies 498000 microseconds back, so this report first expires that slot and frees id
    // 0. Touch 1 still holds id 1, which makes 0 the lowest free id.
    Report(2, kTouchBegan, 500000, 300);
    Touch touch;
    bool found = false;
    for (uint64_t i = 0; tracker.GetTouch(i, touch); ++i)
        if (touch.position.x == 300)
        {
            found = true;
            EXPECT_EQ(touch.fingerId, 0);
        }
    EXPECT_TRUE(found);
}

TEST(TouchTrackerSettings, MultiTouchAndDensity)
{
    TouchTracker single(true, 100.0f);
    single.SetMultiTouchEnabled(true);
    EXPECT_FALSE(single.IsMultiTouchEnabled());
    single.BeginFrame();
    single.AddTouch(1, kTouchBegan, 10, 1000, 1, 1);
    single.AddTouch(0, kTouchBegan, 10, 1000, 1, 1);
    EXPECT_FALSE(single.HasPlatformTouch(1));
    EXPECT_TRUE(single.HasPlatformTouch(0));

    // Zero density gives a zero radius, and as the distance test is strict, even two reports at
    // the same point are not near each other.
    TouchTracker flat(false, 0.0f);
    for (int64_t t : {1000, 2000})
    {
        flat.BeginFrame();
        flat.AddTouch(0, kTouchBegan, t, 1000000, 5, 5);
        flat.AddTouch(0, kTouchEnded, t, 1000000, 5, 5);
    }
    Touch touch;
    ASSERT_TRUE(flat.GetTouch(0, touch));
    EXPECT_EQ(touch.tapCount, 1u);
}

TEST(TouchTrackerClock, TicksBecomeMicrosecondsExactly)
{
    struct Case { int32_t rate; int64_t ticks; int64_t microseconds; };
    // The last two rates do not divide evenly: 3 ticks at 1.5 MHz are 2 microseconds, and 3 ticks
    // at 300 kHz are 10.
    for (Case c : {Case{1000, 3, 3000}, Case{1000000000, 5000, 5}, Case{1500000, 3, 2}, Case{300000, 3, 10}})
    {
        TouchTracker tracker(false, 100.0f);
        tracker.BeginFrame();
        tracker.AddTouch(0, kTouchBegan, c.ticks, c.rate, 1, 1);
        EXPECT_EQ(tracker.GetSlot(0).timestamp, c.microseconds) << c.rate;
    }
    TouchTracker tracker(false, 100.0f);
    tracker.AddTouch(0, kTouchBegan, 5, 0, 1, 1);
    tracker.AddTouch(0, kTouchBegan, 5, -10, 1, 1);
    EXPECT_FALSE(tracker.HasPlatformTouch(0));
}

TEST(TouchTrackerErrors, ExpiringAnEmptySlotLogs)
{
    TouchTracker tracker(false, 100.0f);
    TouchSlot empty;
    LogCapture log;
    tracker.ExpireSlot(empty);
    EXPECT_TRUE(log.Contains("Trying to expire empty touch slot!"));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}
}
