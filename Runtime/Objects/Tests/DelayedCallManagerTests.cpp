/*
 * Drives the delayed call manager by hand: a test schedules calls, moves a fake clock, calls
 * Update with a mode mask and compares the recorded names. Calls and clean-ups append to the same
 * g_Events list, so one comparison shows what ran, how often and in which order. CallDelayed is
 * given no manager, so the fixture puts a new one into the manager context before anything is
 * scheduled. Tests may destroy the target or the manager themselves, and the teardown checks for
 * both.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// One clock for fixed-step, frame and current time, and a frame count, handed over as the frame
// driver does: the passes of a frame are test calls.
struct TestClock
{
    void SetSeconds(double seconds)
    {
        // All three times move together, so whether a due call runs in a pass depends on its mode
        // bits and not on which clock was read.
        time.fixedTime = time.frameTime = time.currentTime = seconds;
        SetGameTime(time);
    }
    void SetFrame(int32_t frame)
    {
        time.frameCount = frame;
        SetGameTime(time);
    }
    GameTime time;
};

std::vector<std::string> g_Events;

// User data is the name the call records under.
int32_t RecordCall(Object*, void* userData)
{
    g_Events.push_back(static_cast<const char*>(userData));
    // For a call that does not repeat, answering 1 asks the manager to run the clean-up; answering
    // 0, as the next function does, leaves it out.
    return 1;
}
int32_t RecordCallKeepingData(Object*, void* userData)
{
    g_Events.push_back(static_cast<const char*>(userData));
    return 0;
}
void RecordCleanup(void* userData)
{
    g_Events.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

class DelayedCallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testmanagers::EnsureManagerContext();
        // Resets time before anything is scheduled, so due times start from the same point in
        // every test.
        SetGameTime(GameTime());
        manager = NewObject<DelayedCallManager>();
        SetManagerInContext(kDelayedCallManagerSlot, manager);
        MakeTarget();
        g_Events.clear();
    }
    void TearDown() override
    {
        // Looks the target up by id because a test may have destroyed it, which leaves the pointer
        // dangling.
        if (Object* object = FindObjectInIdMap(targetId))
            DestroySingleObject(object);
        // An empty slot means the test already destroyed the manager, and then the member must not
        // be used.
        if (GetDelayedCallManager() != nullptr)
            DestroySingleObject(manager);
        SetGameTime(GameTime());
    }
    void MakeTarget()
    {
        // Also called in the middle of a test once the first target is gone, so the pointer and
        // the id are replaced together.
        target = NewObject<TextAsset>();
        targetId = target->GetInstanceID();
    }
    InstanceID targetID() const { return targetId; }
    // Every call scheduled here carries RecordCleanup. Only the name's pointer is handed over, so
    // the text must outlive the entry; string literals do. A rate of 0 makes a single call.
    void Schedule(const char* name, int32_t mode, float delay, float rate = 0.0f, DelayedCallFunction call = &RecordCall)
    {
        CallDelayed(call, targetID(), const_cast<char*>(name), &RecordCleanup, mode, delay, rate);
    }

    TestClock clock;
    DelayedCallManager* manager = nullptr;
    TextAsset* target = nullptr;
    InstanceID targetId = kInstanceIDNone;
};

using DelayedEvents = std::vector<std::string>;
}

TEST_F(DelayedCallTest, EqualDueTimesRunInSchedulingOrderAndOnlyInPassesOfTheirMode)
{
    // Added as b, a, c with due times 1.0, 0.5 and 1.0: "a" must come first by time, then "b"
    // before "c" because they tie and "b" was added earlier.
    Schedule("b", DelayedCallFrameClock, 1.0f);
    Schedule("a", DelayedCallFrameClock, 0.5f);
    Schedule("c", DelayedCallFrameClock, 1.0f);
    Schedule("early", DelayedCallEarlyPass, 0.0f);
    clock.SetSeconds(1.0);
    manager->Update(DelayedCallFixedClock);
    // Everything is due by now, but no entry carries the fixed-clock bit, so this pass runs
    // nothing.
    EXPECT_EQ(g_Events, DelayedEvents({}));
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events, DelayedEvents({"a", "cleanup a", "b", "cleanup b", "c", "cleanup c"}));
    g_Events.clear();
    manager->Update(DelayedCallEarlyPass);
    EXPECT_EQ(g_Events, DelayedEvents({"early", "cleanup early"}));
}

namespace
{
int32_t ScheduleAnother(Object* object, void*)
{
    g_Events.push_back("outer");
    // The inner call gets no clean-up and the outer one answers 0, so the expected lists hold the
    // two names alone.
    CallDelayed(&RecordCall, object->GetInstanceID(), const_cast<char*>("inner"), nullptr, DelayedCallFrameClock, 0.0f, 0.0f);
    return 0;
}
}

TEST_F(DelayedCallTest, CallScheduledDuringAPassRunsInTheNextPass)
{
    Schedule("outer", DelayedCallFrameClock, 0.0f, 0.0f, &ScheduleAnother);
    manager->Update(DelayedCallFrameClock);
    // "inner" has no delay and is due at once, yet it waits. If a pass also took entries added
    // while it runs, a call that reschedules itself without delay would keep that pass going.
    EXPECT_EQ(g_Events, DelayedEvents({"outer"}));
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events, DelayedEvents({"outer", "inner"}));
}

TEST_F(DelayedCallTest, NextFrameCallWaitsForTheNextFrame)
{
    Schedule("next", DelayedCallFrameClock | DelayedCallNextFrame, 0.0f);
    manager->Update(DelayedCallFrameClock);
    EXPECT_TRUE(g_Events.empty());
    // Only the frame count moves while the time stays at 0, so it is the frame that held the call
    // back, not its due time.
    clock.SetFrame(1);
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events, DelayedEvents({"next", "cleanup next"}));
}

TEST_F(DelayedCallTest, RepeatingCallAdvancesFromItsDueTimeNotFromWhenItRan)
{
    Schedule("tick", DelayedCallFrameClock, 0.5f, 0.5f);
    // This run is 0.1 s late, yet the next due time is 0.5 + 0.5 = 1.0, not 1.1. In the same way
    // the run at 1.2 leads to 1.5, not 1.7, so lateness does not add up.
    clock.SetSeconds(0.6);
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events, DelayedEvents({"tick"}));
    clock.SetSeconds(0.99);
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events.size(), 1u);
    clock.SetSeconds(1.2); // due at 1.0
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events.size(), 2u);
    clock.SetSeconds(1.49);
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events.size(), 2u);
    // A due time equal to the current time counts as reached.
    clock.SetSeconds(1.5); // due at 1.5
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events, DelayedEvents({"tick", "tick", "tick"}));
    // Its clean-up runs only when it leaves.
    manager->CancelAllCallDelayed(targetID());
    EXPECT_EQ(g_Events.back(), "cleanup tick");
    EXPECT_EQ(manager->GetCallCount(), 0u);
}

TEST_F(DelayedCallTest, SingleCallRunsItsCleanupOnlyWhenItAnswersOne)
{
    Schedule("done", DelayedCallFrameClock, 0.0f, 0.0f, &RecordCall);
    Schedule("again", DelayedCallFrameClock, 0.0f, 0.0f, &RecordCallKeepingData);
    manager->Update(DelayedCallFrameClock);
    // "again" answered 0, so its clean-up is skipped and the user data stays with the function
    // that was called.
    EXPECT_EQ(g_Events, DelayedEvents({"done", "cleanup done", "again"}));
}

TEST_F(DelayedCallTest, CallOfADestroyedObjectRunsOnlyItsCleanupOnce)
{
    Schedule("gone", DelayedCallFrameClock, 0.0f);
    // An id that stands for no object is handled like that of a destroyed one: no call, but the
    // clean-up still runs.
    CallDelayed(&RecordCall, kInstanceIDNone, const_cast<char*>("none"), &RecordCleanup, DelayedCallFrameClock, 0.0f, 0.0f);
    DestroySingleObject(target);
    manager->Update(DelayedCallFrameClock);
    // The second pass would record the clean-ups again if the entries were still listed.
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events, DelayedEvents({"cleanup gone", "cleanup none"}));
}

namespace
{
// The callback receives only its object and user data, so the manager and the id to cancel reach
// it through these globals.
DelayedCallManager* s_Cancelling = nullptr;
InstanceID s_CancelObject = 0;
int32_t CancelTheNextOne(Object*, void*)
{
    g_Events.push_back("canceller");
    // With no compare function the user data is ignored; the id and the function alone pick the
    // entry to cancel.
    s_Cancelling->CancelCallDelayed(s_CancelObject, &RecordCallKeepingData, nullptr, nullptr);
    return 0;
}
}

TEST_F(DelayedCallTest, CancellingTheEntryThePassVisitsNextIsSafe)
{
    s_Cancelling = manager;
    s_CancelObject = targetID();
    Schedule("canceller", DelayedCallFrameClock, 0.0f, 0.0f, &CancelTheNextOne);
    Schedule("cancelled", DelayedCallFrameClock, 0.0f, 0.0f, &RecordCallKeepingData);
    Schedule("after", DelayedCallFrameClock, 0.0f);
    manager->Update(DelayedCallFrameClock);
    // "cancelled" leaves with its clean-up while the canceller is still running, and the pass must
    // go on to "after" without touching the removed entry. The canceller answers 0, so it has no
    // clean-up event.
    EXPECT_EQ(g_Events, DelayedEvents({"canceller", "cleanup cancelled", "after", "cleanup after"}));
}

TEST_F(DelayedCallTest, CancelAndQueryMatchObjectCallFunctionAndUserData)
{
    // A named array has one address, which the pointer comparison below needs; two equal literals
    // need not share one.
    static const char kA[] = "a";
    Schedule(kA, DelayedCallFrameClock, 5.0f);
    Schedule("b", DelayedCallFrameClock, 5.0f, 0.0f, &RecordCallKeepingData);
    auto sameData = [](void* data, void* compare) { return data == compare; };
    EXPECT_TRUE(manager->HasDelayedCall(targetID(), &RecordCall, nullptr, nullptr));
    EXPECT_TRUE(manager->HasDelayedCall(targetID(), &RecordCall, sameData, const_cast<char*>(kA)));
    // Once a compare function is given, null is a value like any other: the stored pointer differs
    // from it, so nothing matches.
    EXPECT_FALSE(manager->HasDelayedCall(targetID(), &RecordCall, sameData, nullptr));
    EXPECT_FALSE(manager->HasDelayedCall(targetID() - 2, &RecordCall, nullptr, nullptr));
    // Cancels the entries of two functions in one call, and each entry still gets its clean-up.
    manager->CancelCallDelayed2(targetID(), &RecordCall, &RecordCallKeepingData);
    EXPECT_EQ(g_Events, DelayedEvents({"cleanup a", "cleanup b"}));
    EXPECT_EQ(manager->GetCallCount(), 0u);
}

// Neither a NaN nor a negative delay or rate may make a pass run for ever.
TEST_F(DelayedCallTest, BadDelaysAndRatesDoNotHang)
{
    // A refused call logs an error and gets its clean-up but is never made. One that runs once is
    // made a single time over two passes. Either way no entry may remain.
    struct Case
    {
        float delay;
        float rate;
        bool refused;
        bool runsOnce;
    };
    // Only the delay can get a call refused, when it is NaN or infinite. A negative delay is
    // simply due already, and a NaN, negative or infinite rate leaves a single call.
    const Case cases[] = {
        {NAN, 0.0f, true, false},
        {INFINITY, 0.0f, true, false},
        {-1.0f, 0.0f, false, true},
        {0.0f, NAN, false, true},
        {0.0f, -1.0f, false, true},
        {0.0f, INFINITY, false, true},
        {-1.0f, -1.0f, false, true},
    };
    for (const Case& c : cases)
    {
        g_Events.clear();
        LogCapture log;
        Schedule("x", DelayedCallFrameClock, c.delay, c.rate, &RecordCallKeepingData);
        manager->Update(DelayedCallFrameClock);
        // A call that wrongly repeated would show up here as a second "x".
        manager->Update(DelayedCallFrameClock);
        if (c.refused)
        {
            EXPECT_EQ(g_Events, DelayedEvents({"cleanup x"})) << c.delay;
            EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
        }
        if (c.runsOnce)
        {
            EXPECT_EQ(g_Events, DelayedEvents({"x"})) << c.delay << " " << c.rate;
        }
        EXPECT_EQ(manager->GetCallCount(), 0u);
    }
}

TEST_F(DelayedCallTest, RateTooSmallToMoveALargeDueTimeRunsOncePerPass)
{
    // Doubles near 1e9 are about 1.2e-7 apart, so adding a rate of 1e-9 gives the same due time
    // again. The call is therefore due at every look; a pass must run it once and move on, keeping
    // the entry.
    clock.SetSeconds(1e9);
    Schedule("tiny", DelayedCallFrameClock, 0.0f, 1e-9f, &RecordCallKeepingData);
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events.size(), 1u);
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(g_Events.size(), 2u);
    EXPECT_EQ(manager->GetCallCount(), 1u);
}

namespace
{
int32_t ScheduleOnClear(Object* object, void*)
{
    g_Events.push_back("on clear");
    CallDelayed(&RecordCall, object->GetInstanceID(), const_cast<char*>("added"), &RecordCleanup, DelayedCallFrameClock, 0.0f, 0.0f);
    return 0;
}
int32_t RescheduleForEver(Object* object, void*)
{
    // Each run adds another run-on-clear entry, so a clear that went on until nothing was left to
    // call would not end.
    CallDelayed(&RescheduleForEver, object->GetInstanceID(), nullptr, nullptr, DelayedCallRunOnClear, 0.0f, 0.0f);
    return 0;
}
}

TEST_F(DelayedCallTest, ClearingMakesRunOnClearCallsAndRunsEveryCleanupIncludingEntriesItAdds)
{
    Schedule("plain", DelayedCallFrameClock, 3.0f);
    Schedule("clear", DelayedCallFrameClock | DelayedCallRunOnClear, 1.0f, 0.0f, &ScheduleOnClear);
    manager->ClearAll();
    // "clear" gets its clean-up although it answered 0: when clearing, the answer does not hold it
    // back. "added" joins during the clear without the run-on-clear bit, so it is cleaned up but
    // not called.
    EXPECT_EQ(g_Events, DelayedEvents({"on clear", "cleanup clear", "cleanup plain", "cleanup added"}));
    EXPECT_EQ(manager->GetCallCount(), 0u);

    LogCapture log;
    CallDelayed(&RescheduleForEver, targetID(), nullptr, nullptr, DelayedCallRunOnClear, 0.0f, 0.0f);
    manager->ClearAll();
    EXPECT_EQ(manager->GetCallCount(), 0u);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << "calls stop after a bounded number of rounds; the last rounds run clean-ups only";
}

TEST_F(DelayedCallTest, DelayedDestructionHappensInTheFirstDueFixedOrFramePassOrOnClear)
{
    InstanceID id = targetID();
    DestroyObjectDelayed(target, 2.0f);
    clock.SetSeconds(1.9);
    // Modes combine as bits, so one update can serve both clocks. At 1.9 the destruction due at
    // 2.0 must still wait.
    manager->Update(DelayedCallFixedClock | DelayedCallFrameClock);
    EXPECT_EQ(FindObjectInIdMap(id), target);
    clock.SetSeconds(2.0);
    manager->Update(DelayedCallEarlyPass);
    EXPECT_EQ(FindObjectInIdMap(id), target);
    manager->Update(DelayedCallFixedClock);
    EXPECT_EQ(FindObjectInIdMap(id), nullptr);

    // Destroying the manager clears it, which still destroys what waits.
    MakeTarget();
    id = targetID();
    DestroyObjectDelayed(target, 100.0f);
    DestroySingleObject(manager);
    // Destroying the manager also empties its context slot, which the teardown relies on.
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
    EXPECT_EQ(FindObjectInIdMap(id), nullptr);
}

TEST_F(DelayedCallTest, DelayedDestructionSkipsNullAndAlreadyDestroyedObjectsAndNegativeDelaysFireAtOnce)
{
    clock.SetSeconds(10.0);

    // A null object is scheduled under id 0, which never resolves: dropped without a call.
    DestroyObjectDelayed(nullptr, 0.0f);
    // Destroyed by other means before the delay runs out: nothing is destroyed twice.
    InstanceID earlier = targetID();
    DestroyObjectDelayed(target, 1.0f);
    DestroySingleObject(target);
    // Components that end their own game object pass -100 s: due at the next update.
    MakeTarget();
    InstanceID dueNow = targetID();
    DestroyObjectDelayed(target, -100.0f);

    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(FindObjectInIdMap(dueNow), nullptr);
    // The earlier object's entry falls due at 10 + 1 = 11, so this pass meets an id whose object
    // is already gone.
    clock.SetSeconds(12.0);
    manager->Update(DelayedCallFrameClock);
    EXPECT_EQ(FindObjectInIdMap(earlier), nullptr);
}

namespace
{
DelayedCallManager* s_ToDestroy = nullptr;
int32_t DestroyTheManager(Object*, void* userData)
{
    g_Events.push_back(static_cast<const char*>(userData));
    DestroySingleObject(s_ToDestroy);
    return 1;
}
}

// The pass that runs the destroying call ends with it; what waited behind it reaches its clean-up
// through the manager's clear, and nothing reads the freed manager (the sanitizer build checks).
TEST_F(DelayedCallTest, DestroyingTheManagerFromItsOwnPassEndsThePass)
{
    // A single call and a repeating one (whose next run is already scheduled when it destroys).
    for (float rate : {0.0f, 1.0f})
    {
        // The first round uses the fixture's manager and destroys it, so the second round needs a
        // new one in the slot.
        if (GetDelayedCallManager() == nullptr)
        {
            manager = NewObject<DelayedCallManager>();
            SetManagerInContext(kDelayedCallManagerSlot, manager);
        }
        g_Events.clear();
        s_ToDestroy = manager;
        Schedule("destroy", DelayedCallFrameClock, 0.0f, rate, &DestroyTheManager);
        Schedule("after", DelayedCallFrameClock, 0.0f);
        manager->Update(DelayedCallFrameClock);
        EXPECT_EQ(GetDelayedCallManager(), nullptr);
        // "after" was due in the same pass but is not called, only cleaned up, and "destroy" is
        // cleaned up once at either rate.
        EXPECT_EQ(g_Events, DelayedEvents({"destroy", "cleanup after", "cleanup destroy"})) << rate;
    }
}
